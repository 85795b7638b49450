#pragma once

// The progress window of the long prescription writers, as this library sees
// it. The main window installs its own window (frmProgress) over it; using it
// before is reported (model/display/ServiceSlot.h), and in a release build the
// progress then shows nothing and is never cancelled.

#include "model/display/ServiceSlot.h"

#include <string>

class Progress {
public:
    virtual ~Progress() = default;

    // Shows the window with the caption "Progreso: " and caption, a bar
    // running to max and a Cancel button when cancelable; clears canceled().
    virtual void init(float max, const std::string& caption, bool cancelable) = 0;
    // Moves the bar; a maximum below 50 must be accepted.
    virtual void setProgress(float value) = 0;
    // Whether the user pressed Cancel since init.
    virtual bool canceled() = 0;
    // Closes the window; harmless when it was hidden by its Cancel button.
    virtual void unload() = 0;
};

// The progress window in force.
extern ServiceSlot<Progress> g_progressWindow;
inline Progress& progressWindow()
{
    return g_progressWindow.get();
}
// Installs a progress window (nullptr removes it). The caller keeps ownership.
inline void setProgressWindow(Progress* window)
{
    g_progressWindow.install(window);
}
