#pragma once

// The steps every writer takes to replace a user's file without ever losing
// it: the new file is written under a fresh hidden name of its own beside the
// target, synced to the disk, and only then renamed over the target, which
// the system does at once: a single file is never moved away first. A set of
// files that belong together (a shapefile and its index and table, a grid and
// its companion) is replaced all or nothing under a journal beside it: the
// journal, on the disk before the first rename, names every member, its new
// file and the copy of its old file kept aside, so that a save stopped half
// way (a kill, a power cut) is finished or undone by the next save of that
// name, the next read of the set, or the next start of the program. A lock
// beside the file keeps two saves of one name from running at once. The
// hidden names are those of ReplacementNames.h.
//
// A target that is a symbolic link is written through: its linked file is
// replaced and the link stays. A target the user may not write (read-only,
// or another user's) is refused with the system's reason, as writing into it
// would be.
//
// POSIX calls only; nothing here throws.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

namespace FileReplacement {

// The replacement's own reasons, where the system refused nothing.
enum class ReplacementError {
    InUse = 1, // another save of the same name is under way
};

const std::error_category& replacementErrorCategory();
std::error_code make_error_code(ReplacementError e);

} // namespace FileReplacement

template <> struct std::is_error_code_enum<FileReplacement::ReplacementError> : std::true_type {};

namespace FileReplacement {

// A new, empty file beside target, opened for writing.
struct Temporary {
    int fd = -1; // -1 when it could not be made, error then says why
    std::string path;
    std::error_code error;
};

// Creates a file in target's folder (the linked file's folder for a link)
// under a name no other file has (made with O_EXCL, so a user's own file is
// never taken), with the permissions and owner of the target when there is
// one, else those of any new file. Holds the lock of target's name until the
// temporary is put in place or removed, first finishing or undoing what a
// stopped save of that name left. Refuses a target the user may not write.
Temporary createBeside(const std::string& target);

// The same file as a stream; nullptr when it could not be made (error says
// why), else temporaryPath holds its name.
std::FILE* openBeside(const std::string& target, std::string& temporaryPath, std::error_code& error);

// Writes every byte; false when the disk refused some (errno says why).
bool writeAll(int fd, const void* data, std::size_t size);

// Makes sure the bytes reached the disk, then closes; false when either step
// failed (a full disk often shows only here). The descriptor is closed in any
// case.
bool syncAndClose(int fd);
bool syncAndClose(std::FILE* file);

// One finished temporary file and the name it is to take.
struct Move {
    std::string temporary;
    std::string target;
};

// Why a replacement failed: the target that could not take its new file, and
// the system's error of the step that failed (or a ReplacementError).
struct Refusal {
    std::string target;
    std::error_code error;
};

// Renames every temporary file over its target, or none: on any failure the
// old targets are back as they were, the targets that did not exist are gone
// again, and no temporary file is left; refusal (when given) tells which
// target failed and why. More than one move goes through a journal. The
// folders are synced, so that the new names survive a power loss.
bool replaceAll(const std::vector<Move>& moves, Refusal* refusal = nullptr);

// Makes a rename in folder survive a power loss, where the file system can.
void syncFolder(const std::string& folder);

// Removes a temporary file that is not to be used and lets go of its lock;
// false (errno set) when the file stays.
bool removeTemporary(const std::string& path);

// What finishing a stopped save found and did, for the user to be told.
struct Recovery {
    enum class Outcome {
        Finished,     // every new member was in place: the new set stands
        Undone,       // the old set (or no file, where there was none) is back
        Failed,       // the journal could not be finished nor undone
        NotRemoved,   // a leftover file could not be removed
    };
    Outcome outcome;
    std::string file;     // the set's first member, or the leftover
    std::error_code error; // for Failed and NotRemoved
};

// Finishes or undoes every stopped save in folder and removes the leftovers
// of saves that are not under way, as the program does at start.
std::vector<Recovery> recoverFolder(const std::string& folder);
// The same for the saves that concern the file at path (the next read of it).
std::vector<Recovery> recoverBeside(const std::string& path);

// Told of every Recovery the steps above had to make, wherever they ran (a
// save, a read, the start); the window installs one that tells the user.
using RecoveryNotice = std::function<void(const Recovery&)>;
void setRecoveryNotice(RecoveryNotice notice);

// How long a save waits for another save of the same name to end before it
// is refused with ReplacementError::InUse.
void setLockWait(std::chrono::milliseconds wait);

} // namespace FileReplacement
