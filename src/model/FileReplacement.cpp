#include "FileReplacement.h"

#include "ReplacementCalls.h"
#include "ReplacementJournal.h"
#include "ReplacementLocks.h"
#include "ReplacementNames.h"

#include <algorithm>
#include <cerrno>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplacement {

namespace {

constexpr int NameAttempts = 100;

class ReplacementErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "replacement"; }
    // The window words these reasons in the user's language; this text is
    // for logs and tools.
    std::string message(int value) const override
    {
        switch (static_cast<ReplacementError>(value)) {
        case ReplacementError::InUse: return "another save of the same file is in progress";
        }
        return "replacement error";
    }
};

std::error_code systemError()
{
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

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

// Keeps a set member's old file under its aside name. A hard link leaves it
// in place until the new file takes over; where the file system refuses links
// (FAT) the old file leaves its name, and the journal brings it back.
std::error_code setAside(const JournalMember& m)
{
    errno = 0;
    if (calls::link(m.target.c_str(), m.aside.c_str()) == 0)
        return {};
    const int refused = errno;
    if (refused != EPERM && refused != EMLINK && refused != ENOTSUP && refused != EOPNOTSUPP &&
        refused != ENOSYS && refused != EXDEV)
        return systemError();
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

// The set's steps under its journal; the failing step's error, the set as it
// was before, when one fails.
std::error_code replaceSet(const std::vector<Move>& moves, const std::vector<std::string>& targets,
                           std::size_t& failed)
{
    failed = 0;
    const std::string journal = journalName(targets.front());
    // A journal a stopped save left under this name goes first: ours takes it.
    if (exists(journal))
        recoverBeside(targets.front());
    // Only a journal damaged on the disk can stay: it is not ours to overwrite.
    if (exists(journal))
        return std::make_error_code(std::errc::bad_message);
    std::vector<JournalMember> members;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        JournalMember m{targets[i], moves[i].temporary, {}};
        if (exists(m.target)) {
            for (int attempt = 0; attempt < NameAttempts && (m.aside.empty() || exists(m.aside)); ++attempt)
                m.aside = oldFileName(m.target);
        }
        members.push_back(std::move(m));
    }
    if (const std::error_code error = writeJournal(journal, members))
        return error;
    std::error_code error;
    for (std::size_t i = 0; i < members.size() && !error; ++i) {
        if (!members[i].aside.empty())
            error = setAside(members[i]);
        failed = i;
    }
    if (!error)
        syncFoldersOf(targets);
    for (std::size_t i = 0; i < members.size() && !error; ++i) {
        errno = 0;
        if (calls::rename(members[i].temporary.c_str(), members[i].target.c_str()) != 0)
            error = systemError();
        failed = i;
    }
    const Recovery settled = settle(journal, members);
    if (error)
        return error;
    // The new set stands whole; an old member that could not be removed is
    // told, and the journal kept names it for the next try.
    if (settled.outcome == Recovery::Outcome::NotRemoved) {
        std::vector<Recovery> list;
        tell(list, settled);
    }
    return {};
}

} // namespace

const std::error_category& replacementErrorCategory()
{
    static const ReplacementErrorCategory category;
    return category;
}

std::error_code make_error_code(ReplacementError e)
{
    return {static_cast<int>(e), replacementErrorCategory()};
}

Temporary createBeside(const std::string& given)
{
    Temporary result;
    if (given.empty()) {
        result.error = std::make_error_code(std::errc::no_such_file_or_directory);
        return result;
    }
    const std::string target = followLinks(given);
    const std::string lock = lockName(target);
    if ((result.error = takeLock(lock, true)))
        return result;
    recoverBeside(target);
    struct stat st {};
    const bool old = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (old && (result.error = mayWrite(target, st))) {
        releaseLock(lock);
        return result;
    }
    for (int i = 0; i < NameAttempts && result.fd < 0; ++i) {
        const std::string name = newFileName(target);
        errno = 0;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
    std::FILE* file = ::fdopen(temporary.fd, "wb");
    if (!file) {
        error = systemError();
        ::close(temporary.fd);
        removeTemporary(temporary.path);
        return nullptr;
    }
    temporaryPath = temporary.path;
    return file;
}

bool writeAll(int fd, const void* data, std::size_t size)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = calls::write(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool syncAndClose(int fd)
{
    if (fd < 0)
        return false;
    const bool synced = calls::fsync(fd) == 0;
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    if (!synced)
        errno = error;
    return synced && closed;
}

bool syncAndClose(std::FILE* file)
{
    if (!file)
        return false;
    const bool flushed = std::fflush(file) == 0;
    const bool synced = flushed && calls::fsync(::fileno(file)) == 0;
    const int error = errno;
    const bool closed = std::fclose(file) == 0;
    if (!flushed || !synced)
        errno = error;
    return flushed && synced && closed;
}

bool replaceAll(const std::vector<Move>& moves, Refusal* refusal)
{
    std::vector<std::string> targets;
    for (const Move& move : moves)
        targets.push_back(followLinks(move.target));
    std::error_code error;
    std::size_t failed = 0;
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
        error = replaceSet(moves, targets, failed);
    }
    for (const Move& move : moves) {
        if (error)
            ::unlink(move.temporary.c_str());
        dropLiveTemporary(move.temporary);
    }
    syncFoldersOf(targets);
    for (const std::string& lock : locks)
        releaseLock(lock);
    if (error && refusal)
        *refusal = {moves[failed].target, error};
    return !error;
}

void syncFolder(const std::string& folder)
{
    // Some file systems cannot sync a folder; the rename itself stands anyway.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    calls::fsync(fd);
    ::close(fd);
}

bool removeTemporary(const std::string& path)
{
    if (path.empty())
        return true;
    errno = 0;
    const bool removed = calls::unlink(path.c_str()) == 0 || errno == ENOENT;
    const int error = errno;
    dropLiveTemporary(path);
    errno = error;
    return removed;
}

} // namespace FileReplacement
