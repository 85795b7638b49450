// Linked into the test programs of the ThreadSanitizer build (scripts/tsan)
// alone.
//
// Qt starts a program (QProcess: the desktop's database tools at the
// window's start, the file-type registration) with clone(CLONE_VM |
// CLONE_VFORK), a child that runs in its parent's memory until it execs. The
// tool's own clone takes every clone for a fork and does a forked child's
// bookkeeping in that child, that is in the parent's memory, and stops on its
// own check ("CHECK failed: tsan_rtl.cpp ... !thr->slot") in clang 14, 16 and
// 19 alike: every window test stopped there at its start. Such a child only
// execs, with its parent held until it does, so it is let through to the C
// library's clone unseen; any other clone still goes to the tool's.

#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int __interceptor_clone(int (*fn)(void*), void* stack, int flags, void* arg, pid_t* parentTid, void* tls,
                                   pid_t* childTid);

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    std::va_list rest;
    va_start(rest, arg);
    auto* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    if ((flags & (CLONE_VM | CLONE_VFORK)) == (CLONE_VM | CLONE_VFORK)) {
        using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
        static const auto library = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
        return library(fn, stack, flags, arg, parentTid, tls, childTid);
    }
    return __interceptor_clone(fn, stack, flags, arg, parentTid, tls, childTid);
}
