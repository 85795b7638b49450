#pragma once

// The KML writer: the polygons of map graphics as one document for Google
// Earth. The markup comes from five include files in the program's folder
// ("kmlhead.inc", "kmlheadb.inc", "kmlPolyhead.inc", "kmlPolyend.inc",
// "kmlend.inc"), copied line by line; the writer adds only the document's name
// line and the coordinate lines between them. Lines end in CR LF.

#include "ExportFailure.h"

#include "model/display/Gph.h"
#include "model/geometry/GeoPoint.h"

#include <ostream>
#include <string>
#include <vector>

namespace kmlExport {

// Writes fileName from the polygons of the graphics that offer
// ExportablePolygon (the others are skipped): the head, the file's name without
// its folder (on one line with the head's last line and the second head's
// first), the second head, then per polygon with at least one point its head,
// its points from the last to the first and the first of them again, as
// "lon,lat,50", its end; the end include last. A ring that encloses no area,
// as ShapeParts judges it and as it is written (nearItsWrittenPlaces), keeps
// its placemark without a polygon; one that crosses itself goes out as its
// valid parts. True when the file is complete.
// On any failure (a missing include, a graphic failing to give its points, the
// file not writable) the answer is False, whatever stood at fileName before is
// left as it was, and failure (when given) tells why.
bool exportKml(const std::vector<GphPtr>& objects, const std::string& fileName, ExportFailure* failure = nullptr);

// Whether the ten places a coordinate is written with may change what a ring
// of a graphic is, as ShapeParts judges it: the ring has more than four
// corners, or, of three or four, one lies within some of those places of
// another corner or of a side it is not on. exportKml judges such a ring as it is
// written, so that a sliver whose corners come together there goes out with
// no polygon; a swath piece is mostly far from that, and is judged as the
// graphic gives it. The parts of a ring that crosses itself are kept only
// where they are rings still as they are written.
bool nearItsWrittenPlaces(const std::vector<GeoPoint>& ring);

// Appends every line of the include file includeName of the program's folder
// to out, each ended by CR LF. Throws an ExportFault naming the include when it
// cannot be read.
void copyInclude(const std::string& includeName, std::ostream& out);

} // namespace kmlExport
