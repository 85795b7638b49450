#pragma once

#include "platform/ProgramFont.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <vector>

class QPainter;

// The drawing surface of the printed page: a painter open on the printer or on
// the preview's picture, addressed in twips (1/1440 inch) whatever the
// device's resolution, with the state of a picture box: current position,
// font, fore colour and pen width. The preview and the printer receive the
// very same calls, so the preview shows what is printed.
//
// Texts go down from the current position: printing one draws it with its top
// at CurrentY and moves the position to the start of the next line. The
// symbol font of the north arrow is drawn by the program itself (NorthArrow),
// so a page prints the same on every machine.
class PrintSurface {
public:
    // The font the page asks for the north arrow.
    static constexpr const char* NorthFontName = "ESRI North";
    // Pen widths count in screen pixels of the preview, so a frame is as
    // heavy on paper as on the screen.
    static constexpr int TwipsPerPenPixel = 15;

    explicit PrintSurface(QPainter& painter);

    float CurrentX = 0;
    float CurrentY = 0;
    QString FontName = ProgramFont::family();
    double FontSize = 8.25;
    bool FontBold = false;
    bool FontItalic = false;
    bool FontUnderline = false;
    // Red + 256 green + 65536 blue.
    long ForeColor = 0;
    int DrawWidth = 1;

    // Width of the widest line and height of all lines of text (lines end in
    // CR LF), twips, in the current font.
    float TextWidth(const QString& text) const;
    float TextHeight(const QString& text) const;
    void print(const QString& text);
    void line(float x1, float y1, float x2, float y2);
    void paintPicture(const QImage& picture, float x, float y, float width, float height);

    // What was drawn, in twips, in order: the page's own account of itself.
    struct Drawn {
        enum Kind { Text, Line, Picture } kind;
        QString text;         // the text printed; empty for lines and pictures
        float x1, y1, x2, y2; // a line's ends; a text's or picture's box
        long color;
        bool bold;
    };
    std::vector<Drawn> drawn;

    // Device units per twip.
    double unitsPerTwipX() const { return perTwipX_; }
    double unitsPerTwipY() const { return perTwipY_; }

private:
    QFont font() const;
    bool northFont() const;
    // The box of the north arrow in the current size: em high, 0.7 em wide.
    float northWidth() const;
    float northHeight() const;

    QPainter& painter_;
    double perTwipX_;
    double perTwipY_;
};
