#include "RptFormat.h"

#include "CoordFunctions.h"
#include "General.h"
#include "RptReader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace rptFormat {

namespace {

// In a 4-column file the speed place of an 8-column record holds the second
// record's latitude, whose bits are negative in the south and far above 1000
// in the north.
Layout headerlessLayout(const unsigned char* head)
{
    const std::int32_t speed = readLong(head + 16);
    return speed >= 0 && speed < 1000 ? Layout::Old8 : Layout::Old4;
}

} // namespace

bool parseHeader(const std::array<unsigned char, HeaderSize>& head, Header& h)
{
    if (readLong(&head[0]) == HeaderMagic) {
        h.layout = Layout::Header;
        h.serialHigh = readLong(&head[4]);
        h.serialLow = readLong(&head[8]);
        const std::int32_t channels = readLong(&head[12]);
        if (channels < 0 || channels > MaxChannels)
            return false;
        h.lastChannel = channels > 0 ? channels - 1 : 0;
        h.versions = readLong(&head[16]);
        h.machine = h.serialHigh >= SprayingSerialFrom ? Spraying : Seeding;
        h.recordSize = h.lastChannel == 0 ? 32 : 56;
        h.firstRecord = HeaderSize;
    } else {
        h.machine = OldLayout;
        h.lastChannel = 0;
        h.layout = headerlessLayout(head.data());
        h.recordSize = h.layout == Layout::Old8 ? 32 : 16;
        h.firstRecord = 0;
    }
    return true;
}

} // namespace rptFormat

namespace RptReader {

using namespace rptFormat;

bool formsTrack(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    FileCloser closer(f);
    std::array<unsigned char, HeaderSize> head{};
    const std::size_t got = std::fread(head.data(), 1, head.size(), f);
    if (got < head.size() && std::ferror(f))
        return false;
    if (readLong(&head[0]) == HeaderMagic)
        return true;
    if (std::fseek(f, 0, SEEK_SET) != 0)
        return false;

    const bool widthRecorded = headerlessLayout(head.data()) == Layout::Old8;
    RecordStream stream(f, widthRecorded ? 32 : 16);
    // Two steps in a row short enough to be swaths: bytes that are no work
    // record give no such run, a real job gives thousands.
    int shortSteps = 0;
    bool hasPrevious = false;
    float previousLat = 0, previousLon = 0;
    while (const unsigned char* raw = stream.next()) {
        const float lat = readSingle(raw);
        const float lon = readSingle(raw + 4);
        // Random bytes read as Singles fall within a degree of 0, 0 most of
        // the time, open sea where no field lies.
        if (!CoordFunctions::isValidLat(lat) || !CoordFunctions::isValidLon(lon) ||
            (std::fabs(lat) < 1 && std::fabs(lon) < 1)) {
            hasPrevious = false;
            shortSteps = 0;
            continue;
        }
        if (hasPrevious) {
            const double dx = (double(lon) - previousLon) * General::MetersPerDegree * std::cos(General::degToRad(lat));
            const double dy = (double(lat) - previousLat) * General::MetersPerDegree;
            // The reader's jump needs three widths, of a width a console can
            // have (the prompt's limit); the 4-column width is asked later.
            const std::int32_t widthCm = widthRecorded ? readLong(raw + 24) : 0;
            const double swathStep =
                widthCm > 0 && widthCm <= 20000 ? std::max(3 * widthCm / 100.0, double(MinimumJumpMetres))
                                                : double(MinimumJumpMetres);
            shortSteps = std::sqrt(dx * dx + dy * dy) <= swathStep ? shortSteps + 1 : 0;
            if (shortSteps == 2)
                return true;
        }
        hasPrevious = true;
        previousLat = lat;
        previousLon = lon;
    }
    return false;
}

bool headerAlone(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::file_size(path, error) != HeaderSize || error)
        return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    FileCloser closer(f);
    std::array<unsigned char, HeaderSize> head{};
    return std::fread(head.data(), 1, head.size(), f) == head.size() && readLong(&head[0]) == HeaderMagic;
}

} // namespace RptReader
