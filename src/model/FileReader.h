#pragma once

// The one face of the readers of the files that a command opens by name: a
// reader says whether a name is its kind of file, why it refuses what such a
// file holds, and reads it. The commands ask the same questions of the same
// readers through fileReaders, before anything of the window changes.

#include "Vb.h"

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

    // Why the content of the file at path is refused, judged before it is
    // read for the window; nothing when this reader may read it.
    virtual std::optional<Vb::Error> refusal(const std::string& path) = 0;

    // Reads the file at path. False when it was not read; a reader with a
    // reason to tell has told it.
    virtual bool read(const std::string& path) = 0;
};

namespace fileReaders {

// Whether path ends in ending in any letter case (".rpt" for "LOTE.RPT").
bool hasExtension(std::string_view path, std::string_view ending);

// Why a file cannot be opened for reading, whatever its name: error 53 when
// there is no such file, 75 when it is a folder or cannot be read.
std::optional<Vb::Error> unreadable(const std::string& path);

// The refusal of a file whose content is no work record.
Vb::Error notAWorkRecord(const std::string& path);

// Why the file at path is refused: it cannot be read, or the first of the
// readers that takes its name refuses its content. Nothing when it may be read.
std::optional<Vb::Error> refusal(std::span<FileReader* const> readers, const std::string& path);

// Why the file at path is refused as the one reader's kind of file, whatever
// its name.
std::optional<Vb::Error> refusal(FileReader& reader, const std::string& path);

// Tries the readers that take path's name, in their order, until one reads
// it; answers that reader, nullptr when none read it. A reader's error
// reaches the caller.
FileReader* read(std::span<FileReader* const> readers, const std::string& path);

} // namespace fileReaders
