/*
 * Draws the arrow with plain painter shapes and holds the two north arrow settings. The drawing
 * does not read those settings: the caller passes the code, whose remainder by four picks the
 * shape. All measures are fractions of the box, so the arrow stretches with it.
 */
#include "NorthArrow.h"

#include "platform/ProgramFont.h"

#include <QFont>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>

namespace PrintSettings {

std::string northGlyph;
int northSize = 0;

} // namespace PrintSettings

namespace NorthArrow {

void draw(QPainter& painter, const QRectF& box, unsigned code, const QColor& color)
{
    if (box.width() <= 0 || box.height() <= 0)
        return;
    // Paired with the restore at the end, so the caller's pen, brush, font and hints survive; a
    // return added in between would break the pair.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double w = box.width();
    const double h = box.height();
    const double cx = box.center().x();
    // The upper third holds the "N", the arrow the rest.
    const QRectF letter(box.left(), box.top(), w, h * 0.34);
    const double top = box.top() + h * 0.36;
    const double bottom = box.bottom();

    QPen pen(color);
    // 5 % of the width, but at least 1, so that a narrow box still gets a visible stroke.
    pen.setWidthF(std::max(1.0, w * 0.05));
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);

    // Neighbouring codes differ in their remainder, so each single step changes the shape: 33
    // gives case 1, 34 gives case 2.
    switch (code % 4) {
    case 0: { // a plain filled wedge
        painter.setBrush(color);
        painter.drawPolygon(QPolygonF({QPointF(cx, top), QPointF(box.left() + w * 0.18, bottom),
                                       QPointF(cx, bottom - h * 0.14), QPointF(box.right() - w * 0.18, bottom)}));
        break;
    }
    case 1: { // a wedge with its left half filled
        const QPointF tip(cx, top), left(box.left() + w * 0.18, bottom), right(box.right() - w * 0.18, bottom),
            notch(cx, bottom - h * 0.14);
        // The whole outline goes first without a fill; the filled left half then covers its side
        // and leaves the right one open.
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(QPolygonF({tip, left, notch, right}));
        painter.setBrush(color);
        painter.drawPolygon(QPolygonF({tip, left, notch}));
        break;
    }
    case 2: { // a shaft with its head
        painter.setBrush(color);
        // The shaft starts inside the head, which reaches down to 0.25 h, so no gap shows between
        // them.
        painter.drawLine(QPointF(cx, top + h * 0.15), QPointF(cx, bottom));
        painter.drawPolygon(QPolygonF({QPointF(cx, top), QPointF(box.left() + w * 0.2, top + h * 0.25),
                                       QPointF(box.right() - w * 0.2, top + h * 0.25)}));
        break;
    }
    default: { // a compass point, north half filled
        const double mid = (top + bottom) / 2;
        const QPointF n(cx, top), s(cx, bottom), e(box.right() - w * 0.12, mid), west(box.left() + w * 0.12, mid),
            c(cx, mid);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(QPolygonF({n, e, s, west}));
        // c lies on the line from e to west, so this fills just the triangle above the middle.
        painter.setBrush(color);
        painter.drawPolygon(QPolygonF({n, e, c, west}));
        break;
    }
    }

    QFont font(ProgramFont::family());
    font.setBold(true);
    // Qt takes only pixel sizes above 0, and a box 2 units high would truncate to 0.
    font.setPixelSize(std::max(1, int(letter.height())));
    painter.setFont(font);
    painter.drawText(letter, Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("N"));
    painter.restore();
}

} // namespace NorthArrow
