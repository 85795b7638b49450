#include "model/ReplacingFile.h"

#include "model/Vb.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

long errorNumberOf(const ReplacingFile& file)
{
    try {
        file.throwOnFailure("test");
    } catch (const Vb::Error& e) {
        return e.number();
    }
    return 0;
}

TEST(ReplacingFileTest, CommitReplacesTheOldFileWithEveryByteWritten)
{
    const auto folder = TestEnvironment::makeTempFolder("replacing-commit");
    const fs::path target = folder / "job.kml";
    TestEnvironment::writeFile(target, "the old document, longer than the new one");
    // Left behind by a run that was killed: must not leak into the new file.
    TestEnvironment::writeFile(folder / "job.kml.tmp", "stale bytes of an interrupted run");

    const unsigned char binary[] = {0x00, 0xFF, 0x0D, 0x0A, 0x80};
    const std::string expected = std::string("line\r\n") + std::string(reinterpret_cast<const char*>(binary), 5);
    {
        ReplacingFile out(target.string());
        ASSERT_TRUE(out.ok());
        out.write("line\r\n");
        out.write(binary, sizeof binary);
        // Until the commit the old file is what a reader finds.
        EXPECT_EQ(readAll(target), "the old document, longer than the new one");
        ASSERT_TRUE(out.commit());
        EXPECT_TRUE(out.committed());
        EXPECT_TRUE(out.ok());
        EXPECT_EQ(errorNumberOf(out), 0);
        EXPECT_FALSE(out.commit()) << "a file is put in place once";
    }
    EXPECT_EQ(readAll(target), expected);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"job.kml"});
}

TEST(ReplacingFileTest, WithoutCommitTheOldFileStaysAndNoTemporaryRemains)
{
    struct Case {
        const char* name;
        bool abandon;
    };
    const Case cases[] = {{"dropped", false}, {"abandoned", true}};
    for (const Case& c : cases) {
        const auto folder = TestEnvironment::makeTempFolder(std::string("replacing-") + c.name);
        const fs::path target = folder / "grid.pre";
        TestEnvironment::writeFile(target, "good old grid");
        {
            ReplacingFile out(target.string());
            out.write("half a gr");
            if (c.abandon) {
                out.abandon();
                EXPECT_FALSE(out.ok()) << c.name;
                EXPECT_FALSE(out.commit()) << c.name;
            }
        }
        EXPECT_EQ(readAll(target), "good old grid") << c.name;
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"grid.pre"}) << c.name;
    }
}

TEST(ReplacingFileTest, TargetInAMissingFolderFailsAndCreatesNothing)
{
    const auto folder = TestEnvironment::makeTempFolder("replacing-missing");
    const fs::path target = folder / "no such folder" / "job.txt";
    {
        ReplacingFile out(target.string());
        EXPECT_FALSE(out.ok());
        EXPECT_EQ(out.failure(), ReplacingFile::Failure::Create);
        out.write("x");
        EXPECT_FALSE(out.commit());
        EXPECT_FALSE(out.committed());
        EXPECT_EQ(errorNumberOf(out), 75);
    }
    EXPECT_FALSE(fs::exists(folder / "no such folder"));
    EXPECT_TRUE(namesIn(folder).empty());
}

TEST(ReplacingFileTest, TargetThatCannotBeReplacedFailsAtCommitAndLeavesNoTemporary)
{
    const auto folder = TestEnvironment::makeTempFolder("replacing-folder");
    // A folder of that name stands where the file should go.
    const fs::path target = folder / "job.shp";
    TestEnvironment::writeFile(target / "inside.txt", "kept");
    {
        ReplacingFile out(target.string());
        ASSERT_TRUE(out.ok());
        out.write("shapes");
        EXPECT_FALSE(out.commit());
        EXPECT_EQ(out.failure(), ReplacingFile::Failure::Rename);
        EXPECT_EQ(errorNumberOf(out), 75);
    }
    EXPECT_EQ(readAll(target / "inside.txt"), "kept");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"job.shp"});
}

} // namespace
