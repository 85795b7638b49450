/*
 * Shows a MapPicture in a widget and hands mouse and size events to whichever callbacks are set.
 * While persistent_ is on it paints the picture's own image; while it is off it paints screen_,
 * which clearScreen and paintOnScreen fill. The line and rectangle shapes are drawn on top at each
 * paint and enter neither image, so moving one needs only a repaint.
 */
#include "MapPictureBox.h"

#include "model/geometry/CoordFunctions.h"
#include "platform/MapPicture.h"

#include <QMouseEvent>
#include <QPainter>

MapPictureBox::MapPictureBox(MapPicture& picture, QWidget* parent) : QWidget(parent), picture_(picture)
{
    // Without tracking, Qt sends moves only while a button is held.
    setMouseTracking(true);
    // Qt then leaves the background uncleared, so paintEvent must cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    picture_.setRefreshHandler([this] { update(); });
}

void MapPictureBox::setPersistent(bool on)
{
    if (on == persistent_)
        return;
    persistent_ = on;
    // Starting from a copy of the picture keeps the display unchanged at the switch; later drawing
    // into the picture no longer shows.
    if (!on)
        screen_ = picture_.image().copy();
    update();
}

void MapPictureBox::clearScreen()
{
    if (screen_.size() != size())
        screen_ = QImage(size(), QImage::Format_RGB32);
    screen_.fill(MapPicture::toQColor(picture_.backColor()));
    update();
}

void MapPictureBox::paintOnScreen(const QImage& image, QPoint at)
{
    if (screen_.isNull())
        clearScreen();
    QPainter p(&screen_);
    p.drawImage(at, image);
    update();
}

int MapPictureBox::buttonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

// Adds up the buttons held: left and right together give 3. A press or release reports just the
// one button that changed, through buttonCode.
int MapPictureBox::buttonsCode(Qt::MouseButtons buttons)
{
    return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) |
           (buttons & Qt::MiddleButton ? 4 : 0);
}

int MapPictureBox::shiftCode(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

void MapPictureBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), MapPicture::toQColor(picture_.backColor()));
    p.drawImage(0, 0, persistent_ || screen_.isNull() ? picture_.image() : screen_);

    auto drawLine = [&p](const LineShape& l) {
        if (!l.visible)
            return;
        QPen pen(MapPicture::toQColor(l.borderColor));
        pen.setWidth(l.borderWidth);
        p.setPen(pen);
        p.drawLine(l.x1, l.y1, l.x2, l.y2);
    };
    drawLine(EscalaShow);
    drawLine(EscLine1);
    drawLine(EscLine2);
    drawLine(Ruler);

    auto drawRect = [&p](const RectShape& r, Qt::PenStyle style) {
        if (!r.visible)
            return;
        QPen pen(MapPicture::toQColor(r.borderColor));
        pen.setStyle(style);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A pen one wide draws one pixel beyond the width and height, so both shrink by 1 to keep
        // the frame inside r.rect.
        p.drawRect(r.rect.adjusted(0, 0, -1, -1));
    };
    drawRect(selector, Qt::DashLine);
    drawRect(vertex, Qt::SolidLine);
}

void MapPictureBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The picture and the shared height take the new size before onResized runs, so its handler
    // can redraw at once. Without persistence, what was painted on screen_ is lost here.
    picture_.resize(width(), height());
    CoordFunctions::g_pictureHeight = height();
    if (!persistent_)
        clearScreen();
    if (onResized)
        onResized();
}

void MapPictureBox::mousePressEvent(QMouseEvent* event)
{
    if (onMouseDown)
        onMouseDown(buttonCode(event->button()), shiftCode(event->modifiers()), float(event->position().x()),
                    float(event->position().y()));
}

void MapPictureBox::mouseMoveEvent(QMouseEvent* event)
{
    if (onMouseMove)
        onMouseMove(buttonsCode(event->buttons()), shiftCode(event->modifiers()), float(event->position().x()),
                    float(event->position().y()));
}

void MapPictureBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (onMouseUp)
        onMouseUp(buttonCode(event->button()), shiftCode(event->modifiers()), float(event->position().x()),
                  float(event->position().y()));
}
