/*
 * Picks the reader for a path and reports refusals as returned errors, not thrown ones. Both
 * refusal forms test that the file opens before a reader judges its content.
 */
#include "FileReader.h"

#include "FileFormats.h"
#include "PlainText.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fileReaders {

bool hasExtension(std::string_view path, std::string_view ending)
{
    return PlainText::endsWithNoCase(path, ending);
}

std::optional<Vb::Error> unreadable(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path p(path);
    // The error_code form does not throw; a failed lookup counts as no such file.
    if (path.empty() || !std::filesystem::exists(p, error))
        return Vb::Error(53, "loadFile", "No se encuentra el archivo: " + path);
    // The folder test comes first because some systems let a stream open a folder.
    if (std::filesystem::is_directory(p, error) || !std::ifstream(p, std::ios::binary).is_open())
        return Vb::Error(75, "loadFile", "No se puede leer el archivo: " + path);
    return std::nullopt;
}

Vb::Error notAWorkRecord(const std::string& path)
{
    return Vb::Error(321, "loadFile", fileFormats::loadString(288) + path);
}

std::optional<Vb::Error> refusal(std::span<FileReader* const> readers, const std::string& path)
{
    if (std::optional<Vb::Error> refused = unreadable(path))
        return refused;
    for (FileReader* reader : readers)
        if (reader->takes(path))
            return reader->refusal(path);
    return std::nullopt;
}

std::optional<Vb::Error> refusal(FileReader& reader, const std::string& path)
{
    if (std::optional<Vb::Error> refused = unreadable(path))
        return refused;
    return reader.refusal(path);
}

FileReader* read(std::span<FileReader* const> readers, const std::string& path)
{
    for (FileReader* reader : readers)
        if (reader->takes(path) && reader->read(path))
            return reader;
    return nullptr;
}

} // namespace fileReaders
