/*
 * Exercises a polygon made of several rings, some of them holes, through its hit test, area,
 * drawing and bound. Rings are built by the fixture as open squares near the equator, where the
 * expected areas and pixels are simple to derive, and are added in a chosen order because the
 * index of a ring decides which one a point reports. Drawing is checked on a recording canvas,
 * where the rings are expected as one call.
 */
#include "prescription/GphPolygonMulti.h"

#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingSettings.h"

#include "MapViewSetup.h"
#include "RecordingCanvas.h"

#include <gtest/gtest.h>

namespace {

class GphPolygonMultiTest : public RecordingMapTest {
protected:
    // A map pen colour set on purpose, so that the drawing test can tell that the outline takes it
    // and not the fill colour.
    GphPolygonMultiTest() : RecordingMapTest({{&DrawingSettings::mapForecolor, "8421504"}}) {}

    // Four corners, counter-clockwise and without a closing point. A hole is marked by isHole
    // alone; its corners run in the same direction as those of an outer ring.
    static GphPolygonPtr square(double lon, double lat, double s, bool hole = false)
    {
        auto ring = std::make_shared<GphPolygon>();
        ring->addPoint(lon, lat);
        ring->addPoint(lon + s, lat);
        ring->addPoint(lon + s, lat + s);
        ring->addPoint(lon, lat + s);
        ring->isHole = hole;
        return ring;
    }

    // A 0.004-degree square at the equator with a 0.002-degree hole in its middle.
    static std::shared_ptr<GphPolygonMulti> squareWithHole()
    {
        auto m = std::make_shared<GphPolygonMulti>();
        m->addPolygon(square(0.001, 0.001, 0.004));
        m->addPolygon(square(0.002, 0.002, 0.002, true));
        return m;
    }
};

TEST_F(GphPolygonMultiTest, aHoleTakesItsPointsOffThePolygonAndItsAreaOffTheTotal)
{
    auto m = squareWithHole();
    struct Case {
        const char* where;
        double x, y;
        long expected;
    };
    const Case cases[] = {
        {"in the ring, beside the hole", 0.0015, 0.0015, 0},
        {"in the hole", 0.003, 0.003, -1},
        {"outside both", 0.006, 0.003, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m->mouseOver(c.x, c.y, 0), c.expected) << c.where;
        EXPECT_EQ(m->mouseOver(c.x, c.y, 5), c.expected) << c.where << ", any start index";
    }
    const float outer = m->ring(0)->Area();
    const float hole = m->ring(1)->Area();
    // The hole has half the side of the ring, so a quarter of its area. The tolerance is relative,
    // since a degree of longitude shortens slightly between the latitudes of the two squares.
    EXPECT_NEAR(outer, 4 * hole, outer * 1e-4);
    EXPECT_FLOAT_EQ(m->Area(), outer - hole);
}

TEST_F(GphPolygonMultiTest, theHighestOuterRingWinsAndAnyHoleWinsOverAll)
{
    auto overlapping = std::make_shared<GphPolygonMulti>();
    overlapping->addPolygon(square(0.001, 0.001, 0.003));
    overlapping->addPolygon(square(0.002, 0.002, 0.003));
    overlapping->addPolygon(square(0.010, 0.010, 0.001));
    // The point lies in ring 0, from 0.001 to 0.004, and in ring 1, from 0.002 to 0.005; the later
    // ring is reported. At 0.0015 just ring 0 holds the point.
    EXPECT_EQ(overlapping->mouseOver(0.0025, 0.0025, 0), 1);
    EXPECT_EQ(overlapping->mouseOver(0.0015, 0.0015, 0), 0);

    auto holeFirst = std::make_shared<GphPolygonMulti>();
    holeFirst->addPolygon(square(0.002, 0.002, 0.001, true));
    holeFirst->addPolygon(square(0.001, 0.001, 0.004));
    // The hole was added before the ring around it and still wins, so the hit test may not stop at
    // the first outer ring it finds.
    EXPECT_EQ(holeFirst->mouseOver(0.0025, 0.0025, 0), -1);
    EXPECT_EQ(holeFirst->mouseOver(0.0045, 0.0045, 0), 1);
}

TEST_F(GphPolygonMultiTest, drawsAllRingsInOneEvenOddShapeWithTheMapPen)
{
    auto m = squareWithHole();
    m->color = 33023;
    m->plot();

    ASSERT_EQ(canvas.calls.size(), 1u);
    const CanvasCall& c = canvas.calls[0];
    EXPECT_EQ(c.op, "polyPolygon");
    EXPECT_EQ(c.ringCounts, (std::vector<long>{4, 4}));
    ASSERT_EQ(c.points.size(), 8u);
    // every point where its ring puts it, the rings one after the other
    for (int r = 0; r < 2; ++r)
        for (long i = 0; i < 4; ++i) {
            std::int32_t x = 0, y = 0;
            m->ring(r)->pointToScreen(i, x, y);
            EXPECT_EQ(c.points[std::size_t(r * 4 + i)], (CanvasPoint{x, y})) << r << " " << i;
        }
    EXPECT_EQ(c.fillColor, 33023);
    EXPECT_EQ(c.foreColor, 8421504);
}

// A copy of a ring counts once with it: in the area, and in the even-odd fill,
// where it would cancel the ring it repeats. It still holds its points.
TEST_F(GphPolygonMultiTest, aCopyOfARingIsNeitherMeasuredNorFilledAgain)
{
    auto m = squareWithHole();
    const float once = m->Area();
    // The copies become rings 2 and 3. The hit at 0.0015 therefore reports 2, the copy of the
    // outer ring, while the drawing keeps the two counts of the first pair.
    for (bool hole : {false, true}) {
        auto copy = hole ? square(0.002, 0.002, 0.002, true) : square(0.001, 0.001, 0.004);
        copy->repeats = true;
        m->addPolygon(copy);
    }
    EXPECT_FLOAT_EQ(m->Area(), once);
    EXPECT_EQ(m->mouseOver(0.0015, 0.0015, 0), 2);
    EXPECT_EQ(m->mouseOver(0.003, 0.003, 0), -1);

    m->plot();
    ASSERT_EQ(canvas.calls.size(), 1u);
    EXPECT_EQ(canvas.calls[0].ringCounts, (std::vector<long>{4, 4}));
    EXPECT_EQ(canvas.calls[0].points.size(), 8u);
}

TEST_F(GphPolygonMultiTest, aRecordWithoutRingsIsNeverDrawnNorHitAndHasNoArea)
{
    GphPolygonMulti empty;
    empty.plot();
    EXPECT_TRUE(canvas.calls.empty());
    EXPECT_EQ(empty.mouseOver(0, 0, 0), -1);
    EXPECT_EQ(empty.Area(), 0);
    EXPECT_FALSE(empty.bound()->isInitialized());

    auto m = squareWithHole();
    // With no horizontal scale, points have no place on the screen, so a polygon that does have
    // rings is not drawn either.
    CoordFunctions::g_scaleX = 0;
    m->plot();
    EXPECT_TRUE(canvas.calls.empty());
}

TEST_F(GphPolygonMultiTest, theBoundCoversTheRingsAsTheyWereAdded)
{
    auto m = std::make_shared<GphPolygonMulti>();
    m->addPolygon(square(-60.0, -34.0, 0.01));
    m->addPolygon(square(-60.05, -34.02, 0.01));
    const auto box = m->bound();
    // The minima are compared exactly because they are the very numbers passed in; the maxima are
    // sums such as -60.0 + 0.01 and are compared within rounding.
    EXPECT_EQ(box->XMin, -60.05);
    EXPECT_EQ(box->YMin, -34.02);
    EXPECT_DOUBLE_EQ(box->XMax, -59.99);
    EXPECT_DOUBLE_EQ(box->YMax, -33.99);
    // As a graphic the record counts as one item however many rings it has. Asking for a ring past
    // the last gives null and not an error.
    EXPECT_EQ(m->count(), 1);
    EXPECT_FALSE(m->plotN(0));
    EXPECT_EQ(m->getInfo(0), "");
    EXPECT_EQ(m->ringCount(), 2);
    EXPECT_EQ(m->ring(2), nullptr);
}

} // namespace
