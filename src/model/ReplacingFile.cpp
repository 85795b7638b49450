#include "ReplacingFile.h"

#include "Vb.h"

#include <filesystem>
#include <system_error>

ReplacingFile::ReplacingFile(std::string target) : target_(std::move(target)), temporary_(target_ + ".tmp")
{
    out_.open(std::filesystem::path(temporary_), std::ios::binary | std::ios::trunc);
    if (!out_.is_open())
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
    out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out_)
        fail(Failure::Write);
}

bool ReplacingFile::commit()
{
    if (finished_)
        return false;
    if (ok()) {
        // Closing flushes the last bytes: a full disk shows here.
        out_.close();
        if (out_.fail())
            fail(Failure::Write);
    }
    if (ok()) {
        std::error_code ec;
        std::filesystem::rename(std::filesystem::path(temporary_), std::filesystem::path(target_), ec);
        if (ec)
            fail(Failure::Rename);
    }
    if (!ok()) {
        removeTemporary();
        finished_ = true;
        return false;
    }
    finished_ = true;
    committed_ = true;
    return true;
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
    if (failure_ == Failure::None)
        failure_ = failure;
}

void ReplacingFile::removeTemporary()
{
    if (out_.is_open())
        out_.close();
    // A temporary name that could not be opened is not ours to remove.
    if (failure_ == Failure::Create)
        return;
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(temporary_), ignored);
}
