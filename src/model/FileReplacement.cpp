#include "FileReplacement.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplacement {

namespace {

constexpr int NameAttempts = 100;

std::string folderOf(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

// ".name.XXXXXX" beside path, hidden from the user's own listing of the folder.
std::string candidateName(const std::string& path)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string suffix(6, ' ');
    for (char& c : suffix)
        c = letters[pick(engine)];
    const std::filesystem::path p(path);
    return (p.parent_path() / ("." + p.filename().string() + "." + suffix)).string();
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One member of a set on its way into place.
struct Step {
    const Move* move = nullptr;
    std::string aside; // where the old target is kept, "" when there was none
    bool movedAway = false; // the old target left its name (else it is linked)
    bool placed = false;
};

// Keeps the old target under a second name. A hard link leaves it in place
// until the new file takes over; where links are refused it is renamed onto a
// placeholder of our own.
bool setAside(Step& step)
{
    const std::string& target = step.move->target;
    for (int i = 0; i < NameAttempts; ++i) {
        const std::string name = candidateName(target);
        if (::link(target.c_str(), name.c_str()) == 0) {
            step.aside = name;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    Temporary placeholder = createBeside(target);
    if (placeholder.fd < 0)
        return false;
    ::close(placeholder.fd);
    if (::rename(target.c_str(), placeholder.path.c_str()) != 0) {
        const int error = errno;
        removeTemporary(placeholder.path);
        errno = error;
        return false;
    }
    step.aside = placeholder.path;
    step.movedAway = true;
    return true;
}

void undo(std::vector<Step>& steps)
{
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        const std::string& target = it->move->target;
        if (!it->aside.empty()) {
            if (it->placed || it->movedAway)
                ::rename(it->aside.c_str(), target.c_str());
            else
                ::unlink(it->aside.c_str());
        } else if (it->placed) {
            ::unlink(target.c_str());
        }
    }
}

} // namespace

Temporary createBeside(const std::string& target)
{
    Temporary result;
    for (int i = 0; i < NameAttempts && result.fd < 0; ++i) {
        const std::string name = candidateName(target);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            result.fd = fd;
            result.path = name;
        } else if (errno != EEXIST) {
            return result;
        }
    }
    struct stat st {};
    if (result.fd >= 0 && ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(result.fd, st.st_mode & 07777);
    return result;
}

std::FILE* openBeside(const std::string& target, std::string& temporaryPath)
{
    const Temporary temporary = createBeside(target);
    if (temporary.fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(temporary.fd, "wb");
    if (!file) {
        ::close(temporary.fd);
        removeTemporary(temporary.path);
        return nullptr;
    }
    temporaryPath = temporary.path;
    return file;
}

bool writeAll(int fd, const void* data, std::size_t size)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool syncAndClose(int fd)
{
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    return synced && closed;
}

bool syncAndClose(std::FILE* file)
{
    if (!file)
        return false;
    const bool flushed = std::fflush(file) == 0;
    const bool synced = flushed && ::fsync(::fileno(file)) == 0;
    const bool closed = std::fclose(file) == 0;
    return flushed && synced && closed;
}

bool replaceAll(const std::vector<Move>& moves, Refusal* refusal)
{
    std::vector<Step> steps;
    steps.reserve(moves.size());
    bool ok = true;
    // Taken at once: undoing the steps before calls the system again.
    auto refused = [&](const Move& move) {
        ok = false;
        if (refusal)
            *refusal = {move.target, std::error_code(errno != 0 ? errno : EIO, std::generic_category())};
    };
    for (const Move& move : moves) {
        Step& step = steps.emplace_back();
        step.move = &move;
        errno = 0;
        // A folder under the target's name is no file to replace; saying so
        // is clearer than the error of the rename that would fail on it.
        const bool folder = isFolder(move.target);
        if (folder)
            errno = EISDIR;
        if (folder || (exists(move.target) && !setAside(step))) {
            refused(move);
            break;
        }
    }
    for (std::size_t i = 0; ok && i < steps.size(); ++i) {
        errno = 0;
        if (::rename(moves[i].temporary.c_str(), moves[i].target.c_str()) == 0)
            steps[i].placed = true;
        else
            refused(moves[i]);
    }
    if (ok) {
        for (const Step& step : steps)
            if (!step.aside.empty())
                ::unlink(step.aside.c_str());
    } else {
        undo(steps);
        for (const Move& move : moves)
            removeTemporary(move.temporary);
    }

    std::vector<std::string> folders;
    for (const Move& move : moves)
        folders.push_back(folderOf(move.target));
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const std::string& folder : folders)
        syncFolder(folder);
    return ok;
}

void syncFolder(const std::string& folder)
{
    // Some file systems cannot sync a folder; the rename itself stands anyway.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

void removeTemporary(const std::string& path)
{
    if (!path.empty())
        ::unlink(path.c_str());
}

} // namespace FileReplacement
