#pragma once

// The track tests' records, positions and picture: an 800 x 600 view whose
// lower-left corner is at 58 W, 34 S, and tracks along it.

#include "model/tracks/GphTrack.h"
#include "model/geometry/BoundingBox.h"
#include "model/display/ColorScale.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingSettings.h"
#include "model/display/MapCanvas.h"
#include "model/display/OrvAlarmas.h"
#include "model/tracks/TrackDataRPT.h"
#include "model/tracks/TrackDataSkv.h"
#include "model/numbers/Vb.h"

#include "MapViewSetup.h"
#include "FakeMapState.h"
#include "FakeSystemServices.h"
#include "RecordingCanvas.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace gphTrackTest {

inline constexpr double M = 111320;
inline constexpr double Pi = 3.14159265358979;
inline constexpr double W = -58.0;
inline constexpr double S = -34.0;
inline constexpr long Green = 0x00FF00;
inline constexpr long Red = 0x0000FF;

// A record of fixed rate, width and colour that counts how often the drawing
// asks for its rate.
class TestRecord : public TrackData {
public:
    TestRecord(float rate, float width, long colour = Green) : rate_(rate), width_(width), colour_(colour) {}
    float caudal() const override
    {
        ++rateReads;
        return rate_;
    }
    void setCaudal(float) override {}
    float trocha() const override { return width_; }
    void setTrocha(float value) override { width_ = value; }
    long color() const override { return colour_; }
    std::string resumen() const override { return "rate " + std::to_string(static_cast<int>(rate_)); }
    int getColumnCount() const override { return 2; }
    std::string getColumnNname(int index) const override { return index == 0 ? "Rate" : index == 1 ? "Width" : ""; }
    long getColumnNtype(int) const override { return 1; }
    Cell getCell(int col) const override { return col == 0 ? Cell(rate_) : Cell(width_); }

    // The redraw reads the records on several threads.
    static inline std::atomic<long> rateReads = 0;

private:
    float rate_;
    float width_;
    long colour_;
};

inline std::shared_ptr<TestRecord> record(float rate = 100, float width = 20, long colour = Green)
{
    return std::make_shared<TestRecord>(rate, width, colour);
}

// A position east and north of the view's south-west corner, in metres.
inline GeoPoint at(double east, double north)
{
    const double lat = S + north / M;
    return {W + east / (M * std::cos(lat * Pi / 180)), lat};
}

inline double lonStretch(double lat)
{
    return 1 / std::cos(lat * Pi / 180);
}

// An 800 x 600 picture whose lower-left corner is at 58 W, 34 S, the drawing
// flags and colours at known values, and a recording map picture.
class GphTrackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setView(10);
        DrawingSettings::g_drawAll = true;
        DrawingSettings::g_drawDotted = false;
        DrawingSettings::g_drawBorders = false;
        DrawingSettings::mapForecolor = std::to_string(Red);
        setMapCanvas(&canvas);
        TestRecord::rateReads = 0;
    }
    void TearDown() override
    {
        setMapCanvas(nullptr);
        DrawingSettings::g_drawAll = true;
        DrawingSettings::g_drawDotted = false;
        DrawingSettings::g_drawBorders = false;
        DrawingSettings::mapForecolor = "0";
    }

    static void setView(float scale, double west = W, double south = S) { setMapView(west, south, scale, 800, 600); }

    static std::vector<CanvasPoint> screen(const std::vector<GeoPoint>& pts)
    {
        std::vector<CanvasPoint> out;
        for (const GeoPoint& p : pts) {
            std::int32_t x = 0, y = 0;
            CoordFunctions::worldToScreen(p.lon, p.lat, x, y);
            out.push_back({x, y});
        }
        return out;
    }

    // The corners of the piece from point i to point j at the width of record i.
    static std::vector<CanvasPoint> piece(const GphTrack& t, long i, long j)
    {
        const float w = t.records()[static_cast<std::size_t>(i)]->trocha();
        const EdgePair ei = t.swathEdges(i, w), ej = t.swathEdges(j, w);
        return screen({ei.a, ej.a, ej.b, ei.b});
    }

    ScopedFakeSystemServices services;
    RecordingCanvas canvas{800, 600};
};

inline GphTrack eastwardTrack(int points, double spacing, double north = 3000, double startEast = 100)
{
    GphTrack t;
    for (int k = 0; k < points; ++k) {
        const GeoPoint p = at(startEast + k * spacing, north);
        t.addPoint(p.lon, p.lat, record());
    }
    return t;
}

} // namespace gphTrackTest
