// A long batch of shapes painted on several cores. The picture is cut into
// horizontal bands and each band is painted by its own thread, through its
// own image over the one pixel buffer and a painter clipped to the band's
// rows, with every command that reaches those rows, in the batch's order:
// each pixel sees the same shapes in the same order as when the commands are
// painted one by one.
//
// Each band's image is the whole picture, not just its rows. The painter
// fills a shape cut by a clip or by the picture's edge to exactly the pixels
// of the whole shape within, but a thin line or outline that runs over the
// edge of the picture it paints on starts again from the point where it
// leaves it, and its pixels and dots shift; only a clip leaves a thin line's
// pixels where they are. The shapes are cut to the picture's guard as the
// plain painting cuts them.

#include "MapPicture.h"

#include "PictureClipping.h"
#include "ShapeStamps.h"
#include "VectorStateReset.h"
#include "model/WorkerPool.h"

#include <QPainter>
#include <QPointF>
#include <QPolygonF>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

using namespace PictureClipping;

namespace {

// Batches shorter than this are painted call by call: the threads would cost
// more than they save.
constexpr std::size_t MinBandedBatch = 2048;
// Commands placed by one thread at a time.
constexpr std::size_t PlacementChunk = 8192;
// Bands of fewer rows would repaint most shapes in two or three bands.
constexpr long MinBandRows = 24;

// Where one command lands: the rows it may paint, and its stamp when it has one.
struct Placement {
    long top = 0, bottom = 0; // rows, bottom excluded; empty for a shape that paints nothing
    bool stamped = false;
    bool missing = false; // a shape for stamps that has none yet
    ShapeStamps::Placed stamp;
};

// The state every command of a batch is painted with, beside its own colours.
struct BatchState {
    long width = 0, height = 0;
    qsizetype stride = 0;
    uchar* bits = nullptr;
    QImage::Format format = QImage::Format_RGB32;
    long drawWidth = 1;
    FillStyle fillStyle = FillStyle::Solid;
    QRectF guard;
    const ShapeStamps::Run* runs = nullptr;
};

// The rows a shape through points may touch with a pen of drawWidth.
void rowsOf(std::span<const CanvasPoint> points, long drawWidth, long height, long& top, long& bottom)
{
    long low = std::numeric_limits<long>::max(), high = std::numeric_limits<long>::min();
    for (const CanvasPoint& p : points) {
        low = std::min(low, p.y);
        high = std::max(high, p.y);
    }
    const long margin = std::max(drawWidth, 1L) + 2;
    top = std::clamp(low - margin, 0L, height);
    bottom = std::clamp(high + margin + 1, 0L, height);
}

class BandPainter {
public:
    BandPainter(const BatchState& state, long from, long to) : state_(state), from_(from), to_(to) {}
    ~BandPainter()
    {
        const VectorStateReset vectorStateReset;
        if (painter_)
            painter_->end();
    }
    BandPainter(const BandPainter&) = delete;
    BandPainter& operator=(const BandPainter&) = delete;

    void paint(const CanvasCommand& c, const Placement& at)
    {
        if (at.bottom <= from_ || at.top >= to_)
            return;
        if (at.stamped) {
            ShapeStamps::copy(at.stamp, state_.runs, state_.bits, state_.stride, toRgb(c.foreColor), toRgb(c.fillColor),
                              from_, to_);
            return;
        }
        QPainter& p = painter();
        if (c.dottedLine) {
            QPointF a(static_cast<double>(c.points[0].x), static_cast<double>(c.points[0].y));
            QPointF b(static_cast<double>(c.points[1].x), static_cast<double>(c.points[1].y));
            if (!clipSegment(a, b, state_.guard))
                return;
            use(p, c, DrawStyle::Dotted);
            p.drawLine(a, b);
            return;
        }
        if (c.count < 2)
            return;
        QPolygonF ring = ringFromPoints(std::span<const CanvasPoint>(c.points.data(), c.count), state_.guard);
        if (ring.size() < 2)
            return;
        use(p, c, DrawStyle::Solid);
        p.drawPolygon(ring, Qt::OddEvenFill);
    }

private:
    QPainter& painter()
    {
        if (!painter_) {
            view_ = QImage(state_.bits, static_cast<int>(state_.width), static_cast<int>(state_.height),
                           state_.stride, state_.format);
            painter_.emplace(&view_);
            painter_->setRenderHint(QPainter::Antialiasing, false);
            painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter_->setBackgroundMode(Qt::TransparentMode);
            painter_->setClipRect(QRect(0, static_cast<int>(from_), static_cast<int>(state_.width),
                                        static_cast<int>(to_ - from_)));
        }
        return *painter_;
    }

    // The pen and brush, set anew only when they change: they are a good
    // share of a small shape's cost.
    void use(QPainter& p, const CanvasCommand& c, DrawStyle style)
    {
        if (penSet_ && c.foreColor == fore_ && c.fillColor == fill_ && style == style_)
            return;
        MapPicture::usePenAndBrush(p, c.foreColor, c.fillColor, state_.drawWidth, style, state_.fillStyle);
        penSet_ = true;
        fore_ = c.foreColor;
        fill_ = c.fillColor;
        style_ = style;
    }

    const BatchState& state_;
    const long from_, to_;
    QImage view_;
    std::optional<QPainter> painter_;
    bool penSet_ = false;
    long fore_ = 0, fill_ = 0;
    DrawStyle style_ = DrawStyle::Solid;
};

} // namespace

void MapPicture::setPaintBands(int bands)
{
    bands_ = std::max(bands, 0);
}

int MapPicture::bandsFor(std::size_t count) const
{
    const long most = std::max(imageHeight_ / MinBandRows, 1L);
    if (bands_ > 0)
        return static_cast<int>(std::min<long>(bands_, std::max(imageHeight_, 1L)));
    if (count < MinBandedBatch)
        return 1;
    return static_cast<int>(std::min<long>(static_cast<long>(WorkerPool::threads()), most));
}

void MapPicture::paintBatch(std::span<const CanvasCommand> commands)
{
    const VectorStateReset vectorStateReset;
    const int bands = bandsFor(commands.size());
    // A dotted pen left by the caller would outline the shapes before the
    // batch's first line dotted; such a batch keeps to the plain road.
    if (bands <= 1 || image_.isNull() || commands.empty() || drawStyle() != DrawStyle::Solid) {
        MapCanvas::paintBatch(commands);
        return;
    }
    BatchState state;
    state.width = imageWidth_;
    state.height = imageHeight_;
    state.stride = imageStride_;
    state.bits = image_.bits();
    state.format = image_.format();
    state.drawWidth = drawWidth();
    state.fillStyle = fillStyle();
    state.guard = guardRect(imageWidth_, imageHeight_, drawWidth());
    const bool filled = state.fillStyle == FillStyle::Solid;
    const bool stamped = stampsOn_ && drawWidth() <= 1 && (filled || state.fillStyle == FillStyle::Transparent);
    if (stamped && !stamps_)
        stamps_ = std::make_unique<ShapeStamps>();
    // Nothing may be thrown out of the table while the bands still copy it.
    if (stamped && stamps_->full())
        stamps_->reset();

    // Where each command lands, worked out on every core a chunk at a time,
    // with its stamp when the table has one; each chunk lists its commands
    // for each band they reach, in their order.
    const std::size_t chunks = (commands.size() + PlacementChunk - 1) / PlacementChunk;
    const auto bandCount = static_cast<std::size_t>(bands);
    const long rows = imageHeight_;
    const auto bandTop = [&](std::size_t band) { return rows * static_cast<long>(band) / bands; };
    // Kept from batch to batch of the painting thread, which the workers
    // reach through these references.
    static thread_local std::vector<Placement> keptPlacements;
    static thread_local std::vector<std::vector<std::uint32_t>> keptLists, keptMissing;
    std::vector<Placement>& placements = keptPlacements;
    std::vector<std::vector<std::uint32_t>>& lists = keptLists; // chunk by chunk, band by band
    std::vector<std::vector<std::uint32_t>>& missing = keptMissing; // chunk by chunk
    placements.resize(commands.size());
    lists.resize(std::max(lists.size(), chunks * bandCount));
    missing.resize(std::max(missing.size(), chunks));
    std::vector<char> dotted(chunks, 0);
    WorkerPool::forEach(chunks, [&](std::size_t chunk) {
        const std::size_t from = chunk * PlacementChunk, end = std::min(commands.size(), from + PlacementChunk);
        std::vector<std::uint32_t>* own = lists.data() + chunk * bandCount;
        for (std::size_t b = 0; b < bandCount; ++b)
            own[b].clear();
        missing[chunk].clear();
        std::size_t lastSlot = 0;
        for (std::size_t k = from; k < end; ++k) {
            const CanvasCommand& c = commands[k];
            Placement& at = placements[k];
            at = Placement{};
            dotted[chunk] = dotted[chunk] || c.dottedLine;
            const std::span<const CanvasPoint> points(c.points.data(), c.dottedLine ? 2 : c.count);
            bool placed = false;
            if (stamped && !c.dottedLine && c.count >= 2) {
                switch (stamps_->lookUp(points, filled, imageWidth_, imageHeight_, at.stamp, lastSlot)) {
                case ShapeStamps::Lookup::Stamp:
                    at.stamped = placed = true;
                    at.top = at.stamp.top();
                    at.bottom = at.stamp.bottom();
                    break;
                case ShapeStamps::Lookup::Missing: missing[chunk].push_back(static_cast<std::uint32_t>(k)); break;
                case ShapeStamps::Lookup::Painter: break;
                }
            }
            // A stamp made later paints within these rows.
            if (!placed)
                rowsOf(points, state.drawWidth, rows, at.top, at.bottom);
            if (at.top >= at.bottom)
                continue;
            std::size_t b = static_cast<std::size_t>(at.top * bands / rows);
            for (; b < bandCount && bandTop(b) < at.bottom; ++b)
                if (bandTop(b + 1) > at.top)
                    own[b].push_back(static_cast<std::uint32_t>(k));
        }
    });
    // The shapes new to the table, stamped in one thread; a full table
    // leaves the rest of them to the painter.
    for (std::size_t chunk = 0; chunk < chunks && stamped; ++chunk)
        for (const std::uint32_t k : missing[chunk]) {
            if (stamps_->full())
                break;
            const CanvasCommand& c = commands[k];
            Placement& at = placements[k];
            if (stamps_->place(std::span<const CanvasPoint>(c.points.data(), c.count), filled, imageWidth_,
                               imageHeight_, at.stamp)) {
                at.stamped = true;
                at.top = at.stamp.top();
                at.bottom = at.stamp.bottom();
            }
        }
    state.runs = stamps_ ? stamps_->runs.data() : nullptr;
    WorkerPool::forEach(bandCount, [&](std::size_t band) {
        BandPainter painter(state, bandTop(band), bandTop(band + 1));
        for (std::size_t chunk = 0; chunk < chunks; ++chunk)
            for (const std::uint32_t k : lists[chunk * bandCount + band])
                painter.paint(commands[k], placements[k]);
    });
    setFillColor(commands.back().fillColor);
    setForeColor(commands.back().foreColor);
    if (std::find(dotted.begin(), dotted.end(), 1) != dotted.end())
        setDrawStyle(DrawStyle::Solid);
}
