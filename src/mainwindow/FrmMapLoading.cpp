// Loading a named file into the open-file list: the readers tried in turn,
// then the window brought up to date (colour mode, view, commands, file
// list). Beside them the openers that no command reaches yet: project lists,
// VRT grids, field-boundary files, render files and KML.

#include "FrmMap.h"
#include "IgnoringErrors.h"
#include "WindowReaders.h"

#include "model/files/FileFormats.h"
#include "model/files/FileGphGroup.h"
#include "model/numbers/General.h"
#include "model/files/GphLote.h"
#include "model/files/GphRenderMap.h"
#include "model/display/MessageSink.h"
#include "model/numbers/PlainText.h"
#include "model/numbers/TextEncoding.h"
#include "model/numbers/Vb.h"
#include "platform/StringTable.h"
#include "prescription/GphVRT.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

std::string trimBlanksAndTabs(const std::string& s)
{
    return std::string(PlainText::trimmedOf(s, " \t"));
}

// The path that names the same file whatever way it is written: links,
// "." and ".." resolved (for a file that exists). Letter case is kept: here
// two names that differ in case are two files, and a file system that folds
// case answers one canonical path for both.
QString sameFileKey(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    QString key = info.canonicalFilePath();
    if (key.isEmpty())
        key = QDir::cleanPath(info.absoluteFilePath());
    return key;
}

bool alreadyOpen(const std::string& path)
{
    const QString key = sameFileKey(path);
    for (int i = 0; i < fileFormats::g_fileCount; ++i) {
        const std::string listed = fileFormats::g_files[std::size_t(i)]->path();
        if (!listed.empty() && sameFileKey(listed) == key)
            return true;
    }
    return false;
}

// A number field of a boundary file: the whole field, "." as decimal mark.
bool numberField(const std::string& field, double& value)
{
    return Vb::tryParseNumber(trimBlanksAndTabs(field), ".", value);
}

} // namespace

void FrmMap::loadFile(const std::string& FileName, bool, bool doReset, bool doUpdate)
{
    // The error reaches the caller, as one from opening the file would: the
    // command line and File > Open show it, the open dialog's previews pass
    // over it. Either way the open files stay as they were, a reset included.
    // A listed file may have gone from the disk since it was read: it is open
    // all the same.
    if (!doReset && alreadyOpen(FileName))
        return;
    const Opening opening(*this);
    // A file that cannot be read, or whose content is not of the kind its
    // name says, is refused before anything of the window changes.
    WindowReaders readers(*this);
    if (std::optional<ReadReason> refusal = fileReaders::refusal(readers.chain(), FileName))
        raiseRefusal(*refusal);
    if (doReset)
        reset();
    if (alreadyOpen(FileName))
        return;
    if (!fileReaders::read(readers.chain(), FileName))
        return;

    ignoringErrors([&] {
        if (stats.totalDoseMin < 0)
            stats.totalDoseMin = 0;
        if (stats.litrosHMin < 0)
            stats.litrosHMin = 0;
    });
    ignoringErrors([&] { mnuColorDateMap->setEnabled(stats.dateMin <= stats.dateMax); });
    cancelUpdates = true;
    ignoringErrors([&] { applyColorMode(); });
    cancelUpdates = false;
    if (doUpdate)
        ignoringErrors([&] { ZoomUno(); });
    ignoringErrors([&] { active(true, true); });
    ignoringErrors([&] { loadFileList(true); });
}

bool FrmMap::noteToTell(FileNote note, const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(path), error);
    return toldNotes_.insert({note, sameFileKey(path), error ? 0 : size}).second;
}

void FrmMap::fileEndsEarly(const std::string& path, std::int64_t recordsRead)
{
    if (!noteToTell(FileNote::EndsEarly, path))
        return;
    // "El archivo está incompleto: se leyeron N registros", then the path;
    // one record has a text of its own: "se leyó 1 registro".
    const QString text = StringTable::text(recordsRead == 1 ? 291 : 250)
                             .arg(QString::fromStdString(path), QString::fromStdString(Vb::CStr(recordsRead)));
    messageSink().show(text.toStdString(), MessageButtons::Ok, MessageIcon::Exclamation);
}

void FrmMap::damagedRecordsLeftOut(const std::string& path, std::int64_t count)
{
    if (!noteToTell(FileNote::DamagedRecords, path))
        return;
    // "El archivo tiene registros dañados, que se dejaron fuera: N", then the path
    const QString text =
        StringTable::text(290).arg(QString::fromStdString(path), QString::fromStdString(Vb::CStr(count)));
    messageSink().show(text.toStdString(), MessageButtons::Ok, MessageIcon::Exclamation);
}

bool FrmMap::loadChosenFile(const std::string& FileName, bool doReset, bool doUpdate)
{
    try {
        loadFile(FileName, true, doReset, doUpdate);
        return true;
    } catch (const std::exception& e) {
        messageSink().show(e.what(), MessageButtons::Ok, MessageIcon::Exclamation);
    } catch (...) {
    }
    return false;
}

void FrmMap::loadProject(const std::string& path, bool& ok)
{
    ok = false;
    try {
        const std::vector<std::string> lines = fileFormats::readLines(path, -1);
        if (lines.empty() || PlainText::lowerAscii(lines[0]).find("furrowgaz project file") == std::string::npos)
            return;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            std::string line = trimBlanksAndTabs(lines[i]);
            // A blank line names no file: it is passed over, as a comment is.
            if (line.empty() || line[0] == '#')
                continue;
            // A line from the root of no drive ("\datos\lote.rpt") lies in the
            // program's folder. One beginning with "/" is a whole path here,
            // and is looked for in the program's folder only when it names no
            // file itself but does name one there.
            const bool fromRoot = line[0] == '\\';
            std::replace(line.begin(), line.end(), '\\', '/');
            const std::string inProgramFolder = General::addBackslash(General::g_appFolder) + line;
            if (fromRoot || (line[0] == '/' && !std::filesystem::exists(std::filesystem::path(line)) &&
                             std::filesystem::exists(std::filesystem::path(inProgramFolder))))
                line = inProgramFolder;
            if (!std::filesystem::exists(std::filesystem::path(line))) {
                // A missing file ends the list; those loaded before stay.
                messageSink().show("No se encuentra el archivo: " + line, MessageButtons::Ok, MessageIcon::Exclamation);
                return;
            }
            loadFile(line, true, false, true);
        }
        ok = true;
    } catch (...) {
        ok = false;
    }
}

void FrmMap::openVrt(const std::string& path, bool& ok)
{
    auto grid = std::make_shared<GphVRT>();
    ok = grid->loadFromFile(path);
    if (!ok)
        return;
    addFile(grid, true, false);
    showColorScaleLegend();
}

void FrmMap::openLote(const std::string& path, bool& ok)
{
    ok = false;
    if (!fileReaders::hasExtension(path, ".lot"))
        return;
    try {
        auto lote = std::make_shared<GphLote>();
        const std::vector<std::string> lines = fileFormats::readLines(path, -1);
        std::string allLines;
        for (const std::string& line : lines)
            allLines += line + "\n";
        lote->fileEncoding = TextEncoding::detect(allLines);
        std::string description;
        for (const std::string& line : lines) {
            double latitude = 0;
            double longitude = 0;
            // The file keeps south latitudes and west longitudes as positive numbers.
            if (numberField(General::getField(line, 1, ",", ""), latitude) &&
                numberField(General::getField(line, 2, ",", ""), longitude))
                lote->addPoint(-longitude, -latitude);
            else
                description += TextEncoding::toUtf8(line, lote->fileEncoding) + "\r\n";
        }
        lote->descripcion = description;
        auto group = std::make_shared<FileGphGroup>();
        group->addGph(lote);
        group->FileName = General::getFileName(path);
        group->filePath = path;
        group->iconName = "ruler";
        addFile(group, true, true);
        ok = true;
    } catch (...) {
        ok = false;
    }
}

void FrmMap::openRender(const std::string& path, bool& ok)
{
    ok = false;
    if (!fileReaders::hasExtension(path, ".fgz"))
        return;
    try {
        const std::vector<std::string> lines = fileFormats::readLines(path, -1);
        if (lines.size() < 2 || trimBlanksAndTabs(lines[0]) != "FURROWGAZER RENDER FILE")
            return;
        const std::string& picturePath = lines[1];
        // The four corners follow, separated by commas or line ends.
        std::vector<double> numbers;
        for (std::size_t i = 2; i < lines.size() && numbers.size() < 4; ++i) {
            const int fields = General::countFields(lines[i], ",", "");
            for (int f = 1; f <= fields && numbers.size() < 4; ++f) {
                const std::string field = trimBlanksAndTabs(General::getField(lines[i], f, ",", ""));
                if (!field.empty())
                    numbers.push_back(Vb::Val(field));
            }
        }
        if (numbers.size() < 4)
            return;
        const double northY = numbers[0], westX = numbers[1], southY = numbers[2], eastX = numbers[3];
        auto render = std::make_shared<GphRenderMap>();
        if (!render->loadPic(picturePath, westX, northY, eastX, southY))
            return;
        auto group = std::make_shared<FileGphGroup>();
        group->addGph(render);
        group->FileName = General::getFileName(path);
        group->filePath = path;
        addFile(group, true, false);
        ok = true;
    } catch (...) {
        ok = false;
    }
}

void FrmMap::openKml(const std::string&, bool& ok)
{
    ok = false;
}
