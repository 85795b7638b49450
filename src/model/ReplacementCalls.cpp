#include "ReplacementCalls.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace FileReplacement {

namespace {

CallHook& hook()
{
    static CallHook installed;
    return installed;
}

// The error the hook answers for this call, set in errno; 0 to run it.
int refusedByHook(Call call, const char* path)
{
    if (!hook())
        return 0;
    const int error = hook()(call, path ? path : "");
    if (error != 0)
        errno = error;
    return error;
}

} // namespace

void setCallHook(CallHook installed)
{
    hook() = std::move(installed);
}

namespace calls {

ssize_t write(int fd, const void* data, std::size_t size)
{
    return refusedByHook(Call::Write, nullptr) ? -1 : ::write(fd, data, size);
}

int fsync(int fd)
{
    return refusedByHook(Call::Fsync, nullptr) ? -1 : ::fsync(fd);
}

int rename(const char* from, const char* to)
{
    return refusedByHook(Call::Rename, to) ? -1 : ::rename(from, to);
}

int link(const char* from, const char* to)
{
    return refusedByHook(Call::Link, to) ? -1 : ::link(from, to);
}

int unlink(const char* path)
{
    return refusedByHook(Call::Unlink, path) ? -1 : ::unlink(path);
}

int fchmod(int fd, mode_t mode)
{
    return refusedByHook(Call::Fchmod, nullptr) ? -1 : ::fchmod(fd, mode);
}

} // namespace calls

} // namespace FileReplacement
