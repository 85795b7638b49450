#pragma once

// The steps every writer takes to replace a user's file without ever losing
// it: the new file is written under a fresh name of its own in the target's
// folder, synced to the disk, and only then renamed over the target. A set of
// files that belong together (a shapefile and its index and table, a grid and
// its companion) is replaced all or nothing: the old members are kept aside
// until every new one stands in place, and are put back when one cannot.
//
// POSIX calls only; nothing here throws.

#include <cstddef>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

namespace FileReplacement {

// A new, empty file beside target, opened for writing.
struct Temporary {
    int fd = -1; // -1 when it could not be made
    std::string path;
};

// Creates a file in target's folder under a name no other file has (made
// with O_EXCL, so a user's own file is never taken), with the permissions of
// the target when there is one, else those of any new file.
Temporary createBeside(const std::string& target);

// The same file as a stream; nullptr when it could not be made, else
// temporaryPath holds its name.
std::FILE* openBeside(const std::string& target, std::string& temporaryPath);

// Writes every byte; false when the disk refused some.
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
// the system's error of the step that failed.
struct Refusal {
    std::string target;
    std::error_code error;
};

// Renames every temporary file over its target, or none: on any failure the
// old targets are back as they were, the targets that did not exist are gone
// again, and no temporary file is left; refusal (when given) tells which
// target failed and why. The folders are synced, so that the new names
// survive a power loss.
bool replaceAll(const std::vector<Move>& moves, Refusal* refusal = nullptr);

// Makes a rename in folder survive a power loss, where the file system can.
void syncFolder(const std::string& folder);

// Removes a temporary file that is not to be used; errors are ignored.
void removeTemporary(const std::string& path);

} // namespace FileReplacement
