#pragma once

#include "model/tracks/TrackDataBase.h"

#include <string>

// The record of one point of an aerial tracker's track: the sprayer's flow,
// the aircraft's speed, the working width and the tracker's serial.
//
// The flow and the working width are the TrackData properties caudal() /
// setCaudal() and trocha() / setTrocha().
class TrackDataSkv : public TrackDataBase {
public:
    float velocidad = 0;     // km/h
    std::string nroSerieSKV; // serial of the tracker, from the track file's header
    std::string archivoSKV;  // the track file the point came from

    // Litres per hectare from the flow per minute, the speed and the width.
    float litrosH() const;

    // TrackData. caudal is the flow in litres per minute.
    float caudal() const override { return caudal_; }
    void setCaudal(float value) override { caudal_ = value; }
    // Through the legend's colour scale when it is shown, by litres per hectare
    // or per minute as the main window chose; else the applied or unapplied colour.
    long color() const override;
    std::string resumen() const override;
    // "Caudal", "Velocidad", "AnchoLabor", "LitrosHectarea", all Single cells.
    int getColumnCount() const override;
    std::string getColumnNname(int index) const override;
    long getColumnNtype(int index) const override;
    Cell getCell(int col) const override;

private:
    float caudal_ = 0;
};
