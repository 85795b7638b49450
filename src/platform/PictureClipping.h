#pragma once

// The cutting of shapes to the room the painter can take.

#include "model/display/MapCanvas.h"

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QRgb>

#include <span>

namespace PictureClipping {

// The rectangle round a picture of width x height that shapes are cut to.
QRectF guardRect(long width, long height, long penWidth);
bool inside(const QRectF& r, double x, double y);
// Cuts the segment a-b to r; false when nothing of it is in r.
bool clipSegment(QPointF& a, QPointF& b, const QRectF& r);
// The ring cut to r, with the same fill inside r.
QPolygonF clipRing(const QPolygonF& ring, const QRectF& r);
// The ring through points, cut to guard where it reaches beyond it.
QPolygonF ringFromPoints(std::span<const CanvasPoint> points, const QRectF& guard);
// A colour as the model holds it (red + 256 green + 65536 blue) as a pixel value.
QRgb toRgb(long windowsColor);

} // namespace PictureClipping
