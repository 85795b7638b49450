#include "model/numbers/SetList.h"
#include "model/numbers/Vb.h"

#include <gtest/gtest.h>

#include <cstdint>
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
        {{9, 7, 5, 3, 1}, {1, 3, 5, 7, 9}, 5}, // descending builds the same ascending set
        {{1, 3, 5, 7, 9}, {1, 3, 5, 7, 9}, 5},
        {{4, 8, 8, 8}, {4, 8}, 7}, // equal to the largest is not appended again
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
        {{1.4, 1.6}, 1.5f},            // 1, then 3
        {{1, 1.5}, 1.0f},              // 1, then 2.5 -> 2: the sum is rounded, not each value
        {{0.5, 1.5, 2.5}, 4.0f / 3},   // 0, 2, 4 (halves to even at each step)
        {{100, 100, 250}, 175.0f},     // repetitions do not count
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

TEST(SetList, RepeatedAddsLeaveWhatSingleAddsLeave)
{
    struct Case {
        std::vector<double> before; // added one by one first
        double value;
        std::int64_t times;
    };
    const Case cases[] = {
        {{}, 7, 1000},
        {{3, 9}, 5, 4},            // into the middle of the set
        {{3, 9}, 9, 3},            // a value already there
        {{-20}, -2147483648.0, 3}, // whole numbers of either sign
        {{16777216.5}, 0.1, 5},    // one by one the sum rounds up past a Single's tie
        {{0.1, 0.2}, 0.7, 11},
        {{9007199254740992.0}, 1, 10}, // 2^53: single adds of 1 round back to even
        {{5}, 2, 0},                   // no times: nothing
        {{5}, 2, -3},
    };
    for (const auto& c : cases) {
        SetList repeated = filled(c.before);
        SetList single = filled(c.before);
        repeated.addDosisRepeated(c.value, c.times);
        for (std::int64_t i = 0; i < c.times; ++i)
            single.addDosis(c.value);
        EXPECT_EQ(repeated.getSet(), single.getSet()) << c.value << " x " << c.times;
        EXPECT_EQ(repeated.getRealAverage(), single.getRealAverage()) << c.value << " x " << c.times;
        EXPECT_EQ(repeated.getAverage(), single.getAverage()) << c.value << " x " << c.times;
    }
    // The case where the rounding shows: 16777217.0000000075 is above the tie
    // between the Singles 16777216 and 16777218, the product's 16777217 is on it.
    SetList s = filled({16777216.5});
    s.addDosisRepeated(0.1, 5);
    EXPECT_EQ(s.getRealAverage(), Vb::CSng(16777218.0 / 6));
}

TEST(SetList, WholeNumbersInAnyOrderWhileTheSumStaysExact)
{
    struct Case {
        std::vector<double> before;
        double size;
        bool anyOrder;
    };
    const Case cases[] = {
        {{}, 2251799813685248.0, true}, // 2^51
        {{100, 200}, 1e6, true},
        {{0.5}, 1, false},                                 // the sum is not a whole number
        {{2251799813685248.0}, 2251799813685248.0, false}, // together 2^52
        {{2251799813685248.0}, 1, true},
        {{-2251799813685248.0}, 2251799813685247.0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filled(c.before).sumsWholeNumbersInAnyOrder(c.size), c.anyOrder) << c.size;
}
