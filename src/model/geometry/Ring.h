#pragma once

// The vertices of one ring in geographic coordinates, kept open (the first
// vertex is not repeated), with the box that bounds them: what a field
// boundary and a prescription polygon hold beneath their graphic members.

#include "model/geometry/GeoPoint.h"
#include "model/display/MapCanvas.h"

#include <cstddef>
#include <memory>
#include <vector>

class BoundingBox;

class Ring {
public:
    // source names the graphic in the error of an index outside the ring.
    explicit Ring(const char* source) : source_(source) {}

    const std::vector<GeoPoint>& points() const { return points_; }
    long size() const { return static_cast<long>(points_.size()); }
    bool empty() const { return points_.empty(); }
    // Vertex i; throws Vb::Error 9 "Subscript out of range" outside 0 to size() - 1.
    const GeoPoint& at(long i) const;
    // Appends the vertex (x longitude, y latitude) and widens the bound by it.
    void append(double x, double y);
    // Room for n vertices, for a reader that knows how many come.
    void reserve(std::size_t n) { points_.reserve(n); }
    // Keeps the first n vertices, or pads with (0, 0) up to n; the bound stays.
    void resize(std::size_t n) { points_.resize(n); }
    // Created empty on first use.
    const std::shared_ptr<BoundingBox>& bound();

    // Map-picture positions of the first count vertices by the current view.
    std::vector<CanvasPoint> toScreen(long count) const;
    // The same of every vertex, appended to corners.
    void appendScreen(std::vector<CanvasPoint>& corners) const;
    bool contains(double x, double y) const;
    // Square metres.
    float area() const;
    // A point of the ring closed on its first vertex, of count vertices: vertex
    // p, or the first one for any p outside 0 to count - 1. False, and x and y
    // left as they were, when the ring holds no point at all.
    bool closedPoint(long p, long count, double& x, double& y) const;

private:
    static void appendScreen(const GeoPoint* points, std::size_t count, std::vector<CanvasPoint>& corners);

    const char* source_;
    std::vector<GeoPoint> points_;
    std::shared_ptr<BoundingBox> boundBox_;
};
