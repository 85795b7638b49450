#pragma once

#include "model/display/Gph.h"

// A graphic the replay does not animate: it is drawn whole, nothing is drawn
// of it item by item and no item makes the replay wait.
class StillGph : public Gph {
public:
    bool animable() override { return false; }
    bool plotN(long) override { return false; }
    float delayN(long) override { return 0; }
};
