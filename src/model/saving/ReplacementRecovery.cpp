#include "model/saving/ReplacementRecovery.h"

#include "model/saving/ReplacementCalls.h"
#include "model/saving/ReplacementLocks.h"
#include "model/saving/ReplacementNames.h"
#include "model/saving/ReplacementNotices.h"
#include "model/saving/ReplacementRecord.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>
#include <utility>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplacement {

namespace {

// The folders where a journal that cannot be obeyed kept leftovers.
std::set<std::string>& blockedFolders()
{
    static std::set<std::string> folders;
    return folders;
}

// The user's journals this process could neither finish nor undo, which a
// later whole save of their members retires.
std::set<std::string>& failedJournals()
{
    static std::set<std::string> journals;
    return journals;
}

// Removes a file of the recovery, the first failure kept in error.
void removeFile(const std::string& path, std::error_code& error)
{
    errno = 0;
    if (calls::unlink(path.c_str()) != 0 && errno != ENOENT && !error)
        error = systemError();
}

// Moves the file under the member's name to a hidden name of the recovery's
// own and answers that name when the file moved is the one its save made.
// One that is not goes back under the member's name (unless a file took it
// meanwhile) and answers "": only the file itself is looked at, never the
// name, which anyone who may write the folder can change between a look and
// a step.
std::string moveAwayIfNew(const JournalMember& m, std::error_code& error)
{
    std::string away = newFileName(m.target);
    const int fd = ::open(m.target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    errno = 0;
    if (calls::renameNoReplace(m.target.c_str(), away.c_str()) != 0) {
        error = systemError();
        ::close(fd);
        return {};
    }
    struct stat open {};
    struct stat moved {};
    const bool same = ::fstat(fd, &open) == 0 && ::lstat(away.c_str(), &moved) == 0 && open.st_dev == moved.st_dev &&
                      open.st_ino == moved.st_ino;
    const std::optional<FileProof> proof = same ? proofOfOpen(fd) : std::nullopt;
    ::close(fd);
    if (proof && *proof == m.made)
        return away;
    calls::renameNoReplace(away.c_str(), m.target.c_str());
    return {};
}

// What going back does to one member, judged by what its own steps left
// first (rule 6 of README.md), and by the files' content where they cannot tell.
enum class Undo {
    Nothing, // its name holds its old file, or nothing as before
    PutBack, // its old file, kept aside, goes back under its empty name
    Replace, // its name's new file goes and its old file comes back
    Free,    // its name's new file goes: it had none before
    Lost,    // its old file is gone where it would have to come back
    Changed, // a file the save did not make took its name
};

Undo undoOf(const JournalMember& m)
{
    const bool hadOld = !m.aside.empty();
    const bool asideThere = hadOld && isPlainFile(m.aside);
    if (newFileWaits(m)) {
        // Never renamed over: where links are refused its old file itself
        // was moved aside, and else its name holds it still.
        if (exists(m.target))
            return Undo::Nothing;
        if (asideThere)
            return Undo::PutBack;
        return hadOld ? Undo::Lost : Undo::Nothing;
    }
    if (holdsOldFile(m))
        return Undo::Nothing;
    if (!exists(m.target)) {
        if (asideThere)
            return Undo::PutBack;
        return hadOld ? Undo::Lost : Undo::Nothing;
    }
    if (!holdsNewFile(m)) {
        // Where the old file is gone, an earlier undo already put it back.
        return asideThere ? Undo::Changed : Undo::Nothing;
    }
    if (hadOld && !asideThere)
        return Undo::Lost;
    return hadOld ? Undo::Replace : Undo::Free;
}

// Whether the step is one a copy of the journal away from its folder may take
// (rule 2): a file goes under a member's name only when proven the save's
// old file, and a name is freed only of the file proven the save's new one,
// which moveAwayIfNew proves on the file itself.
bool provenAway(const JournalMember& m, Undo undo)
{
    switch (undo) {
    case Undo::Nothing:
    case Undo::Free: return true;
    case Undo::PutBack:
    case Undo::Replace: return asideIsOld(m);
    case Undo::Lost:
    case Undo::Changed: break;
    }
    return false;
}

// The member's name given back to its old file, or freed where it had none.
// Answers the system's error of a step that failed; a member that cannot be
// put back as it was goes into unrestored, the first reason into why.
std::error_code restoreMember(const JournalMember& m, std::vector<std::string>& unrestored, std::error_code& why,
                              bool& namesChanged)
{
    auto cannot = [&](std::error_code reason) {
        unrestored.push_back(m.target);
        if (!why)
            why = reason;
        return std::error_code();
    };
    errno = 0;
    switch (undoOf(m)) {
    case Undo::Nothing: return {};
    case Undo::Lost: return cannot(std::make_error_code(std::errc::no_such_file_or_directory));
    case Undo::Changed: return cannot(ReplacementError::MemberChanged);
    case Undo::PutBack:
        if (calls::renameNoReplace(m.aside.c_str(), m.target.c_str()) != 0)
            return systemError();
        namesChanged = true;
        return {};
    case Undo::Replace:
    case Undo::Free: break;
    }
    std::error_code error;
    const std::string away = moveAwayIfNew(m, error);
    if (error)
        return error;
    if (away.empty())
        return m.aside.empty() ? std::error_code() : cannot(ReplacementError::MemberChanged);
    namesChanged = true;
    errno = 0;
    if (!m.aside.empty() && calls::renameNoReplace(m.aside.c_str(), m.target.c_str()) != 0)
        return systemError();
    // The new file under the recovery's name is a leftover of no journal
    // where this removal fails or a power cut loses it.
    removeFile(away, error);
    return error;
}

Recovery goForward(const std::string& journalPath, const Journal& journal, const std::string& first)
{
    // The folder was synced after the last rename, so the new members stand on
    // the disk before any old one goes. An old member whose removal a power
    // cut loses is a leftover of no journal, which the next look removes.
    std::error_code error;
    std::string failed;
    for (const JournalMember& m : journal.members) {
        if (!m.aside.empty() && isPlainFile(m.aside)) {
            removeFile(m.aside, error);
            if (error && failed.empty())
                failed = m.aside;
        }
    }
    if (error)
        return {Recovery::Outcome::NotRemoved, failed, error};
    removeFile(journalPath, error);
    if (error)
        return {Recovery::Outcome::NotRemoved, journalPath, error};
    syncFolder(folderOf(journalPath));
    // Only once the journal is gone for good: a token forgotten first could
    // leave a journal a power cut kept that nothing obeys.
    forgetToken(journal.token, journalPath);
    return {Recovery::Outcome::Finished, first, {}};
}

Recovery goBack(const std::string& journalPath, const Journal& journal, const std::string& first, bool& namesChanged)
{
    std::error_code error;
    std::error_code why;
    std::vector<std::string> unrestored;
    for (auto it = journal.members.rbegin(); it != journal.members.rend(); ++it)
        if (const std::error_code e = restoreMember(*it, unrestored, why, namesChanged); e && !error)
            error = e;
    std::reverse(unrestored.begin(), unrestored.end());
    const std::string folder = folderOf(journalPath);
    // Every old member is back on the disk before the journal goes, and the
    // journal before any new file or copy aside: while it stands, a member
    // whose temporary is gone was renamed over, not cleared away after an undo
    // (rule 7).
    syncFolder(folder);
    if (error)
        return {Recovery::Outcome::Failed, first, error, unrestored};
    // A member that cannot be put back keeps the journal, which keeps what is
    // left of its set from being taken for leftovers.
    if (!unrestored.empty())
        return {Recovery::Outcome::Failed, first, why, unrestored};
    removeFile(journalPath, error);
    if (error)
        return {Recovery::Outcome::NotRemoved, journalPath, error};
    syncFolder(folder);
    forgetToken(journal.token, journalPath);
    // The set stands whole: what is left is the save's own, its new files
    // and the copies it kept aside of names it never replaced or whose old
    // files came back (or the user's since). What a kill leaves of them is a
    // leftover of no journal. A copy away from its folder removes only what
    // it proves the save's new files, and old ones its names hold as well.
    std::string failed;
    const auto clearAway = [&](const std::string& file) {
        removeFile(file, error);
        if (error && failed.empty())
            failed = file;
    };
    for (const JournalMember& m : journal.members) {
        if (journal.home ? isPlainFile(m.temporary) : newFileWaits(m))
            clearAway(m.temporary);
        if (!m.aside.empty() && (journal.home ? isPlainFile(m.aside) : asideIsOld(m) && holdsOldFile(m)))
            clearAway(m.aside);
    }
    syncFolder(folder);
    if (error)
        return {Recovery::Outcome::NotRemoved, failed, error};
    return {Recovery::Outcome::Undone, first, {}};
}

// The way the files on the disk say: back while a new file is still under its
// temporary name, or while none took its name; forward once every member's
// name holds its new file. Where some names hold their new files and the
// others their old ones (or nothing, their old files aside), with no new
// file left to place, going back is the way that makes the set whole again,
// when every old file it needs is there. A name that holds a file neither
// the save nor the old set had decides nothing.
Journal::Way wayOnTheDisk(const Journal& journal)
{
    bool waiting = false;
    bool allPlaced = true;
    bool nonePlaced = true;
    bool wholeBack = true;
    for (const JournalMember& m : journal.members) {
        waiting = waiting || newFileWaits(m);
        const bool placed = holdsNewFile(m);
        allPlaced = allPlaced && placed;
        nonePlaced = nonePlaced && !placed;
        const bool asideThere = m.aside.empty() || isPlainFile(m.aside);
        wholeBack = wholeBack && asideThere && (placed || !exists(m.target) || holdsOldFile(m));
    }
    if (waiting || nonePlaced)
        return Journal::Way::Back;
    if (allPlaced)
        return Journal::Way::Forward;
    return wholeBack ? Journal::Way::Back : Journal::Way::Undecided;
}

Journal::Way wayOf(const Journal& journal)
{
    return journal.way != Journal::Way::Undecided ? journal.way : wayOnTheDisk(journal);
}

// Goes the way given, else the one the files on the disk say; namesChanged
// tells whether a member's name was given another file.
Recovery settleWay(const std::string& journalPath, Journal& journal, Journal::Way way, bool& namesChanged)
{
    const std::string first = journal.members.empty() ? journalPath : journal.members.front().target;
    if (way == Journal::Way::Undecided)
        way = wayOf(journal);
    if (way == Journal::Way::Undecided) {
        // No new file is left to place, and a member does not hold the one
        // its save made: the set was changed since, and is left as it is.
        std::vector<std::string> changed;
        for (const JournalMember& m : journal.members)
            if (!holdsNewFile(m))
                changed.push_back(m.target);
        return {Recovery::Outcome::Failed, first, ReplacementError::MemberChanged, changed};
    }
    if (journal.way != way) {
        // The files the way was chosen by are on the disk before the choice:
        // a journal going forward must never outlive the renames it counts on.
        syncFolder(folderOf(journalPath));
        Journal decided = journal;
        decided.way = way;
        if (const std::error_code error = writeJournal(journalPath, decided)) {
            // Going back is safe unwritten too, on a disk that takes no
            // more: a temporary is left until every old member is back, and
            // then no name holds its new file, so the next look goes back as
            // well. The user has the old set at once.
            if (way == Journal::Way::Forward)
                return {Recovery::Outcome::Failed, first, error};
        } else {
            journal.way = way;
        }
    }
    return way == Journal::Way::Forward ? goForward(journalPath, journal, first)
                                        : goBack(journalPath, journal, first, namesChanged);
}

// Whether every step of the way is one a copy away from its folder may take.
// Going back, the folder must also be a copy of the save's own, which holds
// a file of the save's under a hidden name of it: names that merely hold the
// save's new bytes may be the user's copies of what it wrote.
bool provenAway(const Journal& journal, Journal::Way way)
{
    const auto& members = journal.members;
    switch (way) {
    case Journal::Way::Back:
        return std::any_of(members.begin(), members.end(),
                           [](const JournalMember& m) { return newFileWaits(m) || asideIsOld(m); }) &&
               std::all_of(members.begin(), members.end(),
                           [](const JournalMember& m) { return provenAway(m, undoOf(m)); });
    case Journal::Way::Forward:
        // Every name holds its new file; an old one goes only when proven the
        // save's.
        return std::all_of(members.begin(), members.end(), [](const JournalMember& m) {
            return m.aside.empty() || !isPlainFile(m.aside) || asideIsOld(m);
        });
    case Journal::Way::Undecided: break;
    }
    return false;
}

// The hidden files of a journal's set that stand: its new files still waiting
// and the old ones kept aside.
void hiddenFilesOf(const Journal& journal, Recovery& recovery)
{
    for (const JournalMember& m : journal.members) {
        recovery.members.push_back(m.target);
        if (isPlainFile(m.temporary))
            recovery.newFiles.push_back(m.temporary);
        if (!m.aside.empty() && isPlainFile(m.aside))
            recovery.oldFiles.push_back(m.aside);
    }
}

// What the user is told of a journal left as it is: why, and for one of the
// program's form, which set it is of and where that set's new files and
// the old ones kept aside stand.
Recovery leftRecovery(const std::string& path, const std::error_code& reason, const std::optional<Journal>& seen)
{
    Recovery left{Recovery::Outcome::Left, path, reason};
    if (seen)
        hiddenFilesOf(*seen, left);
    return left;
}

// A key without its last extension: the set a journal that cannot be read
// belongs to, by its first member's name.
std::string stemOf(const std::string& key)
{
    const std::size_t dot = key.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? key : key.substr(0, dot);
}

// The locks of every member, without waiting: a set whose save is under way
// is left to it.
bool lockMembers(const std::vector<JournalMember>& members, std::vector<std::string>& taken)
{
    for (const JournalMember& m : members) {
        const std::string lock = lockName(m.target);
        if (std::find(taken.begin(), taken.end(), lock) != taken.end())
            continue;
        if (takeLock(lock, false))
            return false;
        taken.push_back(lock);
    }
    return true;
}

// The journal and every file it names, as they stand: what a failure told
// once is about.
std::vector<std::string> filesOf(const std::string& journalPath, const Journal& journal)
{
    std::vector<std::string> files{journalPath};
    for (const JournalMember& m : journal.members)
        for (const std::string* file : {&m.target, &m.temporary, &m.aside})
            if (!file->empty())
                files.push_back(*file);
    return files;
}

// Settles one of this user's journals, unless its save is under way; false
// when it is a copy away from its folder whose steps its files cannot prove,
// which keeps its set's leftovers.
bool recoverJournal(const std::string& journalPath, JournalRead& read, std::vector<Recovery>& list)
{
    Journal& journal = *read.journal;
    // One of this process's own saves under way.
    if (std::any_of(journal.members.begin(), journal.members.end(),
                    [](const JournalMember& m) { return isLiveTemporary(m.temporary); }))
        return true;
    std::vector<std::string> taken;
    std::optional<Recovery> settled;
    bool namesChanged = false;
    bool proven = true;
    if (lockMembers(journal.members, taken)) {
        const Journal::Way way = wayOf(journal);
        proven = journal.home || provenAway(journal, way);
        if (proven)
            settled = settleWay(journalPath, journal, way, namesChanged);
    }
    for (const std::string& lock : taken)
        releaseLock(lock);
    if (!proven) {
        tellOnce(list, leftRecovery(journalPath, ReplacementError::JournalAway, journal), {journalPath});
        return false;
    }
    if (!settled)
        return true;
    const Recovery::Outcome outcome = settled->outcome;
    if (outcome == Recovery::Outcome::Failed)
        failedJournals().insert(journalPath);
    else
        failedJournals().erase(journalPath);
    if (outcome == Recovery::Outcome::Failed)
        tellOnce(list, std::move(*settled), filesOf(journalPath, journal));
    else if (journal.home || outcome == Recovery::Outcome::NotRemoved || namesChanged)
        tell(list, std::move(*settled));
    return true;
}

// Removes a temporary or set-aside file that no journal names and no save
// under way is writing.
void removeLeftover(const std::string& folder, const std::string& path, const std::string& key,
                    std::vector<Recovery>& list)
{
    if (isLiveTemporary(path) || !isOwnPlainFile(path))
        return;
    const std::string lock = lockNameOfKey(folder, key);
    if (takeLock(lock, false))
        return;
    std::error_code error;
    removeFile(path, error);
    if (error)
        tellOnce(list, {Recovery::Outcome::NotRemoved, path, error});
    releaseLock(lock);
}

// Hands visit(path, key, read) each journal among the names of folder that is
// there, in the names' order, while it answers true.
template <class Visit>
void forEachJournal(const std::string& folder, const std::vector<std::string>& names, Visit visit)
{
    for (const std::string& name : names) {
        const auto leftover = leftoverOf(name);
        if (!leftover || leftover->kind != Leftover::Kind::Journal)
            continue;
        const std::string path = inFolder(folder, name);
        JournalRead read = readJournal(path);
        if (!read.gone && !visit(path, leftover->key, read))
            return;
    }
}

// What a folder's journals name, so that their files are left to them.
std::set<std::string> namedByJournals(const std::string& folder, const std::vector<std::string>& names)
{
    std::set<std::string> named;
    forEachJournal(folder, names, [&](const std::string&, const std::string&, const JournalRead& read) {
        if (read.journal)
            for (const JournalMember& m : read.journal->members) {
                named.insert(m.temporary);
                named.insert(m.aside);
            }
        return true;
    });
    return named;
}

// Recovers the journals of folder for which concerns() holds, then removes
// the leftovers of the keys for which wanted() holds. A journal that cannot
// be obeyed, or whose save still runs elsewhere, keeps the leftovers of the
// sets it names (of its own set's name, where nothing of it can be read):
// they may be the only copies of a set's files. liveSave, when given, tells
// whether a journal of a save still running elsewhere is of those concerned.
template <class Concerns, class Wanted>
std::vector<Recovery> recoverIn(const std::string& folder, Concerns concerns, Wanted wanted, bool* liveSave = nullptr)
{
    const NoticeBatch batch;
    std::vector<Recovery> list;
    std::set<std::string> heldKeys;
    std::set<std::string> heldStems;
    auto holdTheSet = [&](const Journal& journal) {
        for (const JournalMember& m : journal.members)
            heldKeys.insert(keyOf(fileNameOf(m.target)));
    };
    forEachJournal(folder, entriesOf(folder), [&](const std::string& path, const std::string& key, JournalRead& read) {
        if (!read.journal) {
            if (read.seen)
                holdTheSet(*read.seen);
            else
                heldStems.insert(stemOf(key));
            if (wanted(key))
                tellOnce(list, leftRecovery(path, read.left, read.seen), {path});
        } else if (runsElsewhere(read.journal->writer)) {
            // Another instance's save, under way where nothing could lock:
            // not stopped, so nothing to tell.
            holdTheSet(*read.journal);
            if (liveSave && concerns(read.journal->members))
                *liveSave = true;
        } else if (concerns(read.journal->members) && !recoverJournal(path, read, list)) {
            holdTheSet(*read.journal);
        }
        return true;
    });
    if (heldKeys.empty() && heldStems.empty())
        blockedFolders().erase(folder);
    else
        blockedFolders().insert(folder);
    const std::vector<std::string> names = entriesOf(folder);
    const std::set<std::string> named = namedByJournals(folder, names);
    for (const std::string& name : names) {
        const auto leftover = leftoverOf(name);
        if (!leftover || !wanted(leftover->key) || heldKeys.count(leftover->key) ||
            heldStems.count(stemOf(leftover->key)))
            continue;
        const std::string path = inFolder(folder, name);
        if (leftover->kind == Leftover::Kind::New || leftover->kind == Leftover::Kind::Old) {
            if (!named.count(path))
                removeLeftover(folder, path, leftover->key, list);
        } else if (leftover->kind == Leftover::Kind::Lock) {
            removeStaleLock(path);
        }
    }
    return list;
}

bool namesMember(const Journal& journal, const std::string& name)
{
    return std::any_of(journal.members.begin(), journal.members.end(),
                       [&](const JournalMember& m) { return fileNameOf(m.target) == name; });
}

std::string userName(uid_t uid)
{
    std::array<char, 4096> buffer{};
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::to_string(uid);
}

// Whether a journal read may tell a reader that its set is mixed (rule 4):
// one of this user's saves, or another user's save of that user's own files.
bool tellsTheSet(const JournalRead& read)
{
    if (read.journal)
        return true;
    if (!read.seen || read.left != ReplacementError::JournalForeign || read.owner == ::geteuid())
        return false;
    return std::all_of(read.seen->members.begin(), read.seen->members.end(), [&](const JournalMember& m) {
        struct stat st {};
        return ::lstat(m.target.c_str(), &st) != 0 || st.st_uid == read.owner;
    });
}

// The set's names as its journal's members' files tell them: mixed when some
// hold their new files and the others their old ones, or one lacks its file
// while its old one waits aside.
std::optional<MixedSet> mixedAtTheNames(const Journal& journal)
{
    MixedSet set;
    bool someNew = false;
    bool someOld = false;
    bool lacking = false;
    for (const JournalMember& m : journal.members) {
        set.members.push_back(m.target);
        const bool waits = newFileWaits(m);
        const bool there = exists(m.target);
        const bool asideThere = !m.aside.empty() && isPlainFile(m.aside);
        const bool isNew = !waits && holdsNewFile(m);
        const bool isOld = waits ? there || m.aside.empty() : holdsOldFile(m) || (!there && m.aside.empty());
        someNew = someNew || (isNew && !isOld);
        someOld = someOld || (isOld && !isNew);
        lacking = lacking || (!there && asideThere);
        if (isNew)
            set.newFiles.push_back(m.target);
        else if (waits)
            set.newFiles.push_back(m.temporary);
        if (isOld && there)
            set.oldFiles.push_back(m.target);
        else if (asideThere)
            set.oldFiles.push_back(m.aside);
    }
    if (!lacking && !(someNew && someOld))
        return std::nullopt;
    return set;
}

} // namespace

Recovery settle(const std::string& journalPath, Journal& journal, Journal::Way way)
{
    bool namesChanged = false;
    return settleWay(journalPath, journal, way, namesChanged);
}

Recovery finishForward(const std::string& journalPath, const Journal& journal)
{
    return goForward(journalPath, journal, journal.members.empty() ? journalPath : journal.members.front().target);
}

void sweepAfterWholeSet(const std::vector<std::string>& targets)
{
    if (targets.empty())
        return;
    const std::string folder = folderOf(targets.front());
    const std::string firstKey = keyOf(fileNameOf(targets.front()));
    std::set<std::string> names;
    std::set<std::string> keys;
    for (const std::string& target : targets) {
        names.insert(fileNameOf(target));
        keys.insert(keyOf(fileNameOf(target)));
    }
    const bool blocked = blockedFolders().count(folder) != 0;
    // A journal of the user's that names these members was looked at by the
    // save's own start: only one it could not settle is left to retire.
    if (!blocked && std::none_of(failedJournals().begin(), failedJournals().end(),
                                 [&](const std::string& journal) { return folderOf(journal) == folder; }))
        return;
    std::vector<Recovery> list;
    forEachJournal(
        folder, entriesOf(folder), [&](const std::string& path, const std::string& key, const JournalRead& read) {
            if (read.journal && !runsElsewhere(read.journal->writer) &&
                std::all_of(read.journal->members.begin(), read.journal->members.end(),
                            [&](const JournalMember& m) { return names.count(fileNameOf(m.target)) != 0; })) {
                // An earlier save of these names that stopped and could not be
                // settled: this save replaced every member it named, so that what
                // it kept is of no set any more (rule 9).
                std::error_code error;
                for (const JournalMember& m : read.journal->members)
                    for (const std::string* file : {&m.temporary, &m.aside})
                        if (!file->empty() && isOwnPlainFile(*file))
                            removeFile(*file, error);
                if (!error)
                    removeFile(path, error);
                syncFolder(folder);
                if (error) {
                    tellOnce(list, {Recovery::Outcome::NotRemoved, path, error});
                } else {
                    failedJournals().erase(path);
                    forgetToken(read.journal->token, path);
                }
            } else if (blocked && key == firstKey && read.left == ReplacementError::JournalDamaged &&
                       isOwnPlainFile(path)) {
                // A damaged journal of this set speaks of a set that is no more.
                std::error_code error;
                removeFile(path, error);
                if (error)
                    tellOnce(list, {Recovery::Outcome::NotRemoved, path, error});
            }
            return true;
        });
    // Elsewhere the reads and saves of the members removed their leftovers already.
    if (!blocked)
        return;
    const std::vector<std::string> entries = entriesOf(folder);
    const std::set<std::string> named = namedByJournals(folder, entries);
    for (const std::string& entry : entries) {
        const auto leftover = leftoverOf(entry);
        if (leftover && (leftover->kind == Leftover::Kind::New || leftover->kind == Leftover::Kind::Old) &&
            keys.count(leftover->key) && !named.count(inFolder(folder, entry)))
            removeLeftover(folder, inFolder(folder, entry), leftover->key, list);
    }
}

std::vector<Recovery> recoverFolder(const std::string& folder)
{
    return recoverIn(
        folder, [](const std::vector<JournalMember>&) { return true; }, [](const std::string&) { return true; });
}

std::vector<Recovery> recoverBeside(const std::string& path, bool* liveSave)
{
    const std::string target = followLinks(path);
    const std::string folder = folderOf(target);
    const std::string name = fileNameOf(target);
    const std::string key = keyOf(name);
    return recoverIn(
        folder,
        [&](const std::vector<JournalMember>& members) {
            return std::any_of(members.begin(), members.end(),
                               [&](const JournalMember& m) { return fileNameOf(m.target) == name; });
        },
        [&](const std::string& leftoverKey) { return leftoverKey == key; }, liveSave);
}

std::vector<Recovery> recoverBeside(const std::string& path)
{
    return recoverBeside(path, nullptr);
}

std::optional<MixedSet> mixedSetOf(const std::string& path)
{
    const std::string target = followLinks(path);
    const std::string folder = folderOf(target);
    const std::string name = fileNameOf(target);
    std::optional<MixedSet> mixed;
    forEachJournal(folder, entriesOf(folder), [&](const std::string&, const std::string&, const JournalRead& read) {
        const std::optional<Journal>& journal = read.journal ? read.journal : read.seen;
        if (journal && namesMember(*journal, name) && tellsTheSet(read) && (mixed = mixedAtTheNames(*journal)))
            mixed->owner = userName(read.owner);
        return !mixed;
    });
    return mixed;
}

} // namespace FileReplacement
