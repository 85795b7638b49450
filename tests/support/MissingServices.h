#pragma once

// A service used before one was installed (model/display/ServiceSlot.h) fails the test
// that used it: the test mains install failOnMissingServices(). A test of what
// the program does then in a release build records them instead, for its life,
// with a ScopedMissingServices.

#include "model/display/ServiceSlot.h"

#include <string>
#include <vector>

namespace TestEnvironment {
void failOnMissingServices();
} // namespace TestEnvironment

class ScopedMissingServices {
public:
    ScopedMissingServices();
    ~ScopedMissingServices();
    ScopedMissingServices(const ScopedMissingServices&) = delete;
    ScopedMissingServices& operator=(const ScopedMissingServices&) = delete;

    // The names of the services used, in order.
    std::vector<std::string> used;

private:
    ServiceSlots::MissingHandler before_;
    ScopedMissingServices* outer_;
};
