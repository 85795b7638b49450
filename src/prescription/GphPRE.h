#pragma once

// A PRE prescription grid opened from its file: whole-number doses, one per
// channel for each square cell of anchoLabor metres, rows counted from the
// north and each cell placed by its north-west corner. Drawing, the info tool
// and the exporters are those of every prescription grid.

#include "GridGraphic.h"

#include <cstdint>
#include <string>

class GphPRE : public GridGraphic {
public:
    // Cell side in metres, from the file's "[CUADRADO] = " field.
    std::int16_t anchoLabor = 0;

    GphPRE();

    // The error a grid whose save with its companion stopped, and could be
    // neither finished nor undone, is refused with.
    static constexpr long InterruptedSaveError = 75;

    // Reads the PRE grid at path. False, with this object unchanged, when the
    // first four header labels do not match or the file is too short for the
    // grid its header announces (or announces no cell at all). A file that
    // cannot be opened throws Vb::Error 53 to the caller, a grid whose save
    // stopped InterruptedSaveError, whose text names the file.
    bool loadFromFile(const std::string& path);

    std::string icon() override;

protected:
    // The north-west corner of cell k; rows count from the north.
    void corner(long k, double& lon, double& lat) const override;
    double cellWidth() const override;
    double cellHeight() const override;

private:
    // Degrees of a stored corner value in either of its forms (the caller
    // negates the result).
    static float ddmmToDegrees(float v);

    double lat_ = 0; // north edge
    double lon_ = 0; // west edge
    double mPerDegLon_ = 0;
};

using GphPREPtr = std::shared_ptr<GphPRE>;
