#pragma once

// A VRT prescription grid opened from its file, the twin of the PRE grid:
// the same drawing, info text and exports, but doses kept in hundredths in the
// file and shown as Singles, rows counted from the south and each cell placed
// by its south-west corner.

#include "GridGraphic.h"

#include <string>

class GphVRT : public GridGraphic {
public:
    GphVRT();

    // Reads the VRT grid at path. False, with this object unchanged, when the
    // file cannot be read, its magic number is wrong, it has no channel or no
    // cell, or it is too short for the grid its header announces.
    bool loadFromFile(const std::string& path);

    std::string icon() override;

protected:
    // The south-west corner of cell k; rows count from the south.
    void corner(long k, double& lon, double& lat) const override;
    double cellWidth() const override;
    double cellHeight() const override;

private:
    float west_ = 0;
    float south_ = 0;
    float resolution_ = 0;
    double dx_ = 0; // degrees of longitude per cell
    double dy_ = 0; // degrees of latitude per cell
    std::string nameBytes_;
    std::string descriptionBytes_;
};

using GphVRTPtr = std::shared_ptr<GphVRT>;
