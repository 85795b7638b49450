#pragma once

// The journal of a set's replacement: its text, its seal, and what a member's
// files on the disk tell of it. It is written whole under a temporary name,
// synced and renamed into place before the first member is touched, and
// removed once the set stands whole again, old or new, so that whatever
// stopped a save, the journal and the files it names tell which way to go.
// Which journal is obeyed, and what its steps keep, is the numbered list of
// rules in README.md beside this file.

#include "model/saving/ReplacementProcess.h"
#include "model/saving/ReplacementProofs.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <sys/types.h>

namespace FileReplacement {

struct JournalMember {
    std::string target;
    std::string temporary;
    std::string aside; // "" when the member had no old file
    FileProof made;    // the new file as the save finished it
    // The old file as the save found it; none where it had none, or in a
    // journal of the version before these proofs.
    std::optional<FileProof> old;
};

struct Journal {
    enum class Way { Undecided, Back, Forward };
    Way way = Way::Undecided;
    std::vector<JournalMember> members;
    std::string token;      // the name of its token in the user's record, "" where none could be kept
    std::string secret;     // that token's secret, "" for none: never written
    ProcessIdentity writer; // the process that wrote it last
    // Read in the folder its save wrote it in; else it is a copy, whose every
    // step must be proven by the files themselves.
    bool home = true;
};

// What a member's files say, each looked at on its own.
// The member's name holds the very file its save made.
bool holdsNewFile(const JournalMember& m);
// Its new file still waits under its temporary name: the save never renamed
// it, so its name was never replaced.
bool newFileWaits(const JournalMember& m);
// Its name holds its old file: the one kept aside under two names, the same
// bytes as the copy aside (a copied folder), or the old file's proof.
bool holdsOldFile(const JournalMember& m);
// The file kept aside is proven the one the save found under the name.
bool asideIsOld(const JournalMember& m);

// Writes the journal at path atomically, sealed with its secret and naming
// this process as its writer; the system's error when it could not. Without
// syncTheFolder its name is on the disk only once the folder is next synced.
std::error_code writeJournal(const std::string& path, const Journal& journal, bool syncTheFolder = true);

// A journal as found on the disk: the journal to obey, or why it is left
// (a ReplacementError, or the system's error of a journal that could not be
// opened); gone when it went meanwhile. A journal of the program's form that
// is not to be obeyed is seen: what it names, for the telling and the
// readers' judgement, never for a step.
struct JournalRead {
    std::optional<Journal> journal;
    std::optional<Journal> seen;
    std::error_code left;
    bool gone = false;
    uid_t owner = 0; // the journal file's owner, where it could be looked at
};
JournalRead readJournal(const std::string& path);

// The names in a folder, sorted; none where it cannot be read.
std::vector<std::string> entriesOf(const std::string& folder);

} // namespace FileReplacement
