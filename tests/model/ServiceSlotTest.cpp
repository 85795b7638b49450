#include "model/display/ServiceSlot.h"

#include "model/display/MapCanvas.h"
#include "model/display/MessageSink.h"

#include "MissingServices.h"
#include "RecordingCanvas.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Service {
    virtual ~Service() = default;
    virtual int answer() { return 1; }
};

struct Other : Service {
    int answer() override { return 2; }
};

} // namespace

// What a release build does once a service is used unwired: the use is
// reported with the service's name, and the stand-in (or nothing) answers.
TEST(ServiceSlot, AServiceUsedBeforeItIsInstalledIsReportedAndItsStandInAnswers)
{
    Service standIn;
    Other installed;
    ServiceSlot<Service> withStandIn("the service", standIn);
    ServiceSlot<Service> without("the other service");
    ScopedMissingServices missing;

    EXPECT_EQ(withStandIn.get().answer(), 1);
    EXPECT_EQ(without.find(), nullptr);
    withStandIn.install(&installed);
    without.install(&installed);
    EXPECT_EQ(withStandIn.get().answer(), 2);
    EXPECT_EQ(without.find(), &installed);
    EXPECT_TRUE(withStandIn.holds(&installed));
    withStandIn.install(nullptr);
    EXPECT_FALSE(withStandIn.holds(&installed));
    EXPECT_EQ(missing.used, (std::vector<std::string>{"the service", "the other service"}));
}

// The build's own reaction, with no handler installed: a build that keeps its
// assertions (the sanitizer suite's) stops naming the service, a release build
// lets the slot answer nothing.
TEST(ServiceSlot, WithoutAHandlerABuildWithAssertionsStopsAndAReleaseBuildGoesOn)
{
    ServiceSlot<Service> slot("the unwired service");
    const ServiceSlots::MissingHandler before = ServiceSlots::missingHandler();
#ifndef NDEBUG
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ServiceSlots::setMissingHandler(nullptr);
            slot.find();
        },
        "Fieldora: the unwired service used before one was installed");
#else
    ServiceSlots::setMissingHandler(nullptr);
    EXPECT_EQ(slot.find(), nullptr);
#endif
    ServiceSlots::setMissingHandler(before);
}

TEST(ServiceSlot, TheProgramsSlotsNameWhatWasMissing)
{
    ScopedMissingServices missing;
    // The map picture's stand-in draws on nothing; the message box's refuses.
    mapCanvas().line(0, 0, 10, 10);
    EXPECT_EQ(mapCanvas().scaleWidth(), 0);
    EXPECT_THROW(messageSink().show("hello", MessageButtons::Ok, MessageIcon::None), std::logic_error);
    RecordingCanvas canvas;
    setMapCanvas(&canvas);
    mapCanvas().line(0, 0, 10, 10);
    setMapCanvas(nullptr);
    EXPECT_EQ(canvas.calls.size(), 1u);
    EXPECT_EQ(missing.used, (std::vector<std::string>{"the map picture", "the map picture", "the message box"}));
}
