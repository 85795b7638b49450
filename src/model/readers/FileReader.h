#pragma once

// The one face of the readers of the files that a command opens by name: a
// reader says whether a name is its kind of file, why it refuses what such a
// file holds, and reads it. The commands ask the same questions of the same
// readers through fileReaders, before anything of the window changes. A reader
// answers its reasons and shows none: the caller tells them (ReadResult.h).

#include "model/readers/ReadResult.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class FileReader {
public:
    virtual ~FileReader() = default;

    // Whether path is named as this reader's kind of file, by its extension.
    // The last reader of a chain may take every name.
    virtual bool takes(const std::string& path) const = 0;

    // Why the file at path is refused, judged before it is read for the
    // window: it cannot be read, or what it holds is not this reader's kind of
    // file. Nothing when this reader may read it. A reader that reads the file
    // itself keeps it open for the read that follows, so that one load opens
    // the file once and reads what was judged.
    virtual std::optional<ReadReason> refusal(const std::string& path) = 0;

    // Reads the file at path, the one that refusal judged (or, when refusal
    // was not asked, opened now): the file read, or why it was not read.
    virtual ReadResult read(const std::string& path) = 0;
};

namespace fileReaders {

// Whether path ends in ending in any letter case (".rpt" for "LOTE.RPT").
bool hasExtension(std::string_view path, std::string_view ending);

// Why a file cannot be opened for reading, whatever its name: NoSuchFile when
// there is no such file, CannotRead when it is a folder or cannot be read.
std::optional<ReadReason> unreadable(const std::string& path);

// The refusal of a file whose content is no work record.
ReadReason notAWorkRecord(const std::string& path);

// A file opened once for reading, by the reader that judges it and then reads
// it; closed when it is let go.
class OpenFile {
public:
    OpenFile() = default;
    ~OpenFile() { close(); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // Opens the file at path, closing the one open before: why it cannot be
    // read (as unreadable says), or nothing when it is open.
    std::optional<ReadReason> open(const std::string& path);
    void close();

    // Whether the file named path is the one open.
    bool holds(const std::string& path) const { return f_ && path_ == path; }
    std::FILE* file() const { return f_; }
    const std::string& path() const { return path_; }
    // Its size in bytes when it was opened.
    std::uintmax_t size() const { return size_; }

private:
    std::FILE* f_ = nullptr;
    std::string path_;
    std::uintmax_t size_ = 0;
};

// Why the file at path is refused: the first of the readers that takes its
// name refuses it (it cannot be read, or its content). Nothing when it may be
// read, or when no reader takes its name.
std::optional<ReadReason> refusal(std::span<FileReader* const> readers, const std::string& path);

// Why the file at path is refused as the one reader's kind of file, whatever
// its name.
std::optional<ReadReason> refusal(FileReader& reader, const std::string& path);

// Tries the readers that take path's name, in their order, until one reads
// it, and answers what that one read; otherwise the reason of the last that
// tried (NothingToShow when none takes the name).
ReadResult read(std::span<FileReader* const> readers, const std::string& path);

} // namespace fileReaders
