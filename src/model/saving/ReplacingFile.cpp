#include "model/saving/ReplacingFile.h"

#include "model/saving/FileReplacement.h"
#include "model/saving/Writeback.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t BufferSize = 65536;
// Written bytes are handed to the disk this many at a time while the file
// grows, so that the sync before the rename does not wait for a whole large
// export at once.

} // namespace

ReplacingFile::ReplacingFile(std::string target) : target_(std::move(target))
{
    const FileReplacement::Temporary file = FileReplacement::createBeside(target_);
    fd_ = file.fd;
    temporary_ = file.path;
    if (fd_ < 0)
        fail(Failure::Create, file.error);
}

std::error_code ReplacingFile::saveWhole(const std::string& target, std::string_view bytes)
{
    ReplacingFile file(target);
    file.write(bytes);
    file.commit();
    return file.error();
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
        fail(Failure::Write, EBADF);
        return;
    }
    if (buffer_.size() + size > BufferSize && !flush())
        return;
    if (size >= BufferSize) {
        writeOut(data, size);
        return;
    }
    buffer_.append(static_cast<const char*>(data), size);
}

bool ReplacingFile::flush()
{
    if (!buffer_.empty())
        writeOut(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok();
}

void ReplacingFile::writeOut(const void* data, std::size_t size)
{
    errno = 0;
    if (!FileReplacement::writeAll(fd_, data, size)) {
        fail(Failure::Write, errno);
        return;
    }
    written_ += static_cast<std::int64_t>(size);
    if (written_ - handedToDisk_ >= writeback::Stretch) {
        writeback::request(fd_, handedToDisk_, written_);
        handedToDisk_ = written_;
    }
}

bool ReplacingFile::finishWriting()
{
    if (finished_)
        return false;
    // A full disk often shows only in the last write or in the sync.
    if (ok() && flush()) {
        const int fd = fd_;
        fd_ = -1;
        errno = 0;
        if (!FileReplacement::syncAndClose(fd))
            fail(Failure::Write, errno);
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
    for (ReplacingFile* file : files)
        ok = file->finishWriting() && ok;
    std::vector<FileReplacement::Move> moves;
    for (ReplacingFile* file : files)
        if (!file->finished_)
            moves.push_back({file->temporary_, file->target_});
    FileReplacement::Refusal refusal;
    const bool tried = ok;
    if (tried)
        ok = FileReplacement::replaceAll(moves, &refusal);
    for (ReplacingFile* file : files) {
        if (file->finished_)
            continue;
        file->finished_ = true;
        if (ok) {
            file->committed_ = true;
        } else {
            // Each file of a set refused by another's target is refused with its reason.
            file->fail(Failure::Rename, refusal.error ? refusal.error : std::make_error_code(std::errc::io_error));
            // A replacement that was tried removed the temporary, or keeps it
            // under its journal.
            if (tried)
                file->temporary_.clear();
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
    fail(Failure::Abandoned, ECANCELED);
}

void ReplacingFile::throwOnFailure() const
{
    if (failure_ != Failure::None)
        throw std::system_error(error_, target_);
}

void ReplacingFile::fail(Failure failure, int systemError)
{
    fail(failure, std::error_code(systemError != 0 ? systemError : EIO, std::generic_category()));
}

void ReplacingFile::fail(Failure failure, std::error_code error)
{
    if (failure_ != Failure::None)
        return;
    failure_ = failure;
    error_ = error ? error : std::make_error_code(std::errc::io_error);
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
