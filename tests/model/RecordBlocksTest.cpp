#include "model/tracks/RecordBlocks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

int g_alive = 0;

struct Counted {
    Counted() { ++g_alive; }
    ~Counted() { --g_alive; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    int value = 7;
    std::string text = "made";
};

TEST(RecordBlocksTest, RecordsAreMadeByTheirInitialisersAndLiveWhileAnyPointerDoes)
{
    std::vector<std::shared_ptr<Counted>> kept;
    {
        RecordBlocks<Counted> blocks;
        // Past the first blocks, so that records of several blocks are held.
        for (int i = 0; i < 5000; ++i) {
            kept.push_back(blocks.make());
            EXPECT_EQ(kept.back()->value, 7);
            EXPECT_EQ(kept.back()->text, "made");
            kept.back()->value = i;
        }
        EXPECT_EQ(g_alive, 5000);
    }
    // The blocks outlive their maker through the records handed out.
    EXPECT_EQ(g_alive, 5000);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(kept[std::size_t(i)]->value, i);
    std::shared_ptr<Counted> last = kept.back();
    kept.clear();
    // Only the block of the record still held stays, with every record made in it.
    EXPECT_GT(g_alive, 0);
    EXPECT_LE(g_alive, 1024);
    EXPECT_EQ(last->value, 4999);
    last.reset();
    EXPECT_EQ(g_alive, 0);
}

} // namespace
