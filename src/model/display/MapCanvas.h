#pragma once

// The main window's map picture as the model draws on it: a picture box with a
// drawing state (colours, fill style, pen width and style, font weight, text
// alignment, print position) that every drawing operation uses and that stays
// as the last drawer left it. Coordinates are pixels of the picture, x to the
// right and y downward; colours are red + 256 green + 65536 blue.

#include "model/display/ServiceSlot.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

// A pixel position of the picture.
struct CanvasPoint {
    long x = 0;
    long y = 0;

    friend bool operator==(const CanvasPoint&, const CanvasPoint&) = default;
};

// One shape of a batch, with the colours it is painted in: a closed polygon
// of up to four corners, or a line drawn in the Dotted style.
struct CanvasCommand {
    std::array<CanvasPoint, 4> points;
    long fillColor = 0;
    long foreColor = 0;
    std::uint8_t count = 0; // corners of the polygon, 2 for the line
    bool dottedLine = false;
};

// How closed shapes are filled with the fill colour. Cross is a grid of
// horizontal and vertical lines in the fill colour with what lay under the
// shape showing between them.
enum class FillStyle { Solid, Transparent, Cross };

// How the pen draws lines and outlines. Dotted acts only at pen width 1, as on
// the original picture box; wider pens draw solid.
enum class DrawStyle { Solid, Dotted };

// Where printed text stands horizontally against the print position; its top
// edge is always at the print position.
enum class TextAlign { Left, Center };

// A picture loaded for stretching onto the map.
class CanvasPicture {
public:
    virtual ~CanvasPicture() = default;
    virtual long width() const = 0;
    virtual long height() const = 0;
};

using CanvasPicturePtr = std::shared_ptr<CanvasPicture>;

// Everything a picture box carries from one drawing call to the next.
struct CanvasState {
    long foreColor = 0;
    long fillColor = 0;
    long backColor = 0xFFFFFF;
    FillStyle fillStyle = FillStyle::Transparent; // a new picture box outlines only
    long drawWidth = 1;
    DrawStyle drawStyle = DrawStyle::Solid;
    bool fontBold = false;
    TextAlign textAlign = TextAlign::Left;
    float currentX = 0;
    float currentY = 0;
};

class MapCanvas {
public:
    virtual ~MapCanvas() = default;

    // Inner size of the picture in pixels.
    virtual long scaleWidth() const = 0;
    virtual long scaleHeight() const = 0;

    // Lines, outlines, single pixels and text.
    long foreColor() const { return state_.foreColor; }
    void setForeColor(long color) { state_.foreColor = color; }
    // The inside of polygons, rectangles and ellipses.
    long fillColor() const { return state_.fillColor; }
    void setFillColor(long color) { state_.fillColor = color; }
    // What clear() paints.
    long backColor() const { return state_.backColor; }
    void setBackColor(long color) { state_.backColor = color; }
    FillStyle fillStyle() const { return state_.fillStyle; }
    void setFillStyle(FillStyle style) { state_.fillStyle = style; }
    // Pen width in pixels; values below 1 draw as 1.
    long drawWidth() const { return state_.drawWidth; }
    void setDrawWidth(long width) { state_.drawWidth = width; }
    DrawStyle drawStyle() const { return state_.drawStyle; }
    void setDrawStyle(DrawStyle style) { state_.drawStyle = style; }
    bool fontBold() const { return state_.fontBold; }
    void setFontBold(bool bold) { state_.fontBold = bold; }
    TextAlign textAlign() const { return state_.textAlign; }
    void setTextAlign(TextAlign align) { state_.textAlign = align; }
    // The print position, moved by printText and reset by clear.
    float currentX() const { return state_.currentX; }
    void setCurrentX(float x) { state_.currentX = x; }
    float currentY() const { return state_.currentY; }
    void setCurrentY(float y) { state_.currentY = y; }
    // All of it at once, to take a drawing's state away and put it back.
    const CanvasState& state() const { return state_; }
    void setState(const CanvasState& state) { state_ = state; }

    // Paints the whole picture in the back colour and puts the print position
    // back at the top-left corner.
    virtual void clear() = 0;
    // A line in the pen. At pen width 1 the end pixel itself is left out, so
    // that joined segments do not paint their shared point twice; wider pens
    // have round ends.
    virtual void line(long x1, long y1, long x2, long y2) = 0;
    // One point in the fore colour, as wide as the pen.
    virtual void setPixel(long x, long y) = 0;
    // A closed polygon (the last point joins the first), filled by the fill
    // style and outlined in the pen.
    virtual void polygon(std::span<const CanvasPoint> points) = 0;
    // Paints the commands in their order, each as polygon() or line() paints
    // it with the fill and fore colours set to the command's (a line with the
    // draw style Dotted, put back to Solid after it), which stay as the last
    // command set them. Pictures that can paint a long batch faster than call
    // by call do so, with the same pixels.
    virtual void paintBatch(std::span<const CanvasCommand> commands);
    // Several closed rings in one shape: ringCounts gives the number of points
    // of each ring, taken in turn from points. The fill is even-odd, so a ring
    // inside another cuts a hole through which what lay under stays visible.
    virtual void polyPolygon(std::span<const CanvasPoint> points, std::span<const long> ringCounts) = 0;
    // The rectangle from (left, top) up to, not including, (right, bottom),
    // filled and outlined as a polygon.
    virtual void rectangle(long left, long top, long right, long bottom) = 0;
    // The ellipse inscribed in that rectangle.
    virtual void ellipse(long left, long top, long right, long bottom) = 0;
    // Prints text (UTF-8) in the fore colour at the print position, with the
    // text alignment. With lineEnd the position then goes to the start of the
    // next line (x 0, y one text height lower); without it, x moves past the text.
    virtual void printText(const std::string& text, bool lineEnd = true) = 0;
    // Size of text in the picture's current font, pixels.
    virtual long textWidth(const std::string& text) = 0;
    virtual long textHeight(const std::string& text) = 0;
    // A picture read from an image file; nullptr when the file is missing or not
    // a picture.
    virtual CanvasPicturePtr loadPicture(const std::string& path) = 0;
    // Paints picture whole, stretched so that its top-left corner lands on
    // (x, y) and its size is width x height; a negative width or height mirrors
    // it, the picture then reaching left of x or above y.
    virtual void drawPicture(const CanvasPicturePtr& picture, long x, long y, long width, long height) = 0;
    // Shows what was drawn so far on the screen.
    virtual void refresh() = 0;

private:
    CanvasState state_;
};

// A picture of size 0 that keeps its state and draws nothing. It stands in,
// in a release build, until the main window installs its picture, so that a
// graphic drawn before (or without) a window converts and draws against it;
// the benchmarks count what is drawn on one.
class BlankCanvas : public MapCanvas {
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

// The main window's map picture. Drawing before one is installed is reported
// (ServiceSlot.h); a release build then draws on a picture of size 0 that
// keeps its state and draws nothing.
extern ServiceSlot<MapCanvas> g_mapCanvas;
inline MapCanvas& mapCanvas()
{
    return g_mapCanvas.get();
}
// Installs the map picture (nullptr removes it). The caller keeps ownership.
inline void setMapCanvas(MapCanvas* canvas)
{
    g_mapCanvas.install(canvas);
}
