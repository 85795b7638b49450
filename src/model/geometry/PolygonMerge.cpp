#include "model/geometry/PolygonMerge.h"

#include <geos_c.h>

#include <stdexcept>
#include <string>

namespace {

// Degrees the union of a band's pieces rounds its corners to: a tenth of a
// micrometre on the ground, about 35 times the spacing of doubles near 180
// degrees.
constexpr double PiecesGrid = 1e-12;

void keepMessage(const char* message, void* userdata)
{
    *static_cast<std::string*>(userdata) = message ? message : "";
}

// One GEOS context per merge: the merge is rare and this keeps no state behind.
class GeosContext {
public:
    GeosContext() : handle(GEOS_init_r())
    {
        if (!handle)
            throw std::runtime_error("polygon merge: the geometry library could not start");
        GEOSContext_setErrorMessageHandler_r(handle, keepMessage, &lastError);
    }
    ~GeosContext() { GEOS_finish_r(handle); }
    GeosContext(const GeosContext&) = delete;
    GeosContext& operator=(const GeosContext&) = delete;

    [[noreturn]] void fail(const char* what) const
    {
        std::string text = std::string("polygon merge: ") + what;
        if (!lastError.empty())
            text += ": " + lastError;
        throw std::runtime_error(text);
    }

    GEOSContextHandle_t handle;
    std::string lastError;
};

// Owns a geometry until it is handed to GEOS or the scope ends.
class Geometry {
public:
    Geometry(GeosContext& context, GEOSGeometry* geometry) : context_(context), geometry_(geometry) {}
    ~Geometry()
    {
        if (geometry_)
            GEOSGeom_destroy_r(context_.handle, geometry_);
    }
    Geometry(const Geometry&) = delete;
    Geometry& operator=(const Geometry&) = delete;
    Geometry(Geometry&& other) noexcept : context_(other.context_), geometry_(other.release()) {}

    GEOSGeometry* get() const { return geometry_; }
    GEOSGeometry* release()
    {
        GEOSGeometry* g = geometry_;
        geometry_ = nullptr;
        return g;
    }

private:
    GeosContext& context_;
    GEOSGeometry* geometry_;
};

// A closed ring of the contour's points; null when the contour has fewer than
// three distinct points and so encloses nothing.
GEOSGeometry* makeRing(GeosContext& context, const std::vector<GeoPoint>& points)
{
    std::vector<GeoPoint> ring;
    ring.reserve(points.size() + 1);
    for (const GeoPoint& p : points)
        if (ring.empty() || !(ring.back() == p))
            ring.push_back(p);
    while (ring.size() > 1 && ring.back() == ring.front())
        ring.pop_back();
    if (ring.size() < 3)
        return nullptr;
    ring.push_back(ring.front());

    GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context.handle, static_cast<unsigned>(ring.size()), 2);
    if (!sequence)
        context.fail("cannot build a contour");
    for (std::size_t i = 0; i < ring.size(); ++i)
        GEOSCoordSeq_setXY_r(context.handle, sequence, static_cast<unsigned>(i), ring[i].lon, ring[i].lat);
    GEOSGeometry* geometry = GEOSGeom_createLinearRing_r(context.handle, sequence);
    if (!geometry)
        context.fail("cannot build a contour");
    return geometry;
}

// A valid polygonal geometry from a shell and its holes; drawn boundaries may
// cross themselves, and the union needs valid input.
void addPolygon(GeosContext& context, GEOSGeometry* shell, std::vector<GEOSGeometry*>& holes,
                std::vector<GEOSGeometry*>& parts)
{
    GEOSGeometry* polygon =
        GEOSGeom_createPolygon_r(context.handle, shell, holes.data(), static_cast<unsigned>(holes.size()));
    holes.clear();
    if (!polygon)
        context.fail("cannot build a polygon");
    Geometry owned(context, polygon);
    if (GEOSisValid_r(context.handle, polygon) == 1) {
        parts.push_back(owned.release());
        return;
    }
    GEOSGeometry* valid = GEOSMakeValid_r(context.handle, polygon);
    if (!valid)
        context.fail("cannot repair a polygon");
    parts.push_back(valid);
}

void collectParts(GeosContext& context, const MergedPolygon& shape, std::vector<GEOSGeometry*>& parts)
{
    GEOSGeometry* shell = nullptr;
    std::vector<GEOSGeometry*> holes;
    for (const MergedContour& contour : shape.contours) {
        GEOSGeometry* ring = makeRing(context, contour.points);
        if (!ring)
            continue;
        if (contour.hole) {
            if (shell)
                holes.push_back(ring);
            else
                GEOSGeom_destroy_r(context.handle, ring); // a hole of nothing
            continue;
        }
        if (shell)
            addPolygon(context, shell, holes, parts);
        shell = ring;
    }
    if (shell)
        addPolygon(context, shell, holes, parts);
}

void readRing(GeosContext& context, const GEOSGeometry* ring, bool hole, MergedPolygon& out)
{
    const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(context.handle, ring);
    unsigned size = 0;
    if (!sequence || !GEOSCoordSeq_getSize_r(context.handle, sequence, &size))
        context.fail("cannot read a contour");
    MergedContour contour;
    contour.hole = hole;
    // The closing point repeats the first one.
    for (unsigned i = 0; i + 1 < size; ++i) {
        GeoPoint p;
        GEOSCoordSeq_getXY_r(context.handle, sequence, i, &p.lon, &p.lat);
        contour.points.push_back(p);
    }
    out.contours.push_back(std::move(contour));
}

void readPolygons(GeosContext& context, const GEOSGeometry* geometry, MergedPolygon& out)
{
    int type = GEOSGeomTypeId_r(context.handle, geometry);
    if (type == GEOS_POLYGON) {
        if (GEOSisEmpty_r(context.handle, geometry) == 1)
            return;
        readRing(context, GEOSGetExteriorRing_r(context.handle, geometry), false, out);
        int holes = GEOSGetNumInteriorRings_r(context.handle, geometry);
        for (int i = 0; i < holes; ++i)
            readRing(context, GEOSGetInteriorRingN_r(context.handle, geometry, i), true, out);
    } else if (type == GEOS_MULTIPOLYGON || type == GEOS_GEOMETRYCOLLECTION) {
        int count = GEOSGetNumGeometries_r(context.handle, geometry);
        for (int i = 0; i < count; ++i)
            readPolygons(context, GEOSGetGeometryN_r(context.handle, geometry, i), out);
    }
    // Lines and points left over from repairing degenerate boundaries enclose nothing.
}

// The union of valid polygons, which it takes, read into out; with a grid,
// every corner of the union rounded to it.
void uniteParts(GeosContext& context, std::vector<GEOSGeometry*>& parts, MergedPolygon& out, double grid = 0)
{
    if (parts.empty())
        return;
    GEOSGeometry* collection = GEOSGeom_createCollection_r(context.handle, GEOS_GEOMETRYCOLLECTION, parts.data(),
                                                           static_cast<unsigned>(parts.size()));
    parts.clear();
    if (!collection) // the library has taken the parts even when it fails
        context.fail("cannot gather the polygons");
    Geometry all(context, collection);
    Geometry united(context, grid > 0 ? GEOSUnaryUnionPrec_r(context.handle, all.get(), grid)
                                      : GEOSUnaryUnion_r(context.handle, all.get()));
    if (!united.get())
        context.fail("union failed");
    readPolygons(context, united.get(), out);
}

// The polygon of a ring drawn in any way, as it stands; null when the ring
// has fewer than three distinct points and so encloses nothing.
GEOSGeometry* polygonOf(GeosContext& context, const std::vector<GeoPoint>& ring)
{
    GEOSGeometry* shell = makeRing(context, ring);
    if (!shell)
        return nullptr;
    GEOSGeometry* made = GEOSGeom_createPolygon_r(context.handle, shell, nullptr, 0);
    if (!made)
        context.fail("cannot build a polygon");
    return made;
}

} // namespace

MergedContour& MergedPolygon::addContour()
{
    contours.emplace_back();
    return contours.back();
}

std::shared_ptr<MergedPolygon> MergedPolygon::unite(const MergedPolygon& other) const
{
    GeosContext context;
    std::vector<GEOSGeometry*> parts;
    try {
        collectParts(context, *this, parts);
        collectParts(context, other, parts);
    } catch (...) {
        for (GEOSGeometry* g : parts)
            GEOSGeom_destroy_r(context.handle, g);
        throw;
    }
    auto result = std::make_shared<MergedPolygon>();
    uniteParts(context, parts, *result);
    return result;
}

bool MergedPolygon::isValidRing(const std::vector<GeoPoint>& ring)
{
    GeosContext context;
    Geometry polygon(context, polygonOf(context, ring));
    return polygon.get() && GEOSisValid_r(context.handle, polygon.get()) == 1;
}

bool MergedPolygon::repairRing(const std::vector<GeoPoint>& ring, MergedPolygon& parts)
{
    parts.contours.clear();
    GeosContext context;
    Geometry polygon(context, polygonOf(context, ring));
    if (!polygon.get())
        return false;
    if (GEOSisValid_r(context.handle, polygon.get()) == 1)
        return true;
    Geometry valid(context, GEOSMakeValid_r(context.handle, polygon.get()));
    if (!valid.get())
        context.fail("cannot repair a polygon");
    readPolygons(context, valid.get(), parts);
    return false;
}

void MergedPolygon::unitePieces(const std::vector<GeoPoint>& band, MergedPolygon& parts)
{
    parts.contours.clear();
    GeosContext context;
    std::vector<GEOSGeometry*> pieces;
    std::vector<GEOSGeometry*> noHoles;
    const std::size_t n = band.size();
    try {
        for (std::size_t k = 0; k + 1 < n / 2; ++k) {
            GEOSGeometry* piece = makeRing(context, {band[k], band[k + 1], band[n - 2 - k], band[n - 1 - k]});
            if (piece)
                addPolygon(context, piece, noHoles, pieces);
        }
    } catch (...) {
        for (GEOSGeometry* g : pieces)
            GEOSGeom_destroy_r(context.handle, g);
        throw;
    }
    // Pieces that overlap at a fold leave slivers between their crossings
    // so thin that a reader can take a hole of one for a polygon of its own;
    // on the grid they close.
    uniteParts(context, pieces, parts, PiecesGrid);
}
