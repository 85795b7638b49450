/*
 * Checks a track drawn as a plain line: points arrive with a data record, widen the bound and are
 * joined by segments, of which those touching the view are drawn. The fixture sets a known map
 * view and installs a recording canvas, so positions given in metres turn into whole pixels that
 * can be compared. The records carry a text that getInfo hands back, which shows which record a
 * point has kept.
 */
#include "model/files/GphPolyLine.h"

#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"

#include "BoxCheck.h"
#include "MapViewSetup.h"
#include "RecordingCanvas.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Longitude and latitude of the view's lower-left corner; at() measures from here, so SetUp must
// use the same pair.
constexpr double W = -58.0;
constexpr double S = -34.0;

GeoPoint at(double east, double north)
{
    return metresFrom(W, S, east, north);
}

// The least a point needs as its record: only the text varies between tests, and the other answers
// are fixed.
class Record : public TrackData {
public:
    explicit Record(std::string text) : text_(std::move(text)) {}
    float caudal() const override { return 1; }
    void setCaudal(float) override {}
    float trocha() const override { return 10; }
    void setTrocha(float) override {}
    long color() const override { return 0x00FF00; }
    std::string resumen() const override { return text_; }
    int getColumnCount() const override { return 0; }
    std::string getColumnNname(int) const override { return ""; }
    long getColumnNtype(int) const override { return 0; }
    Cell getCell(int) const override { return {}; }

private:
    std::string text_;
};

TrackDataPtr record(const std::string& text)
{
    return std::make_shared<Record>(text);
}

// An 800 x 500 picture at 10 m per pixel with its lower-left corner at 58 W, 34 S.
class GphPolyLineTest : public ::testing::Test {
protected:
    // The view covers 8000 m by 5000 m. Pixel rows count downwards, so a point falls on (east /
    // 10, 500 - north / 10).
    void SetUp() override { setMapView(W, S, 10, 800, 500); }
    void add(GphPolyLine& line, GeoPoint p, const std::string& text = "") { line.addPoint(p.lon, p.lat, record(text)); }

    // Declared before installed, which is built from it and so must also be destroyed first.
    RecordingCanvas canvas{800, 500};
    InstalledCanvas installed{canvas};
};

} // namespace

TEST_F(GphPolyLineTest, SegmentsInViewAreDrawnAsThinBlueLines)
{
    GphPolyLine line;
    add(line, at(1000, 1000));
    add(line, at(2000, 3000));
    add(line, at(20000, 30000)); // far north-east: the segment into it still starts in view
    add(line, at(30000, 30000)); // this segment runs wholly outside the view
    add(line, at(3000, 2000));   // and this one comes back into it
    // Width, style and colour all start out different from what is expected, so plot has to set
    // each of them.
    canvas.setDrawWidth(2);
    canvas.setDrawStyle(DrawStyle::Dotted);
    canvas.setForeColor(0);

    line.plot();

    const auto lines = canvas.callsOf("line");
    // Five points make four segments, and only the one between the two far points is left out. A
    // segment counts as in view when either end is.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].points[0], (CanvasPoint{100, 400}));
    EXPECT_EQ(lines[0].points[1], (CanvasPoint{200, 200}));
    EXPECT_EQ(lines[1].points[0], (CanvasPoint{200, 200}));
    // Only the end inside the view is compared: (3000, 2000) gives 300 and 500 - 200.
    EXPECT_EQ(lines[2].points[1], (CanvasPoint{300, 300}));
    for (const auto& c : lines) {
        EXPECT_EQ(c.foreColor, 0xFF0000);
        EXPECT_EQ(c.drawWidth, 1);
        EXPECT_EQ(c.drawStyle, DrawStyle::Solid);
    }
    // No other call is recorded, so the points get no marks of their own.
    EXPECT_EQ(canvas.calls.size(), 3u);
}

TEST_F(GphPolyLineTest, FewerThanTwoPointsDrawNothingAndLeaveThePen)
{
    for (int n = 0; n < 2; ++n) {
        GphPolyLine line;
        for (int i = 0; i < n; ++i)
            add(line, at(1000, 1000));
        // A line too short to draw must return before it touches the pen, so these values have to
        // survive plot.
        canvas.setDrawWidth(2);
        canvas.setForeColor(0x123456);
        line.plot();
        EXPECT_TRUE(canvas.calls.empty()) << n;
        EXPECT_EQ(canvas.drawWidth(), 2) << n;
        EXPECT_EQ(canvas.foreColor(), 0x123456) << n;
        EXPECT_EQ(line.count(), 0) << n;
    }
}

TEST_F(GphPolyLineTest, RepeatedPointReplacesTheRecordAndCountsOnce)
{
    GphPolyLine line;
    const GeoPoint a = at(1000, 1000);
    const GeoPoint b = at(2000, 1000);
    add(line, a, "first");
    add(line, a, "second");
    // count() answers the last index and not the number of points, so one point gives 0, the same
    // as none. Adding the same place twice in a row keeps one point with the newer record.
    EXPECT_EQ(line.count(), 0);
    EXPECT_EQ(line.getInfo(0), "second");
    add(line, b, "third");
    add(line, a, "fourth"); // the same place again after another point is a new point
    // Three points are kept: a, b and a again. Only the point just before is compared, so a track
    // may cross or return to an earlier place.
    EXPECT_EQ(line.count(), 2);
    EXPECT_EQ(line.getInfo(2), "fourth");
    EXPECT_EQ(line.getInfo(3), "");
    EXPECT_EQ(line.getInfo(-1), "");
}

TEST_F(GphPolyLineTest, BoundGrowsWithThePointsAndExistsBeforeThem)
{
    GphPolyLine line;
    EXPECT_FALSE(line.bound()->isInitialized());
    line.addPoint(-58.2, -34.1, record(""));
    line.addPoint(-58.1, -34.3, record(""));
    // Neither point is itself the south-west corner; each side of the box comes from whichever
    // point reaches further.
    EXPECT_TRUE(boxSpans(*line.bound(), -58.2, -34.3, -58.1, -34.1));
}

TEST_F(GphPolyLineTest, NeverHitNorReplayed)
{
    GphPolyLine line;
    add(line, at(1000, 1000));
    add(line, at(2000, 3000));
    EXPECT_FALSE(line.animable());
    EXPECT_FALSE(line.plotN(0));
    EXPECT_EQ(line.delayN(0), 0);
    // The middle of the only segment, where a hit would be certain if the line took part in hit
    // tests.
    EXPECT_EQ(line.mouseOver(at(1500, 2000).lon, at(1500, 2000).lat, 0), -1);
    EXPECT_TRUE(canvas.calls.empty());
}
