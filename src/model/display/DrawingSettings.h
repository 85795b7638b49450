#pragma once

// How the graphics draw the map: the eight map colours, the coordinate format
// and the drawing flags. The main window sets them at start from the settings
// and saves them as soon as a command changes them (except g_drawAll, which
// lasts for the run); the graphics, the status bar and the boundary editor read
// them directly.

#include <array>
#include <string>

namespace DrawingSettings {

// Colours as decimal text of a colour value (red + 256 green + 65536 blue),
// the way the settings keep them; each starts at its setting's default.
extern std::string mapDrawcolor;    // applied swaths without a colour scale; legend "Fumigado"
extern std::string mapNoDrawcolor;  // unapplied swaths; legend "No fumigado"
extern std::string mapBackcolor;    // map background
extern std::string mapForecolor;    // lines and text over the map, swath outlines, dotted lines
extern std::string mapAlarmColor;   // points with a checked alarm in the alarm map
extern std::string mapNoAlarmColor; // the other points in the alarm map
extern std::string mapShapeColor;   // shapefile polygons
extern std::string mapLoteColor;    // field boundaries

// 0 decimal degrees, 1 degrees-minutes-seconds, 2 degrees-minutes.
extern long g_coordType;
// Also draw the unapplied stretches of a track; true at start, never saved.
extern bool g_drawAll;
// Draw unapplied stretches as a dotted centre line.
extern bool g_drawDotted;
// Draw the swath outlines. The setting's default is on; false only until the
// settings are read, and when the stored text is not a Boolean.
extern bool g_drawBorders;

struct ColorSetting {
    const char* key;
    std::string* value;
    const char* defaultText;
};
// The colour settings in the order the main window reads them at start.
const std::array<ColorSetting, 8>& colorSettings();

inline constexpr const char* CoordTypeKey = "mapCoordType";
inline constexpr const char* DrawDottedKey = "DrawDotted";
inline constexpr const char* DrawBordersKey = "DrawBorders";

// Error number of a colour text that is not a number.
inline constexpr long TypeMismatchError = 13;
// The colour value of a colour text, rounded to a whole number; throws
// Vb::Error TypeMismatchError for a text that is not a number, and the
// overflow error beyond 32 bits.
long colorValue(const std::string& text);
// The same, black for a text that is not a colour: a graphic paints on
// rather than stopping the drawing.
long colorValueOrBlack(const std::string& text);

} // namespace DrawingSettings
