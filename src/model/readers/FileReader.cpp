/*
 * Opens files for the readers and passes a path along a chain of them. Failures come back as a
 * ReadReason, with a missing file told apart from one that cannot be read. refusal asks only the
 * first reader that takes the name, while read goes on to the next taker until one succeeds.
 */
#include "model/readers/FileReader.h"

#include "model/numbers/PlainText.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include <sys/stat.h>

namespace fileReaders {

namespace {

ReadReason reason(ReadReason::Kind kind, const std::string& path)
{
    return ReadReason::of(kind, path);
}

// Why a file that exists or not cannot be opened: there is none, or it cannot
// be read.
ReadReason openingFailed(const std::string& path)
{
    std::error_code error;
    // With the error code exists does not throw; a path that cannot be examined answers false and
    // so counts as NoSuchFile.
    if (path.empty() || !std::filesystem::exists(std::filesystem::path(path), error))
        return reason(ReadReason::Kind::NoSuchFile, path);
    return reason(ReadReason::Kind::CannotRead, path);
}

} // namespace

bool hasExtension(std::string_view path, std::string_view ending)
{
    return PlainText::endsWithNoCase(path, ending);
}

std::optional<ReadReason> unreadable(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path p(path);
    if (path.empty() || !std::filesystem::exists(p, error))
        return reason(ReadReason::Kind::NoSuchFile, path);
    // Folders are asked for separately, since opening one for reading can succeed.
    if (std::filesystem::is_directory(p, error) || !std::ifstream(p, std::ios::binary).is_open())
        return reason(ReadReason::Kind::CannotRead, path);
    return std::nullopt;
}

ReadReason notAWorkRecord(const std::string& path)
{
    return reason(ReadReason::Kind::NotAWorkRecord, path);
}

std::optional<ReadReason> OpenFile::open(const std::string& path)
{
    // Closing first means that a failed open leaves no file held, so holds answers false.
    close();
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f)
        return openingFailed(path);
    struct stat st {};
    // fstat asks the open handle, so the file judged is the one that will be read. f is not yet a
    // member here and must be closed by hand.
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(f);
        return reason(ReadReason::Kind::CannotRead, path);
    }
    f_ = f;
    path_ = path;
    size_ = st.st_size > 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
    return std::nullopt;
}

void OpenFile::close()
{
    if (f_)
        std::fclose(f_);
    f_ = nullptr;
    path_.clear();
    size_ = 0;
}

std::optional<ReadReason> refusal(std::span<FileReader* const> readers, const std::string& path)
{
    for (FileReader* reader : readers)
        if (reader->takes(path))
            return reader->refusal(path);
    return std::nullopt;
}

std::optional<ReadReason> refusal(FileReader& reader, const std::string& path)
{
    return reader.refusal(path);
}

ReadResult read(std::span<FileReader* const> readers, const std::string& path)
{
    ReadResult last = ReadReason::of(ReadReason::Kind::NothingToShow, path);
    for (FileReader* reader : readers) {
        if (!reader->takes(path))
            continue;
        // Each taker overwrites the answer before, so after failures the last one's reason
        // remains.
        last = reader->read(path);
        if (last)
            break;
    }
    return last;
}

} // namespace fileReaders
