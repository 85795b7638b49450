#include "RingRoles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace {

struct Box {
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
};

bool boxContains(const Box& outer, const Box& inner)
{
    return outer.minX <= inner.minX && inner.maxX <= outer.maxX && outer.minY <= inner.minY &&
           inner.maxY <= outer.maxY;
}

bool boxesOverlap(const Box& a, const Box& b)
{
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

bool boxHolds(const Box& box, const GeoPoint& p)
{
    return box.minX <= p.lon && p.lon <= box.maxX && box.minY <= p.lat && p.lat <= box.maxY;
}

Box boxOf(const GeoPoint& a, const GeoPoint& b)
{
    return {std::min(a.lon, b.lon), std::max(a.lon, b.lon), std::min(a.lat, b.lat), std::max(a.lat, b.lat)};
}

// A ring of the record: vertices first..last (the closing vertex may repeat
// the first), its box, and the part it is.
struct Ring {
    long first = 0, last = 0;
    Box box;
    double boxArea = 0;
    double area = 0; // of the ring itself, whichever way it turns
    std::size_t part = 0;
};

struct Edge {
    GeoPoint a, b;
};

// What the comparisons of one record reuse from ring to ring.
struct Scratch {
    std::vector<Edge> edges;
    std::vector<double> cuts;
    std::vector<std::pair<double, double>> along;
    std::vector<double> crossings;
};

// Twice the signed area of the triangle o, a, b: positive when b lies to the
// left of o towards a.
double turn(const GeoPoint& o, const GeoPoint& a, const GeoPoint& b)
{
    return (a.lon - o.lon) * (b.lat - o.lat) - (a.lat - o.lat) * (b.lon - o.lon);
}

// Whether p lies on edge a-b; otherwise flips inside when the edge crosses the
// ray from p towards the east.
bool onEdgeOrCount(const GeoPoint& p, const GeoPoint& a, const GeoPoint& b, bool& inside)
{
    const double cross = (b.lon - a.lon) * (p.lat - a.lat) - (b.lat - a.lat) * (p.lon - a.lon);
    if (cross == 0 && std::min(a.lon, b.lon) <= p.lon && p.lon <= std::max(a.lon, b.lon) &&
        std::min(a.lat, b.lat) <= p.lat && p.lat <= std::max(a.lat, b.lat))
        return true;
    if ((a.lat > p.lat) != (b.lat > p.lat) && p.lon < (b.lon - a.lon) * (p.lat - a.lat) / (b.lat - a.lat) + a.lon)
        inside = !inside;
    return false;
}

// Where a point lies against a ring: -1 outside, 0 on its edge, 1 inside.
int pointInRing(const GeoPoint& p, const std::vector<GeoPoint>& v, const Ring& ring)
{
    if (!boxHolds(ring.box, p))
        return -1;
    bool inside = false;
    for (long i = ring.first, j = ring.last; i <= ring.last; j = i++)
        if (onEdgeOrCount(p, v[static_cast<std::size_t>(i)], v[static_cast<std::size_t>(j)], inside))
            return 0;
    return inside ? 1 : -1;
}

// The same against the edges of a ring that matter to the point.
int pointInEdges(const GeoPoint& p, const std::vector<Edge>& edges)
{
    bool inside = false;
    for (const Edge& e : edges)
        if (onEdgeOrCount(p, e.a, e.b, inside))
            return 0;
    return inside ? 1 : -1;
}

// The edges of ring outer that can tell where a point of box lies: those
// reaching the box's latitudes and not wholly west of it.
void edgesNear(const std::vector<GeoPoint>& v, const Ring& outer, const Box& box, std::vector<Edge>& edges)
{
    edges.clear();
    const auto take = [&](const GeoPoint& a, const GeoPoint& b) {
        if (std::max(a.lat, b.lat) >= box.minY && std::min(a.lat, b.lat) <= box.maxY &&
            std::max(a.lon, b.lon) >= box.minX)
            edges.push_back({a, b});
    };
    for (long i = outer.first, j = outer.last; i <= outer.last; j = i++)
        take(v[static_cast<std::size_t>(i)], v[static_cast<std::size_t>(j)]);
}

// Whether edge a-b passes anywhere strictly inside ring. The edge is cut
// where it meets the ring's edge; each stretch between two cuts lies wholly
// inside, outside or along the ring's edge, so its middle tells where it lies.
bool edgeEntersRing(const GeoPoint& a, const GeoPoint& b, const std::vector<GeoPoint>& v, const Ring& ring,
                    Scratch& scratch)
{
    const double dx = b.lon - a.lon, dy = b.lat - a.lat;
    const double length2 = dx * dx + dy * dy;
    if (length2 == 0)
        return false;
    const Box edgeBox = boxOf(a, b);
    // A vertex of the ring on the edge is cut where it lies, the same for
    // both of its edges, so that no stretch of nothing appears between them.
    const auto along = [&](const GeoPoint& p) {
        return std::clamp(((p.lon - a.lon) * dx + (p.lat - a.lat) * dy) / length2, 0.0, 1.0);
    };
    std::vector<double>& cuts = scratch.cuts;
    cuts.assign({0.0, 1.0});
    scratch.along.clear();
    for (long i = ring.first, j = ring.last; i <= ring.last; j = i++) {
        const GeoPoint& c = v[static_cast<std::size_t>(j)];
        const GeoPoint& d = v[static_cast<std::size_t>(i)];
        if (!boxesOverlap(edgeBox, boxOf(c, d)))
            continue;
        const double sc = turn(a, b, c), sd = turn(a, b, d);
        if (sd == 0 && boxHolds(edgeBox, d))
            cuts.push_back(along(d));
        if (sc == 0 && sd == 0) {
            const std::pair<double, double> stretch = std::minmax(along(c), along(d));
            scratch.along.push_back(stretch);
        } else if ((sc > 0 && sd < 0) || (sc < 0 && sd > 0)) {
            const double sa = turn(c, d, a), sb = turn(c, d, b);
            if ((sa > 0 && sb < 0) || (sa < 0 && sb > 0))
                cuts.push_back(std::clamp(sa / (sa - sb), 0.0, 1.0));
        }
    }
    std::sort(cuts.begin(), cuts.end());
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        if (!(cuts[k] < cuts[k + 1]))
            continue;
        const double t = cuts[k] + (cuts[k + 1] - cuts[k]) / 2;
        const bool onRingEdge = std::any_of(scratch.along.begin(), scratch.along.end(), [t](const auto& s) {
            return s.first <= t && t <= s.second;
        });
        if (!onRingEdge && pointInRing(GeoPoint{a.lon + dx * t, a.lat + dy * t}, v, ring) > 0)
            return true;
    }
    return false;
}

// A point strictly inside ring: the middle of the first stretch inside it of
// the east-west line halfway between its two lowest vertex latitudes, a line
// that meets no vertex. False for a ring without inside.
bool pointInside(const std::vector<GeoPoint>& v, const Ring& ring, std::vector<double>& crossings, GeoPoint& point)
{
    const double low = ring.box.minY;
    double next = ring.box.maxY;
    for (long i = ring.first; i <= ring.last; ++i) {
        const double lat = v[static_cast<std::size_t>(i)].lat;
        if (low < lat && lat < next)
            next = lat;
    }
    const double y = low + (next - low) / 2;
    if (!(low < y && y < next))
        return false;
    crossings.clear();
    for (long i = ring.first, j = ring.last; i <= ring.last; j = i++) {
        const GeoPoint& a = v[static_cast<std::size_t>(i)];
        const GeoPoint& b = v[static_cast<std::size_t>(j)];
        if ((a.lat > y) != (b.lat > y))
            crossings.push_back(a.lon + (y - a.lat) * (b.lon - a.lon) / (b.lat - a.lat));
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
        const double x = crossings[k] + (crossings[k + 1] - crossings[k]) / 2;
        if (crossings[k] < x && x < crossings[k + 1]) {
            point = GeoPoint{x, y};
            return true;
        }
    }
    return false;
}

// Whether ring inner, whose box lies in outer's, lies inside ring outer (see
// markHoles).
bool ringInside(const std::vector<GeoPoint>& v, const Ring& inner, const Ring& outer, Scratch& scratch)
{
    edgesNear(v, outer, inner.box, scratch.edges);
    bool vertexInside = false;
    for (long i = inner.first; i <= inner.last; ++i) {
        const int where = pointInEdges(v[static_cast<std::size_t>(i)], scratch.edges);
        if (where < 0)
            return false;
        vertexInside = vertexInside || where > 0;
    }
    // The rings cross, or outer reaches into inner from its edge.
    for (const Edge& e : scratch.edges)
        if (boxesOverlap(boxOf(e.a, e.b), inner.box) && edgeEntersRing(e.a, e.b, v, inner, scratch))
            return false;
    if (vertexInside)
        return true;
    // Every vertex on outer's edge: inner lies wholly inside or wholly outside.
    GeoPoint point;
    return pointInside(v, inner, scratch.crossings, point) && pointInEdges(point, scratch.edges) > 0;
}

double ringArea(const std::vector<GeoPoint>& v, long first, long last)
{
    double sum = 0;
    for (long i = first, j = last; i <= last; j = i++) {
        const GeoPoint& a = v[static_cast<std::size_t>(j)];
        const GeoPoint& b = v[static_cast<std::size_t>(i)];
        sum += a.lon * b.lat - b.lon * a.lat;
    }
    return std::abs(sum) / 2;
}

Ring ringOf(const std::vector<GeoPoint>& v, const ShapefilePart& part, std::size_t index)
{
    Ring ring;
    ring.first = part.firstVertex;
    ring.last = part.lastVertex;
    ring.part = index;
    const GeoPoint& start = v[static_cast<std::size_t>(part.firstVertex)];
    ring.box = {start.lon, start.lon, start.lat, start.lat};
    for (long i = part.firstVertex; i <= part.lastVertex; ++i) {
        const GeoPoint& p = v[static_cast<std::size_t>(i)];
        ring.box.minX = std::min(ring.box.minX, p.lon);
        ring.box.maxX = std::max(ring.box.maxX, p.lon);
        ring.box.minY = std::min(ring.box.minY, p.lat);
        ring.box.maxY = std::max(ring.box.maxY, p.lat);
    }
    ring.boxArea = (ring.box.maxX - ring.box.minX) * (ring.box.maxY - ring.box.minY);
    ring.area = ringArea(v, part.firstVertex, part.lastVertex);
    return ring;
}

} // namespace

namespace RingRoles {

void markHoles(std::vector<ShapefilePart>& parts, const std::vector<GeoPoint>& vertices)
{
    std::vector<Ring> rings;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        parts[k].isHole = false;
        if (parts[k].lastVertex - parts[k].firstVertex >= 2)
            rings.push_back(ringOf(vertices, parts[k], k));
    }
    if (rings.size() < 2)
        return;

    // A ring that holds another has the larger box, or the same box and the
    // larger area; in this order every ring comes after all that may hold
    // it, so their roles are known when its own is worked out, and the last
    // of them that holds it is the smallest.
    std::stable_sort(rings.begin(), rings.end(), [](const Ring& a, const Ring& b) {
        if (a.boxArea != b.boxArea)
            return a.boxArea > b.boxArea;
        return a.area > b.area;
    });
    const std::size_t n = rings.size();
    std::vector<bool> hole(n, false);
    Scratch scratch;
    const auto takeRole = [&](std::size_t r, std::size_t holder) {
        if (!boxContains(rings[holder].box, rings[r].box))
            return false;
        if (ringInside(vertices, rings[r], rings[holder], scratch)) {
            hole[r] = !hole[holder];
            return true;
        }
        return false;
    };

    for (std::size_t r = 1; r < n; ++r)
        for (std::size_t q = r; q-- > 0;)
            if (takeRole(r, q))
                break;
    for (std::size_t r = 0; r < n; ++r)
        parts[rings[r].part].isHole = hole[r];
}

} // namespace RingRoles
