#include "RingRoles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>

namespace {

// A ring of more vertices than this has its edges put into bands of latitude
// when it may hold other rings.
constexpr long BandedVertices = 64;
// Up to this many rings a record's rings are compared pair by pair; beyond,
// a tree of their boxes finds the rings that may hold each one.
constexpr std::size_t PairwiseRings = 16;
// Boxes per node of that tree.
constexpr std::size_t Fanout = 16;

struct Box {
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
};

bool boxContains(const Box& outer, const Box& inner)
{
    return outer.minX <= inner.minX && inner.maxX <= outer.maxX && outer.minY <= inner.minY && inner.maxY <= outer.maxY;
}

bool boxEquals(const Box& a, const Box& b)
{
    return a.minX == b.minX && a.maxX == b.maxX && a.minY == b.minY && a.maxY == b.maxY;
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

// The edges of one ring by bands of latitude, made for a ring of many
// vertices that may hold other rings: only the bands that a held ring's box
// reaches are looked at, not the whole ring for every ring it may hold.
class EdgeBands {
public:
    EdgeBands(const std::vector<GeoPoint>& v, const Ring& ring) : v_(v), ring_(ring)
    {
        const std::size_t edges = static_cast<std::size_t>(ring.last - ring.first + 1);
        // Bands of about four edges; fewer when tall edges would sit in so
        // many of them that the bands would outgrow the ring.
        bands_ = std::max<std::size_t>(edges / 4, 1);
        while (bands_ > 1 && entries() > 8 * edges)
            bands_ /= 2;
        starts_.assign(bands_ + 1, 0);
        forEachEdge([this](long, std::size_t from, std::size_t to) {
            for (std::size_t b = from; b <= to; ++b)
                ++starts_[b + 1];
        });
        for (std::size_t b = 0; b < bands_; ++b)
            starts_[b + 1] += starts_[b];
        edges_.resize(starts_[bands_]);
        std::vector<std::size_t> next(starts_.begin(), starts_.end() - 1);
        forEachEdge([this, &next](long i, std::size_t from, std::size_t to) {
            for (std::size_t b = from; b <= to; ++b)
                edges_[next[b]++] = i;
        });
    }

    // Calls take(a, b) once for every edge a-b reaching latitudes low..high,
    // and for some others near them.
    template <class Take>
    void reaching(double low, double high, Take take) const
    {
        const std::size_t from = bandOf(low), to = bandOf(high);
        for (std::size_t b = from; b <= to; ++b)
            for (std::size_t k = starts_[b]; k < starts_[b + 1]; ++k) {
                const long i = edges_[k];
                const GeoPoint& a = v_[static_cast<std::size_t>(i)];
                const GeoPoint& e = v_[static_cast<std::size_t>(i == ring_.first ? ring_.last : i - 1)];
                // An edge in several of the bands is taken in the first of them.
                if (std::max(bandOf(std::min(a.lat, e.lat)), from) == b)
                    take(a, e);
            }
    }

private:
    std::size_t bandOf(double lat) const
    {
        const double height = ring_.box.maxY - ring_.box.minY;
        if (!(height > 0) || lat <= ring_.box.minY)
            return 0;
        const double band = std::floor((lat - ring_.box.minY) / height * static_cast<double>(bands_));
        return band >= static_cast<double>(bands_) ? bands_ - 1 : static_cast<std::size_t>(band);
    }

    // Calls f(i, from, to) for every edge, the one ending at vertex i, with
    // the bands it reaches.
    template <class F>
    void forEachEdge(F f) const
    {
        for (long i = ring_.first, j = ring_.last; i <= ring_.last; j = i++) {
            const double a = v_[static_cast<std::size_t>(i)].lat, b = v_[static_cast<std::size_t>(j)].lat;
            f(i, bandOf(std::min(a, b)), bandOf(std::max(a, b)));
        }
    }

    std::size_t entries() const
    {
        std::size_t total = 0;
        forEachEdge([&total](long, std::size_t from, std::size_t to) { total += to - from + 1; });
        return total;
    }

    const std::vector<GeoPoint>& v_;
    const Ring ring_;
    std::size_t bands_ = 1;
    std::vector<std::size_t> starts_; // where each band's edges begin in edges_
    std::vector<long> edges_;         // each edge by the vertex it ends at
};

// The edges of ring outer that can tell where a point of box lies: those
// reaching the box's latitudes and not wholly west of it.
void edgesNear(const std::vector<GeoPoint>& v, const Ring& outer, const EdgeBands* bands, const Box& box,
               std::vector<Edge>& edges)
{
    edges.clear();
    const auto take = [&](const GeoPoint& a, const GeoPoint& b) {
        if (std::max(a.lat, b.lat) >= box.minY && std::min(a.lat, b.lat) <= box.maxY &&
            std::max(a.lon, b.lon) >= box.minX)
            edges.push_back({a, b});
    };
    if (bands) {
        bands->reaching(box.minY, box.maxY, take);
        return;
    }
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
        const bool onRingEdge = std::any_of(scratch.along.begin(), scratch.along.end(),
                                            [t](const auto& s) { return s.first <= t && t <= s.second; });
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
// markHoles); outerBands, when given, are outer's edges by latitude.
bool ringInside(const std::vector<GeoPoint>& v, const Ring& inner, const Ring& outer, const EdgeBands* outerBands,
                Scratch& scratch)
{
    edgesNear(v, outer, outerBands, inner.box, scratch.edges);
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

// The rings' boxes packed into a tree of nodes of up to Fanout boxes: the
// rings sorted west to east into slices, and south to north within a slice,
// so that the boxes holding a point are found without looking at the others.
// Built once for a record, it is exact where the map's R-tree rounds.
class BoxTree {
public:
    explicit BoxTree(const std::vector<Ring>& rings) : rings_(rings)
    {
        const std::size_t n = rings.size();
        const auto centreX = [&rings](std::size_t r) {
            return rings[r].box.minX + (rings[r].box.maxX - rings[r].box.minX) / 2;
        };
        const auto centreY = [&rings](std::size_t r) {
            return rings[r].box.minY + (rings[r].box.maxY - rings[r].box.minY) / 2;
        };
        order_.resize(n);
        for (std::size_t r = 0; r < n; ++r)
            order_[r] = r;
        std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) { return centreX(a) < centreX(b); });
        const std::size_t leaves = (n + Fanout - 1) / Fanout;
        const auto slices = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(leaves))));
        const std::size_t perSlice = std::max<std::size_t>(slices, 1) * Fanout;
        for (std::size_t s = 0; s < n; s += perSlice)
            std::sort(order_.begin() + static_cast<std::ptrdiff_t>(s),
                      order_.begin() + static_cast<std::ptrdiff_t>(std::min(s + perSlice, n)),
                      [&](std::size_t a, std::size_t b) { return centreY(a) < centreY(b); });

        std::vector<Node> level;
        for (std::size_t k = 0; k < n; k += Fanout) {
            Node node{rings[order_[k]].box, k, std::min(k + Fanout, n)};
            for (std::size_t i = node.begin; i < node.end; ++i)
                widen(node.box, rings[order_[i]].box);
            level.push_back(node);
        }
        levels_.push_back(std::move(level));
        while (levels_.back().size() > 1) {
            const std::vector<Node>& below = levels_.back();
            std::vector<Node> above;
            for (std::size_t k = 0; k < below.size(); k += Fanout) {
                Node node{below[k].box, k, std::min(k + Fanout, below.size())};
                for (std::size_t i = node.begin; i < node.end; ++i)
                    widen(node.box, below[i].box);
                above.push_back(node);
            }
            levels_.push_back(std::move(above));
        }
    }

    // The rings whose box holds p, in no particular order.
    void holding(const GeoPoint& p, std::vector<std::size_t>& found)
    {
        found.clear();
        if (levels_.empty())
            return;
        pending_.assign({{levels_.size() - 1, 0}});
        while (!pending_.empty()) {
            const auto [depth, index] = pending_.back();
            pending_.pop_back();
            const Node& node = levels_[depth][index];
            if (!boxHolds(node.box, p))
                continue;
            for (std::size_t i = node.begin; i < node.end; ++i) {
                if (depth > 0)
                    pending_.push_back({depth - 1, i});
                else if (boxHolds(rings_[order_[i]].box, p))
                    found.push_back(order_[i]);
            }
        }
    }

private:
    // A node's box and its children: nodes of the level below, or places in
    // order_ at the leaves.
    struct Node {
        Box box;
        std::size_t begin = 0, end = 0;
    };

    static void widen(Box& box, const Box& by)
    {
        box.minX = std::min(box.minX, by.minX);
        box.maxX = std::max(box.maxX, by.maxX);
        box.minY = std::min(box.minY, by.minY);
        box.maxY = std::max(box.maxY, by.maxY);
    }

    const std::vector<Ring>& rings_;
    std::vector<std::size_t> order_;
    std::vector<std::vector<Node>> levels_;                    // the leaves first
    std::vector<std::pair<std::size_t, std::size_t>> pending_; // level, node
};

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
    // Most records are one ring, which is no hole: nothing to measure.
    if (parts.size() < 2) {
        for (ShapefilePart& part : parts)
            part.isHole = part.repeats = false;
        return;
    }
    std::vector<Ring> rings;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        parts[k].isHole = parts[k].repeats = false;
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
    std::vector<bool> hole(n, false), repeats(n, false);
    Scratch scratch;
    std::vector<std::unique_ptr<EdgeBands>> bands(n);
    const auto takeRole = [&](std::size_t r, std::size_t holder) {
        if (!boxContains(rings[holder].box, rings[r].box))
            return false;
        const Ring& outer = rings[holder];
        if (!bands[holder] && outer.last - outer.first + 1 > BandedVertices)
            bands[holder] = std::make_unique<EdgeBands>(vertices, outer);
        if (!ringInside(vertices, rings[r], outer, bands[holder].get(), scratch))
            return false;
        // A record that repeats a ring holds it twice; the copy takes the
        // role of the ring it repeats, not the opposite one.
        const bool same = boxEquals(outer.box, rings[r].box) && ringInside(vertices, outer, rings[r], nullptr, scratch);
        hole[r] = same ? hole[holder] : !hole[holder];
        repeats[r] = same;
        return true;
    };

    if (n <= PairwiseRings) {
        for (std::size_t r = 1; r < n; ++r)
            for (std::size_t q = r; q-- > 0;)
                if (takeRole(r, q))
                    break;
    } else {
        // A box that holds a ring's box holds its centre.
        BoxTree tree(rings);
        std::vector<std::size_t> holders;
        for (std::size_t r = 1; r < n; ++r) {
            const Box& b = rings[r].box;
            tree.holding(GeoPoint{b.minX + (b.maxX - b.minX) / 2, b.minY + (b.maxY - b.minY) / 2}, holders);
            std::erase_if(holders, [r](std::size_t q) { return q >= r; });
            std::sort(holders.begin(), holders.end(), [](std::size_t x, std::size_t y) { return x > y; });
            for (std::size_t q : holders)
                if (takeRole(r, q))
                    break;
        }
    }
    for (std::size_t r = 0; r < n; ++r) {
        parts[rings[r].part].isHole = hole[r];
        parts[rings[r].part].repeats = repeats[r];
    }
}

} // namespace RingRoles
