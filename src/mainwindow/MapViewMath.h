#pragma once

// The arithmetic of the map view, apart from the window that holds it: how an
// extent is fitted into the picture with its margins, how far a zoom step
// goes, how the scroll bars cover the part of the padded extent that lies
// outside the view, and the scale bar's caption. Scales are metres per pixel
// held in single precision; margins and offsets are whole metres, rounded
// halves to even.

#include <cstdint>
#include <string>

namespace MapViewMath {

// The finest scale the view takes, metres per pixel (the Single nearest 0.1):
// a zoom step never goes below it, and an extent so small that fitting it
// would go below it (a file of one point, or of points all alike) is shown at
// it instead, centred, rather than at a scale of 0 that no point survives.
inline constexpr float FinestScale = 0.1f;
// The largest position a scroll bar takes.
inline constexpr std::int32_t ScrollLimit = 32767;
// The zoom step.
inline constexpr double ZoomStep = 1.5;

// A scale for both axes and the metres of margin added on each side.
struct Fit {
    float scaleX = 0;
    float scaleY = 0;
    std::int32_t marginX = 0;
    std::int32_t marginY = 0;
};

// The scales and margins that fit an extent of width x height metres into a
// picture of w x h pixels: the limiting axis gets 5 % of the extent as margin
// on each side, the other axis the margin that centres the extent. With
// floored set, a scale below FinestScale becomes FinestScale and both axes are
// centred. The scales are left as computed for each axis, the larger one on
// the limiting axis: the fit-all view evens them out.
Fit fitExtent(double width, double height, long w, long h, bool floored);

// The fit of a box shown with 10 % slack (the file list's double-click):
// both scales alike, margins as fitExtent gives them for the slack box.
Fit fitBox(double width, double height, long w, long h, bool floored);

// The scale at which the extent with its margins fills the picture along the
// limiting axis (each axis alone; the caller takes the larger).
float fitAllScaleX(double width, std::int32_t marginX, long w);
float fitAllScaleY(double height, std::int32_t marginY, long h);

// The offset that keeps the metre point at the view's centre in place when
// the scale changes from scale to newScale (newScale given as a product, not
// rounded to single precision, as the zoom steps compute it).
std::int32_t centredOffset(std::int32_t offset, float scale, double newScale, long pixels);

// Whether a zoom-in step from scale stays at or above the finest scale.
bool canZoomIn(float scale);
// The factor of a zoom-out step: the full step, or the one that lands exactly
// on the fit-all scale when the full step would pass it.
double zoomOutFactor(float scale, float fitAllScale);

// The metres by which the padded extent exceeds the view along one axis.
std::int32_t scrollExcess(std::int32_t margin, double extent, float viewMetres);

// How a scroll bar covers an excess of metres: hidden when there is none,
// else one step per metre up to ScrollLimit steps and metres per step beyond.
struct ScrollRange {
    bool shown = false;
    std::int32_t maximum = 1;
    float factor = 1;
};
ScrollRange scrollRange(std::int32_t excess);

// The scale bar's caption: the ground length of a bar of barPixels, whole
// metres, followed by "m" ("250m").
std::string scaleCaption(long barPixels, float scale);

} // namespace MapViewMath
