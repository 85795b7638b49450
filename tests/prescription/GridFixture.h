#pragma once

// Prescription grid files laid out field by field for the tests, and the
// fixture of the tests of the grids themselves.

#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingSettings.h"
#include "model/display/Exportable.h"
#include "model/display/MapCanvas.h"
#include "support/FakeSystemServices.h"
#include "support/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace GridFixture {

inline void putInt16(std::string& out, std::int16_t v)
{
    out.push_back(static_cast<char>(static_cast<std::uint16_t>(v) & 0xFF));
    out.push_back(static_cast<char>(static_cast<std::uint16_t>(v) >> 8));
}

inline void putInt32(std::string& out, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

inline void putSingle(std::string& out, float v)
{
    putInt32(out, std::bit_cast<std::int32_t>(v));
}

// A PRE grid of 3 columns and 2 rows of 20 m cells, one channel, its north-west
// corner at 33° 30' S, 58° 22.5' W, unless a test changes a field.
struct PreLayout {
    float latValue = 3330000; // 33° 30' S
    float lonValue = 5822500; // 58° 22.5' W
    std::int16_t cols = 3;
    std::int16_t rows = 2;
    std::int16_t width = 20;
    std::uint8_t channelByte = 0;
    std::vector<std::int16_t> doses = {0, 10, 20, 10, 0, 30};
    std::vector<std::string> labels = {
        "[LATITUD] = ", "[LONGITUD] = ", "[ANCHO] = ", "[ALTO] = ", "[CUADRADO] = ", "[LAT] = ", "[LONG] = "};
};

// The bytes of a PRE file.
inline std::string preBytes(const PreLayout& s)
{
    std::string b;
    b += s.labels[0];
    putSingle(b, s.latValue);
    b += s.labels[1];
    putSingle(b, s.lonValue);
    b += s.labels[2];
    putInt16(b, s.cols);
    b += s.labels[3];
    putInt16(b, s.rows);
    b += s.labels[4];
    putInt16(b, s.width);
    b += s.labels[5];
    putInt16(b, 1855);
    b += s.labels[6];
    putInt16(b, 1547);
    b.append(3, '\0');
    b.push_back(static_cast<char>(s.channelByte));
    for (std::int16_t d : s.doses)
        putInt16(b, d);
    return b;
}

// The corners of the square of cell, in the order the exports take them,
// against the longitude and latitude of each.
inline void expectCellSquare(ExportablePolygon& grid, long cell, const double (&expected)[4][2])
{
    for (int i = 0; i < 4; ++i) {
        double x = 0, y = 0;
        grid.polygonNpoint(cell, i, x, y);
        EXPECT_NEAR(x, expected[i][0], 1e-9) << i;
        EXPECT_NEAR(y, expected[i][1], 1e-9) << i;
    }
}

} // namespace GridFixture

// The tests of a grid read the doses with a point for decimal mark and fill
// dose 0 with a white map background; each leaves no view and no picture.
class GridGraphicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        services.fake.separator = ".";
        DrawingSettings::mapBackcolor = "16777215";
    }
    void TearDown() override
    {
        CoordFunctions::g_scaleX = 0;
        setMapCanvas(nullptr);
    }
    // A view of scale metres per pixel whose lower-left corner lies at (west,
    // south), on a picture 600 pixels high that records what is drawn.
    void viewFrom(double west, double south, float scale)
    {
        CoordFunctions::g_scaleX = scale;
        CoordFunctions::g_scaleY = scale;
        CoordFunctions::g_viewWestLon = west;
        CoordFunctions::g_viewSouthLat = south;
        CoordFunctions::g_pictureHeight = 600;
        setMapCanvas(&canvas);
    }
    ScopedFakeSystemServices services;
    RecordingCanvas canvas;
};
