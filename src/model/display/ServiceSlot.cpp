/*
 * Passes the report of a missing service to the installed handler, or else to the build's own
 * reaction. When either returns, the caller goes on.
 */
#include "model/display/ServiceSlot.h"

#include <cstdio>
#include <cstdlib>

namespace {

// With NDEBUG defined the body is empty, which leaves the parameter unused.
void buildsOwnReaction([[maybe_unused]] const char* service)
{
#ifndef NDEBUG
    std::fputs("Fieldora: ", stderr);
    std::fputs(service, stderr);
    std::fputs(" used before one was installed\n", stderr);
    std::abort();
#endif
}

ServiceSlots::MissingHandler g_handler = nullptr;

} // namespace

namespace ServiceSlots {

void setMissingHandler(MissingHandler handler)
{
    g_handler = handler;
}

MissingHandler missingHandler()
{
    return g_handler;
}

void reportMissing(const char* service)
{
    if (g_handler)
        g_handler(service);
    else
        buildsOwnReaction(service);
}

} // namespace ServiceSlots
