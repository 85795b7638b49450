// Reads through the windows kept in memory answer every byte of the file,
// whether they are served from a window, fill it anew or, as large as a
// window or larger, go straight to the file, as the index of a map of
// 100,000 polygons does in one read.

#include "prescription/ReadAheadFiles.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A byte of the file at offset i, different from its neighbours and with no
// period that a window or a block could hide.
char byteAt(std::uint64_t i)
{
    return static_cast<char>((i * 2654435761u) >> 13);
}

void noError(const char* message)
{
    ADD_FAILURE() << message;
}

TEST(ReadAheadFiles, everyReadAnswersEveryByteUpToTheLastAroundTheWindowsEdges)
{
    const std::uint64_t window = ReadAheadFiles::WindowSize;
    const std::uint64_t size = 3 * window + 123;
    std::string bytes(size, '\0');
    for (std::uint64_t i = 0; i < size; ++i)
        bytes[i] = byteAt(i);
    const auto path = TestEnvironment::makeTempFolder("read-ahead") / "indice.shx";
    TestEnvironment::writeFile(path, bytes);

    struct Case {
        std::uint64_t first;  // a read of this many bytes from 0 comes first (0: none)
        std::uint64_t at;     // then one read from here
        std::uint64_t length; // of this many bytes
    };
    const Case cases[] = {
        {0, 0, size},
        {0, 0, window - 1},
        {0, 0, window},
        {0, 0, window + 1},
        {0, 0, 2 * window},
        {0, 1, window},
        {0, window - 1, window + 1},
        {0, window, window},
        {100, 100, window},
        {100, 100, window + 1},
        {100, 100, 2 * window},
        {100, 50, window + 7},
        {window - 1, window - 1, window},
        {0, size - window, window},
        {0, size - window - 1, window + 1},
        {0, size - 1, 1},
        {100, size - 2 * window, 2 * window},
    };
    const SAHooks hooks = ReadAheadFiles::hooks(noError);
    for (const Case& c : cases) {
        const std::string what =
            std::to_string(c.first) + " then " + std::to_string(c.length) + " at " + std::to_string(c.at);
        SAFile file = hooks.FOpen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        std::vector<char> read(c.first > c.length ? c.first : c.length);
        if (c.first > 0) {
            ASSERT_EQ(hooks.FRead(read.data(), 1, c.first, file), c.first) << what;
        }
        ASSERT_EQ(hooks.FSeek(file, c.at, SEEK_SET), 0u) << what;
        ASSERT_EQ(hooks.FRead(read.data(), 1, c.length, file), c.length) << what;
        std::uint64_t wrong = 0;
        for (std::uint64_t i = 0; i < c.length; ++i)
            wrong += read[i] != bytes[c.at + i];
        EXPECT_EQ(wrong, 0u) << what;
        EXPECT_EQ(read[c.length - 1], bytes[c.at + c.length - 1]) << what << ": the last byte";
        EXPECT_EQ(hooks.FTell(file), c.at + c.length) << what;
        // Nothing lies beyond the end.
        char beyond = 0;
        ASSERT_EQ(hooks.FSeek(file, size, SEEK_SET), 0u) << what;
        EXPECT_EQ(hooks.FRead(&beyond, 1, 1, file), 0u) << what;
        hooks.FClose(file);
    }
}

// A read that reaches past the end answers the whole items the file holds,
// as fread does, and every byte of them.
TEST(ReadAheadFiles, aLargeReadPastTheEndAnswersTheWholeItemsTheFileHolds)
{
    const std::uint64_t window = ReadAheadFiles::WindowSize;
    const std::uint64_t size = 2 * window + 20; // 8-byte index entries: the last one cut to 4 bytes
    std::string bytes(size, '\0');
    for (std::uint64_t i = 0; i < size; ++i)
        bytes[i] = byteAt(i);
    const auto path = TestEnvironment::makeTempFolder("read-ahead-end") / "indice.shx";
    TestEnvironment::writeFile(path, bytes);
    const SAHooks hooks = ReadAheadFiles::hooks(noError);
    for (std::uint64_t at : {std::uint64_t(0), std::uint64_t(4), window - 4}) {
        SAFile file = hooks.FOpen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        const std::uint64_t items = (size - at) / 8;
        std::vector<char> read((items + 10) * 8);
        ASSERT_EQ(hooks.FSeek(file, at, SEEK_SET), 0u) << at;
        ASSERT_EQ(hooks.FRead(read.data(), 8, items + 10, file), items) << at;
        EXPECT_EQ(std::string(read.data(), items * 8), bytes.substr(at, items * 8)) << at;
        hooks.FClose(file);
    }
}

} // namespace
