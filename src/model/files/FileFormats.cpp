#include "model/files/FileFormats.h"

#include "model/files/FileProperties.h"
#include "model/files/GphLote.h"
#include "model/files/ItemReader.h"
#include "model/display/MessageSink.h"
#include "model/numbers/PlainText.h"
#include "model/numbers/TextEncoding.h"
#include "model/numbers/Vb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace fileFormats {

std::vector<FilePtr> g_files;
int g_fileCount = 0;
FilePtr g_selectedFile;
bool g_oldLogFormat = false;

namespace {

const char* const kCrLf = "\r\n";

void replaceAll(std::string& s, const std::string& what, const std::string& with)
{
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

// Index of the last folder separator, either kind; 0 when there is none, so
// that the whole path counts as the name part.
std::size_t namePartStart(const std::string& path)
{
    std::size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? 0 : at;
}

// The path with its name part (from the last separator on) lower-cased, every
// `what` in it replaced and its last four characters replaced by extension.
std::string pairName(const std::string& path, const std::string& what, const std::string& with,
                     const std::string& extension)
{
    std::string renamed = path.substr(0, path.size() >= 4 ? path.size() - 4 : 0) + extension;
    std::size_t p = namePartStart(renamed);
    std::string name = PlainText::lowerAscii(renamed.substr(p));
    replaceAll(name, what, with);
    return renamed.substr(0, p) + name;
}

// The pairing rule names files as the tracker wrote them on a system that
// ignores letter case; here the file on disk may differ in case, so take its
// real name when exactly the named one is not there.
std::string realCasePath(const std::string& path)
{
    std::error_code ec;
    fs::path wanted(path);
    if (fs::exists(wanted, ec))
        return path;
    fs::path folder = wanted.has_parent_path() ? wanted.parent_path() : fs::path(".");
    std::string name = PlainText::lowerAscii(wanted.filename().string());
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (PlainText::lowerAscii(it->path().filename().string()) == name)
            return wanted.has_parent_path() ? (folder / it->path().filename()).string()
                                            : it->path().filename().string();
    }
    return path;
}

int indexOf(const FilePtr& f)
{
    if (!f)
        return -1;
    for (int i = 0; i < g_fileCount; ++i)
        if (g_files[static_cast<std::size_t>(i)] == f)
            return i;
    return -1;
}

// Deletes one file; false, with the user told why, when it cannot be done.
bool deleteFile(const std::string& path)
{
    std::error_code ignored, ec;
    fs::path target(path);
    bool folder = fs::is_directory(target, ignored);
    if (!folder && (fs::remove(target, ec) || !ec))
        return true;
    std::string reason = folder ? "es una carpeta" : ec.message();
    messageSink().show(std::string("No se pudo eliminar del disco el archivo") + kCrLf + kCrLf + path + kCrLf + kCrLf +
                           reason,
                       MessageButtons::Ok, MessageIcon::Exclamation);
    return false;
}

StringSource& stringSource()
{
    static StringSource source;
    return source;
}

std::string spanishText(long id)
{
    switch (id) {
    case 182: return "El archivo no es compatible";
    case 183: return "Formato de Archivo incorrecto";
    case 184:
        return "El archivo que está por abrir no es totalmente compatible con la versión del programa. "
               "Puede que el resultado no sea el esperado. \r\nLa versión del archivo que esta abriendo es: ";
    case 185: return "El programa que esta utilizando permite abrir correctamente hasta la versión: ";
    case 186: return "Version de Archivo Incompatible";
    case 288: return "El archivo no es un registro de trabajo: ";
    default: return "";
    }
}

// The next item of a work summary file; false when the end of the file
// comes before it.
bool nextItem(ItemReader& reader, std::string& item)
{
    reader.skipBlanks();
    if (reader.atEnd())
        return false;
    item = reader.take();
    return true;
}

} // namespace

bool addFileToList(const FilePtr& f, bool atFront)
{
    if (!f)
        return false;
    std::string id = f->id();
    if (!id.empty()) {
        for (int i = 0; i < g_fileCount; ++i) {
            FilePtr listed = g_files[static_cast<std::size_t>(i)];
            if (listed->id() != id)
                continue;
            if (listed->priority() >= f->priority()) {
                askDeleteOlderWork(f->path(), listed->path(), f->resumen()->FileName);
                return false;
            }
            askDeleteOlderWork(listed->path(), f->path(), listed->resumen()->FileName);
            g_files[static_cast<std::size_t>(i)] = f;
            // The replaced entry is gone from the list; the selection follows the work.
            if (g_selectedFile == listed)
                g_selectedFile = f;
            return true;
        }
    }
    bool wasEmpty = g_fileCount == 0;
    if (atFront)
        g_files.insert(g_files.begin(), f);
    else
        g_files.push_back(f);
    if (wasEmpty)
        g_selectedFile = f;
    ++g_fileCount;
    return true;
}

void askDeleteOlderWork(const std::string& oldPath, const std::string& newerPath, const std::string& oldSummaryPath)
{
    std::string text = std::string("El archivo ") + kCrLf + kCrLf + oldPath + kCrLf + kCrLf +
                       "corresponde a un trabajo ya cargdo y mas completo en" + kCrLf + kCrLf + newerPath + kCrLf +
                       kCrLf + "Desea eliminar del disco el archivo viejo?";
    if (messageSink().show(text, MessageButtons::YesNo, MessageIcon::Exclamation) != MessageAnswer::Yes)
        return;
    // The summary goes only with its track: a track that stays keeps its summary.
    if (deleteFile(oldPath) && !oldSummaryPath.empty())
        deleteFile(oldSummaryPath);
}

void removeFileFromList(const FilePtr& f)
{
    if (!f)
        return;
    auto last = std::remove(g_files.begin(), g_files.begin() + g_fileCount, f);
    g_files.erase(last, g_files.end());
    g_fileCount = static_cast<int>(g_files.size());
    if (g_selectedFile == f)
        g_selectedFile = nullptr;
}

void clearFileList()
{
    g_files.clear();
    g_fileCount = 0;
    g_selectedFile = nullptr;
}

void moveFileUp(const FilePtr& f)
{
    int i = indexOf(f);
    if (i > 0)
        std::swap(g_files[static_cast<std::size_t>(i)], g_files[static_cast<std::size_t>(i - 1)]);
}

void moveFileDown(const FilePtr& f)
{
    int i = indexOf(f);
    if (i >= 0 && i < g_fileCount - 1)
        std::swap(g_files[static_cast<std::size_t>(i)], g_files[static_cast<std::size_t>(i) + 1]);
}

void moveFileFirst(const FilePtr& f)
{
    int i = indexOf(f);
    if (i > 0)
        std::rotate(g_files.begin(), g_files.begin() + i, g_files.begin() + i + 1);
}

void moveFileLast(const FilePtr& f)
{
    int i = indexOf(f);
    if (i >= 0 && i < g_fileCount - 1)
        std::rotate(g_files.begin() + i, g_files.begin() + i + 1, g_files.begin() + g_fileCount);
}

FilePtr fileOfGph(const GphPtr& g)
{
    for (int i = 0; i < g_fileCount; ++i) {
        const FilePtr& entry = g_files[static_cast<std::size_t>(i)];
        for (const GphPtr& held : entry->gphList())
            if (held == g)
                return entry;
    }
    return nullptr;
}

bool isFileLoaded(const std::string& path)
{
    std::string wanted = PlainText::lowerAscii(path);
    for (int i = 0; i < g_fileCount; ++i)
        if (PlainText::lowerAscii(g_files[static_cast<std::size_t>(i)]->path()) == wanted)
            return true;
    return false;
}

bool isLoteFile(const FilePtr& f)
{
    if (!f)
        return false;
    std::vector<GphPtr> list = f->gphList();
    return !list.empty() && std::dynamic_pointer_cast<GphLote>(list.front()) != nullptr;
}

std::vector<std::string> readLines(const std::string& path, long maxLines)
{
    std::error_code ec;
    if (fs::is_directory(path, ec))
        throw Vb::Error(75, "fileFormats", "Path/File access error");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (!fs::exists(path, ec))
            throw Vb::Error(53, "fileFormats", "File not found");
        throw Vb::Error(75, "fileFormats", "Path/File access error");
    }
    // A block at a time and no further than the last line asked for, so that
    // the few header lines of a long log cost no more than those lines,
    // whatever ends them.
    std::vector<std::string> lines;
    std::string line;
    // After a last LF the file holds one more line, an empty one; after a last
    // CR or CR LF it holds none.
    bool endedByLf = false;
    // A block that ends in CR: an LF first in the next block ends the same line.
    bool crAtBlockEnd = false;
    std::vector<char> block(std::size_t(1) << 16);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const char* p = block.data();
        const char* const end = p + in.gcount();
        if (p == end)
            break;
        if (crAtBlockEnd && *p == '\n')
            ++p;
        crAtBlockEnd = false;
        while (p != end) {
            const char* stop = std::find_if(p, end, [](char c) { return c == '\r' || c == '\n'; });
            line.append(p, stop);
            if (stop == end)
                break;
            lines.push_back(std::move(line));
            line.clear();
            if (maxLines != -1 && static_cast<long>(lines.size()) >= maxLines)
                return lines;
            endedByLf = *stop == '\n';
            p = stop + 1;
            if (!endedByLf && p == end)
                crAtBlockEnd = true;
            else if (!endedByLf && *p == '\n')
                ++p; // CR LF ends one line
        }
    }
    if (!line.empty() || endedByLf)
        lines.push_back(std::move(line));
    return lines;
}

bool fileExists(const std::string& path)
{
    std::error_code ec;
    if (path.empty() || fs::is_directory(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

float checkLogHeader(const std::string& line, bool silent)
{
    auto notALog = [&] {
        if (!silent)
            messageSink().show(loadString(182), MessageButtons::Ok, MessageIcon::Exclamation, loadString(183));
        return 0.0f;
    };
    if (line.find("TRACKER LOG FILE") == std::string::npos)
        return notALog();
    std::size_t v = line.find('V');
    std::string versionText = v == std::string::npos ? line : line.substr(v + 1);
    float version = 0;
    try {
        version = Vb::CSng(Vb::Val(versionText));
    } catch (const Vb::Error&) {
        // A version too large for its number ("&H" and many digits) is no header.
        return notALog();
    }
    if (version > 2 && !silent)
        messageSink().show(loadString(184) + versionText + kCrLf + loadString(185) + "2", MessageButtons::Ok,
                           MessageIcon::Exclamation, loadString(186));
    if (!silent)
        g_oldLogFormat = version < Vb::CSng(1.3);
    return version;
}

void workFilePair(const std::string& path, std::string& wrk, std::string& log)
{
    if (PlainText::endsWithNoCase(path, ".txt")) {
        wrk = path;
        log = realCasePath(pairName(path, "wrk", "Log", ".skv"));
    } else if (PlainText::endsWithNoCase(path, ".skv")) {
        log = path;
        wrk = realCasePath(pairName(path, "log", "Wrk", ".txt"));
    }
}

std::string wrkPathOf(const std::string& path)
{
    std::string wrk = realCasePath(pairName(path, "log", "Wrk", ".txt"));
    return fileExists(wrk) ? wrk : "";
}

WrkFileBytes readWrkFile(const std::string& path)
{
    WrkFileBytes file;
    if (path.empty())
        return file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            file.outcome = WrkFileBytes::Outcome::Unreadable;
        return file;
    }
    file.outcome = WrkFileBytes::Outcome::Unreadable;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::array<char, 65536> chunk;
        for (;;) {
            const ssize_t got = ::read(fd, chunk.data(), chunk.size());
            if (got > 0) {
                file.bytes.append(chunk.data(), std::size_t(got));
            } else if (got == 0) {
                file.outcome = WrkFileBytes::Outcome::Read;
                break;
            } else if (errno != EINTR) {
                break;
            }
        }
    }
    ::close(fd);
    if (file.outcome != WrkFileBytes::Outcome::Read)
        file.bytes.clear();
    return file;
}

void loadWrkProperties(const std::string& path, FileProperties& props)
{
    const WrkFileBytes file = readWrkFile(path);
    if (file.outcome != WrkFileBytes::Outcome::Read)
        return;
    props.clear();
    // Decoded as the summary editor decodes it, so that what is shown is what it writes back.
    ItemReader reader(TextEncoding::decode(file.bytes).text);
    while (!reader.atEnd()) {
        std::string name, value, unit;
        if (!nextItem(reader, name) || !nextItem(reader, value) || !nextItem(reader, unit))
            return;
        // The editor ends every name with ":"; a name without even that is no record.
        if (name.empty())
            return;
        props.addProperty(PlainText::trimBlanks(name.substr(0, name.size() - 1)) + ":", value, unit);
    }
    props.FileName = path;
}

std::string versionText(std::uint16_t v)
{
    unsigned build = v & 0xFFu;
    std::string text = std::to_string(v >> 12) + "." + std::to_string((v >> 8) & 0xFu) + ".";
    if (build < 10)
        text += "0";
    return text + std::to_string(build);
}

std::string bytesToString(const std::vector<std::uint8_t>& b)
{
    std::size_t length = 0;
    while (length < b.size() && b[length] != 0)
        ++length;
    return TextEncoding::cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(b.data()), length));
}

void setStringSource(StringSource source)
{
    stringSource() = std::move(source);
}

std::string loadString(long id)
{
    return stringSource() ? stringSource()(id) : spanishText(id);
}

} // namespace fileFormats
