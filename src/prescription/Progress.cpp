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
Progress* g_window = nullptr;

} // namespace

Progress& progressWindow()
{
    return g_window ? *g_window : g_silent;
}

void setProgressWindow(Progress* window)
{
    g_window = window;
}
