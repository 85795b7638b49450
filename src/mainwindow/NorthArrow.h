#pragma once

// The north arrow of the printed page and of the print options. The page asks
// for the glyph of a symbol font of north arrows that is not part of the
// program; the program draws its own arrows instead: every glyph code gives
// one of a few plain arrows with an "N", so that stepping through the codes in
// the print options shows a change.

#include <QColor>
#include <QRectF>

#include <string>

class QPainter;

namespace PrintSettings {

// The north arrow's glyph: one character (UTF-8 text of a code from 33 to
// 218), "" before the print options chose one.
extern std::string northGlyph;
// The arrow's size step: printed at (northSize + 1) x 10 points.
extern int northSize;

} // namespace PrintSettings

namespace NorthArrow {

// Draws the arrow of glyph code in box, in colour.
void draw(QPainter& painter, const QRectF& box, unsigned code, const QColor& color);

} // namespace NorthArrow
