/*
 * Gathers bytes in memory and writes them to a temporary file made beside the target, which takes
 * the target's name only on commit. A commit has two phases: each file is flushed, synced and
 * closed, and only when that worked for the whole set are the names moved together. The first
 * failure stops later writes, and finished_ marks a temporary already dealt with, so the
 * destructor leaves it alone.
 */
#include "ReplacingFile.h"

#include "FileReplacement.h"
#include "Vb.h"

#include <unistd.h>

namespace {

constexpr std::size_t BufferSize = 65536;

} // namespace

ReplacingFile::ReplacingFile(std::string target) : target_(std::move(target))
{
    const FileReplacement::Temporary file = FileReplacement::createBeside(target_);
    fd_ = file.fd;
    temporary_ = file.path;
    if (fd_ < 0)
        fail(Failure::Create);
}

ReplacingFile::~ReplacingFile()
{
    if (!finished_)
        removeTemporary();
}

void ReplacingFile::write(std::string_view bytes)
{
    write(bytes.data(), bytes.size());
}

void ReplacingFile::write(const void* data, std::size_t size)
{
    if (!ok())
        return;
    // A closed file takes no more bytes, as a closed stream would refuse them.
    if (finished_) {
        fail(Failure::Write);
        return;
    }
    // Flushing first keeps the bytes in order: with 65000 buffered, 1000 more would make 66000, so
    // the 65000 go out and the 1000 are buffered. A block of 65536 or more finds the buffer empty
    // and bypasses it.
    if (buffer_.size() + size > BufferSize && !flush())
        return;
    if (size >= BufferSize) {
        if (!FileReplacement::writeAll(fd_, data, size))
            fail(Failure::Write);
        return;
    }
    buffer_.append(static_cast<const char*>(data), size);
}

bool ReplacingFile::flush()
{
    if (!buffer_.empty() && !FileReplacement::writeAll(fd_, buffer_.data(), buffer_.size()))
        fail(Failure::Write);
    buffer_.clear();
    return ok();
}

bool ReplacingFile::finishWriting()
{
    if (finished_)
        return false;
    // A full disk often shows only in the last write or in the sync.
    if (ok() && flush()) {
        const int fd = fd_;
        // Cleared before the call, or removeTemporary() would close the same descriptor again
        // after a failed sync.
        fd_ = -1;
        if (!FileReplacement::syncAndClose(fd))
            fail(Failure::Write);
    }
    if (!ok()) {
        removeTemporary();
        finished_ = true;
        return false;
    }
    return true;
}

bool ReplacingFile::commit()
{
    return commitAll({this});
}

bool ReplacingFile::commitAll(const std::vector<ReplacingFile*>& files)
{
    bool ok = true;
    // The call stands left of && so that it runs for every file, even after one has failed.
    for (ReplacingFile* file : files)
        ok = file->finishWriting() && ok;
    std::vector<FileReplacement::Move> moves;
    for (ReplacingFile* file : files)
        if (!file->finished_)
            moves.push_back({file->temporary_, file->target_});
    if (ok)
        ok = FileReplacement::replaceAll(moves);
    for (ReplacingFile* file : files) {
        if (file->finished_)
            continue;
        file->finished_ = true;
        if (ok) {
            file->committed_ = true;
        } else {
            // A file written without error gets Rename when another spoils the set, so
            // throwOnFailure() raises 75 for it.
            file->fail(Failure::Rename);
            file->removeTemporary();
        }
    }
    return ok;
}

void ReplacingFile::abandon()
{
    if (!finished_)
        removeTemporary();
    finished_ = true;
    fail(Failure::Abandoned);
}

void ReplacingFile::throwOnFailure(const char* source) const
{
    switch (failure_) {
    case Failure::None:
        return;
    case Failure::Write:
        throw Vb::Error(57, source, "Device I/O error");
    case Failure::Create:
    case Failure::Rename:
    case Failure::Abandoned:
        break;
    }
    throw Vb::Error(75, source, "Path/File access error");
}

void ReplacingFile::fail(Failure failure)
{
    // The first cause wins: a failed write followed by abandon() still raises 57.
    if (failure_ == Failure::None)
        failure_ = failure;
}

void ReplacingFile::removeTemporary()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    // A temporary name that could not be made is not ours to remove.
    if (failure_ == Failure::Create)
        return;
    FileReplacement::removeTemporary(temporary_);
}
