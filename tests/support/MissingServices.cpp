/*
 * Sends each use of a missing service to a test failure or, while a ScopedMissingServices lives,
 * to the list of the innermost one. Each object puts back the handler and recorder it found, so
 * they must end in reverse order of creation.
 */
#include "MissingServices.h"

#include <gtest/gtest.h>

namespace {

ScopedMissingServices* g_recording = nullptr;

void failTheTest(const char* service)
{
    ADD_FAILURE() << service << " was used before one was installed";
}

void record(const char* service)
{
    g_recording->used.emplace_back(service);
}

} // namespace

void TestEnvironment::failOnMissingServices()
{
    ServiceSlots::setMissingHandler(failTheTest);
}

ScopedMissingServices::ScopedMissingServices() : before_(ServiceSlots::missingHandler()), outer_(g_recording)
{
    g_recording = this;
    ServiceSlots::setMissingHandler(record);
}

ScopedMissingServices::~ScopedMissingServices()
{
    g_recording = outer_;
    ServiceSlots::setMissingHandler(before_);
}
