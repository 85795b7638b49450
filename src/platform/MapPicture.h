#pragma once

#include "model/display/MapCanvas.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class QPainter;
struct ShapeStamps;

// The main window's map picture: a persistent image that the graphics draw on
// with the picture-box state of MapCanvas, painted hard-edged (no smoothing)
// so that every swath keeps its exact colour, and handed whole to the screen,
// the clipboard, the printer and the bitmap export.
class MapPicture : public MapCanvas {
public:
    // The text font, at the pixel size of the map picture's 8.25-point font.
    static constexpr const char* FontFamily = "Liberation Sans";
    static constexpr int FontPixelSize = 11;

    MapPicture(int width = 0, int height = 0);
    ~MapPicture() override;
    MapPicture(const MapPicture&) = delete;
    MapPicture& operator=(const MapPicture&) = delete;

    long scaleWidth() const override;
    long scaleHeight() const override;

    void clear() override;
    void line(long x1, long y1, long x2, long y2) override;
    void setPixel(long x, long y) override;
    void polygon(std::span<const CanvasPoint> points) override;
    void polyPolygon(std::span<const CanvasPoint> points, std::span<const long> ringCounts) override;
    void rectangle(long left, long top, long right, long bottom) override;
    void ellipse(long left, long top, long right, long bottom) override;
    void printText(const std::string& text, bool lineEnd = true) override;
    long textWidth(const std::string& text) override;
    long textHeight(const std::string& text) override;
    CanvasPicturePtr loadPicture(const std::string& path) override;
    void drawPicture(const CanvasPicturePtr& picture, long x, long y, long width, long height) override;
    void refresh() override;

    // A new size; the drawing state stays, the image keeps its top-left part and
    // the new area is in the back colour.
    void resize(int width, int height);
    // The picture as drawn so far.
    const QImage& image();
    // Paints picture over the whole picture, pixel for pixel; false, and
    // nothing painted, when it is not of the picture's size and format.
    bool replacePixels(const QImage& picture);
    // Writes the picture as a Windows bitmap. The file appears only when it was
    // written whole; on failure the reason goes to error and false is answered.
    bool saveBitmap(const QString& path, QString* error = nullptr);
    // Called by refresh(): the widget that shows the picture repaints.
    void setRefreshHandler(std::function<void()> handler);

    // Small polygons drawn at pen width 1, solid line and a solid or no fill
    // (every swath piece of a track) are copied from stamps of the painter's
    // own pixels for their shape instead of going through the painter each
    // time: the same pixels, many times faster. On unless switched off here;
    // off, every polygon goes to the painter.
    void setShapeStamps(bool on);
    bool shapeStamps() const { return stampsOn_; }

    // Colours as the settings and the model hold them: red + 256 green + 65536 blue.
    static QColor toQColor(long windowsColor);
    static long fromQColor(const QColor& color);
    // The pen and brush that these colours and styles of the drawing state give.
    static void usePenAndBrush(QPainter& p, long fore, long fill, long drawWidth, DrawStyle drawStyle,
                               FillStyle fillStyle);

private:
    QPainter* painter();
    void endPainting();
    void usePenAndBrush(QPainter& p);
    QFont currentFont() const;
    // Paints the polygon from its stamp; false when it is not a shape for
    // stamps, or lies too near the picture's edge, and the painter must draw it.
    bool stampPolygon(std::span<const CanvasPoint> points);

    QImage image_;
    // The image's size and row length, read by every stamped piece.
    long imageWidth_ = 0, imageHeight_ = 0;
    qsizetype imageStride_ = 0;
    std::unique_ptr<QPainter> painter_;
    std::function<void()> refreshHandler_;
    std::unique_ptr<ShapeStamps> stamps_;
    bool stampsOn_ = true;
};
