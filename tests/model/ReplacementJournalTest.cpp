// What the replacing writer finds beside the user's files: journals planted
// or damaged, its own journals stopped at any step, by a kill, a failing call
// or a power cut, and folders where nothing can be locked.

#include "model/saving/FileReplacement.h"

#include "model/saving/ReplacementCalls.h"
#include "model/saving/ReplacementJournal.h"
#include "model/saving/ReplacementRecord.h"
#include "model/saving/ReplacingFile.h"
#include "support/CrashStates.h"
#include "support/FileSizeLimit.h"
#include "support/SavingFixture.h"
#include "support/StoppedSave.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace SavingFixture;
using FileReplacement::Call;
using FileReplacement::Recovery;
using FileReplacement::ReplacementError;
using StoppedSave::End;

TEST(ReplacementJournalTest, AJournalThatIsNotTheProgramsOwnIsLeftAsItWasAndToldOnce)
{
    const std::string tmp = ".campo.shx.aaaaaaaa.fieldora-new";
    const std::string old = ".campo.shp.bbbbbbbb.fieldora-old";
    const std::string nine = proofOfNone(9);
    // A journal in the program's own form, for the cases that spoil it otherwise.
    const std::string sound =
        journalText({{"campo.shp", ".campo.shp.aaaaaaaa.fieldora-new", old, nine}, {"campo.shx", tmp, "", nine}});
    using Plant = std::function<void(const fs::path& folder, const fs::path& journal)>;
    struct Case {
        const char* what;
        std::vector<Member> members; // written as the journal, unless plant puts something there
        Plant plant;
        ReplacementError reason;
        bool rootOnly = false;
    };
    const ReplacementError others = ReplacementError::JournalNamesOthers;
    const Case cases[] = {
        {"an absolute path",
         {},
         [&](const fs::path& f, const fs::path& j) {
             TestEnvironment::writeFile(j,
                                        journalText({{"campo.shp", (f.parent_path() / "thesis.doc").string(), "", nine},
                                                     {"campo.shx", tmp, "", nine}}));
         },
         others},
        {"a name out of the folder",
         {{"campo.shp", "../thesis.doc", old, nine}, {"campo.shx", tmp, "", nine}},
         {},
         others},
        {"a target out of the folder",
         {{"campo.shp", ".campo.shp.aaaaaaaa.fieldora-new", "", nine},
          {"../thesis.doc", ".thesis.doc.aaaaaaaa.fieldora-new", "", nine}},
         {},
         others},
        {"a plain file of the folder",
         {{"campo.shp", "notes.txt", old, nine}, {"campo.shx", tmp, "", nine}},
         {},
         others},
        {"another member's key", {{"campo.shp", tmp, "", nine}, {"campo.shx", tmp, "", nine}}, {}, others},
        {"another set's first member",
         {{"campo.shx", tmp, "", nine}, {"campo.dbf", ".campo.dbf.aaaaaaaa.fieldora-new", "", nine}},
         {},
         others},
        {"a link out of the folder",
         {},
         [&](const fs::path& f, const fs::path& j) {
             TestEnvironment::writeFile(f.parent_path() / "elsewhere", sound);
             fs::create_symlink(f.parent_path() / "elsewhere", j);
         },
         ReplacementError::JournalNotAFile},
        {"a link to /dev/zero",
         {},
         [](const fs::path&, const fs::path& j) { fs::create_symlink("/dev/zero", j); },
         ReplacementError::JournalNotAFile},
        {"a FIFO",
         {},
         [](const fs::path&, const fs::path& j) { ASSERT_EQ(::mkfifo(j.c_str(), 0600), 0); },
         ReplacementError::JournalNotAFile},
        {"a folder",
         {},
         [](const fs::path&, const fs::path& j) { TestEnvironment::writeFile(j / "inside", "kept"); },
         ReplacementError::JournalNotAFile},
        {"many megabytes",
         {},
         [](const fs::path&, const fs::path& j) {
             TestEnvironment::writeFile(j, "fieldora-journal 2\n" + std::string(3 << 20, '7'));
         },
         ReplacementError::JournalTooLarge},
        {"garbage",
         {},
         [](const fs::path&, const fs::path& j) { TestEnvironment::writeFile(j, "\x01\xff junk\n end\n"); },
         ReplacementError::JournalDamaged},
        {"truncated",
         {},
         [&](const fs::path&, const fs::path& j) { TestEnvironment::writeFile(j, sound.substr(0, sound.size() / 2)); },
         ReplacementError::JournalDamaged},
        {"a token the user's record does not keep",
         {},
         [&](const fs::path&, const fs::path& j) { TestEnvironment::writeFile(j, sound); },
         ReplacementError::JournalNotOurs},
        {"a recorded token under another seal",
         {},
         [&](const fs::path&, const fs::path& j) {
             const std::optional<FileReplacement::SaveToken> token = FileReplacement::recordToken(j.string());
             ASSERT_TRUE(token);
             TestEnvironment::writeFile(j, journalText({{"campo.shp", ".campo.shp.aaaaaaaa.fieldora-new", old, nine},
                                                        {"campo.shx", tmp, "", nine}},
                                                       "back", token->name));
         },
         ReplacementError::JournalNotOurs},
        {"a journal of the versions before the token",
         {},
         [&](const fs::path&, const fs::path& j) {
             TestEnvironment::writeFile(j, "fieldora-journal 2\n" + field("back") + field("2") + field("campo.shp") +
                                               field(".campo.shp.aaaaaaaa.fieldora-new") + field(old) + field("9 0 0") +
                                               field("campo.shx") + field(tmp) + field("") + field("9 0 0") + "end\n");
         },
         ReplacementError::JournalNotOurs},
        {"a journal of an earlier version",
         {},
         [](const fs::path&, const fs::path& j) {
             TestEnvironment::writeFile(j, "fieldora-journal 1\n" + field("2") + field("campo.shp") + field("x") +
                                               field("") + field("campo.shx") + field("y") + field("") + "end\n");
         },
         ReplacementError::JournalDamaged},
        {"another user's journal",
         {},
         [&](const fs::path&, const fs::path& j) {
             TestEnvironment::writeFile(j, sound);
             ASSERT_EQ(::chown(j.c_str(), OtherUser, OtherUser), 0);
         },
         ReplacementError::JournalForeign,
         true},
    };
    for (const Case& c : cases) {
        if (c.rootOnly && ::geteuid() != 0)
            continue;
        SCOPED_TRACE(c.what);
        Guard guard;
        const fs::path root = TestEnvironment::makeTempFolder("planted");
        const fs::path folder = root / "campos";
        TestEnvironment::writeFile(root / "thesis.doc", "my thesis");
        const std::vector<fs::path> set = {folder / "campo.shp", folder / "campo.shx", folder / "campo.dbf"};
        for (const fs::path& m : set)
            TestEnvironment::writeFile(m, "the user's " + m.filename().string());
        TestEnvironment::writeFile(folder / "notes.txt", "notes");
        TestEnvironment::writeFile(folder / ".campo.shp.aaaaaaaa.fieldora-new", "planted new");
        TestEnvironment::writeFile(folder / tmp, "planted new shx");
        TestEnvironment::writeFile(folder / old, "planted old");
        const fs::path journal = folder / ".campo.shp.cccccccc.fieldora-journal";
        if (c.plant)
            c.plant(folder, journal);
        else
            TestEnvironment::writeFile(journal, journalText(c.members));
        const auto before = treeOf(root);

        // The start, a read of the set and the start again: nothing changes,
        // and the user hears of it once.
        EXPECT_EQ(runWithin(10,
                            [&] {
                                // Not a start whose telling the record remembers.
                                FileReplacement::setRecordFolder({});
                                FileReplacement::recoverFolder(folder.string());
                                FileReplacement::recoverBeside(set[0].string());
                                return 0;
                            }),
                  0)
            << "the recovery hung";
        FileReplacement::recoverFolder(folder.string());
        FileReplacement::recoverBeside(set[0].string());
        FileReplacement::recoverFolder(folder.string());
        EXPECT_EQ(treeOf(root), before);
        ASSERT_EQ(guard.told.size(), 1u);
        EXPECT_EQ(guard.told[0].outcome, Recovery::Outcome::Left);
        EXPECT_EQ(guard.told[0].file, journal.string());
        EXPECT_EQ(guard.told[0].error, c.reason);

        // A save of the set goes ahead, and its leftovers go once it stands
        // whole; the journal stays unless it was the set's own, damaged.
        ASSERT_TRUE(StoppedSave::saveSet(pathsOf(set), {"new shp", "new shx", "new dbf"}));
        EXPECT_EQ(contentsOf(set), (std::vector<std::string>{"new shp", "new shx", "new dbf"}));
        EXPECT_EQ(TestEnvironment::readFile(root / "thesis.doc"), "my thesis");
        EXPECT_EQ(TestEnvironment::readFile(folder / "notes.txt"), "notes");
        std::vector<std::string> left = {"campo.dbf", "campo.shp", "campo.shx", "notes.txt"};
        if (c.reason != ReplacementError::JournalDamaged)
            left.push_back(journal.filename().string());
        EXPECT_EQ(FileSizeLimit::namesIn(folder.string()), sorted(left));
        EXPECT_EQ(guard.told.size(), 1u) << "told again";
    }
}

// Journals of the program's current form, as anyone who may write the folder
// can leave them (or an archive unpacked there brings), each way, naming a
// user's file with its very size and hash: none changes a file of the
// user's, at the start, at a read of the set or at the next save of its
// other members. The user hears of each once, with the set it names and
// where its new and old files stand.
TEST(ReplacementJournalTest, APlantedJournalOfTheProgramsFormChangesNoFileOfTheUsers)
{
    enum class Aside { None, Planted, TheUsersNotes };
    struct Case {
        std::string what;
        std::string way;
        Aside aside;
        bool later;   // the user's file is the journal's second member
        bool lineEnd; // the user's file has a line end in its name
    };
    std::vector<Case> cases;
    for (const char* way : {"back", "undecided", "forward"})
        for (Aside aside : {Aside::None, Aside::Planted, Aside::TheUsersNotes})
            for (auto [later, lineEnd] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
                const char* asideText = aside == Aside::None      ? "no aside"
                                        : aside == Aside::Planted ? "a planted aside"
                                                                  : "an aside linked to the user's notes";
                cases.push_back({std::string(way) + ", " + asideText + (later ? ", the user's file later" : "") +
                                     (lineEnd ? ", a line end in its name" : ""),
                                 way, aside, later, lineEnd});
            }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Guard guard;
        const fs::path root = TestEnvironment::makeTempFolder("planted own form");
        const fs::path folder = root / "f";
        const std::string thesis = c.lineEnd ? "my\nthesis.odt" : "thesis.odt";
        TestEnvironment::writeFile(folder / thesis, "my thesis");
        TestEnvironment::writeFile(folder / "notes.txt", "my notes");
        const std::vector<fs::path> campo = {folder / "campo.shp", folder / "campo.shx", folder / "campo.dbf"};
        for (const fs::path& m : campo)
            TestEnvironment::writeFile(m, "the user's " + m.filename().string());
        // The user's file seems placed (no temporary of its own), the other
        // member's new file waits under its temporary name.
        const std::string other = c.later ? "campo.shp" : "campo.shx";
        const std::string otherNew = "." + other + ".aaaaaaaa.fieldora-new";
        TestEnvironment::writeFile(folder / otherNew, "planted new " + other);
        std::string aside;
        if (c.aside != Aside::None) {
            aside = "." + thesis + ".bbbbbbbb.fieldora-old";
            if (c.aside == Aside::Planted)
                TestEnvironment::writeFile(folder / aside, "planted old");
            else
                fs::create_hard_link(folder / "notes.txt", folder / aside);
        }
        const Member theirs{thesis, "." + thesis + ".aaaaaaaa.fieldora-new", aside, proofOf(folder / thesis)};
        const Member placed{other, otherNew, "", proofOf(folder / otherNew)};
        const std::vector<Member> members =
            c.later ? std::vector<Member>{placed, theirs} : std::vector<Member>{theirs, placed};
        const fs::path journal = folder / ("." + members.front().target + ".cccccccc.fieldora-journal");
        TestEnvironment::writeFile(journal, journalText(members, c.way));
        const auto before = treeOf(root);

        FileReplacement::recoverFolder(folder.string());
        EXPECT_EQ(treeOf(root), before) << "the start";
        for (const Member& m : members)
            FileReplacement::recoverBeside((folder / m.target).string());
        EXPECT_EQ(treeOf(root), before) << "a read";
        // A journal that none of this user's saves wrote makes no file of
        // the user's unreadable, whatever its files say.
        EXPECT_FALSE(FileReplacement::mixedSetOf((folder / other).string()));
        EXPECT_FALSE(FileReplacement::mixedSetOf((folder / thesis).string()));
        ASSERT_EQ(guard.told.size(), 1u);
        const Recovery& left = guard.told[0];
        EXPECT_EQ(left.outcome, Recovery::Outcome::Left);
        EXPECT_EQ(left.error, ReplacementError::JournalNotOurs);
        std::vector<std::string> set;
        for (const Member& m : members)
            set.push_back((folder / m.target).string());
        EXPECT_EQ(left.members, set);
        EXPECT_EQ(left.newFiles, std::vector<std::string>{(folder / otherNew).string()});
        EXPECT_EQ(left.oldFiles,
                  aside.empty() ? std::vector<std::string>{} : std::vector<std::string>{(folder / aside).string()});

        // The user saves the shapefile: it is the user's new one, and the
        // rest stands as it was.
        ASSERT_TRUE(StoppedSave::saveSet(pathsOf(campo), {"new shp", "new shx", "new dbf"}));
        EXPECT_EQ(contentsOf(campo), (std::vector<std::string>{"new shp", "new shx", "new dbf"}));
        for (const fs::path& m : campo)
            EXPECT_FALSE(FileReplacement::mixedSetOf(m.string())) << m << " is read again";
        EXPECT_EQ(TestEnvironment::readFile(folder / thesis), "my thesis");
        EXPECT_EQ(TestEnvironment::readFile(folder / "notes.txt"), "my notes");
        EXPECT_TRUE(fs::exists(journal));
        EXPECT_EQ(guard.told.size(), 1u) << "told again";
    }
}

// A journal of one of this user's own saves may still name a file that is no
// longer its save's (the user put one there since): only the very file its
// save made is ever freed or replaced, and it is looked at where the
// recovery moved it, so that a file that takes the name just before the step
// is put back, not removed.
TEST(ReplacementJournalTest, AMembersNameIsOnlyTakenBackFromTheFileItsSaveMade)
{
    struct Case {
        const char* what;
        bool asideIsLink; // the aside is a link to the user's thesis
        bool withAside;   // the journal names an aside for notes.txt
        bool swapped;     // notes.txt holds the save's file until the user's takes its name before the step
        Recovery::Outcome outcome;
    };
    const Case cases[] = {
        {"no old file: the user's file is not removed", false, false, false, Recovery::Outcome::Undone},
        {"an old file aside: the user's file is not replaced", false, true, false, Recovery::Outcome::Failed},
        {"an aside that is a link: it never takes the name", true, true, false, Recovery::Outcome::Failed},
        {"no old file, the user's file just before the step: it is put back", false, false, true,
         Recovery::Outcome::Undone},
        {"an old file aside, the user's file just before the step: it is put back", false, true, true,
         Recovery::Outcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Guard guard;
        const fs::path root = TestEnvironment::makeTempFolder("own form");
        const fs::path folder = root / "f";
        TestEnvironment::writeFile(root / "thesis.doc", "my thesis");
        TestEnvironment::writeFile(folder / "notes.txt", c.swapped ? "the save's notes" : "notes");
        const std::string aside = ".notes.txt.bbbbbbbb.fieldora-old";
        if (c.asideIsLink)
            fs::create_symlink(root / "thesis.doc", folder / aside);
        else if (c.withAside)
            TestEnvironment::writeFile(folder / aside, "what the journal says was there");
        const std::string newShx = ".campo.shx.aaaaaaaa.fieldora-new";
        TestEnvironment::writeFile(folder / newShx, "new shx");
        const fs::path journal = folder / ".notes.txt.cccccccc.fieldora-journal";
        // The same size as the user's notes, other bytes, unless the name
        // holds the save's file.
        writeOwnJournal(journal, {{"notes.txt", ".notes.txt.aaaaaaaa.fieldora-new", c.withAside ? aside : "",
                                   c.swapped ? proofOf(folder / "notes.txt") : proofOfNone(5)},
                                  {"campo.shx", newShx, "", proofOf(folder / newShx)}});
        if (c.asideIsLink)
            fs::remove(folder / "notes.txt");
        // The user's file comes just before the first step on the name: a
        // rename or a removal of it, or a move of it away.
        bool swapped = false;
        FileReplacement::setCallHook([&](Call kind, const char* path) {
            const std::string to = fs::path(path).filename().string();
            const bool onTheName =
                to == "notes.txt" || (to.starts_with(".notes.txt.") && to.ends_with(".fieldora-new"));
            if (c.swapped && !swapped && (kind == Call::Rename || kind == Call::Unlink) && onTheName) {
                TestEnvironment::writeFile(root / "incoming", "notes");
                fs::rename(root / "incoming", folder / "notes.txt");
                swapped = true;
            }
            return 0;
        });
        FileReplacement::recoverFolder(folder.string());
        FileReplacement::setCallHook({});
        EXPECT_EQ(swapped, c.swapped);
        EXPECT_EQ(TestEnvironment::readFile(root / "thesis.doc"), "my thesis");
        if (!c.asideIsLink) {
            EXPECT_EQ(TestEnvironment::readFile(folder / "notes.txt"), "notes");
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "notes.txt")));
        }
        ASSERT_EQ(guard.told.size(), 1u);
        EXPECT_EQ(guard.told[0].outcome, c.outcome);
        if (c.outcome == Recovery::Outcome::Failed) {
            // The journal stays, and with it what it names.
            EXPECT_EQ(guard.told[0].members, std::vector<std::string>{(folder / "notes.txt").string()});
            EXPECT_TRUE(fs::exists(journal));
            EXPECT_TRUE(fs::exists(fs::symlink_status(folder / aside)));
            FileReplacement::recoverFolder(folder.string());
            EXPECT_EQ(guard.told.size(), 1u) << "told again";
        } else {
            EXPECT_EQ(FileSizeLimit::namesIn(folder.string()), std::vector<std::string>{"notes.txt"});
        }
    }
}

// A save's token stands in the user's record, where only the user may read
// it, from before its journal is written until after the journal's end: a
// save that finished leaves none, a stopped one's goes with its recovery.
// Without a record, a stopped save's journal is told, not obeyed.
TEST(ReplacementJournalTest, ASavesTokenStandsInTheUsersRecordWhileItsJournalDoes)
{
    Guard guard;
    const fs::path record = FileReplacement::recordFiles();
    auto tokens = [&] {
        std::vector<std::string> names;
        if (!fs::exists(record))
            return names;
        for (const std::string& name : FileSizeLimit::namesIn(record.string()))
            if (name.size() == 32)
                names.push_back(name);
        return names;
    };
    const std::vector<std::string> before = tokens();
    const fs::path folder = TestEnvironment::makeTempFolder("token");
    const std::vector<fs::path> set = placeSet(folder, {"campo.shp", "campo.shx", "campo.dbf"}, numbered("old", 3));
    ASSERT_TRUE(StoppedSave::saveSet(pathsOf(set), numbered("new", 3)));
    EXPECT_EQ(tokens(), before);

    ASSERT_EQ(StoppedSave::stopSetHalfWay(pathsOf(set), numbered("newer", 3)), End::Stopped);
    const std::vector<std::string> during = tokens();
    ASSERT_EQ(during.size(), before.size() + 1);
    struct stat st {};
    ASSERT_EQ(::stat(record.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const std::string& name : during) {
        ASSERT_EQ(::stat((record / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    FileReplacement::recoverFolder(folder.string());
    ASSERT_EQ(guard.told.size(), 1u);
    EXPECT_EQ(guard.told[0].outcome, Recovery::Outcome::Undone);
    EXPECT_EQ(contentsOf(set), numbered("new", 3));
    EXPECT_EQ(tokens(), before);

    // A program without the record saves all the same, and says so; a
    // journal such a save leaves is told, not obeyed, and not as another's.
    const std::string kept = (TestEnvironment::homeFolder() / ".config" / "Fieldora").string();
    FileReplacement::setRecordFolder({});
    ASSERT_TRUE(StoppedSave::saveSet(pathsOf(set), numbered("newest", 3)));
    ASSERT_EQ(StoppedSave::stopSetHalfWay(pathsOf(set), numbered("last", 3)), End::Stopped);
    FileReplacement::recoverFolder(folder.string());
    FileReplacement::setRecordFolder(kept);
    ASSERT_EQ(guard.told.size(), 3u);
    EXPECT_EQ(guard.told[1].outcome, Recovery::Outcome::Unrecorded);
    EXPECT_EQ(guard.told[2].outcome, Recovery::Outcome::Left);
    EXPECT_EQ(guard.told[2].error, ReplacementError::JournalUnproven);
}

// A set stopped at any step of its save, its folder then copied as a user
// copies one: cp -r gives every file a new time and every name a file of its
// own, tar keeps whole seconds. The copy's start makes the copy whole, old
// or new, with nothing left over, and the start in the original folder then
// makes that one whole too.
TEST(ReplacementJournalTest, AStoppedSaveIsMadeWholeInACopyOfItsFolder)
{
    struct Case {
        const char* what;
        bool linksRefused;
        bool tar;
    };
    const Case cases[] = {
        {"cp -r", false, false},
        {"cp -r, no links", true, false},
        {"tar", false, true},
        {"tar, no links", true, true},
    };
    const Guard guard;
    const std::vector<std::string> names = {"campo.shp", "campo.shx", "campo.dbf"};
    const std::vector<std::string> oldBytes = numbered("old", names.size());
    const std::vector<std::string> newBytes = numbered("new", names.size());
    for (const Case& c : cases) {
        const FileReplacement::CallHook refuse = [&](Call kind, const char*) {
            return kind == Call::Link && c.linksRefused ? EPERM : 0;
        };
        bool finished = false;
        for (int call = 1; call < 100 && !finished; ++call) {
            const std::string where = std::string(c.what) + ", stopped at call " + std::to_string(call);
            FileReplacement::setCallHook(quickSyncs);
            const StepFolder step("copied");
            const fs::path folder = step.path() / "campos";
            fs::create_directories(folder);
            const std::vector<fs::path> members = placeSet(folder, names, oldBytes);
            const End end = StoppedSave::runStoppedAt(
                call, [&] { return StoppedSave::saveSet(pathsOf(members), newBytes); }, refuse);
            ASSERT_TRUE(end == End::Stopped || end == End::Finished) << where;
            finished = end == End::Finished;
            const fs::path copy = step.path() / "copy";
            if (c.tar) {
                const std::string archive = (step.path() / "campos.tar").string();
                ASSERT_EQ(runTool({"tar", "-cf", archive, "-C", folder.string(), "."}), 0) << where;
                fs::create_directories(copy);
                ASSERT_EQ(runTool({"tar", "-xf", archive, "-C", copy.string()}), 0) << where;
            } else {
                ASSERT_EQ(runTool({"cp", "-r", folder.string(), copy.string()}), 0) << where;
            }
            FileReplacement::setCallHook([&](Call kind, const char* path) {
                return refuse(kind, path) ? refuse(kind, path) : quickSyncs(kind, path);
            });
            for (const fs::path& there : {copy, folder}) {
                FileReplacement::recoverFolder(there.string());
                std::vector<fs::path> set;
                for (const std::string& name : names)
                    set.push_back(there / name);
                const std::vector<std::string> now = contentsOf(set);
                EXPECT_TRUE(now == oldBytes || now == newBytes)
                    << where << ", " << there.filename() << ": " << ::testing::PrintToString(now);
                EXPECT_EQ(FileSizeLimit::namesIn(there.string()), sorted(names)) << where << ", " << there.filename();
            }
            if (::testing::Test::HasFailure())
                return;
        }
        EXPECT_TRUE(finished) << c.what;
    }
}

// The proof that a name holds its save's file, and that a temporary still
// waits with it, is the file's size and all its bytes: a set stopped with a new
// file still under its temporary name goes back, leaving the file the user
// put since under a name the save never replaced; one whose names all
// hold their new files goes forward, though a file of the same size lies
// under a member's temporary name; and a member whose name holds a file of
// the same size with other bytes holds no file of the save's.
TEST(ReplacementJournalTest, TheProofOfASavesFileIsItsSizeAndItsBytes)
{
    struct Case {
        const char* what;
        bool allPlaced;     // stopped after the last rename, else before the second
        bool decoy;         // a file of the same size under the second member's temporary name
        bool sameSizeLater; // the third member's file changed since, to bytes of the same size
        Recovery::Outcome outcome;
        const char* kept; // "old", "new", "mixed" (the new files, the third member's changed one) or
                          // "old, changed" (the old files, the third member's changed one)
    };
    const Case cases[] = {
        {"a new file waiting under its temporary name", false, false, false, Recovery::Outcome::Undone, "old"},
        // The user's file stands under a name the save never replaced: it is
        // left as it is, and the rest goes back.
        {"a new file waiting, another name taken since by the user's file", false, false, true,
         Recovery::Outcome::Undone, "old, changed"},
        {"every name placed, a file of the same size under a temporary name", true, true, false,
         Recovery::Outcome::Finished, "new"},
        {"every name placed, then one changed to bytes of the same size", true, false, true, Recovery::Outcome::Failed,
         "mixed"},
    };
    // Files longer than the head the proof reads again, all of one head,
    // told apart only by their last bytes.
    for (bool large : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (large ? ", files longer than the head" : ""));
            const auto bytes = [&](const std::string& text) {
                return large ? std::string(2 * FileReplacement::HeadBytes + 100, 'h') + text : text;
            };
            const auto each = [&](const std::vector<std::string>& texts) {
                std::vector<std::string> all;
                for (const std::string& text : texts)
                    all.push_back(bytes(text));
                return all;
            };
            Guard guard;
            const fs::path folder = TestEnvironment::makeTempFolder("proof");
            const std::vector<fs::path> set =
                placeSet(folder, {"campo.shp", "campo.shx", "campo.dbf"}, each({"old 0", "old 1", "old 2"}));
            const std::vector<std::string> newBytes = each({"new 0", "new 1", "new 2"});
            const End end = StoppedSave::runStopped(
                [&](Call kind, const char* path) {
                    const std::string p(path);
                    // Before the second member's rename, or after the renames,
                    // as the first old member goes.
                    if (!c.allPlaced)
                        return kind == Call::Rename && p == set[1].string();
                    return kind == Call::Unlink && p.find(".fieldora-old") != std::string::npos;
                },
                [&] { return StoppedSave::saveSet(pathsOf(set), newBytes); });
            ASSERT_EQ(end, End::Stopped);
            const std::string journalName = [&] {
                for (const std::string& name : FileSizeLimit::namesIn(folder.string()))
                    if (name.ends_with(".fieldora-journal"))
                        return name;
                return std::string();
            }();
            ASSERT_FALSE(journalName.empty());
            if (c.decoy) {
                // The temporary's name, read from the journal, holding bytes of
                // the new file's size.
                const std::string text = TestEnvironment::readFile(folder / journalName);
                const std::size_t at = text.find(".campo.shx.");
                ASSERT_NE(at, std::string::npos);
                const std::string name = text.substr(at, text.find('\n', at) - at);
                TestEnvironment::writeFile(folder / name, bytes("odd 1"));
            }
            // A file of its own, as a program that saves anew makes one.
            if (c.sameSizeLater) {
                fs::remove(set[2]);
                TestEnvironment::writeFile(set[2], bytes("odd 2"));
            }
            FileReplacement::recoverFolder(folder.string());
            ASSERT_EQ(guard.told.size(), 1u);
            EXPECT_EQ(guard.told[0].outcome, c.outcome);
            const std::string kept(c.kept);
            const std::vector<std::string> expected = kept == "old"            ? each({"old 0", "old 1", "old 2"})
                                                      : kept == "new"          ? newBytes
                                                      : kept == "old, changed" ? each({"old 0", "old 1", "odd 2"})
                                                                               : each({"new 0", "new 1", "odd 2"});
            EXPECT_EQ(contentsOf(set), expected);
            if (c.outcome != Recovery::Outcome::Failed) {
                EXPECT_EQ(FileSizeLimit::namesIn(folder.string()),
                          (std::vector<std::string>{"campo.dbf", "campo.shp", "campo.shx"}));
            }
        }
}

// A set is never left mixed while the files that make it whole are there:
// where some names hold their new files and the others their old ones, with
// no new file left to place (lost, or never copied), the old set comes back.
TEST(ReplacementJournalTest, ASetWhoseOldFilesAreAllThereIsNotLeftMixed)
{
    struct Case {
        const char* what;
        bool linksRefused;
    };
    const Case cases[] = {{"the old files linked aside", false}, {"the old files moved aside", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Guard guard;
        const fs::path folder = TestEnvironment::makeTempFolder("parts there");
        const std::vector<fs::path> set =
            placeSet(folder, {"campo.shp", "campo.shx", "campo.dbf"}, {"old 0", "old 1", "old 2"});
        const End end = StoppedSave::runStopped(
            [&](Call kind, const char* path) { return kind == Call::Rename && std::string(path) == set[1].string(); },
            [&] {
                return StoppedSave::saveSet(pathsOf(set), {"new 0", "new 1", "new 2"});
            },
            [&](Call kind, const char*) { return kind == Call::Link && c.linksRefused ? EPERM : 0; });
        ASSERT_EQ(end, End::Stopped);
        // The second and third new files are lost.
        for (const std::string& name : FileSizeLimit::namesIn(folder.string()))
            if ((name.starts_with(".campo.shx.") || name.starts_with(".campo.dbf.")) && name.ends_with(".fieldora-new"))
                fs::remove(folder / name);
        FileReplacement::recoverFolder(folder.string());
        ASSERT_EQ(guard.told.size(), 1u);
        EXPECT_EQ(guard.told[0].outcome, Recovery::Outcome::Undone);
        EXPECT_EQ(contentsOf(set), (std::vector<std::string>{"old 0", "old 1", "old 2"}));
        EXPECT_EQ(FileSizeLimit::namesIn(folder.string()),
                  (std::vector<std::string>{"campo.dbf", "campo.shp", "campo.shx"}));
    }
}

// Where nothing can lock (flock fails, as on a network folder without a lock
// service), the start, the reads and the saves of a second instance leave a
// set's save under way in another instance to it at any of its steps, and
// tell nothing of it: its save ends as it would have.
TEST(ReplacementJournalTest, ASaveUnderWayInAnotherInstanceIsLeftToItWhereNothingCanLock)
{
    const FileReplacement::CallHook noLocks = [](Call kind, const char*) { return kind == Call::Flock ? ENOLCK : 0; };
    // Nor can a lock file be made there: only the journal tells who writes.
    const FileReplacement::CallHook noLockFiles = [](Call kind, const char* path) {
        return kind == Call::Flock || (kind == Call::Create && std::string(path).ends_with(".fieldora-lock")) ? ENOLCK
                                                                                                              : 0;
    };
    struct Case {
        const char* what;
        std::function<bool(const std::vector<fs::path>&, Call, const std::string&)> waitsAt;
        const FileReplacement::CallHook* locks;
    };
    const auto writing = [](const std::vector<fs::path>&, Call kind, const std::string&) {
        return kind == Call::Write;
    };
    const auto journalWritten = [](const std::vector<fs::path>& set, Call kind, const std::string& path) {
        return kind == Call::Link && fs::path(path).parent_path() == set[0].parent_path();
    };
    const auto halfPlaced = [](const std::vector<fs::path>& set, Call kind, const std::string& path) {
        return kind == Call::Rename && path == set[1].string();
    };
    const Case cases[] = {
        {"writing its new files", writing, &noLocks},
        {"its journal written", journalWritten, &noLocks},
        {"half its members placed", halfPlaced, &noLocks},
        {"its journal written, no lock file", journalWritten, &noLockFiles},
        {"half its members placed, no lock file", halfPlaced, &noLockFiles},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Guard guard;
        FileReplacement::setLockWait(std::chrono::milliseconds(50));
        const fs::path folder = TestEnvironment::makeTempFolder("under way");
        const std::vector<fs::path> set = placeSet(folder, {"lote.pre", "lote.rpt"}, numbered("old", 2));
        StoppedSave::PausedSave other(
            pathsOf(set), numbered("new", 2), [&](Call kind, const char* path) { return c.waitsAt(set, kind, path); },
            *c.locks);
        ASSERT_TRUE(other.paused());
        const auto during = treeOf(folder);

        FileReplacement::setCallHook(*c.locks);
        FileReplacement::recoverFolder(folder.string());
        for (const fs::path& m : set)
            FileReplacement::recoverBeside(m.string());
        // Without a lock file, nothing keeps a second save of the name away.
        if (c.locks == &noLocks) {
            EXPECT_EQ(ReplacingFile::saveWhole(set[0].string(), "this instance's"), ReplacementError::InUse);
        }
        EXPECT_FALSE(ReplacingFile::saveWhole((folder / "lote.kml").string(), "kml"));
        FileReplacement::setCallHook({});
        std::map<std::string, std::string> now = treeOf(folder);
        now.erase("lote.kml");
        EXPECT_EQ(now, during) << "the other instance's files";
        EXPECT_TRUE(guard.told.empty()) << "told of a save that was not stopped";

        EXPECT_TRUE(other.resume()) << "the other instance's save";
        EXPECT_EQ(contentsOf(set), numbered("new", 2));
        EXPECT_EQ(FileSizeLimit::namesIn(folder.string()),
                  (std::vector<std::string>{"lote.kml", "lote.pre", "lote.rpt"}));
    }
}

// A journal that cannot be obeyed (damaged, of another set, of none of this
// user's saves) keeps only the leftovers of the sets it names, or of its own
// set's name where nothing of it can be read: the others in its folder go
// at the start. It is told once, across starts too, until it changes.
TEST(ReplacementJournalTest, AJournalThatCannotBeObeyedKeepsOnlyItsSetsLeftoversAndIsToldOnce)
{
    Guard guard;
    const fs::path folder = TestEnvironment::makeTempFolder("kept back");
    const std::string nine = proofOfNone(9);
    TestEnvironment::writeFile(folder / ".lote.pre.abcdefgh.fieldora-journal", "\x01 damaged");
    const fs::path notOurs = folder / ".campo.shp.cccccccc.fieldora-journal";
    TestEnvironment::writeFile(notOurs, journalText({{"campo.shp", ".campo.shp.aaaaaaaa.fieldora-new", "", nine},
                                                     {"campo.shx", ".campo.shx.aaaaaaaa.fieldora-new", "", nine}}));
    const std::vector<std::string> kept = {".campo.shp.aaaaaaaa.fieldora-new", ".campo.shx.bbbbbbbb.fieldora-old",
                                           ".lote.pre.aaaaaaaa.fieldora-new", ".lote.rpt.bbbbbbbb.fieldora-old"};
    const std::vector<std::string> gone = {".campo.dbf.aaaaaaaa.fieldora-new", ".informe.kml.aaaaaaaa.fieldora-new",
                                           ".notas.txt.bbbbbbbb.fieldora-old"};
    for (const std::string& name : kept)
        TestEnvironment::writeFile(folder / name, "kept");
    for (const std::string& name : gone)
        TestEnvironment::writeFile(folder / name, std::string(100000, 'x'));

    // Each start in a process of its own, as the program's: how many
    // recoveries it told.
    auto start = [&] {
        return runWithin(10, [&] {
            std::size_t told = 0;
            FileReplacement::setRecoveryNotice([&](const std::vector<Recovery>& rs) { told += rs.size(); });
            FileReplacement::recoverFolder(folder.string());
            return static_cast<int>(told);
        });
    };
    EXPECT_EQ(start(), 2);
    std::vector<std::string> left = kept;
    left.push_back(".campo.shp.cccccccc.fieldora-journal");
    left.push_back(".lote.pre.abcdefgh.fieldora-journal");
    EXPECT_EQ(FileSizeLimit::namesIn(folder.string()), sorted(left));
    EXPECT_EQ(start(), 0) << "told again at the next start";
    TestEnvironment::writeFile(folder / ".lote.pre.abcdefgh.fieldora-journal", "\x01 damaged again");
    EXPECT_EQ(start(), 1) << "a journal that changed is news";
    EXPECT_EQ(FileSizeLimit::namesIn(folder.string()), sorted(left));
}

struct RecoveryStopCase {
    const char* what;
    std::vector<std::string> names;
    bool linksRefused;
};
const RecoveryStopCase recoveryStopCases[] = {
    {"shapefile", {"campo.shp", "campo.shx", "campo.dbf"}, false},
    {"shapefile_no_links", {"campo.shp", "campo.shx", "campo.dbf"}, true},
    {"grid_and_companion_no_links", {"lote.pre", "lote.rpt"}, true},
};
// The stop points of a save, taken a stretch at a time so that the
// stretches run side by side.
constexpr int StopPointsAStretch = 8;
constexpr int MostStopPoints = 96;

// How many calls the case's save makes when nothing stops it.
int callsOfASave(const RecoveryStopCase& c)
{
    const StepFolder step("counted");
    const std::vector<fs::path> members = placeSet(step.path(), c.names, numbered("old", c.names.size()));
    int calls = 0;
    // Counted as the stopped saves count them: a refused call too.
    FileReplacement::setCallHook([&](Call kind, const char* path) {
        ++calls;
        return kind == Call::Link && c.linksRefused ? EPERM : quickSyncs(kind, path);
    });
    const bool saved = StoppedSave::saveSet(pathsOf(members), numbered("new", c.names.size()));
    FileReplacement::setCallHook({});
    return saved ? calls : -1;
}

class ARecoveryStoppedOrFailingAtAnyCall : public ::testing::TestWithParam<std::tuple<int, int>> {};

// The states a save stopped at the calls of one stretch leaves, each
// recovered by a recovery that is in turn killed or failed at each of its
// calls: the next recovery still ends with the old set or the new one,
// whole, and nothing left over.
TEST_P(ARecoveryStoppedOrFailingAtAnyCall, IsGoneOnTheSameWay)
{
    const auto [index, first] = GetParam();
    const RecoveryStopCase& c = recoveryStopCases[index];
    const Guard guard;
    const int calls = callsOfASave(c);
    ASSERT_GT(calls, 0);
    ASSERT_LT(calls, MostStopPoints) << "the stretches leave the save's last calls untried";
    // Killed before call calls + 1, the save has ended.
    if (first > calls + 1)
        GTEST_SKIP() << "the save ends at call " << calls;
    const std::vector<std::string> oldBytes = numbered("old", c.names.size());
    const std::vector<std::string> newBytes = numbered("new", c.names.size());
    const FileReplacement::CallHook refuse = [&](Call kind, const char*) {
        return kind == Call::Link && c.linksRefused ? EPERM : 0;
    };
    // A recovery stopped at `call` (killed, or the call failing), then the next one.
    auto recoverStopped = [&](const fs::path& folder, int call, bool kill) {
        if (kill) {
            const End end = StoppedSave::runStoppedAt(
                call,
                [&] {
                    FileReplacement::recoverFolder(folder.string());
                    return true;
                },
                refuse);
            return end == End::Finished;
        }
        int count = 0;
        bool reached = false;
        FileReplacement::setCallHook([&](Call kind, const char* path) {
            if (++count == call) {
                reached = true;
                return EIO;
            }
            return refuse(kind, path) ? refuse(kind, path) : quickSyncs(kind, path);
        });
        FileReplacement::recoverFolder(folder.string());
        FileReplacement::setCallHook(quickSyncs);
        return !reached;
    };
    for (int saveCall = first; saveCall < first + StopPointsAStretch && saveCall <= calls + 1; ++saveCall) {
        for (bool kill : {true, false}) {
            bool recoveryFinished = false;
            for (int call = 1; call < 60 && !recoveryFinished; ++call) {
                const std::string where = std::string(c.what) + ", save stopped at " + std::to_string(saveCall) +
                                          ", recovery " + (kill ? "killed" : "failed") + " at " + std::to_string(call);
                FileReplacement::setCallHook(quickSyncs);
                const StepFolder step("recovery-stopped");
                const fs::path& folder = step.path();
                const std::vector<fs::path> members = placeSet(folder, c.names, oldBytes);
                const End end = StoppedSave::runStoppedAt(
                    saveCall, [&] { return StoppedSave::saveSet(pathsOf(members), newBytes); }, refuse);
                ASSERT_TRUE(end == (saveCall <= calls ? End::Stopped : End::Finished)) << where;
                recoveryFinished = recoverStopped(folder, call, kill);
                EXPECT_TRUE(recoveryFinished || call < 59) << where << ": the recovery's last calls are untried";
                FileReplacement::setCallHook([&](Call kind, const char* path) {
                    return refuse(kind, path) ? refuse(kind, path) : quickSyncs(kind, path);
                });
                FileReplacement::recoverFolder(folder.string());
                const std::vector<std::string> now = contentsOf(members);
                EXPECT_TRUE(now == oldBytes || now == newBytes) << where;
                EXPECT_EQ(FileSizeLimit::namesIn(folder.string()), sorted(c.names)) << where;
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
}

std::string stretchName(const ::testing::TestParamInfo<std::tuple<int, int>>& stretch)
{
    const int index = std::get<0>(stretch.param);
    const int first = std::get<1>(stretch.param);
    return std::string(recoveryStopCases[index].what) + "_calls_" + std::to_string(first) + "_to_" +
           std::to_string(first + StopPointsAStretch - 1);
}

INSTANTIATE_TEST_SUITE_P(ReplacementJournalTest, ARecoveryStoppedOrFailingAtAnyCall,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(recoveryStopCases))),
                                            ::testing::Range(1, MostStopPoints, StopPointsAStretch)),
                         stretchName);

// A save whose rename fails and whose undo fails too says the set is mixed
// and which members are not as they were; the next look puts them back.
TEST(ReplacementJournalTest, AFailedSaveThatCannotBeUndoneSaysWhichMembersAreNotAsTheyWere)
{
    struct Case {
        const char* what;
        bool linksRefused;
        std::vector<std::size_t> notAsTheyWere;
    };
    // The third member's rename fails, and every rename after it: the first
    // two hold their new files, and without links the third old file was
    // moved aside and its name holds nothing.
    const Case cases[] = {{"links", false, {0, 1}}, {"no links", true, {0, 1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Guard guard;
        const fs::path folder = TestEnvironment::makeTempFolder("mixed");
        const std::vector<fs::path> members = {folder / "campo.shp", folder / "campo.shx", folder / "campo.dbf"};
        for (const fs::path& m : members)
            TestEnvironment::writeFile(m, "old " + m.filename().string());
        const std::vector<std::string> old = contentsOf(members);
        int renames = 0;
        FileReplacement::setCallHook([&](Call kind, const char* path) {
            if (kind == Call::Link && c.linksRefused)
                return EPERM;
            // In the set's folder (the token goes to the user's record): the
            // journal's own rename, the set-asides without links, then the members.
            const int before = 1 + (c.linksRefused ? 3 : 0) + 2;
            return kind == Call::Rename && fs::path(path).parent_path() == folder && ++renames > before ? EIO : 0;
        });
        EXPECT_FALSE(StoppedSave::saveSet(pathsOf(members), {"new shp", "new shx", "new dbf"}));
        FileReplacement::setCallHook({});
        ASSERT_EQ(guard.told.size(), 1u);
        EXPECT_EQ(guard.told[0].outcome, Recovery::Outcome::Mixed);
        EXPECT_EQ(guard.told[0].error, std::errc::io_error);
        std::vector<std::string> named;
        for (std::size_t i : c.notAsTheyWere)
            named.push_back(members[i].string());
        EXPECT_EQ(guard.told[0].members, named);

        guard.told.clear();
        FileReplacement::recoverFolder(folder.string());
        ASSERT_EQ(guard.told.size(), 1u);
        EXPECT_EQ(guard.told[0].outcome, Recovery::Outcome::Undone);
        EXPECT_EQ(contentsOf(members), old);
        EXPECT_EQ(FileSizeLimit::namesIn(folder.string()),
                  (std::vector<std::string>{"campo.dbf", "campo.shp", "campo.shx"}));
    }
}

// A save whose call N fails, alone or with every rename after it (a disk
// that went away): the save answers false, and the set is the old one at once
// or, where the undo failed too, after the next start.
TEST(ReplacementJournalTest, ASaveFailingAtAnyCallLeavesTheOldSetWhole)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;
        bool linksRefused;
        bool renamesFailOn; // every rename from call N on fails too
    };
    const Case cases[] = {
        {"shapefile", {"campo.shp", "campo.shx", "campo.dbf"}, false, false},
        {"shapefile, the disk gone", {"campo.shp", "campo.shx", "campo.dbf"}, false, true},
        {"shapefile, no links, the disk gone", {"campo.shp", "campo.shx", "campo.dbf"}, true, true},
        {"grid and companion, no links", {"lote.pre", "lote.rpt"}, true, false},
    };
    const Guard guard;
    for (const Case& c : cases) {
        const std::vector<std::string> oldBytes = numbered("old", c.names.size());
        const std::vector<std::string> newBytes = numbered("new", c.names.size());
        // The calls of a save that nothing stops, each then failing in turn.
        int calls = 0;
        {
            const std::vector<std::string> paths =
                pathsOf(placeSet(TestEnvironment::makeTempFolder("counted save"), c.names, oldBytes));
            FileReplacement::setCallHook([&](Call kind, const char* path) {
                if (kind == Call::Link && c.linksRefused)
                    return EPERM;
                ++calls;
                return quickSyncs(kind, path);
            });
            ASSERT_TRUE(StoppedSave::saveSet(paths, newBytes));
        }
        int failed = 0;
        for (int failing = 1; failing <= calls; ++failing) {
            const std::string where = std::string(c.what) + ", call " + std::to_string(failing) + " failing";
            const StepFolder step("failing-save");
            const fs::path& folder = step.path();
            const std::vector<fs::path> members = placeSet(folder, c.names, oldBytes);
            int count = 0;
            FileReplacement::setCallHook([&](Call kind, const char* path) {
                if (kind == Call::Link && c.linksRefused)
                    return EPERM;
                ++count;
                if (count == failing || (c.renamesFailOn && count > failing && kind == Call::Rename))
                    return EIO;
                return quickSyncs(kind, path);
            });
            const bool saved = StoppedSave::saveSet(pathsOf(members), newBytes);
            FileReplacement::setCallHook(quickSyncs);
            failed += saved ? 0 : 1;
            if (saved) {
                EXPECT_EQ(contentsOf(members), newBytes) << where;
            } else if (!c.renamesFailOn) {
                EXPECT_EQ(contentsOf(members), oldBytes) << where << ": the save undid itself";
            }
            // What the save could not clean up, or undo, the next start does.
            FileReplacement::recoverFolder(folder.string());
            EXPECT_EQ(contentsOf(members), saved ? newBytes : oldBytes) << where;
            EXPECT_EQ(FileSizeLimit::namesIn(folder.string()), sorted(c.names)) << where;
            if (::testing::Test::HasFailure())
                return;
        }
        // Each member's making, writing, sync and rename fail the save; a lock
        // or a removal that fails does not.
        EXPECT_GE(failed, 4 * static_cast<int>(c.names.size())) << c.what << ", of " << calls << " calls";
    }
}

TEST(ReplacementJournalTest, APlacedMemberWhoseOldFileIsGoneIsAFailureNotAnUndo)
{
    Guard guard;
    const fs::path folder = TestEnvironment::makeTempFolder("aside gone");
    const std::vector<fs::path> members = {folder / "campo.shp", folder / "campo.shx", folder / "campo.dbf"};
    for (std::size_t i = 0; i < members.size(); ++i)
        TestEnvironment::writeFile(members[i], "old " + std::to_string(i));
    ASSERT_EQ(StoppedSave::stopSetHalfWay(pathsOf(members), {"new 0", "new 1", "new 2"}), End::Stopped);
    for (const std::string& name : FileSizeLimit::namesIn(folder.string()))
        if (name.starts_with(".campo.shp.") && name.ends_with(".fieldora-old"))
            fs::remove(folder / name);
    FileReplacement::recoverFolder(folder.string());
    ASSERT_EQ(guard.told.size(), 1u);
    EXPECT_EQ(guard.told[0].outcome, Recovery::Outcome::Failed);
    EXPECT_EQ(guard.told[0].members, std::vector<std::string>{members[0].string()});
    // The new file stays where the old one cannot come back.
    EXPECT_EQ(contentsOf(members), (std::vector<std::string>{"new 0", "old 1", "old 2"}));
    FileReplacement::recoverFolder(folder.string());
    EXPECT_EQ(guard.told.size(), 1u) << "told again";
}

// A state as a failure shows it: each name, the file it names and its first bytes.
std::string described(const CrashStates::Folder& state)
{
    std::string text;
    for (const auto& [name, file] : state.names)
        text += "\n  " + name + " #" + std::to_string(file) + " \"" + state.files.at(file).bytes.substr(0, 24) + "\"";
    return text;
}

// Every state a power cut could leave at any moment of a save, and of the
// start's recovery of each such state: the start after it finds the old set
// or the new one, whole, and nothing left over.
TEST(ReplacementJournalTest, APowerCutAtAnyMomentOfASaveOrItsRecoveryLeavesOneSetWhole)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;
        bool hadOld;
        bool linksRefused;
    };
    const Case cases[] = {
        {"shapefile", {"campo.shp", "campo.shx", "campo.dbf"}, true, false},
        {"shapefile, no links", {"campo.shp", "campo.shx", "campo.dbf"}, true, true},
        {"new shapefile", {"campo.shp", "campo.shx", "campo.dbf"}, false, false},
        {"grid and companion, no links", {"lote.pre", "lote.rpt"}, true, true},
    };
    const Guard guard;
    // The model is of the set's folder. A token is forgotten only once its
    // journal's end is on the disk, so that every state holding a journal
    // had its token still in the user's record: the record keeps them here.
    const std::string record = FileReplacement::recordFiles();
    for (const Case& c : cases) {
        FileReplacement::setCallHook([&](Call kind, const char* path) {
            if (kind == Call::Unlink && fs::path(path).parent_path() == record)
                return FileReplacement::SkipCall;
            return kind == Call::Link && c.linksRefused ? EPERM : quickSyncs(kind, path);
        });
        const std::vector<std::string> oldBytes = numbered("old", c.names.size(), c.hadOld);
        const std::vector<std::string> newBytes = numbered("new", c.names.size());
        const fs::path folder = TestEnvironment::makeTempFolder("power cut");
        const std::vector<fs::path> members = placeSet(folder, c.names, oldBytes);
        const std::set<CrashStates::Folder> cut =
            CrashStates::statesOf(folder, [&] { ASSERT_TRUE(StoppedSave::saveSet(pathsOf(members), newBytes)); });
        std::set<CrashStates::Folder> cutAgain;
        std::size_t checked = 0;
        // After a cut, the start; the start itself cut at any moment, and the
        // start after that.
        auto startOn = [&](const CrashStates::Folder& state, bool cutIt, const std::string& where) {
            const StepFolder step("after-the-cut");
            const fs::path& scratch = step.path();
            CrashStates::materialize(state, scratch);
            if (cutIt) {
                const auto states =
                    CrashStates::statesOf(scratch, [&] { FileReplacement::recoverFolder(scratch.string()); });
                cutAgain.insert(states.begin(), states.end());
            } else {
                FileReplacement::recoverFolder(scratch.string());
            }
            std::vector<fs::path> there;
            for (const std::string& name : c.names)
                there.push_back(scratch / name);
            const std::vector<std::string> now = contentsOf(there);
            EXPECT_TRUE(now == oldBytes || now == newBytes) << c.what << where << ": " << ::testing::PrintToString(now)
                                                            << " after the cut left" << described(state);
            std::vector<std::string> visible;
            for (std::size_t i = 0; i < c.names.size(); ++i)
                if (now[i] != "<none>")
                    visible.push_back(c.names[i]);
            EXPECT_EQ(FileSizeLimit::namesIn(scratch.string()), sorted(visible))
                << c.what << where << ", after the cut left" << described(state);
            ++checked;
        };
        for (const CrashStates::Folder& state : cut) {
            startOn(state, true, "");
            if (::testing::Test::HasFailure())
                return;
        }
        for (const CrashStates::Folder& state : cutAgain) {
            startOn(state, false, ", the start cut too");
            if (::testing::Test::HasFailure())
                return;
        }
        // The model saw the save's steps, not one state.
        EXPECT_GT(cut.size(), 4 * c.names.size()) << c.what;
        RecordProperty(std::string(c.what) + " states", static_cast<int>(checked));
    }
}

TEST(ReplacementJournalTest, WhereNothingCanBeLockedSavesGoOnAndLeaveNoLockFile)
{
    const int errors[] = {ENOLCK, EOPNOTSUPP, EBADF, EINVAL, ENOSYS};
    for (int error : errors) {
        SCOPED_TRACE(std::error_code(error, std::generic_category()).message());
        Guard guard;
        FileReplacement::setCallHook([&](Call kind, const char*) { return kind == Call::Flock ? error : 0; });
        const fs::path folder = TestEnvironment::makeTempFolder("no locks");
        const std::vector<fs::path> set = {folder / "campo.shp", folder / "campo.shx", folder / "campo.dbf"};
        for (const fs::path& m : set)
            TestEnvironment::writeFile(m, "old");
        EXPECT_FALSE(ReplacingFile::saveWhole((folder / "lote.kml").string(), "kml"));
        EXPECT_TRUE(StoppedSave::saveSet(pathsOf(set), {"a", "b", "c"}));
        EXPECT_EQ(TestEnvironment::readFile(folder / "lote.kml"), "kml");
        EXPECT_EQ(contentsOf(set), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(FileSizeLimit::namesIn(folder.string()),
                  (std::vector<std::string>{"campo.dbf", "campo.shp", "campo.shx", "lote.kml"}));

        // A set stopped half way is put back by a read there, not read mixed:
        // the reader looks beside each member.
        FileReplacement::setCallHook({});
        ASSERT_EQ(StoppedSave::stopSetHalfWay(pathsOf(set), {"x", "y", "z"}), End::Stopped);
        FileReplacement::setCallHook([&](Call kind, const char*) { return kind == Call::Flock ? error : 0; });
        for (const fs::path& m : set)
            FileReplacement::recoverBeside(m.string());
        EXPECT_EQ(contentsOf(set), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(FileSizeLimit::namesIn(folder.string()),
                  (std::vector<std::string>{"campo.dbf", "campo.shp", "campo.shx", "lote.kml"}));
    }
}

// Lock files that are no lock of the user's: a FIFO waits for nobody, and
// another user's stale lock in a shared folder blocks nothing.
TEST(ReplacementJournalTest, ALockFileThatCannotBeHeldNeverStopsASave)
{
    const Guard guard;
    const fs::path folder = TestEnvironment::makeTempFolder("odd locks");
    const fs::path target = folder / "lote.kml";
    TestEnvironment::writeFile(target, "old");
    ASSERT_EQ(::mkfifo((folder / ".lote.kml.fieldora-lock").c_str(), 0600), 0);
    EXPECT_EQ(runWithin(10, [&] { return ReplacingFile::saveWhole(target.string(), "new") ? 1 : 0; }), 0)
        << "the save hung or failed";
    EXPECT_EQ(TestEnvironment::readFile(target), "new");
    EXPECT_TRUE(fs::is_fifo(folder / ".lote.kml.fieldora-lock"));

    if (::geteuid() != 0)
        GTEST_SKIP() << "only the administrator can make another user's lock and save as a third";
    const fs::path shared = TestEnvironment::makeTempFolder("shared");
    shareFolder(shared);
    const fs::path lock = shared / ".campo.kml.fieldora-lock";
    TestEnvironment::writeFile(lock, "");
    ASSERT_EQ(::chown(lock.c_str(), OtherUser, OtherUser), 0);
    fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write);
    const int answer = runWithin(10, [&] {
        if (::setgid(OtherUser - 1) != 0 || ::setuid(OtherUser - 1) != 0)
            return 3;
        return ReplacingFile::saveWhole((shared / "campo.kml").string(), "mine") ? 1 : 0;
    });
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(TestEnvironment::readFile(shared / "campo.kml"), "mine");
    EXPECT_TRUE(fs::exists(lock)) << "another user's file is theirs";
}

TEST(ReplacementJournalTest, ASetWhoseMembersLieInTwoFoldersIsRefusedAndKept)
{
    const Guard guard;
    const fs::path folder = TestEnvironment::makeTempFolder("split");
    TestEnvironment::writeFile(folder / "other" / "campo.shx", "old shx");
    fs::create_symlink("other/campo.shx", folder / "campo.shx");
    const std::vector<fs::path> set = {folder / "campo.shp", folder / "campo.shx", folder / "campo.dbf"};
    TestEnvironment::writeFile(set[0], "old shp");
    TestEnvironment::writeFile(set[2], "old dbf");
    ReplacingFile shp(set[0].string()), shx(set[1].string()), dbf(set[2].string());
    for (ReplacingFile* f : {&shp, &shx, &dbf})
        f->write("new");
    EXPECT_FALSE(ReplacingFile::commitAll({&shp, &shx, &dbf}));
    EXPECT_EQ(shp.error(), ReplacementError::SplitFolders);
    EXPECT_EQ(contentsOf(set), (std::vector<std::string>{"old shp", "old shx", "old dbf"}));
    EXPECT_TRUE(fs::is_symlink(set[1]));
    EXPECT_EQ(FileSizeLimit::namesIn(folder.string()),
              (std::vector<std::string>{"campo.dbf", "campo.shp", "campo.shx", "other"}));
    EXPECT_EQ(FileSizeLimit::namesIn((folder / "other").string()), std::vector<std::string>{"campo.shx"});
}

// The user is told when the recovery is over and its locks are released, so
// that a message left open holds up no other save.
TEST(ReplacementJournalTest, TheUserIsToldOnceTheLocksAreReleased)
{
    const fs::path folder = TestEnvironment::makeTempFolder("told after");
    const std::vector<fs::path> set = {folder / "campo.shp", folder / "campo.shx", folder / "campo.dbf"};
    for (const fs::path& m : set)
        TestEnvironment::writeFile(m, "old");
    ASSERT_EQ(StoppedSave::stopSetHalfWay(pathsOf(set), {"x", "y", "z"}), End::Stopped);
    std::vector<std::string> namesWhenTold;
    int notices = 0;
    FileReplacement::setRecoveryNotice([&](const std::vector<Recovery>&) {
        ++notices;
        namesWhenTold = FileSizeLimit::namesIn(folder.string());
    });
    FileReplacement::recoverFolder(folder.string());
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(namesWhenTold, (std::vector<std::string>{"campo.dbf", "campo.shp", "campo.shx"}));

    // Many journals that cannot be obeyed are one notice, not one each.
    std::size_t told = 0;
    FileReplacement::setRecoveryNotice([&](const std::vector<Recovery>& rs) {
        ++notices;
        told += rs.size();
    });
    for (int i = 0; i < 300; ++i)
        TestEnvironment::writeFile(folder / (".lote" + std::to_string(i) + ".pre.abcdefgh.fieldora-journal"),
                                   "damaged");
    FileReplacement::recoverFolder(folder.string());
    FileReplacement::setRecoveryNotice({});
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(told, 300u);
}

} // namespace
