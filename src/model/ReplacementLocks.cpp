#include "ReplacementLocks.h"

#include "FileReplacement.h"
#include "ReplacementCalls.h"

#include <cerrno>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplacement {

namespace {

struct Held {
    int fd = -1;
    int count = 0;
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

std::chrono::milliseconds& configuredWait()
{
    static std::chrono::milliseconds wait{2000};
    return wait;
}

constexpr std::chrono::milliseconds Poll{20};

// Opens the lock file, making it when it is not there. An existing one is
// opened without O_CREAT: a folder shared by several users (sticky) refuses
// to open another user's file with it.
int openLockFile(const std::string& lockPath)
{
    for (;;) {
        const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        const int made = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (made >= 0 || errno != EEXIST)
            return made;
    }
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

} // namespace

std::error_code takeLock(const std::string& lockPath, bool wait)
{
    auto it = held().find(lockPath);
    if (it != held().end()) {
        ++it->second.count;
        return {};
    }
    const auto deadline = std::chrono::steady_clock::now() + (wait ? configuredWait() : std::chrono::milliseconds(0));
    for (;;) {
        const int fd = openLockFile(lockPath);
        if (fd < 0)
            return {errno != 0 ? errno : EIO, std::generic_category()};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (stillNamed(fd, lockPath)) {
                held()[lockPath] = {fd, 1};
                return {};
            }
            ::close(fd);
            continue;
        }
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK && error != EINTR)
            return {error, std::generic_category()};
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
    calls::unlink(lockPath.c_str());
    ::close(it->second.fd);
    held().erase(it);
}

bool holdsLock(const std::string& lockPath)
{
    return held().count(lockPath) != 0;
}

std::chrono::milliseconds lockWait()
{
    return configuredWait();
}

void setLockWait(std::chrono::milliseconds wait)
{
    configuredWait() = wait;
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
