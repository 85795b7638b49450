#pragma once

#include <cstdint>
#include <string>

// What the model needs of the machine it runs on: the user locale, the tick
// count, a sleep, a yield to the user interface and the wall clock. The program
// installs the platform's implementation at start; tests install fakes.
class SystemServices {
public:
    virtual ~SystemServices() = default;

    // ISO 639 language code of the user locale ("es", "pt", "en"...), "" when unknown.
    virtual std::string languageCode() = 0;
    // Decimal mark of the user locale ("," or "."), "" when unknown.
    virtual std::string decimalSeparator() = 0;
    // Milliseconds since an arbitrary start; wraps like a 32-bit counter.
    virtual std::uint32_t tickCount() = 0;
    virtual void sleep(std::uint32_t ms) = 0;
    // Lets the user interface handle its pending events.
    virtual void yield() = 0;
    // Local date and time now, as a day serial from 1899-12-30 (see Vb.h).
    virtual double now() = 0;
};

// A plain implementation without a user interface: locale from the environment
// (LC_ALL, LC_NUMERIC/LC_MESSAGES, LANG), steady clock, no yielding.
class PlainSystemServices : public SystemServices {
public:
    std::string languageCode() override;
    std::string decimalSeparator() override;
    std::uint32_t tickCount() override;
    void sleep(std::uint32_t ms) override;
    void yield() override;
    double now() override;
};

// The services in force; PlainSystemServices until another is installed.
SystemServices& systemServices();
// Installs services (nullptr puts the plain ones back). The caller keeps ownership.
void setSystemServices(SystemServices* services);
