#pragma once

// The Qt side of the targets that read through a window: an offscreen
// application made once per process, with the settings kept in memory so that
// no run touches the user's own. The application is never destroyed: the
// windows made by the runs outlive it, and libFuzzer ends the process with
// exit(), where tearing Qt down under them would crash.

#include "FakeSettings.h"
#include "FuzzSupport.h"

#include <QApplication>
#include <cstdlib>

namespace fuzz {

// The body of the targets' LLVMFuzzerInitialize.
inline int startApplication(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static FakeSettings settings;
    static QApplication* app = new QApplication(*argc, *argv);
    (void)app;
    quietMessages();
    return 0;
}

} // namespace fuzz
