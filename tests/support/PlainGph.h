#pragma once

// A map graphic that draws and answers nothing: one element, an empty bound,
// no replay, nothing under the mouse, no text. A fake overrides what its test
// looks at.

#include "model/geometry/BoundingBox.h"
#include "model/files/StillGph.h"

#include <memory>
#include <string>

class PlainGph : public StillGph {
public:
    long count() override { return 1; }
    std::shared_ptr<BoundingBox> bound() override { return std::make_shared<BoundingBox>(); }
    void plot() override {}
    long mouseOver(double, double, long) override { return -1; }
    std::string getInfo(long) override { return {}; }
};
