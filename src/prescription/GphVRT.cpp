#include "GphVRT.h"

#include "PreGridFile.h"
#include "VrtGridFile.h"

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
#include <limits>
#include <system_error>

namespace {

constexpr const char* PolygonSource = "GphVRT.polygonNpoint";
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

GphVRT::GphVRT() : currentEscala(std::make_shared<ColorScale>()) {}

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
        if (channels == 0 || static_cast<std::size_t>(in.gcount()) < VG::HeaderSize)
            return false;
        if (cols <= 0 || rows <= 0 || !std::isfinite(west) || !std::isfinite(south) || !std::isfinite(resolution))
            return false;
        const std::uint64_t cells = static_cast<std::uint64_t>(cols) * static_cast<std::uint64_t>(rows);
        const std::uint64_t gridBytes = cells * static_cast<std::uint64_t>(channels) * 2;
        std::error_code ec;
        const std::uintmax_t fileSize = std::filesystem::file_size(std::filesystem::path(path), ec);
        if (ec || cells > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
            gridBytes > fileSize - VG::HeaderSize)
            return false;
        const double mPerDegLon = Vb::roundHalfEven(MetresPerDegreeLat * std::cos(General::degToRad(south)));
        if (mPerDegLon == 0)
            return false;
        const double dy = static_cast<double>(resolution) / MetresPerDegreeLat;
        const double dx = static_cast<double>(resolution) / mPerDegLon;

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

        std::vector<float> doses(static_cast<std::size_t>(cells) * static_cast<std::size_t>(channels));
        std::vector<SetListPtr> sets;
        std::vector<ColorScalePtr> scales;
        std::vector<long> nonZero(static_cast<std::size_t>(channels), 0);
        for (int ch = 0; ch < channels; ++ch) {
            sets.push_back(std::make_shared<SetList>());
            scales.push_back(std::make_shared<ColorScale>());
        }
        auto box = std::make_shared<BoundingBox>();
        std::size_t k = 0;
        std::size_t offset = VG::HeaderSize;
        for (long r = 0; r < rows; ++r) {
            const double y = static_cast<double>(south) + static_cast<double>(r) * dy;
            for (long c = 0; c < cols; ++c, ++k) {
                const double x = static_cast<double>(west) + static_cast<double>(c) * dx;
                box->addPoint(x, y);
                for (int ch = 0; ch < channels; ++ch, offset += 2) {
                    const std::int16_t v = PG::int16At(all, offset);
                    const float dose = Vb::CSng(static_cast<double>(v) / 100);
                    doses[k * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch)] = dose;
                    sets[static_cast<std::size_t>(ch)]->addDosis(dose);
                    if (v != 0)
                        ++nonZero[static_cast<std::size_t>(ch)];
                }
            }
        }

        summary->addProperty("Resolución", Vb::CStr(resolution), "mts");
        summary->addProperty("Cant. de Canales", Vb::CStr(std::int32_t(channels)), "");
        for (int ch = 0; ch < channels; ++ch) {
            ColorScale& scale = *scales[static_cast<std::size_t>(ch)];
            scale.loadFromSetList(sets[static_cast<std::size_t>(ch)], 0);
            if (scale.count() > 0 && scale.getClass(0)->Min == 0)
                scale.setClassColor(0, backgroundColor());
            const double hectares = static_cast<double>(resolution) * static_cast<double>(resolution) *
                                    static_cast<double>(nonZero[static_cast<std::size_t>(ch)]) / 10000;
            summary->addProperty("Superficie (C " + std::to_string(ch + 1) + ")", Vb::CStr(hectares), "Has");
        }

        cellCount_ = static_cast<long>(cells);
        cols_ = cols;
        rows_ = rows;
        channels_ = channels;
        west_ = west;
        south_ = south;
        resolution_ = resolution;
        dx_ = dx;
        dy_ = dy;
        nameBytes_ = nameBytes;
        descriptionBytes_ = descriptionBytes;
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
    } catch (const std::exception&) {
        return false;
    }
}

void GphVRT::setCurrentChannel(int ch)
{
    if (ch < 0 || ch >= channels_)
        return;
    currentChannel_ = ch;
    currentEscala = scales_[static_cast<std::size_t>(ch)];
    escalaConnection_ = currentEscala->onChanged([this] { currentEscala_changed(); });
}

int GphVRT::channelsCnt()
{
    return channels_;
}

void GphVRT::currentEscala_changed()
{
    plot();
    mapCanvas().refresh();
}

void GphVRT::corner(long k, double& lon, double& lat) const
{
    lon = static_cast<double>(west_) + static_cast<double>(k % cols_) * dx_;
    lat = static_cast<double>(south_) + static_cast<double>(k / cols_) * dy_;
}

long GphVRT::count()
{
    return 1;
}

std::shared_ptr<BoundingBox> GphVRT::bound()
{
    if (!box_)
        box_ = std::make_shared<BoundingBox>();
    return box_;
}

bool GphVRT::animable()
{
    return false;
}

void GphVRT::plot()
{
    if (CoordFunctions::g_scaleX == 0 || cellCount_ == 0)
        return;
    MapCanvas& canvas = mapCanvas();
    // As on the PRE grid, columns overlap by 1 % so that no gaps show.
    const double dx = dx_ * 1.01;
    const long background = backgroundColor();
    canvas.setFillStyle(FillStyle::Solid);
    for (long k = 0; k < cellCount_; ++k) {
        double lon = 0, lat = 0;
        corner(k, lon, lat);
        std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        CoordFunctions::worldToScreen(lon, lat, x1, y1);
        CoordFunctions::worldToScreen(lon + dx, lat + dy_, x2, y2);
        const float d = doses_[static_cast<std::size_t>(k) * static_cast<std::size_t>(channels_) +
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

bool GphVRT::plotN(long)
{
    return false;
}

float GphVRT::delayN(long)
{
    return 0;
}

long GphVRT::mouseOver(double x, double y, long)
{
    // Rows whose latitudes miss y are passed over whole; the first hit in
    // cell order still wins.
    for (long r = 0; r < rows_; ++r) {
        double lon = 0, lat = 0;
        corner(r * cols_, lon, lat);
        if (!(lat <= y && y <= lat + dy_))
            continue;
        for (long c = 0; c < cols_; ++c) {
            corner(r * cols_ + c, lon, lat);
            if (lon <= x && x <= lon + dx_)
                return r * cols_ + c;
        }
    }
    return -1;
}

std::string GphVRT::getInfo(long index)
{
    if (index < 0 || index >= cellCount_)
        return "";
    return "Dosis especificada: " +
           Vb::CStr(doses_[static_cast<std::size_t>(index) * static_cast<std::size_t>(channels_) +
                           static_cast<std::size_t>(currentChannel_)]);
}

std::string GphVRT::name()
{
    return name_;
}

std::string GphVRT::path()
{
    return path_;
}

bool GphVRT::visible()
{
    return true;
}

std::string GphVRT::icon()
{
    return "vrtfile";
}

std::shared_ptr<ColorScale> GphVRT::escalaColores()
{
    return currentEscala;
}

std::shared_ptr<FileProperties> GphVRT::resumen()
{
    if (!summary_)
        summary_ = std::make_shared<FileProperties>();
    return summary_;
}

std::vector<GphPtr> GphVRT::gphList()
{
    std::vector<GphPtr> list;
    if (auto self = weak_from_this().lock())
        list.push_back(self);
    return list;
}

std::string GphVRT::id()
{
    return "";
}

long GphVRT::priority()
{
    return 0;
}

long GphVRT::polygonCount()
{
    return cellCount_;
}

long GphVRT::polygonNCount(long)
{
    return 4;
}

void GphVRT::polygonNpoint(long index, long p, double& x, double& y)
{
    if (index < 0 || index >= cellCount_)
        throw Vb::Error(12223, PolygonSource, "Numero de polygono fuera de rango");
    if (p < 0 || p > 3)
        throw Vb::Error(1233, PolygonSource, "Punto del polygono fuera de rango");
    double lon = 0, lat = 0;
    corner(index, lon, lat);
    x = (p == 1 || p == 2) ? lon + dx_ : lon;
    y = (p == 0 || p == 1) ? lat + dy_ : lat;
}

long GphVRT::getDataCount()
{
    return cellCount_;
}

int GphVRT::getColumnCount()
{
    return channels_;
}

std::string GphVRT::getColumnNname(int index)
{
    if (index < 0 || index >= channels_)
        return "";
    return "Dosis" + std::to_string(index + 1);
}

long GphVRT::getColumnNtype(int)
{
    return ColumnType::WholeNumber;
}

Cell GphVRT::getCell(long row, int col)
{
    if (row < 0 || row >= cellCount_ || col < 0 || col >= channels_)
        return std::string();
    return doses_[static_cast<std::size_t>(row) * static_cast<std::size_t>(channels_) + static_cast<std::size_t>(col)];
}

long GphVRT::pointCount()
{
    return cellCount_;
}

void GphVRT::pointN(long index, double& x, double& y)
{
    if (index < 0 || index >= cellCount_)
        throw Vb::Error(9, "GphVRT.pointN", "Subscript out of range");
    corner(index, x, y);
}
