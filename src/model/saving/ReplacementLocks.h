#pragma once

// The locks that keep two saves of one name apart, and the temporary files
// this process is writing: a leftover is removed only when nobody holds its
// name's lock, and never when it is one of ours.
//
// A lock is an flock() on the hidden lock file of the name, which its last
// holder removes. The locks of one process are counted, so that a set's save
// that already holds a member's lock takes it again without waiting on itself.
// Where the folder cannot lock (a network or FUSE mount without lock service)
// or the lock file cannot be made or opened (another user's, in a shared
// folder), a save goes on without the lock rather than not at all, and a lock
// file it made is removed with its save all the same. Without the lock, the
// lock file names the process that holds it, and a process of this machine
// that still runs holds it as the lock would: another instance's save under
// way is waited for, and its temporaries are no leftovers.

#include <chrono>
#include <string>
#include <system_error>

namespace FileReplacement {

// Takes the lock at lockPath, waiting up to the lock wait when wait is set;
// ReplacementError::InUse when another process holds it. Answers success
// without a lock where none can be had.
std::error_code takeLock(const std::string& lockPath, bool wait);
// Lets go of a lock taken once; the last release removes the lock file it
// locked or made.
void releaseLock(const std::string& lockPath);
bool holdsLock(const std::string& lockPath);
// Removes a lock file found in a folder that nobody holds: one of the user's
// own, empty, that a stopped save left.
void removeStaleLock(const std::string& lockPath);

// How long takeLock waits; FileReplacement::setLockWait changes it.
std::chrono::milliseconds& lockWait();

// The temporary files made by createBeside and not yet placed or removed,
// each with the lock it holds.
void addLiveTemporary(const std::string& temporary, const std::string& lockPath);
// Forgets a temporary and releases its lock; false when it was none of ours.
bool dropLiveTemporary(const std::string& temporary);
bool isLiveTemporary(const std::string& path);

} // namespace FileReplacement
