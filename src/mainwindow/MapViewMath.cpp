/*
 * Pure arithmetic: each result depends on the arguments alone, and nothing is kept between calls.
 * Ratios are worked out in double and narrowed to single precision before they are compared or
 * stored, so limits are tested on the value the view will hold. The margins found by the two fit
 * functions have the form the fit-all and scroll functions take.
 */
#include "MapViewMath.h"

#include "model/numbers/Vb.h"

#include <algorithm>
#include <cstdlib>

namespace MapViewMath {

namespace {

// Both axes centred at the finest scale.
Fit centredAtFinest(double width, double height, long w, long h)
{
    Fit fit;
    fit.scaleX = fit.scaleY = FinestScale;
    // One point (width 0) in a picture 800 pixels wide gets 0.1 x 800 / 2 = 40 metres on each
    // side.
    fit.marginX = Vb::CLng((double(FinestScale) * double(w) - width) / 2);
    fit.marginY = Vb::CLng((double(FinestScale) * double(h) - height) / 2);
    return fit;
}

} // namespace

Fit fitExtent(double width, double height, long w, long h, bool floored)
{
    Fit fit;
    const float sx = Vb::CSng(width / double(w));
    const float sy = Vb::CSng(height / double(h));
    // The larger scale decides, because both axes end up with it.
    if (floored && std::max(sx, sy) < FinestScale)
        return centredAtFinest(width, height, w, h);
    fit.scaleX = sx;
    fit.scaleY = sy;
    if (sx < sy) {
        fit.scaleX = sy;
        fit.marginX = Vb::CLng((double(sy) * double(w) - width) / 2);
        fit.marginY = Vb::CLng(height * 0.05);
    } else {
        // 1000 x 400 metres in 500 x 400 pixels: sx = 2 beats sy = 1, so both scales become 2,
        // marginY = (800 - 400) / 2 = 200 and marginX = 50.
        fit.scaleY = sx;
        fit.marginY = Vb::CLng((double(sx) * double(h) - height) / 2);
        fit.marginX = Vb::CLng(width * 0.05);
    }
    return fit;
}

Fit fitBox(double width, double height, long w, long h, bool floored)
{
    // The slack enters the scales only; the margins below use the plain extent. 1000 metres over
    // 500 pixels gives 2.2, a view of 1100 metres, which is the extent plus its two margins of 50.
    float sx = Vb::CSng(width * 1.1 / double(w));
    float sy = Vb::CSng(height * 1.1 / double(h));
    if (floored && std::max(sx, sy) < FinestScale)
        return centredAtFinest(width, height, w, h);
    Fit fit;
    if (sx < sy) {
        sx = sy;
        fit.marginX = Vb::CLng((double(sx) * double(w) - width) / 2);
        fit.marginY = Vb::CLng(height * 0.05);
    } else {
        sy = sx;
        fit.marginY = Vb::CLng((double(sy) * double(h) - height) / 2);
        fit.marginX = Vb::CLng(width * 0.05);
    }
    fit.scaleX = sx;
    fit.scaleY = sy;
    return fit;
}

float fitAllScaleX(double width, std::int32_t marginX, long w)
{
    return Vb::CSng((width + 2.0 * marginX) / double(w));
}

float fitAllScaleY(double height, std::int32_t marginY, long h)
{
    return Vb::CSng((height + 2.0 * marginY) / double(h));
}

std::int32_t centredOffset(std::int32_t offset, float scale, double newScale, long pixels)
{
    // With offset 0, 400 pixels and a change from 2 to 1, the result is 400 + 0 - 200 = 200: the
    // centre stays at metre 400.
    return Vb::CLng(double(pixels) / 2 * double(scale) + offset - newScale * double(pixels) / 2);
}

bool canZoomIn(float scale)
{
    return Vb::CSng(double(scale) / ZoomStep) >= FinestScale;
}

double zoomOutFactor(float scale, float fitAllScale)
{
    if (Vb::CSng(double(scale) * ZoomStep) <= fitAllScale)
        return ZoomStep;
    // From scale 2 with fit-all at 2.2 a full step would reach 3, so the factor is 1.1; at the
    // fit-all scale itself it is 1.
    return Vb::CSng(double(fitAllScale) / double(scale));
}

std::int32_t scrollExcess(std::int32_t margin, double extent, float viewMetres)
{
    return Vb::CLng(2.0 * margin + extent - double(viewMetres));
}

ScrollRange scrollRange(std::int32_t excess)
{
    ScrollRange range;
    if (excess <= 0)
        return range;
    range.shown = true;
    if (excess <= ScrollLimit) {
        range.maximum = excess;
        range.factor = 1;
    } else {
        range.maximum = ScrollLimit;
        // An excess of 65534 metres gives 32767 steps of 2 metres.
        range.factor = Vb::CSng(double(excess) / ScrollLimit);
    }
    return range;
}

std::string scaleCaption(long barPixels, float scale)
{
    return std::to_string(Vb::CLng(double(std::labs(barPixels)) * double(scale))) + "m";
}

} // namespace MapViewMath
