/*
 * Provides the picture that the map canvas slot falls back on, which has no size and draws
 * nothing, and the painting of a command batch through the canvas's own calls, one command after
 * another in the order given.
 */
#include "MapCanvas.h"

namespace {

// Stands in, in a release build, until the main window installs its picture:
// a graphic drawn before (or without) a window converts and draws against a
// picture of size 0.
class NoMapCanvas : public MapCanvas {
public:
    long scaleWidth() const override { return 0; }
    long scaleHeight() const override { return 0; }
    void clear() override
    {
        setCurrentX(0);
        setCurrentY(0);
    }
    void line(long, long, long, long) override {}
    void setPixel(long, long) override {}
    void polygon(std::span<const CanvasPoint>) override {}
    void polyPolygon(std::span<const CanvasPoint>, std::span<const long>) override {}
    void rectangle(long, long, long, long) override {}
    void ellipse(long, long, long, long) override {}
    void printText(const std::string&, bool) override {}
    long textWidth(const std::string&) override { return 0; }
    long textHeight(const std::string&) override { return 0; }
    CanvasPicturePtr loadPicture(const std::string&) override { return nullptr; }
    void drawPicture(const CanvasPicturePtr&, long, long, long, long) override {}
    void refresh() override {}
};

NoMapCanvas g_none;

} // namespace

// Must stay below g_none: objects in one source file are constructed in order, and the slot is
// handed that one.
ServiceSlot<MapCanvas> g_mapCanvas("the map picture", g_none);

void MapCanvas::paintBatch(std::span<const CanvasCommand> commands)
{
    for (const CanvasCommand& c : commands) {
        setFillColor(c.fillColor);
        setForeColor(c.foreColor);
        if (c.dottedLine) {
            // A dotted command uses its first two points and ignores count. The style returns to
            // solid so that the next polygon's outline is not dotted.
            setDrawStyle(DrawStyle::Dotted);
            line(c.points[0].x, c.points[0].y, c.points[1].x, c.points[1].y);
            setDrawStyle(DrawStyle::Solid);
            continue;
        }
        polygon(std::span<const CanvasPoint>(c.points.data(), c.count));
    }
}
