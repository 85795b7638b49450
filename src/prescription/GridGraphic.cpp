/*
 * Keeps a grid's doses in one flat array and serves drawing, hit testing, info text and exports
 * from it. A format's loader calls readDoses(), then channelScales(), then adoptGrid(), which
 * stores the results and selects channel 0. From there a cell is known by one index, row times
 * columns plus column, shared by mouseOver(), getInfo(), polygons, points and data rows. The
 * derived class turns that index into a corner, and the anchor says on which side of it the square
 * lies. An edit of the current colour scale comes back through currentEscala_changed() and redraws
 * the map.
 */
#include "GridGraphic.h"

#include "PreGridFile.h"

#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingSettings.h"
#include "model/files/FileProperties.h"
#include "model/numbers/General.h"
#include "model/display/MapCanvas.h"
#include "model/numbers/Vb.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr long White = 16777215;

} // namespace

// An empty scale stands in until a grid is adopted, so escalaColores() has one to give before
// that.
GridGraphic::GridGraphic(std::string className, CellAnchor anchor, bool wholeDoses)
    : currentEscala(std::make_shared<ColorScale>()), className_(std::move(className)), anchor_(anchor),
      wholeDoses_(wholeDoses)
{
}

long GridGraphic::backgroundColor()
{
    try {
        return DrawingSettings::colorValue(DrawingSettings::mapBackcolor);
    } catch (const Vb::Error&) {
        return White;
    }
}

GridGraphic::GridDoses GridGraphic::readDoses(std::string_view all, std::size_t offset, std::size_t cells, int channels,
                                              double divisor)
{
    const auto perCell = static_cast<std::size_t>(channels);
    GridDoses read;
    read.doses.resize(cells * perCell);
    read.nonZero.assign(perCell, 0);
    for (std::size_t ch = 0; ch < perCell; ++ch)
        read.sets.push_back(std::make_shared<SetList>());
    // offset moves on by 2 bytes per dose. With 2 channels, channel 1 of cell 3 is read 14 bytes
    // after the start and stored at index 7; a raw 1250 with divisor 100 becomes 12.5.
    for (std::size_t k = 0; k < cells; ++k) {
        for (std::size_t ch = 0; ch < perCell; ++ch, offset += 2) {
            const std::int16_t v = PreGridFile::int16At(all, offset);
            const float dose = Vb::CSng(static_cast<double>(v) / divisor);
            read.doses[k * perCell + ch] = dose;
            read.sets[ch]->addDosis(dose);
            if (v != 0)
                ++read.nonZero[ch];
        }
    }
    return read;
}

std::vector<ColorScalePtr> GridGraphic::channelScales(const GridDoses& doses, double cellSide, FileProperties& summary)
{
    const std::vector<SetListPtr>& sets = doses.sets;
    const std::vector<long>& nonZero = doses.nonZero;
    summary.addProperty("Cant. de Canales", Vb::CStr(std::int32_t(sets.size())), "");
    std::vector<ColorScalePtr> scales;
    for (std::size_t ch = 0; ch < sets.size(); ++ch) {
        auto scale = std::make_shared<ColorScale>();
        scale->loadFromSetList(sets[ch], 0);
        if (scale->count() > 0 && scale->getClass(0)->Min == 0)
            scale->setClassColor(0, backgroundColor());
        // Cells of 10 metres with 250 doses other than zero give 10 * 10 * 250 / 10000 = 2.5
        // hectares.
        const double hectares = cellSide * cellSide * static_cast<double>(nonZero[ch]) / 10000;
        summary.addProperty("Superficie (C " + std::to_string(ch + 1) + ")", Vb::CStr(hectares), "Has");
        scales.push_back(scale);
    }
    return scales;
}

void GridGraphic::adoptGrid(long cols, long rows, int channels, GridDoses doses, std::vector<ColorScalePtr> scales,
                            std::shared_ptr<BoundingBox> box, std::shared_ptr<FileProperties> summary,
                            const std::string& path)
{
    cellCount_ = cols * rows;
    cols_ = cols;
    rows_ = rows;
    channels_ = channels;
    doses_ = std::move(doses.doses);
    doseSets_ = std::move(doses.sets);
    scales_ = std::move(scales);
    box_ = std::move(box);
    summary_ = std::move(summary);
    // setCurrentChannel() checks against channels_ and picks from scales_, so both have to be set
    // before it is called.
    currentChannel_ = -1;
    setCurrentChannel(0);
    name_ = General::getFileName(path);
    path_ = path;
}

float GridGraphic::dose(long k, int ch) const
{
    return doses_[static_cast<std::size_t>(k) * static_cast<std::size_t>(channels_) + static_cast<std::size_t>(ch)];
}

// Changes the doses and the scale that plot() uses, but draws nothing itself.
void GridGraphic::setCurrentChannel(int ch)
{
    if (ch < 0 || ch >= channels_)
        return;
    currentChannel_ = ch;
    currentEscala = scales_[static_cast<std::size_t>(ch)];
    // The callback holds a bare this, so it must not fire once the grid is gone; the connection is
    // kept in a member and replaced with each accepted channel.
    escalaConnection_ = currentEscala->onChanged([this] { currentEscala_changed(); });
}

int GridGraphic::channelsCnt()
{
    return channels_;
}

void GridGraphic::currentEscala_changed()
{
    plot();
    mapCanvas().refresh();
}

long GridGraphic::count()
{
    return 1;
}

std::shared_ptr<BoundingBox> GridGraphic::bound()
{
    return BoundingBox::ensure(box_);
}

void GridGraphic::plot()
{
    if (CoordFunctions::g_scaleX == 0 || cellCount_ == 0)
        return;
    MapCanvas& canvas = mapCanvas();
    // The 1 % added to the width lets neighbouring columns overlap, so that
    // no gaps show between them.
    const double dx = cellWidth() * 1.01;
    const double dy = cellHeight();
    const long background = backgroundColor();
    canvas.setFillStyle(FillStyle::Solid);
    for (long k = 0; k < cellCount_; ++k) {
        double lon = 0, lat = 0;
        corner(k, lon, lat);
        const double farLat = anchor_ == CellAnchor::NorthWest ? lat - dy : lat + dy;
        std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        CoordFunctions::worldToScreen(lon, lat, x1, y1);
        CoordFunctions::worldToScreen(lon + dx, farLat, x2, y2);
        const float d = dose(k, currentChannel_);
        // A zero dose takes the background without asking the scale, so the colour of the scale's
        // zero class does not affect it.
        const long color = d == 0 ? background : currentEscala->getColor(d);
        canvas.setFillColor(color);
        canvas.setForeColor(color);
        // Counts pixels with both ends included: x from 10 to 11 is 2 and becomes a single pixel,
        // x from 10 to 12 is 3 and becomes a rectangle. The longer side decides, so a thin but
        // long cell is still a rectangle.
        const long size = std::max(std::labs(long(x1) - long(x2)) + 1, std::labs(long(y1) - long(y2)) + 1);
        if (size > 2)
            canvas.rectangle(x1, y1, x2, y2);
        else
            canvas.setPixel(x1, y1);
    }
}

// Answers the cell's index, or -1 when no cell is hit, for which getInfo() gives an empty text.
// Edges count as inside on both sides, so a point that matches two neighbours goes to the one with
// the lower index. The width is the true one, without the 1 % that plot() adds.
long GridGraphic::mouseOver(double x, double y, long)
{
    const double dx = cellWidth();
    const double dy = cellHeight();
    const bool north = anchor_ == CellAnchor::NorthWest;
    // A row whose latitudes miss y holds no cell under the point, so whole
    // rows are passed over; the first hit in cell order still wins.
    for (long r = 0; r < rows_; ++r) {
        double lon = 0, lat = 0;
        corner(r * cols_, lon, lat);
        const double low = north ? lat - dy : lat;
        const double high = north ? lat : lat + dy;
        if (!(low <= y && y <= high))
            continue;
        for (long c = 0; c < cols_; ++c) {
            corner(r * cols_ + c, lon, lat);
            if (lon <= x && x <= lon + dx)
                return r * cols_ + c;
        }
    }
    return -1;
}

std::string GridGraphic::getInfo(long index)
{
    if (index < 0 || index >= cellCount_)
        return "";
    const float d = dose(index, currentChannel_);
    return "Dosis especificada: " + (wholeDoses_ ? Vb::CStr(static_cast<std::int32_t>(d)) : Vb::CStr(d));
}

std::string GridGraphic::name()
{
    return name_;
}

std::string GridGraphic::path()
{
    return path_;
}

bool GridGraphic::visible()
{
    return true;
}

std::shared_ptr<ColorScale> GridGraphic::escalaColores()
{
    return currentEscala;
}

std::shared_ptr<FileProperties> GridGraphic::resumen()
{
    return FileProperties::ensure(summary_);
}

std::vector<GphPtr> GridGraphic::gphList()
{
    std::vector<GphPtr> list;
    // The lock comes back empty when no shared_ptr owns the grid; the list is then empty, where
    // shared_from_this() would throw.
    if (auto self = weak_from_this().lock())
        list.push_back(self);
    return list;
}

std::string GridGraphic::id()
{
    return "";
}

long GridGraphic::priority()
{
    return 0;
}

long GridGraphic::polygonCount()
{
    return cellCount_;
}

long GridGraphic::polygonNCount(long)
{
    return 4;
}

void GridGraphic::polygonNpoint(long index, long p, double& x, double& y)
{
    const std::string source = className_ + ".polygonNpoint";
    if (index < 0 || index >= cellCount_)
        throw Vb::Error(12223, source, "Numero de polygono fuera de rango");
    if (p < 0 || p > 3)
        throw Vb::Error(1233, source, "Punto del polygono fuera de rango");
    const double dx = cellWidth();
    const double dy = cellHeight();
    double lon = 0, lat = 0;
    corner(index, lon, lat);
    // Corners 0 to 3 run north-west, north-east, south-east, south-west for both anchors. Corner 2
    // is (lon + dx, lat - dy) from a north-west anchor and (lon + dx, lat) from a south-west one.
    x = (p == 1 || p == 2) ? lon + dx : lon;
    if (anchor_ == CellAnchor::NorthWest)
        y = (p == 2 || p == 3) ? lat - dy : lat;
    else
        y = (p == 0 || p == 1) ? lat + dy : lat;
}

long GridGraphic::getDataCount()
{
    return cellCount_;
}

int GridGraphic::getColumnCount()
{
    return channels_;
}

std::string GridGraphic::getColumnNname(int index)
{
    if (index < 0 || index >= channels_)
        return "";
    return "Dosis" + std::to_string(index + 1);
}

long GridGraphic::getColumnNtype(int)
{
    return ColumnType::WholeNumber;
}

// row is a cell's index, not a row of the grid, so data row n belongs to polygon n and point n.
Cell GridGraphic::getCell(long row, int col)
{
    if (row < 0 || row >= cellCount_ || col < 0 || col >= channels_)
        return std::string();
    const float d = dose(row, col);
    if (wholeDoses_)
        return static_cast<std::int32_t>(d);
    return d;
}

long GridGraphic::pointCount()
{
    return cellCount_;
}

void GridGraphic::pointN(long index, double& x, double& y)
{
    if (index < 0 || index >= cellCount_)
        throw Vb::Error(9, className_ + ".pointN", "Subscript out of range");
    corner(index, x, y);
}
