#pragma once

// The system calls that replace a user's file, each behind one small function,
// so that a test can stop the writer at any of them (a kill before the call)
// or make one fail with the error a disk or a file system would give, and can
// watch what the calls did to the folder (a model of what a power cut would
// leave). The program installs no hook and no watch: every call goes straight
// to the system.

#include <cstddef>
#include <functional>
#include <string>

#include <sys/types.h>

namespace FileReplacement {

enum class Call { Write, Fsync, Rename, Link, Unlink, Fchmod, Create, Flock };

// Asked before every call with its kind and the path it names ("" for a call
// on a descriptor). Answers 0 to let the call run, an error number that the
// call then fails with, untried, or SkipCall to have it answer success
// untried (a test that stops a save need not wait for the disk).
using CallHook = std::function<int(Call call, const char* path)>;
constexpr int SkipCall = -1;

// Installs a hook for the calls that follow (an empty one removes it).
void setCallHook(CallHook hook);

// What a call that succeeded did: for Rename and Link, from is the name that
// was there before; for Fsync and Write, path is the file or folder the
// descriptor was opened as (through create or openFolder), "" for another.
struct CallDone {
    Call call;
    std::string path;
    std::string from;
    int fd = -1;
};
using CallWatch = std::function<void(const CallDone& done)>;
void setCallWatch(CallWatch watch);

namespace calls {

ssize_t write(int fd, const void* data, std::size_t size);
int fsync(int fd);
int rename(const char* from, const char* to);
int link(const char* from, const char* to);
int unlink(const char* path);
int fchmod(int fd, mode_t mode);
// open() of a new file (flags hold O_CREAT | O_EXCL).
int create(const char* path, int flags, mode_t mode);
// open() of a folder, to sync it; not a step a test stops at.
int openFolder(const char* path);
int flock(int fd, int operation);

} // namespace calls

} // namespace FileReplacement
