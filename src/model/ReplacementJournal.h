#pragma once

// The journal of a set's replacement and what finishing or undoing one does.
// It is written whole under a temporary name, synced and renamed into place
// before the first member is touched, and removed only when the set stands
// whole again, old or new, so that whatever stopped a save, the journal and
// the files it names tell which way to go: forward when every new member took
// its name (their temporaries are gone), else back to the members kept aside.

#include "FileReplacement.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace FileReplacement {

struct JournalMember {
    std::string target;
    std::string temporary;
    std::string aside; // "" when the member had no old file
};

// Writes the journal at path atomically; the system's error when it could not.
std::error_code writeJournal(const std::string& path, const std::vector<JournalMember>& members);
// The members named by the journal at path; nothing when it cannot be read.
std::optional<std::vector<JournalMember>> readJournal(const std::string& path);

// Goes forward or back as the files on the disk say, then removes the
// journal. Answers Finished or Undone, or Failed / NotRemoved with the
// journal kept for a later try.
Recovery settle(const std::string& journalPath, const std::vector<JournalMember>& members);

// Hands a Recovery to the installed notice and to list.
void tell(std::vector<Recovery>& list, Recovery recovery);

} // namespace FileReplacement
