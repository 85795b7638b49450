#pragma once

// What the tests of the replacing writer share: sets of files placed in a
// folder, their contents and every entry of a tree as they stand, journals
// written by hand (as anyone who may write a folder can plant one) or as one
// of the user's own saves writes them, and folders for the thousands of
// states a loop makes.

#include "model/saving/FileReplacement.h"
#include "model/saving/ReplacementCalls.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace SavingFixture {

namespace fs = std::filesystem;

// Takes back the hook, the watch, the notice, the lock wait and the record's
// folders a test set, and keeps what the notice told.
struct Guard {
    Guard();
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    std::vector<FileReplacement::Recovery> told;
};

// Syncs answered at once: the tests stop and model saves, the disk need not wait.
int quickSyncs(FileReplacement::Call kind, const char* path);

std::vector<std::string> pathsOf(const std::vector<fs::path>& members);
// Each member's bytes, "<none>" where it is not there.
std::vector<std::string> contentsOf(const std::vector<fs::path>& members);
std::vector<std::string> sorted(std::vector<std::string> names);
// "old 0", "old 1"...: one text a member, or "<none>" each where had is false.
std::vector<std::string> numbered(const std::string& word, std::size_t count, bool had = true);
// The members named in folder, each holding its bytes (none for "<none>").
std::vector<fs::path> placeSet(const fs::path& folder, const std::vector<std::string>& names,
                               const std::vector<std::string>& bytes);
// Every entry below root as it stands: its kind, owner, mode and bytes (a
// link's target; a FIFO is never read).
std::map<std::string, std::string> treeOf(const fs::path& root);
// The hidden names in folder that begin and end so, in order.
std::vector<std::string> hiddenNames(const fs::path& folder, const std::string& start, const std::string& end);

// A journal's text in the program's form, by hand, as anyone who may write
// the folder can plant one: a token's name and a seal, but not a token the
// user's record keeps, nor its secret's seal.
std::string field(const std::string& s);
struct Member {
    std::string target, temporary, aside, proof;
};
extern const std::string PlantedToken;
std::string journalText(const std::vector<Member>& members, const std::string& way = "undecided",
                        const std::string& token = PlantedToken);
// The proof the journal keeps of a file: its size and the hash of its bytes.
std::string proofOf(const fs::path& path);
// The proof of a file of this many bytes that is not there.
std::string proofOfNone(int size);
// A journal as one of this user's own saves writes it: its token in the
// user's record, sealed with its secret.
void writeOwnJournal(const fs::path& path, const std::vector<Member>& members, const std::string& way = "undecided");

// Runs work in a child that an alarm ends after seconds: its answer, or -1
// when it hung or died.
int runWithin(unsigned seconds, const std::function<int()>& work);
// Runs a program's tool with its arguments (no shell), answering its exit code.
int runTool(const std::vector<std::string>& arguments);

// A folder of one step of a long loop, removed when the step ends; in memory
// where the machine has a folder there, for the thousands of states.
class StepFolder {
public:
    explicit StepFolder(const std::string& hint);
    ~StepFolder();
    StepFolder(const StepFolder&) = delete;
    StepFolder& operator=(const StepFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

constexpr uid_t OtherUser = 65534;
// A folder every user may write in, sticky, as a shared one; its parents let
// everyone through.
void shareFolder(const fs::path& folder);

} // namespace SavingFixture
