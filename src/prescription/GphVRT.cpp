/*
 * Loads a VRT prescription grid from disk and places its cells in degrees. The header is checked
 * first, then the size it announces is compared with the file's size, and only then are the doses
 * read into the same buffer. Doses, box, colour scales and summary are built in local variables
 * and handed to the base class at the end. The base class draws and exports through corner(),
 * cellWidth() and cellHeight(), whose answers rest on a successful load.
 */
#include "GphVRT.h"

#include "PreGridFile.h"
#include "VrtGridFile.h"

#include "model/geometry/BoundingBox.h"
#include "model/files/FileProperties.h"
#include "model/numbers/General.h"
#include "model/numbers/Vb.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

GphVRT::GphVRT() : GridGraphic("GphVRT", CellAnchor::SouthWest, false) {}

bool GphVRT::loadFromFile(const std::string& path)
{
    namespace PG = PreGridFile;
    namespace VG = VrtGridFile;
    try {
        std::ifstream in(std::filesystem::path(path), std::ios::binary);
        if (!in.is_open())
            return false;
        std::string bytes(VG::HeaderSize, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (static_cast<std::size_t>(in.gcount()) < VG::FixedHeaderSize)
            return false;
        std::string_view all(bytes);
        if (PG::int32At(all, 0) != VG::Magic)
            return false;
        const float west = PG::singleAt(all, 4);
        const float south = PG::singleAt(all, 8);
        const float resolution = PG::singleAt(all, 12);
        const long cols = PG::int32At(all, 16);
        const long rows = PG::int32At(all, 20);
        const int channels = static_cast<std::uint8_t>(all[VG::ChannelByteOffset]);
        // A header cut short leaves zeros in the rest of the buffer, so the count of bytes really
        // read is tested besides the channel byte.
        if (channels == 0 || static_cast<std::size_t>(in.gcount()) < VG::HeaderSize)
            return false;
        if (cols <= 0 || rows <= 0 || !std::isfinite(west) || !std::isfinite(south) || !std::isfinite(resolution))
            return false;
        const std::uint64_t cells = static_cast<std::uint64_t>(cols) * static_cast<std::uint64_t>(rows);
        const std::uint64_t gridBytes = cells * static_cast<std::uint64_t>(channels) * 2;
        std::error_code ec;
        const std::uintmax_t fileSize = std::filesystem::file_size(std::filesystem::path(path), ec);
        // The cell limit comes before gridBytes is used: within it the product cannot overflow, as
        // 2147483647 cells of 255 channels need about 1.1e12 bytes.
        if (ec || cells > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
            gridBytes > fileSize - VG::HeaderSize)
            return false;
        // The longitude spacing is taken once, at the south edge, and used for all rows. At
        // latitude 60 the cosine is 0.5, giving 55660 metres per degree, so dx is twice dy; at a
        // pole the result rounds to 0 and would be a zero divisor below.
        const double mPerDegLon = Vb::roundHalfEven(MetresPerDegreeLat * std::cos(General::degToRad(south)));
        if (mPerDegLon == 0)
            return false;
        const double dy = static_cast<double>(resolution) / MetresPerDegreeLat;
        const double dx = static_cast<double>(resolution) / mPerDegLon;

        // Copied out because the resize may move the buffer and leave the view dangling; the view
        // is set again after the read.
        const std::string nameBytes(all.substr(VG::NameOffset, VG::NameSize));
        const std::string descriptionBytes(all.substr(VG::DescriptionOffset, VG::DescriptionSize));
        bytes.resize(VG::HeaderSize + static_cast<std::size_t>(gridBytes));
        in.read(bytes.data() + VG::HeaderSize, static_cast<std::streamsize>(gridBytes));
        if (static_cast<std::uint64_t>(in.gcount()) != gridBytes)
            return false;
        all = bytes;

        auto summary = std::make_shared<FileProperties>();
        summary->addProperty("Nombre", VG::ansiText(nameBytes), "");
        summary->addProperty("Descripcion", VG::ansiText(descriptionBytes), "");

        auto box = std::make_shared<BoundingBox>();
        for (long r = 0; r < rows; ++r) {
            const double y = static_cast<double>(south) + static_cast<double>(r) * dy;
            for (long c = 0; c < cols; ++c)
                box->addPoint(static_cast<double>(west) + static_cast<double>(c) * dx, y);
        }
        // The file keeps doses in hundredths.
        GridDoses doses = readDoses(all, VG::HeaderSize, static_cast<std::size_t>(cells), channels, 100);

        summary->addProperty("Resolución", Vb::CStr(resolution), "mts");
        auto scales = channelScales(doses, static_cast<double>(resolution), *summary);

        // No member is touched before this point, so an earlier return or exception leaves the
        // grid held so far intact.
        west_ = west;
        south_ = south;
        resolution_ = resolution;
        dx_ = dx;
        dy_ = dy;
        nameBytes_ = nameBytes;
        descriptionBytes_ = descriptionBytes;
        adoptGrid(cols, rows, channels, std::move(doses), std::move(scales), box, summary, path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void GphVRT::corner(long k, double& lon, double& lat) const
{
    // With 5 columns, cell 7 is column 2 of row 1. Needs a loaded grid, as cols_ is 0 before that.
    const long column = k % cols_, row = k / cols_;
    lon = static_cast<double>(west_) + static_cast<double>(column) * dx_;
    lat = static_cast<double>(south_) + static_cast<double>(row) * dy_;
}

double GphVRT::cellWidth() const
{
    return dx_;
}

double GphVRT::cellHeight() const
{
    return dy_;
}

std::string GphVRT::icon()
{
    return "vrtfile";
}
