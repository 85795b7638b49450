#pragma once

// What the export columns of a console point hold (TrackDataRPT::columnOf),
// worked out once for the points of one channel count, dated or not, rather
// than per field of every row.

#include "model/tracks/TrackDataRPT.h"

#include <cstddef>
#include <vector>

struct ConsoleKind {
    TrackDataRPT::Column kind = TrackDataRPT::Column::None;
    int channel = -1;
};

class ConsoleKinds {
public:
    // The kinds of the given export columns for the row's points.
    const std::vector<ConsoleKind>& of(const ConsoleRow& row, const std::vector<int>& columns)
    {
        if (row.channels != channels_ || row.dated != dated_ || columns.size() != kinds_.size()) {
            channels_ = row.channels;
            dated_ = row.dated;
            kinds_.resize(columns.size());
            for (std::size_t k = 0; k < columns.size(); ++k)
                kinds_[k].kind = TrackDataRPT::columnOf(columns[k], channels_, dated_, kinds_[k].channel);
        }
        return kinds_;
    }

private:
    int channels_ = -1;
    bool dated_ = false;
    std::vector<ConsoleKind> kinds_;
};
