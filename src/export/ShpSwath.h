#pragma once

// The conversion of one aerial-tracker track file (a ".skv" flight log) into a
// polygon shapefile of swaths: the flight line is widened to the working width
// on both sides and cut into polygons of at most polygonLength points, each
// with a table row of its mean speed ("Velocidad"), mean flow ("Caudal") and
// litres per hectare ("LitroHect"). A polygon never mixes sprayed and unsprayed
// steps. The shapefile layout and the polygon records are those of shpExport.
//
// The module data below hold the last log read; each conversion reads its log
// afresh.

#include "export/ShpExport.h"

#include <cstdint>
#include <string>
#include <vector>

class dbfFile;

namespace Shp {

struct LogPoint {
    double x = 0;           // longitude
    double y = 0;           // latitude
    std::int16_t flow = 0;  // litres per minute
    std::int16_t speed = 0; // km/h
};

// The two ends of the swath's cross line at one point.
struct SwathEdge {
    double leftX = 0, leftY = 0, rightX = 0, rightY = 0;
};

// The points in file order; one point of zeros when the log holds none.
extern std::vector<LogPoint> logPoints;
// The number of the first point of each flight segment: 0, then the point
// that follows each run of blank lines.
extern std::vector<std::int32_t> segmentStarts;
// Extent of all points; 0 when there is none.
extern double logXMin, logYMin, logXMax, logYMax;
// Working width in metres from the header.
extern float swathWidth;
// Some point has a flow above 0.
extern bool anySprayed;

// Writes destBase ".shp", ".shx" and ".dbf" from the log at logPath. With
// exportAll false and some point sprayed, only the sprayed steps become
// polygons. 0 on success, else the failure's error number (53 for a log that
// cannot be opened, 13 for a value that is no number, 6 for a swath whose
// corners are no numbers, 11 for a width that rounds to 0, 75 for output that
// cannot be written); on failure no file of the set is changed.
int exportLogToShp(const std::string& logPath, const std::string& destBase, bool exportAll, int polygonLength);

// Fills the module data from the track file. Throws Vb::Error on failure.
void readLogFile(const std::string& path);

// The cross line at the point before point i that differs in position from
// it, perpendicular to the step towards point i in ground proportions, half
// the width (metres) to each side.
SwathEdge swathEdgePoints(std::int32_t i, float width);

// Fills rec's points from the m + 1 edge pairs of ring: the left ends in
// order, then the right ends backwards; a polygon that continues the previous
// one (startNew false) begins with prevEdge's left end and ends with its right
// end. prevEdge becomes the last pair of ring and startNew false.
void buildSwathRing(SwathEdge& prevEdge, bool& startNew, shpExport::ShpPolygonRecord& rec,
                    const std::vector<SwathEdge>& ring);

// Writes one polygon from ring with its table row of the sums' means, then
// empties ring and resets the sums.
void writeSwathPolygon(dbfFile& table, shpExport::ShapeFiles& shapes, SwathEdge& prevEdge, bool& startNew,
                       shpExport::ShpPolygonRecord& rec, shpExport::ShpRecordHeader& header, shpExport::ShxEntry& entry,
                       std::int64_t& speedSum, std::int64_t& flowSum, std::int32_t& count,
                       std::vector<SwathEdge>& ring);

} // namespace Shp
