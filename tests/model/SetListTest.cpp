#include "model/SetList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

SetList filled(const std::vector<double>& values, bool linear = false)
{
    SetList s;
    for (double v : values) {
        if (linear)
            s.addDosisOld(v);
        else
            s.addDosis(v);
    }
    return s;
}

} // namespace

TEST(SetList, KeepsDistinctValuesAscendingAndCountsRepetitions)
{
    struct Case {
        std::vector<double> added;
        std::vector<double> set;
        float realAverage;
    };
    const Case cases[] = {
        {{5, 3, 5, 9, 3}, {3, 5, 9}, 5},
        {{9, 7, 5, 3, 1}, {1, 3, 5, 7, 9}, 5},          // descending builds the same ascending set
        {{1, 3, 5, 7, 9}, {1, 3, 5, 7, 9}, 5},
        {{4, 8, 8, 8}, {4, 8}, 7},                      // equal to the largest is not appended again
        {{6, 2, 4, 3, 5, 1, 2}, {1, 2, 3, 4, 5, 6}, 23.0f / 7},
        {{2.5, 2.25, 2.5}, {2.25, 2.5}, 7.25f / 3},
        {{0}, {0}, 0},
    };
    for (bool linear : {false, true}) {
        for (const auto& c : cases) {
            SetList s = filled(c.added, linear);
            EXPECT_EQ(s.getSet(), c.set) << "linear " << linear << ", first " << c.added.front();
            EXPECT_EQ(s.count(), static_cast<int>(c.set.size()));
            EXPECT_FLOAT_EQ(s.getRealAverage(), c.realAverage) << "first " << c.added.front();
        }
    }
}

TEST(SetList, AveragesOfAnEmptySetAreZero)
{
    SetList s;
    EXPECT_EQ(s.getRealAverage(), 0);
    EXPECT_EQ(s.getAverage(), 0);
    EXPECT_TRUE(s.getSet().empty());
}

TEST(SetList, DistinctAverageRoundsTheRunningSum)
{
    struct Case {
        std::vector<double> added;
        float average;
    };
    const Case cases[] = {
        {{1.4, 1.6}, 1.5f},          // 1, then 3
        {{1, 1.5}, 1.0f},            // 1, then 2.5 -> 2: the sum is rounded, not each value
        {{0.5, 1.5, 2.5}, 4.0f / 3}, // 0, 2, 4 (halves to even at each step)
        {{100, 100, 250}, 175.0f},   // repetitions do not count
        {{2e9, 2.1e9, 2.2e9}, 2.1e9f}, // sums beyond 32 bits
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(filled(c.added).getAverage(), c.average) << c.added.front() << ", " << c.added.back();
}

TEST(SetList, RealAverageIsHeldInSinglePrecision)
{
    SetList s = filled({0.1, 0.2});
    EXPECT_EQ(s.getRealAverage(), static_cast<float>(double(0.3f) / 2));
}
