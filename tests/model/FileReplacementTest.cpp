/*
 * Tests the saves that replace files whole, one file or a set of them, and the recovery that later
 * settles a set whose save was stopped. A call hook is asked about the system calls of a save, and
 * its answer decides them: 0 lets a call run, an errno makes it fail, SkipCall passes over it.
 * Hook, recovery notice and lock wait outlive the test that sets them, so the tests hold a
 * HookGuard. The checks compare the members' contents and also the names in the folder, since a
 * file left behind is a failure too.
 */
#include "model/saving/FileReplacement.h"

#include "model/saving/ReplacementCalls.h"
#include "model/saving/ReplacingFile.h"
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
    // Runs however the test ends, also when a failed ASSERT returns early, so the next test finds
    // no hook or notice that refers to locals already gone, and a lock wait of 2000 ms again.
    ~HookGuard()
    {
        FileReplacement::setCallHook({});
        FileReplacement::setRecoveryNotice({});
        FileReplacement::setLockWait(std::chrono::milliseconds(2000));
    }
};

bool saveSet(const std::vector<fs::path>& members, const std::vector<std::string>& bytes)
{
    std::vector<std::string> paths;
    for (const fs::path& m : members)
        paths.push_back(m.string());
    return StoppedSave::saveSet(paths, bytes);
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

// Each case is saved over and over, stopped at call 1, then at call 2 and so on, until a run gets
// to its end unstopped. After each run the set is recovered or saved again and must be wholly old
// or wholly new, with no other name in the folder.
TEST(FileReplacementTest, ASaveKilledAtAnyStepLeavesTheOldSetOrTheNewOneWhole)
{
    const HookGuard guard;
    // The ways a stopped save is met later: recoverBeside for each member, recoverFolder for the
    // folder, or another save with no recovery called before it.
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
        {"set of 255-byte names",
         {longBase + ".shp", longBase + ".shx", longBase + ".dbf"},
         true,
         false,
         Then::StartAgain},
    };
    // The syncs of the recoveries and saves that follow wait for nothing either.
    FileReplacement::setCallHook(
        [](Call kind, const char*) { return kind == Call::Fsync ? FileReplacement::SkipCall : 0; });
    // EPERM is what link() gives on a file system without hard links, so the save has to take its
    // other way of keeping the old members.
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
        // The limit of 300 only keeps a save that never finishes from looping for ever; the check
        // after the loop then fails.
        for (; call < 300 && !finished; ++call) {
            const std::string where = std::string(c.what) + ", killed at call " + std::to_string(call);
            // A new folder for each run, so that what one stopped save left cannot help or disturb
            // the next.
            const fs::path folder = TestEnvironment::makeTempFolder("stopped");
            std::vector<fs::path> members;
            for (std::size_t i = 0; i < c.names.size(); ++i) {
                members.push_back(folder / c.names[i]);
                if (c.hadOld)
                    TestEnvironment::writeFile(members.back(), oldBytes[i]);
            }
            const End end = StoppedSave::runStoppedAt(
                call, [&] { return saveSet(members, newBytes); }, c.linksRefused ? refuseLinks : nullptr);
            // Any other end means that the save neither was stopped nor succeeded, and the checks
            // below would then say nothing about stopping.
            ASSERT_TRUE(end == End::Stopped || end == End::Finished) << where;
            finished = end == End::Finished;
            // A single file is never away from its name, even before a
            // recovery, and whether the folder takes links or not.
            if (members.size() == 1) {
                const std::vector<std::string> now = contentsOf(members);
                EXPECT_TRUE(now == oldBytes || now == newBytes) << where;
            }
            // A save that ran to its end must show the new bytes, and a recovery may not undo it.
            // For a stopped one the old set and the new one are both right, so nothing is expected
            // yet.
            std::vector<std::string> expected = finished ? newBytes : std::vector<std::string>{};
            if (c.then == Then::SaveAgain) {
                // Nothing is recovered by hand here: the new save itself has to cope with what the
                // stopped one left, and must still succeed.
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
                // Whichever whole state was found becomes the expected one, so that the check of
                // the names below knows which members should exist.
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
        // The counter goes up once more after the run that finished. For three members it must be
        // at least 13, so the run that finished was the 12th or later and at least 11 runs were
        // stopped before it.
        EXPECT_GT(call, static_cast<int>(4 * c.names.size()))
            << c.what << ": the save was stopped at each of its steps";
    }
}

// The error a one-file save ends with, "" bytes written as new content.
std::error_code saveOne(const fs::path& target, const std::string& bytes)
{
    // An error_code without an error converts to false, so EXPECT_FALSE around this call means
    // that the file was saved.
    return ReplacingFile::saveWhole(target.string(), bytes);
}

TEST(FileReplacementTest, AFileTheUserMayNotWriteIsRefusedWithTheSystemsReason)
{
    const HookGuard guard;
    const fs::path folder = TestEnvironment::makeTempFolder("refused");
    const fs::path target = folder / "resumen.wrk";
    TestEnvironment::writeFile(target, "kept");
    // Only the file is made read-only. Its folder stays writable, and a rename over the file needs
    // no more than that, so the refusal has to come from the file's own mode.
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Refused alike for the administrator, whom the system would let write it.
    EXPECT_EQ(saveOne(target, "new"), std::errc::permission_denied);
    EXPECT_EQ(readAll(target), "kept");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"resumen.wrk"});
}

TEST(FileReplacementTest, AnotherUsersFileKeepsItsOwnerOrIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the administrator can give a file to another user for this test";
    const HookGuard guard;
    const fs::path folder = TestEnvironment::makeTempFolder("foreign");
    // A folder every user writes to, as a shared one.
    fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
    // The other user must pass through the folders above to reach the file. The two nearest get
    // the search bit for others, and add keeps the bits they already have.
    for (const fs::path& p = folder; const fs::path& up : {p.parent_path(), p.parent_path().parent_path()})
        fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);
    constexpr uid_t Other = 65534;
    struct Case {
        const char* what;
        fs::perms mode;
        std::errc refusal;
    };
    const Case cases[] = {
        {"readable by all", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read,
         std::errc::permission_denied},
        // Writable, but a rename would take the file from its owner.
        {"writable by all",
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read | fs::perms::others_write,
         std::errc::operation_not_permitted},
    };
    for (const Case& c : cases) {
        const fs::path target = folder / (std::string(c.what) + ".txt");
        TestEnvironment::writeFile(target, "the owner's");
        fs::permissions(target, c.mode);
        // Giving up the administrator's id cannot be taken back, so a child process does it and
        // the test itself stays administrator for the files that follow.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first: after setuid the process would no longer have the right to
            // change it. The exit code tells the parent what happened: 3 the ids were not changed,
            // 0 the expected refusal, 1 another error, 2 the file was saved. _exit leaves without
            // running the exit handlers copied from the parent.
            if (::setgid(Other) != 0 || ::setuid(Other) != 0)
                ::_exit(3);
            const std::error_code error = saveOne(target, "another user's");
            ::_exit(error == c.refusal ? 0 : error ? 1 : 2);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // The raw status is printed, with the exit code in its second byte: a child that saved the
        // file and left with 2 shows as 512.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what << ": " << status;
        EXPECT_EQ(readAll(target), "the owner's") << c.what;
    }
    // The administrator replaces a user's file and gives it back to its owner.
    const fs::path theirs = folder / "theirs.txt";
    TestEnvironment::writeFile(theirs, "old");
    ASSERT_EQ(::chown(theirs.c_str(), Other, Other), 0);
    ASSERT_FALSE(saveOne(theirs, "new"));
    // A replacement made by the administrator would belong to the administrator, so the owner read
    // here shows that the new file was handed over.
    struct stat st {};
    ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, Other);
    EXPECT_EQ(readAll(theirs), "new");
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"readable by all.txt", "theirs.txt", "writable by all.txt"}));
}

TEST(FileReplacementTest, ASymbolicLinkIsWrittenThroughAndStays)
{
    const HookGuard guard;
    const fs::path folder = TestEnvironment::makeTempFolder("linked");
    TestEnvironment::writeFile(folder / "data" / "lote.txt", "old");
    // A relative link is resolved from the folder that holds it, an absolute one from the root.
    // The chain lote.txt, middle.txt, data/lote.txt has one of each, so a save that follows a
    // single link, or resolves from the working directory, would miss the file.
    fs::create_symlink("data/lote.txt", folder / "middle.txt");
    fs::create_symlink(folder / "middle.txt", folder / "lote.txt");
    fs::create_symlink("data/not yet.txt", folder / "dangling.txt");
    ASSERT_FALSE(saveOne(folder / "lote.txt", "new through two links"));
    ASSERT_FALSE(saveOne(folder / "dangling.txt", "made where the link leads"));
    EXPECT_TRUE(fs::is_symlink(folder / "lote.txt"));
    EXPECT_TRUE(fs::is_symlink(folder / "middle.txt"));
    EXPECT_TRUE(fs::is_symlink(folder / "dangling.txt"));
    EXPECT_EQ(readAll(folder / "data" / "lote.txt"), "new through two links");
    EXPECT_EQ(readAll(folder / "data" / "not yet.txt"), "made where the link leads");
    // Both folders are listed, as a working file could be left beside the link or beside the file
    // it leads to.
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"dangling.txt", "data", "lote.txt", "middle.txt"}));
    EXPECT_EQ(namesIn(folder / "data"), (std::vector<std::string>{"lote.txt", "not yet.txt"}));
}

TEST(FileReplacementTest, NamesUpToTheLongestAFolderTakesAreWritten)
{
    const HookGuard guard;
    const fs::path folder = TestEnvironment::makeTempFolder("long");
    constexpr std::size_t NameMax = 255;
    // The limit counts bytes, not letters. Odd lengths are all one-byte letters; even ones end in
    // a letter of two bytes, so 254 is 252 letters b and that one. Near the limit there is no room
    // to add anything to the name, so a working name made from it must be shortened.
    for (std::size_t length = 230; length <= NameMax; ++length) {
        // Two-byte letters too, so that a shortened name is cut between letters.
        const std::string name = length % 2 ? std::string(length, 'a') : std::string(length - 2, 'b') + "\xC3\xB1";
        const fs::path target = folder / name;
        TestEnvironment::writeFile(target, "old");
        std::vector<std::string> hidden;
        // This hook only listens: it returns 0 for each call and notes the last part of the path,
        // so the names the save makes for itself are measured too.
        FileReplacement::setCallHook([&](Call, const char* path) {
            const std::string p(path);
            // A call may come with an empty path, which has no name to note. In a path without a
            // slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
            // taken.
            if (!p.empty())
                hidden.push_back(p.substr(p.find_last_of('/') + 1));
            return 0;
        });
        EXPECT_FALSE(saveOne(target, "new " + std::to_string(length))) << length;
        // The hook holds a reference to this round's list and must be gone before the list is.
        FileReplacement::setCallHook({});
        EXPECT_EQ(readAll(target), "new " + std::to_string(length)) << length;
        for (const std::string& n : hidden)
            EXPECT_LE(n.size(), NameMax) << n;
        // Each target is removed again, so whatever the folder holds after the loop was left by a
        // save.
        fs::remove(target);
    }
    EXPECT_TRUE(namesIn(folder).empty());
}

TEST(FileReplacementTest, ASecondSaveOfTheSameNameWaitsThenIsRefused)
{
    const HookGuard guard;
    const fs::path folder = TestEnvironment::makeTempFolder("locked");
    const fs::path target = folder / "campo.shp";
    TestEnvironment::writeFile(target, "old");
    // Holds a save of the same target open until finish is called, so the order of the two saves
    // does not depend on timing.
    StoppedSave::SaveUnderWay other(target.string(), "the other instance's");
    ASSERT_TRUE(other.started());
    // The other save does not end during the wait, so a short one is enough to reach the refusal.
    FileReplacement::setLockWait(std::chrono::milliseconds(50));
    EXPECT_EQ(saveOne(target, "ours"), FileReplacement::ReplacementError::InUse);
    EXPECT_EQ(readAll(target), "old");
    EXPECT_TRUE(other.finish());
    EXPECT_EQ(readAll(target), "the other instance's");
    // The same save goes through once the other has finished, so the refusal left no lock behind.
    EXPECT_FALSE(saveOne(target, "ours"));
    EXPECT_EQ(readAll(target), "ours");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"campo.shp"});
}

TEST(FileReplacementTest, AFailedStepIsReportedNotPassedOver)
{
    const HookGuard guard;
    struct Case {
        const char* what;
        Call refused;
        int error;
    };
    // The new file would get the default permissions; an old file set aside stays.
    const Case cases[] = {{"permissions", Call::Fchmod, EIO}, {"rename", Call::Rename, EXDEV}};
    for (const Case& c : cases) {
        const fs::path folder = TestEnvironment::makeTempFolder("failed step");
        const fs::path target = folder / "lote.kml";
        TestEnvironment::writeFile(target, "old");
        // Every call of the refused kind fails, also during the clean-up, while calls of other
        // kinds run. With Rename refused, the old file must therefore stay in place without being
        // renamed back.
        FileReplacement::setCallHook([&](Call kind, const char*) { return kind == c.refused ? c.error : 0; });
        EXPECT_EQ(saveOne(target, "new"), std::error_code(c.error, std::generic_category())) << c.what;
        FileReplacement::setCallHook({});
        EXPECT_EQ(readAll(target), "old") << c.what;
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"lote.kml"}) << c.what;
    }
}

// Leaves a set of three stopped between its members: the first is new and, if there was an old
// set, the second is still old. The caller writes "old 0" to "old 2" beforehand when hadOld is
// true. A failed ASSERT ends only this helper, not the test.
void stopHalfWay(const std::vector<fs::path>& members, bool hadOld)
{
    std::vector<std::string> paths;
    for (const fs::path& m : members)
        paths.push_back(m.string());
    ASSERT_EQ(StoppedSave::stopSetHalfWay(paths, {"new 0", "new 1", "new 2"}), End::Stopped);
    ASSERT_EQ(readAll(members[0]), "new 0");
    if (hadOld) {
        ASSERT_EQ(readAll(members[1]), "old 1");
    }
}

TEST(FileReplacementTest, RecoveryTellsWhatItDidAndReportsWhatItCouldNotRemove)
{
    const HookGuard guard;
    std::vector<Recovery> told;
    FileReplacement::setRecoveryNotice(
        [&](const std::vector<Recovery>& rs) { told.insert(told.end(), rs.begin(), rs.end()); });
    struct Case {
        const char* what;
        bool hadOld;
        bool unlinkRefused;
    };
    const Case cases[] = {
        {"old set back", true, false}, {"no set again", false, false}, {"cleanup refused", true, true}};
    for (const Case& c : cases) {
        told.clear();
        const fs::path folder = TestEnvironment::makeTempFolder("recovery");
        const std::vector<fs::path> members = {folder / "campo.shp", folder / "campo.shx", folder / "campo.dbf"};
        if (c.hadOld)
            for (int i = 0; i < 3; ++i)
                TestEnvironment::writeFile(members[std::size_t(i)], "old " + std::to_string(i));
        stopHalfWay(members, c.hadOld);
        // Set only after the save was stopped, so the refusal meets the recovery alone.
        if (c.unlinkRefused)
            FileReplacement::setCallHook([](Call kind, const char*) { return kind == Call::Unlink ? EACCES : 0; });
        const std::vector<Recovery> done = FileReplacement::recoverFolder(folder.string());
        FileReplacement::setCallHook({});
        // What recoverFolder returns and what the notice is told must agree in number.
        EXPECT_EQ(done.size(), told.size()) << c.what;
        ASSERT_FALSE(told.empty()) << c.what;
        // The failed recovery must keep what a later one needs: with the hook gone, the second
        // call undoes the set, and the checks below then hold as in the other cases.
        if (c.unlinkRefused) {
            EXPECT_EQ(told.front().outcome, Recovery::Outcome::Failed) << c.what;
            EXPECT_EQ(told.front().error, std::errc::permission_denied) << c.what;
            told.clear();
            FileReplacement::recoverFolder(folder.string());
            ASSERT_FALSE(told.empty());
        }
        EXPECT_EQ(told.front().outcome, Recovery::Outcome::Undone) << c.what;
        EXPECT_EQ(told.front().file, members[0].string()) << c.what;
        // One recovery is told for the whole set, under the name of its first member, not one for
        // each file.
        EXPECT_EQ(told.size(), 1u) << c.what;
        // Without an old set, undoing means removing the first member, which had already taken its
        // name.
        EXPECT_EQ(contentsOf(members), c.hadOld ? (std::vector<std::string>{"old 0", "old 1", "old 2"})
                                                : (std::vector<std::string>(3, "<none>")))
            << c.what;
        EXPECT_EQ(namesIn(folder), c.hadOld ? (std::vector<std::string>{"campo.dbf", "campo.shp", "campo.shx"})
                                            : std::vector<std::string>{})
            << c.what;
    }
    // A set whose every new member took its name is finished, and the old
    // member that could not be removed after a whole save is told.
    const fs::path folder = TestEnvironment::makeTempFolder("finished");
    const std::vector<fs::path> members = {folder / "lote.pre", folder / "lote.rpt"};
    for (const fs::path& m : members)
        TestEnvironment::writeFile(m, "old");
    told.clear();
    // Only the removal of old members set aside is refused; other unlinks of the save still run.
    FileReplacement::setCallHook([](Call kind, const char* path) {
        return kind == Call::Unlink && std::string(path).find(".fieldora-old") != std::string::npos ? EBUSY : 0;
    });
    // The save still counts as done, since both new members have their names; the old file left
    // over is told through the notice.
    EXPECT_TRUE(saveSet(members, {"new 0", "new 1"}));
    FileReplacement::setCallHook({});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.front().outcome, Recovery::Outcome::NotRemoved);
    EXPECT_EQ(told.front().error, std::errc::device_or_resource_busy);
    EXPECT_NE(told.front().file.find(".fieldora-old"), std::string::npos);
    told.clear();
    FileReplacement::recoverBeside(members[0].string());
    ASSERT_EQ(told.size(), 1u);
    // Finished, not Undone: the old files still there must not be put back over a save that was
    // already reported as done.
    EXPECT_EQ(told.front().outcome, Recovery::Outcome::Finished);
    EXPECT_EQ(contentsOf(members), (std::vector<std::string>{"new 0", "new 1"}));
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"lote.pre", "lote.rpt"}));
}

} // namespace
