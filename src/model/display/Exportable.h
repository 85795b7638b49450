#pragma once

#include "model/display/Cell.h"

#include <string>

// Polygons for the shapefile and KML writers.
class ExportablePolygon {
public:
    virtual ~ExportablePolygon() = default;
    virtual long polygonCount() = 0;
    // Vertices of polygon index; 0 means the writers skip that polygon.
    virtual long polygonNCount(long index) = 0;
    // Vertex p of polygon index (x longitude, y latitude); the ring is open.
    virtual void polygonNpoint(long index, long p, double& x, double& y) = 0;
};

// A table of attribute rows, one per exported polygon or point.
class ExportableData {
public:
    virtual ~ExportableData() = default;
    virtual long getDataCount() = 0;
    virtual int getColumnCount() = 0;
    virtual std::string getColumnNname(int index) = 0;
    // 0 whole number, 1 number with decimals, 2 text, 3 date.
    virtual long getColumnNtype(int index) = 0;
    virtual Cell getCell(long row, int col) = 0;
};

// Points for the point writers.
class ExportablePoint {
public:
    virtual ~ExportablePoint() = default;
    virtual long pointCount() = 0;
    virtual void pointN(long index, double& x, double& y) = 0;
};
