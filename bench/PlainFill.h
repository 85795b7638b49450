#pragma once

// The plain baseline of the drawing benchmarks: the swath pieces of the view
// as the plain drawing decides them (GphTrack::plotEveryPiece), each with its
// fill colour, filled by a bare QPainter into an image of the map's size. The
// painter's pen and brush are set only where the colour changes, as a careful
// hand-written drawing would set them, so that the baseline spends nothing
// the program could not spare either.

#include "model/tracks/GphTrack.h"
#include "model/display/MapCanvas.h"

#include <benchmark/benchmark.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

// A picture that counts what it is asked to draw and paints nothing, for the
// pieces counters and the time of the model's part alone.
class CountingCanvas : public BlankCanvas {
public:
    CountingCanvas(long width, long height) : width_(width), height_(height) {}
    long pieces = 0;
    long scaleWidth() const override { return width_; }
    long scaleHeight() const override { return height_; }
    void line(long, long, long, long) override { ++pieces; }
    void polygon(std::span<const CanvasPoint>) override { ++pieces; }

private:
    long width_, height_;
};

namespace PlainFill {

struct Quad {
    std::array<QPoint, 4> corners;
    QRgb fill;
};

// The pieces of the tracks in the view the drawing globals hold now.
inline std::vector<Quad> record(std::span<const std::shared_ptr<GphTrack>> tracks, long width, long height)
{
    class QuadCanvas : public CountingCanvas {
    public:
        using CountingCanvas::CountingCanvas;
        std::vector<Quad> quads;
        void polygon(std::span<const CanvasPoint> pts) override
        {
            const long fill = fillColor();
            Quad q;
            for (std::size_t k = 0; k < 4 && k < pts.size(); ++k)
                q.corners[k] = QPoint(int(pts[k].x), int(pts[k].y));
            q.fill = qRgb(int(fill & 0xFF), int(fill >> 8 & 0xFF), int(fill >> 16 & 0xFF));
            quads.push_back(q);
        }
    } recorded(width, height);
    MapCanvas* before = &mapCanvas();
    setMapCanvas(&recorded);
    for (const auto& t : tracks)
        t->plotEveryPiece();
    setMapCanvas(before);
    return std::move(recorded.quads);
}

inline void fill(QImage& image, const std::vector<Quad>& quads)
{
    image.fill(Qt::white);
    QPainter painter(&image);
    bool first = true;
    QRgb current = 0;
    for (const Quad& q : quads) {
        if (first || q.fill != current) {
            painter.setPen(QColor(q.fill));
            painter.setBrush(QColor(q.fill));
            current = q.fill;
            first = false;
        }
        painter.drawPolygon(q.corners.data(), 4);
    }
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
}

} // namespace PlainFill
