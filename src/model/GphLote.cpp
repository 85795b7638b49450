/*
 * Keeps one polygon of longitude and latitude vertices, grown a vertex at a time, and draws,
 * hit-tests, measures and exports it as a single closed ring. The vertex count is held apart from
 * the vector: after clear() the vector has one zero point while the count is 0, and the next
 * addPoint() writes over that point. The bounding box is made by whichever of clear(), addPoint()
 * or bound() needs it first and grows with the vertices. Drawing changes the shared picture's fill
 * and pen, so plot() sets them again before it returns.
 */
#include "GphLote.h"

#include "BoundingBox.h"
#include "CoordFunctions.h"
#include "DrawingSettings.h"
#include "MapCanvas.h"
#include "Vb.h"

#include <algorithm>

namespace {

// The drawing loop counts vertices in 16 bits.
constexpr long kMaxDrawnVertices = 32767;
constexpr long kVertexDiscColor = 16711680; // blue
constexpr long kWhite = 16777215;
constexpr long kBlack = 0;

// A colour setting that is not a number draws black rather than stopping the drawing.
long colorOf(const std::string& text)
{
    try {
        return DrawingSettings::colorValue(text);
    } catch (const Vb::Error&) {
        return 0;
    }
}

} // namespace

GphLote::GphLote() : color(colorOf(DrawingSettings::mapLoteColor)) {}

void GphLote::clear()
{
    // One zero point stays as a placeholder, so vertex(0) answers (0, 0) after a clear, whereas it
    // throws on a lot that was never cleared or filled.
    points_.assign(1, GeoPoint{});
    vertexCount_ = 0;
    if (!boundBox_)
        boundBox_ = std::make_shared<BoundingBox>();
    boundBox_->clear();
}

const GeoPoint& GphLote::vertex(long i) const
{
    if (i < 0 || static_cast<std::size_t>(i) >= points_.size())
        throw Vb::Error(9, "GphLote", "Subscript out of range");
    return points_[static_cast<std::size_t>(i)];
}

double GphLote::getPointX(long i) const
{
    return vertex(i).lon;
}

double GphLote::getPointY(long i) const
{
    return vertex(i).lat;
}

long GphLote::getPointCnt() const
{
    return vertexCount_;
}

void GphLote::addPoint(double x, double y)
{
    // The size follows the count, not the vector: with a count of 0 the placeholder is reused,
    // with a count of 3 the vector grows to 4 and index 3 is filled.
    points_.resize(static_cast<std::size_t>(vertexCount_) + 1);
    points_[static_cast<std::size_t>(vertexCount_)] = GeoPoint{x, y};
    if (!boundBox_)
        boundBox_ = std::make_shared<BoundingBox>();
    boundBox_->addPoint(x, y);
    ++vertexCount_;
}

long GphLote::count()
{
    return 1;
}

std::shared_ptr<BoundingBox> GphLote::bound()
{
    if (!boundBox_)
        boundBox_ = std::make_shared<BoundingBox>();
    // The caller shares this box, so later addPoint() and clear() calls show through it.
    return boundBox_;
}

bool GphLote::animable()
{
    return false;
}

void GphLote::plot()
{
    if (CoordFunctions::g_scaleX == 0 || vertexCount_ == 0)
        return;
    MapCanvas& canvas = mapCanvas();
    long drawn = std::min(vertexCount_, kMaxDrawnVertices);
    // Corners are converted to pixels once and serve both the polygon and the vertex discs.
    std::vector<CanvasPoint> corners(static_cast<std::size_t>(drawn));
    for (long i = 0; i < drawn; ++i) {
        std::int32_t x = 0, y = 0;
        CoordFunctions::worldToScreen(points_[static_cast<std::size_t>(i)].lon,
                                      points_[static_cast<std::size_t>(i)].lat, x, y);
        corners[static_cast<std::size_t>(i)] = CanvasPoint{x, y};
    }
    // The outline keeps whatever pen colour the picture has.
    canvas.setFillStyle(transparent ? FillStyle::Cross : FillStyle::Solid);
    canvas.setFillColor(color);
    canvas.polygon(corners);

    // Without this a transparent lot would hatch its discs as well.
    canvas.setFillStyle(FillStyle::Solid);
    canvas.setFillColor(kVertexDiscColor);
    for (long i = 0; i < drawn; ++i) {
        const CanvasPoint& p = corners[static_cast<std::size_t>(i)];
        canvas.setForeColor(kWhite);
        canvas.ellipse(p.x - 5, p.y - 5, p.x + 5, p.y + 5);
        canvas.setForeColor(kBlack);
        canvas.setCurrentX(static_cast<float>(p.x + 5));
        canvas.setCurrentY(static_cast<float>(p.y + 5));
        canvas.printText(std::to_string(i + 1));
    }
    // Leave the picture as the tracks expect to find it.
    canvas.setFillColor(colorOf(DrawingSettings::mapDrawcolor));
    canvas.setForeColor(colorOf(DrawingSettings::mapForecolor));
}

bool GphLote::plotN(long index)
{
    // There are no steps to replay: whatever the index, the whole lot is drawn.
    plot();
    return false;
}

float GphLote::delayN(long index)
{
    return 0;
}

long GphLote::mouseOver(double x, double y, long startOn)
{
    return CoordFunctions::pointInPolygon(x, y, points_) ? 0 : -1;
}

std::string GphLote::getInfo(long index)
{
    // 10000 square metres make a hectare, so an area of 25000 shows as 2.5.
    float hectares = CoordFunctions::polygonArea(points_) / 10000.0f;
    return "Lote Virtual. V 1.0\r\n" + Vb::format(hectares, "#.#") + "Has";
}

long GphLote::polygonCount()
{
    return 1;
}

long GphLote::polygonNCount(long index)
{
    // The extra point closes the ring: four vertices count as five points, and polygonNpoint()
    // answers point 4, being past the last vertex, with vertex 0.
    return index == 0 ? vertexCount_ + 1 : 0;
}

void GphLote::polygonNpoint(long index, long p, double& x, double& y)
{
    if (index != 0)
        return;
    // A boundary never emptied nor filled has no storage: it exports as the
    // emptied one does, a ring at (0, 0).
    GeoPoint v = points_.empty() ? GeoPoint{} : points_[static_cast<std::size_t>(p >= 0 && p < vertexCount_ ? p : 0)];
    x = v.lon;
    y = v.lat;
}
