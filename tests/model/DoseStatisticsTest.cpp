#include "model/display/DoseStatistics.h"

#include <gtest/gtest.h>

namespace {

TEST(DoseStatisticsTest, ReadersStartOnAnEmptyListFromEmptyRanges)
{
    DoseStatistics s;
    s.channelDoseSets[1]->addDosis(7);
    s.resetRanges();
    EXPECT_FLOAT_EQ(s.totalDoseMin, 9999999);
    EXPECT_FLOAT_EQ(s.totalDoseMax, 0);
    EXPECT_DOUBLE_EQ(s.dateMin, 99999);
    EXPECT_DOUBLE_EQ(s.dateMax, 0);
    EXPECT_GT(s.dateMin, s.dateMax); // no dated point yet
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(s.channelDoseMin[std::size_t(k)], 9999999);
        EXPECT_FLOAT_EQ(s.channelDoseMax[std::size_t(k)], 0);
    }
    EXPECT_EQ(s.channelDoseSets[1]->count(), 1); // the sets are the reset's business
}

// The window hands its sets to colour scales and sets them aside around a
// preview: a committed read changes their contents, not the objects.
TEST(DoseStatisticsTest, ACommittedCopyKeepsTheWindowsSetObjects)
{
    DoseStatistics window;
    window.channelDoseSets[0]->addDosis(100);
    const SetListPtr heldSet = window.channelDoseSets[0];
    const SetListPtr heldDays = window.dateSet;

    DoseStatistics read = window.deepCopy();
    read.channelDoseSets[0]->addDosis(80);
    read.dateSet->addDosis(45000);
    read.totalDoseMax = 250;
    EXPECT_EQ(window.channelDoseSets[0]->count(), 1); // untouched until committed
    EXPECT_TRUE(window.dateSet->getSet().empty());

    window.assignFrom(read);
    EXPECT_EQ(window.channelDoseSets[0], heldSet);
    EXPECT_EQ(window.dateSet, heldDays);
    EXPECT_EQ(heldSet->getSet(), (std::vector<double>{80, 100}));
    EXPECT_EQ(heldDays->getSet(), std::vector<double>{45000});
    EXPECT_FLOAT_EQ(window.totalDoseMax, 250);
    EXPECT_FLOAT_EQ(heldSet->getRealAverage(), 90);
}

} // namespace

// The legend of the dose map spans the doses met; a single dose, which would
// make every row the same, gets rows around it.
TEST(DoseStatisticsTest, TheDoseLegendSpansTheDosesMet)
{
    constexpr float Empty = DoseStatistics::NoDose;
    struct Case {
        const char* what;
        float low, high;         // the doses below the limit
        float overLow, overHigh; // the doses over it
        double legendLow, legendHigh;
    };
    const Case cases[] = {
        {"spread doses", 50, 300, 6000, 7000, 50, 300},
        {"nothing but 0", 0, 0, Empty, -Empty, 0, 0},
        {"one dose", 100, 100, Empty, -Empty, 75, 125},
        {"one dose beside doses over the limit", 100, 100, 6000, 6000, 75, 125},
        {"only doses over the limit", 9999999, 0, 6000, 6000, 4500, 7500},
        {"doses over the limit spread", 9999999, 0, 5000, 8000, 5000, 8000},
        {"no dose at all", 9999999, 0, Empty, -Empty, 0, 0},
        {"one negative dose", -40, -40, Empty, -Empty, -50, -30},
    };
    for (const auto& c : cases) {
        DoseStatistics s;
        s.resetRanges();
        s.channelDoseMin[1] = c.low;
        s.channelDoseMax[1] = c.high;
        s.channelOverLimitMin[1] = c.overLow;
        s.channelOverLimitMax[1] = c.overHigh;
        s.totalDoseMin = c.low;
        s.totalDoseMax = c.high;
        s.totalOverLimitMin = c.overLow;
        s.totalOverLimitMax = c.overHigh;
        for (int channel : {1, -1}) {
            const auto [low, high] = s.legendRange(channel);
            EXPECT_DOUBLE_EQ(low, c.legendLow) << c.what << " channel " << channel;
            EXPECT_DOUBLE_EQ(high, c.legendHigh) << c.what << " channel " << channel;
        }
        EXPECT_EQ(s.legendRange(0), (std::pair<double, double>{0, 0})) << c.what; // a channel of no dose
    }
}

TEST(DoseStatisticsTest, TheRangesOverTheLimitStartEmptyAndTravelWithTheOthers)
{
    DoseStatistics s;
    EXPECT_GT(s.totalOverLimitMin, s.totalOverLimitMax);
    s.channelOverLimitMin[2] = s.channelOverLimitMax[2] = 6000;
    s.totalOverLimitMin = 6000;
    s.totalOverLimitMax = 6100;
    DoseStatistics window;
    window.assignFrom(s.deepCopy());
    EXPECT_FLOAT_EQ(window.channelOverLimitMax[2], 6000);
    EXPECT_FLOAT_EQ(window.totalOverLimitMax, 6100);
    window.resetRanges();
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_GT(window.channelOverLimitMin[k], window.channelOverLimitMax[k]) << k;
    EXPECT_GT(window.totalOverLimitMin, window.totalOverLimitMax);
}
