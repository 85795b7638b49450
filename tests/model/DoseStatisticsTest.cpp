#include "model/DoseStatistics.h"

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
