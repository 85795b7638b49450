// The user's record of the saves under way: where it is kept when the
// settings folder cannot keep it, what a save tells where no record can be
// kept, and the tokens the start forgets.

#include "model/saving/ReplacementRecord.h"

#include "model/saving/FileReplacement.h"
#include "model/saving/ReplacementCalls.h"
#include "support/FileSizeLimit.h"
#include "support/SavingFixture.h"
#include "support/StoppedSave.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace SavingFixture;
using FileReplacement::Call;
using FileReplacement::Recovery;
using FileReplacement::ReplacementError;
using StoppedSave::End;

// The tokens a record's folder holds, by name.
std::vector<std::string> tokensIn(const fs::path& files)
{
    std::vector<std::string> names;
    if (!fs::exists(files))
        return names;
    for (const std::string& name : FileSizeLimit::namesIn(files.string()))
        if (name.size() == 32)
            names.push_back(name);
    return names;
}

// A save stopped at each call it makes, then the start: what the save left
// in the record goes, whether it stopped before its journal, while it was
// written, or after. A token whose save still runs, or whose journal's
// folder is not there (a medium not put in), stays.
TEST(ReplacementRecordTest, TheStartForgetsTheTokensOfSavesThatEnded)
{
    Guard guard;
    const fs::path record = FileReplacement::recordFiles();
    const std::vector<std::string> names = {"lote.pre", "lote.rpt"};
    bool finished = false;
    int leaked = 0;
    for (int call = 1; call < 100 && !finished; ++call) {
        const std::string where = "stopped at call " + std::to_string(call);
        const std::vector<std::string> before = tokensIn(record);
        const fs::path folder = TestEnvironment::makeTempFolder("tokens");
        const std::vector<fs::path> set = placeSet(folder, names, numbered("old", 2));
        const End end =
            StoppedSave::runStoppedAt(call, [&] { return StoppedSave::saveSet(pathsOf(set), numbered("new", 2)); });
        ASSERT_TRUE(end == End::Stopped || end == End::Finished) << where;
        finished = end == End::Finished;
        leaked += tokensIn(record).size() > before.size() ? 1 : 0;
        // The start: the folders it knows, then the record.
        FileReplacement::recoverFolder(folder.string());
        FileReplacement::recoverFolder(record.string());
        FileReplacement::forgetEndedTokens();
        EXPECT_EQ(tokensIn(record), before) << where;
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(leaked, 0) << "no stop point left a token behind";

    // A save paused once its token is recorded, its journal not yet written.
    const fs::path folder = TestEnvironment::makeTempFolder("running");
    const std::vector<fs::path> set = placeSet(folder, names, numbered("old", 2));
    const std::vector<std::string> before = tokensIn(record);
    StoppedSave::PausedSave running(pathsOf(set), numbered("new", 2), [&](Call kind, const char* path) {
        return kind == Call::Rename && std::string(path).ends_with(".fieldora-journal");
    });
    ASSERT_TRUE(running.paused());
    ASSERT_EQ(tokensIn(record).size(), before.size() + 1);
    FileReplacement::forgetEndedTokens();
    EXPECT_EQ(tokensIn(record).size(), before.size() + 1) << "the token of a save under way";
    EXPECT_TRUE(running.resume());
    EXPECT_EQ(tokensIn(record), before);

    // A token of a journal in a folder that is gone.
    const fs::path medium = TestEnvironment::makeTempFolder("medium");
    ASSERT_TRUE(FileReplacement::recordToken((medium / ".lote.pre.abcdefgh.fieldora-journal").string()));
    fs::remove_all(medium);
    FileReplacement::forgetEndedTokens();
    EXPECT_EQ(tokensIn(record).size(), before.size() + 1) << "the token of a journal whose folder is not there";
}

// A folder only the user may enter, for the spare record.
fs::path privateFolder(const std::string& hint)
{
    fs::path folder = TestEnvironment::makeTempFolder(hint);
    fs::permissions(folder, fs::perms::owner_all);
    return folder;
}

// Where the settings folder cannot keep the record (its files' folder not
// writable, a link, another user's, on a full disk), a save's token goes to
// the spare record, and a save stopped half way is still undone by the next
// start. Where no record can be kept, the save says so once, and the start
// tells its journal as one it cannot tell to be the user's.
TEST(ReplacementRecordTest, ASaveWhoseRecordTheSettingsCannotKeepIsStillSettled)
{
    const fs::path settings = TestEnvironment::makeTempFolder("settings");
    const fs::path files = settings / "saves";
    const auto inFiles = [files](const char* path) { return fs::path(path).parent_path() == files; };
    struct Case {
        const char* what;
        std::function<void()> spoil;      // done to the settings' record before the save
        FileReplacement::CallHook refuse; // the calls the disk refuses during the save
        bool rootOnly = false;
    };
    const Case cases[] = {
        {"not writable", [] {},
         [inFiles](Call kind, const char* path) { return kind == Call::Create && inFiles(path) ? EACCES : 0; }},
        {"a link",
         [files] {
             fs::create_directories(files.parent_path() / "elsewhere");
             fs::create_directory_symlink(files.parent_path() / "elsewhere", files);
         },
         {}},
        {"another user's",
         [files] {
             fs::create_directories(files);
             fs::permissions(files, fs::perms::owner_all);
             ASSERT_EQ(::chown(files.c_str(), OtherUser, OtherUser), 0);
         },
         {},
         true},
        {"on a full disk", [] {},
         [inFiles](Call kind, const char* path) { return kind == Call::Create && inFiles(path) ? ENOSPC : 0; }},
    };
    for (const Case& c : cases) {
        if (c.rootOnly && ::geteuid() != 0)
            continue;
        for (bool spare : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (spare ? ", a spare record" : ", no spare record"));
            Guard guard;
            fs::remove_all(files);
            fs::remove_all(files.parent_path() / "elsewhere");
            c.spoil();
            FileReplacement::setRecordFolder(settings.string());
            const fs::path spareFolder = privateFolder("runtime");
            FileReplacement::setSpareRecordFolder(spare ? (spareFolder / "Fieldora").string() : std::string());
            const fs::path folder = TestEnvironment::makeTempFolder("unrecorded");
            const std::vector<fs::path> set =
                placeSet(folder, {"campo.shp", "campo.shx", "campo.dbf"}, numbered("old", 3));
            // Two saves in one run of the program: told once.
            FileReplacement::setCallHook(c.refuse);
            ASSERT_TRUE(StoppedSave::saveSet(pathsOf(set), numbered("new", 3)));
            ASSERT_TRUE(StoppedSave::saveSet(pathsOf(set), numbered("newer", 3)));
            FileReplacement::setCallHook({});
            const std::size_t unrecorded = std::count_if(guard.told.begin(), guard.told.end(), [](const Recovery& r) {
                return r.outcome == Recovery::Outcome::Unrecorded;
            });
            EXPECT_EQ(unrecorded, spare ? 0u : 1u);

            const End end = StoppedSave::runStopped(
                [&](Call kind, const char* path) { return kind == Call::Rename && path == set[1].string(); },
                [&] { return StoppedSave::saveSet(pathsOf(set), numbered("last", 3)); }, c.refuse);
            ASSERT_EQ(end, End::Stopped);
            guard.told.clear();
            FileReplacement::recoverFolder(folder.string());
            ASSERT_EQ(guard.told.size(), 1u);
            if (spare) {
                EXPECT_EQ(guard.told[0].outcome, Recovery::Outcome::Undone);
                EXPECT_EQ(contentsOf(set), numbered("newer", 3));
                EXPECT_EQ(tokensIn(spareFolder / "Fieldora" / "saves"), std::vector<std::string>{});
            } else {
                EXPECT_EQ(guard.told[0].outcome, Recovery::Outcome::Left);
                EXPECT_EQ(guard.told[0].error, ReplacementError::JournalUnproven);
            }
            fs::remove_all(folder);
        }
    }
}

} // namespace
