// Interrupted saves at the edges of what the recovery may do: a save of the
// same bytes again, a reader that may not write the folder or is another
// user, a journal held for a process that still runs, other users' journals
// in a shared folder, a copy of a live journal in another folder, and lock
// files that are not the user's. Each ends in a set the user can open, told
// truly.

#include "model/saving/FileReplacement.h"

#include "model/saving/ReplacementCalls.h"
#include "model/saving/ReplacementProcess.h"
#include "model/saving/ReplacementRecord.h"
#include "model/saving/ReplacingFile.h"
#include "support/FileSizeLimit.h"
#include "support/SavingFixture.h"
#include "support/StoppedSave.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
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

using Outcome = Recovery::Outcome;

bool isFailure(Outcome outcome)
{
    return outcome == Outcome::Failed || outcome == Outcome::Mixed || outcome == Outcome::NotRemoved ||
           outcome == Outcome::Left;
}

std::string outcomesOf(const std::vector<Recovery>& told)
{
    std::string text;
    for (const Recovery& r : told)
        text += std::to_string(static_cast<int>(r.outcome)) + " " + r.file + " (" + r.error.message() + "); ";
    return text;
}

// A start in a process of its own, as the program's: how many recoveries it told.
int startTelling(const fs::path& folder)
{
    return runWithin(20, [&] {
        std::size_t told = 0;
        FileReplacement::setRecoveryNotice([&](const std::vector<Recovery>& rs) { told += rs.size(); });
        FileReplacement::recoverFolder(folder.string());
        return static_cast<int>(told);
    });
}

// Links refused where a case says so (a disk without them), syncs answered at once.
FileReplacement::CallHook linksRefused(bool refused)
{
    return [refused](Call kind, const char* path) {
        if (kind == Call::Link && refused)
            return EPERM;
        return quickSyncs(kind, path);
    };
}

struct SetCase {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> oldBytes;
    std::vector<std::string> newBytes;
    bool linksRefused;
};

// The case's save of its new bytes, killed before its call number call, on
// a disk that refuses links where the case says so.
End saveStoppedAt(int call, const std::vector<fs::path>& set, const SetCase& c)
{
    return StoppedSave::runStoppedAt(
        call, [&] { return StoppedSave::saveSet(pathsOf(set), c.newBytes); },
        [&](Call kind, const char*) { return kind == Call::Link && c.linksRefused ? EPERM : 0; });
}

// A set saved again with the same bytes, or with one member changed (a grid
// after a dose edit beside its same companion), stopped at each call of its
// save: the next start leaves the set whole with nothing over, and tells no
// failure, then or at the start after.
TEST(ReplacementRecoveryTest, AReSaveOfTheSameBytesStoppedAtAnyCallIsSettledByTheNextStart)
{
    const std::vector<std::string> shapefile = {"campo.shp", "campo.shx", "campo.dbf"};
    const std::vector<std::string> grid = {"lote.pre", "lote.rpt"};
    const SetCase cases[] = {
        {"a shapefile saved again", shapefile, numbered("same", 3), numbered("same", 3), false},
        {"a shapefile saved again, no links", shapefile, numbered("same", 3), numbered("same", 3), true},
        {"a grid after a dose edit", grid, {"doses 1", "companion"}, {"doses 2", "companion"}, false},
        {"a grid after a dose edit, no links", grid, {"doses 1", "companion"}, {"doses 2", "companion"}, true},
    };
    for (const SetCase& c : cases) {
        bool finished = false;
        for (int call = 1; call < 100 && !finished; ++call) {
            const std::string where = std::string(c.what) + ", stopped at call " + std::to_string(call);
            Guard guard;
            const StepFolder step("same bytes");
            const fs::path& folder = step.path();
            const std::vector<fs::path> set = placeSet(folder, c.names, c.oldBytes);
            const End end = saveStoppedAt(call, set, c);
            ASSERT_TRUE(end == End::Stopped || end == End::Finished) << where;
            finished = end == End::Finished;
            FileReplacement::setCallHook(linksRefused(c.linksRefused));
            FileReplacement::recoverFolder(folder.string());
            const std::vector<std::string> now = contentsOf(set);
            EXPECT_TRUE(now == c.oldBytes || now == c.newBytes) << where << ": " << ::testing::PrintToString(now);
            EXPECT_EQ(FileSizeLimit::namesIn(folder.string()), sorted(c.names)) << where;
            EXPECT_TRUE(std::none_of(guard.told.begin(), guard.told.end(),
                                     [](const Recovery& r) { return isFailure(r.outcome); }))
                << where << ": " << outcomesOf(guard.told);
            EXPECT_EQ(startTelling(folder), 0) << where << ": told at the next start";
            if (::testing::Test::HasFailure())
                return;
        }
        EXPECT_TRUE(finished) << c.what;
    }
}

// Whether the folder's every entry can be read by other users.
void openToOthers(const fs::path& folder)
{
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    for (fs::path up = folder.parent_path(); up.has_relative_path() && up != up.root_path(); up = up.parent_path())
        fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);
}

// A set stopped at each call of its save, then read where the recovery
// cannot run: by the user from a folder that takes no change (a read-only
// medium), and by a third user from another user's folder. The reader reads
// the set whenever its names hold one whole set, old or new, and refuses
// only a set whose names are mixed, saying where each member's new and
// earlier files lie and whose save it was.
TEST(ReplacementRecoveryTest, AReaderThatCannotRecoverReadsEveryWholeSetAndRefusesOnlyAMixedOne)
{
    const SetCase cases[] = {
        {"shapefile", {"campo.shp", "campo.shx", "campo.dbf"}, numbered("old", 3), numbered("new", 3), false},
        {"shapefile, no links", {"campo.shp", "campo.shx", "campo.dbf"}, numbered("old", 3), numbered("new", 3), true},
        {"grid and companion, no links", {"lote.pre", "lote.rpt"}, numbered("old", 2), numbered("new", 2), true},
    };
    const bool administrator = ::geteuid() == 0;
    for (const SetCase& c : cases) {
        bool finished = false;
        int refused = 0;
        for (int call = 1; call < 100 && !finished; ++call) {
            const std::string where = std::string(c.what) + ", stopped at call " + std::to_string(call);
            Guard guard;
            const StepFolder step("reader");
            const fs::path folder = step.path() / "campos";
            fs::create_directories(folder);
            const std::vector<fs::path> set = placeSet(folder, c.names, c.oldBytes);
            const End end = saveStoppedAt(call, set, c);
            ASSERT_TRUE(end == End::Stopped || end == End::Finished) << where;
            finished = end == End::Finished;
            const std::vector<std::string> now = contentsOf(set);
            const bool whole = now == c.oldBytes || now == c.newBytes;
            refused += whole ? 0 : 1;

            // Every change in the folder refused, as a read-only medium refuses it.
            FileReplacement::setCallHook([&](Call kind, const char* path) {
                return kind != Call::Fsync && fs::path(path).parent_path() == folder ? EROFS : 0;
            });
            for (const fs::path& m : set) {
                FileReplacement::recoverBeside(m.string());
                const std::optional<FileReplacement::MixedSet> mixed = FileReplacement::mixedSetOf(m.string());
                EXPECT_EQ(mixed.has_value(), !whole)
                    << where << ", " << m.filename() << ": " << ::testing::PrintToString(now);
                if (!mixed)
                    continue;
                EXPECT_EQ(mixed->members, pathsOf(set)) << where;
                // Each member's new file and its earlier one, at its name or
                // under a hidden name.
                EXPECT_EQ(mixed->newFiles.size(), set.size()) << where;
                EXPECT_EQ(mixed->oldFiles.size(), set.size()) << where;
                EXPECT_EQ(mixed->owner, TestEnvironment::userName()) << where;
            }
            FileReplacement::setCallHook({});
            EXPECT_EQ(contentsOf(set), now) << where << ": the read changed the set";

            // Another user's folder, read by a third: the same.
            if (administrator) {
                for (const fs::directory_entry& e : fs::directory_iterator(folder))
                    ASSERT_EQ(::lchown(e.path().c_str(), OtherUser, OtherUser), 0) << e.path();
                ASSERT_EQ(::chown(folder.c_str(), OtherUser, OtherUser), 0);
                openToOthers(folder);
                const int answer = runWithin(20, [&] {
                    if (::setgid(OtherUser - 1) != 0 || ::setuid(OtherUser - 1) != 0)
                        return 9;
                    int mixedMembers = 0;
                    for (const fs::path& m : set) {
                        FileReplacement::recoverBeside(m.string());
                        const std::optional<FileReplacement::MixedSet> mixed = FileReplacement::mixedSetOf(m.string());
                        if (mixed && mixed->owner != "nobody" && mixed->owner != std::to_string(OtherUser))
                            return 8;
                        mixedMembers += mixed ? 1 : 0;
                    }
                    return mixedMembers;
                });
                EXPECT_EQ(answer, whole ? 0 : static_cast<int>(set.size())) << where << ", another user's folder";
                EXPECT_EQ(contentsOf(set), now) << where << ", another user's folder";
            }
            if (::testing::Test::HasFailure())
                return;
        }
        EXPECT_TRUE(finished) << c.what;
        EXPECT_GT(refused, 0) << c.what << ": the save was never seen mixed";
        RecordProperty(std::string(c.what) + " mixed stop points", refused);
    }
}

// The start of process 1 in ticks since the boot, as its stat tells it.
std::int64_t startOfTheFirstProcess()
{
    std::ifstream in("/proc/1/stat", std::ios::binary);
    const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string_view rest(stat);
    rest.remove_prefix(std::min(rest.size(), rest.rfind(')') + 2));
    for (int field = 3; field < 22 && !rest.empty(); ++field)
        rest.remove_prefix(std::min(rest.size(), rest.find(' ') + 1));
    std::int64_t start = 0;
    std::from_chars(rest.data(), rest.data() + rest.size(), start);
    return start;
}

// A save whose renames fail and whose undo fails with them: its set is left
// mixed under its journal.
bool saveLeftMixed(const std::vector<fs::path>& set, const std::vector<std::string>& bytes)
{
    const fs::path folder = set.front().parent_path();
    int renames = 0;
    FileReplacement::setCallHook([&](Call kind, const char* path) {
        // The first member's rename goes through, and the journal's own.
        const fs::path to(path);
        return kind == Call::Rename && to.parent_path() == folder && to.extension() != ".fieldora-journal" &&
                       ++renames > 1
                   ? EIO
                   : 0;
    });
    const bool saved = StoppedSave::saveSet(pathsOf(set), bytes);
    FileReplacement::setCallHook({});
    return !saved;
}

// Instance A's save fails and leaves its set mixed, and A stays open: a save
// of the set in instance B waits for A's journal as for a lock and is refused
// as another save under way, and B's read is refused while the set is mixed;
// once A ends, B's start puts the set back. A failure that cannot be settled
// is told once across starts, and a later whole save of the set retires its
// journal with its files, told as no failure.
TEST(ReplacementRecoveryTest, AJournalHeldForALiveProcessIsWaitedForAndRetiredOnceSavedWhole)
{
    Guard guard;
    FileReplacement::setLockWait(std::chrono::milliseconds(100));
    const fs::path folder = TestEnvironment::makeTempFolder("held");
    const std::vector<fs::path> set = placeSet(folder, {"campo.shp", "campo.shx", "campo.dbf"}, numbered("old", 3));
    {
        StoppedSave::InstanceLeftOpen a([&] { return saveLeftMixed(set, numbered("new", 3)); });
        ASSERT_TRUE(a.worked());
        ASSERT_TRUE(a.answer()) << "instance A's save was not left mixed";
        const auto during = treeOf(folder);

        ReplacingFile shp(set[0].string());
        EXPECT_EQ(shp.error(), ReplacementError::InUse) << "a save of the set while A's journal is held";
        ReplacingFile kml((folder / "campo.kml").string());
        EXPECT_TRUE(kml.ok()) << "another name of the folder is saved";
        kml.abandon();
        EXPECT_TRUE(FileReplacement::mixedSetOf(set[1].string())) << "B reads a mixed set";
        FileReplacement::recoverFolder(folder.string());
        EXPECT_EQ(treeOf(folder), during);
        EXPECT_TRUE(guard.told.empty()) << outcomesOf(guard.told);
        a.end();
    }
    FileReplacement::recoverFolder(folder.string());
    ASSERT_EQ(guard.told.size(), 1u) << outcomesOf(guard.told);
    EXPECT_EQ(guard.told[0].outcome, Outcome::Undone);
    EXPECT_EQ(contentsOf(set), numbered("old", 3));
    EXPECT_EQ(FileSizeLimit::namesIn(folder.string()), sorted({"campo.dbf", "campo.shp", "campo.shx"}));

    // Left mixed again, by an instance that ended; the old copy of the first
    // member is lost since, so that nothing can put it back.
    guard.told.clear();
    StoppedSave::InstanceLeftOpen b([&] { return saveLeftMixed(set, numbered("newer", 3)); });
    ASSERT_TRUE(b.answer());
    b.end();
    const std::vector<std::string> asides = hiddenNames(folder, ".campo.shp.", ".fieldora-old");
    ASSERT_EQ(asides.size(), 1u);
    fs::remove(folder / asides[0]);
    EXPECT_EQ(startTelling(folder), 1) << "the failure";
    EXPECT_EQ(startTelling(folder), 0) << "told again at the next start";
    ASSERT_TRUE(StoppedSave::saveSet(pathsOf(set), numbered("newest", 3)));
    EXPECT_TRUE(std::none_of(guard.told.begin(), guard.told.end(), [](const Recovery& r) {
        return isFailure(r.outcome);
    })) << outcomesOf(guard.told);
    EXPECT_EQ(contentsOf(set), numbered("newest", 3));
    EXPECT_EQ(FileSizeLimit::namesIn(folder.string()), sorted({"campo.dbf", "campo.shp", "campo.shx"}));
    EXPECT_EQ(startTelling(folder), 0);
}

// In a folder every user may write in (sticky), another user's journals
// beside the user's set, one that may not be read and one of the program's
// form with a file of theirs under a member's hidden name that makes the set
// look mixed, never make the user's set unreadable, nor stop its save; the
// user cannot remove them, and hears of each once.
TEST(ReplacementRecoveryTest, OtherUsersJournalsInASharedFolderNeverMakeTheUsersSetUnreadable)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the administrator can make files of two other users";
    const fs::path shared = TestEnvironment::makeTempFolder("sticky");
    shareFolder(shared);
    const uid_t user = OtherUser - 1;
    const fs::path record = TestEnvironment::makeTempFolder("user's settings");
    ASSERT_EQ(::chown(record.c_str(), user, user), 0);
    openToOthers(record);
    // The user's set, written by the user.
    ASSERT_EQ(runWithin(20,
                        [&] {
                            if (::setgid(user) != 0 || ::setuid(user) != 0)
                                return 9;
                            FileReplacement::setRecordFolder(record.string());
                            return StoppedSave::saveSet(
                                       pathsOf({shared / "campo.shp", shared / "campo.shx", shared / "campo.dbf"}),
                                       numbered("mine", 3))
                                       ? 0
                                       : 1;
                        }),
              0);
    // The other user's: a journal that may not be read, and one that names
    // the user's first member as placed and a file of theirs as the second's
    // new one waiting.
    const fs::path unreadable = shared / ".campo.shp.aaaaaaaa.fieldora-journal";
    TestEnvironment::writeFile(unreadable, "theirs");
    ::chmod(unreadable.c_str(), 0600);
    const std::string waiting = ".campo.shx.bbbbbbbb.fieldora-new";
    TestEnvironment::writeFile(shared / waiting, "their new shx");
    const fs::path planted = shared / ".campo.shp.cccccccc.fieldora-journal";
    TestEnvironment::writeFile(
        planted, journalText({{"campo.shp", ".campo.shp.dddddddd.fieldora-new", "", proofOf(shared / "campo.shp")},
                              {"campo.shx", waiting, "", proofOf(shared / waiting)}}));
    for (const fs::path& theirs : {unreadable, shared / fs::path(waiting), planted})
        ASSERT_EQ(::chown(theirs.c_str(), OtherUser, OtherUser), 0);
    const auto before = treeOf(shared);

    const int answer = runWithin(20, [&] {
        if (::setgid(user) != 0 || ::setuid(user) != 0)
            return 9;
        FileReplacement::setRecordFolder(record.string());
        int told = 0;
        FileReplacement::setRecoveryNotice(
            [&](const std::vector<Recovery>& rs) { told += static_cast<int>(rs.size()); });
        const std::vector<fs::path> set = {shared / "campo.shp", shared / "campo.shx", shared / "campo.dbf"};
        for (const fs::path& m : set) {
            FileReplacement::recoverBeside(m.string());
            if (FileReplacement::mixedSetOf(m.string()))
                return 10;
        }
        if (!StoppedSave::saveSet(pathsOf(set), numbered("mine again", 3)))
            return 11;
        for (const fs::path& m : set)
            if (FileReplacement::mixedSetOf(m.string()))
                return 12;
        FileReplacement::recoverFolder(shared.string());
        return told;
    });
    EXPECT_EQ(answer, 2) << "each journal told once";
    EXPECT_EQ(contentsOf({shared / "campo.shp", shared / "campo.shx", shared / "campo.dbf"}),
              numbered("mine again", 3));
    for (const fs::path& theirs : {unreadable, shared / fs::path(waiting), planted})
        EXPECT_EQ(treeOf(shared).at(theirs.filename().string()), before.at(theirs.filename().string()))
            << theirs.filename() << " is theirs";
}

// A copy of one of the user's own live journals in a second folder, beside
// files that are no copy of its save's folder: the user's own copies of what
// the save wrote, other files under the names of its copies aside, the old
// bytes, a set that had no files before. The start there changes no file of
// the folder and never tells that it undid a save; the save's own folder is
// then made whole.
TEST(ReplacementRecoveryTest, ACopiedLiveJournalActsOnlyWhereItsFilesProveItsSteps)
{
    enum class Others { NewBytes, NewBytesAndOtherAsides, OldBytes };
    struct Case {
        const char* what;
        bool hadOld;    // the save replaced files, else it made new ones
        bool leftMixed; // the save failed half way and its journal goes back
        Others others;
    };
    const Case cases[] = {
        {"the user's copies of the new files", true, false, Others::NewBytes},
        {"other files under the names of the copies aside", true, false, Others::NewBytesAndOtherAsides},
        {"the old bytes", true, false, Others::OldBytes},
        {"a failed save's journal beside the new files", true, true, Others::NewBytes},
        {"a new set's failed save beside the new files", false, true, Others::NewBytes},
        {"a new set's failed save, other files under its hidden names", false, true, Others::NewBytesAndOtherAsides},
    };
    const std::vector<std::string> names = {"campo.shp", "campo.shx", "campo.dbf"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Guard guard;
        const fs::path root = TestEnvironment::makeTempFolder("copied journal");
        const fs::path home = root / "campos";
        const fs::path second = root / "copia";
        fs::create_directories(second);
        fs::create_directories(home);
        const std::vector<fs::path> set = placeSet(home, names, numbered("old", 3, c.hadOld));
        if (c.leftMixed) {
            ASSERT_TRUE(saveLeftMixed(set, numbered("new", 3)));
            guard.told.clear();
        } else {
            ASSERT_EQ(StoppedSave::stopSetHalfWay(pathsOf(set), numbered("new", 3)), End::Stopped);
        }
        const std::vector<std::string> journals = hiddenNames(home, ".campo.shp.", ".fieldora-journal");
        ASSERT_EQ(journals.size(), 1u);
        fs::copy_file(home / journals[0], second / journals[0]);
        placeSet(second, names, c.others == Others::OldBytes ? numbered("old", 3) : numbered("new", 3));
        if (c.others == Others::NewBytesAndOtherAsides) {
            // Files under the very hidden names the journal gives its copies
            // aside and its new files, which no save of the set made here.
            for (const std::string& hidden : hiddenNames(home, ".campo.", ".fieldora-old"))
                TestEnvironment::writeFile(second / hidden, "other " + hidden.substr(1, 9));
            for (const std::string& hidden : hiddenNames(home, ".campo.", ".fieldora-new"))
                TestEnvironment::writeFile(second / hidden, "other " + hidden.substr(1, 9));
        }
        // The user's files, by their names; what lies under the program's
        // hidden names is its own to clear away.
        const auto visible = [&] {
            std::map<std::string, std::string> tree = treeOf(second);
            std::erase_if(tree, [](const auto& entry) { return entry.first.starts_with("."); });
            return tree;
        };
        const auto before = visible();
        FileReplacement::recoverFolder(second.string());
        FileReplacement::recoverFolder(second.string());
        EXPECT_EQ(visible(), before) << "a file of the second folder changed";
        EXPECT_TRUE(std::none_of(guard.told.begin(), guard.told.end(), [](const Recovery& r) {
            return r.outcome == Outcome::Undone;
        })) << outcomesOf(guard.told);
        EXPECT_LE(guard.told.size(), 1u) << outcomesOf(guard.told);
        for (const std::string& name : names)
            EXPECT_FALSE(FileReplacement::mixedSetOf((second / name).string()))
                << name << " is refused where its names hold a whole set";

        FileReplacement::recoverFolder(home.string());
        EXPECT_EQ(contentsOf(set), numbered("old", 3, c.hadOld)) << "the save's own folder";
    }
}

// Where nothing can lock, a lock file names the save that holds it; one of
// another user's, which anyone may write a line into, holds nothing, though
// it names a process that runs.
TEST(ReplacementRecoveryTest, ALockFileOfAnotherUserNamingALiveProcessStopsNoSave)
{
    FileReplacement::ProcessIdentity first = FileReplacement::currentProcess();
    first.pid = 1;
    first.start = startOfTheFirstProcess();
    ASSERT_TRUE(FileReplacement::runsElsewhere(first)) << "the first process is not seen to run";
    struct Case {
        const char* what;
        bool theirs;
        bool saved;
    };
    const Case cases[] = {{"another user's lock file", true, true}, {"the user's own lock file", false, false}};
    for (const Case& c : cases) {
        if (c.theirs && ::geteuid() != 0)
            continue;
        SCOPED_TRACE(c.what);
        Guard guard;
        FileReplacement::setLockWait(std::chrono::milliseconds(50));
        const fs::path folder = TestEnvironment::makeTempFolder("lock holder");
        const fs::path lock = folder / ".lote.kml.fieldora-lock";
        TestEnvironment::writeFile(lock, FileReplacement::identityText(first) + "\n");
        if (c.theirs) {
            ASSERT_EQ(::chown(lock.c_str(), OtherUser, OtherUser), 0);
            ::chmod(lock.c_str(), 0666);
        }
        FileReplacement::setCallHook([](Call kind, const char*) { return kind == Call::Flock ? ENOLCK : 0; });
        const std::error_code error = ReplacingFile::saveWhole((folder / "lote.kml").string(), "kml");
        EXPECT_EQ(!error, c.saved) << error.message();
        if (!c.saved) {
            EXPECT_EQ(error, ReplacementError::InUse);
        }
    }
}

} // namespace
