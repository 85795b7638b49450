#pragma once

// Written shapes as the geometry library sees them, for tests that check
// their validity and measure the ground they cover.

#include "model/geometry/GeoPoint.h"

#include <geos_c.h>

#include <stdexcept>
#include <vector>

class GeosShapes {
public:
    GeosShapes() : handle_(GEOS_init_r())
    {
        if (!handle_)
            throw std::runtime_error("the geometry library could not start");
    }
    ~GeosShapes()
    {
        for (GEOSGeometry* g : owned_)
            GEOSGeom_destroy_r(handle_, g);
        GEOS_finish_r(handle_);
    }
    GeosShapes(const GeosShapes&) = delete;
    GeosShapes& operator=(const GeosShapes&) = delete;

    // The polygons of rings as a shapefile gives them, open or closed: each
    // ring turning clockwise begins a polygon, each other ring is a hole of
    // the polygon before it.
    const GEOSGeometry* polygons(const std::vector<std::vector<GeoPoint>>& rings)
    {
        std::vector<GEOSGeometry*> made;
        GEOSGeometry* shell = nullptr;
        std::vector<GEOSGeometry*> holes;
        const auto close = [&] {
            if (shell)
                made.push_back(GEOSGeom_createPolygon_r(handle_, shell, holes.data(), unsigned(holes.size())));
            shell = nullptr;
            holes.clear();
        };
        for (const std::vector<GeoPoint>& ring : rings) {
            if (ring.empty())
                continue;
            double turn = 0;
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const GeoPoint& a = ring[i];
                const GeoPoint& b = ring[(i + 1) % ring.size()];
                turn += (a.lon - ring[0].lon) * (b.lat - ring[0].lat) - (b.lon - ring[0].lon) * (a.lat - ring[0].lat);
            }
            GEOSGeometry* linear = linearRing(ring);
            // A ring before any that turns clockwise has no polygon to be a
            // hole of: a reader takes it as one of its own.
            if (turn < 0 || !shell) {
                close();
                shell = linear;
            } else {
                holes.push_back(linear);
            }
        }
        close();
        return keep(GEOSGeom_createCollection_r(handle_, GEOS_MULTIPOLYGON, made.data(), unsigned(made.size())));
    }

    // The ground a ring encloses, made valid as the library makes it.
    const GEOSGeometry* madeValid(const std::vector<GeoPoint>& ring)
    {
        GEOSGeometry* polygon = GEOSGeom_createPolygon_r(handle_, linearRing(ring), nullptr, 0);
        GEOSGeometry* valid = GEOSMakeValid_r(handle_, polygon);
        GEOSGeom_destroy_r(handle_, polygon);
        return keep(valid);
    }

    const GEOSGeometry* unionOf(const std::vector<const GEOSGeometry*>& parts)
    {
        std::vector<GEOSGeometry*> copies;
        for (const GEOSGeometry* g : parts)
            copies.push_back(GEOSGeom_clone_r(handle_, g));
        GEOSGeometry* all =
            GEOSGeom_createCollection_r(handle_, GEOS_GEOMETRYCOLLECTION, copies.data(), unsigned(copies.size()));
        GEOSGeometry* united = GEOSUnaryUnion_r(handle_, all);
        GEOSGeom_destroy_r(handle_, all);
        return keep(united);
    }

    const GEOSGeometry* difference(const GEOSGeometry* a, const GEOSGeometry* b)
    {
        return keep(GEOSDifference_r(handle_, a, b));
    }

    bool valid(const GEOSGeometry* g) const { return GEOSisValid_r(handle_, g) == 1; }

    double area(const GEOSGeometry* g) const
    {
        double a = 0;
        if (!GEOSArea_r(handle_, g, &a))
            throw std::runtime_error("no area");
        return a;
    }

private:
    GEOSGeometry* linearRing(const std::vector<GeoPoint>& ring)
    {
        const bool closed = ring.front() == ring.back();
        const unsigned size = unsigned(ring.size() + (closed ? 0 : 1));
        GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(handle_, size, 2);
        for (unsigned i = 0; i < size; ++i) {
            const GeoPoint& p = ring[i % ring.size()];
            GEOSCoordSeq_setXY_r(handle_, sequence, i, p.lon, p.lat);
        }
        return GEOSGeom_createLinearRing_r(handle_, sequence);
    }

    const GEOSGeometry* keep(GEOSGeometry* g)
    {
        if (!g)
            throw std::runtime_error("the geometry library failed");
        owned_.push_back(g);
        return g;
    }

    GEOSContextHandle_t handle_;
    std::vector<GEOSGeometry*> owned_;
};
