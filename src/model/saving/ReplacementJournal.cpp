#include "model/saving/ReplacementJournal.h"

#include "model/saving/ReplacementCalls.h"
#include "model/saving/ReplacementLocks.h"
#include "model/saving/ReplacementNames.h"
#include "model/saving/ReplacementRecord.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplacement {

namespace {

constexpr std::string_view Heading = "fieldora-journal 3\n";
// The journals of the versions before the token, read for the telling only.
constexpr std::string_view TokenlessHeading = "fieldora-journal 2\n";
constexpr std::string_view Ending = "end\n";
// The program's sets have two or three members, and a journal of the most
// members with the longest names stays well within these.
constexpr std::size_t MaxMembers = 16;
constexpr std::size_t MaxJournalBytes = 16384;
constexpr int NameAttempts = 100;

struct Notices {
    RecoveryNotice notice;
    ReasonWording wording;
    int depth = 0;
    std::vector<Recovery> pending;
    // The journals and leftovers already told as left or failed, as they were then.
    std::set<std::string> told;
    // The journals told as left in this batch, for the record to remember
    // across starts.
    std::vector<std::string> toldToRemember;
    // The folders where a journal that cannot be obeyed kept leftovers.
    std::set<std::string> blocked;
};

Notices& notices()
{
    static Notices state;
    return state;
}

void deliver()
{
    Notices& n = notices();
    if (!n.toldToRemember.empty()) {
        std::vector<std::string> keys;
        keys.swap(n.toldToRemember);
        rememberTold(keys);
    }
    if (n.pending.empty())
        return;
    std::vector<Recovery> all;
    all.swap(n.pending);
    if (!n.notice)
        return;
    try {
        n.notice(all);
    } catch (...) {
        // A notice that fails to show loses only the telling; the files stand.
    }
}

bool isPlainFile(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A leftover of the user's own: a plain file, not another user's in a shared
// folder (which is theirs to remove).
bool isOwnPlainFile(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// A field as its length, a blank, its bytes and a line end: names may hold
// any byte but "/" and NUL, line ends and blanks included.
void putField(std::string& out, std::string_view field)
{
    out += std::to_string(field.size());
    out += ' ';
    out += field;
    out += '\n';
}

bool takeField(std::string_view& in, std::string& field)
{
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(in.data(), in.data() + in.size(), length);
    if (error != std::errc() || end == in.data())
        return false;
    in.remove_prefix(static_cast<std::size_t>(end - in.data()));
    // The blank, the bytes and the line end, counted without overflow.
    if (in.empty() || in.front() != ' ' || length > in.size() || in.size() - length < 2 || in[length + 1] != '\n')
        return false;
    field.assign(in.substr(1, length));
    in.remove_prefix(length + 2);
    return true;
}

bool takeNumber(std::string_view& in, std::int64_t& value)
{
    const auto [end, error] = std::from_chars(in.data(), in.data() + in.size(), value);
    if (error != std::errc() || end == in.data())
        return false;
    in.remove_prefix(static_cast<std::size_t>(end - in.data()));
    return true;
}

std::string proofText(const FileProof& p)
{
    return std::to_string(p.size) + ' ' + p.hash;
}

bool isHexDigits(std::string_view s, std::size_t digits)
{
    return s.size() == digits &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool parseProof(std::string_view text, FileProof& p)
{
    if (!takeNumber(text, p.size) || p.size < 0 || text.empty() || text.front() != ' ')
        return false;
    text.remove_prefix(1);
    if (!isHexDigits(text, HashDigits))
        return false;
    p.hash.assign(text);
    return true;
}

// The stamp of a journal of the versions before the token: its size, seconds
// and nanoseconds, read only to be told.
bool parseOldStamp(std::string_view text)
{
    std::int64_t value = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (text.empty() || text.front() != ' ')
                return false;
            text.remove_prefix(1);
        }
        if (!takeNumber(text, value))
            return false;
    }
    return text.empty();
}

constexpr std::string_view wayText(Journal::Way way)
{
    switch (way) {
    case Journal::Way::Back: return "back";
    case Journal::Way::Forward: return "forward";
    case Journal::Way::Undecided: break;
    }
    return "undecided";
}

bool parseWay(std::string_view text, Journal::Way& way)
{
    for (Journal::Way w : {Journal::Way::Undecided, Journal::Way::Back, Journal::Way::Forward})
        if (text == wayText(w)) {
            way = w;
            return true;
        }
    return false;
}

// A name of a folder entry, no path.
bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Whether name is the hidden name of the given kind that belongs to target.
bool isOwnHiddenName(const std::string& name, Leftover::Kind kind, const std::string& target)
{
    if (!isPlainName(name))
        return false;
    const std::optional<Leftover> leftover = leftoverOf(name);
    return leftover && leftover->kind == kind && leftover->key == keyOf(target);
}

// The text of a journal up to its seal: the token's name, the writer, the
// way and the members by their names alone, all in the journal's folder.
std::string sealedPart(const Journal& journal)
{
    std::string text(Heading);
    putField(text, journal.token);
    putField(text, identityText(journal.writer));
    putField(text, wayText(journal.way));
    putField(text, std::to_string(journal.members.size()));
    for (const JournalMember& m : journal.members) {
        putField(text, fileNameOf(m.target));
        putField(text, fileNameOf(m.temporary));
        putField(text, m.aside.empty() ? std::string() : fileNameOf(m.aside));
        putField(text, proofText(m.made));
    }
    return text;
}

// The text of a journal, as written: sealed with its secret.
std::string journalText(const Journal& journal)
{
    std::string text = sealedPart(journal);
    putField(text, sealOf(journal.secret, text));
    text += Ending;
    return text;
}

// What a journal's text holds, before anything of it is trusted.
struct ParsedJournal {
    Journal journal;
    bool tokenless = false;  // a journal of an older version
    std::string_view sealed; // the text the seal is of
    std::string seal;
};

std::error_code parseText(std::string_view text, ParsedJournal& parsed)
{
    const std::error_code damaged = ReplacementError::JournalDamaged;
    std::string_view rest = text;
    Journal& journal = parsed.journal;
    std::string field;
    if (rest.substr(0, Heading.size()) == Heading) {
        rest.remove_prefix(Heading.size());
        if (!takeField(rest, journal.token) || !takeField(rest, field))
            return damaged;
        const std::optional<ProcessIdentity> writer = identityFromText(field);
        if (!writer)
            return damaged;
        journal.writer = *writer;
    } else if (rest.substr(0, TokenlessHeading.size()) == TokenlessHeading) {
        rest.remove_prefix(TokenlessHeading.size());
        parsed.tokenless = true;
    } else {
        return damaged;
    }
    if (!takeField(rest, field) || !parseWay(field, journal.way))
        return damaged;
    std::size_t count = 0;
    if (!takeField(rest, field) ||
        std::from_chars(field.data(), field.data() + field.size(), count).ec != std::errc() || count > MaxMembers)
        return damaged;
    for (std::size_t i = 0; i < count; ++i) {
        JournalMember m;
        if (!takeField(rest, m.target) || !takeField(rest, m.temporary) || !takeField(rest, m.aside) ||
            !takeField(rest, field) || !(parsed.tokenless ? parseOldStamp(field) : parseProof(field, m.made)))
            return damaged;
        journal.members.push_back(std::move(m));
    }
    parsed.sealed = text.substr(0, text.size() - rest.size());
    if (!parsed.tokenless && !takeField(rest, parsed.seal))
        return damaged;
    if (rest != Ending)
        return damaged;
    return {};
}

// The members of a journal's text, or why it is none the program obeys: the
// journal to obey in read.journal, else the reason in read.left and, for a
// journal of the program's form, what it names in read.seen.
void parseJournal(std::string_view text, const std::string& journalPath, JournalRead& read)
{
    ParsedJournal parsed;
    if ((read.left = parseText(text, parsed)))
        return;
    std::vector<JournalMember>& members = parsed.journal.members;

    // Only the set whose first member gave the journal its name, with the
    // members' own hidden names, in this folder.
    const std::error_code others = ReplacementError::JournalNamesOthers;
    const std::optional<Leftover> own = leftoverOf(fileNameOf(journalPath));
    read.left = others;
    if (members.size() < 2 || !own || own->kind != Leftover::Kind::Journal)
        return;
    std::set<std::string> targets;
    for (const JournalMember& m : members) {
        if (!isPlainName(m.target) || !targets.insert(m.target).second ||
            !isOwnHiddenName(m.temporary, Leftover::Kind::New, m.target) ||
            (!m.aside.empty() && !isOwnHiddenName(m.aside, Leftover::Kind::Old, m.target)))
            return;
    }
    if (keyOf(members.front().target) != own->key)
        return;
    const std::string folder = folderOf(journalPath);
    for (JournalMember& m : members) {
        m.target = inFolder(folder, m.target);
        m.temporary = inFolder(folder, m.temporary);
        if (!m.aside.empty())
            m.aside = inFolder(folder, m.aside);
    }

    // Obeyed only when one of this user's own saves wrote it: its token is
    // still in the user's record, and the seal is the one its secret makes.
    read.left = ReplacementError::JournalNotOurs;
    const std::optional<std::string> secret = parsed.tokenless ? std::nullopt : recordedSecret(parsed.journal.token);
    if (!secret || !sealHolds(*secret, parsed.sealed, parsed.seal)) {
        read.seen = std::move(parsed.journal);
        return;
    }
    read.left = {};
    parsed.journal.secret = *secret;
    read.journal = std::move(parsed.journal);
}

std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Removes a file of the recovery, the first failure kept in error.
void removeFile(const std::string& path, std::error_code& error)
{
    errno = 0;
    if (calls::unlink(path.c_str()) != 0 && errno != ENOENT && !error)
        error = systemError();
}

// Whether the member's name holds its old file and so needs no step to go
// back: the old file itself, still linked aside, or the same bytes as the
// copy aside where the folder was copied (which gives the two names files of
// their own).
bool holdsOldFile(const JournalMember& m)
{
    return !m.aside.empty() && isPlainFile(m.aside) && isPlainFile(m.target) &&
           (sameFile(m.aside, m.target) || sameBytes(m.aside, m.target));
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

// The member's name given back to its old file, or freed where it had none,
// while the name holds what the save made. Answers the system's error of a
// step that failed; a member that cannot be put back as it was goes into
// unrestored, the first reason into why.
std::error_code restoreMember(const JournalMember& m, std::vector<std::string>& unrestored, std::error_code& why)
{
    auto cannot = [&](std::error_code reason) {
        unrestored.push_back(m.target);
        if (!why)
            why = reason;
        return std::error_code();
    };
    const bool hadOld = !m.aside.empty();
    const bool asideThere = hadOld && isPlainFile(m.aside);
    // The old file still under its name (linked aside, the new one never
    // came), or the same bytes there: the aside goes with the temporaries.
    if (holdsOldFile(m))
        return {};
    errno = 0;
    if (!exists(m.target)) {
        if (asideThere)
            return calls::renameNoReplace(m.aside.c_str(), m.target.c_str()) == 0 ? std::error_code() : systemError();
        return hadOld ? cannot(std::make_error_code(std::errc::no_such_file_or_directory)) : std::error_code();
    }
    if (!holdsNewFile(m)) {
        // A file the save did not make took the name meanwhile; where the old
        // file is gone, an earlier undo already put it back.
        return asideThere ? cannot(ReplacementError::MemberChanged) : std::error_code();
    }
    // The new file stands where its old one cannot come back.
    if (hadOld && !asideThere)
        return cannot(std::make_error_code(std::errc::no_such_file_or_directory));
    std::error_code error;
    const std::string away = moveAwayIfNew(m, error);
    if (error)
        return error;
    if (away.empty())
        return hadOld ? cannot(ReplacementError::MemberChanged) : std::error_code();
    errno = 0;
    if (hadOld && calls::renameNoReplace(m.aside.c_str(), m.target.c_str()) != 0)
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

Recovery goBack(const std::string& journalPath, const Journal& journal, const std::string& first)
{
    std::error_code error;
    std::error_code why;
    std::vector<std::string> unrestored;
    for (auto it = journal.members.rbegin(); it != journal.members.rend(); ++it)
        if (const std::error_code e = restoreMember(*it, unrestored, why); e && !error)
            error = e;
    std::reverse(unrestored.begin(), unrestored.end());
    const std::string folder = folderOf(journalPath);
    // Every old member is back on the disk before a new file goes: a new file
    // lost before its old one returned would leave neither.
    syncFolder(folder);
    if (error)
        return {Recovery::Outcome::Failed, first, error, unrestored};
    for (const JournalMember& m : journal.members) {
        if (isPlainFile(m.temporary))
            removeFile(m.temporary, error);
        if (holdsOldFile(m))
            removeFile(m.aside, error);
    }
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
        waiting = waiting || isProvenBy(m.temporary, m.made);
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

// What makes a notice news: the same outcome of the same file (a journal has
// a name of its own), for the same reason and members, is told once.
std::string toldKey(const Recovery& recovery)
{
    std::string key = std::to_string(static_cast<int>(recovery.outcome)) + '\n' + recovery.file + '\n' +
                      recovery.error.category().name() + std::to_string(recovery.error.value());
    for (const std::string& member : recovery.members)
        key += '\n' + member;
    return key;
}

// A journal left as it is, as it stands: one changed or made anew under the
// same name is news again at the next start.
std::string leftKey(const Recovery& recovery)
{
    std::string key = toldKey(recovery);
    struct stat st {};
    if (::lstat(recovery.file.c_str(), &st) == 0)
        key += '\n' + std::to_string(st.st_ino) + ' ' + std::to_string(st.st_size) + ' ' +
               std::to_string(st.st_mtim.tv_sec) + ' ' + std::to_string(st.st_mtim.tv_nsec);
    return key;
}

// Tells a recovery that would be the same at every later look only once; a
// journal left as it is only once across starts too, which the user's record
// remembers. What was told is forgotten by the thousand, at worst to be told
// once more.
void tellOnce(std::vector<Recovery>& list, Recovery recovery)
{
    constexpr std::size_t MostRemembered = 1000;
    Notices& n = notices();
    if (n.told.size() >= MostRemembered)
        n.told.clear();
    if (!n.told.insert(toldKey(recovery)).second)
        return;
    if (recovery.outcome == Recovery::Outcome::Left) {
        const std::string key = leftKey(recovery);
        if (toldBefore(key))
            return;
        n.toldToRemember.push_back(key);
    }
    tell(list, std::move(recovery));
}

// What the user is told of a journal left as it is: why, and for one of the
// program's form, which set it is of and where that set's new files and
// the old ones kept aside stand.
Recovery leftRecovery(const std::string& path, const JournalRead& read)
{
    Recovery left{Recovery::Outcome::Left, path, read.left};
    if (!read.seen)
        return left;
    for (const JournalMember& m : read.seen->members) {
        left.members.push_back(m.target);
        if (isPlainFile(m.temporary))
            left.newFiles.push_back(m.temporary);
        if (!m.aside.empty() && isPlainFile(m.aside))
            left.oldFiles.push_back(m.aside);
    }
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

void recoverJournal(const std::string& journalPath, JournalRead& read, std::vector<Recovery>& list)
{
    Journal& journal = *read.journal;
    // One of this process's own saves under way.
    if (std::any_of(journal.members.begin(), journal.members.end(),
                    [](const JournalMember& m) { return isLiveTemporary(m.temporary); }))
        return;
    std::vector<std::string> taken;
    std::optional<Recovery> settled;
    if (lockMembers(journal.members, taken))
        settled = settle(journalPath, journal);
    for (const std::string& lock : taken)
        releaseLock(lock);
    if (!settled)
        return;
    if (settled->outcome == Recovery::Outcome::Failed)
        tellOnce(list, std::move(*settled));
    else
        tell(list, std::move(*settled));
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

// What a folder's journals name, so that their files are left to them.
std::set<std::string> namedByJournals(const std::string& folder, const std::vector<std::string>& names)
{
    std::set<std::string> named;
    for (const std::string& name : names) {
        const auto leftover = leftoverOf(name);
        if (!leftover || leftover->kind != Leftover::Kind::Journal)
            continue;
        if (const JournalRead read = readJournal(inFolder(folder, name)); read.journal)
            for (const JournalMember& m : read.journal->members) {
                named.insert(m.temporary);
                named.insert(m.aside);
            }
    }
    return named;
}

// Recovers the journals of folder for which concerns() holds, then removes
// the leftovers of the keys for which wanted() holds. A journal that cannot
// be obeyed, or whose save still runs elsewhere, keeps the leftovers of the
// sets it names (of its own set's name, where nothing of it can be read):
// they may be the only copies of a set's files.
template <class Concerns, class Wanted>
std::vector<Recovery> recoverIn(const std::string& folder, Concerns concerns, Wanted wanted)
{
    const NoticeBatch batch;
    std::vector<Recovery> list;
    std::set<std::string> heldKeys;
    std::set<std::string> heldStems;
    auto holdTheSet = [&](const Journal& journal) {
        for (const JournalMember& m : journal.members)
            heldKeys.insert(keyOf(fileNameOf(m.target)));
    };
    for (const std::string& name : entriesOf(folder)) {
        const auto leftover = leftoverOf(name);
        if (!leftover || leftover->kind != Leftover::Kind::Journal)
            continue;
        const std::string path = inFolder(folder, name);
        JournalRead read = readJournal(path);
        if (read.gone)
            continue;
        if (!read.journal) {
            if (read.seen)
                holdTheSet(*read.seen);
            else
                heldStems.insert(stemOf(leftover->key));
            if (wanted(leftover->key))
                tellOnce(list, leftRecovery(path, read));
        } else if (runsElsewhere(read.journal->writer)) {
            // Another instance's save, under way where nothing could lock:
            // not stopped, so nothing to tell.
            holdTheSet(*read.journal);
        } else if (concerns(read.journal->members)) {
            recoverJournal(path, read, list);
        }
    }
    if (heldKeys.empty() && heldStems.empty())
        notices().blocked.erase(folder);
    else
        notices().blocked.insert(folder);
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

} // namespace

bool holdsNewFile(const JournalMember& m)
{
    return isProvenBy(m.target, m.made);
}

std::error_code writeJournal(const std::string& path, const Journal& journal, bool syncTheFolder)
{
    Journal written = journal;
    written.writer = currentProcess();
    const std::string text = journalText(written);
    // The journal's own temporary, beside the first member so that a stopped
    // save's leftovers go with that name's.
    const std::string& first = journal.members.empty() ? path : journal.members.front().target;
    std::string temporary;
    int fd = -1;
    errno = 0;
    for (int i = 0; i < NameAttempts && fd < 0; ++i) {
        temporary = newFileName(first);
        fd = calls::create(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return systemError();
    if (!writeAll(fd, text.data(), text.size())) {
        const std::error_code error = systemError();
        ::close(fd);
        calls::unlink(temporary.c_str());
        return error;
    }
    errno = 0;
    if (!syncAndClose(fd) || calls::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::error_code error = systemError();
        calls::unlink(temporary.c_str());
        return error;
    }
    if (syncTheFolder)
        syncFolder(folderOf(path));
    return {};
}

JournalRead readJournal(const std::string& path)
{
    JournalRead read;
    // Never follows a link, never waits on a FIFO, never reads more than a
    // journal can hold.
    errno = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (error == ENOENT)
            read.gone = true;
        else if (error == ELOOP || (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)))
            read.left = ReplacementError::JournalNotAFile;
        else if (::lstat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid())
            read.left = ReplacementError::JournalForeign;
        else
            read.left = {error != 0 ? error : EIO, std::generic_category()};
        return read;
    }
    struct stat st {};
    std::string text;
    // Another user's journal is never obeyed; where it may be read, what it
    // names is seen all the same.
    bool foreign = false;
    if (::fstat(fd, &st) != 0) {
        read.left = systemError();
    } else {
        foreign = st.st_uid != ::geteuid();
        if (!S_ISREG(st.st_mode))
            read.left = ReplacementError::JournalNotAFile;
        else if (st.st_size > static_cast<off_t>(MaxJournalBytes))
            read.left = ReplacementError::JournalTooLarge;
    }
    if (!read.left) {
        text.resize(MaxJournalBytes + 1);
        std::size_t have = 0;
        while (have < text.size()) {
            const ssize_t n = ::read(fd, text.data() + have, text.size() - have);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                read.left = systemError();
            if (n <= 0)
                break;
            have += static_cast<std::size_t>(n);
        }
        text.resize(have);
        if (!read.left && have > MaxJournalBytes)
            read.left = ReplacementError::JournalTooLarge;
    }
    ::close(fd);
    if (read.left)
        return read;
    parseJournal(text, path, read);
    if (foreign) {
        if (read.journal)
            read.seen = std::move(read.journal);
        read.journal.reset();
        read.left = ReplacementError::JournalForeign;
    }
    return read;
}

Recovery settle(const std::string& journalPath, Journal& journal, Journal::Way way)
{
    const std::string first = journal.members.empty() ? journalPath : journal.members.front().target;
    if (way == Journal::Way::Undecided)
        way = journal.way;
    if (way == Journal::Way::Undecided)
        way = wayOnTheDisk(journal);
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
    return way == Journal::Way::Forward ? goForward(journalPath, journal, first) : goBack(journalPath, journal, first);
}

Recovery finishForward(const std::string& journalPath, const Journal& journal)
{
    return goForward(journalPath, journal, journal.members.empty() ? journalPath : journal.members.front().target);
}

void tell(std::vector<Recovery>& list, Recovery recovery)
{
    list.push_back(recovery);
    notices().pending.push_back(std::move(recovery));
    if (notices().depth == 0)
        deliver();
}

NoticeBatch::NoticeBatch()
{
    ++notices().depth;
}

NoticeBatch::~NoticeBatch()
{
    if (--notices().depth == 0)
        deliver();
}

void setRecoveryNotice(RecoveryNotice installed)
{
    notices().notice = std::move(installed);
}

void setReasonWording(ReasonWording wording)
{
    notices().wording = std::move(wording);
}

std::string reasonText(const std::error_code& error)
{
    if (!error)
        return {};
    return notices().wording ? notices().wording(error) : error.message();
}

void sweepAfterWholeSet(const std::vector<std::string>& targets)
{
    if (targets.empty())
        return;
    // Elsewhere the reads and saves of the members removed them already.
    const std::string folder = folderOf(targets.front());
    if (!notices().blocked.count(folder))
        return;
    const std::string firstKey = keyOf(fileNameOf(targets.front()));
    std::set<std::string> keys;
    for (const std::string& target : targets)
        keys.insert(keyOf(fileNameOf(target)));
    std::vector<Recovery> list;
    const std::vector<std::string> names = entriesOf(folder);
    const std::set<std::string> named = namedByJournals(folder, names);
    for (const std::string& name : names) {
        const auto leftover = leftoverOf(name);
        if (!leftover)
            continue;
        const std::string path = inFolder(folder, name);
        if (leftover->kind == Leftover::Kind::Journal && leftover->key == firstKey) {
            // A damaged journal of this set speaks of a set that is no more.
            if (readJournal(path).left == ReplacementError::JournalDamaged && isOwnPlainFile(path)) {
                std::error_code error;
                removeFile(path, error);
                if (error)
                    tellOnce(list, {Recovery::Outcome::NotRemoved, path, error});
            }
        } else if ((leftover->kind == Leftover::Kind::New || leftover->kind == Leftover::Kind::Old) &&
                   keys.count(leftover->key) && !named.count(path)) {
            removeLeftover(folder, path, leftover->key, list);
        }
    }
}

std::vector<Recovery> recoverFolder(const std::string& folder)
{
    return recoverIn(
        folder, [](const std::vector<JournalMember>&) { return true; }, [](const std::string&) { return true; });
}

std::vector<Recovery> recoverBeside(const std::string& path)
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
        [&](const std::string& leftoverKey) { return leftoverKey == key; });
}

bool underInterruptedSave(const std::string& path)
{
    const std::string target = followLinks(path);
    const std::string folder = folderOf(target);
    const std::string name = fileNameOf(target);
    const std::string key = keyOf(name);
    for (const std::string& entry : entriesOf(folder)) {
        const auto leftover = leftoverOf(entry);
        if (!leftover || leftover->kind != Leftover::Kind::Journal)
            continue;
        const JournalRead read = readJournal(inFolder(folder, entry));
        if (read.gone)
            continue;
        // The member's own new file still waits, or its old one is kept
        // aside: its name may not hold the file the rest of the set goes
        // with. Once a save of the name stood whole, neither is left.
        const std::optional<Journal>& journal = read.journal ? read.journal : read.seen;
        if (journal && std::any_of(journal->members.begin(), journal->members.end(), [&](const JournalMember& m) {
                return fileNameOf(m.target) == name &&
                       (isPlainFile(m.temporary) || (!m.aside.empty() && isPlainFile(m.aside)));
            }))
            return true;
        // Another user's journal that may not be read is of its first
        // member's set; a damaged one tells of no save at all.
        if (!journal && leftover->key == key && read.left != ReplacementError::JournalDamaged &&
            read.left != ReplacementError::JournalTooLarge && read.left != ReplacementError::JournalNotAFile &&
            read.left != ReplacementError::JournalNamesOthers)
            return true;
    }
    return false;
}

} // namespace FileReplacement
