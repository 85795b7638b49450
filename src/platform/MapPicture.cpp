/*
 * Draws shapes, text and pictures into one in-memory image, using the colours, widths and styles
 * of the inherited drawing state. Drawing methods get a painter from painter(), which opens it on
 * first need and leaves it open for the next call; methods that replace, fill, copy over or hand
 * out the image call endPainting first. Coordinates may lie far outside the image, so shapes are
 * cut to or tested against a guard rectangle before they reach the painter. Small polygons can
 * bypass the painter and be copied straight into the image's bytes. With a null image, drawing
 * paints nothing.
 */
#include "MapPicture.h"

#include "PictureClipping.h"
#include "ShapeStamps.h"
#include "model/numbers/VectorStateReset.h"
#include "WholeFile.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QPolygonF>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

using namespace PictureClipping;

namespace {

// Carries a loaded QImage behind the canvas's own picture type; drawPicture gets it back with a
// dynamic_cast.
class QtCanvasPicture : public CanvasPicture {
public:
    explicit QtCanvasPicture(QImage picture) : image(std::move(picture)) {}
    long width() const override { return image.width(); }
    long height() const override { return image.height(); }

    QImage image;
};

// The inside of a GDI rectangle stops one pixel short of right and bottom.
QRectF gdiBox(long left, long top, long right, long bottom)
{
    // Corners may come in any order, and the subtraction is done in double so that far coordinates
    // cannot overflow. Corners (10, 20) and (30, 25) give left 10, top 20, width 19 and height 4;
    // with a one-pixel pen the outline then covers columns 10 to 29. Equal edges give size 0, not
    // -1.
    const double l = static_cast<double>(std::min(left, right));
    const double t = static_cast<double>(std::min(top, bottom));
    const double w = std::max(0.0, std::abs(static_cast<double>(right) - static_cast<double>(left)) - 1);
    const double h = std::max(0.0, std::abs(static_cast<double>(bottom) - static_cast<double>(top)) - 1);
    return {l, t, w, h};
}

QStringList textLines(const std::string& text)
{
    // Splitting yields at least one entry even for empty text, which printText relies on when it
    // takes the last line. A trailing line feed adds an empty line.
    QString s = QString::fromStdString(text);
    s.remove(QLatin1Char('\r'));
    return s.split(QLatin1Char('\n'));
}

} // namespace

MapPicture::MapPicture(int width, int height)
{
    const VectorStateReset vectorStateReset;
    // resize comes first because it creates the image that clear then fills; with size 0 the image
    // stays null.
    resize(width, height);
    clear();
}

MapPicture::~MapPicture()
{
    const VectorStateReset vectorStateReset;
    // The painter must let go of the image before the image is destroyed. The destructor also has
    // to stand here, since the header only forward-declares the types its unique_ptr members
    // delete.
    endPainting();
}

long MapPicture::scaleWidth() const
{
    return image_.width();
}

long MapPicture::scaleHeight() const
{
    return image_.height();
}

QColor MapPicture::toQColor(long windowsColor)
{
    // Only the low three bytes carry the colour; the top byte of a Windows
    // value marks system and palette colours, which the map never uses.
    const unsigned long v = static_cast<unsigned long>(windowsColor) & 0xFFFFFFUL;
    // Red sits in the lowest byte: 33023 is 255 + 256 * 128 and gives red 255, green 128, blue 0.
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

long MapPicture::fromQColor(const QColor& color)
{
    return static_cast<long>(color.red()) + 256L * color.green() + 65536L * color.blue();
}

QPainter* MapPicture::painter()
{
    if (image_.isNull())
        return nullptr;
    // A new painter starts with default pen, brush and font, and may appear before any drawing
    // call. Each method therefore sets what it needs itself and relies on nothing left by an
    // earlier one.
    if (!painter_) {
        painter_ = std::make_unique<QPainter>(&image_);
        painter_->setRenderHint(QPainter::Antialiasing, false);
        painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
        // Gaps in dotted lines and cross patterns, and the ground behind text, keep the pixels
        // already there.
        painter_->setBackgroundMode(Qt::TransparentMode);
    }
    return painter_.get();
}

void MapPicture::endPainting()
{
    const VectorStateReset vectorStateReset;
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
}

void MapPicture::usePenAndBrush(QPainter& p)
{
    usePenAndBrush(p, foreColor(), fillColor(), drawWidth(), drawStyle(), fillStyle());
}

void MapPicture::usePenAndBrush(QPainter& p, long fore, long fill, long drawWidth, DrawStyle drawStyle,
                                FillStyle fillStyle)
{
    // A width of 0 or less draws as 1. The cap at 10000 also keeps the value within int.
    const long width = std::max(drawWidth, 1L);
    QPen pen(toQColor(fore));
    pen.setWidth(static_cast<int>(std::min(width, 10000L)));
    if (width == 1) {
        // A thin line leaves out its end pixel, so that joined segments do not
        // paint their shared point twice.
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setStyle(drawStyle == DrawStyle::Dotted ? Qt::DotLine : Qt::SolidLine);
    } else {
        // The draw style counts only at width 1; a wider pen stays solid, the default of QPen.
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    }
    p.setPen(pen);
    switch (fillStyle) {
    case FillStyle::Solid: p.setBrush(QBrush(toQColor(fill), Qt::SolidPattern)); break;
    case FillStyle::Transparent: p.setBrush(Qt::NoBrush); break;
    case FillStyle::Cross: p.setBrush(QBrush(toQColor(fill), Qt::CrossPattern)); break;
    }
}

QFont MapPicture::currentFont() const
{
    QFont font(QString::fromLatin1(FontFamily));
    font.setPixelSize(FontPixelSize);
    font.setBold(fontBold());
    // Without smoothing, glyphs hold only the text colour and no blends with the ground. Measuring
    // and printing both use this font, so their sizes agree.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void MapPicture::clear()
{
    const VectorStateReset vectorStateReset;
    endPainting();
    if (!image_.isNull())
        image_.fill(toQColor(backColor()));
    setCurrentX(0);
    setCurrentY(0);
}

void MapPicture::line(long x1, long y1, long x2, long y2)
{
    const VectorStateReset vectorStateReset;
    QPainter* p = painter();
    if (!p)
        return;
    QPointF a(static_cast<double>(x1), static_cast<double>(y1));
    QPointF b(static_cast<double>(x2), static_cast<double>(y2));
    // The guard follows from the picture's size and the pen width. A segment that the clipping
    // refuses is dropped before pen and brush are set.
    if (!clipSegment(a, b, guardRect(image_.width(), image_.height(), drawWidth())))
        return;
    usePenAndBrush(*p);
    p->drawLine(a, b);
}

void MapPicture::setPixel(long x, long y)
{
    const VectorStateReset vectorStateReset;
    const long width = std::max(drawWidth(), 1L);
    // Points more than one pen width outside are dropped, which also bounds the casts to int
    // below: at width 3 on a picture 100 wide, x from -3 to 103 passes.
    if (x < -width || y < -width || x > image_.width() + width || y > image_.height() + width)
        return;
    QPainter* p = painter();
    if (!p)
        return;
    // fillRect colours exactly one pixel; wider points are drawn as a dot with a round cap.
    if (width == 1) {
        p->fillRect(QRect(static_cast<int>(x), static_cast<int>(y), 1, 1), toQColor(foreColor()));
        return;
    }
    QPen pen(toQColor(foreColor()), static_cast<double>(width), Qt::SolidLine, Qt::RoundCap);
    p->setPen(pen);
    p->drawPoint(QPointF(static_cast<double>(x), static_cast<double>(y)));
}

bool MapPicture::stampPolygon(std::span<const CanvasPoint> points)
{
    // Stamps cover only thin solid outlines with a solid fill or none; widths of 0 and below count
    // as 1, as in usePenAndBrush. Each false answer sends polygon on to the painter.
    if (!stampsOn_ || drawWidth() > 1 || drawStyle() != DrawStyle::Solid)
        return false;
    const FillStyle style = fillStyle();
    if (style != FillStyle::Solid && style != FillStyle::Transparent)
        return false;
    if (!stamps_)
        stamps_ = std::make_unique<ShapeStamps>();
    ShapeStamps::Placed placed;
    if (!stamps_->place(points, style == FillStyle::Solid, imageWidth_, imageHeight_, placed))
        return false;
    // A placement without a stamp has nothing to copy, yet the answer is still true, so the
    // painter does not draw the polygon either.
    if (placed.stamp)
        ShapeStamps::copy(placed, stamps_->runs.data(), image_.bits(), imageStride_, toRgb(foreColor()),
                          toRgb(fillColor()));
    return true;
}

void MapPicture::setShapeStamps(bool on)
{
    stampsOn_ = on;
}

void MapPicture::polygon(std::span<const CanvasPoint> points)
{
    const VectorStateReset vectorStateReset;
    if (points.size() < 2)
        return;
    if (stampPolygon(points))
        return;
    QPainter* p = painter();
    if (!p)
        return;
    // The stamp is tried first, so this cutting and the painter are spared for shapes it handles.
    // The odd-even rule used below leaves areas covered twice by a self-crossing ring unfilled.
    const QPolygonF ring = ringFromPoints(points, guardRect(image_.width(), image_.height(), drawWidth()));
    if (ring.size() < 2)
        return;
    usePenAndBrush(*p);
    p->drawPolygon(ring, Qt::OddEvenFill);
}

void MapPicture::polyPolygon(std::span<const CanvasPoint> points, std::span<const long> ringCounts)
{
    const VectorStateReset vectorStateReset;
    QPainter* p = painter();
    if (!p)
        return;
    const QRectF guard = guardRect(image_.width(), image_.height(), drawWidth());
    // All rings go into one path, so under the odd-even rule a ring inside another cuts a hole;
    // drawn one by one, both would be filled.
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    std::size_t start = 0;
    for (long count : ringCounts) {
        // Counts that run past the points end the shape rather than read past them.
        if (count < 0 || static_cast<std::size_t>(count) > points.size() - start)
            break;
        const QPolygonF ring = ringFromPoints(points.subspan(start, static_cast<std::size_t>(count)), guard);
        // The start moves on before a ring can be skipped, or the next ring would read the wrong
        // points. Counts 4 and 3 take points 0 to 3 and 4 to 6. It never passes the number of
        // points, so the subtraction in the check above cannot wrap.
        start += static_cast<std::size_t>(count);
        if (ring.size() < 2)
            continue;
        path.addPolygon(ring);
        path.closeSubpath();
    }
    if (path.isEmpty())
        return;
    usePenAndBrush(*p);
    p->drawPath(path);
}

void MapPicture::rectangle(long left, long top, long right, long bottom)
{
    const VectorStateReset vectorStateReset;
    QPainter* p = painter();
    if (!p)
        return;
    const QRectF box = gdiBox(left, top, right, bottom);
    const QRectF guard = guardRect(image_.width(), image_.height(), drawWidth());
    // Cut by hand: a box of width 0 (one pixel column) is still a box here.
    const double l = std::max(box.left(), guard.left());
    const double t = std::max(box.top(), guard.top());
    const double r = std::min(box.right(), guard.right());
    const double b = std::min(box.bottom(), guard.bottom());
    // The comparison is strict so that equal edges pass: rectangle(5, 5, 6, 20) has left and right
    // both at 5 and is drawn as one column.
    if (l > r || t > b)
        return;
    usePenAndBrush(*p);
    p->drawRect(QRectF(l, t, r - l, b - t));
}

void MapPicture::ellipse(long left, long top, long right, long bottom)
{
    const VectorStateReset vectorStateReset;
    QPainter* p = painter();
    if (!p)
        return;
    const QRectF box = gdiBox(left, top, right, bottom);
    const QRectF guard = guardRect(image_.width(), image_.height(), drawWidth());
    // Compared edge by edge: a box one pixel wide has width 0 here and is
    // still drawn, as a line.
    if (box.left() >= guard.left() && box.right() <= guard.right() && box.top() >= guard.top() &&
        box.bottom() <= guard.bottom()) {
        usePenAndBrush(*p);
        p->drawEllipse(box);
        return;
    }
    if (box.right() < 0 || box.bottom() < 0 || box.left() > image_.width() || box.top() > image_.height())
        return;
    // Too large for the painter: drawn as a fine polygon cut to the guard.
    constexpr int steps = 4096;
    QPolygonF ring;
    ring.reserve(steps);
    const QPointF centre = box.center();
    for (int i = 0; i < steps; ++i) {
        // The angles go once around the centre: step 0 is the rightmost point and, as y grows
        // downwards, step 1024 the lowest. The ring is cut before drawing, so the painter gets no
        // far points.
        const double a = 2 * std::numbers::pi * i / steps;
        ring << QPointF(centre.x() + box.width() / 2 * std::cos(a), centre.y() + box.height() / 2 * std::sin(a));
    }
    const QPolygonF cut = clipRing(ring, guard);
    if (cut.size() < 2)
        return;
    usePenAndBrush(*p);
    p->drawPolygon(cut, Qt::OddEvenFill);
}

void MapPicture::printText(const std::string& text, bool lineEnd)
{
    const VectorStateReset vectorStateReset;
    const QFont font = currentFont();
    const QFontMetrics metrics(font);
    const QStringList lines = textLines(text);
    const double x = currentX();
    const double y = currentY();
    const QRectF guard = guardRect(image_.width(), image_.height(), 1);
    QPainter* p = painter();
    // Text whose starting point lies outside the guard is not painted, but the current position
    // below still moves as though it were.
    if (p && inside(guard, x, y)) {
        p->setFont(font);
        p->setPen(QPen(toQColor(foreColor())));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const int width = metrics.horizontalAdvance(lines[i]);
            const double left = textAlign() == TextAlign::Center ? x - width / 2.0 : x;
            const double top = y + static_cast<double>(i) * metrics.height();
            // drawText expects the baseline, so the ascent is added to the top of the line.
            // Centred text starts half its own width left of x, line by line: x 50 and width 21
            // give 39.5, rounded to 40.
            p->drawText(
                QPoint(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)) + metrics.ascent()),
                lines[i]);
        }
    }
    if (lineEnd) {
        // A line end returns to x 0 below the last line; otherwise the position stays on the last
        // line, after its text. With two lines of height 13 from y 10, that is y 36 against y 23.
        setCurrentX(0);
        setCurrentY(static_cast<float>(y + static_cast<double>(lines.size()) * metrics.height()));
    } else {
        setCurrentX(static_cast<float>(x + metrics.horizontalAdvance(lines.last())));
        setCurrentY(static_cast<float>(y + static_cast<double>(lines.size() - 1) * metrics.height()));
    }
}

long MapPicture::textWidth(const std::string& text)
{
    const VectorStateReset vectorStateReset;
    const QFontMetrics metrics(currentFont());
    // Several lines measure as wide as the widest of them.
    long widest = 0;
    for (const QString& line : textLines(text))
        widest = std::max(widest, static_cast<long>(metrics.horizontalAdvance(line)));
    return widest;
}

long MapPicture::textHeight(const std::string& text)
{
    const VectorStateReset vectorStateReset;
    const QFontMetrics metrics(currentFont());
    return static_cast<long>(textLines(text).size()) * metrics.height();
}

CanvasPicturePtr MapPicture::loadPicture(const std::string& path)
{
    const VectorStateReset vectorStateReset;
    QImage picture(QString::fromStdString(path));
    if (picture.isNull())
        return nullptr;
    return std::make_shared<QtCanvasPicture>(std::move(picture));
}

void MapPicture::drawPicture(const CanvasPicturePtr& picture, long x, long y, long width, long height)
{
    const VectorStateReset vectorStateReset;
    // A null pointer and a picture of another class both give a null source here and draw nothing.
    const auto* source = dynamic_cast<const QtCanvasPicture*>(picture.get());
    if (!source || source->image.isNull() || width == 0 || height == 0)
        return;
    const QRectF target =
        QRectF(static_cast<double>(x), static_cast<double>(y), static_cast<double>(width), static_cast<double>(height))
            .normalized();
    // Only the part that lands on the picture goes to the painter, with the
    // matching part of the source, so a far corner never reaches it.
    const QRectF visible = target.intersected(QRectF(image_.rect()));
    if (visible.isEmpty())
        return;
    QPainter* p = painter();
    if (!p)
        return;
    // A negative size mirrors the source along that axis, while the normalized target covers the
    // same area: x 100 with width -40 spans 60 to 100.
    const QImage mirrored = source->image.mirrored(width < 0, height < 0);
    const double sx = mirrored.width() / target.width();
    const double sy = mirrored.height() / target.height();
    // The visible part is carried back to source pixels. With a target from -20 to 20 and a source
    // 80 wide, the scale is 2, so the visible 0 to 20 takes source columns 40 to 80.
    const QRectF from((visible.left() - target.left()) * sx, (visible.top() - target.top()) * sy, visible.width() * sx,
                      visible.height() * sy);
    p->drawImage(visible, mirrored, from);
}

void MapPicture::refresh()
{
    if (refreshHandler_)
        refreshHandler_();
}

void MapPicture::resize(int width, int height)
{
    const VectorStateReset vectorStateReset;
    width = std::max(width, 0);
    height = std::max(height, 0);
    // The same size returns early, so the pixels and an open painter stay as they are.
    if (!image_.isNull() && image_.width() == width && image_.height() == height)
        return;
    endPainting();
    // RGB32 means four bytes a pixel, which replacePixels counts on. A size of 0 gives a null
    // image, and the old pixels are then gone.
    QImage resized(width, height, QImage::Format_RGB32);
    if (!resized.isNull()) {
        resized.fill(toQColor(backColor()));
        if (!image_.isNull()) {
            QPainter copy(&resized);
            copy.drawImage(0, 0, image_);
        }
    }
    image_ = std::move(resized);
    // These copies must change together with image_, as stampPolygon places and writes by them.
    imageWidth_ = image_.width();
    imageHeight_ = image_.height();
    imageStride_ = image_.bytesPerLine();
}

const QImage& MapPicture::image()
{
    const VectorStateReset vectorStateReset;
    // The reference shows later drawing too; a caller that needs a fixed state has to copy, as
    // KeptPicture::keep does.
    endPainting();
    return image_;
}

bool MapPicture::replacePixels(const QImage& picture)
{
    const VectorStateReset vectorStateReset;
    if (image_.isNull() || picture.size() != image_.size() || picture.format() != image_.format())
        return false;
    endPainting();
    const auto rowBytes = static_cast<std::size_t>(image_.width()) * 4;
    // Copying row by row keeps image_'s own buffer, so the stored row length still holds. A
    // picture 300 wide copies 1200 bytes a row.
    for (int y = 0; y < image_.height(); ++y)
        std::memcpy(image_.scanLine(y), picture.constScanLine(y), rowBytes);
    return true;
}

bool MapPicture::saveBitmap(const QString& path, QString* error)
{
    const VectorStateReset vectorStateReset;
    endPainting();
    // Encoded in memory first, so that a disk that refuses the bytes is
    // reported in the system's words, not the encoder's.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image_.isNull() || !image_.save(&buffer, "BMP")) {
        // The null test comes first above, so save is not tried on an empty picture, which gets
        // its own message here.
        if (error)
            *error = image_.isNull() ? QStringLiteral("The picture is empty") : buffer.errorString();
        return false;
    }
    return saveWhole(path, bytes, error);
}

void MapPicture::setRefreshHandler(std::function<void()> handler)
{
    // The handler is kept until it is replaced, so whatever it refers to must live as long; an
    // empty one makes refresh do nothing.
    refreshHandler_ = std::move(handler);
}
