#include "MapPicture.h"

#include "WholeFile.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QPolygonF>
#include <QStringList>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

class QtCanvasPicture : public CanvasPicture {
public:
    explicit QtCanvasPicture(QImage picture) : image(std::move(picture)) {}
    long width() const override { return image.width(); }
    long height() const override { return image.height(); }

    QImage image;
};

// A projected vertex of a point far outside the view can lie millions of
// pixels away; the painter's fixed-point rasteriser must never see such a
// value. Shapes are cut to this rectangle around the picture first; its edges
// lie far enough out that the outlines drawn along them stay invisible.
QRectF guardRect(const QImage& image, long penWidth)
{
    const double margin = 1024.0 + std::max(penWidth, 1L);
    return {-margin, -margin, image.width() + 2 * margin, image.height() + 2 * margin};
}

bool inside(const QRectF& r, double x, double y)
{
    return x >= r.left() && x <= r.right() && y >= r.top() && y <= r.bottom();
}

// Liang-Barsky: cuts the segment a-b to r; false when nothing of it is in r.
bool clipSegment(QPointF& a, QPointF& b, const QRectF& r)
{
    const double x0 = a.x(), y0 = a.y(), dx = b.x() - x0, dy = b.y() - y0;
    double t0 = 0, t1 = 1;
    auto edge = [&](double p, double q) {
        if (p == 0)
            return q >= 0;
        const double t = q / p;
        if (p < 0) {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    if (!edge(-dx, x0 - r.left()) || !edge(dx, r.right() - x0) || !edge(-dy, y0 - r.top())
        || !edge(dy, r.bottom() - y0))
        return false;
    b = QPointF(x0 + t1 * dx, y0 + t1 * dy);
    a = QPointF(x0 + t0 * dx, y0 + t0 * dy);
    return true;
}

// Sutherland-Hodgman against the four edges of r. The parts of the ring
// outside r are replaced by runs along r's edges, which changes neither the
// even-odd nor the winding count of any point inside r, so the fill inside
// the rectangle is exactly that of the whole ring.
QPolygonF clipRing(const QPolygonF& ring, const QRectF& r)
{
    QPolygonF current = ring;
    for (int side = 0; side < 4 && !current.isEmpty(); ++side) {
        auto in = [&](const QPointF& p) {
            switch (side) {
            case 0: return p.x() >= r.left();
            case 1: return p.x() <= r.right();
            case 2: return p.y() >= r.top();
            default: return p.y() <= r.bottom();
            }
        };
        auto crossing = [&](const QPointF& p, const QPointF& q) {
            double t;
            if (side < 2) {
                const double x = side == 0 ? r.left() : r.right();
                t = (x - p.x()) / (q.x() - p.x());
                return QPointF(x, p.y() + t * (q.y() - p.y()));
            }
            const double y = side == 2 ? r.top() : r.bottom();
            t = (y - p.y()) / (q.y() - p.y());
            return QPointF(p.x() + t * (q.x() - p.x()), y);
        };
        QPolygonF next;
        QPointF previous = current.last();
        for (const QPointF& point : current) {
            const bool pointIn = in(point);
            if (pointIn) {
                if (!in(previous))
                    next << crossing(previous, point);
                next << point;
            } else if (in(previous)) {
                next << crossing(previous, point);
            }
            previous = point;
        }
        current = next;
    }
    return current;
}

QPolygonF ringFromPoints(std::span<const CanvasPoint> points, const QRectF& guard)
{
    QPolygonF ring;
    ring.reserve(static_cast<qsizetype>(points.size()));
    bool allInside = true;
    for (const CanvasPoint& p : points) {
        const double x = static_cast<double>(p.x), y = static_cast<double>(p.y);
        allInside = allInside && inside(guard, x, y);
        ring << QPointF(x, y);
    }
    return allInside ? ring : clipRing(ring, guard);
}

// The inside of a GDI rectangle stops one pixel short of right and bottom.
QRectF gdiBox(long left, long top, long right, long bottom)
{
    const double l = static_cast<double>(std::min(left, right));
    const double t = static_cast<double>(std::min(top, bottom));
    const double w = std::max(0.0, std::abs(static_cast<double>(right) - static_cast<double>(left)) - 1);
    const double h = std::max(0.0, std::abs(static_cast<double>(bottom) - static_cast<double>(top)) - 1);
    return {l, t, w, h};
}

QStringList textLines(const std::string& text)
{
    QString s = QString::fromStdString(text);
    s.remove(QLatin1Char('\r'));
    return s.split(QLatin1Char('\n'));
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void zeroUpperVectorHalves()
{
    _mm256_zeroupper();
}

bool processorHasAvx()
{
    static const bool avx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return avx;
}
#endif

// The painter's wide-vector fills and blends (and the image fill) return with
// the upper halves of the vector registers still in use, and on many
// processors every plain floating-point instruction after that runs many
// times slower until they are cleared: the track drawing's projection
// arithmetic, run a million times between two painter calls, slowed down
// some twentyfold. Every operation that may reach the painter clears them
// on its way out.
struct VectorStateReset {
    VectorStateReset() = default;
    VectorStateReset(const VectorStateReset&) = delete;
    VectorStateReset& operator=(const VectorStateReset&) = delete;
    ~VectorStateReset()
    {
#if defined(__x86_64__) || defined(__i386__)
        if (processorHasAvx())
            zeroUpperVectorHalves();
#endif
    }
};

QRgb toRgb(long windowsColor)
{
    const unsigned long v = static_cast<unsigned long>(windowsColor) & 0xFFFFFFUL;
    return qRgb(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

} // namespace

// The painter fills aliased shapes and draws thin outlines in fixed point, and
// the corners here are whole pixels: a shape moved by whole pixels paints the
// same pixels moved by as much, as long as nothing of it is cut at the
// picture's edge. A track's swath pieces are a few pixels across and a million
// of them repeat a few thousand shapes, so each shape is painted once by the
// painter on a scratch picture, its pixels are kept as runs of fill and of
// outline, and every later piece of that shape is copied straight into the
// image in the colours of the moment.
struct MapPicture::ShapeStamps {
    static constexpr std::size_t MaxPoints = 4;
    static constexpr long MaxExtent = 31; // corners at most this far from the shape's top-left
    static constexpr int Margin = 8;      // scratch room round the shape for the outline
    static constexpr int ScratchSize = static_cast<int>(MaxExtent) + 1 + 2 * Margin;
    static constexpr int SlotBits = 15;
    static constexpr std::size_t MaxShapes = (std::size_t(1) << SlotBits) / 2;
    static constexpr std::size_t MaxRuns = std::size_t(1) << 20;

    // Pixels relative to the stamp's origin, Margin up and left of the shape's top-left.
    struct Run {
        std::uint8_t dy, dx, length;
        bool outline;
    };
    struct Stamp {
        std::uint64_t key = 0; // 0: a free slot
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        // Bounds of the pixels painted, relative to the origin; right and bottom excluded.
        std::uint8_t left = 0, top = 0, right = 0, bottom = 0;
        bool usable = false; // false: the painter draws this shape itself
    };

    std::vector<Stamp> table = std::vector<Stamp>(std::size_t(1) << SlotBits);
    std::vector<Run> runs;
    std::size_t shapes = 0;
    std::size_t lastFound = 0;
    QImage scratch{ScratchSize, ScratchSize, QImage::Format_RGB32};

    // Corners relative to the shape's top-left, each within 0 to MaxExtent.
    static std::uint64_t keyOf(std::span<const CanvasPoint> relative, bool filled)
    {
        std::uint64_t key = (std::uint64_t(1) << 63) | (std::uint64_t(filled) << 62) |
                            (std::uint64_t(relative.size() - 2) << 60);
        for (std::size_t i = 0; i < relative.size(); ++i)
            key |= std::uint64_t(relative[i].x << 5 | relative[i].y) << (10 * i);
        return key;
    }

    const Stamp& find(std::span<const CanvasPoint> relative, bool filled)
    {
        const std::uint64_t key = keyOf(relative, filled);
        // A track's pieces come in runs of one shape: the last one found is
        // looked at first.
        if (table[lastFound].key == key)
            return table[lastFound];
        const std::size_t mask = table.size() - 1;
        std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - SlotBits));
        while (table[at].key != 0) {
            if (table[at].key == key) {
                lastFound = at;
                return table[at];
            }
            at = (at + 1) & mask;
        }
        if (shapes >= MaxShapes || runs.size() + std::size_t(ScratchSize) * ScratchSize > MaxRuns) {
            std::fill(table.begin(), table.end(), Stamp{});
            runs.clear();
            shapes = 0;
            return find(relative, filled);
        }
        Stamp& stamp = table[at];
        stamp.key = key;
        paint(relative, filled, stamp);
        ++shapes;
        lastFound = at;
        return stamp;
    }

    // The shape as the painter draws it on the map (MapPicture::polygon at pen
    // width 1, solid line), in two marker colours on black.
    void paint(std::span<const CanvasPoint> relative, bool filled, Stamp& stamp)
    {
        constexpr QRgb Outline = 0xFFFF0000, Fill = 0xFF00FF00, Empty = 0xFF000000;
        scratch.fill(Empty);
        {
            QPainter p(&scratch);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setBackgroundMode(Qt::TransparentMode);
            QPen pen{QColor::fromRgb(Outline)};
            pen.setWidth(1);
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
            pen.setStyle(Qt::SolidLine);
            p.setPen(pen);
            p.setBrush(filled ? QBrush(QColor::fromRgb(Fill), Qt::SolidPattern) : QBrush(Qt::NoBrush));
            QPolygonF ring;
            for (const CanvasPoint& c : relative)
                ring << QPointF(static_cast<double>(c.x + Margin), static_cast<double>(c.y + Margin));
            p.drawPolygon(ring, Qt::OddEvenFill);
        }
        stamp.first = static_cast<std::uint32_t>(runs.size());
        stamp.usable = true;
        int left = ScratchSize, top = ScratchSize, right = 0, bottom = 0;
        for (int y = 0; y < ScratchSize; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
            for (int x = 0; x < ScratchSize;) {
                const QRgb c = row[x];
                int end = x + 1;
                while (end < ScratchSize && row[end] == c)
                    ++end;
                if (c != Empty) {
                    const bool edge = y == 0 || y == ScratchSize - 1 || x == 0 || end == ScratchSize;
                    // Anything at the scratch's rim may have spilled past it,
                    // and any other colour is not what the two markers paint.
                    if (edge || (c != Outline && c != Fill))
                        stamp.usable = false;
                    runs.push_back({static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x),
                                    static_cast<std::uint8_t>(end - x), c == Outline});
                    left = std::min(left, x);
                    right = std::max(right, end);
                    top = std::min(top, y);
                    bottom = y + 1;
                }
                x = end;
            }
        }
        stamp.count = static_cast<std::uint32_t>(runs.size()) - stamp.first;
        if (stamp.count > 0) {
            stamp.left = static_cast<std::uint8_t>(left);
            stamp.top = static_cast<std::uint8_t>(top);
            stamp.right = static_cast<std::uint8_t>(right);
            stamp.bottom = static_cast<std::uint8_t>(bottom);
        }
        if (!stamp.usable) {
            runs.resize(stamp.first);
            stamp.count = 0;
        }
    }
};

MapPicture::MapPicture(int width, int height)
{
    const VectorStateReset vectorStateReset;
    resize(width, height);
    clear();
}

MapPicture::~MapPicture()
{
    const VectorStateReset vectorStateReset;
    endPainting();
}

long MapPicture::scaleWidth() const
{
    return image_.width();
}

long MapPicture::scaleHeight() const
{
    return image_.height();
}

QColor MapPicture::toQColor(long windowsColor)
{
    // Only the low three bytes carry the colour; the top byte of a Windows
    // value marks system and palette colours, which the map never uses.
    const unsigned long v = static_cast<unsigned long>(windowsColor) & 0xFFFFFFUL;
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

long MapPicture::fromQColor(const QColor& color)
{
    return static_cast<long>(color.red()) + 256L * color.green() + 65536L * color.blue();
}

QPainter* MapPicture::painter()
{
    if (image_.isNull())
        return nullptr;
    if (!painter_) {
        painter_ = std::make_unique<QPainter>(&image_);
        painter_->setRenderHint(QPainter::Antialiasing, false);
        painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter_->setBackgroundMode(Qt::TransparentMode);
    }
    return painter_.get();
}

void MapPicture::endPainting()
{
    const VectorStateReset vectorStateReset;
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
}

void MapPicture::usePenAndBrush(QPainter& p)
{
    const long width = std::max(drawWidth(), 1L);
    QPen pen(toQColor(foreColor()));
    pen.setWidth(static_cast<int>(std::min(width, 10000L)));
    if (width == 1) {
        // A thin line leaves out its end pixel, so that joined segments do not
        // paint their shared point twice.
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setStyle(drawStyle() == DrawStyle::Dotted ? Qt::DotLine : Qt::SolidLine);
    } else {
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    }
    p.setPen(pen);
    switch (fillStyle()) {
    case FillStyle::Solid: p.setBrush(QBrush(toQColor(fillColor()), Qt::SolidPattern)); break;
    case FillStyle::Transparent: p.setBrush(Qt::NoBrush); break;
    case FillStyle::Cross: p.setBrush(QBrush(toQColor(fillColor()), Qt::CrossPattern)); break;
    }
}

QFont MapPicture::currentFont() const
{
    QFont font(QString::fromLatin1(FontFamily));
    font.setPixelSize(FontPixelSize);
    font.setBold(fontBold());
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void MapPicture::clear()
{
    const VectorStateReset vectorStateReset;
    endPainting();
    if (!image_.isNull())
        image_.fill(toQColor(backColor()));
    setCurrentX(0);
    setCurrentY(0);
}

void MapPicture::line(long x1, long y1, long x2, long y2)
{
    const VectorStateReset vectorStateReset;
    QPainter* p = painter();
    if (!p)
        return;
    QPointF a(static_cast<double>(x1), static_cast<double>(y1));
    QPointF b(static_cast<double>(x2), static_cast<double>(y2));
    if (!clipSegment(a, b, guardRect(image_, drawWidth())))
        return;
    usePenAndBrush(*p);
    p->drawLine(a, b);
}

void MapPicture::setPixel(long x, long y)
{
    const VectorStateReset vectorStateReset;
    const long width = std::max(drawWidth(), 1L);
    if (x < -width || y < -width || x > image_.width() + width || y > image_.height() + width)
        return;
    QPainter* p = painter();
    if (!p)
        return;
    if (width == 1) {
        p->fillRect(QRect(static_cast<int>(x), static_cast<int>(y), 1, 1), toQColor(foreColor()));
        return;
    }
    QPen pen(toQColor(foreColor()), static_cast<double>(width), Qt::SolidLine, Qt::RoundCap);
    p->setPen(pen);
    p->drawPoint(QPointF(static_cast<double>(x), static_cast<double>(y)));
}

bool MapPicture::stampPolygon(std::span<const CanvasPoint> points)
{
    using Stamps = ShapeStamps;
    if (!stampsOn_ || points.size() > Stamps::MaxPoints || drawWidth() > 1 || drawStyle() != DrawStyle::Solid)
        return false;
    const FillStyle style = fillStyle();
    if (style != FillStyle::Solid && style != FillStyle::Transparent)
        return false;
    long left = points[0].x, right = left, top = points[0].y, bottom = top;
    for (const CanvasPoint& c : points.subspan(1)) {
        left = std::min(left, c.x);
        right = std::max(right, c.x);
        top = std::min(top, c.y);
        bottom = std::max(bottom, c.y);
    }
    // Kept two pixels clear of the edges, so that the painter would cut
    // nothing of the shape there.
    if (right - left > Stamps::MaxExtent || bottom - top > Stamps::MaxExtent || left < 2 || top < 2 ||
        right > imageWidth_ - 3L || bottom > imageHeight_ - 3L)
        return false;
    std::array<CanvasPoint, Stamps::MaxPoints> relative;
    for (std::size_t i = 0; i < points.size(); ++i)
        relative[i] = {points[i].x - left, points[i].y - top};
    if (!stamps_)
        stamps_ = std::make_unique<ShapeStamps>();
    const Stamps::Stamp& stamp =
        stamps_->find(std::span<const CanvasPoint>(relative.data(), points.size()), style == FillStyle::Solid);
    if (!stamp.usable)
        return false;
    const long originX = left - Stamps::Margin, originY = top - Stamps::Margin;
    if (stamp.count == 0)
        return true; // the painter paints nothing for this shape either
    if (originX + stamp.left < 0 || originY + stamp.top < 0 || originX + stamp.right > imageWidth_ ||
        originY + stamp.bottom > imageHeight_)
        return false;
    const Stamps::Run* runs = stamps_->runs.data() + stamp.first;
    const QRgb outline = toRgb(foreColor()), fill = toRgb(fillColor());
    uchar* bits = image_.bits();
    const qsizetype stride = imageStride_;
    for (std::uint32_t k = 0; k < stamp.count; ++k) {
        const Stamps::Run& r = runs[k];
        QRgb* row = reinterpret_cast<QRgb*>(bits + (originY + r.dy) * stride) + originX + r.dx;
        std::fill_n(row, r.length, r.outline ? outline : fill);
    }
    return true;
}

void MapPicture::setShapeStamps(bool on)
{
    stampsOn_ = on;
}

void MapPicture::polygon(std::span<const CanvasPoint> points)
{
    const VectorStateReset vectorStateReset;
    if (points.size() < 2)
        return;
    if (stampPolygon(points))
        return;
    QPainter* p = painter();
    if (!p)
        return;
    const QPolygonF ring = ringFromPoints(points, guardRect(image_, drawWidth()));
    if (ring.size() < 2)
        return;
    usePenAndBrush(*p);
    p->drawPolygon(ring, Qt::OddEvenFill);
}

void MapPicture::polyPolygon(std::span<const CanvasPoint> points, std::span<const long> ringCounts)
{
    const VectorStateReset vectorStateReset;
    QPainter* p = painter();
    if (!p)
        return;
    const QRectF guard = guardRect(image_, drawWidth());
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    std::size_t start = 0;
    for (long count : ringCounts) {
        // Counts that run past the points end the shape rather than read past them.
        if (count < 0 || static_cast<std::size_t>(count) > points.size() - start)
            break;
        const QPolygonF ring = ringFromPoints(points.subspan(start, static_cast<std::size_t>(count)), guard);
        start += static_cast<std::size_t>(count);
        if (ring.size() < 2)
            continue;
        path.addPolygon(ring);
        path.closeSubpath();
    }
    if (path.isEmpty())
        return;
    usePenAndBrush(*p);
    p->drawPath(path);
}

void MapPicture::rectangle(long left, long top, long right, long bottom)
{
    const VectorStateReset vectorStateReset;
    QPainter* p = painter();
    if (!p)
        return;
    const QRectF box = gdiBox(left, top, right, bottom);
    const QRectF guard = guardRect(image_, drawWidth());
    // Cut by hand: a box of width 0 (one pixel column) is still a box here.
    const double l = std::max(box.left(), guard.left());
    const double t = std::max(box.top(), guard.top());
    const double r = std::min(box.right(), guard.right());
    const double b = std::min(box.bottom(), guard.bottom());
    if (l > r || t > b)
        return;
    usePenAndBrush(*p);
    p->drawRect(QRectF(l, t, r - l, b - t));
}

void MapPicture::ellipse(long left, long top, long right, long bottom)
{
    const VectorStateReset vectorStateReset;
    QPainter* p = painter();
    if (!p)
        return;
    const QRectF box = gdiBox(left, top, right, bottom);
    const QRectF guard = guardRect(image_, drawWidth());
    // Compared edge by edge: a box one pixel wide has width 0 here and is
    // still drawn, as a line.
    if (box.left() >= guard.left() && box.right() <= guard.right() && box.top() >= guard.top()
        && box.bottom() <= guard.bottom()) {
        usePenAndBrush(*p);
        p->drawEllipse(box);
        return;
    }
    if (box.right() < 0 || box.bottom() < 0 || box.left() > image_.width() || box.top() > image_.height())
        return;
    // Too large for the painter: drawn as a fine polygon cut to the guard.
    constexpr int steps = 4096;
    QPolygonF ring;
    ring.reserve(steps);
    const QPointF centre = box.center();
    for (int i = 0; i < steps; ++i) {
        const double a = 2 * std::numbers::pi * i / steps;
        ring << QPointF(centre.x() + box.width() / 2 * std::cos(a), centre.y() + box.height() / 2 * std::sin(a));
    }
    const QPolygonF cut = clipRing(ring, guard);
    if (cut.size() < 2)
        return;
    usePenAndBrush(*p);
    p->drawPolygon(cut, Qt::OddEvenFill);
}

void MapPicture::printText(const std::string& text, bool lineEnd)
{
    const VectorStateReset vectorStateReset;
    const QFont font = currentFont();
    const QFontMetrics metrics(font);
    const QStringList lines = textLines(text);
    const double x = currentX();
    const double y = currentY();
    const QRectF guard = guardRect(image_, 1);
    QPainter* p = painter();
    if (p && inside(guard, x, y)) {
        p->setFont(font);
        p->setPen(QPen(toQColor(foreColor())));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const int width = metrics.horizontalAdvance(lines[i]);
            const double left = textAlign() == TextAlign::Center ? x - width / 2.0 : x;
            const double top = y + static_cast<double>(i) * metrics.height();
            p->drawText(QPoint(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)) + metrics.ascent()),
                        lines[i]);
        }
    }
    if (lineEnd) {
        setCurrentX(0);
        setCurrentY(static_cast<float>(y + static_cast<double>(lines.size()) * metrics.height()));
    } else {
        setCurrentX(static_cast<float>(x + metrics.horizontalAdvance(lines.last())));
        setCurrentY(static_cast<float>(y + static_cast<double>(lines.size() - 1) * metrics.height()));
    }
}

long MapPicture::textWidth(const std::string& text)
{
    const VectorStateReset vectorStateReset;
    const QFontMetrics metrics(currentFont());
    long widest = 0;
    for (const QString& line : textLines(text))
        widest = std::max(widest, static_cast<long>(metrics.horizontalAdvance(line)));
    return widest;
}

long MapPicture::textHeight(const std::string& text)
{
    const VectorStateReset vectorStateReset;
    const QFontMetrics metrics(currentFont());
    return static_cast<long>(textLines(text).size()) * metrics.height();
}

CanvasPicturePtr MapPicture::loadPicture(const std::string& path)
{
    const VectorStateReset vectorStateReset;
    QImage picture(QString::fromStdString(path));
    if (picture.isNull())
        return nullptr;
    return std::make_shared<QtCanvasPicture>(std::move(picture));
}

void MapPicture::drawPicture(const CanvasPicturePtr& picture, long x, long y, long width, long height)
{
    const VectorStateReset vectorStateReset;
    const auto* source = dynamic_cast<const QtCanvasPicture*>(picture.get());
    if (!source || source->image.isNull() || width == 0 || height == 0)
        return;
    const QRectF target = QRectF(static_cast<double>(x), static_cast<double>(y), static_cast<double>(width),
                                 static_cast<double>(height))
                              .normalized();
    // Only the part that lands on the picture goes to the painter, with the
    // matching part of the source, so a far corner never reaches it.
    const QRectF visible = target.intersected(QRectF(image_.rect()));
    if (visible.isEmpty())
        return;
    QPainter* p = painter();
    if (!p)
        return;
    const QImage mirrored = source->image.mirrored(width < 0, height < 0);
    const double sx = mirrored.width() / target.width();
    const double sy = mirrored.height() / target.height();
    const QRectF from((visible.left() - target.left()) * sx, (visible.top() - target.top()) * sy,
                      visible.width() * sx, visible.height() * sy);
    p->drawImage(visible, mirrored, from);
}

void MapPicture::refresh()
{
    if (refreshHandler_)
        refreshHandler_();
}

void MapPicture::resize(int width, int height)
{
    const VectorStateReset vectorStateReset;
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (!image_.isNull() && image_.width() == width && image_.height() == height)
        return;
    endPainting();
    QImage resized(width, height, QImage::Format_RGB32);
    if (!resized.isNull()) {
        resized.fill(toQColor(backColor()));
        if (!image_.isNull()) {
            QPainter copy(&resized);
            copy.drawImage(0, 0, image_);
        }
    }
    image_ = std::move(resized);
    imageWidth_ = image_.width();
    imageHeight_ = image_.height();
    imageStride_ = image_.bytesPerLine();
}

const QImage& MapPicture::image()
{
    const VectorStateReset vectorStateReset;
    endPainting();
    return image_;
}

bool MapPicture::saveBitmap(const QString& path, QString* error)
{
    const VectorStateReset vectorStateReset;
    endPainting();
    // Encoded in memory first, so that a disk that refuses the bytes is
    // reported in the system's words, not the encoder's.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image_.isNull() || !image_.save(&buffer, "BMP")) {
        if (error)
            *error = image_.isNull() ? QStringLiteral("The picture is empty") : buffer.errorString();
        return false;
    }
    return saveWhole(path, bytes, error);
}

void MapPicture::setRefreshHandler(std::function<void()> handler)
{
    refreshHandler_ = std::move(handler);
}
