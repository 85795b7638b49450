#pragma once

#include "TrackDataBase.h"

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
    float litrosH();

    // TrackData. caudal is the flow in litres per minute.
    float caudal() override { return caudal_; }
    void setCaudal(float value) override { caudal_ = value; }
    // Through the legend's colour scale when it is shown, by litres per hectare
    // or per minute as the main window chose; else the applied or unapplied colour.
    long color() override;
    std::string resumen() override;
    // "Caudal", "Velocidad", "AnchoLabor", "LitrosHectarea", all Single cells.
    int getColumnCount() override;
    std::string getColumnNname(int index) override;
    long getColumnNtype(int index) override;
    Cell getCell(int col) override;

private:
    float caudal_ = 0;
};
