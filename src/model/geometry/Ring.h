#pragma once

// The vertices of one ring in geographic coordinates, kept open (the first
// vertex is not repeated), with the box that bounds them: what a field
// boundary and a prescription polygon hold beneath their graphic members.

#include "model/geometry/BoundingBox.h"
#include "model/geometry/GeoPoint.h"
#include "model/display/MapCanvas.h"

#include <cstddef>
#include <memory>
#include <vector>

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
    // The bound as a shared box, made on first use from what the ring held
    // so far; from then on it is the ring's bound, whoever changes it.
    const std::shared_ptr<BoundingBox>& bound();
    // The bound as bound() gives it, without making the shared box.
    const BoundingBox& box() const { return boundBox_ ? *boundBox_ : box_; }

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
    // A prescription holds a hundred thousand rings, most never asked for a
    // shared bound: the box grows here until bound() makes the shared one.
    BoundingBox box_;
    std::shared_ptr<BoundingBox> boundBox_;
};
