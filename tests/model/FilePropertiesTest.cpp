/*
 * Checks the rows of name, value and unit that FileProperties keeps for a summary: their order,
 * how a row is changed by its name, and what can still be read after a clear. Rows are read back
 * by index, value and unit either apart through value_ and unit_ or joined by value. Most expected
 * rows are literals that expectRows compares field by field.
 */
#include "model/files/FileProperties.h"
#include "model/numbers/Vb.h"

#include <gtest/gtest.h>

namespace {

struct Row {
    const char* name;
    const char* value;
    const char* unit;
};

void expectRows(const FileProperties& props, std::initializer_list<Row> rows)
{
    // A wrong count ends the helper here, so the loop does not ask for rows that may not exist;
    // the calling test still goes on.
    ASSERT_EQ(props.count(), static_cast<int>(rows.size()));
    int i = 0;
    for (const Row& r : rows) {
        EXPECT_EQ(props.property(i), r.name) << i;
        EXPECT_EQ(props.value_(i), r.value) << i;
        EXPECT_EQ(props.unit_(i), r.unit) << i;
        ++i;
    }
}

} // namespace

TEST(FileProperties, RowsKeepTheOrderTheyWereAddedIn)
{
    FileProperties props;
    EXPECT_EQ(props.count(), 0);
    props.addProperty("Superficie:", "12.5", "Has");
    props.addProperty("Dosis media:", "80", "kg/ha");
    props.addProperty("Serie:", "A1", "");
    expectRows(props, {{"Superficie:", "12.5", "Has"}, {"Dosis media:", "80", "kg/ha"}, {"Serie:", "A1", ""}});
    // What the summary list shows: value, a blank, unit; the blank stays without a unit.
    EXPECT_EQ(props.value(0), "12.5 Has");
    EXPECT_EQ(props.value(2), "A1 ");
}

TEST(FileProperties, SetPropertyChangesTheFirstRowOfThatNameOrAppends)
{
    FileProperties props;
    props.addProperty("Dosis", "1", "a");
    props.addProperty("Area", "2", "b");
    props.addProperty("Dosis", "3", "c");

    props.setProperty("Dosis", "9", "z");
    props.setProperty("dosis", "7", "y"); // names compare with their case
    expectRows(props, {{"Dosis", "9", "z"}, {"Area", "2", "b"}, {"Dosis", "3", "c"}, {"dosis", "7", "y"}});
}

TEST(FileProperties, ClearLeavesOneEmptyRowOfStorage)
{
    FileProperties props;
    EXPECT_THROW(props.property(0), Vb::Error); // a new summary has no storage at all

    props.addProperty("a", "1", "u");
    props.addProperty("b", "2", "v");
    props.clear();
    EXPECT_EQ(props.count(), 0);
    // Index 0 stays readable although the count is 0: value and unit are empty, so joined they
    // leave just the blank.
    EXPECT_EQ(props.property(0), "");
    EXPECT_EQ(props.value(0), " ");
    EXPECT_THROW(props.value_(1), Vb::Error);
    EXPECT_THROW(props.unit_(-1), Vb::Error);

    props.addProperty("c", "3", "w");
    expectRows(props, {{"c", "3", "w"}});
}
