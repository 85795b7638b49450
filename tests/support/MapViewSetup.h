#pragma once

#include "RecordingCanvas.h"

#include "model/geometry/CoordFunctions.h"
#include "model/geometry/GeoPoint.h"
#include "model/display/MapCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

// The point east metres east and north metres north of (west, south), the
// longitude's metres taken at the point's own latitude.
inline GeoPoint metresFrom(double west, double south, double east, double north)
{
    constexpr double MetresPerDegree = 111320;
    const double lat = south + north / MetresPerDegree;
    return {west + east / (MetresPerDegree * std::cos(lat * 3.14159265358979 / 180)), lat};
}

// Keeps the map view as it was when made and puts it back when it goes, for
// fixtures that set a view of their own.
class ScopedMapView {
public:
    ScopedMapView()
        : scaleX_(CoordFunctions::g_scaleX), scaleY_(CoordFunctions::g_scaleY), west_(CoordFunctions::g_viewWestLon),
          south_(CoordFunctions::g_viewSouthLat), widthM_(CoordFunctions::g_viewWidthM),
          heightM_(CoordFunctions::g_viewHeightM), pictureHeight_(CoordFunctions::g_pictureHeight)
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

// A fixture of the drawing tests of the graphics: a view of one metre per
// pixel with its lower-left corner at (0, 0) on a picture pictureHeight pixels
// high, a recording map picture installed, the map colours given set, and
// those and the ones a test sets with setColour put back afterwards, the view
// too.
class RecordingMapTest : public ::testing::Test {
protected:
    using Colours = std::vector<std::pair<std::string*, const char*>>;
    explicit RecordingMapTest(Colours colours = {}, double pictureHeight = 600)
        : colours_(std::move(colours)), pictureHeight_(pictureHeight)
    {
    }

    void SetUp() override
    {
        CoordFunctions::g_scaleX = 1;
        CoordFunctions::g_scaleY = 1;
        CoordFunctions::g_viewWestLon = 0;
        CoordFunctions::g_viewSouthLat = 0;
        CoordFunctions::g_pictureHeight = pictureHeight_;
        setMapCanvas(&canvas);
        for (const auto& [setting, value] : colours_)
            setColour(*setting, value);
    }
    void TearDown() override
    {
        setMapCanvas(nullptr);
        for (auto it = savedColours_.rbegin(); it != savedColours_.rend(); ++it)
            *it->first = it->second;
    }

    void setColour(std::string& setting, const char* value)
    {
        savedColours_.emplace_back(&setting, setting);
        setting = value;
    }

    // The pixel of a map point in the view.
    static CanvasPoint pixel(double lon, double lat)
    {
        std::int32_t x = 0, y = 0;
        CoordFunctions::worldToScreen(lon, lat, x, y);
        return {x, y};
    }

    ScopedMapView view;
    RecordingCanvas canvas;

private:
    Colours colours_;
    double pictureHeight_;
    std::vector<std::pair<std::string*, std::string>> savedColours_;
};
