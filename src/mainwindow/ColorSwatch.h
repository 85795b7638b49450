#pragma once

#include <QWidget>

// A filled rectangle with a thin black outline: the legend's fixed colour
// swatches and the error swatch. The colour is kept as the settings keep
// colours, red + 256 green + 65536 blue.
class ColorSwatch : public QWidget {
    Q_OBJECT

public:
    explicit ColorSwatch(QWidget* parent = nullptr, long fillColor = 0xFFFFFF);

    long fillColor() const { return fillColor_; }
    void setFillColor(long color);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    long fillColor_;
};
