#pragma once

// The journal of a set's replacement and what finishing or undoing one does.
// It is written whole under a temporary name, synced and renamed into place
// before the first member is touched, and removed only when the set stands
// whole again, old or new, so that whatever stopped a save, the journal and
// the files it names tell which way to go: forward when every new member took
// its name (their temporaries are gone), else back to the members kept aside.
// The way chosen is written into the journal before the first step of it, so
// that a recovery stopped half way goes on the same way.
//
// A journal is read as outside input: only a small plain file of the user's,
// whose members lie in its own folder and whose temporaries and set-aside
// copies are those members' own hidden names, and which carries the name of
// a token the user's record keeps and the seal made with its secret
// (ReplacementRecord.h), is obeyed. A journal whose save still runs in another
// process of this machine is left to it. A member's name is given back to its
// old file, or freed, only while it holds the file the save made (its size
// and the hash of its bytes, as the journal keeps them), and only once that
// file was moved to a hidden name of the recovery's own and found to be it
// there: a file that is not is put back.

#include "model/saving/FileReplacement.h"
#include "model/saving/ReplacementProcess.h"
#include "model/saving/ReplacementProofs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace FileReplacement {

struct JournalMember {
    std::string target;
    std::string temporary;
    std::string aside; // "" when the member had no old file
    FileProof made;    // the new file as the save finished it
};

struct Journal {
    enum class Way { Undecided, Back, Forward };
    Way way = Way::Undecided;
    std::vector<JournalMember> members;
    std::string token;      // the name of its token in the user's record
    std::string secret;     // that token's secret, "" for none: never written
    ProcessIdentity writer; // the process that wrote it last
};

// Whether the member's name holds the very file its save made.
bool holdsNewFile(const JournalMember& m);

// Writes the journal at path atomically, sealed with its secret and naming
// this process as its writer; the system's error when it could not. Without
// syncTheFolder its name is on the disk only once the folder is next synced.
std::error_code writeJournal(const std::string& path, const Journal& journal, bool syncTheFolder = true);

// A journal as found on the disk: the journal to obey, or why it is left
// (a ReplacementError, or the system's error of a journal that could not be
// opened); gone when it went meanwhile. A journal of the program's form that
// is not to be obeyed (not this user's saves', or of an older version) is
// seen: what it names, for the telling, never for a step.
struct JournalRead {
    std::optional<Journal> journal;
    std::optional<Journal> seen;
    std::error_code left;
    bool gone = false;
};
JournalRead readJournal(const std::string& path);

// Goes forward or back (the way given, else the one the files on the disk
// say), then removes the journal. Answers Finished or Undone, or Failed /
// NotRemoved with the journal kept for a later try.
Recovery settle(const std::string& journalPath, Journal& journal, Journal::Way way = Journal::Way::Undecided);

// Removes the old members and the journal of a set whose new members stand
// on the disk (the folder synced since their renames); Finished, or
// NotRemoved with the journal kept.
Recovery finishForward(const std::string& journalPath, const Journal& journal);

// Once a set stands whole, its members' leftovers go even where a journal that
// cannot be obeyed kept them (they are a set that is no more), and so does a
// damaged journal of the set.
void sweepAfterWholeSet(const std::vector<std::string>& targets);

// Hands a Recovery to the notices waiting in the current batch and to list.
void tell(std::vector<Recovery>& list, Recovery recovery);

} // namespace FileReplacement
