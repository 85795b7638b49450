#pragma once

// What a power cut could leave of a folder while the replacing writer works
// in it. The writer's calls run for real and are watched (ReplacementCalls.h);
// a model of the disk keeps what each sync made durable: a sync of a file
// keeps its bytes as they were then, a sync of the folder keeps every entry
// change (a file made, renamed, linked, removed) made before it. Of the entry
// changes since the folder's last sync, any may be kept or lost, in their
// order, and a file not synced since it was written has lost its bytes. A
// writer is right when the next start, run on each such state, finds the old
// set or the new one, whole.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace CrashStates {

struct File {
    std::string bytes;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    auto operator<=>(const File&) const = default;
};

// A folder's plain files: each name and the number of the file it names
// (names of one file share it), and each file's bytes and modification time.
struct Folder {
    std::map<std::string, int> names;
    std::map<int, File> files;
    auto operator<=>(const Folder&) const = default;
};

Folder snapshot(const std::filesystem::path& folder);
// Makes the state's files in an empty folder: hard links where names share a
// file, and each file's modification time as it was.
void materialize(const Folder& state, const std::filesystem::path& emptyFolder);

// Runs work with the writer's calls watched and its syncs answered at once,
// and answers every distinct state of the folder a power cut could leave at
// any moment of it, from before its first call to after its last.
std::set<Folder> statesOf(const std::filesystem::path& folder, const std::function<void()>& work);

} // namespace CrashStates
