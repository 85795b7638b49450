#include "ReplacementCalls.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplacement {

namespace {

CallHook& hook()
{
    static CallHook installed;
    return installed;
}

CallWatch& watch()
{
    static CallWatch installed;
    return installed;
}

// The names descriptors were opened under, for the watch; kept only while
// one is installed.
std::map<int, std::string>& openedAs()
{
    static std::map<int, std::string> names;
    return names;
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

template <class Result>
Result watched(Result result, Call call, const char* path, const char* from = nullptr, int fd = -1)
{
    if (result >= 0 && watch()) {
        const int saved = errno;
        std::string named = path ? path : "";
        if (fd >= 0 && !path) {
            const auto it = openedAs().find(fd);
            named = it != openedAs().end() ? it->second : std::string();
        }
        watch()({call, named, from ? from : "", fd});
        errno = saved;
    }
    return result;
}

int remembered(int fd, const char* path)
{
    if (fd >= 0 && watch())
        openedAs()[fd] = path;
    return fd;
}

} // namespace

void setCallHook(CallHook installed)
{
    hook() = std::move(installed);
}

void setCallWatch(CallWatch installed)
{
    watch() = std::move(installed);
    openedAs().clear();
}

namespace calls {

ssize_t write(int fd, const void* data, std::size_t size)
{
    return watched(answer(refusedByHook(Call::Write, nullptr), static_cast<ssize_t>(size),
                          [&] { return ::write(fd, data, size); }),
                   Call::Write, nullptr, nullptr, fd);
}

int fsync(int fd)
{
    return watched(answer(refusedByHook(Call::Fsync, nullptr), 0, [&] { return ::fsync(fd); }), Call::Fsync, nullptr,
                   nullptr, fd);
}

int rename(const char* from, const char* to)
{
    return watched(answer(refusedByHook(Call::Rename, to), 0, [&] { return ::rename(from, to); }), Call::Rename, to,
                   from);
}

int link(const char* from, const char* to)
{
    return watched(answer(refusedByHook(Call::Link, to), 0, [&] { return ::link(from, to); }), Call::Link, to, from);
}

int unlink(const char* path)
{
    return watched(answer(refusedByHook(Call::Unlink, path), 0, [&] { return ::unlink(path); }), Call::Unlink, path);
}

int fchmod(int fd, mode_t mode)
{
    return answer(refusedByHook(Call::Fchmod, nullptr), 0, [&] { return ::fchmod(fd, mode); });
}

int create(const char* path, int flags, mode_t mode)
{
    // A skipped creation has no descriptor to answer with: it runs.
    const int hooked = refusedByHook(Call::Create, path);
    const int fd = hooked > 0 ? -1 : ::open(path, flags, mode);
    return watched(remembered(fd, path), Call::Create, path, nullptr, fd);
}

int openFolder(const char* path)
{
    return remembered(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC), path);
}

int flock(int fd, int operation)
{
    return answer(refusedByHook(Call::Flock, nullptr), 0, [&] { return ::flock(fd, operation); });
}

} // namespace calls

} // namespace FileReplacement
