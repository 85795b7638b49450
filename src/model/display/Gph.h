#pragma once

#include <memory>
#include <string>

class BoundingBox;

// Anything drawn on the map. Graphics draw themselves on the main window's map
// picture with the current view transform (CoordFunctions).
class Gph {
public:
    virtual ~Gph() = default;

    // Number of drawable items: segments of a track or polyline, 1 for a graphic drawn whole.
    virtual long count() = 0;
    // The graphic's extent; an empty box when it has none yet, never null.
    virtual std::shared_ptr<BoundingBox> bound() = 0;
    // True when the replay may draw the graphic item by item.
    virtual bool animable() = 0;
    virtual void plot() = 0;
    // Draws item index alone for the replay; true when something was drawn.
    virtual bool plotN(long index) = 0;
    // Seconds from item index to the next.
    virtual float delayN(long index) = 0;
    // First item from startOn on whose drawn area holds the map point (x longitude,
    // y latitude); -1 for none.
    virtual long mouseOver(double x, double y, long startOn) = 0;
    // Text of the info tool for item index; "" when there is nothing to say.
    virtual std::string getInfo(long index) = 0;
};

using GphPtr = std::shared_ptr<Gph>;
