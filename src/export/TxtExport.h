#pragma once

// The text export: the points of map graphics, with their data columns, as a
// delimited text file, one header line and one line per point, lines ending in
// CR LF. For a one-channel console track without date each point line has
// eight fields: longitude, latitude, applied and specified dose, speed, alarm
// bits, working width in centimetres and time of day (the consoles' own text
// logs put the latitude first).

#include "ExportFailure.h"

#include "model/display/Gph.h"

#include <string>
#include <vector>

namespace txtExport {

// Writes fileName: the header "Longitud", sep, "Latitud", then, when every
// graphic offers ExportableData, sep and each column name of the first graphic
// (blanks trimmed, cut to maxNameLen characters unless maxNameLen is negative);
// then per point, graphics in list order, its longitude, sep, its latitude and,
// when every graphic offers data, sep and the text of each of that graphic's
// cells for the point. Numbers are written as the locale writes them, then
// every locale decimal mark of a point line (cells and separators included) is
// replaced by decSep; the header is left as it is.
// ExportState::g_exportingText is true from the start until the file is closed,
// also on failure. Any failure (a graphic without points, a failing cell, the
// file not writable) answers False, leaving whatever stood at fileName before
// as it was, and failure (when given) tells why; the caller tells the user.
bool exportTxt(const std::vector<GphPtr>& objects, const std::string& fileName, int maxNameLen, const std::string& sep,
               const std::string& decSep, ExportFailure* failure = nullptr);

} // namespace txtExport
