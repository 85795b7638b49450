/*
 * Keeps the map's drawing colours as decimal text, beside the drawing flags. The table ties each
 * colour's setting name to its variable and default, so code can go through all colours without
 * naming them. colorValue turns such a text into a number.
 */
#include "DrawingSettings.h"

#include "Vb.h"

namespace DrawingSettings {

// These starting values repeat the defaults in colorSettings; change both together.
std::string mapDrawcolor = "16744576";
std::string mapNoDrawcolor = "4259584";
std::string mapBackcolor = "16777215";
std::string mapForecolor = "0";
std::string mapAlarmColor = "255";
std::string mapNoAlarmColor = "65280";
std::string mapShapeColor = "65280";
std::string mapLoteColor = "65535";

long g_coordType = 0;
bool g_drawAll = true;
bool g_drawDotted = false;
bool g_drawBorders = false;

const std::array<ColorSetting, 8>& colorSettings()
{
    // Holds addresses, not copies: writing through an entry changes the variable itself.
    static const std::array<ColorSetting, 8> settings = {{
        {"mapDrawcolor", &mapDrawcolor, "16744576"},
        {"mapNoDrawcolor", &mapNoDrawcolor, "4259584"},
        {"mapBackcolor", &mapBackcolor, "16777215"},
        {"mapForecolor", &mapForecolor, "0"},
        {"mapAlarmColor", &mapAlarmColor, "255"},
        {"mapNoAlarmColor", &mapNoAlarmColor, "65280"},
        {"mapShapeColor", &mapShapeColor, "65280"},
        {"mapLoteColor", &mapLoteColor, "65535"},
    }};
    return settings;
}

long colorValue(const std::string& text)
{
    double value = 0;
    // "255" gives 255; text that does not parse raises a type mismatch instead of passing as 0.
    if (!Vb::tryParseNumber(text, ".", value))
        throw Vb::Error(TypeMismatchError, "", "Type mismatch");
    return Vb::CLng(value);
}

} // namespace DrawingSettings
