#pragma once

// The list of open files the main window shows and draws, with the rules that
// keep it in order, the tests for the extra interfaces an object offers, and the
// small file helpers the readers share: text lines, file tests, the aerial
// tracker's header line and file pairs, the work summary file, packed dates and
// version numbers.

#include "model/display/Exportable.h"
#include "model/files/File.h"
#include "model/display/Gph.h"
#include "model/files/MultiChannel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class FileProperties;

namespace fileFormats {

// The open entries in drawing order: index 0 is drawn last, on top of the
// others. Exactly g_fileCount long; a removed entry leaves no slot behind.
extern std::vector<FilePtr> g_files;
extern int g_fileCount;
// The entry selected in the file list: the first one added to an empty list,
// afterwards whatever the main window selects; nullptr once that entry is
// taken out of the list.
extern FilePtr g_selectedFile;
// Set by checkLogHeader when not silent: the track file predates version 1.3
// and its data lines have the older layout.
extern bool g_oldLogFormat;

// Adds f at the end (or the front). An entry of the same work (equal non-empty
// id) already listed is replaced when f has the higher priority, otherwise f is
// refused; either way the user is offered to delete the older file from disk.
// True when f is in the list afterwards.
bool addFileToList(const FilePtr& f, bool atFront);
// Asks (Yes/No) whether to delete the superseded file, and its summary file when
// oldSummaryPath is not "". A file that cannot be deleted is reported.
void askDeleteOlderWork(const std::string& oldPath, const std::string& newerPath, const std::string& oldSummaryPath);
void removeFileFromList(const FilePtr& f);
void clearFileList();
// Moves act on the first index holding f; nothing when f is not listed or the
// move would pass an end of the list.
void moveFileUp(const FilePtr& f);
void moveFileDown(const FilePtr& f);
void moveFileFirst(const FilePtr& f);
void moveFileLast(const FilePtr& f);
// The entry whose graphics include g (the same object); nullptr for none.
FilePtr fileOfGph(const GphPtr& g);
// Whether a listed entry has this path, letter case aside.
bool isFileLoaded(const std::string& path);

// Whether the object offers the interface; false for nullptr.
template <class T>
bool isMultiChannel(const std::shared_ptr<T>& o)
{
    return std::dynamic_pointer_cast<MultiChannel>(o) != nullptr;
}
template <class T>
bool isExportableData(const std::shared_ptr<T>& o)
{
    return std::dynamic_pointer_cast<ExportableData>(o) != nullptr;
}
// True when the first graphic of f is a field boundary.
bool isLoteFile(const FilePtr& f);
// The same object through another of its interfaces; nullptr when it has not that one.
template <class T>
std::shared_ptr<MultiChannel> refMultiChannel(const std::shared_ptr<T>& o)
{
    return std::dynamic_pointer_cast<MultiChannel>(o);
}
template <class T>
FilePtr refFile(const std::shared_ptr<T>& o)
{
    return std::dynamic_pointer_cast<file>(o);
}
template <class T>
GphPtr refGph(const std::shared_ptr<T>& o)
{
    return std::dynamic_pointer_cast<Gph>(o);
}

// The lines of a text file, its bytes as they are. A line ends at CR, CR LF,
// LF or the end of the file; a file whose last byte is an LF ends with one
// more, empty line, one that ends in CR or CR LF does not. Reading stops once
// maxLines lines are taken (-1: all), the rest of the file unread. A file that
// cannot be opened throws Vb::Error (53 "File not found", 75 "Path/File
// access error").
std::vector<std::string> readLines(const std::string& path, long maxLines);
// True when path is a file that can be opened for reading (not a folder).
bool fileExists(const std::string& path);

// Version of an aerial tracker's track file from its header line: the number
// after the first capital "V" of a line containing "TRACKER LOG FILE"; 0 when
// the line is no such header. Unless silent, warns about versions above 2 or a
// line that is no header, and sets g_oldLogFormat.
float checkLogHeader(const std::string& line, bool silent);
// Names both files of an aerial tracker's pair (LogNN.skv, WrkNN.txt) from
// either; with any other extension wrk and log keep what they held. Where the
// named file exists in another letter case, its real name is given.
void workFilePair(const std::string& path, std::string& wrk, std::string& log);
// The summary file that belongs to a track file, or "" when it does not exist.
std::string wrkPathOf(const std::string& path);
// The bytes of a work summary file, or why it gives none: no file by that
// name (nor a name at all), or one that is there but cannot be read (a folder
// or a pipe under the name, no right to read it, an error of the disk).
struct WrkFileBytes {
    enum class Outcome { Read, Missing, Unreadable };
    Outcome outcome = Outcome::Missing;
    std::string bytes;
};
// Reads the work summary file at path whole. Waits for nothing: a pipe or a
// device under the name is no summary.
WrkFileBytes readWrkFile(const std::string& path);
// Fills props from a work summary file: records of three quoted items (name,
// value, unit), the name ending in ":". Any failure ends the reading silently,
// keeping the rows read so far and leaving props.FileName unset; a file that
// is missing or cannot be read (readWrkFile) leaves props as they were. ""
// reads nothing.
void loadWrkProperties(const std::string& path, FileProperties& props);

struct DosDateTime {
    std::uint8_t day = 0;
    std::uint8_t month = 0;
    std::int16_t year = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
};
// The MS-DOS packed date (high 16 bits) and time (low 16 bits). Inline: the
// RPT reader unpacks the time of every other record.
inline DosDateTime unpackDosDateTime(std::int32_t packed)
{
    const auto bits = static_cast<std::uint32_t>(packed);
    DosDateTime t;
    t.second = static_cast<std::uint8_t>((bits & 0x1F) * 2);
    t.minute = static_cast<std::uint8_t>((bits >> 5) & 0x3F);
    t.hour = static_cast<std::uint8_t>((bits >> 11) & 0x1F);
    t.day = static_cast<std::uint8_t>((bits >> 16) & 0x1F);
    t.month = static_cast<std::uint8_t>((bits >> 21) & 0x0F);
    t.year = static_cast<std::int16_t>(((bits >> 25) & 0x7F) + 1980);
    return t;
}
// major.minor.build of a packed version word, the build with at least two
// digits: 0x2105 gives "2.1.05".
std::string versionText(std::uint16_t v);
// The text of a zero-terminated byte array in the Windows Latin code page (1252).
std::string bytesToString(const std::vector<std::uint8_t>& b);

// The string table in the user's language as the model sees it: the program
// installs a source that answers identifier + the language offset; with none
// installed the Spanish texts of the identifiers this module and the file
// readers use answer.
using StringSource = std::function<std::string(long id)>;
void setStringSource(StringSource source);
std::string loadString(long id);

} // namespace fileFormats
