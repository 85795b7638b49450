#include "model/display/DrawingSettings.h"

#include "model/numbers/Vb.h"

namespace DrawingSettings {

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

long colorValueOrBlack(const std::string& text)
{
    try {
        return colorValue(text);
    } catch (const Vb::Error&) {
        return 0;
    }
}

long colorValue(const std::string& text)
{
    // The graphics ask for a colour for every swath piece they draw, a million
    // times in one drawing of a large job, while the texts change only when a
    // command sets them. The last few texts are kept with their values: a text
    // equal to a kept one gives its value, any other text is read afresh, so
    // a changed setting is never answered from before the change.
    struct Known {
        std::string text;
        long value = 0;
    };
    constexpr std::size_t Kept = 8;
    thread_local std::array<Known, Kept> known;
    thread_local std::size_t filled = 0, last = 0, oldest = 0;
    if (filled > 0 && known[last].text == text)
        return known[last].value;
    for (std::size_t k = 0; k < filled; ++k)
        if (known[k].text == text) {
            last = k;
            return known[k].value;
        }
    double value = 0;
    if (!Vb::tryParseNumber(text, ".", value))
        throw Vb::Error(TypeMismatchError, "", "Type mismatch");
    const long result = Vb::CLng(value);
    // Once every place is taken, the text kept longest makes room.
    std::size_t at = filled;
    if (filled < Kept) {
        ++filled;
    } else {
        at = oldest;
        oldest = (oldest + 1) % Kept;
    }
    known[at] = {text, result};
    last = at;
    return result;
}

} // namespace DrawingSettings
