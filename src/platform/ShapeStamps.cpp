/*
 * Draws small polygons by copying pixel runs kept from a single painting of each shape. place()
 * has shapeOf() check size and position, gets the stamp from find(), which paints on a miss, and
 * lets finish() work out where it lands; copy() then writes the pixels. A stamp holds only a range
 * of indices into runs, so the two are emptied together by reset(). A Placed points into table, so
 * it has to be copied before a later place() can reset it.
 */
#include "ShapeStamps.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <array>

const ShapeStamps::Stamp& ShapeStamps::find(std::span<const CanvasPoint> relative, bool filled)
{
    const std::uint64_t key = keyOf(relative, filled);
    // A track's pieces come in runs of one shape: the last one found is
    // looked at first.
    if (table[lastFound].key == key)
        return table[lastFound];
    const std::size_t mask = table.size() - 1;
    // The multiplication carries the low corner bits upward, and the shift by 49 keeps the top 15
    // bits as a slot from 0 to 32767.
    std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - SlotBits));
    // Linear probing, wrapping at the table's end. A free slot always turns up, because at most
    // half of the slots are filled, and keyOf() sets bit 63, so no shape has key 0.
    while (table[at].key != 0) {
        if (table[at].key == key) {
            lastFound = at;
            return table[at];
        }
        at = (at + 1) & mask;
    }
    // The scratch picture has 48 x 48 = 2304 pixels, so one shape adds at most 2304 runs, and
    // checking for that room beforehand keeps runs within MaxRuns. After reset() the test fails,
    // so the call below recurses only once.
    if (shapes >= MaxShapes || runs.size() + std::size_t(ScratchSize) * ScratchSize > MaxRuns) {
        reset();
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
void ShapeStamps::paint(std::span<const CanvasPoint> relative, bool filled, Stamp& stamp)
{
    constexpr QRgb Outline = 0xFFFF0000, Fill = 0xFF00FF00, Empty = 0xFF000000;
    // The scratch picture is shared by all shapes, so the last one has to be wiped first.
    scratch.fill(Empty);
    {
        QPainter p(&scratch);
        // Smoothed edges would mix the marker colours, and the scan below would then mark the
        // stamp unusable.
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
        // The shift by Margin puts corners between 8 and 39 of the 48 pixels, leaving room for the
        // outline on each side.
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
            // A run ends where the colour changes: a row through a filled shape typically gives
            // outline, fill, outline.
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
    // The runs go but the stamp keeps its key in the table, so the shape is not painted again on
    // each request; finish() turns it down.
    if (!stamp.usable) {
        runs.resize(stamp.first);
        stamp.count = 0;
    }
}

void ShapeStamps::reset()
{
    // lastFound may stay as it is: its slot now has key 0, which matches no shape.
    std::fill(table.begin(), table.end(), Stamp{});
    runs.clear();
    shapes = 0;
}

bool ShapeStamps::shapeOf(std::span<const CanvasPoint> points, long width, long height, Shape& shape)
{
    if (points.empty() || points.size() > MaxPoints)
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
    if (right - left > MaxExtent || bottom - top > MaxExtent || left < 2 || top < 2 || right > width - 3L ||
        bottom > height - 3L)
        return false;
    shape.count = points.size();
    // Corners (102, 57) and (105, 60) with left 102 and top 57 become (0, 0) and (3, 3), the same
    // as for that shape anywhere else.
    for (std::size_t i = 0; i < points.size(); ++i)
        shape.relative[i] = {points[i].x - left, points[i].y - top};
    shape.left = left;
    shape.top = top;
    return true;
}

bool ShapeStamps::finish(const Stamp& stamp, const Shape& shape, long width, long height, Placed& placed)
{
    if (!stamp.usable)
        return false;
    placed.originX = shape.left - Margin;
    placed.originY = shape.top - Margin;
    placed.stamp = nullptr;
    if (stamp.count == 0)
        return true; // the painter paints nothing for this shape either
    // This tests the pixels painted, outline included, where shapeOf() tested the corners. right
    // and bottom are exclusive, so they may equal width and height.
    if (placed.originX + stamp.left < 0 || placed.originY + stamp.top < 0 || placed.originX + stamp.right > width ||
        placed.originY + stamp.bottom > height)
        return false;
    placed.stamp = &stamp;
    return true;
}

bool ShapeStamps::place(std::span<const CanvasPoint> points, bool filled, long width, long height, Placed& placed)
{
    Shape shape;
    if (!shapeOf(points, width, height, shape))
        return false;
    return finish(find(shape.points(), filled), shape, width, height, placed);
}

// Nothing is clipped here, as finish() has checked the bounds. placed.stamp must not be null, and
// runs has to be fetched after place(), which may grow the vector and move it.
void ShapeStamps::copy(const Placed& placed, const Run* runs, uchar* bits, qsizetype stride, QRgb outline, QRgb fill)
{
    const Stamp& stamp = *placed.stamp;
    const Run* r = runs + stamp.first;
    const Run* end = r + stamp.count;
    for (; r != end; ++r) {
        // stride counts bytes and is applied before the cast; originX and dx count pixels and come
        // after it.
        QRgb* row = reinterpret_cast<QRgb*>(bits + (placed.originY + r->dy) * stride) + placed.originX + r->dx;
        std::fill_n(row, r->length, r->outline ? outline : fill);
    }
}
