// The packed column against a vector filled the same way: the same values in
// the same order through growth, clearing and copies.

#include "model/tracks/PackedColumn.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The sizes are compared first, so the loop indexes neither side past its end.
void expectSame(const PackedColumn<std::int32_t>& column, const std::vector<std::int32_t>& plain)
{
    ASSERT_EQ(column.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        ASSERT_EQ(column[i], plain[i]) << i;
}

TEST(PackedColumnTest, ExtendsAsAVectorFilledValueByValue)
{
    struct Case {
        std::size_t reserved;
        std::size_t step; // values taken at a time
        std::size_t steps;
    };
    // The second case grows to 6000 values with no room reserved, the fourth reserves exactly that
    // many, and the last never extends, so its column stays empty.
    const Case cases[] = {{0, 1, 1}, {0, 6, 1000}, {1, 3, 7}, {6000, 6, 1000}, {5, 5, 1}, {0, 4, 0}};
    for (const Case& c : cases) {
        PackedColumn<std::int32_t> column;
        std::vector<std::int32_t> plain;
        column.reserve(c.reserved);
        std::int32_t next = -7;
        for (std::size_t s = 0; s < c.steps; ++s) {
            // Taken anew at each step, because growth may move the values and leave an earlier
            // pointer dangling.
            std::int32_t* at = column.extend(c.step);
            for (std::size_t k = 0; k < c.step; ++k) {
                at[k] = next;
                plain.push_back(next);
                // Multiplied as unsigned, where overflow wraps instead of being undefined. The
                // first step takes -7 to -206.
                next = static_cast<std::int32_t>(static_cast<std::uint32_t>(next) * 31u + 11u);
            }
        }
        SCOPED_TRACE(c.step);
        expectSame(column, plain);
        expectSame(PackedColumn<std::int32_t>(column), plain);
    }
}

TEST(PackedColumnTest, ClearKeepsTheRoomAndCopiesOnlyTheValues)
{
    PackedColumn<std::int32_t> column;
    column.reserve(100);
    // extend returns the first of the 50 new values, so [49] is the last of them.
    column.extend(50)[49] = 9;
    const std::int32_t* room = column.data();
    column.clear();
    EXPECT_TRUE(column.empty());
    std::int32_t* at = column.extend(2);
    at[0] = 1;
    at[1] = 2;
    // Two values fit in the room for 100 reserved above, so the storage must not have moved.
    EXPECT_EQ(column.data(), room);
    expectSame(column, {1, 2});

    PackedColumn<std::int32_t> copy;
    copy = column;
    // Changed after the copy, so storage shared by the two would show 5 in the copy.
    column[0] = 5;
    expectSame(copy, {1, 2});
    PackedColumn<std::int32_t> moved(std::move(copy));
    expectSame(moved, {1, 2});
    expectSame(PackedColumn<std::int32_t>(PackedColumn<std::int32_t>()), {});
}

} // namespace
