#include "model/saving/FileReplacement.h"

#include "model/saving/ReplacementCalls.h"
#include "model/saving/ReplacementJournal.h"
#include "model/saving/ReplacementLocks.h"
#include "model/saving/ReplacementNames.h"
#include "model/saving/ReplacementNotices.h"
#include "model/saving/ReplacementProofs.h"
#include "model/saving/ReplacementRecord.h"
#include "model/saving/ReplacementRecovery.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplacement {

namespace {

constexpr int NameAttempts = 100;
constexpr std::chrono::milliseconds LivePoll{20};

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the user may write the file as it stands. The mode is looked at
// itself too, so that a read-only file is refused alike for every user, the
// administrator included, whom the system lets write anything.
std::error_code mayWrite(const std::string& path, const struct stat& st)
{
    errno = 0;
    if ((st.st_mode & 0222) == 0)
        return std::make_error_code(std::errc::permission_denied);
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return systemError();
    return {};
}

// The new file takes the old one's owner and permissions. Another user's file
// can keep its owner only where the system lets us give it (the
// administrator): anyone else is refused with the system's reason rather than
// take the file from its owner. A group the user is not in stays the folder's.
std::error_code takeOver(int fd, const struct stat& st)
{
    errno = 0;
    if (st.st_uid != ::geteuid() && ::fchown(fd, st.st_uid, st.st_gid) != 0)
        return systemError();
    if (st.st_gid != ::getegid())
        static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), st.st_gid));
    errno = 0;
    if (calls::fchmod(fd, st.st_mode & 07777) != 0)
        return systemError();
    return {};
}

// The members whose names hold their new files, or nothing where an old file
// was set aside.
std::vector<std::string> membersNotAsTheyWere(const Journal& journal)
{
    std::vector<std::string> changed;
    for (const JournalMember& m : journal.members) {
        struct stat st {};
        if ((holdsNewFile(m) && !newFileWaits(m)) || (!m.aside.empty() && ::lstat(m.target.c_str(), &st) != 0))
            changed.push_back(m.target);
    }
    return changed;
}

// Keeps a set member's old file under its aside name. A hard link leaves it
// in place until the new file takes over; where the file system refuses links
// (FAT) the old file leaves its name, and the journal brings it back, so the
// journal is first made to stand on the disk (journalOnDisk tells it does).
std::error_code setAside(const JournalMember& m, bool& journalOnDisk)
{
    errno = 0;
    if (calls::link(m.target.c_str(), m.aside.c_str()) == 0)
        return {};
    const int refused = errno;
    if (refused != EPERM && refused != EMLINK && refused != ENOTSUP && refused != EOPNOTSUPP && refused != ENOSYS &&
        refused != EXDEV)
        return systemError();
    if (!journalOnDisk) {
        syncFolder(folderOf(m.target));
        journalOnDisk = true;
    }
    errno = 0;
    if (calls::rename(m.target.c_str(), m.aside.c_str()) != 0)
        return systemError();
    return {};
}

void syncFoldersOf(const std::vector<std::string>& targets)
{
    std::set<std::string> folders;
    for (const std::string& target : targets)
        folders.insert(folderOf(target));
    for (const std::string& folder : folders)
        syncFolder(folder);
}

bool sameFolder(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// A fresh hidden name that no entry has yet.
template <class Name>
std::string freshName(Name name, const std::string& target)
{
    std::string fresh;
    for (int attempt = 0; attempt < NameAttempts && (fresh.empty() || exists(fresh)); ++attempt)
        fresh = name(target);
    return fresh;
}

// The user hears once while the program runs, of each set, that its saves
// go on without the record that lets the next start undo an interrupted one.
void tellUnrecorded(const std::string& first, const std::error_code& why)
{
    std::vector<Recovery> list;
    tellOnce(list, {Recovery::Outcome::Unrecorded, first, why});
}

// The set's steps under its journal; the failing step's error, the set as it
// was before, when one fails.
// journalled tells that the journal took charge of the temporaries: they are
// gone, or kept under it for the next look.
std::error_code replaceSet(const std::vector<Move>& moves, const std::vector<std::string>& targets, std::size_t& failed,
                           bool& journalled)
{
    failed = 0;
    journalled = false;
    // The journal names its members by their names in its own folder.
    const std::string folder = folderOf(targets.front());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        failed = i;
        if (!sameFolder(folderOf(targets[i]), folder))
            return ReplacementError::SplitFolders;
    }
    Journal journal;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        failed = i;
        JournalMember m{inFolder(folder, fileNameOf(targets[i])), moves[i].temporary, {}, {}, {}};
        // Only a temporary of createBeside is one a journal may name.
        const std::optional<Leftover> own = leftoverOf(fileNameOf(m.temporary));
        if (!own || own->kind != Leftover::Kind::New || own->key != keyOf(fileNameOf(m.target)) ||
            !sameFolder(folderOf(m.temporary), folder))
            return std::make_error_code(std::errc::invalid_argument);
        // What later proves that a name holds this very file, also in a copy
        // of the folder: its size and the hash of its bytes, read back as
        // they stand on the disk.
        std::optional<FileProof> made = rememberedProof(m.temporary);
        if (!made)
            made = proofOf(m.temporary);
        if (!made)
            return std::make_error_code(std::errc::no_such_file_or_directory);
        m.made = *made;
        if (exists(m.target)) {
            m.aside = freshName(oldFileName, m.target);
            // What proves, in a copy of the folder, that a file kept aside is
            // the one this save found (ReplacementJournal.h).
            m.old = oldFileProof(m.temporary, m.target);
        }
        journal.members.push_back(std::move(m));
    }
    failed = 0;
    const std::string journalPath = freshName(journalName, journal.members.front().target);
    // The new files stand on the disk under their names before the journal
    // that names them, and the journal before a new file takes a name (a link
    // aside harms nothing meanwhile). Its token stands in the user's record
    // before the journal: a journal whose token is not there is never
    // obeyed. Where no record can keep one, the save goes on, and a journal
    // it leaves is told, not obeyed.
    syncFolder(folder);
    std::error_code unrecorded;
    if (const std::optional<SaveToken> token = recordToken(journalPath, &unrecorded)) {
        journal.token = token->name;
        journal.secret = token->secret;
    } else {
        tellUnrecorded(journal.members.front().target, unrecorded);
    }
    if (const std::error_code error = writeJournal(journalPath, journal, false)) {
        forgetToken(journal.token, journalPath);
        return error;
    }
    journalled = true;
    std::error_code error;
    bool journalOnDisk = false;
    for (std::size_t i = 0; i < journal.members.size() && !error; ++i) {
        if (!journal.members[i].aside.empty())
            error = setAside(journal.members[i], journalOnDisk);
        failed = i;
    }
    // The old members are kept aside on the disk before a new one takes a name.
    if (!error)
        syncFolder(folder);
    for (std::size_t i = 0; i < journal.members.size() && !error; ++i) {
        errno = 0;
        if (calls::rename(journal.members[i].temporary.c_str(), journal.members[i].target.c_str()) != 0)
            error = systemError();
        failed = i;
    }
    std::vector<Recovery> told;
    if (error) {
        Recovery undone = settle(journalPath, journal, Journal::Way::Back);
        // The user is told that the set is mixed now, and which members are
        // not as they were; the journal stays, so that the next look goes on
        // putting the old ones back.
        if (undone.outcome == Recovery::Outcome::Failed)
            tell(told, {Recovery::Outcome::Mixed, undone.file, undone.error, membersNotAsTheyWere(journal)});
        else if (undone.outcome == Recovery::Outcome::NotRemoved)
            tell(told, std::move(undone));
        return error;
    }
    // The new set stands whole once its renames are on the disk, and only
    // then does an old member go; what could not be removed is told, and the
    // journal kept names it for the next look, which goes on forward: no
    // temporary is left and every name holds its new file.
    syncFolder(folder);
    for (const JournalMember& m : journal.members)
        rememberPlacedFile(m.target, m.made);
    const Recovery finished = finishForward(journalPath, journal);
    if (finished.outcome == Recovery::Outcome::Finished)
        sweepAfterWholeSet(targets);
    else
        tell(told, finished);
    return {};
}

} // namespace

Temporary createBeside(const std::string& given)
{
    Temporary result;
    if (given.empty()) {
        result.error = std::make_error_code(std::errc::no_such_file_or_directory);
        return result;
    }
    const std::string target = followLinks(given);
    const std::string lock = lockName(target);
    // What a stopped save of this name left is settled, and told, first. A
    // journal of a save of the name that still runs in another instance is
    // waited for as its lock is (rule 3).
    const auto deadline = std::chrono::steady_clock::now() + lockWait();
    for (;;) {
        bool liveSave = false;
        recoverBeside(target, &liveSave);
        if (!liveSave)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            result.error = ReplacementError::InUse;
            return result;
        }
        std::this_thread::sleep_for(LivePoll);
    }
    if ((result.error = takeLock(lock, true)))
        return result;
    struct stat st {};
    const bool old = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (old && (result.error = mayWrite(target, st))) {
        releaseLock(lock);
        return result;
    }
    for (int i = 0; i < NameAttempts && result.fd < 0; ++i) {
        const std::string name = newFileName(target);
        errno = 0;
        // For reading too: the head of the file is read again for its proof.
        const int fd = calls::create(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            result.fd = fd;
            result.path = name;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (result.fd < 0) {
        result.error = systemError();
        releaseLock(lock);
        return result;
    }
    if (old) {
        if ((result.error = takeOver(result.fd, st))) {
            ::close(result.fd);
            ::unlink(result.path.c_str());
            result.fd = -1;
            result.path.clear();
            releaseLock(lock);
            return result;
        }
    }
    addLiveTemporary(result.path, lock);
    return result;
}

std::FILE* openBeside(const std::string& target, std::string& temporaryPath, std::error_code& error)
{
    const Temporary temporary = createBeside(target);
    error = temporary.error;
    if (temporary.fd < 0)
        return nullptr;
    std::FILE* file = openProvingStream(temporary.fd, temporary.path);
    if (!file) {
        error = systemError();
        ::close(temporary.fd);
        removeTemporary(temporary.path);
        return nullptr;
    }
    // The streams write the members of sets (shapefiles and their tables),
    // whose journal keeps the proof of each old file as well: a file as large
    // as the new one, read beside its writing rather than after it.
    proveOldFile(temporary.path, followLinks(target));
    temporaryPath = temporary.path;
    return file;
}

bool replaceAll(const std::vector<Move>& moves, Refusal* refusal)
{
    // What the set's save has to tell waits until its locks are released.
    const NoticeBatch notices;
    std::vector<std::string> targets;
    targets.reserve(moves.size());
    for (const Move& move : moves)
        targets.push_back(followLinks(move.target));
    std::error_code error;
    std::size_t failed = 0;
    bool journalled = false;
    std::vector<std::string> locks;
    for (std::size_t i = 0; i < moves.size() && !error; ++i) {
        failed = i;
        const std::string lock = lockName(targets[i]);
        if (!(error = takeLock(lock, true)))
            locks.push_back(lock);
    }
    // A folder under the target's name is no file to replace; saying so is
    // clearer than the error of the rename that would fail on it.
    for (std::size_t i = 0; i < moves.size() && !error; ++i) {
        failed = i;
        if (isFolder(targets[i]))
            error = std::make_error_code(std::errc::is_a_directory);
    }
    if (!error && moves.size() == 1) {
        errno = 0;
        if (calls::rename(moves[0].temporary.c_str(), targets[0].c_str()) != 0)
            error = systemError();
    } else if (!error && moves.size() > 1) {
        error = replaceSet(moves, targets, failed, journalled);
    }
    for (const Move& move : moves) {
        if (error && !journalled)
            ::unlink(move.temporary.c_str());
        dropLiveTemporary(move.temporary);
        forgetProof(move.temporary);
        forgetOldFileProof(move.temporary);
    }
    // A set's steps synced its folder themselves.
    if (moves.size() == 1)
        syncFoldersOf(targets);
    for (const std::string& lock : locks)
        releaseLock(lock);
    if (error && refusal)
        *refusal = {moves[failed].target, error};
    return !error;
}

void setLockWait(std::chrono::milliseconds wait)
{
    lockWait() = wait;
}

bool removeTemporary(const std::string& path)
{
    if (path.empty())
        return true;
    errno = 0;
    const bool removed = calls::unlink(path.c_str()) == 0 || errno == ENOENT;
    const int error = errno;
    dropLiveTemporary(path);
    forgetProof(path);
    forgetOldFileProof(path);
    errno = error;
    return removed;
}

} // namespace FileReplacement
