#pragma once

#include "model/numbers/SystemServices.h"

#include <functional>

// Machine services for tests: a locale chosen by the test, a clock that moves
// only when the code sleeps (or the test says so), and a yield that runs a hook.
class FakeSystemServices : public SystemServices {
public:
    std::string language = "en";
    std::string separator = ".";
    std::uint32_t ticks = 1000;
    double clock = 46000.5; // 2025-12-09 12:00
    int yields = 0;
    int sleeps = 0;
    std::function<void()> onYield;

    std::string languageCode() override { return language; }
    std::string decimalSeparator() override { return separator; }
    std::uint32_t tickCount() override { return ticks; }
    void sleep(std::uint32_t ms) override
    {
        ++sleeps;
        ticks += ms == 0 ? 1 : ms;
    }
    void yield() override
    {
        ++yields;
        if (onYield)
            onYield();
    }
    double now() override { return clock; }
};

// Installs fake services for the life of a test.
class ScopedFakeSystemServices {
public:
    ScopedFakeSystemServices() { setSystemServices(&fake); }
    ~ScopedFakeSystemServices() { setSystemServices(nullptr); }
    ScopedFakeSystemServices(const ScopedFakeSystemServices&) = delete;
    ScopedFakeSystemServices& operator=(const ScopedFakeSystemServices&) = delete;
    FakeSystemServices fake;
};
