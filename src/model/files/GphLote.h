#pragma once

// A field boundary ("lote"): one closed ring of vertices with a description, a
// fill colour and a transparency flag. It lives as the only graphic of a file
// group of its own and is exported like any other polygon.

#include "model/display/Exportable.h"
#include "model/geometry/GeoPoint.h"
#include "model/geometry/Ring.h"
#include "model/files/StillGph.h"
#include "model/numbers/TextEncoding.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BoundingBox;

class GphLote : public StillGph, public ExportablePolygon {
public:
    // Takes its fill colour from the boundary colour setting (mapLoteColor).
    GphLote();

    // Free text, lines separated by CR LF; never drawn.
    std::string descripcion;
    // Draws the fill cross-hatched instead of solid.
    bool transparent = false;
    // Fill colour, red + 256 green + 65536 blue.
    long color = 0;
    // The encoding of the ".lot" file the boundary was read from, which a save
    // keeps; a new boundary is written in code page 1252.
    TextEncoding::Encoding fileEncoding = TextEncoding::Encoding::Cp1252;

    // Empties the boundary. Its one point of storage holds (0, 0), which an
    // emptied boundary exports as a one-point ring.
    void clear();
    // Longitude and latitude of vertex i, 0 <= i < getPointCnt().
    double getPointX(long i) const;
    double getPointY(long i) const;
    long getPointCnt() const;
    // Appends a vertex (x longitude, y latitude) and widens the bound by it.
    void addPoint(double x, double y);

    // Gph
    long count() override;
    std::shared_ptr<BoundingBox> bound() override;
    void plot() override;
    // Draws the whole boundary whatever the index, and answers false: the
    // replay draws a boundary whole and does not wait on it.
    bool plotN(long index) override;
    // 0 when the point lies inside the ring, -1 otherwise; never a vertex index.
    long mouseOver(double x, double y, long startOn) override;
    std::string getInfo(long index) override;

    // ExportablePolygon: one ring, closed by repeating vertex 0.
    long polygonCount() override;
    long polygonNCount(long index) override;
    void polygonNpoint(long index, long p, double& x, double& y) override;

private:
    // Holds exactly the vertices in use, or the one (0, 0) of an emptied boundary.
    Ring ring_{"GphLote"};
    long vertexCount_ = 0;
};

using GphLotePtr = std::shared_ptr<GphLote>;
