#include "model/saving/ReplacementLocks.h"

#include "model/saving/ReplacementCalls.h"
#include "model/saving/ReplacementProcess.h"

#include <cerrno>
#include <map>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplacement {

namespace {

struct Held {
    int fd = -1; // the open lock file, -1 where none could be opened
    int count = 0;
    bool locked = false; // the flock is ours
    bool made = false;   // this save made the lock file, or wrote its name in it
};

std::map<std::string, Held>& held()
{
    static std::map<std::string, Held> locks;
    return locks;
}

std::map<std::string, std::string>& live()
{
    static std::map<std::string, std::string> temporaries;
    return temporaries;
}

constexpr std::chrono::milliseconds Poll{20};

// Opens the lock file for reading and writing (an NFS mount locks only a file
// open for writing), making it when it is not there; made tells which. An
// existing one is opened without O_CREAT: a folder shared by several users
// (sticky) refuses to open another user's file with it; another user's that
// only lets us read still locks on a local disk. Never waits: a FIFO under
// the name opens at once and is then refused as no lock file.
int openLockFile(const std::string& lockPath, bool& made)
{
    constexpr int Flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    made = false;
    for (;;) {
        int fd = ::open(lockPath.c_str(), Flags);
        if (fd < 0 && errno == EACCES)
            fd = ::open(lockPath.c_str(), (Flags & ~O_RDWR) | O_RDONLY);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        const int fresh = calls::create(lockPath.c_str(), Flags | O_CREAT | O_EXCL, 0666);
        if (fresh >= 0 || errno != EEXIST) {
            made = fresh >= 0;
            return fresh;
        }
    }
}

bool isPlainFile(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// The lock file still has this name: its last holder removes it while it holds
// the lock, and a waiter that got a removed file's lock holds nothing.
bool stillNamed(int fd, const std::string& lockPath)
{
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(lockPath.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Where the folder cannot lock, the lock file names the process that holds
// it instead (one line, ReplacementProcess.h). Its holder, when the lock
// file names one.
std::optional<ProcessIdentity> holderIn(int fd)
{
    std::string text(160, '\0');
    const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
    if (n <= 1 || static_cast<std::size_t>(n) == text.size() || text[static_cast<std::size_t>(n) - 1] != '\n')
        return std::nullopt;
    text.resize(static_cast<std::size_t>(n) - 1);
    return identityFromText(text);
}

bool isOwnFile(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
}

// Only a lock file of the user's own names a holder: anyone may write a line
// into a file of theirs beside the user's (rule 5).
bool heldElsewhere(int fd)
{
    if (!isOwnFile(fd))
        return false;
    const std::optional<ProcessIdentity> holder = holderIn(fd);
    return holder && runsElsewhere(*holder);
}

// Writes this process in as the holder; false where the file takes no
// writing (another user's, opened for reading only).
bool nameHolder(int fd)
{
    const std::string text = identityText(currentProcess()) + '\n';
    return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

} // namespace

std::error_code takeLock(const std::string& lockPath, bool wait)
{
    auto it = held().find(lockPath);
    if (it != held().end()) {
        ++it->second.count;
        return {};
    }
    const auto deadline = std::chrono::steady_clock::now() + (wait ? lockWait() : std::chrono::milliseconds(0));
    for (;;) {
        bool made = false;
        const int fd = openLockFile(lockPath, made);
        if (fd < 0) {
            held()[lockPath] = {-1, 1, false, false};
            return {};
        }
        if (!isPlainFile(fd)) {
            ::close(fd);
            held()[lockPath] = {-1, 1, false, false};
            return {};
        }
        if (calls::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (stillNamed(fd, lockPath)) {
                held()[lockPath] = {fd, 1, true, made};
                return {};
            }
            ::close(fd);
            continue;
        }
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR && !heldElsewhere(fd)) {
            // The file system cannot lock: the save goes on, naming itself in
            // a lock file of the user's for another instance to see, and the
            // file goes with it. Another user's is theirs, and stays.
            const bool named = isOwnFile(fd) && nameHolder(fd);
            held()[lockPath] = {fd, 1, false, made || named};
            return {};
        }
        ::close(fd);
        if (error == EINTR)
            continue;
        if (std::chrono::steady_clock::now() >= deadline)
            return ReplacementError::InUse;
        std::this_thread::sleep_for(Poll);
    }
}

void releaseLock(const std::string& lockPath)
{
    auto it = held().find(lockPath);
    if (it == held().end() || --it->second.count > 0)
        return;
    // Removed while held, so that no other save takes a lock on a file that is
    // going. One that cannot be removed (another user's, in a shared folder) is
    // empty, and the next save takes it over.
    const Held& lock = it->second;
    if (lock.fd >= 0 && (lock.locked || lock.made) && stillNamed(lock.fd, lockPath))
        calls::unlink(lockPath.c_str());
    if (lock.fd >= 0)
        ::close(lock.fd);
    held().erase(it);
}

bool holdsLock(const std::string& lockPath)
{
    return held().count(lockPath) != 0;
}

void removeStaleLock(const std::string& lockPath)
{
    if (holdsLock(lockPath))
        return;
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat st {};
    const bool ours =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_size == 0 || holderIn(fd));
    if (ours) {
        errno = 0;
        const bool free =
            calls::flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR && !heldElsewhere(fd));
        if (free && stillNamed(fd, lockPath))
            calls::unlink(lockPath.c_str());
    }
    ::close(fd);
}

std::chrono::milliseconds& lockWait()
{
    static std::chrono::milliseconds wait{2000};
    return wait;
}

void addLiveTemporary(const std::string& temporary, const std::string& lockPath)
{
    live()[temporary] = lockPath;
}

bool dropLiveTemporary(const std::string& temporary)
{
    auto it = live().find(temporary);
    if (it == live().end())
        return false;
    const std::string lockPath = it->second;
    live().erase(it);
    releaseLock(lockPath);
    return true;
}

bool isLiveTemporary(const std::string& path)
{
    return live().count(path) != 0;
}

} // namespace FileReplacement
