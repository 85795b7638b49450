/*
 * Puts system calls behind an optional hook and watch, and builds whole writes, syncs and
 * proof-making streams beside them. A typical wrapper in calls asks refusedByHook first, lets
 * answer fail, skip or run the real call, and hands the result to watched, which reports a
 * success. Failures travel in errno, so steps that could overwrite it save and restore it. The
 * hook, the watch, the descriptor names and the open proving streams are process-wide statics
 * without a lock. A proving stream gathers its proof as stdio flushes into streamWrite;
 * syncAndClose must finish that proof before fclose frees the stream's state.
 */
#include "model/saving/ReplacementCalls.h"

#include "model/saving/ReplacementProofs.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplacement {

namespace {

CallHook& hook()
{
    static CallHook installed;
    return installed;
}

CallWatch& watch()
{
    static CallWatch installed;
    return installed;
}

// The names descriptors were opened under, for the watch; kept only while
// one is installed.
std::map<int, std::string>& openedAs()
{
    static std::map<int, std::string> names;
    return names;
}

// The error the hook answers for this call, set in errno; 0 to run it,
// SkipCall to answer success.
int refusedByHook(Call call, const char* path)
{
    // An empty std::function throws when called, so this test must come before the hook is used.
    if (!hook())
        return 0;
    const int error = hook()(call, path ? path : "");
    if (error > 0)
        errno = error;
    return error;
}

// What a call answers for the hook's answer: the call's own answer, a
// failure, or the success of a skipped call.
template <class Result, class Run>
Result answer(int hooked, Result success, Run run)
{
    // A skipped call answers the caller's success value: a skipped write of 10 bytes answers 10,
    // so writeAll ends after one round.
    if (hooked == SkipCall)
        return success;
    return hooked != 0 ? Result(-1) : run();
}

// Passes the result through unchanged and reports it only when it is not negative; a skipped call
// that answers success is reported too. For a descriptor call path is null, and the name comes
// from openedAs.
template <class Result>
Result watched(Result result, Call call, const char* path, const char* from = nullptr, int fd = -1)
{
    if (result >= 0 && watch()) {
        // The watch may make system calls of its own; restoring errno keeps them from showing in
        // the caller's.
        const int saved = errno;
        std::string named = path ? path : "";
        if (fd >= 0 && !path) {
            const auto it = openedAs().find(fd);
            named = it != openedAs().end() ? it->second : std::string();
        }
        watch()({call, named, from ? from : "", fd});
        errno = saved;
    }
    return result;
}

int remembered(int fd, const char* path)
{
    // A descriptor number the system hands out again takes the name of its latest opening here,
    // replacing the earlier one.
    if (fd >= 0 && watch())
        openedAs()[fd] = path;
    return fd;
}

} // namespace

void setCallHook(CallHook installed)
{
    hook() = std::move(installed);
}

void setCallWatch(CallWatch installed)
{
    watch() = std::move(installed);
    // Names gathered for the previous watch go, so a descriptor opened before this point is
    // reported with an empty name until it is remembered again.
    openedAs().clear();
}

namespace calls {

ssize_t write(int fd, const void* data, std::size_t size)
{
    return watched(answer(refusedByHook(Call::Write, nullptr), static_cast<ssize_t>(size),
                          [&] { return ::write(fd, data, size); }),
                   Call::Write, nullptr, nullptr, fd);
}

int fsync(int fd)
{
    return watched(answer(refusedByHook(Call::Fsync, nullptr), 0, [&] { return ::fsync(fd); }), Call::Fsync, nullptr,
                   nullptr, fd);
}

int rename(const char* from, const char* to)
{
    return watched(answer(refusedByHook(Call::Rename, to), 0, [&] { return ::rename(from, to); }), Call::Rename, to,
                   from);
}

int renameNoReplace(const char* from, const char* to)
{
    // The hook is asked once, under the name to, whichever of the two ways below does the rename.
    return watched(answer(refusedByHook(Call::Rename, to), 0,
                          [&] {
                              const int done = ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
                              // EINVAL and ENOSYS mean the flag is not supported here; any other
                              // error, EEXIST included, goes back to the caller as it is.
                              if (done == 0 || (errno != EINVAL && errno != ENOSYS))
                                  return done;
                              // A file system that cannot refuse to replace: the
                              // name is looked at just before.
                              struct stat st {};
                              if (::lstat(to, &st) == 0) {
                                  errno = EEXIST;
                                  return -1;
                              }
                              return ::rename(from, to);
                          }),
                   Call::Rename, to, from);
}

int link(const char* from, const char* to)
{
    return watched(answer(refusedByHook(Call::Link, to), 0, [&] { return ::link(from, to); }), Call::Link, to, from);
}

int unlink(const char* path)
{
    return watched(answer(refusedByHook(Call::Unlink, path), 0, [&] { return ::unlink(path); }), Call::Unlink, path);
}

int fchmod(int fd, mode_t mode)
{
    // Goes through the hook but not through watched, so the watch hears nothing of a mode change;
    // flock does the same.
    return answer(refusedByHook(Call::Fchmod, nullptr), 0, [&] { return ::fchmod(fd, mode); });
}

int create(const char* path, int flags, mode_t mode)
{
    // A skipped creation has no descriptor to answer with: it runs.
    const int hooked = refusedByHook(Call::Create, path);
    // Only a positive answer stops the open, and refusedByHook has then already set errno. Both 0
    // and SkipCall open the file.
    const int fd = hooked > 0 ? -1 : ::open(path, flags, mode);
    return watched(remembered(fd, path), Call::Create, path, nullptr, fd);
}

int openFolder(const char* path)
{
    // Remembered though not reported, so that a later fsync of this descriptor reaches the watch
    // under the folder's name.
    return remembered(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC), path);
}

int flock(int fd, int operation)
{
    return answer(refusedByHook(Call::Flock, nullptr), 0, [&] { return ::flock(fd, operation); });
}

} // namespace calls

namespace {

class ReplacementErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "replacement"; }
    // The window words these reasons in the user's language; this text is
    // for logs and tools.
    std::string message(int value) const override
    {
        switch (static_cast<ReplacementError>(value)) {
        case ReplacementError::InUse: return "another save of the same file is in progress";
        case ReplacementError::SplitFolders: return "the files of the set are in different folders";
        case ReplacementError::JournalNotAFile: return "the journal is not a plain file";
        case ReplacementError::JournalForeign: return "the journal belongs to another user";
        case ReplacementError::JournalTooLarge: return "the journal is larger than any the program writes";
        case ReplacementError::JournalDamaged: return "the journal is damaged";
        case ReplacementError::JournalNamesOthers: return "the journal names files that are not its own";
        case ReplacementError::MemberChanged: return "a file of the set was changed after the save";
        case ReplacementError::JournalNotOurs: return "the journal was not written by a save of this user";
        case ReplacementError::SetInterrupted:
            return "a save of these files was interrupted and could not be completed or undone here";
        case ReplacementError::JournalUnproven:
            return "it cannot be told whether a save of this user wrote the journal";
        case ReplacementError::JournalAway:
            return "the journal is a copy of one written in another folder, and its files here prove no step";
        }
        // Reached only by a number that is no ReplacementError, since an error_code can pair any
        // int with this category.
        return "replacement error";
    }
};

} // namespace

const std::error_category& replacementErrorCategory()
{
    // Error categories are compared by address, so every code must refer to this one object.
    static const ReplacementErrorCategory category;
    return category;
}

std::error_code make_error_code(ReplacementError e)
{
    return {static_cast<int>(e), replacementErrorCategory()};
}

std::error_code systemError()
{
    // An error_code holding 0 counts as success, so an errno of 0 becomes EIO and a failed step
    // stays a failure.
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

bool exists(const std::string& path)
{
    struct stat st {};
    // Because lstat looks at the entry itself, a link whose target is gone still exists here.
    return ::lstat(path.c_str(), &st) == 0;
}

bool isPlainFile(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isOwnPlainFile(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    // Inode numbers are unique only within one file system, so the device must match too. Two hard
    // links to one file count as the same.
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool writeAll(int fd, const void* data, std::size_t size)
{
    const char* at = static_cast<const char*>(data);
    // A write may take fewer bytes than asked: if 4 of 10 are taken, the next round starts at byte
    // 4 with 6 left. An interrupted write is tried again from the same place, and a size of 0
    // succeeds without a call.
    while (size > 0) {
        const ssize_t n = calls::write(fd, at, size);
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
    const bool synced = calls::fsync(fd) == 0;
    // The close below runs even after a failed sync and may change errno, so the sync's error is
    // kept and put back.
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    if (!synced)
        errno = error;
    return synced && closed;
}

namespace {

// The cookie behind a proving stream, owned by the stream and deleted in streamClose. at is the
// file offset where the next write lands, and file is the key that removes the entry from
// provingStreams.
struct ProvingStream {
    int fd = -1;
    std::string path;
    std::int64_t at = 0;
    ProofWhileWritten proof;
    std::FILE* file = nullptr;
};

// The proving streams open, by their streams; one thread writes a program's
// files.
std::map<std::FILE*, ProvingStream*>& provingStreams()
{
    static std::map<std::FILE*, ProvingStream*> open;
    return open;
}

ProvingStream* provingStreamOf(std::FILE* file)
{
    const auto it = provingStreams().find(file);
    return it == provingStreams().end() ? nullptr : it->second;
}

// What the stream's buffer hands on: written whole, and counted.
ssize_t streamWrite(void* cookie, const char* data, std::size_t size)
{
    ProvingStream& s = *static_cast<ProvingStream*>(cookie);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(s.fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // Only the bytes that reached the file count, at the offset where they began, so at moves on
    // afterwards. If 60 of 100 bytes were taken, the proof hears of 60 and stdio sees a short
    // count.
    s.proof.wrote(s.at, data, done);
    s.at += static_cast<std::int64_t>(done);
    // The stream takes 0 for a failure, errno telling why.
    return static_cast<ssize_t>(done);
}

int streamSeek(void* cookie, off64_t* offset, int whence)
{
    ProvingStream& s = *static_cast<ProvingStream*>(cookie);
    const off_t at = ::lseek(s.fd, static_cast<off_t>(*offset), whence);
    if (at < 0)
        return -1;
    // The next write must be reported to the proof at the new offset; a failed seek leaves the old
    // one standing.
    s.at = at;
    *offset = at;
    return 0;
}

int streamClose(void* cookie)
{
    ProvingStream* s = static_cast<ProvingStream*>(cookie);
    const int closed = ::close(s->fd);
    // The map entry goes before the delete, as its key is read from s and no lookup may find a
    // freed stream.
    provingStreams().erase(s->file);
    delete s;
    return closed;
}

} // namespace

std::FILE* openProvingStream(int fd, const std::string& path)
{
    auto* stream = new ProvingStream;
    stream->fd = fd;
    stream->path = path;
    stream->at = ::lseek(fd, 0, SEEK_CUR);
    std::FILE* file = ::fopencookie(stream, "wb", {nullptr, streamWrite, streamSeek, streamClose});
    // On failure fd stays open and remains the caller's; on success it belongs to the stream, and
    // fclose closes it.
    if (!file) {
        delete stream;
        return nullptr;
    }
    stream->file = file;
    provingStreams()[file] = stream;
    return file;
}

int descriptorOf(std::FILE* file)
{
    const ProvingStream* s = provingStreamOf(file);
    // A stream made by fopencookie has no descriptor that fileno could give, so a proving stream's
    // comes from its own record.
    return s ? s->fd : ::fileno(file);
}

bool syncAndClose(std::FILE* file)
{
    if (!file)
        return false;
    // The flush comes first: it pushes the last buffered bytes through streamWrite, without which
    // the proof and the sync would miss them.
    const bool flushed = std::fflush(file) == 0;
    const int fd = descriptorOf(file);
    // The proof is finished and remembered while the descriptor is still open and the
    // ProvingStream alive; fclose ends both. After a failed flush no proof is kept.
    if (ProvingStream* s = provingStreamOf(file); s && flushed)
        if (const std::optional<FileProof> proof = s->proof.finish(fd))
            rememberProof(s->path, fd, *proof);
    const bool synced = flushed && calls::fsync(fd) == 0;
    const int error = errno;
    const bool closed = std::fclose(file) == 0;
    if (!flushed || !synced)
        errno = error;
    return flushed && synced && closed;
}

void syncFolder(const std::string& folder)
{
    // Some file systems cannot sync a folder; the rename itself stands anyway.
    const int fd = calls::openFolder(folder.c_str());
    if (fd < 0)
        return;
    // The result is dropped on purpose of the void return: a caller cannot learn from here whether
    // the folder was synced.
    calls::fsync(fd);
    ::close(fd);
}

} // namespace FileReplacement
