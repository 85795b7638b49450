#include "model/display/MapCanvas.h"

namespace {

BlankCanvas g_none;

} // namespace

ServiceSlot<MapCanvas> g_mapCanvas("the map picture", g_none);

void MapCanvas::paintBatch(std::span<const CanvasCommand> commands)
{
    for (const CanvasCommand& c : commands) {
        setFillColor(c.fillColor);
        setForeColor(c.foreColor);
        if (c.dottedLine) {
            setDrawStyle(DrawStyle::Dotted);
            line(c.points[0].x, c.points[0].y, c.points[1].x, c.points[1].y);
            // Back to Solid at once, or the next polygon's outline would be dotted too.
            setDrawStyle(DrawStyle::Solid);
            continue;
        }
        polygon(std::span<const CanvasPoint>(c.points.data(), c.count));
    }
}
