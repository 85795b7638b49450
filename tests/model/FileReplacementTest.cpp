#include "model/FileReplacement.h"

#include "model/ReplacementCalls.h"
#include "model/ReplacingFile.h"
#include "support/FileSizeLimit.h"
#include "support/StoppedSave.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using FileReplacement::Call;
using FileReplacement::Recovery;
using StoppedSave::End;

std::string readAll(const fs::path& path)
{
    return TestEnvironment::readFile(path);
}

std::vector<std::string> namesIn(const fs::path& folder)
{
    return FileSizeLimit::namesIn(folder.string());
}

// Removes the call hook and the recovery notice a test installed.
struct HookGuard {
    ~HookGuard()
    {
        FileReplacement::setCallHook({});
        FileReplacement::setRecoveryNotice({});
        FileReplacement::setLockWait(std::chrono::milliseconds(2000));
    }
};

// Saves every member of a set with its new bytes, together.
bool saveSet(const std::vector<fs::path>& members, const std::vector<std::string>& bytes)
{
    std::vector<std::unique_ptr<ReplacingFile>> files;
    std::vector<ReplacingFile*> all;
    for (std::size_t i = 0; i < members.size(); ++i) {
        files.push_back(std::make_unique<ReplacingFile>(members[i].string()));
        files.back()->write(bytes[i]);
        all.push_back(files.back().get());
    }
    return ReplacingFile::commitAll(all);
}

std::vector<std::string> contentsOf(const std::vector<fs::path>& members)
{
    std::vector<std::string> contents;
    for (const fs::path& m : members)
        contents.push_back(fs::exists(m) ? readAll(m) : std::string("<none>"));
    return contents;
}

std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileReplacementTest, ASaveKilledAtAnyStepLeavesTheOldSetOrTheNewOneWhole)
{
    const HookGuard guard;
    enum class Then { ReadIt, StartAgain, SaveAgain };
    struct Case {
        const char* what;
        std::vector<std::string> names;
        bool hadOld;       // the set was there before the save
        bool linksRefused; // as on FAT: the old members leave their names
        Then then;         // what finds the stopped save
    };
    const std::string longBase(251, 'n'); // with ".shp", a name of 255 bytes
    const Case cases[] = {
        {"single file", {"job.kml"}, true, false, Then::StartAgain},
        {"single new file", {"job.kml"}, false, false, Then::SaveAgain},
        {"single file, no links", {"job.kml"}, true, true, Then::ReadIt},
        {"shapefile set", {"campo.shp", "campo.shx", "campo.dbf"}, true, false, Then::ReadIt},
        {"shapefile set saved again", {"campo.shp", "campo.shx", "campo.dbf"}, true, false, Then::SaveAgain},
        {"new shapefile set", {"campo.shp", "campo.shx", "campo.dbf"}, false, false, Then::StartAgain},
        {"shapefile set, no links", {"campo.shp", "campo.shx", "campo.dbf"}, true, true, Then::ReadIt},
        {"grid and companion, no links", {"lote.pre", "lote.rpt"}, true, true, Then::SaveAgain},
        {"set of 255-byte names", {longBase + ".shp", longBase + ".shx", longBase + ".dbf"}, true, false,
         Then::StartAgain},
    };
    const FileReplacement::CallHook refuseLinks = [](Call kind, const char*) { return kind == Call::Link ? EPERM : 0; };
    for (const Case& c : cases) {
        std::vector<std::string> oldBytes, newBytes, newer;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            oldBytes.push_back(c.hadOld ? "old member " + std::to_string(i) : std::string("<none>"));
            newBytes.push_back("the new member " + std::to_string(i) + std::string(70000 * i, 'x'));
            newer.push_back("newer " + std::to_string(i));
        }
        bool finished = false;
        int call = 1;
        for (; call < 300 && !finished; ++call) {
            const std::string where = std::string(c.what) + ", killed at call " + std::to_string(call);
            const fs::path folder = TestEnvironment::makeTempFolder("stopped");
            std::vector<fs::path> members;
            for (std::size_t i = 0; i < c.names.size(); ++i) {
                members.push_back(folder / c.names[i]);
                if (c.hadOld)
                    TestEnvironment::writeFile(members.back(), oldBytes[i]);
            }
            const End end = StoppedSave::runStoppedAt(
                call, [&] { return saveSet(members, newBytes); }, c.linksRefused ? refuseLinks : nullptr);
            ASSERT_TRUE(end == End::Stopped || end == End::Finished) << where;
            finished = end == End::Finished;
            // A single file is never away from its name, even before a recovery.
            if (members.size() == 1 && !c.linksRefused) {
                const std::vector<std::string> now = contentsOf(members);
                EXPECT_TRUE(now == oldBytes || now == newBytes) << where;
            }
            std::vector<std::string> expected = finished ? newBytes : std::vector<std::string>{};
            if (c.then == Then::SaveAgain) {
                ASSERT_TRUE(saveSet(members, newer)) << where;
                expected = newer;
            } else {
                // A reader of the set looks beside each of its members.
                if (c.then == Then::ReadIt)
                    for (const fs::path& m : members)
                        FileReplacement::recoverBeside(m.string());
                else
                    FileReplacement::recoverFolder(folder.string());
                const std::vector<std::string> now = contentsOf(members);
                EXPECT_TRUE(now == oldBytes || now == newBytes) << where;
                if (expected.empty())
                    expected = now;
            }
            EXPECT_EQ(contentsOf(members), expected) << where;
            std::vector<std::string> visible;
            for (std::size_t i = 0; i < c.names.size(); ++i)
                if (expected[i] != "<none>")
                    visible.push_back(c.names[i]);
            EXPECT_EQ(namesIn(folder), sorted(visible)) << where << ": nothing is left behind";
            if (::testing::Test::HasFailure())
                return;
        }
        EXPECT_TRUE(finished) << c.what;
        EXPECT_GT(call, static_cast<int>(4 * c.names.size())) << c.what << ": the save was stopped at each of its steps";
    }
}

} // namespace
