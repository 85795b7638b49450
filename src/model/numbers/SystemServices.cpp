/*
 * Answers the model's questions to the machine from the environment variables and the system
 * clocks, unless other services are installed. Callers go through systemServices(), which picks
 * the installed object or the plain one at each call, so a change takes effect from the next call
 * on.
 */
#include "model/numbers/SystemServices.h"

#include "model/numbers/Vb.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

PlainSystemServices g_plain;
// Not owned: an installed object must stay alive until another, or nullptr, takes its place.
SystemServices* g_current = nullptr;

std::string localeVariable(const char* category)
{
    // The first variable that is set and not empty wins, so LC_ALL overrides the category and LANG
    // comes last.
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return {};
}

} // namespace

std::string PlainSystemServices::languageCode()
{
    std::string locale = localeVariable("LC_MESSAGES");
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return {};
    auto end = locale.find_first_of("_.@");
    return locale.substr(0, end);
}

std::string PlainSystemServices::decimalSeparator()
{
    // Without a locale database at hand, the languages that write a decimal comma
    // among those the program speaks are enough here.
    std::string locale = localeVariable("LC_NUMERIC");
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return ".";
    std::string language = locale.substr(0, locale.find_first_of("_.@"));
    if (language == "es" || language == "pt" || language == "fr" || language == "de" || language == "it")
        return ",";
    return ".";
}

std::uint32_t PlainSystemServices::tickCount()
{
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // The cast keeps the low 32 bits, so the count starts again after 2^32 ms, about 49.7 days.
    return static_cast<std::uint32_t>(ms);
}

void PlainSystemServices::sleep(std::uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void PlainSystemServices::yield() {}

double PlainSystemServices::now()
{
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions.
    return Vb::DateSerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           Vb::TimeSerial(local.tm_hour, local.tm_min, local.tm_sec);
}

SystemServices& systemServices()
{
    return g_current ? *g_current : g_plain;
}

void setSystemServices(SystemServices* services)
{
    g_current = services;
}
