#pragma once

// The names of the hidden files that replacing a user's file makes beside it,
// all built on one key taken from the file's name:
//
//   .<key>.XXXXXXXX.fieldora-new      a new file being written (a temporary)
//   .<key>.XXXXXXXX.fieldora-old      an old file kept aside while a set is replaced
//   .<key>.XXXXXXXX.fieldora-journal  what a set replacement is doing, for its undoing
//   .<key>.fieldora-lock              held while a save of that name is under way
//
// The key is the file's name itself, or, for a name too long to take the
// longest suffix within the 255 bytes a name may have, its first bytes and a
// hash of the whole name. A journal has a random part of its own, so that a
// journal the program cannot use (damaged, another user's) never stands in the
// way of a new save of its set.

#include <optional>
#include <string>

namespace FileReplacement {

// The longest name a folder entry may have on the file systems we write to.
constexpr std::size_t NameMax = 255;

// The key of a file name (a name, not a path).
std::string keyOf(const std::string& fileName);

std::string folderOf(const std::string& path);
std::string fileNameOf(const std::string& path);
// folder and name joined.
std::string inFolder(const std::string& folder, const std::string& name);

// A fresh name for a temporary ("new") or set-aside ("old") file of target,
// in target's folder; a random part keeps it apart from any other.
std::string newFileName(const std::string& target);
std::string oldFileName(const std::string& target);
std::string journalName(const std::string& target);
std::string lockName(const std::string& target);
// The lock of a key, for a leftover found in folder.
std::string lockNameOfKey(const std::string& folder, const std::string& key);

// The hidden files above, told from a folder entry's name.
struct Leftover {
    enum class Kind { New, Old, Journal, Lock };
    Kind kind;
    std::string key;
};
// A journal of an earlier version has no random part: .<key>.fieldora-journal.
std::optional<Leftover> leftoverOf(const std::string& fileName);

// The file that writing to path writes: path itself, or where its symbolic
// links lead (a link's target may not exist yet). Links are followed so that
// a save replaces the linked file and keeps the link.
std::string followLinks(const std::string& path);

} // namespace FileReplacement
