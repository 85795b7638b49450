#pragma once

// The map picture of the whole job as last drawn, with the key of what it was
// drawn from and the drawing state the drawing left, standing in for a
// redraw that would paint it again: zooming out to the whole job of a season
// copies it instead of drawing every track once more.

#include "model/display/DrawingKey.h"
#include "model/display/MapCanvas.h"

#include <QImage>

class MapPicture;

class KeptPicture {
public:
    // When key is the kept picture's, paints it over picture with the state
    // its drawing left and answers true.
    bool restore(const DrawingKey& key, MapPicture& picture);
    // Keeps what picture holds, drawn under key.
    void keep(DrawingKey key, MapPicture& picture);
    void forget();
    // Adds to key the picture's size and the drawing state a redraw starts from.
    static void addPicture(const MapPicture& picture, DrawingKey& key);
    // How many redraws it stood in for.
    long restores() const { return restores_; }
    // The plain switch of this speed device, off in the program: every redraw
    // draws, as though no picture were ever kept; the tests and the benchmark
    // set it to hold the copy to the drawing.
    static void setPlain(bool plain);
    static bool plain();

private:
    DrawingKey key_;
    QImage image_;
    CanvasState state_;
    long restores_ = 0;
};
