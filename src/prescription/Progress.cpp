#include "Progress.h"

#include "model/ServiceSlot.h"

namespace {

class SilentProgress : public Progress {
public:
    void init(float, const std::string&, bool) override {}
    void setProgress(float) override {}
    bool canceled() override { return false; }
    void unload() override {}
};

SilentProgress g_silent;
ServiceSlot<Progress> g_window("the progress window");

} // namespace

Progress& progressWindow()
{
    return g_window.orStandIn(g_silent);
}

void setProgressWindow(Progress* window)
{
    g_window.install(window);
}
