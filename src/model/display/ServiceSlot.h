#pragma once

// Where a library finds a service of the program that it reaches through an
// interface (the map picture, the message box, the progress window, the
// prompt, the window's export and prescription services): the program
// installs the real one at start, tests install fakes.
//
// Using a service before one is installed is a fault of the wiring, so it is
// reported: a debug build stops at once, the tests fail the test that did it
// (their mains install a handler), and a release build lets the service's
// stand-in answer, a quiet one that leaves the user's work as it is.

template <class Service>
class ServiceSlot;

namespace ServiceSlots {

// Told the name of the service that was used before it was installed.
using MissingHandler = void (*)(const char* service);
// Installs what a missing service does before its stand-in answers; nullptr
// puts the build's own back (debug: abort with the name; release: nothing).
void setMissingHandler(MissingHandler handler);
MissingHandler missingHandler();
void reportMissing(const char* service);

} // namespace ServiceSlots

template <class Service>
class ServiceSlot {
public:
    // A slot whose standIn answers, in a release build, while none is installed.
    constexpr ServiceSlot(const char* name, Service& standIn) : name_(name), standIn_(&standIn) {}
    // A slot without a stand-in: find answers nullptr while none is installed.
    constexpr explicit ServiceSlot(const char* name) : name_(name) {}

    void install(Service* service) { installed_ = service; }
    bool installed() const { return installed_ != nullptr; }
    // Whether service is the one installed; asks without reporting.
    bool holds(const Service* service) const { return installed_ == service; }
    // The installed service; nullptr, once reported as missing, when none is.
    Service* find() const
    {
        if (!installed_)
            ServiceSlots::reportMissing(name_);
        return installed_;
    }
    // The installed service, else the stand-in once the missing one was reported.
    Service& get() const
    {
        Service* service = find();
        return service ? *service : *standIn_;
    }

private:
    const char* name_;
    Service* standIn_ = nullptr;
    Service* installed_ = nullptr;
};
