/*
 * Paints one flat colour inside a black outline and reports a left click once the button is
 * released over it.
 */
#include "ColorSwatch.h"

#include "platform/MapPicture.h"

#include <QMouseEvent>
#include <QPainter>

ColorSwatch::ColorSwatch(QWidget* parent, long fillColor) : QWidget(parent), fillColor_(fillColor) {}

void ColorSwatch::setFillColor(long color)
{
    if (color == fillColor_)
        return;
    fillColor_ = color;
    update();
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), MapPicture::toQColor(fillColor_));
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ColorSwatch::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that slides off the swatch before the release therefore emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}
