#pragma once

// The progress window of the prescription writers for a test that does not
// look at it: shows nothing and is never cancelled.

#include "prescription/Progress.h"

#include <string>

class QuietProgress : public Progress {
public:
    QuietProgress() { setProgressWindow(this); }
    ~QuietProgress() override { setProgressWindow(nullptr); }
    void init(float, const std::string&, bool) override {}
    void setProgress(float) override {}
    bool canceled() override { return false; }
    void unload() override {}
};
