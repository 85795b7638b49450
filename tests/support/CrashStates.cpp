/*
 * Replays the file calls that a piece of work makes in one folder onto a small disk model, and
 * gathers the folder states a crash could leave. statesOf installs a watch that hands each
 * reported call to Disk::done, which updates the pending changes or the durable maps and then has
 * crashPoint add the reachable states. Files are known by number rather than by name, so a rename
 * or a second link keeps hold of the same bytes. snapshot supplies the starting state, and
 * materialize turns a state back into real files.
 */
#include "CrashStates.h"

#include "model/saving/ReplacementCalls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CrashStates {

namespace {

namespace fs = std::filesystem;
using FileReplacement::Call;

// A file that cannot be opened reads as empty, with no error raised.
std::string bytesAt(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

File fileAt(const std::string& path, const struct stat& st)
{
    return {bytesAt(path), static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

// A change of the folder's entries, in the order the writer made it.
struct Change {
    enum class Kind { Make, Rename, Link, Remove };
    Kind kind;
    std::string name;
    std::string from;
    int file = 0;
};

// Works on whichever map it is given, the durable names or one hypothetical set. A rename replaces
// an existing target, while a link whose name is taken changes nothing, as with the system calls.
void applyChange(std::map<std::string, int>& names, const Change& c)
{
    switch (c.kind) {
    case Change::Kind::Make: names[c.name] = c.file; break;
    case Change::Kind::Rename:
        // A change whose source a lost change never made is lost with it.
        if (auto it = names.find(c.from); it != names.end()) {
            // The number is copied out first because erasing the entry invalidates the iterator.
            const int file = it->second;
            names.erase(it);
            names[c.name] = file;
        }
        break;
    case Change::Kind::Link:
        if (auto it = names.find(c.from); it != names.end() && !names.count(c.name))
            names[c.name] = it->second;
        break;
    case Change::Kind::Remove: names.erase(c.name); break;
    }
}

class Disk {
public:
    explicit Disk(const fs::path& folder) : folder_(folder.string())
    {
        const Folder now = snapshot(folder);
        durableNames_ = now.names;
        durableFiles_ = now.files;
        // Numbering goes on after the highest number in the snapshot: with files 1 to 3 present,
        // the first one created becomes 4.
        nextFile_ = now.files.empty() ? 1 : now.files.rbegin()->first + 1;
        crashPoint();
    }

    void done(const FileReplacement::CallDone& d)
    {
        std::string name;
        switch (d.call) {
        case Call::Create:
            if (!nameIn(d.path, name))
                return;
            files_[d.fd] = nextFile_;
            // Until its first sync the file counts as empty with a zero time. The entry must
            // exist, since crashPoint looks up every named file with at().
            durableFiles_[nextFile_] = {};
            changes_.push_back({Change::Kind::Make, name, {}, nextFile_++});
            break;
        case Call::Rename:
        case Call::Link: {
            std::string from;
            if (!nameIn(d.path, name) || !nameIn(d.from, from))
                return;
            changes_.push_back({d.call == Call::Rename ? Change::Kind::Rename : Change::Kind::Link, name, from, 0});
            break;
        }
        case Call::Unlink:
            if (!nameIn(d.path, name))
                return;
            // The file's durable bytes are kept, because a lost removal leaves the name pointing
            // at them.
            changes_.push_back({Change::Kind::Remove, name, {}, 0});
            break;
        case Call::Fsync:
            // Paths are compared as text, so the folder must be spelled here as it was given to
            // the constructor.
            if (d.path == folder_) {
                for (const Change& c : changes_)
                    applyChange(durableNames_, c);
                changes_.clear();
            } else if (auto it = files_.find(d.fd); it != files_.end() && nameIn(d.path, name)) {
                // A descriptor of another folder (the user's record of the
                // saves) may have the number of one of ours, closed since.
                const std::string open = "/proc/self/fd/" + std::to_string(d.fd);
                // Opening the descriptor's /proc entry reaches the file even after a rename, and
                // reads from the start without moving the writer's own offset.
                struct stat st {};
                if (::fstat(d.fd, &st) == 0)
                    durableFiles_[it->second] = fileAt(open, st);
            }
            break;
        default: return;
        }
        crashPoint();
    }

    std::set<Folder> states;

private:
    bool nameIn(const std::string& path, std::string& name) const
    {
        const fs::path p(path);
        if (p.parent_path().string() != folder_)
            return false;
        name = p.filename().string();
        return true;
    }

    // Each change since the folder's last sync kept or lost, in their order:
    // the names each choice leaves, counted once however many choices give them.
    void crashPoint()
    {
        // With a as file 1 durable, and tmp made as file 2 and renamed to a still pending, the
        // sets grow from {a:1} to {a:1} and {a:1, tmp:2}, then to those two and {a:2}: three
        // outcomes from four choices.
        std::set<std::map<std::string, int>> reached{durableNames_};
        for (const Change& c : changes_) {
            std::set<std::map<std::string, int>> next = reached;
            for (std::map<std::string, int> names : reached) {
                applyChange(names, c);
                next.insert(std::move(names));
            }
            reached.swap(next);
        }
        for (const std::map<std::string, int>& names : reached) {
            Folder state;
            state.names = names;
            // Only files that still have a name are copied, so states do not differ by bytes
            // nobody can reach.
            for (const auto& [n, file] : names)
                state.files[file] = durableFiles_.at(file);
            states.insert(std::move(state));
        }
    }

    std::string folder_;
    std::map<std::string, int> durableNames_;
    std::map<int, File> durableFiles_;
    std::map<int, int> files_; // descriptor -> file number
    std::vector<Change> changes_;
    int nextFile_ = 1;
};

} // namespace

Folder snapshot(const fs::path& folder)
{
    Folder state;
    std::map<std::pair<dev_t, ino_t>, int> numbers;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        struct stat st {};
        // lstat does not follow symbolic links, so links are left out along with folders and other
        // special entries.
        if (::lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // Names sharing a device and inode get one number. Numbers follow the listing order, which
        // is unspecified, so two folders with equal contents may be numbered differently and
        // compare unequal.
        auto [it, fresh] = numbers.try_emplace({st.st_dev, st.st_ino}, static_cast<int>(numbers.size()) + 1);
        if (fresh)
            state.files[it->second] = fileAt(e.path().string(), st);
        state.names[e.path().filename().string()] = it->second;
    }
    return state;
}

void materialize(const Folder& state, const fs::path& emptyFolder)
{
    std::map<int, fs::path> made;
    for (const auto& [name, file] : state.names) {
        const fs::path path = emptyFolder / name;
        if (auto it = made.find(file); it != made.end()) {
            fs::create_hard_link(it->second, path);
            continue;
        }
        const File& f = state.files.at(file);
        std::ofstream(path, std::ios::binary) << f.bytes;
        const std::chrono::sys_time<std::chrono::nanoseconds> modified{std::chrono::seconds(f.seconds) +
                                                                       std::chrono::nanoseconds(f.nanoseconds)};
        // The time is set after the temporary stream has closed, since its final write would
        // change it again.
        fs::last_write_time(path, std::chrono::file_clock::from_sys(modified));
        made[file] = path;
    }
}

std::set<Folder> statesOf(const fs::path& folder, const std::function<void()>& work)
{
    // Built before the watch is set, so the untouched folder is the first state recorded.
    Disk disk(folder);
    FileReplacement::setCallWatch([&](const FileReplacement::CallDone& d) { disk.done(d); });
    try {
        work();
    } catch (...) {
        // The watch refers to the local disk, so it has to be removed on this path too before the
        // exception leaves.
        FileReplacement::setCallWatch({});
        throw;
    }
    FileReplacement::setCallWatch({});
    return std::move(disk.states);
}

} // namespace CrashStates
