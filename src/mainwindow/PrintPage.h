#pragma once

// The printed page: the main window's map picture with its scale bar and
// arrows, the summary list and the legend, laid out by the page renderer and
// shown in the print preview window (FrmPrev).

class QPainter;
class QWidget;

namespace PrintPage {

// FrmPrev::Preview: renders the page into the preview and shows the preview
// window modal over owner; returns when it closes.
void preview(QWidget* owner);

// FrmPrev::doThePrint: draws the page on destino, a painter open on the
// printer or on the preview's picture; the caller ends the painter.
void doThePrint(QPainter& destino);

} // namespace PrintPage
