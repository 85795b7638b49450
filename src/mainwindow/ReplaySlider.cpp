/*
 * Clears the release flag, lets QSlider handle the press, then cancels its repeat if the release
 * arrived during that handling.
 */
#include "ReplaySlider.h"

#include <QMouseEvent>

ReplaySlider::ReplaySlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void ReplaySlider::mousePressEvent(QMouseEvent* event)
{
    released_ = false;
    QSlider::mousePressEvent(event);
    if (released_)
        setRepeatAction(SliderNoAction);
}

void ReplaySlider::mouseReleaseEvent(QMouseEvent* event)
{
    released_ = true;
    QSlider::mouseReleaseEvent(event);
}
