#pragma once

#include <QSlider>

class QMouseEvent;

// The replay's position slider. A click on its track moves it by a page, and
// the jump that the move starts runs inside the click, yielding to the event
// loop; so the button is often up again before the slider arms its repeat for
// a held button, which would then page on by itself, after a Stop too, until
// it reached the clicked point. A repeat armed after the release is dropped.
class ReplaySlider : public QSlider {
public:
    explicit ReplaySlider(QWidget* parent = nullptr);

    // Whether the slider pages on by itself, as it does while the button is held on its track.
    bool repeating() const { return repeatAction() != SliderNoAction; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool released_ = false;
};
