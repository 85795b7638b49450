/*
 * Draws text, lines and pictures given in twips by scaling them to device units, and records in
 * drawn what it drew. The scale is read from the painter's device once, at construction, so the
 * painter must already be open on its device. Text takes one of two routes: the north font goes
 * character by character to NorthArrow, other fonts through Qt. Measuring and printing split lines
 * and build fonts the same way, so TextWidth and TextHeight match what print covers.
 */
#include "PrintSurface.h"

#include "NorthArrow.h"
#include "platform/MapPicture.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QStringList>

#include <algorithm>

namespace {

// Only CR LF separates lines; a lone LF does not. Empty text yields one empty line, so it still
// has the height of a line.
QStringList linesOf(const QString& text)
{
    return text.split(QStringLiteral("\r\n"));
}

} // namespace

// Without a device the scale is that of 96 dpi, since 96 / 1440 = 1/15. At 600 dpi, 1440 twips
// become 600 units.
PrintSurface::PrintSurface(QPainter& painter)
    : painter_(painter), perTwipX_(painter.device() ? painter.device()->logicalDpiX() / 1440.0 : 1.0 / 15),
      perTwipY_(painter.device() ? painter.device()->logicalDpiY() / 1440.0 : 1.0 / 15)
{
}

QFont PrintSurface::font() const
{
    QFont f(FontName);
    // Qt accepts only point sizes above zero.
    f.setPointSizeF(FontSize > 0 ? FontSize : 1);
    f.setBold(FontBold);
    f.setItalic(FontItalic);
    f.setUnderline(FontUnderline);
    return f;
}

bool PrintSurface::northFont() const
{
    return FontName == QLatin1String(NorthFontName);
}

float PrintSurface::northHeight() const
{
    // A point is 20 twips: size 12 gives a box 240 high and 168 wide.
    return float(FontSize * 20);
}

float PrintSurface::northWidth() const
{
    return float(FontSize * 20 * 0.7);
}

float PrintSurface::TextWidth(const QString& text) const
{
    double widest = 0;
    if (northFont()) {
        for (const QString& l : linesOf(text))
            widest = std::max(widest, double(northWidth()) * double(l.size()));
        return float(widest);
    }
    // Metrics made for the device come in its units, hence the division back to twips.
    const QFontMetricsF metrics(font(), painter_.device());
    for (const QString& l : linesOf(text))
        widest = std::max(widest, metrics.horizontalAdvance(l));
    return float(widest / perTwipX_);
}

float PrintSurface::TextHeight(const QString& text) const
{
    const auto lines = double(linesOf(text).size());
    if (northFont())
        return float(lines * northHeight());
    const QFontMetricsF metrics(font(), painter_.device());
    return float(lines * metrics.height() / perTwipY_);
}

void PrintSurface::print(const QString& text)
{
    const QColor color = MapPicture::toQColor(ForeColor);
    const QStringList lines = linesOf(text);
    if (northFont()) {
        float y = CurrentY;
        for (const QString& l : lines) {
            float x = CurrentX;
            for (QChar c : l) {
                const QRectF box(x * perTwipX_, y * perTwipY_, northWidth() * perTwipX_, northHeight() * perTwipY_);
                NorthArrow::draw(painter_, box, c.unicode(), color);
                x += northWidth();
            }
            y += northHeight();
        }
    } else {
        painter_.save();
        painter_.setFont(font());
        painter_.setPen(color);
        const QFontMetricsF metrics(painter_.font(), painter_.device());
        double y = CurrentY * perTwipY_;
        for (const QString& l : lines) {
            // drawText places the baseline, so the ascent is added to keep the top of the line at
            // y.
            painter_.drawText(QPointF(CurrentX * perTwipX_, y + metrics.ascent()), l);
            y += metrics.height();
        }
        painter_.restore();
    }
    // Recorded before the position moves, because the box starts at the old one.
    drawn.push_back({Drawn::Text, text, CurrentX, CurrentY, CurrentX + TextWidth(text), CurrentY + TextHeight(text),
                     ForeColor, FontBold});
    CurrentY += TextHeight(text);
    CurrentX = 0;
}

void PrintSurface::line(float x1, float y1, float x2, float y2)
{
    painter_.save();
    QPen pen(MapPicture::toQColor(ForeColor));
    // Never thinner than one device unit; DrawWidth 2 at 600 dpi gives 2 * 15 * 600 / 1440 = 12.5.
    pen.setWidthF(std::max(1.0, DrawWidth * TwipsPerPenPixel * perTwipX_));
    painter_.setPen(pen);
    painter_.drawLine(QPointF(x1 * perTwipX_, y1 * perTwipY_), QPointF(x2 * perTwipX_, y2 * perTwipY_));
    painter_.restore();
    drawn.push_back({Drawn::Line, QString(), x1, y1, x2, y2, ForeColor, false});
}

void PrintSurface::paintPicture(const QImage& picture, float x, float y, float width, float height)
{
    if (picture.isNull())
        return;
    painter_.drawImage(QRectF(x * perTwipX_, y * perTwipY_, width * perTwipX_, height * perTwipY_), picture);
    drawn.push_back({Drawn::Picture, QString(), x, y, x + width, y + height, 0, false});
}
