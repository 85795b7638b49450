#pragma once

#include <clocale>
#include <locale.h>

// The C library's locale called name on this thread for the life of the
// object, the rest of the process keeping its own. A locale the system cannot
// make leaves the thread as it was, and active() says so.
class ScopedThreadLocale {
public:
    explicit ScopedThreadLocale(const char* name)
        : locale_(newlocale(LC_ALL_MASK, name, locale_t(0))), previous_(locale_ ? uselocale(locale_) : locale_t(0))
    {
    }
    ~ScopedThreadLocale()
    {
        if (!locale_)
            return;
        uselocale(previous_);
        freelocale(locale_);
    }
    ScopedThreadLocale(const ScopedThreadLocale&) = delete;
    ScopedThreadLocale& operator=(const ScopedThreadLocale&) = delete;

    bool active() const { return locale_ != locale_t(0); }

private:
    locale_t locale_;
    locale_t previous_;
};

// The C library's "C" locale on this thread for the life of the object, for
// fixtures and reference conversions written with printf and strtod that must
// write and read "." as the decimal mark while the suite runs under the
// user's locale (a comma in es_AR).
class ScopedClassicNumbers : public ScopedThreadLocale {
public:
    ScopedClassicNumbers() : ScopedThreadLocale("C") {}
};
