#pragma once

// A georeferenced picture: an image file stretched between two map corners and
// painted among the other graphics. Only the render-file opener creates one.

#include "model/display/MapCanvas.h"
#include "model/files/StillGph.h"

#include <memory>
#include <string>

class BoundingBox;

class GphRenderMap : public StillGph {
public:
    // Loads the picture through the map picture and keeps the corners (NW at
    // the picture's top-left, SE at its bottom-right; longitude x, latitude y).
    // False when the file is missing or no picture; nothing is kept then.
    bool loadPic(const std::string& path, double NW_x, double NW_y, double SE_x, double SE_y);

    long count() override { return 1; }
    std::shared_ptr<BoundingBox> bound() override;
    void plot() override;
    long mouseOver(double, double, long) override { return -1; }
    std::string getInfo(long) override { return ""; }

private:
    CanvasPicturePtr picture;
    double NW_x = 0;
    double NW_y = 0;
    double SE_x = 0;
    double SE_y = 0;
    std::shared_ptr<BoundingBox> box;
};
