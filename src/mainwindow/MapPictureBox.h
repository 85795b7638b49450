#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>

class MapPicture;

// The widget that shows the main window's map picture, with the light shapes
// that lie over it: the scale bar and its end marks, the ruler line, the zoom
// rectangle and the vertex marker. Its mouse events go to the window's
// handlers with the buttons as the window reads them (1 left, 2 right,
// 4 middle; held buttons summed while moving) and the shift keys (1 shift,
// 2 ctrl, 4 alt).
//
// Normally the screen shows the picture as drawn ("persistent" drawing). A
// pan drag turns that off and paints copies of a snapshot on the screen
// alone; turning it on again shows the picture once more.
class MapPictureBox : public QWidget {
    Q_OBJECT

public:
    // A line over the picture; colours are red + 256 green + 65536 blue.
    struct LineShape {
        int x1 = 0;
        int y1 = 0;
        int x2 = 0;
        int y2 = 0;
        bool visible = true;
        long borderColor = 0;
        int borderWidth = 1;
    };
    // A rectangle outline over the picture.
    struct RectShape {
        QRect rect;
        bool visible = false;
        long borderColor = 0;
    };

    MapPictureBox(MapPicture& picture, QWidget* parent = nullptr);

    MapPicture& picture() { return picture_; }

    LineShape EscalaShow;
    LineShape EscLine1;
    LineShape EscLine2;
    LineShape Ruler;
    RectShape selector;
    RectShape vertex;

    bool persistent() const { return persistent_; }
    void setPersistent(bool on);
    // Screen-only drawing while the drawing is not persistent.
    void clearScreen();
    void paintOnScreen(const QImage& image, QPoint at);

    std::function<void(int button, int shift, float x, float y)> onMouseDown;
    std::function<void(int button, int shift, float x, float y)> onMouseMove;
    std::function<void(int button, int shift, float x, float y)> onMouseUp;
    // After the picture took the widget's new size.
    std::function<void()> onResized;

    static int buttonCode(Qt::MouseButton button);
    static int buttonsCode(Qt::MouseButtons buttons);
    static int shiftCode(Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    MapPicture& picture_;
    QImage screen_;
    bool persistent_ = true;
};
