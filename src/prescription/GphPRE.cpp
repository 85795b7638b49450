#include "GphPRE.h"

#include "PreGridFile.h"

#include "model/BoundingBox.h"
#include "model/CoordFunctions.h"
#include "model/DrawingSettings.h"
#include "model/FileProperties.h"
#include "model/General.h"
#include "model/MapCanvas.h"
#include "model/Vb.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

constexpr const char* PolygonSource = "GphPRE.polygonNpoint";
constexpr double MetresPerDegreeLat = 111320;
constexpr long White = 16777215;

long backgroundColor()
{
    try {
        return DrawingSettings::colorValue(DrawingSettings::mapBackcolor);
    } catch (const Vb::Error&) {
        return White;
    }
}

} // namespace

GphPRE::GphPRE() : currentEscala(std::make_shared<ColorScale>()) {}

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
    const std::int16_t width = PG::int16At(all, 69);
    const int channels = all[PG::ChannelByteOffset] == 0 ? 1 : static_cast<std::uint8_t>(all[PG::ChannelByteOffset]);

    // A header announcing no cell, or more doses than the file holds, is no grid.
    if (cols <= 0 || rows <= 0 || !std::isfinite(lat) || !std::isfinite(lon))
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

    std::vector<std::int16_t> doses(static_cast<std::size_t>(cells) * static_cast<std::size_t>(channels));
    std::vector<SetListPtr> sets;
    std::vector<ColorScalePtr> scales;
    std::vector<long> nonZero(static_cast<std::size_t>(channels), 0);
    for (int ch = 0; ch < channels; ++ch) {
        sets.push_back(std::make_shared<SetList>());
        scales.push_back(std::make_shared<ColorScale>());
    }
    auto box = std::make_shared<BoundingBox>();
    std::size_t k = 0;
    std::size_t offset = PG::HeaderSize;
    for (long r = 0; r < rows; ++r) {
        const double y = lat - (static_cast<double>(width) * static_cast<double>(r)) / MetresPerDegreeLat;
        for (long c = 0; c < cols; ++c, ++k) {
            const double x = lon + (static_cast<double>(width) * static_cast<double>(c)) / mPerDegLon;
            box->addPoint(x, y);
            for (int ch = 0; ch < channels; ++ch, offset += 2) {
                const std::int16_t d = PG::int16At(all, offset);
                doses[k * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch)] = d;
                sets[static_cast<std::size_t>(ch)]->addDosis(d);
                if (d != 0)
                    ++nonZero[static_cast<std::size_t>(ch)];
            }
        }
    }

    auto summary = std::make_shared<FileProperties>();
    summary->addProperty("Ancho Labor", Vb::CStr(width), "mts");
    summary->addProperty("Cant. de Canales", Vb::CStr(std::int32_t(channels)), "");
    for (int ch = 0; ch < channels; ++ch) {
        ColorScale& scale = *scales[static_cast<std::size_t>(ch)];
        scale.loadFromSetList(sets[static_cast<std::size_t>(ch)], 0);
        if (scale.count() > 0 && scale.getClass(0)->Min == 0)
            scale.setClassColor(0, backgroundColor());
        const double hectares = static_cast<double>(width) * static_cast<double>(width) *
                                static_cast<double>(nonZero[static_cast<std::size_t>(ch)]) / 10000;
        summary->addProperty("Superficie (C " + std::to_string(ch + 1) + ")", Vb::CStr(hectares), "Has");
    }

    anchoLabor = width;
    cellCount_ = static_cast<long>(cells);
    cols_ = cols;
    rows_ = rows;
    channels_ = channels;
    lat_ = lat;
    lon_ = lon;
    mPerDegLon_ = mPerDegLon;
    doses_ = std::move(doses);
    doseSets_ = std::move(sets);
    scales_ = std::move(scales);
    box_ = box;
    summary_ = summary;
    currentChannel_ = -1;
    setCurrentChannel(0);
    name_ = General::getFileName(path);
    path_ = path;
    return true;
}

void GphPRE::setCurrentChannel(int ch)
{
    if (ch < 0 || ch >= channels_)
        return;
    currentChannel_ = ch;
    currentEscala = scales_[static_cast<std::size_t>(ch)];
    escalaConnection_ = currentEscala->onChanged([this] { currentEscala_changed(); });
}

int GphPRE::channelsCnt()
{
    return channels_;
}

void GphPRE::currentEscala_changed()
{
    plot();
    mapCanvas().refresh();
}

void GphPRE::corner(long k, double& lon, double& lat) const
{
    const long r = k / cols_;
    const long c = k % cols_;
    lon = lon_ + (static_cast<double>(anchoLabor) * static_cast<double>(c)) / mPerDegLon_;
    lat = lat_ - (static_cast<double>(anchoLabor) * static_cast<double>(r)) / MetresPerDegreeLat;
}

double GphPRE::cellWidthDegrees() const
{
    return static_cast<double>(anchoLabor) / (MetresPerDegreeLat * std::cos(General::degToRad(box_ ? box_->YMax : 0)));
}

long GphPRE::count()
{
    return 1;
}

std::shared_ptr<BoundingBox> GphPRE::bound()
{
    if (!box_)
        box_ = std::make_shared<BoundingBox>();
    return box_;
}

bool GphPRE::animable()
{
    return false;
}

void GphPRE::plot()
{
    if (CoordFunctions::g_scaleX == 0 || cellCount_ == 0)
        return;
    MapCanvas& canvas = mapCanvas();
    // The 1 % added to the width lets neighbouring columns overlap, so that
    // no gaps show between them.
    const double dx = cellWidthDegrees() * 1.01;
    const double dy = static_cast<double>(anchoLabor) / MetresPerDegreeLat;
    const long background = backgroundColor();
    canvas.setFillStyle(FillStyle::Solid);
    for (long k = 0; k < cellCount_; ++k) {
        double lon = 0, lat = 0;
        corner(k, lon, lat);
        std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        CoordFunctions::worldToScreen(lon, lat, x1, y1);
        CoordFunctions::worldToScreen(lon + dx, lat - dy, x2, y2);
        const std::int16_t d = doses_[static_cast<std::size_t>(k) * static_cast<std::size_t>(channels_) +
                                      static_cast<std::size_t>(currentChannel_)];
        const long color = d == 0 ? background : currentEscala->getColor(d);
        canvas.setFillColor(color);
        canvas.setForeColor(color);
        const long size = std::max(std::labs(long(x1) - long(x2)) + 1, std::labs(long(y1) - long(y2)) + 1);
        if (size > 2)
            canvas.rectangle(x1, y1, x2, y2);
        else
            canvas.setPixel(x1, y1);
    }
}

bool GphPRE::plotN(long)
{
    return false;
}

float GphPRE::delayN(long)
{
    return 0;
}

long GphPRE::mouseOver(double x, double y, long)
{
    const double dx = cellWidthDegrees();
    const double dy = static_cast<double>(anchoLabor) / MetresPerDegreeLat;
    // A row whose latitudes miss y holds no cell under the point, so whole
    // rows are passed over; the first hit in cell order still wins.
    for (long r = 0; r < rows_; ++r) {
        double lon = 0, lat = 0;
        corner(r * cols_, lon, lat);
        if (!(lat - dy <= y && y <= lat))
            continue;
        for (long c = 0; c < cols_; ++c) {
            corner(r * cols_ + c, lon, lat);
            if (lon <= x && x <= lon + dx)
                return r * cols_ + c;
        }
    }
    return -1;
}

std::string GphPRE::getInfo(long index)
{
    if (index < 0 || index >= cellCount_)
        return "";
    return "Dosis especificada: " +
           Vb::CStr(doses_[static_cast<std::size_t>(index) * static_cast<std::size_t>(channels_) +
                           static_cast<std::size_t>(currentChannel_)]);
}

std::string GphPRE::name()
{
    return name_;
}

std::string GphPRE::path()
{
    return path_;
}

bool GphPRE::visible()
{
    return true;
}

std::string GphPRE::icon()
{
    return "dosis2";
}

std::shared_ptr<ColorScale> GphPRE::escalaColores()
{
    return currentEscala;
}

std::shared_ptr<FileProperties> GphPRE::resumen()
{
    if (!summary_)
        summary_ = std::make_shared<FileProperties>();
    return summary_;
}

std::vector<GphPtr> GphPRE::gphList()
{
    std::vector<GphPtr> list;
    if (auto self = weak_from_this().lock())
        list.push_back(self);
    return list;
}

std::string GphPRE::id()
{
    return "";
}

long GphPRE::priority()
{
    return 0;
}

long GphPRE::polygonCount()
{
    return cellCount_;
}

long GphPRE::polygonNCount(long)
{
    return 4;
}

void GphPRE::polygonNpoint(long index, long p, double& x, double& y)
{
    if (index < 0 || index >= cellCount_)
        throw Vb::Error(12223, PolygonSource, "Numero de polygono fuera de rango");
    if (p < 0 || p > 3)
        throw Vb::Error(1233, PolygonSource, "Punto del polygono fuera de rango");
    const double dx = cellWidthDegrees();
    const double dy = static_cast<double>(anchoLabor) / MetresPerDegreeLat;
    double lon = 0, lat = 0;
    corner(index, lon, lat);
    x = (p == 1 || p == 2) ? lon + dx : lon;
    y = (p == 2 || p == 3) ? lat - dy : lat;
}

long GphPRE::getDataCount()
{
    return cellCount_;
}

int GphPRE::getColumnCount()
{
    return channels_;
}

std::string GphPRE::getColumnNname(int index)
{
    if (index < 0 || index >= channels_)
        return "";
    return "Dosis" + std::to_string(index + 1);
}

long GphPRE::getColumnNtype(int)
{
    return ColumnType::WholeNumber;
}

Cell GphPRE::getCell(long row, int col)
{
    if (row < 0 || row >= cellCount_ || col < 0 || col >= channels_)
        return std::string();
    return std::int32_t(doses_[static_cast<std::size_t>(row) * static_cast<std::size_t>(channels_) +
                               static_cast<std::size_t>(col)]);
}

long GphPRE::pointCount()
{
    return cellCount_;
}

void GphPRE::pointN(long index, double& x, double& y)
{
    if (index < 0 || index >= cellCount_)
        throw Vb::Error(9, "GphPRE.pointN", "Subscript out of range");
    corner(index, x, y);
}
