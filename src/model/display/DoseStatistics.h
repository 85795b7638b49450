#pragma once

// The main window's dose statistics: the ranges and sets of the doses and days
// met in the work records read, from which the colour modes build the default
// colour scale. The window owns one; the readers widen a copy of it while they
// read and hand the copy back only when the file was read, so a file that fails
// leaves the window's statistics as they were.

#include "model/numbers/SetList.h"

#include <array>
#include <limits>
#include <memory>
#include <utility>

struct DoseStatistics {
    static constexpr float NoDose = std::numeric_limits<float>::infinity();

    // Range of the total applied dose of the points read.
    float totalDoseMin = 0;
    float totalDoseMax = 0;
    // Range of the applied dose of each channel, 0 to 3.
    std::array<float, 4> channelDoseMin{};
    std::array<float, 4> channelDoseMax{};
    // The distinct set doses of each channel; never null.
    std::array<SetListPtr, 4> channelDoseSets;
    // The applied doses that the figures above leave out as console errors
    // (5000 and more): their range for the total and for each channel, empty
    // (low above high) while none was met. A legend of a channel that had no
    // other dose shows these.
    float totalOverLimitMin = NoDose;
    float totalOverLimitMax = -NoDose;
    std::array<float, 4> channelOverLimitMin{NoDose, NoDose, NoDose, NoDose};
    std::array<float, 4> channelOverLimitMax{-NoDose, -NoDose, -NoDose, -NoDose};
    // Range of the days of the dated points; dateMin above dateMax while no
    // dated point was read.
    double dateMin = 0;
    double dateMax = 0;
    // The distinct days of the dated points; never null.
    SetListPtr dateSet;
    // The aerial tracker's points: whether one sprayed, and the range of their
    // litres per hectare.
    bool sprayFound = false;
    float litrosHMin = 0;
    float litrosHMax = 0;

    // Every range 0 (those over the limit empty) and empty sets, as the
    // window starts.
    DoseStatistics();

    // The values that a reader starting on an empty file list begins from: the
    // dose ranges empty (minimum 9999999, maximum 0) and the day range empty
    // (first day 99999, in the year 2173, last day 0), and those over the limit
    // empty. The sets are not touched.
    void resetRanges();
    // New empty sets, as the window's reset gives them.
    void renewSets();
    // A copy with sets of its own, to read into without touching this one.
    DoseStatistics deepCopy() const;
    // Takes every value of other, keeping this one's set objects (whoever holds
    // them sees the new contents).
    void assignFrom(const DoseStatistics& other);

    // The low and high end of the dose legend of channel (-1 the total): the
    // range of its doses; when none was met, that of its doses over the limit;
    // when neither, 0 to 0, the legend of no dose. A single dose d other than
    // 0 spans d - d / 4 to d + d / 4, so that the legend's rows lie around it
    // and it falls in the middle one of five.
    std::pair<double, double> legendRange(int channel) const;
};
