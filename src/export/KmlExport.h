#pragma once

// The KML writer: the polygons of map graphics as one document for Google
// Earth. The markup comes from five include files in the program's folder
// ("kmlhead.inc", "kmlheadb.inc", "kmlPolyhead.inc", "kmlPolyend.inc",
// "kmlend.inc"), copied line by line; the writer adds only the document's name
// line and the coordinate lines between them. Lines end in CR LF.

#include "ExportFailure.h"

#include "model/display/Gph.h"

#include <ostream>
#include <string>
#include <vector>

namespace kmlExport {

// Writes fileName from the polygons of the graphics that offer
// ExportablePolygon (the others are skipped): the head, the file's name without
// its folder (on one line with the head's last line and the second head's
// first), the second head, then per polygon with at least one point its head,
// its points from the last to the first and the first of them again, as
// "lon,lat,50", its end; the end include last. True when the file is complete.
// On any failure (a missing include, a graphic failing to give its points, the
// file not writable) the answer is False, whatever stood at fileName before is
// left as it was, and failure (when given) tells why.
bool exportKml(const std::vector<GphPtr>& objects, const std::string& fileName, ExportFailure* failure = nullptr);

// Appends every line of the include file includeName of the program's folder
// to out, each ended by CR LF. Throws an ExportFault naming the include when it
// cannot be read.
void copyInclude(const std::string& includeName, std::ostream& out);

} // namespace kmlExport
