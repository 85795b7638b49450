#pragma once

// The system calls that replace a user's file, each behind one small function,
// so that a test can stop the writer at any of them (a kill before the call)
// or make one fail with the error a disk or a file system would give, and can
// watch what the calls did to the folder (a model of what a power cut would
// leave). The program installs no hook and no watch: every call goes straight
// to the system.
//
// Beside them, what every step of a replacement builds on: whole writes,
// syncs, streams that work out a new file's proof while it is written, the
// system's error of a failed step and the replacement's own reasons. This is
// the lowest of the replacement's headers but ReplacementProofs.h:
// FileReplacement.h, ReplacingFile.h and the other Replacement* files build on
// it.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <system_error>
#include <type_traits>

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
// A rename that never replaces a file under to (EEXIST then), where the file
// system can tell; a Rename to the hook and the watch.
int renameNoReplace(const char* from, const char* to);
int link(const char* from, const char* to);
int unlink(const char* path);
int fchmod(int fd, mode_t mode);
// open() of a new file (flags hold O_CREAT | O_EXCL).
int create(const char* path, int flags, mode_t mode);
// open() of a folder, to sync it; not a step a test stops at.
int openFolder(const char* path);
int flock(int fd, int operation);

} // namespace calls

// The replacement's own reasons, where the system refused nothing.
enum class ReplacementError {
    InUse = 1,          // another save of the same name is under way
    SplitFolders,       // the members of a set lie in different folders
    JournalNotAFile,    // a journal that is a link, a folder, a FIFO...
    JournalForeign,     // another user's journal
    JournalTooLarge,    // larger than any journal the program writes
    JournalDamaged,     // a journal that cannot be read
    JournalNamesOthers, // a journal naming files that are not its set's
    MemberChanged,      // a member no longer holds the file its save made
    JournalNotOurs,     // a journal that none of this user's saves wrote
    SetInterrupted,     // a save of the set stopped, and is neither finished nor undone
    JournalUnproven,    // a journal that cannot be told to be one of this user's saves or not
    JournalAway,        // a copy of a journal away from its save's folder, whose files there prove no step
};

const std::error_category& replacementErrorCategory();
std::error_code make_error_code(ReplacementError e);

} // namespace FileReplacement

template <>
struct std::is_error_code_enum<FileReplacement::ReplacementError> : std::true_type {
};

namespace FileReplacement {

// The system's error of the step that just failed (errno), an input/output
// error where the step set none.
std::error_code systemError();

// Whether a folder entry stands under path; a link is not followed.
bool exists(const std::string& path);
// Whether it is a plain file; one of this user's (not another user's in a
// shared folder, which is theirs to remove).
bool isPlainFile(const std::string& path);
bool isOwnPlainFile(const std::string& path);
// Whether the two names are one entry of the disk; links are not followed.
bool sameFile(const std::string& a, const std::string& b);

// Writes every byte; false when the disk refused some (errno says why).
bool writeAll(int fd, const void* data, std::size_t size);

// A stream that writes to fd, the new file at path, and works out the file's
// proof (ReplacementProofs.h) from the bytes as they are written; nullptr
// when none could be made. descriptorOf gives the descriptor a stream writes
// to, a proving stream's too.
std::FILE* openProvingStream(int fd, const std::string& path);
int descriptorOf(std::FILE* file);

// Makes sure the bytes reached the disk, then closes; false when either step
// failed (a full disk often shows only here). The descriptor is closed in any
// case. A proving stream's proof is kept for its file's replacement.
bool syncAndClose(int fd);
bool syncAndClose(std::FILE* file);

// Makes a rename in folder survive a power loss, where the file system can.
void syncFolder(const std::string& folder);

} // namespace FileReplacement
