#pragma once

#include "model/CoordFunctions.h"

// Puts the map view the graphics draw with: the picture's lower-left corner at
// longitude west, latitude south, scale metres per pixel, and a picture of
// width x height pixels.
inline void setMapView(double west, double south, float scale, long width, long height)
{
    CoordFunctions::g_scaleX = scale;
    CoordFunctions::g_scaleY = scale;
    CoordFunctions::g_viewWestLon = west;
    CoordFunctions::g_viewSouthLat = south;
    CoordFunctions::g_viewWidthM = scale * static_cast<float>(width);
    CoordFunctions::g_viewHeightM = scale * static_cast<float>(height);
    CoordFunctions::g_pictureHeight = static_cast<double>(height);
}

// Keeps the map view as it was when made and puts it back when it goes, for
// fixtures that set a view of their own.
class ScopedMapView {
public:
    ScopedMapView()
        : scaleX_(CoordFunctions::g_scaleX), scaleY_(CoordFunctions::g_scaleY),
          west_(CoordFunctions::g_viewWestLon), south_(CoordFunctions::g_viewSouthLat),
          widthM_(CoordFunctions::g_viewWidthM), heightM_(CoordFunctions::g_viewHeightM),
          pictureHeight_(CoordFunctions::g_pictureHeight)
    {
    }
    ~ScopedMapView()
    {
        CoordFunctions::g_scaleX = scaleX_;
        CoordFunctions::g_scaleY = scaleY_;
        CoordFunctions::g_viewWestLon = west_;
        CoordFunctions::g_viewSouthLat = south_;
        CoordFunctions::g_viewWidthM = widthM_;
        CoordFunctions::g_viewHeightM = heightM_;
        CoordFunctions::g_pictureHeight = pictureHeight_;
    }
    ScopedMapView(const ScopedMapView&) = delete;
    ScopedMapView& operator=(const ScopedMapView&) = delete;

private:
    float scaleX_, scaleY_;
    double west_, south_;
    float widthM_, heightM_;
    double pictureHeight_;
};
