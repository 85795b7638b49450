#pragma once

// Finishing or undoing a set's stopped save, for the save that failed half
// way, the next save of its names, the next read of the set and the start.
// The rules every step keeps are the numbered list in README.md beside this
// file.

#include "model/saving/FileReplacement.h"
#include "model/saving/ReplacementJournal.h"

#include <string>
#include <vector>

namespace FileReplacement {

// Goes forward or back (the way given, else the one the files on the disk
// say), then removes the journal. Answers Finished or Undone, or Failed /
// NotRemoved with the journal kept for a later try.
Recovery settle(const std::string& journalPath, Journal& journal, Journal::Way way = Journal::Way::Undecided);

// Removes the old members and the journal of a set whose new members stand
// on the disk (the folder synced since their renames); Finished, or
// NotRemoved with the journal kept.
Recovery finishForward(const std::string& journalPath, const Journal& journal);

// recoverBeside, which also tells in liveSave whether a journal of one of
// this user's saves that still runs in another process names the file.
std::vector<Recovery> recoverBeside(const std::string& path, bool* liveSave);

// Once a save of these members stands whole: the user's own journals of
// earlier saves that named none but them go with their files (a later
// save replaced every one), and where a journal that cannot be obeyed kept
// their leftovers, those go too (they are of a set that is no more), with a
// damaged journal of the set.
void sweepAfterWholeSet(const std::vector<std::string>& targets);

} // namespace FileReplacement
