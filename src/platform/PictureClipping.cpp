#include "PictureClipping.h"

#include <algorithm>

namespace PictureClipping {

// A projected vertex of a point far outside the view can lie millions of
// pixels away; the painter's fixed-point rasteriser must never see such a
// value. Shapes are cut to this rectangle around the picture first; its edges
// lie far enough out that the outlines drawn along them stay invisible.
QRectF guardRect(long width, long height, long penWidth)
{
    const double margin = 1024.0 + std::max(penWidth, 1L);
    return {-margin, -margin, static_cast<double>(width) + 2 * margin, static_cast<double>(height) + 2 * margin};
}

bool inside(const QRectF& r, double x, double y)
{
    return x >= r.left() && x <= r.right() && y >= r.top() && y <= r.bottom();
}

// Liang-Barsky.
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
    if (!edge(-dx, x0 - r.left()) || !edge(dx, r.right() - x0) || !edge(-dy, y0 - r.top()) ||
        !edge(dy, r.bottom() - y0))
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

QRgb toRgb(long windowsColor)
{
    const unsigned long v = static_cast<unsigned long>(windowsColor) & 0xFFFFFFUL;
    return qRgb(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

} // namespace PictureClipping
