#pragma once

#include "model/display/MapCanvas.h"

#include <QImage>
#include <QRgb>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The painter fills aliased shapes and draws thin outlines in fixed point, and
// the corners here are whole pixels: a shape moved by whole pixels paints the
// same pixels moved by as much, as long as nothing of it is cut at the
// picture's edge. A track's swath pieces are a few pixels across and a million
// of them repeat a few thousand shapes, so each shape is painted once by the
// painter on a scratch picture, its pixels are kept as runs of fill and of
// outline, and every later piece of that shape is copied straight into the
// image in the colours of the moment.
struct ShapeStamps {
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
        std::uint64_t key =
            (std::uint64_t(1) << 63) | (std::uint64_t(filled) << 62) | (std::uint64_t(relative.size() - 2) << 60);
        for (std::size_t i = 0; i < relative.size(); ++i)
            key |= std::uint64_t(relative[i].x << 5 | relative[i].y) << (10 * i);
        return key;
    }

    // A shape's stamp and where it lands on the picture.
    struct Placed {
        const Stamp* stamp = nullptr; // nullptr: the shape paints no pixel
        long originX = 0, originY = 0;
    };

    // The stamp of a polygon at pen width 1 and solid line, filled or not, on
    // a picture of width x height; false when it is no shape for stamps or
    // lies too near the picture's edge, and the painter must draw it.
    bool place(std::span<const CanvasPoint> points, bool filled, long width, long height, Placed& placed);
    // Copies the stamp's pixels into the picture's bits.
    static void copy(const Placed& placed, const Run* runs, uchar* bits, qsizetype stride, QRgb outline, QRgb fill);

    void reset();

    const Stamp& find(std::span<const CanvasPoint> relative, bool filled);

private:
    // A shape's corners from its top-left corner.
    struct Shape {
        std::array<CanvasPoint, MaxPoints> relative;
        std::size_t count = 0;
        long left = 0, top = 0;
        std::span<const CanvasPoint> points() const { return {relative.data(), count}; }
    };
    static bool shapeOf(std::span<const CanvasPoint> points, long width, long height, Shape& shape);
    static bool finish(const Stamp& stamp, const Shape& shape, long width, long height, Placed& placed);
    void paint(std::span<const CanvasPoint> relative, bool filled, Stamp& stamp);
};
