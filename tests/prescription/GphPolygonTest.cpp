/*
 * Checks a single ring of points as the map uses it: filled as an outer ring or as a hole, hit by
 * the mouse, exported as a closed polygon, measured and bounded. The ring stores its points open,
 * and the tests hold it to closing them just on export. Several cases concern the empty ring,
 * whether it never had points or was cleared. The bound gets most attention, since the box handed
 * out is shared with the ring and goes on changing with it.
 */
#include "prescription/GphPolygon.h"

#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingSettings.h"
#include "model/numbers/Vb.h"

#include "MapViewSetup.h"
#include "RecordingCanvas.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// The map colours set apart from their defaults.
class GphPolygonTest : public RecordingMapTest {
protected:
    // Two distinct colours, so that a fill shows whether it came from the shape colour or from the
    // map background.
    GphPolygonTest()
        : RecordingMapTest({{&DrawingSettings::mapShapeColor, "4227327"}, {&DrawingSettings::mapBackcolor, "15790320"}})
    {
    }

    // The square of side s degrees from (lon, lat), counter-clockwise, open.
    static GphPolygonPtr square(double lon, double lat, double s)
    {
        auto ring = std::make_shared<GphPolygon>();
        ring->addPoint(lon, lat);
        ring->addPoint(lon + s, lat);
        ring->addPoint(lon + s, lat + s);
        ring->addPoint(lon, lat + s);
        return ring;
    }
};

TEST_F(GphPolygonTest, anOuterRingFillsWithItsColourAndAHoleWithTheBackground)
{
    auto ring = square(0.001, 0.001, 0.002);
    EXPECT_EQ(ring->color, 4227327); // the shape colour of the moment it was made
    ring->color = 255;
    // The pen is set before plotting and looked at afterwards: the ring chooses its fill and must
    // leave the line colour and width as the caller set them.
    canvas.setForeColor(12345);
    canvas.setDrawWidth(3);

    ring->plot();
    // The same ring is drawn again as a hole. Its own colour, 255, is still set but no longer
    // used.
    ring->isHole = true;
    ring->plot();

    const auto polygons = canvas.callsOf("polygon");
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_EQ(polygons[0].fillColor, 255);
    EXPECT_EQ(polygons[1].fillColor, 15790320);
    const std::vector<CanvasPoint> corners = {pixel(0.001, 0.001), pixel(0.003, 0.001), pixel(0.003, 0.003),
                                              pixel(0.001, 0.003)};
    EXPECT_EQ(polygons[0].points, corners);
    // The pen is the caller's.
    EXPECT_EQ(polygons[1].foreColor, 12345);
    EXPECT_EQ(polygons[1].drawWidth, 3);
}

TEST_F(GphPolygonTest, drawsNothingWithoutAScaleOrWithoutPoints)
{
    auto ring = square(0.001, 0.001, 0.002);
    // First a ring with points but no scale, then a scale but no points: either one missing is
    // enough for nothing to be drawn.
    CoordFunctions::g_scaleX = 0;
    ring->plot();
    CoordFunctions::g_scaleX = 1;
    GphPolygon empty;
    empty.plot();
    EXPECT_TRUE(canvas.calls.empty());
    EXPECT_FALSE(ring->plotN(0));
    EXPECT_TRUE(canvas.calls.empty());
}

TEST_F(GphPolygonTest, hitTestIgnoresTheStartIndex)
{
    auto ring = square(-60.0, -34.0, 0.01);
    struct Case {
        double x, y;
        long startIdx;
        long expected;
    };
    // The same inner point is asked for with start indexes 0, 7 and -1 and gives 0 each time; the
    // last two points lie east and south of the square.
    const Case cases[] = {
        {-59.995, -33.995, 0, 0},  {-59.995, -33.995, 7, 0},  {-59.995, -33.995, -1, 0},
        {-59.985, -33.995, 0, -1}, {-59.995, -34.005, 3, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ring->mouseOver(c.x, c.y, c.startIdx), c.expected) << c.x << " " << c.y << " " << c.startIdx;
    EXPECT_EQ(GphPolygon().mouseOver(0, 0, 0), -1);
}

TEST_F(GphPolygonTest, exportsOneRingClosedOnItsFirstPoint)
{
    auto ring = square(-60.0, -34.0, 0.01);
    EXPECT_EQ(ring->polygonCount(), 1);
    // Four stored points are exported as five. Index 4 repeats the first point, so a writer of
    // files needs no closing step of its own.
    EXPECT_EQ(ring->polygonNCount(0), 5);
    EXPECT_EQ(ring->polygonNCount(1), 0);

    double x = 0, y = 0;
    ring->polygonNpoint(0, 2, x, y);
    EXPECT_DOUBLE_EQ(x, -59.99);
    EXPECT_DOUBLE_EQ(y, -33.99);
    ring->polygonNpoint(0, 4, x, y);
    EXPECT_EQ(x, -60.0);
    EXPECT_EQ(y, -34.0);

    // Values that no corner has, so that a write to them would show. A polygon number other than 0
    // leaves the caller's variables untouched and does not raise.
    x = 1.5;
    y = 2.5;
    ring->polygonNpoint(1, 0, x, y);
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, 2.5);
    // A ring without points has nothing to close on and leaves them too.
    GphPolygon().polygonNpoint(0, 0, x, y);
    EXPECT_EQ(x, 1.5);
}

TEST_F(GphPolygonTest, anEmptyRingExportsAPolygonOfNoPoints)
{
    auto cleared = square(-60.0, -34.0, 0.01);
    cleared->clear();
    auto never = std::make_shared<GphPolygon>();
    // A ring that was cleared and one that never had points must look alike to an export: one
    // polygon, and no closing point without a first point to repeat.
    for (const auto& ring : {cleared, never}) {
        EXPECT_EQ(ring->polygonCount(), 1);
        EXPECT_EQ(ring->polygonNCount(0), 0);
    }
}

TEST_F(GphPolygonTest, pointsAreReadByIndexAndRefusedOutsideTheRing)
{
    auto ring = square(0.001, 0.002, 0.001);
    EXPECT_EQ(ring->pointCount(), 4);
    EXPECT_EQ(ring->getPointX(1), 0.002);
    EXPECT_EQ(ring->getPointY(3), 0.003);
    std::int32_t x = 0, y = 0;
    ring->pointToScreen(2, x, y);
    EXPECT_EQ((CanvasPoint{x, y}), pixel(0.002, 0.003));
    // One before the first point and one past the last of four, the two nearest wrong indexes.
    for (long bad : {-1L, 4L})
        EXPECT_THROW(ring->getPointX(bad), Vb::Error) << bad;
}

TEST_F(GphPolygonTest, clearEmptiesTheRingButKeepsItsBound)
{
    auto ring = square(-60.0, -34.0, 0.01);
    ring->clear();
    EXPECT_EQ(ring->pointCount(), 0);
    EXPECT_EQ(ring->Area(), 0);
    const auto box = ring->bound();
    // The box outlives the points on purpose of this check: pointCount and Area are already 0
    // while the box still spans the old square.
    EXPECT_EQ(box->XMin, -60.0);
    EXPECT_DOUBLE_EQ(box->YMax, -33.99);
}

TEST_F(GphPolygonTest, aBoundTakenMidwayFollowsTheLaterPoints)
{
    GphPolygon ring;
    ring.addPoint(-60.0, -34.0);
    ring.addPoint(-60.0, -33.99);
    // Taken after two points that share a longitude, when the box still has no width. The later
    // points have to widen it to the east and extend it to the south.
    const auto box = ring.bound();
    EXPECT_DOUBLE_EQ(box->YMax, -33.99);
    ring.addPoint(-59.99, -33.99);
    ring.addPoint(-59.99, -34.01);
    // the one shared box, grown by the points after it was taken
    EXPECT_EQ(ring.bound(), box);
    EXPECT_DOUBLE_EQ(box->XMax, -59.99);
    EXPECT_DOUBLE_EQ(box->YMin, -34.01);
    // A box built afresh from the same four points serves as the reference for the one that grew
    // in two stages.
    BoundingBox whole;
    for (const auto& [x, y] : {std::pair{-60.0, -34.0}, {-60.0, -33.99}, {-59.99, -33.99}, {-59.99, -34.01}})
        whole.addPoint(x, y);
    EXPECT_TRUE(box->equals(whole));
    EXPECT_TRUE(ring.box().equals(whole));
    // a bound cleared through the shared box is the ring's bound from then on
    box->clear();
    EXPECT_FALSE(ring.box().isInitialized());
    ring.addPoint(10, 20);
    // The first point after clearing sets the bound alone; nothing of the old extent near -60, -34
    // is mixed in.
    EXPECT_EQ(box->XMin, 10);
    EXPECT_EQ(ring.box().YMax, 20);
}

TEST_F(GphPolygonTest, areaAndTheOtherMembersOfAGraphic)
{
    // 0.001 degree at the equator: 111.32 m a side.
    auto ring = square(0, 0, 0.001);
    // 0.001 degree of 111320 m is 111.32 m, so the square has about 12392 m².
    EXPECT_NEAR(ring->Area(), 111.32 * 111.32, 0.01);
    EXPECT_EQ(ring->count(), 1);
    EXPECT_FALSE(ring->animable());
    EXPECT_EQ(ring->delayN(0), 0);
    EXPECT_EQ(ring->getInfo(0), "");
    EXPECT_EQ(ring->value, 0);
    EXPECT_FALSE(ring->isHole);
    EXPECT_FALSE(GphPolygon().bound()->isInitialized());
}

} // namespace
