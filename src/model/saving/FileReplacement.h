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
// What is found beside the user's files is not trusted: which journal is
// obeyed, where, what a reader refuses and what each step keeps on the disk
// are the numbered rules of README.md beside this file. Anything else is left
// as it is and the user told, once.
//
// A target that is a symbolic link is written through: its linked file is
// replaced and the link stays. A target the user may not write (read-only,
// or another user's) is refused with the system's reason, as writing into it
// would be.
//
// The writes, syncs and error reasons every step shares are those of
// ReplacementCalls.h. POSIX calls only; nothing here throws.

#include "model/saving/ReplacementCalls.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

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
// target failed and why. More than one move goes through a journal, and the
// members of a set lie in one folder (else ReplacementError::SplitFolders).
// Where putting a failed set back fails too, the journal keeps what it names
// for the next look and the user is told that the set is mixed. The folders
// are synced, so that the new names survive a power loss.
bool replaceAll(const std::vector<Move>& moves, Refusal* refusal = nullptr);

// Removes a temporary file that is not to be used and lets go of its lock;
// false (errno set) when the file stays.
bool removeTemporary(const std::string& path);

// What finishing a stopped save found and did, for the user to be told.
struct Recovery {
    enum class Outcome {
        Finished,   // every new member was in place: the new set stands
        Undone,     // the old set (or no file, where there was none) is back
        Failed,     // the journal could not be finished nor undone; members
                    // names those still not as they were, when known
        NotRemoved, // a leftover file could not be removed
        Left,       // a journal that is not to be obeyed was left as it was
        Mixed,      // a failed save could not be undone: members hold their
                    // new files, the others their old ones
        Unrecorded, // a save went on without the record of saves under way
                    // (error says why): an interruption of it cannot be undone
    };
    Outcome outcome;
    std::string file;      // the set's first member, the journal, or the leftover
    std::error_code error; // why, for Failed, NotRemoved, Left and Mixed
    std::vector<std::string> members = {};
    // For a journal of the program's form left as it is (members then names
    // its set): the set's new files still under their hidden names, and
    // the old files kept aside.
    std::vector<std::string> newFiles = {};
    std::vector<std::string> oldFiles = {};
};

// Finishes or undoes every stopped save in folder and removes the leftovers
// of saves that are not under way, as the program does at start. While a
// journal stands there that cannot be obeyed, no leftover is removed: it may
// be one that journal names.
std::vector<Recovery> recoverFolder(const std::string& folder);
// The same for the saves that concern the file at path (the next read of it).
std::vector<Recovery> recoverBeside(const std::string& path);
// A set whose save stopped and was neither finished nor undone (here, or
// still under way elsewhere), and whose names hold some of its new files and
// some of its old ones (or lack one whose old file waits aside): not to be
// read. A journal of this user's saves tells it, or another user's over that
// user's own files; one that is not of this user's saves, or another user's
// beside files that are not that user's, tells nothing. A set whose names
// hold its new files, or none of them, is read.
struct MixedSet {
    std::vector<std::string> members;
    std::vector<std::string> newFiles; // where the save's new files lie: names, or hidden names
    std::vector<std::string> oldFiles; // where the files before it lie
    std::string owner;                 // the user whose save it was, who may settle it
};
std::optional<MixedSet> mixedSetOf(const std::string& path);
// The reason a reader gives for refusing it: where its copies lie and what
// would let the program settle it, in the user's language once the window
// installed its wording.
using MixedSetWording = std::function<std::string(const MixedSet&)>;
void setMixedSetWording(MixedSetWording wording);
std::string mixedSetText(const MixedSet& set);

// Told of the Recoveries the steps above had to make, wherever they ran (a
// save, a read, the start), all at once when each step is over and its locks
// are released; the window installs one that tells the user. A journal left
// or failed is told once while the program runs.
using RecoveryNotice = std::function<void(const std::vector<Recovery>&)>;
void setRecoveryNotice(RecoveryNotice notice);

// While one lives, the notices of the steps above wait, and its end hands
// them on together: a start that looks into several folders tells once.
class NoticeBatch {
public:
    NoticeBatch();
    ~NoticeBatch();
    NoticeBatch(const NoticeBatch&) = delete;
    NoticeBatch& operator=(const NoticeBatch&) = delete;
};

// The wording of a save's failure reason in the user's language, for the
// libraries that show their own messages; the window installs its own (the
// system's text until then).
using ReasonWording = std::function<std::string(const std::error_code&)>;
void setReasonWording(ReasonWording wording);
std::string reasonText(const std::error_code& error);

// How long a save waits for another save of the same name to end before it
// is refused with ReplacementError::InUse.
void setLockWait(std::chrono::milliseconds wait);

} // namespace FileReplacement
