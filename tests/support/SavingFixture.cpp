#include "SavingFixture.h"

#include "model/saving/ReplacementJournal.h"
#include "model/saving/ReplacementRecord.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace SavingFixture {

using FileReplacement::Call;
using FileReplacement::Recovery;

// The notice holds this object's address, so the Guard has to outlive its use; the destructor
// takes the notice out again. Recoveries from several notices add up in told.
Guard::Guard()
{
    FileReplacement::setRecoveryNotice(
        [this](const std::vector<Recovery>& rs) { told.insert(told.end(), rs.begin(), rs.end()); });
}

// Sets fixed values, not the ones found at construction, so a Guard that ends inside another also
// removes the outer one's notice.
Guard::~Guard()
{
    FileReplacement::setCallHook({});
    FileReplacement::setCallWatch({});
    FileReplacement::setRecoveryNotice({});
    FileReplacement::setLockWait(std::chrono::milliseconds(2000));
    FileReplacement::setRecordFolder((TestEnvironment::homeFolder() / ".config" / "Fieldora").string());
    FileReplacement::setSpareRecordFolder({});
}

int quickSyncs(Call kind, const char*)
{
    return kind == Call::Fsync ? FileReplacement::SkipCall : 0;
}

std::vector<std::string> pathsOf(const std::vector<fs::path>& members)
{
    std::vector<std::string> paths;
    for (const fs::path& m : members)
        paths.push_back(m.string());
    return paths;
}

std::vector<std::string> contentsOf(const std::vector<fs::path>& members)
{
    std::vector<std::string> contents;
    for (const fs::path& m : members)
        contents.push_back(fs::exists(fs::symlink_status(m)) ? TestEnvironment::readFile(m) : "<none>");
    return contents;
}

std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> numbered(const std::string& word, std::size_t count, bool had)
{
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i)
        texts.push_back(had ? word + " " + std::to_string(i) : "<none>");
    return texts;
}

std::vector<fs::path> placeSet(const fs::path& folder, const std::vector<std::string>& names,
                               const std::vector<std::string>& bytes)
{
    std::vector<fs::path> members;
    for (std::size_t i = 0; i < names.size(); ++i) {
        members.push_back(folder / names[i]);
        if (bytes[i] != "<none>")
            TestEnvironment::writeFile(members.back(), bytes[i]);
    }
    return members;
}

// Maps each relative path to owner, mode and content, so a change of rights shows as well as a
// change of bytes. A regular file of user 1000 with mode 0644 that holds "a" gives "1000 33188 a",
// as the mode includes the file type. lstat describes a link itself, and its target's path stands
// for its content.
std::map<std::string, std::string> treeOf(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st {};
        EXPECT_EQ(::lstat(it->path().c_str(), &st), 0) << it->path();
        std::string what = std::to_string(st.st_uid) + " " + std::to_string(st.st_mode) + " ";
        if (S_ISREG(st.st_mode))
            what += TestEnvironment::readFile(it->path());
        else if (S_ISLNK(st.st_mode))
            what += fs::read_symlink(it->path()).string();
        tree[fs::relative(it->path(), root).string()] = what;
    }
    return tree;
}

// The length in front lets the text hold spaces and line breaks: "abc" becomes "3 abc" and a
// newline. It counts bytes, not characters.
std::string field(const std::string& s)
{
    return std::to_string(s.size()) + " " + s + "\n";
}

const std::string PlantedToken = "0123456789abcdef0123456789abcdef";

// Puts the text together without the program's writer and checks nothing, so a test can plant any
// way, token or member. Between the first line and "end" stand five fields and four more for each
// member, nine in all for one member.
std::string journalText(const std::vector<Member>& members, const std::string& way, const std::string& token)
{
    std::string text = "fieldora-journal 3\n" + field(token) + field("host boot 1 1") + field(way) +
                       field(std::to_string(members.size()));
    for (const Member& m : members)
        text += field(m.target) + field(m.temporary) + field(m.aside) + field(m.proof);
    return text + field(std::string(64, '0')) + "end\n";
}

// Gives size, space and hash, the form that writeOwnJournal takes apart again. A path without a
// proof gets size 0 and a hash of zeros.
std::string proofOf(const fs::path& path)
{
    const std::optional<FileReplacement::FileProof> proof = FileReplacement::proofOf(path.string());
    return proof ? std::to_string(proof->size) + " " + proof->hash : "0 " + std::string(32, '0');
}

std::string proofOfNone(int size)
{
    return std::to_string(size) + " " + std::string(32, '0');
}

// Member names are relative to the journal's folder, and a way other than "back" or "forward"
// becomes Undecided. A failed ASSERT leaves only this function, so the calling test runs on unless
// it checks for the failure.
void writeOwnJournal(const fs::path& path, const std::vector<Member>& members, const std::string& way)
{
    FileReplacement::Journal journal;
    journal.way = way == "back"      ? FileReplacement::Journal::Way::Back
                  : way == "forward" ? FileReplacement::Journal::Way::Forward
                                     : FileReplacement::Journal::Way::Undecided;
    const std::optional<FileReplacement::SaveToken> token = FileReplacement::recordToken(path.string());
    ASSERT_TRUE(token);
    journal.token = token->name;
    journal.secret = token->secret;
    const fs::path folder = path.parent_path();
    for (const Member& m : members) {
        // An empty aside name must stay empty: joined to the folder it would become the folder's
        // own path.
        FileReplacement::JournalMember member{(folder / m.target).string(),
                                              (folder / m.temporary).string(),
                                              m.aside.empty() ? std::string() : (folder / m.aside).string(),
                                              {},
                                              {}};
        // Splits at the first space, so "12 ab" gives size 12 and hash "ab". The part before it
        // must be a number, or stoll throws.
        const std::size_t blank = m.proof.find(' ');
        member.made = {std::stoll(m.proof.substr(0, blank)), m.proof.substr(blank + 1)};
        journal.members.push_back(member);
    }
    ASSERT_FALSE(FileReplacement::writeJournal(path.string(), journal));
}

// When the time is up, SIGALRM ends the child, unless work handles that signal, and the answer is
// -1. Only the low eight bits of work's result come back, so 256 would read as 0, and expectations
// that fail in the child do not reach the caller's test.
int runWithin(unsigned seconds, const std::function<int()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(seconds);
        ::_exit(work());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Prefers a folder in /dev/shm, which Linux keeps in memory, and falls back to an ordinary
// temporary folder when that is absent, not writable or mkdtemp fails. mkdtemp writes the final
// name into pattern itself.
StepFolder::StepFolder(const std::string& hint)
{
    std::error_code ec;
    const fs::path memory("/dev/shm");
    if (fs::is_directory(memory, ec) && ::access(memory.c_str(), W_OK) == 0) {
        std::string pattern = (memory / ("fieldora-" + hint + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    if (path_.empty())
        path_ = TestEnvironment::makeTempFolder(hint);
}

StepFolder::~StepFolder()
{
    // With an error code remove_all reports a failure there instead of throwing, which in a
    // destructor would end the process.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// Gives the folder mode 1777, as /tmp has: everyone may create entries, but the sticky bit keeps
// users from removing each other's. Other users also need the execute right on each folder above
// to get there, so it is added up to and including the home folder. The folder must lie below the
// home folder's parent, where the loop stops.
void shareFolder(const fs::path& folder)
{
    fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
    for (fs::path up = folder.parent_path(); up != TestEnvironment::homeFolder().parent_path(); up = up.parent_path())
        fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);
}

// The first argument is the program, looked up in PATH, so the list must not be empty. execvp
// returns only when it fails, so 127 means that the program could not be run, as in a shell.
int runTool(const std::vector<std::string>& arguments)
{
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The names come sorted, since namesIn sorts them. The start and end may overlap in a short name:
// "ab" matches the start "ab" with the end "b".
std::vector<std::string> hiddenNames(const fs::path& folder, const std::string& start, const std::string& end)
{
    std::vector<std::string> names;
    for (const std::string& name : FileSizeLimit::namesIn(folder.string()))
        if (name.starts_with(start) && name.ends_with(end))
            names.push_back(name);
    return names;
}

} // namespace SavingFixture
