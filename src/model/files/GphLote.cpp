#include "model/files/GphLote.h"

#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingSettings.h"
#include "model/display/MapCanvas.h"
#include "model/numbers/Vb.h"

#include <algorithm>

namespace {

// The drawing loop counts vertices in 16 bits.
constexpr long kMaxDrawnVertices = 32767;
constexpr long kVertexDiscColor = 16711680; // blue
constexpr long kWhite = 16777215;
constexpr long kBlack = 0;

} // namespace

GphLote::GphLote() : color(DrawingSettings::colorValueOrBlack(DrawingSettings::mapLoteColor)) {}

void GphLote::clear()
{
    // One point of storage stays, at (0, 0): an emptied boundary exports it.
    ring_.resize(0);
    ring_.resize(1);
    vertexCount_ = 0;
    ring_.bound()->clear();
}

double GphLote::getPointX(long i) const
{
    return ring_.at(i).lon;
}

double GphLote::getPointY(long i) const
{
    return ring_.at(i).lat;
}

long GphLote::getPointCnt() const
{
    return vertexCount_;
}

void GphLote::addPoint(double x, double y)
{
    // The (0, 0) an emptied boundary holds gives way to the first vertex.
    ring_.resize(static_cast<std::size_t>(vertexCount_));
    ring_.append(x, y);
    ++vertexCount_;
}

long GphLote::count()
{
    return 1;
}

std::shared_ptr<BoundingBox> GphLote::bound()
{
    return ring_.bound();
}

void GphLote::plot()
{
    if (CoordFunctions::g_scaleX == 0 || vertexCount_ == 0)
        return;
    MapCanvas& canvas = mapCanvas();
    const long drawn = std::min(vertexCount_, kMaxDrawnVertices);
    const std::vector<CanvasPoint> corners = ring_.toScreen(drawn);
    // The outline keeps whatever pen colour the picture has.
    canvas.setFillStyle(transparent ? FillStyle::Cross : FillStyle::Solid);
    canvas.setFillColor(color);
    canvas.polygon(corners);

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
    canvas.setFillColor(DrawingSettings::colorValueOrBlack(DrawingSettings::mapDrawcolor));
    canvas.setForeColor(DrawingSettings::colorValueOrBlack(DrawingSettings::mapForecolor));
}

bool GphLote::plotN(long)
{
    plot();
    return false;
}

long GphLote::mouseOver(double x, double y, long)
{
    return ring_.contains(x, y) ? 0 : -1;
}

std::string GphLote::getInfo(long)
{
    float hectares = ring_.area() / 10000.0f;
    return "Lote Virtual. V 1.0\r\n" + Vb::format(hectares, "#.#") + "Has";
}

long GphLote::polygonCount()
{
    return 1;
}

long GphLote::polygonNCount(long index)
{
    return index == 0 ? vertexCount_ + 1 : 0;
}

void GphLote::polygonNpoint(long index, long p, double& x, double& y)
{
    if (index != 0)
        return;
    // A boundary never emptied nor filled has no storage: it exports as the
    // emptied one does, a ring at (0, 0).
    if (!ring_.closedPoint(p, vertexCount_, x, y)) {
        x = 0;
        y = 0;
    }
}
