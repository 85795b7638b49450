/*
 * Checks a picture laid over the map between two geographic corners. loadPic takes the file and
 * the corners, sets the bound and reports whether the file is a picture; plot then turns the
 * corners into pixels and draws once. The recording canvas plays both parts: its list of pictures
 * decides which paths can be loaded, and its log shows where they were drawn.
 */
#include "model/files/GphRenderMap.h"

#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"

#include "BoxCheck.h"
#include "MapViewSetup.h"
#include "RecordingCanvas.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double W = -58.0;
constexpr double S = -34.0;

// The point east metres east and north metres north of the view's lower-left
// corner, at its own latitude: pixel (east / 10, 500 - north / 10).
GeoPoint at(double east, double north)
{
    return metresFrom(W, S, east, north);
}

// An 800 x 500 picture at 10 m per pixel with its lower-left corner at 58 W, 34 S.
class GphRenderMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setMapView(W, S, 10, 800, 500);
        // Only paths entered here load as pictures. The size of 64 by 32 differs from the sizes
        // drawn below, so the stretching comes from the corners alone.
        canvas.pictures["/maps/field.png"] = {64, 32};
    }
    RecordingCanvas canvas{800, 500};
    InstalledCanvas installed{canvas};
};

} // namespace

TEST_F(GphRenderMapTest, PictureIsStretchedFromTheNorthWestToTheSouthEastCorner)
{
    struct Case {
        GeoPoint first, second;
        CanvasPoint corner, size;
    };
    // corner is the pixel of the first point and size is the second pixel minus the first, sign
    // included. In the first row (100, 200) and (400, 400) give (300, 200); in the second (100,
    // 400) and (400, 200) give (300, -200), and the negative height turns the picture over.
    const Case cases[] = {
        {at(1000, 3000), at(4000, 1000), {100, 200}, {300, 200}},
        // a south-west corner in place of the north-west one: upside down
        {at(1000, 1000), at(4000, 3000), {100, 400}, {300, -200}},
        // corners swapped east-west: mirrored
        {at(4000, 3000), at(1000, 1000), {400, 200}, {-300, 200}},
    };
    for (const auto& c : cases) {
        // The canvas outlives each round, so old calls would spoil the counts of one below.
        canvas.calls.clear();
        GphRenderMap render;
        ASSERT_TRUE(render.loadPic("/maps/field.png", c.first.lon, c.first.lat, c.second.lon, c.second.lat));
        render.plot();
        const auto drawn = canvas.callsOf("drawPicture");
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].text, "/maps/field.png");
        EXPECT_EQ(drawn[0].points[0], c.corner) << c.corner.x << "," << c.corner.y;
        EXPECT_EQ(drawn[0].points[1], c.size) << c.size.x << "," << c.size.y;
        EXPECT_EQ(canvas.calls.size(), 1u);
    }
}

TEST_F(GphRenderMapTest, BoundHoldsBothCorners)
{
    GphRenderMap render;
    // Given as north-west and south-east, while the box is checked as south-west and north-east:
    // the latitudes have to be sorted.
    ASSERT_TRUE(render.loadPic("/maps/field.png", -58.2, -34.1, -58.1, -34.3));
    EXPECT_TRUE(boxSpans(*render.bound(), -58.2, -34.3, -58.1, -34.1));
}

TEST_F(GphRenderMapTest, FileThatIsNoPictureIsRefusedAndNothingIsKept)
{
    GphRenderMap render;
    // The path is not among the canvas's pictures, so loading fails. The bound must stay unset
    // too, or the map would make room for a picture that is never drawn.
    EXPECT_FALSE(render.loadPic("/maps/notes.txt", -58.2, -34.1, -58.1, -34.3));
    EXPECT_FALSE(render.bound()->isInitialized());
    render.plot();
    EXPECT_TRUE(canvas.calls.empty());
}

TEST_F(GphRenderMapTest, TakesNoPartInInfoOrReplay)
{
    GphRenderMap render;
    ASSERT_TRUE(render.loadPic("/maps/field.png", -58.2, -34.1, -58.1, -34.3));
    EXPECT_EQ(render.count(), 1);
    EXPECT_FALSE(render.animable());
    EXPECT_FALSE(render.plotN(0));
    EXPECT_EQ(render.delayN(0), 0);
    // This is the exact centre of the picture, and it still answers no hit.
    EXPECT_EQ(render.mouseOver(-58.15, -34.2, 0), -1);
    EXPECT_EQ(render.getInfo(0), "");
    // plotN has drawn nothing, although count() is 1; the picture appears only through plot.
    EXPECT_TRUE(canvas.calls.empty());
}
