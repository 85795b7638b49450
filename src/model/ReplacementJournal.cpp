/*
 * Records on disk which files a save is about to replace, and after a stopped save brings the
 * whole set to either its new or its old state. Each member has a target, a temporary with the new
 * content and, where an old file existed, that file set aside. settle() picks the direction from
 * the temporaries still present and removes the journal last, once the folders are synced.
 * Recovery scans a folder, settles the journals whose locks it can take, then sweeps the leftovers
 * that no remaining readable journal names.
 */
#include "ReplacementJournal.h"

#include "ReplacementCalls.h"
#include "ReplacementLocks.h"
#include "ReplacementNames.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplacement {

namespace {

// The heading is compared whole, number included, so a journal with another number is refused. The
// ending shows that the text was not cut short.
constexpr std::string_view Heading = "fieldora-journal 1\n";
constexpr std::string_view Ending = "end\n";

RecoveryNotice& notice()
{
    static RecoveryNotice installed;
    return installed;
}

std::error_code systemError()
{
    // A zero errno would read as success, so it becomes EIO. Callers clear errno before the calls
    // they check, so that an older error is not reported.
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

bool exists(const std::string& path)
{
    // lstat looks at the name itself, so a symbolic link counts as existing even when its target
    // is gone.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    // Two names with one device and inode are hard links to the same file.
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// A member in the journal's folder is named by its name alone, so that a
// folder moved or renamed meanwhile still finds its files.
std::string stored(const std::string& folder, const std::string& path)
{
    // An empty path means that there was no old file to set aside, and must stay empty through
    // writing and reading.
    if (path.empty())
        return path;
    return folderOf(path) == folder ? fileNameOf(path) : path;
}

std::string restored(const std::string& folder, const std::string& text)
{
    // A slash marks a full path in another folder; a bare name belongs to the folder where the
    // journal is now.
    if (text.empty() || text.find('/') != std::string::npos)
        return text;
    return inFolder(folder, text);
}

// A field as its length, a blank, its bytes and a line end: names may hold
// any byte but "/" and NUL, line ends and blanks included.
void putField(std::string& out, const std::string& field)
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
    // For the name "a b" the field is "3 a b" and a line end. With the digit removed, five bytes
    // remain, length + 2: the blank, the three bytes of the name, and the line end at index length
    // + 1.
    in.remove_prefix(static_cast<std::size_t>(end - in.data()));
    if (in.empty() || in.front() != ' ' || in.size() < length + 2 || in[length + 1] != '\n')
        return false;
    field.assign(in.substr(1, length));
    in.remove_prefix(length + 2);
    return true;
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
    // readdir gives no fixed order; sorting makes recovery go through the names the same way each
    // time.
    std::sort(names.begin(), names.end());
    return names;
}

void syncFoldersOf(const std::vector<JournalMember>& members, const std::string& journalPath)
{
    // A set, so that a folder shared by several members is synced once.
    std::set<std::string> folders{folderOf(journalPath)};
    for (const JournalMember& m : members)
        folders.insert(folderOf(m.target));
    for (const std::string& folder : folders)
        syncFolder(folder);
}

// The member's old file back under its name, or its name free again where it
// had none.
std::error_code undoMember(const JournalMember& m)
{
    // Placing a new file renames its temporary to the target, so a missing temporary means that
    // the new file has arrived.
    const bool placed = !exists(m.temporary);
    errno = 0;
    // Renaming the old file over the target also replaces a new one already placed there. An aside
    // that is named but gone needs no step here.
    if (!m.aside.empty() && exists(m.aside)) {
        // Still the same file as the target when it was linked aside and the
        // new one never came: a rename would leave both names.
        if (sameFile(m.aside, m.target) ? calls::unlink(m.aside.c_str()) != 0
                                         : calls::rename(m.aside.c_str(), m.target.c_str()) != 0)
            return systemError();
    } else if (m.aside.empty() && placed) {
        // There was no old file, so the placed one is removed. One that is already gone is no
        // error.
        if (calls::unlink(m.target.c_str()) != 0 && errno != ENOENT)
            return systemError();
    }
    // The temporary goes after the old file is back: while it exists settle() chooses to undo,
    // whereas removing it first could let a stopped recovery go forward and delete the old file.
    if (!placed && calls::unlink(m.temporary.c_str()) != 0 && errno != ENOENT)
        return systemError();
    return {};
}

// The locks of every member, without waiting: a set whose save is under way
// is left to it.
bool lockMembers(const std::vector<JournalMember>& members, std::vector<std::string>& taken)
{
    for (const JournalMember& m : members) {
        const std::string lock = lockName(m.target);
        // Targets can share a lock name; a lock already taken for this set is not asked for twice.
        if (std::find(taken.begin(), taken.end(), lock) != taken.end())
            continue;
        // Since nothing waits here, two recoveries that take the same locks in different orders
        // cannot block each other.
        if (takeLock(lock, false))
            return false;
        taken.push_back(lock);
    }
    return true;
}

void recoverJournal(const std::string& journalPath, std::vector<Recovery>& list)
{
    const std::optional<std::vector<JournalMember>> members = readJournal(journalPath);
    if (!members) {
        // Written whole or not at all, a journal that cannot be read was
        // damaged on the disk; what it named is left for the user to judge.
        tell(list, {Recovery::Outcome::Failed, journalPath, std::make_error_code(std::errc::bad_message)});
        return;
    }
    std::vector<std::string> taken;
    // If a lock is refused, nothing is settled or reported and the journal stays for a later
    // recovery. The locks taken up to then are still released below.
    if (lockMembers(*members, taken))
        tell(list, settle(journalPath, *members));
    for (const std::string& lock : taken)
        releaseLock(lock);
}

// Removes a temporary or set-aside file that no journal names and no save
// under way is writing.
void removeLeftover(const std::string& folder, const std::string& path, const std::string& key,
                    std::vector<Recovery>& list)
{
    if (isLiveTemporary(path))
        return;
    const std::string lock = lockNameOfKey(folder, key);
    // A refused lock means that someone is working under this key, and the file is left alone.
    if (takeLock(lock, false))
        return;
    errno = 0;
    if (calls::unlink(path.c_str()) != 0 && errno != ENOENT)
        tell(list, {Recovery::Outcome::NotRemoved, path, systemError()});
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
        if (const auto members = readJournal(inFolder(folder, name)))
            for (const JournalMember& m : *members) {
                // Both paths were rebuilt with the journal's folder, as recoverIn() builds its
                // own, so they can be compared as text. An empty aside matches no file.
                named.insert(m.temporary);
                named.insert(m.aside);
            }
    }
    return named;
}

// Recovers the journals of folder for which concerns() holds, then removes
// the leftovers of the keys for which wanted() holds.
template <class Concerns, class Wanted>
std::vector<Recovery> recoverIn(const std::string& folder, Concerns concerns, Wanted wanted)
{
    std::vector<Recovery> list;
    for (const std::string& name : entriesOf(folder)) {
        const auto leftover = leftoverOf(name);
        if (!leftover || leftover->kind != Leftover::Kind::Journal)
            continue;
        const std::string path = inFolder(folder, name);
        const auto members = readJournal(path);
        // An unreadable journal cannot say which targets it concerns, so the key in its own name
        // decides.
        if (members ? concerns(*members) : wanted(leftover->key))
            recoverJournal(path, list);
    }
    // The folder is listed again because settling removed files. Journals still there, for
    // instance because their locks were refused, keep their files from the sweep.
    const std::vector<std::string> names = entriesOf(folder);
    const std::set<std::string> named = namedByJournals(folder, names);
    for (const std::string& name : names) {
        const auto leftover = leftoverOf(name);
        if (!leftover || !wanted(leftover->key))
            continue;
        const std::string path = inFolder(folder, name);
        // New and old files go only when no journal names them. A lock file goes only if this
        // process does not hold it and it can be taken at once.
        if (leftover->kind == Leftover::Kind::New || leftover->kind == Leftover::Kind::Old) {
            if (!named.count(path))
                removeLeftover(folder, path, leftover->key, list);
        } else if (leftover->kind == Leftover::Kind::Lock && !holdsLock(path) && !takeLock(path, false)) {
            // Nobody holds it: the save that made it was stopped.
            releaseLock(path);
        }
    }
    return list;
}

} // namespace

std::error_code writeJournal(const std::string& path, const std::vector<JournalMember>& members)
{
    const std::string folder = folderOf(path);
    std::string text(Heading);
    // The member count comes first, then three fields for each member in the order that
    // readJournal() takes them: target, temporary, aside.
    putField(text, std::to_string(members.size()));
    for (const JournalMember& m : members) {
        putField(text, stored(folder, m.target));
        putField(text, stored(folder, m.temporary));
        putField(text, stored(folder, m.aside));
    }
    text += Ending;
    // The journal's own temporary, beside the first member so that a stopped
    // save's leftovers go with that name's.
    const std::string temporary = newFileName(members.empty() ? path : members.front().target);
    errno = 0;
    // O_EXCL makes a file already under this name an error instead of something to overwrite.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return systemError();
    if (!writeAll(fd, text.data(), text.size())) {
        // The error is read before close and unlink, which may change errno.
        const std::error_code error = systemError();
        ::close(fd);
        ::unlink(temporary.c_str());
        return error;
    }
    errno = 0;
    // The content is synced before the rename gives it the journal's name, so that a power cut
    // does not leave that name on a half-written text.
    if (!syncAndClose(fd) || calls::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::error_code error = systemError();
        ::unlink(temporary.c_str());
        return error;
    }
    syncFolder(folder);
    return {};
}

std::optional<std::vector<JournalMember>> readJournal(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string_view rest(text);
    if (rest.substr(0, Heading.size()) != Heading)
        return std::nullopt;
    rest.remove_prefix(Heading.size());
    std::string field;
    std::size_t count = 0;
    // Each member takes more than one byte, so a count above the bytes left must be wrong and is
    // refused before the loop.
    if (!takeField(rest, field) ||
        std::from_chars(field.data(), field.data() + field.size(), count).ec != std::errc() || count > rest.size())
        return std::nullopt;
    const std::string folder = folderOf(path);
    std::vector<JournalMember> members;
    for (std::size_t i = 0; i < count; ++i) {
        JournalMember m;
        if (!takeField(rest, m.target) || !takeField(rest, m.temporary) || !takeField(rest, m.aside))
            return std::nullopt;
        m.target = restored(folder, m.target);
        m.temporary = restored(folder, m.temporary);
        m.aside = restored(folder, m.aside);
        // Only the aside may be empty; the other two are needed to settle the member.
        if (m.target.empty() || m.temporary.empty())
            return std::nullopt;
        members.push_back(std::move(m));
    }
    // Exactly the ending must remain: a cut text and one with extra bytes are both refused.
    if (rest != Ending)
        return std::nullopt;
    return members;
}

Recovery settle(const std::string& journalPath, const std::vector<JournalMember>& members)
{
    const std::string first = members.empty() ? journalPath : members.front().target;
    // Forward needs every temporary gone. With three members of which two are placed, the third
    // temporary is still there and the set is undone. An empty set counts as finished.
    const bool forward =
        std::none_of(members.begin(), members.end(), [](const JournalMember& m) { return exists(m.temporary); });
    Recovery result{forward ? Recovery::Outcome::Finished : Recovery::Outcome::Undone, first, {}};
    if (forward) {
        for (const JournalMember& m : members) {
            errno = 0;
            // A failure does not stop the loop; the first one is kept as the result and the other
            // old files are still removed.
            if (!m.aside.empty() && calls::unlink(m.aside.c_str()) != 0 && errno != ENOENT && !result.error)
                result = {Recovery::Outcome::NotRemoved, m.aside, systemError()};
        }
    } else {
        // Members are undone from last to first, and each is tried even after a failure; the first
        // error is the one reported.
        for (auto it = members.rbegin(); it != members.rend(); ++it)
            if (const std::error_code error = undoMember(*it); error && !result.error)
                result = {Recovery::Outcome::Failed, first, error};
    }
    // The renames and removals are synced before the journal goes; otherwise a power cut could
    // lose them together with the record needed to repeat them.
    syncFoldersOf(members, journalPath);
    // On an error the journal stays, so that a later recovery can try again.
    if (result.error)
        return result;
    errno = 0;
    if (calls::unlink(journalPath.c_str()) != 0 && errno != ENOENT)
        return {Recovery::Outcome::NotRemoved, journalPath, systemError()};
    syncFolder(folderOf(journalPath));
    return result;
}

void tell(std::vector<Recovery>& list, Recovery recovery)
{
    // The notice runs before the move below empties the recovery.
    if (notice())
        notice()(recovery);
    list.push_back(std::move(recovery));
}

void setRecoveryNotice(RecoveryNotice installed)
{
    notice() = std::move(installed);
}

std::vector<Recovery> recoverFolder(const std::string& folder)
{
    return recoverIn(
        folder, [](const std::vector<JournalMember>&) { return true; }, [](const std::string&) { return true; });
}

std::vector<Recovery> recoverBeside(const std::string& path)
{
    // Links are followed first, because the leftovers lie beside the real file and carry its name.
    const std::string target = followLinks(path);
    const std::string folder = folderOf(target);
    const std::string key = keyOf(fileNameOf(target));
    return recoverIn(
        folder,
        [&](const std::vector<JournalMember>& members) {
            // One matching member is enough: its journal is settled as a whole, including the
            // set's other files.
            return std::any_of(members.begin(), members.end(), [&](const JournalMember& m) {
                return fileNameOf(m.target) == fileNameOf(target) && folderOf(m.target) == folder;
            });
        },
        [&](const std::string& leftoverKey) { return leftoverKey == key; });
}

} // namespace FileReplacement
