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

// The error the hook answers for this call, set in errno; 0 to run it,
// SkipCall to answer success.
int refusedByHook(Call call, const char* path)
{
    if (!hook())
        return 0;
    const int error = hook()(call, path ? path : "");
    if (error > 0)
        errno = error;
    return error;
}

// What a call answers for the hook's answer: the call's own answer, a
// failure, or the success of a skipped call.
template <class Result, class Run>
Result answer(int hooked, Result success, Run run)
{
    if (hooked == SkipCall)
        return success;
    return hooked != 0 ? Result(-1) : run();
}

} // namespace

void setCallHook(CallHook installed)
{
    hook() = std::move(installed);
}

namespace calls {

ssize_t write(int fd, const void* data, std::size_t size)
{
    return answer(refusedByHook(Call::Write, nullptr), static_cast<ssize_t>(size), [&] { return ::write(fd, data, size); });
}

int fsync(int fd)
{
    return answer(refusedByHook(Call::Fsync, nullptr), 0, [&] { return ::fsync(fd); });
}

int rename(const char* from, const char* to)
{
    return answer(refusedByHook(Call::Rename, to), 0, [&] { return ::rename(from, to); });
}

int link(const char* from, const char* to)
{
    return answer(refusedByHook(Call::Link, to), 0, [&] { return ::link(from, to); });
}

int unlink(const char* path)
{
    return answer(refusedByHook(Call::Unlink, path), 0, [&] { return ::unlink(path); });
}

int fchmod(int fd, mode_t mode)
{
    return answer(refusedByHook(Call::Fchmod, nullptr), 0, [&] { return ::fchmod(fd, mode); });
}

} // namespace calls

} // namespace FileReplacement
