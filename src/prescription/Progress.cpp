/*
 * Pairs the progress slot with a silent fallback window.
 */
#include "Progress.h"

namespace {

class SilentProgress : public Progress {
public:
    void init(float, const std::string&, bool) override {}
    void setProgress(float) override {}
    bool canceled() override { return false; }
    void unload() override {}
};

SilentProgress g_silent;

} // namespace

// Follows g_silent, which is therefore constructed first and destroyed last.
ServiceSlot<Progress> g_progressWindow("the progress window", g_silent);
