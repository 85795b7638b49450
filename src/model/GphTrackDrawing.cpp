// The drawing half of GphTrack: the whole track as swath pieces at a stride
// that follows the map scale, and one segment at a time for the replay.

#include "GphTrack.h"

#include "ColorScale.h"
#include "CoordFunctions.h"
#include "DrawingSettings.h"
#include "General.h"
#include "MapCanvas.h"
#include "MapState.h"
#include "OrvAlarmas.h"
#include "Vb.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace {

constexpr double MetersPerDegree = General::MetersPerDegree;

// Sides of the view that every point of a chunk lies beyond. Two chunks that
// share a side can hold no segment that the view tests accept.
enum ChunkSide : std::uint8_t { West = 1, South = 2, North = 4, East = 8 };

CanvasPoint screenPoint(const GeoPoint& p)
{
    std::int32_t x = 0, y = 0;
    CoordFunctions::worldToScreen(p.lon, p.lat, x, y);
    return {x, y};
}

} // namespace

int GphTrack::scaleStep()
{
    const float scale = CoordFunctions::g_scaleX;
    if (scale < 12)
        return 1;
    if (scale < 25)
        return 2;
    if (scale < 33)
        return 3;
    if (scale < 40)
        return 5;
    if (scale < 43)
        return 6;
    if (scale < 64)
        return 7;
    return 8;
}

void GphTrack::drawDottedLine(std::span<const GeoPoint> pts)
{
    MapCanvas& map = mapCanvas();
    map.setDrawStyle(DrawStyle::Dotted);
    for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
        const CanvasPoint p0 = screenPoint(pts[k]);
        const CanvasPoint p1 = screenPoint(pts[k + 1]);
        map.line(p0.x, p0.y, p1.x, p1.y);
    }
    map.setDrawStyle(DrawStyle::Solid);
}

void GphTrack::fillSwathPolygon(std::vector<EdgePair>& edges)
{
    if (edges.empty())
        return;
    const std::size_t u = edges.size() - 1;
    const auto fill = [&](std::span<CanvasPoint> pts) {
        for (std::size_t j = 0; j <= u; ++j)
            pts[j] = screenPoint(edges[j].a);
        for (std::size_t j = 0; j <= u; ++j)
            pts[u + 1 + j] = screenPoint(edges[u - j].b);
        mapCanvas().polygon(pts);
    };
    // A piece has two edge pairs; keep its corners off the heap.
    std::array<CanvasPoint, 8> small;
    if (2 * edges.size() <= small.size()) {
        fill(std::span<CanvasPoint>(small.data(), 2 * edges.size()));
    } else {
        std::vector<CanvasPoint> large(2 * edges.size());
        fill(large);
    }
    edges.assign(1, EdgePair{});
}

bool GphTrack::isShown(std::size_t k) const
{
    return rateAt(k) > 0 || DrawingSettings::g_drawAll;
}

GphTrack::ColorInputs GphTrack::currentColorInputs()
{
    MapState& state = mapState();
    ColorInputs in;
    in.state = &state;
    in.alarmMap = state.alarmMapOn();
    in.dateMap = state.dateMapOn();
    in.errorMap = state.errorMapOn();
    in.scaleShown = state.colorScaleShown();
    in.litresPerHectare = state.graduatedByLitresPerHectare();
    in.channel = state.selectedChannel();
    in.errorMin = state.errorMapMin();
    in.errorColor = state.errorColor();
    if (in.alarmMap) {
        // Console kind 1 sprays, any other seeds.
        for (long kind = 0; kind < 2; ++kind)
            for (int bit = 0; bit < 32; ++bit) {
                const auto b = static_cast<std::uint8_t>(bit);
                if (OrvAlarmas::alarmText(kind, b).find_first_not_of(' ') != std::string::npos &&
                    state.isAlarmChecked(kind, b))
                    in.alarms[static_cast<std::size_t>(kind)] |= std::uint32_t(1) << bit;
            }
    }
    if (in.dateMap || in.scaleShown) {
        if (const std::shared_ptr<ColorScale> scale = state.defaultColorScale()) {
            // The classes themselves: the legend may change one without an event.
            in.hasScale = true;
            in.scale.reserve(static_cast<std::size_t>(scale->count()));
            for (int k = 0; k < scale->count(); ++k) {
                const ClasePtr c = scale->getClass(k);
                in.scale.push_back({c->color, c->Min, c->max});
            }
        }
    }
    in.settings = {DrawingSettings::mapDrawcolor, DrawingSettings::mapNoDrawcolor, DrawingSettings::mapAlarmColor,
                   DrawingSettings::mapNoAlarmColor};
    return in;
}

long GphTrack::cachedColor(std::size_t i) const
{
    std::uint32_t& kept = colors_[i];
    if (kept != NoColor)
        return kept;
    const long color = recordColor(i);
    // A value beyond 24 bits would not come back as it was: asked for again.
    if (color >= 0 && color <= 0xFFFFFF)
        kept = static_cast<std::uint32_t>(color);
    return color;
}

void GphTrack::drawPiece(std::size_t i, std::size_t s, long foreColor, EdgeCache* cache) const
{
    MapCanvas& map = mapCanvas();
    const long color = cache ? cachedColor(i) : recordColor(i);
    map.setFillColor(color);
    if (!DrawingSettings::g_drawBorders)
        map.setForeColor(color);
    const float w = widthAt(i);
    if (rateAt(i) <= 0 && DrawingSettings::g_drawDotted) {
        map.setForeColor(foreColor);
        const std::array<GeoPoint, 2> line{points_[i], points_[i + s]};
        drawDottedLine(line);
        if (cache)
            cache->lastPainted = false;
        return;
    }
    if (!cache) {
        std::vector<EdgePair> edges{swathEdges(static_cast<long>(i), w), swathEdges(static_cast<long>(i + s), w)};
        fillSwathPolygon(edges);
        return;
    }
    // The same corners, in the same order, as fillSwathPolygon gives them.
    std::array<CanvasPoint, 4> corners;
    if (cache->index == i && cache->width == w) {
        corners[0] = cache->a;
        corners[3] = cache->b;
    } else {
        const EdgePair near = swathEdges(static_cast<long>(i), w);
        corners[0] = screenPoint(near.a);
        corners[3] = screenPoint(near.b);
    }
    double cosLat = 1;
    const EdgePair far = swathEdges(static_cast<long>(i + s), w, cosLat);
    corners[1] = screenPoint(far.a);
    corners[2] = screenPoint(far.b);
    cache->index = i + s;
    cache->width = w;
    cache->a = corners[1];
    cache->b = corners[2];
    cache->cosLat = cosLat;
    const long fore = DrawingSettings::g_drawBorders ? foreColor : color;
    if (cache->lastPainted && cache->lastCorners == corners && cache->lastFill == color && cache->lastFore == fore)
        return;
    cache->lastPainted = true;
    cache->lastCorners = corners;
    cache->lastFill = color;
    cache->lastFore = fore;
    map.polygon(corners);
}

void GphTrack::plot()
{
    plotPieces(true);
}

void GphTrack::plotEveryPiece()
{
    plotPieces(false);
}

void GphTrack::plotPieces(bool fast)
{
    const std::size_t s = static_cast<std::size_t>(scaleStep());
    const std::size_t n = points_.size();
    if (n < 2)
        return;
    MapCanvas& map = mapCanvas();
    const long foreColor = DrawingSettings::colorValue(DrawingSettings::mapForecolor);
    map.setForeColor(foreColor);
    if (n < 2 * s)
        return;
    const std::size_t lastStart = n - 2 * s; // pieces start at 0, s, 2s ... up to here

    // The side of the view that each chunk lies wholly beyond, if any. The tests
    // follow CoordFunctions::isSegmentInView: it accepts a segment only when an
    // end lies inside the view or the segment crosses one of its edges, and
    // every edge crossing it tests needs the ends on both sides of that edge's
    // line (west and south compared in degrees, north and east in Single metres,
    // which the slack below keeps clear of rounding). So a segment whose ends
    // both lie beyond one same side is never in view, and a piece whose points
    // all lie in chunks beyond one side cannot be drawn: passing over it leaves
    // the picture and the stride's index sequence as they are.
    std::vector<std::uint8_t> sides;
    const double W = CoordFunctions::g_viewWestLon;
    const double S = CoordFunctions::g_viewSouthLat;
    const double VW = CoordFunctions::g_viewWidthM;
    const double VH = CoordFunctions::g_viewHeightM;
    if (fast && chunks_.size() > 1 && VW >= 0 && VH >= 0) {
        const double northLimit = VH * 1.001 + 1;
        const double eastLimit = VW * 1.001 + 1;
        sides.resize(chunks_.size());
        for (std::size_t c = 0; c < chunks_.size(); ++c) {
            const ChunkBox& b = chunks_[c];
            const double maxAbsLat = std::max(std::fabs(b.latMin), std::fabs(b.latMax));
            if (!(maxAbsLat < 89))
                continue; // the longitude stretch is no longer monotone enough to bound
            std::uint8_t m = 0;
            if (b.lonMax <= W)
                m |= West;
            if (b.latMax <= S)
                m |= South;
            if ((b.latMin - S) * MetersPerDegree > northLimit)
                m |= North;
            if ((b.lonMin - W) * MetersPerDegree * std::cos(maxAbsLat * Vb::Pi / 180) > eastLimit)
                m |= East;
            sides[c] = m;
        }
    }

    if (fast) {
        ColorInputs inputs = currentColorInputs();
        if (!(inputs == colorInputs_)) {
            colors_.clear();
            colorInputs_ = std::move(inputs);
        }
        colors_.resize(n, NoColor);
    }

    EdgeCache cache;
    std::size_t i = 0;
    while (i <= lastStart) {
        if (!sides.empty()) {
            std::size_t c = i / ChunkSize;
            std::uint8_t common = sides[c];
            if (common) {
                while (c + 1 < sides.size() && (common & sides[c + 1])) {
                    common &= sides[c + 1];
                    ++c;
                }
                const std::size_t runEnd = std::min((c + 1) * ChunkSize, n) - 1; // last point of the run
                // Piece i reads points i to i + 2s at most (point 1 as well for
                // the first piece, which lies inside that range).
                if (i + 2 * s <= runEnd) {
                    const std::size_t skipped = (runEnd - 2 * s - i) / s + 1;
                    i += skipped * s;
                    continue;
                }
            }
        }

        if (isShown(i)) {
            const GeoPoint& p = points_[i];
            const bool own = i == 0             ? CoordFunctions::isSegmentInView(points_[0], points_[1])
                             : cache.index == i ? CoordFunctions::isSegmentInView(p, cache.cosLat, points_[i + s])
                                                : CoordFunctions::isSegmentInView(p, points_[i + s]);
            const bool next = !own && i < lastStart && isShown(i + s) &&
                              CoordFunctions::isSegmentInView(points_[i + s], points_[i + 2 * s]);
            if (own || next)
                drawPiece(i, s, foreColor, fast ? &cache : nullptr);
        }
        i += s;
    }
}

bool GphTrack::plotN(long i)
{
    const long n = static_cast<long>(points_.size());
    if (i < 0 || i >= n - 1)
        return false;
    MapCanvas& map = mapCanvas();
    const long foreColor = DrawingSettings::colorValue(DrawingSettings::mapForecolor);
    map.setForeColor(foreColor);
    const auto k = static_cast<std::size_t>(i);
    // The replay waits only after segments that showed; one just outside the
    // view counts when the track goes on into it, as the whole-track drawing
    // judges its pieces.
    const bool visible = CoordFunctions::isSegmentInView(points_[k], points_[k + 1]) ||
                         (i < n - 2 && isShown(k + 1) && CoordFunctions::isSegmentInView(points_[k + 1], points_[k + 2]));
    if (!visible || !isShown(k))
        return false;
    const long color = recordColor(k);
    map.setFillColor(color);
    const float w = widthAt(k);
    if (rateAt(k) <= 0 && DrawingSettings::g_drawDotted) {
        map.setForeColor(foreColor);
        const std::array<GeoPoint, 2> line{points_[k], points_[k + 1]};
        drawDottedLine(line);
        return true;
    }
    if (!DrawingSettings::g_drawBorders)
        map.setForeColor(color);
    std::vector<EdgePair> edges{swathEdges(i, w), swathEdges(i + 1, w)};
    fillSwathPolygon(edges);
    return true;
}
