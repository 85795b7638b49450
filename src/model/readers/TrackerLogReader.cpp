#include "model/readers/TrackerLogReader.h"

#include "model/files/FileFormats.h"
#include "model/files/FileGphGroup.h"
#include "model/files/FileProperties.h"
#include "model/numbers/General.h"
#include "model/tracks/GphTrack.h"
#include "model/display/MessageSink.h"
#include "model/tracks/NroSerieTranslate.h"
#include "model/numbers/PlainText.h"
#include "model/readers/ReaderHost.h"
#include "model/tracks/RecordBlocks.h"
#include "model/tracks/TrackDataSkv.h"
#include "model/numbers/Vb.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace {

// Lines 1 to 9 are the header; the data begin on line 10.
constexpr std::size_t HeaderLines = 9;
// A step longer than this between two points read is a new flight line.
constexpr double LongestStepMetres = 500;

// Where the fields of a data line lie (1-based positions) for one layout.
struct LineLayout {
    std::size_t xAt, xDigits;
    std::size_t yAt, yDigits;
    std::size_t flowAt;
    std::size_t speedAt;
    std::size_t shortest; // shorter lines are passed over
};

// Before version 2 the offsets had five hexadecimal digits, from then on seven.
constexpr LineLayout Layout1 = {1, 5, 6, 5, 11, 14, 13};
constexpr LineLayout Layout2 = {1, 7, 8, 7, 15, 18, 18};
constexpr std::size_t HexFieldDigits = 3;

// The characters from 1-based position `at`, as many as there are up to n.
std::string mid(const std::string& s, std::size_t at, std::size_t n)
{
    return at - 1 < s.size() ? s.substr(at - 1, n) : std::string();
}

bool blankLine(const std::string& s)
{
    return s.find_first_not_of(' ') == std::string::npos;
}

// Flow and speed: the hexadecimal number the characters spell, read up to the
// first character that is no hexadecimal digit (0 when there is none).
float hexField(const std::string& line, std::size_t at)
{
    return float(Vb::Val("&h" + mid(line, at, HexFieldDigits)));
}

class Reader {
public:
    Reader(ReaderHost& host, const std::string& path) : host_(host), path_(path) {}

    void read(bool& ok);

private:
    void takeLine(const std::string& line);
    void closeTrack();

    ReaderHost& host_;
    const std::string& path_;

    LineLayout layout_ = Layout1;
    bool speedRecorded_ = true;
    std::string serial_;
    double baseLon_ = 0;
    double baseLat_ = 0;
    float width_ = 0;
    bool listWasEmpty_ = false;
    DoseStatistics stats_;

    std::shared_ptr<FileGphGroup> group_ = std::make_shared<FileGphGroup>();
    RecordBlocks<TrackDataSkv> records_;
    GphTrackPtr track_ = std::make_shared<GphTrack>();
    long total_ = 0;
    double previousLon_ = 0;
    double previousLat_ = 0;
};

void Reader::closeTrack()
{
    group_->addGph(track_);
    track_ = std::make_shared<GphTrack>();
}

void Reader::read(bool& ok)
{
    std::string wrk, log;
    fileFormats::workFilePair(path_, wrk, log);
    const std::vector<std::string> lines = fileFormats::readLines(log, -1);
    if (lines.empty())
        return;

    const float version = fileFormats::checkLogHeader(lines[0], false);
    if (version == 0)
        return;
    // A header cut short is no track file either; nothing is said of it.
    if (lines.size() < HeaderLines)
        return;
    layout_ = version >= 2 ? Layout2 : Layout1;
    speedRecorded_ = !fileFormats::g_oldLogFormat;

    const std::string& workOrder = lines[1];
    const std::string& idPart2 = lines[3];
    const std::string& idPart3 = lines[4];
    serial_ = lines[5];
    // The file holds magnitudes: every point lies west and south.
    baseLon_ = -Vb::Val(lines[6]);
    baseLat_ = -Vb::Val(lines[7]);
    width_ = Vb::CSng(Vb::Val(lines[8]));

    listWasEmpty_ = host_.fileListEmpty();
    stats_ = host_.doseStatistics().deepCopy();
    stats_.sprayFound = false;

    for (std::size_t i = HeaderLines; i < lines.size(); ++i) {
        if (blankLine(lines[i])) {
            if (total_ > 0)
                closeTrack();
            // A run of blank lines ends the flight line once.
            while (i + 1 < lines.size() && blankLine(lines[i + 1]))
                ++i;
            continue;
        }
        takeLine(lines[i]);
    }
    // A last track of a single point draws nothing and is left out.
    if (track_->count() > 0)
        group_->addGph(track_);

    if (total_ == 0) {
        messageSink().show("Archivo sin puntos: " + path_, MessageButtons::Ok, MessageIcon::Exclamation);
        return;
    }

    std::string name = PlainText::lowerAscii(General::getFileName(log));
    const std::string registration = nroSerieTranslate::translate(serial_);
    if (!registration.empty())
        name += " (" + registration + ")";
    if (workOrder != "0")
        name = workOrder + " - " + name;
    group_->iconName = "skvfile";
    group_->FileName = name;
    // Two files of one flight share the id; the one with more lines stays open.
    group_->fileId = PlainText::lowerAscii(serial_ + "-" + idPart3 + "-" + idPart2);
    group_->filePriority = long(lines.size()) - 1;
    group_->filePath = log;
    fileFormats::loadWrkProperties(wrk, *group_->resumen());

    host_.doseStatistics().assignFrom(stats_);
    host_.addFile(group_, true, true);
    ok = true;
}

void Reader::takeLine(const std::string& line)
{
    if (line.size() < layout_.shortest)
        return;

    std::string xDigits = mid(line, layout_.xAt, layout_.xDigits);
    std::string yDigits = mid(line, layout_.yAt, layout_.yDigits);
    const bool longOffsets = layout_.xDigits > 5;
    const std::int32_t x = longOffsets ? General::hex8ToLong(xDigits) : General::hexToLong(xDigits);
    const std::int32_t y = longOffsets ? General::hex8ToLong(yDigits) : General::hexToLong(yDigits);
    const double lon = baseLon_ - x / 1e6;
    const double lat = baseLat_ - y / 1e6;

    auto record = records_.make();
    record->setCaudal(hexField(line, layout_.flowAt));
    record->setTrocha(width_);
    record->nroSerieSKV = serial_;
    record->archivoSKV = path_;
    if (speedRecorded_)
        record->velocidad = hexField(line, layout_.speedAt);

    const float flow = record->caudal();
    const float perHectare = record->litrosH();
    if (listWasEmpty_ && total_ == 0) {
        stats_.totalDoseMin = stats_.totalDoseMax = flow;
        stats_.litrosHMin = stats_.litrosHMax = perHectare;
    } else {
        if (flow < stats_.totalDoseMin)
            stats_.totalDoseMin = flow;
        if (flow > stats_.totalDoseMax)
            stats_.totalDoseMax = flow;
        if (perHectare < stats_.litrosHMin)
            stats_.litrosHMin = perHectare;
        if (perHectare > stats_.litrosHMax)
            stats_.litrosHMax = perHectare;
    }

    // The previous point is the last one read, across a blank line too.
    if (total_ > 0 && General::distanceMeters(previousLat_, previousLon_, lat, lon) > LongestStepMetres)
        closeTrack();
    track_->addPoint(lon, lat, record);
    if (flow != 0)
        stats_.sprayFound = true;
    ++total_;
    previousLon_ = lon;
    previousLat_ = lat;
}

} // namespace

namespace TrackerLogReader {

void readSkv(ReaderHost& host, const std::string& path, bool& ok)
{
    ok = false;
    try {
        Reader(host, path).read(ok);
    } catch (...) {
        // A file that cannot be read is not loaded; the window keeps what it had.
        ok = false;
    }
}

} // namespace TrackerLogReader
