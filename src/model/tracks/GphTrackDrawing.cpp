// The drawing half of GphTrack: the whole track as swath pieces at a stride
// that follows the map scale, and one segment at a time for the replay.

#include "model/tracks/GphTrack.h"

#include "model/display/ColorScale.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingKey.h"
#include "model/display/DrawingSettings.h"
#include "model/numbers/General.h"
#include "model/display/MapCanvas.h"
#include "model/display/MapState.h"
#include "model/display/OrvAlarmas.h"
#include "model/geometry/SwathGeometry.h"
#include "model/numbers/Vb.h"
#include "model/tracks/WorkerPool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <type_traits>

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
    for (std::size_t k = 0; k < in.settings.size(); ++k)
        in.colors[k] = DrawingSettings::colorValue(in.settings[k]);
    return in;
}

// TrackDataRPT::color of a console point, from the columns and the inputs
// read before the drawing began: the same colour, without the record and
// without asking the window, so that other threads can work it out.
long GphTrack::consoleColor(std::size_t i, ConsoleColumns::Hints& hints) const
{
    const ColorInputs& in = *drawing_->colorInputs;
    const ConsoleColumns& columns = consoleColumns();
    const ConsoleColumns::ColorValues v = columns.colorValues(i, hints);
    const int channels = columns.channels();
    const auto applied = [&](int c) { return c >= 0 && c < channels ? v.applied[c] : 0; };
    // Channel 0 alone decides, whatever channel is shown.
    const long plain = in.colors[applied(0) == 0 ? 1 : 0];
    if (in.alarmMap) {
        const std::uint32_t checked = in.alarms[v.console == 1 ? 1 : 0];
        return in.colors[(static_cast<std::uint32_t>(v.alarms) & checked) != 0 ? 2 : 3];
    }
    const auto scaleColor = [&](double value) {
        for (const ColorInputs::ScaleClass& c : in.scale)
            if (value <= c.max)
                return c.color;
        return in.scale.back().color;
    };
    if (in.dateMap)
        return v.dated ? scaleColor(v.day) : plain;
    if (in.scaleShown) {
        const int c = in.channel;
        float total = 0;
        for (int k = 0; k < channels; ++k)
            total += static_cast<float>(v.applied[k]);
        float error = 0;
        if (c < 0) {
            float specified = 0;
            for (int k = 0; k < channels; ++k)
                specified += static_cast<float>(v.specified[k]);
            if (specified > 0)
                error = std::fabs(total - specified) / specified * 100.0f;
        } else if (c < channels) {
            const std::int32_t wanted = v.specified[c];
            error = wanted <= 0
                        ? 0.0f
                        : static_cast<float>(double(std::llabs(std::int64_t(v.applied[c]) - wanted)) / wanted * 100);
        }
        if (c >= channels)
            return plain;
        // An error equal to the threshold already counts.
        if (in.errorMap && error >= in.errorMin)
            return in.errorColor;
        return scaleColor(c < 0 ? double(total) : double(applied(c)));
    }
    return plain;
}

long GphTrack::cachedColor(std::size_t i, ConsoleColumns::Hints& hints) const
{
    assert(i % drawing_->colorStride == 0);
    std::uint32_t& kept = drawing_->colors[i / drawing_->colorStride];
    if (kept != NoColor)
        return kept;
    const long color = drawing_->pureColors ? consoleColor(i, hints) : recordColor(i);
    // A value beyond 24 bits would not come back as it was: asked for again.
    if (color >= 0 && color <= 0xFFFFFF)
        kept = static_cast<std::uint32_t>(color);
    return color;
}

// The far edge of the last piece drawn, in picture pixels: the next piece
// starts there and, at the same width, has the same near edge. The edges are
// worked out from bounds on the cosines of their latitudes (one cosine taken
// for a whole field, not three per piece), and from the offset of the segment
// that the previous point handed on; where the bounds leave a pixel in doubt,
// as the plain drawing does.
struct GphTrack::Sweep {
    explicit Sweep(const GphTrack& t) : track(t) {}

    const GphTrack& track;
    CoordFunctions::NearCosine anchor;
    ConsoleColumns::Hints hints;

    std::size_t index = static_cast<std::size_t>(-1);
    float width = 0;
    CanvasPoint a, b;
    // Bounds on the cosine of the latitude of point index, for the next
    // piece's view test.
    double cosLo = 1, cosHi = 1;

    // The offset of the segment from point offsetFrom on, at half width offsetHalf.
    std::size_t offsetFrom = static_cast<std::size_t>(-1);
    double offsetHalf = 0;
    SwathGeometry::Offset offset;

    // The pixels of the swath edges a and b at point k for width w, and
    // bounds on the cosine of k's latitude.
    void corners(std::size_t k, float w, CanvasPoint& ca, CanvasPoint& cb, double& lo, double& hi)
    {
        using namespace SwathGeometry;
        const TrackPoints& pts = track.points_;
        const GeoPoint& p = pts[k];
        const double h = halfWidth(w);
        Offset before, after;
        if (k > 0) {
            // At stride 1 the previous point worked this segment out already.
            if (offsetFrom == k - 1 && offsetHalf == h)
                before = offset;
            else
                before = segmentOffset(pts[k - 1], p, h);
        }
        const bool last = k + 1 == pts.size();
        if (!last) {
            after = segmentOffset(p, pts[k + 1], h);
            offsetFrom = k;
            offsetHalf = h;
            offset = after;
        }
        const Offset m = jointOffset(k > 0 ? &before : nullptr, last ? nullptr : &after, h);
        if (!anchor.bounds(p.lat, lo, hi)) {
            anchor = CoordFunctions::NearCosine(p.lat);
            if (!anchor.bounds(p.lat, lo, hi)) {
                exactCorners(p, m, ca, cb, lo, hi);
                return;
            }
        }
        // x = m.x / cos, as the swath edges divide it, lies between these.
        const double xLo = m.x / (m.x < 0 ? lo : hi), xHi = m.x / (m.x < 0 ? hi : lo);
        const double aLat = p.lat + m.y, bLat = p.lat - m.y;
        double aLo, aHi, bLo, bHi;
        std::int32_t ax, bx;
        if (anchor.bounds(aLat, aLo, aHi) && anchor.bounds(bLat, bLo, bHi) &&
            CoordFunctions::screenXWithin(p.lon + xLo, p.lon + xHi, aLo, aHi, ax) &&
            CoordFunctions::screenXWithin(p.lon - xHi, p.lon - xLo, bLo, bHi, bx)) {
            ca = {ax, CoordFunctions::screenY(aLat)};
            cb = {bx, CoordFunctions::screenY(bLat)};
            return;
        }
        exactCorners(p, m, ca, cb, lo, hi);
    }

    static void exactCorners(const GeoPoint& p, const SwathGeometry::Offset& m, CanvasPoint& ca, CanvasPoint& cb,
                             double& lo, double& hi)
    {
        const double c = CoordFunctions::cosLatitude(p.lat);
        GeoPoint ea, eb;
        SwathGeometry::edges(p, m, c, ea, eb);
        ca = screenPoint(ea);
        cb = screenPoint(eb);
        lo = hi = c;
    }
};

void GphTrack::drawPiece(std::size_t i, std::size_t s, long foreColor) const
{
    MapCanvas& map = mapCanvas();
    const long color = recordColor(i);
    map.setFillColor(color);
    if (!DrawingSettings::g_drawBorders)
        map.setForeColor(color);
    const float w = widthAt(i);
    if (rateAt(i) <= 0 && DrawingSettings::g_drawDotted) {
        map.setForeColor(foreColor);
        const std::array<GeoPoint, 2> line{points_[i], points_[i + s]};
        drawDottedLine(line);
        return;
    }
    std::vector<EdgePair> edges{swathEdges(static_cast<long>(i), w), swathEdges(static_cast<long>(i + s), w)};
    fillSwathPolygon(edges);
}

// One piece of the fast redraw, worked out ahead of its painting: the
// corners of a swath piece, or the ends of a dotted line, in picture pixels,
// with the piece's colour.
struct GphTrack::PieceOp {
    std::array<CanvasPoint, 4> corners;
    long color; // NoColor until known: a record's colour is asked on the window's thread
    std::size_t point;
    bool dotted;
};

template <class Store>
void GphTrack::preparePiece(const Store& store, std::size_t i, std::size_t s, float rate, Sweep& sweep,
                            std::vector<PieceOp>& ops) const
{
    PieceOp& op = ops.emplace_back();
    op.point = i;
    float w;
    if constexpr (std::is_same_v<Store, ConsoleColumns>) {
        op.color = drawing_->pureColors ? cachedColor(i, sweep.hints) : NoColor;
        w = store.width(i, sweep.hints);
    } else {
        // Only console columns give their colours on any thread.
        assert(!drawing_->pureColors);
        op.color = NoColor;
        w = store.width(i);
    }
    if (rate <= 0 && DrawingSettings::g_drawDotted) {
        op.dotted = true;
        op.corners[0] = screenPoint(points_[i]);
        op.corners[1] = screenPoint(points_[i + s]);
        return;
    }
    op.dotted = false;
    // The same corners, in the same order, as fillSwathPolygon gives them.
    std::array<CanvasPoint, 4>& corners = op.corners;
    if (sweep.index == i && sweep.width == w) {
        corners[0] = sweep.a;
        corners[3] = sweep.b;
    } else {
        double lo, hi;
        sweep.corners(i, w, corners[0], corners[3], lo, hi);
    }
    sweep.corners(i + s, w, corners[1], corners[2], sweep.cosLo, sweep.cosHi);
    sweep.index = i + s;
    sweep.width = w;
    sweep.a = corners[1];
    sweep.b = corners[2];
}

// What one track's redraw needs before its pieces are worked out, read on
// the window's thread.
struct GphTrack::PiecePlan {
    GphTrack* track = nullptr;
    bool begins = false;       // the redraw sets the fore colour for it
    std::size_t lastStart = 0; // pieces start at 0, s, 2s ... up to here
    std::size_t pieces = 0;    // piece starts to work out, 0 for none
    std::vector<std::uint8_t> sides;
};

GphTrack::PiecePlan GphTrack::planPieces(std::size_t s, const std::shared_ptr<const ColorInputs>& inputs)
{
    PiecePlan plan;
    plan.track = this;
    const std::size_t n = points_.size();
    if (n < 2)
        return plan;
    plan.begins = true;
    if (n < 2 * s)
        return plan;
    plan.lastStart = n - 2 * s;

    // The side of the view that each chunk lies wholly beyond, if any. The tests
    // follow CoordFunctions::isSegmentInView: it accepts a segment only when an
    // end lies inside the view or the segment crosses one of its edges, and
    // every edge crossing it tests needs the ends on both sides of that edge's
    // line (west and south compared in degrees, north and east in Single metres,
    // which the slack below keeps clear of rounding). So a segment whose ends
    // both lie beyond one same side is never in view, and a piece whose points
    // all lie in chunks beyond one side cannot be drawn: passing over it leaves
    // the picture and the stride's index sequence as they are.
    const double W = CoordFunctions::g_viewWestLon;
    const double S = CoordFunctions::g_viewSouthLat;
    const double VW = CoordFunctions::g_viewWidthM;
    const double VH = CoordFunctions::g_viewHeightM;
    const double northLimit = VH * 1.001 + 1;
    const double eastLimit = VW * 1.001 + 1;
    const auto sidesBeyond = [&](const ChunkBox& b) -> std::uint8_t {
        const double maxAbsLat = std::max(std::fabs(b.latMin), std::fabs(b.latMax));
        if (!(maxAbsLat < 89))
            return 0; // the longitude stretch is no longer monotone enough to bound
        std::uint8_t m = 0;
        if (b.lonMax <= W)
            m |= West;
        if (b.latMax <= S)
            m |= South;
        if ((b.latMin - S) * MetersPerDegree > northLimit)
            m |= North;
        if ((b.lonMin - W) * MetersPerDegree * std::cos(maxAbsLat * Vb::Pi / 180) > eastLimit)
            m |= East;
        return m;
    };
    const bool bounded = VW >= 0 && VH >= 0;
    // A track wholly beyond one side has no piece to draw, by the same
    // reasoning as its chunks: a zoomed view of a job of thousands of tracks
    // then costs what the tracks in view cost.
    if (bounded && box_ && sidesBeyond({box_->XMin, box_->YMin, box_->XMax, box_->YMax}) != 0)
        return plan;
    if (bounded && chunks_.size() > 1) {
        plan.sides.resize(chunks_.size());
        for (std::size_t c = 0; c < chunks_.size(); ++c)
            plan.sides[c] = sidesBeyond(chunks_[c]);
    }

    Drawing& d = drawing();
    if (d.colorInputs != inputs) {
        if (!d.colorInputs || !(*inputs == *d.colorInputs))
            d.colors.clear();
        d.colorInputs = inputs;
    }
    // One colour a piece start: at a season's fitted view most points start
    // no piece. Another stride asks the same records again.
    if (d.colorStride != s) {
        d.colors.forget();
        d.colorStride = s;
    }
    // A scale the legend does not have leaves the colours to the records.
    const ColorInputs& in = *d.colorInputs;
    d.pureColors = holdsColumns() && ((!in.dateMap && !in.scaleShown) || in.hasScale);
    plan.pieces = plan.lastStart / s + 1;
    d.colors.resize(plan.pieces, NoColor);
    return plan;
}

void GphTrack::preparePieces(const PiecePlan& plan, std::size_t s, std::size_t firstPiece, std::size_t endPiece,
                             std::vector<PieceOp>& ops) const
{
    withStore([&](const auto& store) { preparePieces(store, plan, s, firstPiece, endPiece, ops); });
}

template <class Store>
void GphTrack::preparePieces(const Store& store, const PiecePlan& plan, std::size_t s, std::size_t firstPiece,
                             std::size_t endPiece, std::vector<PieceOp>& ops) const
{
    const std::size_t n = points_.size();
    const std::size_t lastStart = plan.lastStart;
    const std::vector<std::uint8_t>& sides = plan.sides;
    const std::size_t end = std::min(endPiece * s, lastStart + 1);
    Sweep sweep(*this);
    std::size_t i = firstPiece * s;
    while (i < end) {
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
        const float rate = store.rate(i);
        if (rate > 0 || DrawingSettings::g_drawAll) {
            const GeoPoint& p = points_[i];
            bool own = false;
            if (i != 0 && sweep.index == i)
                own = CoordFunctions::pointInViewWithin(p.lon, p.lat, sweep.cosLo, sweep.cosHi) == 1;
            own = own || CoordFunctions::isSegmentInView(p, points_[i == 0 ? 1 : i + s]);
            const bool next = !own && i < lastStart && (store.rate(i + s) > 0 || DrawingSettings::g_drawAll) &&
                              CoordFunctions::isSegmentInView(points_[i + s], points_[i + 2 * s]);
            if (own || next)
                preparePiece(store, i, s, rate, sweep, ops);
        }
        i += s;
    }
}

// The painting of the pieces, in their order, with the state that passes
// from piece to piece along one track. The pieces of a round go to the
// picture as one batch.
struct GphTrack::PiecePainter {
    MapCanvas& map = mapCanvas();
    long foreColor = 0;
    bool borders = DrawingSettings::g_drawBorders;
    // The swath piece painted last and its colours, while nothing else has
    // been drawn since: painting the same opaque piece again over itself
    // changes no pixel, and at a fitted view of a large job half the pieces
    // are such repeats.
    bool lastPainted = false;
    std::array<CanvasPoint, 4> lastCorners;
    long lastFill = 0, lastFore = 0;

    std::vector<CanvasCommand> batch;
    // The colours the picture holds once the batch is painted, as painting
    // piece by piece would have left them.
    bool fillSet = false, foreSet = false;
    long fill = 0, fore = 0;

    void setFore(long color)
    {
        foreSet = true;
        fore = color;
    }
    void paint()
    {
        if (!batch.empty())
            map.paintBatch(batch);
        batch.clear();
        if (fillSet)
            map.setFillColor(fill);
        if (foreSet)
            map.setForeColor(fore);
    }
};

void GphTrack::paintPieces(std::span<PieceOp> ops, PiecePainter& p) const
{
    ConsoleColumns::Hints hints;
    for (PieceOp& op : ops) {
        if (op.color == NoColor)
            op.color = cachedColor(op.point, hints);
        p.fillSet = true;
        p.fill = op.color;
        if (op.dotted) {
            p.setFore(p.foreColor);
            CanvasCommand& c = p.batch.emplace_back();
            c.points[0] = op.corners[0];
            c.points[1] = op.corners[1];
            c.count = 2;
            c.dottedLine = true;
            c.fillColor = op.color;
            c.foreColor = p.foreColor;
            p.lastPainted = false;
            continue;
        }
        if (!p.borders)
            p.setFore(op.color);
        const long fore = p.borders ? p.foreColor : op.color;
        if (p.lastPainted && p.lastCorners == op.corners && p.lastFill == op.color && p.lastFore == fore)
            continue;
        p.lastPainted = true;
        p.lastCorners = op.corners;
        p.lastFill = op.color;
        p.lastFore = fore;
        CanvasCommand& c = p.batch.emplace_back();
        c.points = op.corners;
        c.count = 4;
        c.fillColor = op.color;
        c.foreColor = fore;
    }
}

void GphTrack::plot()
{
    GphTrack* self = this;
    plotTracks(std::span<GphTrack* const>(&self, 1));
}

namespace {
// The parts of a drawing's work, in painting order: a track's pieces in blocks.
struct PiecePart {
    std::size_t plan, from, to;
};

[[maybe_unused]] bool eachTrackOnce(std::span<GphTrack* const> tracks)
{
    std::vector<const GphTrack*> sorted(tracks.begin(), tracks.end());
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}
} // namespace

// What a drawing works in, kept from one drawing to the next: freed at the
// end of each, these hundreds of kilobytes went back to the system and came
// again as fresh pages at every redraw.
struct GphTrack::PlotScratch {
    std::vector<PiecePlan> plans;
    std::vector<PiecePart> parts;
    std::vector<std::size_t> jobs;
    std::vector<std::size_t> partEnds;
    std::vector<std::vector<PieceOp>> ops;
    std::vector<CanvasCommand> batch;
};

void GphTrack::plotTracks(std::span<GphTrack* const> tracks)
{
    const std::size_t s = static_cast<std::size_t>(scaleStep());
    thread_local PlotScratch scratch;
    PiecePainter painter;
    painter.foreColor = DrawingSettings::colorValue(DrawingSettings::mapForecolor);
    painter.batch.swap(scratch.batch);

    std::vector<PiecePlan>& plans = scratch.plans;
    plans.clear();
    plans.reserve(tracks.size());
    std::vector<PiecePart>& parts = scratch.parts;
    parts.clear();
    // The jobs of one thread: runs of parts that hold a block of pieces
    // between them, however short the tracks (a season has thousands of
    // tracks of a few pieces each); each job's first part.
    std::vector<std::size_t>& jobs = scratch.jobs;
    jobs.clear();
    std::size_t jobPieces = g_piecesPerJob;
    // The colour inputs, read once for all the tracks of a drawing on the
    // window's thread; the same inputs as the last drawing's are that
    // drawing's object, which the tracks drawn then hold already.
    std::shared_ptr<const ColorInputs> inputs;
    if (!tracks.empty()) {
        thread_local std::shared_ptr<const ColorInputs> last;
        ColorInputs current = currentColorInputs();
        if (!last || !(*last == current))
            last = std::make_shared<const ColorInputs>(std::move(current));
        inputs = last;
    }
    // Each track planned on its own, on every core: a season's hundreds of
    // thousands of tracks lie all over memory. A track drawn twice here would
    // have two threads write its drawing state.
    assert(eachTrackOnce(tracks));
    plans.resize(tracks.size());
    constexpr std::size_t TracksPerPlanJob = 1024;
    WorkerPool::forEach((tracks.size() + TracksPerPlanJob - 1) / TracksPerPlanJob, [&](std::size_t job) {
        const std::size_t end = std::min(tracks.size(), (job + 1) * TracksPerPlanJob);
        for (std::size_t k = job * TracksPerPlanJob; k < end; ++k)
            plans[k] = tracks[k]->planPieces(s, inputs);
    });
    for (std::size_t p = 0; p < plans.size(); ++p) {
        const PiecePlan& plan = plans[p];
        for (std::size_t from = 0; from < plan.pieces; from += g_piecesPerPart) {
            const std::size_t to = std::min(from + g_piecesPerPart, plan.pieces);
            if (jobPieces >= g_piecesPerJob) {
                jobs.push_back(parts.size());
                jobPieces = 0;
            }
            jobPieces += to - from;
            parts.push_back({p, from, to});
        }
    }
    jobs.push_back(parts.size());
    const std::size_t jobCount = jobs.size() - 1;

    // Worked out a round of jobs at a time, so that the pieces waiting to be
    // painted stay a few megabytes whatever the job.
    const std::size_t round = std::max<std::size_t>(64, 8 * WorkerPool::threads());
    // Two rounds' pieces: the pool works out the next round while this
    // thread paints the last one.
    const std::size_t slots = std::min(round, jobCount);
    std::vector<std::vector<PieceOp>>& ops = scratch.ops;
    if (ops.size() < 2 * slots)
        ops.resize(2 * slots);
    // Where each part's pieces end in its job's pieces.
    std::vector<std::size_t>& partEnds = scratch.partEnds;
    partEnds.resize(parts.size());
    // Each track's redraw starts as plot starts it, in the tracks' order.
    std::size_t begun = 0;
    const auto reach = [&](std::size_t plan) {
        for (; begun <= plan && begun < plans.size(); ++begun) {
            if (plans[begun].begins)
                painter.setFore(painter.foreColor);
            painter.lastPainted = false;
        }
    };
    const auto roundSize = [&](std::size_t first) { return std::min(round, jobCount - first); };
    // Job j of the round that starts at job first, into the pieces of half h.
    const auto preparing = [&](std::size_t first, std::size_t h) {
        return [&, first, h](std::size_t j) {
            std::vector<PieceOp>& jobOps = ops[h * slots + j];
            jobOps.clear();
            for (std::size_t k = jobs[first + j]; k < jobs[first + j + 1]; ++k) {
                const PiecePart& part = parts[k];
                const PiecePlan& plan = plans[part.plan];
                plan.track->preparePieces(plan, s, part.from, part.to, jobOps);
                partEnds[k] = jobOps.size();
            }
        };
    };
    if (jobCount > 0)
        WorkerPool::forEach(roundSize(0), preparing(0, 0));
    for (std::size_t first = 0, h = 0; first < jobCount; h ^= 1) {
        const std::size_t count = roundSize(first);
        const std::size_t next = first + count;
        std::optional<WorkerPool::Batch> ahead;
        if (next < jobCount)
            ahead.emplace(roundSize(next), preparing(next, h ^ 1));
        for (std::size_t j = 0; j < count; ++j) {
            std::vector<PieceOp>& jobOps = ops[h * slots + j];
            std::size_t begin = 0;
            for (std::size_t k = jobs[first + j]; k < jobs[first + j + 1]; ++k) {
                reach(parts[k].plan);
                plans[parts[k].plan].track->paintPieces(std::span(jobOps).subspan(begin, partEnds[k] - begin), painter);
                begin = partEnds[k];
            }
        }
        painter.paint();
        if (ahead)
            ahead->finish();
        first = next;
    }
    reach(plans.size());
    painter.paint();
    painter.batch.swap(scratch.batch);
    // The plans point at the tracks, which may go before the next drawing.
    plans.clear();
}

bool GphTrack::addDrawingKey(std::span<GphTrack* const> tracks, DrawingKey& key)
{
    using namespace CoordFunctions;
    for (const double v : {double(g_scaleX), double(g_scaleY), g_viewWestLon, g_viewSouthLat, double(g_viewWidthM),
                           double(g_viewHeightM), g_pictureHeight})
        key.addNumber(v);
    key.addFlag(DrawingSettings::g_drawAll);
    key.addFlag(DrawingSettings::g_drawDotted);
    key.addFlag(DrawingSettings::g_drawBorders);
    key.addNumber(DrawingSettings::g_coordType);
    for (const DrawingSettings::ColorSetting& c : DrawingSettings::colorSettings())
        key.addText(*c.value);
    key.addNumber(static_cast<long>(g_piecesPerPart));
    key.addNumber(static_cast<long>(g_piecesPerJob));

    const ColorInputs in = currentColorInputs();
    key.addAddress(in.state);
    for (const bool flag : {in.alarmMap, in.dateMap, in.errorMap, in.scaleShown, in.litresPerHectare, in.hasScale})
        key.addFlag(flag);
    key.addNumber(in.channel);
    key.addNumber(in.errorMin);
    key.addNumber(in.errorColor);
    key.addWord(in.alarms[0]);
    key.addWord(in.alarms[1]);
    key.addWord(in.scale.size());
    for (const ColorInputs::ScaleClass& c : in.scale) {
        key.addNumber(c.color);
        key.addNumber(c.min);
        key.addNumber(c.max);
    }
    for (std::size_t k = 0; k < in.settings.size(); ++k) {
        key.addText(in.settings[k]);
        key.addNumber(in.colors[k]);
    }

    key.addWord(tracks.size());
    // Each track's words, the tracks read on every core: a season's
    // hundreds of thousands of tracks lie all over memory.
    constexpr std::size_t WordsPerTrack = 5, TracksPerJob = 4096;
    const std::span<std::uint64_t> words = key.addWords(WordsPerTrack * tracks.size());
    std::atomic<bool> keyed = true;
    WorkerPool::forEach((tracks.size() + TracksPerJob - 1) / TracksPerJob, [&](std::size_t job) {
        const std::size_t end = std::min(tracks.size(), (job + 1) * TracksPerJob);
        for (std::size_t k = job * TracksPerJob; k < end; ++k) {
            const GphTrack* t = tracks[k];
            // The records of a track of records are shared with whoever handed
            // them in, and may be changed there; console columns change only
            // through the track, which then clears its colours under a new stamp.
            if (!t->holdsColumns()) {
                keyed = false;
                return;
            }
            const ConsoleColumns& columns = t->consoleColumns();
            std::uint64_t* w = &words[WordsPerTrack * k];
            w[0] = reinterpret_cast<std::uintptr_t>(t);
            w[1] = reinterpret_cast<std::uintptr_t>(&columns);
            w[2] = t->points_.size();
            w[3] = columns.size();
            // Made here on several threads, the drawing state is only read: a
            // track not drawn yet has none, and no stamp is 0.
            w[4] = t->drawing_ ? t->drawing_->colors.stamp() : 0;
        }
    });
    return keyed;
}

void GphTrack::plotEveryPiece()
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
    const std::size_t lastStart = n - 2 * s;
    for (std::size_t i = 0; i <= lastStart; i += s) {
        if (!isShown(i))
            continue;
        const bool own = CoordFunctions::isSegmentInView(points_[i], points_[i == 0 ? 1 : i + s]);
        const bool next = !own && i < lastStart && isShown(i + s) &&
                          CoordFunctions::isSegmentInView(points_[i + s], points_[i + 2 * s]);
        if (own || next)
            drawPiece(i, s, foreColor);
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
    const bool visible =
        CoordFunctions::isSegmentInView(points_[k], points_[k + 1]) ||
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
