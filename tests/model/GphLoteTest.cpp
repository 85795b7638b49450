/*
 * Checks the field boundary a GphLote holds: vertices are added one by one, and from them come the
 * bound, the closed ring for export, the hit test, the area text and the drawing. The drawing
 * tests share a recording canvas, which logs each call with the pen and fill in force at that
 * moment, so both the order of calls and the state left behind can be compared. The area text
 * reads the decimal separator from the system services, so that test installs a fake first.
 */
#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingSettings.h"
#include "model/files/GphLote.h"

#include "FakeSystemServices.h"
#include "MapViewSetup.h"
#include "RecordingCanvas.h"

#include <gtest/gtest.h>

namespace {

// A boundary of the rectangle from (lon, lat) spanning dLon by dLat degrees.
std::shared_ptr<GphLote> rectangle(double lon, double lat, double dLon, double dLat)
{
    // For positive spans the vertices run south-west, south-east, north-east, north-west, so index
    // 2 is the corner opposite the start. The last vertex does not repeat the first.
    auto lote = std::make_shared<GphLote>();
    lote->addPoint(lon, lat);
    lote->addPoint(lon + dLon, lat);
    lote->addPoint(lon + dLon, lat + dLat);
    lote->addPoint(lon, lat + dLat);
    return lote;
}

// The drawing colours set apart from their defaults.
class GphLoteDrawing : public RecordingMapTest {
protected:
    GphLoteDrawing()
        : RecordingMapTest({{&DrawingSettings::mapDrawcolor, "16744576"}, {&DrawingSettings::mapForecolor, "32896"}})
    {
    }
};

} // namespace

TEST(GphLote, ANewBoundaryTakesTheBoundaryColourAndHasNoVertices)
{
    // The colour is read once, when the boundary is built. The setting is put back before the
    // checks, so lote.color still being 65535 shows that later changes to the setting do not reach
    // it.
    const std::string savedColor = DrawingSettings::mapLoteColor;
    DrawingSettings::mapLoteColor = "65535";
    GphLote lote;
    DrawingSettings::mapLoteColor = savedColor;
    EXPECT_EQ(lote.color, 65535);
    EXPECT_FALSE(lote.transparent);
    EXPECT_EQ(lote.descripcion, "");
    EXPECT_EQ(lote.getPointCnt(), 0);
    // The boundary counts as one item and one polygon even before it has a vertex.
    EXPECT_EQ(lote.count(), 1);
    EXPECT_FALSE(lote.animable());
    EXPECT_EQ(lote.delayN(0), 0);
    EXPECT_EQ(lote.polygonCount(), 1);
    auto box = lote.bound();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isInitialized());
    // The same box is handed out again, and no new one is made for each call.
    EXPECT_EQ(lote.bound(), box);
}

TEST(GphLote, VerticesAndTheirBound)
{
    auto lote = rectangle(-60.5, -34.25, 0.5, 0.25);
    ASSERT_EQ(lote->getPointCnt(), 4);
    EXPECT_DOUBLE_EQ(lote->getPointX(2), -60.0);
    EXPECT_DOUBLE_EQ(lote->getPointY(2), -34.0);
    EXPECT_DOUBLE_EQ(lote->bound()->XMin, -60.5);
    EXPECT_DOUBLE_EQ(lote->bound()->YMax, -34.0);

    // The editor rebuilds the ring after every change: the bound starts afresh.
    lote->clear();
    EXPECT_EQ(lote->getPointCnt(), 0);
    lote->addPoint(10, 20);
    // Minimum and maximum agree on the single new vertex, so nothing of the old ring around -60 is
    // left in the box.
    EXPECT_DOUBLE_EQ(lote->bound()->XMin, 10);
    EXPECT_DOUBLE_EQ(lote->bound()->XMax, 10);
    EXPECT_DOUBLE_EQ(lote->bound()->YMin, 20);
}

TEST(GphLote, ExportedRingIsClosedByRepeatingTheFirstVertex)
{
    auto emptied = std::make_shared<GphLote>();
    emptied->addPoint(5, 6);
    emptied->clear();
    auto never = std::make_shared<GphLote>();
    auto triangle = std::make_shared<GphLote>();
    triangle->addPoint(1, 2);
    triangle->addPoint(3, 4);
    triangle->addPoint(5, 7);

    struct Case {
        const char* what;
        std::shared_ptr<GphLote> lote;
        long polygon, vertex;
        long count;
        double x, y;
    };
    // The triangle has 3 vertices but counts 4, with index 3 giving the first one again; an index
    // beyond that also gives the first. A boundary without vertices still exports one point, so a
    // reader of the ring never meets a count of zero for polygon 0.
    const Case cases[] = {
        {"emptied: a one-point ring at (0, 0)", emptied, 0, 0, 1, 0, 0},
        {"never filled", never, 0, 0, 1, 0, 0},
        {"a vertex", triangle, 0, 1, 4, 3, 4},
        {"the closing vertex", triangle, 0, 3, 4, 1, 2},
        {"past the closing vertex", triangle, 0, 9, 4, 1, 2},
        {"no second polygon: x and y stay", triangle, 1, 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        // Neither value occurs in the rings above, so finding -1 afterwards proves that
        // polygonNpoint left its outputs alone.
        double x = -1, y = -1;
        c.lote->polygonNpoint(c.polygon, c.vertex, x, y);
        EXPECT_EQ(c.lote->polygonNCount(c.polygon), c.count) << c.what;
        EXPECT_DOUBLE_EQ(x, c.x) << c.what;
        EXPECT_DOUBLE_EQ(y, c.y) << c.what;
    }
}

TEST(GphLote, MouseOverAnswersTheBoundaryOrNothing)
{
    auto lote = rectangle(-60.5, -34.25, 0.5, 0.25);
    // A point inside answers 0, the index of the only item, and one outside answers -1. The
    // rectangle spans -60.5 to -60.0, so -59.9 lies just east of it. The last argument makes no
    // difference here.
    EXPECT_EQ(lote->mouseOver(-60.2, -34.1, 0), 0);
    EXPECT_EQ(lote->mouseOver(-60.2, -34.1, 3), 0);
    EXPECT_EQ(lote->mouseOver(-59.9, -34.1, 0), -1);
    EXPECT_EQ(GphLote().mouseOver(0, 0, 0), -1);
}

TEST(GphLote, InfoTextGivesTheAreaInHectares)
{
    ScopedFakeSystemServices services;
    auto emptied = std::make_shared<GphLote>();
    emptied->clear();
    struct Case {
        const char* what;
        std::shared_ptr<GphLote> lote;
        const char* area;
    };
    // The area is rounded to one decimal and zeros are not written: 4.96 becomes 5.0 and shows as
    // "5.", while 0.03 becomes 0.0 and leaves only the point.
    const Case cases[] = {
        {"about 12.34 ha", rectangle(0, 0, 0.001, 0.009958), "12.3"},
        {"about 4.96 ha, shown as a whole number", rectangle(0, 0, 0.002, 0.002), "5."},
        {"about 0.03 ha: no digit at all", rectangle(0, 0, 0.0001, 0.00025), "."},
        {"emptied", emptied, "."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.lote->getInfo(7), std::string("Lote Virtual. V 1.0\r\n") + c.area + "Has") << c.what;
    // Unlike General::formatDecimalPoint, this text follows the system separator.
    services.fake.separator = ",";
    EXPECT_EQ(rectangle(0, 0, 0.001, 0.009958)->getInfo(0), "Lote Virtual. V 1.0\r\n12,3Has");
}

TEST_F(GphLoteDrawing, NothingIsDrawnWithoutAScaleOrVertices)
{
    auto lote = rectangle(0, 0, 0.001, 0.001);
    CoordFunctions::g_scaleX = 0;
    lote->plot();
    // A usable scale is set again before the vertices go, so the second plot can only be stopped
    // by the empty ring.
    CoordFunctions::g_scaleX = 1;
    lote->clear();
    lote->plot();
    EXPECT_TRUE(canvas.calls.empty());
}

TEST_F(GphLoteDrawing, TheRingIsFilledAndEveryVertexNumbered)
{
    for (bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "transparent" : "solid");
        // Both rounds draw on the same canvas, and the call indexes below count from zero.
        canvas.calls.clear();
        auto lote = std::make_shared<GphLote>();
        lote->addPoint(0.001, 0);
        lote->addPoint(0.002, 0.001);
        lote->addPoint(0.001, 0.002);
        lote->color = 255;
        lote->transparent = transparent;
        canvas.setForeColor(4444); // the outline takes the pen as the picture has it
        // Set to something other than either expected style, so the style recorded with the ring
        // must come from plot itself.
        canvas.setFillStyle(FillStyle::Transparent);
        lote->plot();

        std::vector<CanvasPoint> corners = {pixel(0.001, 0), pixel(0.002, 0.001), pixel(0.001, 0.002)};
        // One ring and then a disc and a number for each of three vertices: 1 + 3 * 2. Vertex i
        // has its disc at 1 + 2i and its number at 2 + 2i, the number after the disc so that it is
        // not covered.
        ASSERT_EQ(canvas.calls.size(), 7u);
        const CanvasCall& ring = canvas.calls[0];
        EXPECT_EQ(ring.op, "polygon");
        EXPECT_EQ(ring.points, corners);
        EXPECT_EQ(ring.fillStyle, transparent ? FillStyle::Cross : FillStyle::Solid);
        EXPECT_EQ(ring.fillColor, 255);
        EXPECT_EQ(ring.foreColor, 4444);
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const CanvasPoint& p = corners[i];
            const CanvasCall& disc = canvas.calls[1 + 2 * i];
            const CanvasCall& number = canvas.calls[2 + 2 * i];
            EXPECT_EQ(disc.op, "ellipse");
            // The disc is given by its bounding corners, 5 pixels to each side of the vertex.
            EXPECT_EQ(disc.points, (std::vector<CanvasPoint>{{p.x - 5, p.y - 5}, {p.x + 5, p.y + 5}}));
            EXPECT_EQ(disc.fillColor, 16711680);
            EXPECT_EQ(disc.fillStyle, FillStyle::Solid);
            EXPECT_EQ(disc.foreColor, 16777215);
            EXPECT_EQ(number.op, "printText");
            EXPECT_EQ(number.text, std::to_string(i + 1));
            EXPECT_EQ(number.foreColor, 0);
            // The text starts at the lower right corner of the disc's box. The cast matches the
            // canvas position, which is compared as a float.
            EXPECT_EQ(number.currentX, static_cast<float>(p.x + 5));
            EXPECT_EQ(number.currentY, static_cast<float>(p.y + 5));
        }
        // Left as the tracks expect the picture.
        EXPECT_EQ(canvas.fillStyle(), FillStyle::Solid);
        // These are the two colours the fixture sets, so the check shows they are taken from the
        // settings and not left over from the discs or the numbers.
        EXPECT_EQ(canvas.fillColor(), 16744576);
        EXPECT_EQ(canvas.foreColor(), 32896);
    }
}

TEST_F(GphLoteDrawing, PlotNDrawsTheWholeBoundaryAndAnswersFalse)
{
    auto lote = rectangle(0.001, 0.001, 0.001, 0.001);
    lote->plot();
    std::vector<CanvasCall> whole = canvas.calls;
    // The index is not used to pick a vertex: 99 is far past the four there are and still draws
    // everything.
    for (long i : {0L, 3L, 99L}) {
        canvas.calls.clear();
        EXPECT_FALSE(lote->plotN(i));
        // Must stop the test on a mismatch, because the loop below indexes both lists by the same
        // k.
        ASSERT_EQ(canvas.calls.size(), whole.size()) << i;
        for (std::size_t k = 0; k < whole.size(); ++k) {
            EXPECT_EQ(canvas.calls[k].op, whole[k].op);
            EXPECT_EQ(canvas.calls[k].points, whole[k].points);
        }
    }
}
