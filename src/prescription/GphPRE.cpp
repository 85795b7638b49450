#include "GphPRE.h"

#include "PreGridFile.h"

#include "model/geometry/BoundingBox.h"
#include "model/files/FileProperties.h"
#include "model/saving/FileReplacement.h"
#include "model/numbers/General.h"
#include "model/numbers/Vb.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

GphPRE::GphPRE() : GridGraphic("GphPRE", CellAnchor::NorthWest, true) {}

float GphPRE::ddmmToDegrees(float v)
{
    const double w = static_cast<double>(v) / 1000;
    const double d = std::floor(w / 100);
    const double degrees = (w - 100 * d) / 60 + d;
    return Vb::CSng(Vb::roundHalfEven(degrees * 100000) / 100000);
}

bool GphPRE::loadFromFile(const std::string& path)
{
    namespace PG = PreGridFile;
    // A save of the grid and its companion that was stopped half way is
    // finished or undone first, so that the grid read is one whole set.
    {
        const FileReplacement::NoticeBatch notices;
        FileReplacement::recoverBeside(path);
        FileReplacement::recoverBeside(PG::companionPath(path));
    }
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in.is_open())
        throw Vb::Error(53, "GphPRE.loadFromFile", "File not found");
    // The header first: a file of another kind is turned away without reading it all.
    std::string bytes(PreGridFile::HeaderSize, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    std::string_view all(bytes);

    // checkLabel: the label's bytes at the current position, exactly.
    std::size_t at = 0;
    auto checkLabel = [&](std::string_view label) {
        const bool same = all.size() >= at + label.size() && all.substr(at, label.size()) == label;
        at += label.size();
        return same;
    };
    if (!checkLabel(PG::LatitudLabel) || all.size() < at + 4)
        return false;
    const double lat = -static_cast<double>(ddmmToDegrees(PG::singleAt(all, at)));
    at += 4;
    if (!checkLabel(PG::LongitudLabel) || all.size() < at + 4)
        return false;
    const double lon = -static_cast<double>(ddmmToDegrees(PG::singleAt(all, at)));
    at += 4;
    if (!checkLabel(PG::AnchoLabel) || all.size() < at + 2)
        return false;
    const long cols = PG::int16At(all, at);
    at += 2;
    if (!checkLabel(PG::AltoLabel) || all.size() < at + 2)
        return false;
    const long rows = PG::int16At(all, at);
    // The last three labels may hold anything; only the width after the first counts.
    if (all.size() < PG::HeaderSize)
        return false;
    // A grid whose save could be neither finished nor undone here is not
    // read while it and its companion are of two saves.
    for (const std::string& member : {path, PG::companionPath(path)})
        if (const auto mixed = FileReplacement::mixedSetOf(member))
            throw Vb::Error(InterruptedSaveError, "GphPRE.loadFromFile",
                            path + ": " + FileReplacement::mixedSetText(*mixed));
    const std::int16_t width = PG::int16At(all, 69);
    const int channels = all[PG::ChannelByteOffset] == 0 ? 1 : static_cast<std::uint8_t>(all[PG::ChannelByteOffset]);

    // A header announcing no cell, cells without a side, or more doses than
    // the file holds, is no grid.
    if (cols <= 0 || rows <= 0 || width <= 0 || !std::isfinite(lat) || !std::isfinite(lon))
        return false;
    const std::uint64_t cells = static_cast<std::uint64_t>(cols) * static_cast<std::uint64_t>(rows);
    const std::uint64_t gridBytes = cells * static_cast<std::uint64_t>(channels) * 2;
    std::error_code ec;
    const std::uintmax_t fileSize = std::filesystem::file_size(std::filesystem::path(path), ec);
    if (ec || fileSize < PG::HeaderSize || gridBytes > fileSize - PG::HeaderSize)
        return false;
    bytes.resize(PG::HeaderSize + static_cast<std::size_t>(gridBytes));
    in.read(bytes.data() + PG::HeaderSize, static_cast<std::streamsize>(gridBytes));
    if (static_cast<std::uint64_t>(in.gcount()) != gridBytes)
        return false;
    all = bytes;
    const double mPerDegLon = Vb::roundHalfEven(MetresPerDegreeLat * std::cos(General::degToRad(lat)));
    if (mPerDegLon == 0)
        return false;

    auto box = std::make_shared<BoundingBox>();
    for (long r = 0; r < rows; ++r) {
        const double y = lat - (static_cast<double>(width) * static_cast<double>(r)) / MetresPerDegreeLat;
        for (long c = 0; c < cols; ++c) {
            const double x = lon + (static_cast<double>(width) * static_cast<double>(c)) / mPerDegLon;
            box->addPoint(x, y);
        }
    }
    GridDoses doses = readDoses(all, PG::HeaderSize, static_cast<std::size_t>(cells), channels, 1);

    auto summary = std::make_shared<FileProperties>();
    summary->addProperty("Ancho Labor", Vb::CStr(width), "mts");
    auto scales = channelScales(doses, static_cast<double>(width), *summary);

    anchoLabor = width;
    lat_ = lat;
    lon_ = lon;
    mPerDegLon_ = mPerDegLon;
    adoptGrid(cols, rows, channels, std::move(doses), std::move(scales), box, summary, path);
    return true;
}

void GphPRE::corner(long k, double& lon, double& lat) const
{
    const long r = k / cols_;
    const long c = k % cols_;
    lon = lon_ + (static_cast<double>(anchoLabor) * static_cast<double>(c)) / mPerDegLon_;
    lat = lat_ - (static_cast<double>(anchoLabor) * static_cast<double>(r)) / MetresPerDegreeLat;
}

double GphPRE::cellWidth() const
{
    return static_cast<double>(anchoLabor) / (MetresPerDegreeLat * std::cos(General::degToRad(box_ ? box_->YMax : 0)));
}

double GphPRE::cellHeight() const
{
    return static_cast<double>(anchoLabor) / MetresPerDegreeLat;
}

std::string GphPRE::icon()
{
    return "dosis2";
}
