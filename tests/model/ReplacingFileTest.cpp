/*
 * Tests that a target file takes on new content only at a successful commit, and otherwise stays
 * as it was with no temporary left beside it. The tests mostly follow one path: put an old file in
 * a fresh folder, write through a ReplacingFile, then commit, abandon or drop it, and compare the
 * target's bytes and the folder's listing. Failures are told apart by the stage they come from
 * (Create, Write or Rename) and by the system's error code. Where the writer sits in an inner
 * block or a lambda, its destructor has run before the folder is listed, so the listing also
 * covers its cleanup.
 */
#include "model/saving/ReplacingFile.h"

#include "model/numbers/Vb.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends and zero bytes as they are on disk. A file that cannot be opened
// reads as an empty string, so a missing target shows up as a mismatch with the expected text.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sorted because a directory iterator gives its entries in no specified order. Only the folder's
// own level is listed, and subfolders appear by name like files.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The system's error a failed file throws, with the target named in its text.
std::error_code errorOf(const ReplacingFile& file)
{
    try {
        file.throwOnFailure();
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), file.error());
        EXPECT_NE(std::string(e.what()).find(file.target()), std::string::npos) << e.what();
        return e.code();
    }
    // Reached only when nothing was thrown, so error() has to be empty too. The returned default
    // code converts to false, which is what a caller expecting success checks.
    EXPECT_FALSE(file.error());
    return {};
}

TEST(ReplacingFileTest, CommitReplacesTheOldFileWithEveryByteWritten)
{
    const auto folder = TestEnvironment::makeTempFolder("replacing-commit");
    const fs::path target = folder / "job.kml";
    // The old text has 41 bytes and the new content 11, so a target overwritten in place without
    // truncation would keep a tail of the old one.
    TestEnvironment::writeFile(target, "the old document, longer than the new one");
    // A user's own file under the name a careless writer would take for its temporary.
    TestEnvironment::writeFile(folder / "job.kml.tmp", "the user's notes");

    const unsigned char binary[] = {0x00, 0xFF, 0x0D, 0x0A, 0x80};
    // The length 5 is given because the first byte is zero: built from the pointer alone, the
    // string would end there and be empty.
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
        EXPECT_FALSE(errorOf(out));
        EXPECT_FALSE(out.commit()) << "a file is put in place once";
    }
    EXPECT_EQ(readAll(target), expected);
    // Exactly two names means that the writer's own temporary is gone after the commit.
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"job.kml", "job.kml.tmp"}));
    EXPECT_EQ(readAll(folder / "job.kml.tmp"), "the user's notes");
}

TEST(ReplacingFileTest, WithoutCommitTheOldFileStaysAndNoTemporaryRemains)
{
    struct Case {
        const char* name;
        // False leaves the cleanup to the destructor alone; true calls abandon() first, after
        // which commit() must refuse.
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
        // Writing after a failed creation must be harmless, and the later commit must still report
        // the first error.
        out.write("x");
        EXPECT_FALSE(out.commit());
        EXPECT_FALSE(out.committed());
        EXPECT_EQ(errorOf(out), std::errc::no_such_file_or_directory);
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
        // The folder in the way does not hinder creating the temporary, so the error appears only
        // at the rename.
        ASSERT_TRUE(out.ok());
        out.write("shapes");
        EXPECT_FALSE(out.commit());
        EXPECT_EQ(out.failure(), ReplacingFile::Failure::Rename);
        EXPECT_EQ(errorOf(out), std::errc::is_a_directory);
    }
    EXPECT_EQ(readAll(target / "inside.txt"), "kept");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"job.shp"});
}

TEST(ReplacingFileTest, AFullDiskKeepsTheOldFileByteForByte)
{
    struct Case {
        const char* what;
        std::size_t newSize;
        std::uint64_t limit;
    };
    const Case cases[] = {
        {"refused in the middle", 300000, 100000},
        // Small enough to wait in the buffer: only the last flush meets the full disk.
        {"refused at the last byte", 1000, 999},
    };
    for (const Case& c : cases) {
        const auto folder = TestEnvironment::makeTempFolder(std::string("replacing-full-") + c.what);
        const fs::path target = folder / "lote.pre";
        const std::string old = "the good grid of last season";
        TestEnvironment::writeFile(target, old);
        // The lambda reports by number: 0 for the expected write failure, 1 for a commit that
        // wrongly succeeded, 2 for a failure of another stage or error.
        const int result = FileSizeLimit::runLimited(c.limit, [&] {
            ReplacingFile out(target.string());
            out.write(std::string(c.newSize, 'x'));
            const bool committed = out.commit();
            if (committed)
                return 1;
            return out.failure() == ReplacingFile::Failure::Write && out.error() == std::errc::file_too_large ? 0 : 2;
        });
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_EQ(readAll(target), old) << c.what;
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"lote.pre"}) << c.what;
    }
}

TEST(ReplacingFileTest, TheNewFileKeepsThePermissionsOfTheOldOne)
{
    const auto folder = TestEnvironment::makeTempFolder("replacing-mode");
    const fs::path target = folder / "resumen.txt";
    TestEnvironment::writeFile(target, "old");
    // Mode 0640 differs from the 0644 a new file gets under the common umask 022, so a writer that
    // ignores the old permissions is noticed.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ReplacingFile out(target.string());
    out.write("new");
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(ReplacingFileTest, ASetIsReplacedWholeOrNotAtAll)
{
    struct Case {
        const char* what;
        bool lastBlocked;  // a folder stands where the last member goes
        bool lastFullDisk; // the last member meets a full disk
    };
    const Case cases[] = {{"every member in place", false, false},
                          {"last member blocked", true, false},
                          {"last member on a full disk", false, true}};
    for (const Case& c : cases) {
        const auto folder = TestEnvironment::makeTempFolder(std::string("replacing-set-") + c.what);
        TestEnvironment::writeFile(folder / "campo.pre", "old grid");
        TestEnvironment::writeFile(folder / "campo.rpt", "old record");
        if (c.lastBlocked)
            TestEnvironment::writeFile(folder / "campo.dbf" / "inside.txt", "kept");
        // With the limit at 1000 bytes, the first two members, of 8 and 10 bytes, fit and only the
        // third, of 1001, goes one byte over. UINT64_MAX leaves the other cases unhindered.
        const int result = FileSizeLimit::runLimited(c.lastFullDisk ? 1000 : UINT64_MAX, [&] {
            ReplacingFile pre((folder / "campo.pre").string());
            ReplacingFile rpt((folder / "campo.rpt").string());
            ReplacingFile dbf((folder / "campo.dbf").string());
            pre.write("new grid");
            rpt.write("new record");
            dbf.write(std::string(c.lastFullDisk ? 1001 : 3, 'd'));
            // Here 1 means that the whole set was committed, unlike the full-disk test above,
            // where 1 marks a failed check.
            return ReplacingFile::commitAll({&pre, &rpt, &dbf}) ? 1 : 0;
        });
        const bool whole = !c.lastBlocked && !c.lastFullDisk;
        EXPECT_EQ(result, whole ? 1 : 0) << c.what;
        EXPECT_EQ(readAll(folder / "campo.pre"), whole ? "new grid" : "old grid") << c.what;
        EXPECT_EQ(readAll(folder / "campo.rpt"), whole ? "new record" : "old record") << c.what;
        std::vector<std::string> expected = {"campo.pre", "campo.rpt"};
        // campo.dbf is listed as the new file when all succeed and as the blocking folder when the
        // last member is blocked. On the full disk it never existed, so it must not appear. It
        // goes in front to match the sorted listing.
        if (!c.lastFullDisk)
            expected.insert(expected.begin(), "campo.dbf");
        EXPECT_EQ(namesIn(folder), expected) << c.what;
        if (c.lastBlocked) {
            EXPECT_EQ(readAll(folder / "campo.dbf" / "inside.txt"), "kept");
        }
    }
}

} // namespace
