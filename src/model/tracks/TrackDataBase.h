#pragma once

#include "model/tracks/TrackData.h"

#include <string>

// What the point records of every kind of machine share: the working width
// they hold, and how their info texts show a number and end a line.
class TrackDataBase : public TrackData {
public:
    float trocha() const override { return trocha_; }
    void setTrocha(float value) override { trocha_ = value; }

protected:
    static constexpr const char* CrLf = "\r\n";
    // Rounded to its significant digits, as the info texts show figures.
    static std::string shown(double x);

    float trocha_ = 0;
};
