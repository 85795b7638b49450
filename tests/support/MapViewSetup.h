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
