#include "model/saving/ReplacementJournal.h"

#include "model/saving/ReplacementCalls.h"
#include "model/saving/ReplacementLocks.h"
#include "model/saving/ReplacementNames.h"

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

constexpr std::string_view Heading = "fieldora-journal 2\n";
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
    // The folders where a journal that cannot be obeyed kept the leftovers.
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

FileStamp stampOfStat(const struct stat& st)
{
    return {static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
            static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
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

std::string stampText(const FileStamp& s)
{
    return std::to_string(s.size) + ' ' + std::to_string(s.seconds) + ' ' + std::to_string(s.nanoseconds);
}

bool parseStamp(std::string_view text, FileStamp& s)
{
    if (!takeNumber(text, s.size) || text.empty() || text.front() != ' ')
        return false;
    text.remove_prefix(1);
    if (!takeNumber(text, s.seconds) || text.empty() || text.front() != ' ')
        return false;
    text.remove_prefix(1);
    return takeNumber(text, s.nanoseconds) && text.empty() && s.size >= 0;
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

// The text of a journal: the members by their names alone, all in the
// journal's folder.
std::string journalText(const Journal& journal)
{
    std::string text(Heading);
    putField(text, wayText(journal.way));
    putField(text, std::to_string(journal.members.size()));
    for (const JournalMember& m : journal.members) {
        putField(text, fileNameOf(m.target));
        putField(text, fileNameOf(m.temporary));
        putField(text, m.aside.empty() ? std::string() : fileNameOf(m.aside));
        putField(text, stampText(m.made));
    }
    text += Ending;
    return text;
}

// The members of a journal's text, or why it is none the program obeys.
std::error_code parseJournal(std::string_view rest, const std::string& journalPath, Journal& journal)
{
    const std::error_code damaged = ReplacementError::JournalDamaged;
    if (rest.substr(0, Heading.size()) != Heading)
        return damaged;
    rest.remove_prefix(Heading.size());
    std::string field;
    if (!takeField(rest, field) || !parseWay(field, journal.way))
        return damaged;
    std::size_t count = 0;
    if (!takeField(rest, field) ||
        std::from_chars(field.data(), field.data() + field.size(), count).ec != std::errc() || count > MaxMembers)
        return damaged;
    std::vector<JournalMember> members;
    for (std::size_t i = 0; i < count; ++i) {
        JournalMember m;
        if (!takeField(rest, m.target) || !takeField(rest, m.temporary) || !takeField(rest, m.aside) ||
            !takeField(rest, field) || !parseStamp(field, m.made))
            return damaged;
        members.push_back(std::move(m));
    }
    if (rest != Ending)
        return damaged;

    // Only the set whose first member gave the journal its name, with the
    // members' own hidden names, in this folder.
    const std::error_code others = ReplacementError::JournalNamesOthers;
    const std::optional<Leftover> own = leftoverOf(fileNameOf(journalPath));
    if (members.size() < 2 || !own || own->kind != Leftover::Kind::Journal)
        return others;
    std::set<std::string> targets;
    for (const JournalMember& m : members) {
        if (!isPlainName(m.target) || !targets.insert(m.target).second ||
            !isOwnHiddenName(m.temporary, Leftover::Kind::New, m.target) ||
            (!m.aside.empty() && !isOwnHiddenName(m.aside, Leftover::Kind::Old, m.target)))
            return others;
    }
    if (keyOf(members.front().target) != own->key)
        return others;
    const std::string folder = folderOf(journalPath);
    for (JournalMember& m : members) {
        m.target = inFolder(folder, m.target);
        m.temporary = inFolder(folder, m.temporary);
        if (!m.aside.empty())
            m.aside = inFolder(folder, m.aside);
    }
    journal.members = std::move(members);
    return {};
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
    const bool placed = holdsNewFile(m);
    errno = 0;
    if (!m.aside.empty()) {
        if (isPlainFile(m.aside)) {
            // Still the same file as the target when it was linked aside and
            // the new one never came: the link goes with the temporaries.
            if (sameFile(m.aside, m.target))
                return {};
            // A file the save did not make took the name meanwhile.
            if (!placed && exists(m.target))
                return cannot(ReplacementError::MemberChanged);
            return calls::rename(m.aside.c_str(), m.target.c_str()) == 0 ? std::error_code() : systemError();
        }
        // The old file is gone where the new one stands, or nowhere: it can
        // not be put back. Else an earlier undo already put it back.
        if (placed || !exists(m.target))
            return cannot(std::make_error_code(std::errc::no_such_file_or_directory));
        return {};
    }
    if (placed && calls::unlink(m.target.c_str()) != 0 && errno != ENOENT)
        return systemError();
    return {};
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
        if (!m.aside.empty() && isPlainFile(m.aside) && sameFile(m.aside, m.target))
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
    return {Recovery::Outcome::Undone, first, {}};
}

// The way the files on the disk say: back while a new file is still under its
// temporary name, or while none took its name; forward once every member's
// name holds its new file.
Journal::Way wayOnTheDisk(const Journal& journal)
{
    const auto& m = journal.members;
    const auto waiting = [](const JournalMember& one) {
        const std::optional<FileStamp> now = stampOf(one.temporary);
        return now && *now == one.made;
    };
    if (std::any_of(m.begin(), m.end(), waiting) || std::none_of(m.begin(), m.end(), holdsNewFile))
        return Journal::Way::Back;
    if (std::all_of(m.begin(), m.end(), holdsNewFile))
        return Journal::Way::Forward;
    return Journal::Way::Undecided;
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

// Tells a recovery that would be the same at every later look only once.
// What was told is forgotten by the thousand, at worst to be told once more.
void tellOnce(std::vector<Recovery>& list, Recovery recovery)
{
    constexpr std::size_t MostRemembered = 1000;
    std::set<std::string>& told = notices().told;
    if (told.size() >= MostRemembered)
        told.clear();
    if (told.insert(toldKey(recovery)).second)
        tell(list, std::move(recovery));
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
// the leftovers of the keys for which wanted() holds, unless a journal that
// cannot be obeyed stands there.
template <class Concerns, class Wanted>
std::vector<Recovery> recoverIn(const std::string& folder, Concerns concerns, Wanted wanted)
{
    const NoticeBatch batch;
    std::vector<Recovery> list;
    bool unusable = false;
    for (const std::string& name : entriesOf(folder)) {
        const auto leftover = leftoverOf(name);
        if (!leftover || leftover->kind != Leftover::Kind::Journal)
            continue;
        const std::string path = inFolder(folder, name);
        JournalRead read = readJournal(path);
        if (read.gone)
            continue;
        if (!read.journal) {
            unusable = true;
            if (wanted(leftover->key))
                tellOnce(list, {Recovery::Outcome::Left, path, read.left});
        } else if (concerns(read.journal->members)) {
            recoverJournal(path, read, list);
        }
    }
    if (unusable) {
        notices().blocked.insert(folder);
        return list;
    }
    notices().blocked.erase(folder);
    const std::vector<std::string> names = entriesOf(folder);
    const std::set<std::string> named = namedByJournals(folder, names);
    for (const std::string& name : names) {
        const auto leftover = leftoverOf(name);
        if (!leftover || !wanted(leftover->key))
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

std::optional<FileStamp> stampOf(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return stampOfStat(st);
}

bool holdsNewFile(const JournalMember& m)
{
    const std::optional<FileStamp> now = stampOf(m.target);
    return now && *now == m.made;
}

std::error_code writeJournal(const std::string& path, const Journal& journal, bool syncTheFolder)
{
    const std::string text = journalText(journal);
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
    if (::fstat(fd, &st) != 0) {
        read.left = systemError();
    } else {
        if (!S_ISREG(st.st_mode))
            read.left = ReplacementError::JournalNotAFile;
        else if (st.st_uid != ::geteuid())
            read.left = ReplacementError::JournalForeign;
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
    Journal journal;
    if ((read.left = parseJournal(text, path, journal)))
        return read;
    read.journal = std::move(journal);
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

} // namespace FileReplacement
