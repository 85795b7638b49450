// GCC 12 at -O2 takes the string assignment that the shared fixture's
// TearDown inlines here for an overlapping copy (a false -Wrestrict report).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include "FrmMapFixture.h"

#include "mainwindow/BoundaryEditorHook.h"
#include "mainwindow/MapPictureBox.h"
#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingSettings.h"
#include "model/numbers/Vb.h"

#include <QAction>
#include <QFrame>
#include <QMouseEvent>

#include <string>
#include <vector>

namespace {

// A boundary editor that is shown and has vertices at picture points given by
// the test; it records what the mouse asked of it.
class RecordingBoundaryEditor : public BoundaryEditorHook {
public:
    // Construction registers this object as the hook and destruction clears it again, so a local
    // editor in a test receives the map's vertex calls just until its scope ends.
    RecordingBoundaryEditor() { setBoundaryEditorHook(this); }
    ~RecordingBoundaryEditor() override { setBoundaryEditorHook(nullptr); }

    bool shown() override { return isShown; }
    // Reports through idx the first vertex that lies less than 3 pixels from the pointer on both
    // axes, or -1 when there is none. A pointer at (121, 79) is 1 pixel off the vertex (120, 80)
    // on each axis and hits it; a difference of exactly 3 misses.
    void highlightVertex(double x, double y, std::int16_t& idx) override
    {
        idx = -1;
        for (std::size_t i = 0; i < vertices.size(); ++i)
            if (std::abs(vertices[i].x() - x) < 3 && std::abs(vertices[i].y() - y) < 3) {
                idx = std::int16_t(i);
                break;
            }
    }
    void moveVertex(std::int32_t i, double x, double y) override
    {
        // One entry goes in for each call, so a test that compares the whole log also checks how
        // many moves a drag made.
        log.push_back("move " + std::to_string(i));
        moved = GeoPoint{x, y};
    }
    void endMovingVertex() override { log.push_back("end"); }
    void addPoint(double x, double y) override
    {
        log.push_back("add");
        // The point arrives in world coordinates, as longitude and latitude, whereas
        // highlightVertex is asked in picture pixels.
        added = GeoPoint{x, y};
    }
    // The index is logged as it was handed in and left unchanged, although the reference would let
    // the editor alter it.
    void deletePoint(std::int32_t& i) override { log.push_back("delete " + std::to_string(i)); }
    void deleteLastPoint() override { log.push_back("delete last"); }
    void selectLastPoint() override { log.push_back("select last"); }
    void unload() override { log.push_back("unload"); }

    bool isShown = true;
    // In picture pixels with y growing downwards, the same units that highlightVertex compares
    // with.
    std::vector<QPointF> vertices;
    std::vector<std::string> log;
    GeoPoint moved;
    GeoPoint added;
};

} // namespace

class FrmMapMouseTools : public FrmMapFixture {
protected:
    // Gives each test the same view: 2 metres to a pixel, 10000 m east and 20000 m north. The
    // window must be set before setScale runs, because that reads the map's size through it.
    void SetUp() override
    {
        FrmMapFixture::SetUp();
        window = &activeWindowOverField();
        window->picture().clear();
        setScale(2);
        window->g_offsetX = 10000;
        window->g_offsetY = 20000;
        w = window->map->width();
        h = window->map->height();
        // Picture rows count downwards and northing counts upwards, so the expected values below
        // measure from the bottom row, as in (h - 130) * 2.
        CoordFunctions::g_pictureHeight = h;
        // This is a global, and the status bar test leaves it at 2, so it is put back to decimal
        // degrees here.
        DrawingSettings::g_coordType = 0;
    }

    // Keeps the two scales and the view's size in metres in step. At scale 2 a map 500 pixels wide
    // shows 1000 m; the pan limits are worked out from those view sizes.
    void setScale(float s)
    {
        CoordFunctions::g_scaleX = s;
        CoordFunctions::g_scaleY = s;
        CoordFunctions::g_viewWidthM = s * float(window->map->width());
        CoordFunctions::g_viewHeightM = s * float(window->map->height());
    }

    // Sets the checked state instead of flipping it, so a tool that is already down stays down.
    void press(const char* key) { window->button(QLatin1String(key))->setChecked(true); }
    bool pressed(const char* key) { return window->button(QLatin1String(key))->isChecked(); }

    // A press, moves and a release of one button through the map's own mouse
    // events, as a user would make them.
    void drag(Qt::MouseButton button, QPoint from, std::vector<QPoint> moves)
    {
        // With no moves the release falls on the starting point, which makes the call a plain
        // click; otherwise it falls on the last move's point.
        mousePress(from, button);
        for (QPoint p : moves)
            mouseMove(p, button);
        mouseRelease(moves.empty() ? from : moves.back(), button);
    }
    // Qt tells the button that caused an event from the buttons held during it. A press names its
    // button in both places, a move has no causing button, and a release no longer counts its
    // button as held.
    void mousePress(QPoint at, Qt::MouseButton button) { send(QEvent::MouseButtonPress, at, button, button); }
    void mouseMove(QPoint at, Qt::MouseButtons held) { send(QEvent::MouseMove, at, Qt::NoButton, held); }
    void mouseRelease(QPoint at, Qt::MouseButton button) { send(QEvent::MouseButtonRelease, at, button, Qt::NoButton); }
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        // sendEvent delivers the event before it returns, so a test can check the window's state
        // straight after the call.
        QMouseEvent event(type, QPointF(at), window->map->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(window->map, &event);
    }

    // The values that fix what the map shows. The defaulted comparison is exact even for the
    // floats, so two drags count as equal just when they end in identical scales and offsets.
    struct View {
        float scaleX, scaleY;
        std::int32_t offsetX, offsetY;
        bool operator==(const View&) const = default;
    };
    View view() const
    {
        return {CoordFunctions::g_scaleX, CoordFunctions::g_scaleY, window->g_offsetX, window->g_offsetY};
    }

    FrmMap* window = nullptr;
    int w = 0;
    int h = 0;
};

TEST_F(FrmMapMouseTools, ZoomRectangleDraggedEitherWayGivesTheSameView)
{
    const View before = view();
    press("ZoomSelect");
    drag(Qt::LeftButton, {100, 50}, {{150, 90}, {200, 130}});
    const View forward = view();
    EXPECT_FALSE(pressed("ZoomSelect")); // the tool acts once
    EXPECT_FALSE(window->map->selector.visible);

    // The second drag has to start from the view of the first. Otherwise its pixels would be
    // converted with the scale and offsets that the first zoom left behind.
    CoordFunctions::g_scaleX = before.scaleX;
    CoordFunctions::g_scaleY = before.scaleY;
    window->g_offsetX = before.offsetX;
    window->g_offsetY = before.offsetY;
    press("ZoomSelect");
    drag(Qt::LeftButton, {200, 130}, {{150, 90}, {100, 50}});

    EXPECT_EQ(view(), forward);
    // The rectangle's lower-left corner becomes the view's; both scales take
    // the coarser of the rectangle's two.
    const float scale = std::max(100 * 2.0f / float(w), 80 * 2.0f / float(h));
    // The rectangle covers 100 by 80 pixels, or 200 by 160 m. On a 400 by 400 picture that asks
    // for 0.5 and 0.4 m per pixel, and the larger, 0.5, is used because the smaller would cut off
    // the rectangle's sides. Its left edge is 100 pixels in, hence 200 m further east.
    EXPECT_EQ(forward.offsetX, 10000 + 200);
    EXPECT_EQ(forward.offsetY, 20000 + (h - 130) * 2);
    EXPECT_FLOAT_EQ(forward.scaleX, scale);
    EXPECT_FLOAT_EQ(forward.scaleY, scale);
}

TEST_F(FrmMapMouseTools, ZoomRectangleIsLimitedToThePictureAndDrawnOverIt)
{
    press("ZoomSelect");
    // A deep copy, so that later drawing into the picture cannot change the pixels compared below.
    const QImage before = window->picture().image().copy();
    mousePress(QPoint(100, 100), Qt::LeftButton);
    // The pointer goes 40 pixels past the left and bottom edges. Its x is held at 0 and its y at
    // h, which leaves a rectangle 100 wide and h - 100 high. No release follows, so the band is
    // still up when it is checked.
    mouseMove({-40, h + 40}, Qt::LeftButton);

    EXPECT_TRUE(window->map->selector.visible);
    EXPECT_EQ(window->map->selector.rect, QRect(0, 100, 100, h - 100));
    // The rubber band is on the screen only, not in the map picture.
    EXPECT_EQ(window->picture().image(), before);
    const QImage screen = window->map->grab().toImage();
    int edgePixels = 0;
    // Counts the band's left side along column 0. More than a third of the rows must differ from
    // white, not the full side, so gaps in the line are allowed.
    for (int y = 100; y < h; ++y)
        edgePixels += screen.pixelColor(0, y) != QColor(Qt::white);
    EXPECT_GT(edgePixels, (h - 100) / 3);
}

TEST_F(FrmMapMouseTools, AClickWithTheZoomToolZoomsToOnePixel)
{
    // At 100 m per pixel the result stays above the smallest scale of 0.1 that the second half
    // checks: on a picture whose smaller side is 400 pixels it is 0.25.
    setScale(100);
    press("ZoomSelect");
    drag(Qt::LeftButton, {40, 60}, {});
    // The new scale is the old one over the smaller side of the picture, and
    // the pixel's lower-left corner becomes the view's.
    EXPECT_FLOAT_EQ(CoordFunctions::g_scaleX, 100.0f / float(std::min(w, h)));
    EXPECT_EQ(window->g_offsetX, 10000 + 40 * 100);
    // The pixel's lower edge is one row below its top, so row 60 ends h - 61 pixels above the
    // picture's bottom.
    EXPECT_EQ(window->g_offsetY, 20000 + (h - 60 - 1) * 100);

    // The first click changed the scale and the offsets. From 2 m per pixel a smaller side of 400
    // would give 0.005, which is raised to the limit of 0.1.
    setScale(2);
    window->g_offsetX = 10000;
    window->g_offsetY = 20000;
    press("ZoomSelect");
    drag(Qt::LeftButton, {40, 60}, {});
    EXPECT_FLOAT_EQ(CoordFunctions::g_scaleX, 0.1f);
    EXPECT_FLOAT_EQ(CoordFunctions::g_scaleY, 0.1f);
}

TEST_F(FrmMapMouseTools, RulerShowsTheDistanceInTheUserNumberFormat)
{
    struct Case {
        float scale;
        QPoint from, to;
        const char* separator;
        const char* text;
    };
    // Distance is pixel length times scale: 300 pixels at 0.5 give 150 m, and 3 by 4 pixels make
    // 5, which at 2.5 give 12.5 m. The diagonal of 100 by 100 is rounded to two decimals, and
    // whole numbers show no decimals.
    const Case cases[] = {
        {0.5f, {10, 20}, {310, 20}, ".", "Dist:150 m"},   {0.5f, {310, 20}, {10, 20}, ".", "Dist:150 m"},
        {2.5f, {10, 10}, {13, 14}, ".", "Dist:12.5 m"},   {2.5f, {10, 10}, {13, 14}, ",", "Dist:12,5 m"},
        {1.0f, {0, 0}, {100, 100}, ".", "Dist:141.42 m"}, {1.0f, {50, 50}, {50, 50}, ".", "Dist:0 m"},
    };
    press("ruler");
    for (const Case& c : cases) {
        // The separator and the scale must be in place before the move, since the text is made
        // while the pointer moves.
        services.fake.separator = c.separator;
        setScale(c.scale);
        mousePress(c.from, Qt::LeftButton);
        // The text of the previous case is still in the panel after its release, so this shows
        // that a new press empties it.
        EXPECT_EQ(window->statusPanel(3), "");
        mouseMove(c.to, Qt::LeftButton);
        EXPECT_EQ(window->statusPanel(3), c.text) << c.scale << " " << c.to.x();
        mouseRelease(c.to, Qt::LeftButton);
        EXPECT_EQ(window->statusPanel(3), c.text);
    }
    // Unlike the zoom tool, the ruler stays down after use, which is why one press serves the
    // whole loop.
    EXPECT_TRUE(pressed("ruler"));
}

TEST_F(FrmMapMouseTools, RulerLineIsAnOverlayUntilReleasedThenDrawnIntoTheMap)
{
    press("ruler");
    setScale(0.5f);
    const QImage before = window->picture().image().copy();
    mousePress(QPoint(10, 200), Qt::LeftButton);
    mouseMove({310, 200}, Qt::LeftButton);

    EXPECT_TRUE(window->map->Ruler.visible);
    EXPECT_EQ(window->picture().image(), before);
    // The grab renders the widget with its overlay, so the line shows here while the picture
    // itself is still unchanged.
    EXPECT_EQ(window->map->grab().toImage().pixelColor(100, 200), QColor(Qt::black));

    mouseRelease(QPoint(310, 200), Qt::LeftButton);

    EXPECT_FALSE(window->map->Ruler.visible);
    const QImage drawn = window->picture().image();
    EXPECT_EQ(drawn.pixelColor(100, 200), QColor(Qt::black));
    // A point ten rows above the line must still be blank, so a filled area would not pass for a
    // line.
    EXPECT_EQ(drawn.pixelColor(100, 190), QColor(Qt::white));
    // The distance text hangs from the middle of the line.
    bool textBelowMiddle = false;
    // The line runs from x 10 to 310, so its middle is at 160. The search covers 40 columns to the
    // right of that and the 14 rows just under the line at 200.
    for (int y = 201; y < 215; ++y)
        for (int x = 160; x < 200; ++x)
            textBelowMiddle = textBelowMiddle || drawn.pixelColor(x, y) == QColor(Qt::black);
    EXPECT_TRUE(textBelowMiddle);
}

TEST_F(FrmMapMouseTools, StatusBarShowsThePointerInEachCoordinateFormat)
{
    struct Case {
        long format;
        const char* lon;
        const char* lat;
    };
    const Case cases[] = {
        {0, "Long:-58.25\u00BA", "Lat:-34.5\u00BA"},
        {1, "Long:-58\u00BA 15' 0''", "Lat:-34\u00BA 30' 0''"},
        {2, "Long:-58\u00BA 15'", "Lat:-34\u00BA 30'"},
    };
    // Both values have exact minutes: 0.25 of a degree is 15' and 0.5 is 30', so the seconds come
    // out as 0 and no rounding enters the expected texts.
    CoordFunctions::g_viewWestLon = -58.25;
    CoordFunctions::g_viewSouthLat = -34.5;
    for (const Case& c : cases) {
        // The format is set before the move because the panels are refilled by the pointer event.
        // No button is held, so plain hovering is enough.
        DrawingSettings::g_coordType = c.format;
        // The picture's lower-left corner is the view's south-west corner.
        mouseMove({0, h}, Qt::NoButton);
        EXPECT_EQ(window->statusPanel(1).toStdString(), c.lon) << c.format;
        EXPECT_EQ(window->statusPanel(2).toStdString(), c.lat) << c.format;
    }
}

TEST_F(FrmMapMouseTools, DraggingWithNoToolPansByThePointerDistance)
{
    mousePress(QPoint(200, 200), Qt::LeftButton);
    EXPECT_TRUE(window->dragging);
    EXPECT_FALSE(window->map->persistent());
    mouseMove({150, 180}, Qt::LeftButton);

    // The ground follows the pointer. Moving 50 pixels left brings in 100 m more of the east, and
    // moving 20 pixels up lowers the north offset by 40 m.
    EXPECT_EQ(window->g_offsetX, 10000 + 50 * 2);
    EXPECT_EQ(window->g_offsetY, 20000 - 20 * 2);
    EXPECT_TRUE(window->dragMoved);

    mouseRelease(QPoint(150, 180), Qt::LeftButton);
    EXPECT_FALSE(window->dragging);
    EXPECT_TRUE(window->map->persistent());
    // The release is at the point of the last move, so it must not add the distance a second time.
    EXPECT_EQ(window->g_offsetX, 10100);
    EXPECT_EQ(window->g_offsetY, 19960);
}

TEST_F(FrmMapMouseTools, APanStopsAtEveryEdgeOfThePaddedExtent)
{
    // The metres by which the padded extent passes the view, east and north.
    const std::int32_t eastEdge =
        Vb::CLng(2.0 * window->g_marginX + window->g_bound->Width - CoordFunctions::g_viewWidthM);
    const std::int32_t northEdge =
        Vb::CLng(2.0 * window->g_marginY + window->g_bound->Height - CoordFunctions::g_viewHeightM);
    // Makes sure there is ground to pan over, so that a 400 m drag toward one edge is stopped by
    // that edge and not by a view larger than the field.
    ASSERT_GT(eastEdge, 1000);
    ASSERT_GT(northEdge, 1000);
    struct Case {
        const char* edge;
        std::int32_t startX, startY;
        QPoint to; // from 200, 200
        std::int32_t offsetX, offsetY;
    };
    // Each drag covers 200 pixels, or 400 m, with just 100 m left before the edge. To the west 100
    // - 400 would be -300, which is held at 0. The offset on the other axis must not change.
    const Case cases[] = {
        {"east", eastEdge - 100, 20000, {0, 200}, eastEdge, 20000},
        {"north", 10000, northEdge - 100, {200, 400}, 10000, northEdge},
        {"west", 100, 20000, {400, 200}, 0, 20000},
        {"south", 10000, 100, {200, 0}, 10000, 0},
    };
    for (const Case& c : cases) {
        // Both offsets are set anew because the previous case left the view at an edge.
        window->g_offsetX = c.startX;
        window->g_offsetY = c.startY;
        drag(Qt::LeftButton, {200, 200}, {c.to});
        EXPECT_EQ(window->g_offsetX, c.offsetX) << c.edge;
        EXPECT_EQ(window->g_offsetY, c.offsetY) << c.edge;
    }
}

TEST_F(FrmMapMouseTools, AStraightVerticalDragIsNoSidewaysMove)
{
    // With no tool it pans north-south but counts as a click.
    drag(Qt::LeftButton, {200, 200}, {{200, 260}});
    EXPECT_EQ(window->g_offsetY, 20000 + 60 * 2);
    // Just a change in x sets dragMoved, so 60 pixels straight down move the view by 120 m and
    // still leave it false.
    EXPECT_FALSE(window->dragMoved);

    // With the info tool it does not pan at all.
    window->g_offsetY = 20000;
    press("info");
    drag(Qt::LeftButton, {200, 200}, {{200, 260}});
    EXPECT_EQ(window->g_offsetY, 20000);
    EXPECT_FALSE(window->dragging);

    // A sideways drag with the info tool pans.
    drag(Qt::LeftButton, {200, 200}, {{190, 200}});
    // Ten pixels to the left are enough to pan by 20 m, and the info tool stays down while it
    // happens.
    EXPECT_EQ(window->g_offsetX, 10000 + 10 * 2);
    EXPECT_TRUE(window->dragMoved);
    EXPECT_TRUE(pressed("info"));
}

TEST_F(FrmMapMouseTools, RightClickReleasesEveryToolAndLeavesPanning)
{
    press("ruler");
    drag(Qt::RightButton, {100, 100}, {});

    for (const char* key : {"ruler", "ZoomSelect", "info", "prescDosis"})
        EXPECT_FALSE(pressed(key)) << key;
    EXPECT_FALSE(window->map->Ruler.visible);
    EXPECT_FALSE(window->picInfo->isVisible());

    // A left press now starts a pan, which shows that no tool takes the mouse any more. The
    // release ends that pan before the test does.
    mousePress(QPoint(100, 100), Qt::LeftButton);
    EXPECT_TRUE(window->dragging);
    mouseRelease(QPoint(100, 100), Qt::LeftButton);
}

TEST_F(FrmMapMouseTools, BoundaryVerticesAreDraggedAddedAndDeleted)
{
    RecordingBoundaryEditor editor;
    // Vertex 1 is the one pressed below, at (121, 79), within the 3 pixel reach of
    // highlightVertex.
    editor.vertices = {{50, 50}, {120, 80}};

    // A press on a vertex drags it; the marker follows the pointer.
    drag(Qt::LeftButton, {121, 79}, {{200, 150}});
    // The vertex drag does not pan, so converting the release point afterwards gives the same
    // place as during the move.
    const GeoPoint at = CoordFunctions::screenToWorld(200, 150);
    EXPECT_EQ(editor.log, (std::vector<std::string>{"move 1", "end"}));
    EXPECT_DOUBLE_EQ(editor.moved.lon, at.lon);
    EXPECT_DOUBLE_EQ(editor.moved.lat, at.lat);
    EXPECT_TRUE(window->map->vertex.visible);
    EXPECT_EQ(window->map->vertex.rect.center(), QPoint(200, 150));
    EXPECT_EQ(window->movingVertex, -1);
    EXPECT_FALSE(window->dragging);

    // A click away from the vertices adds one there; a right click deletes
    // the vertex under the pointer, or the last one.
    const struct {
        // The point (300, 40) is far from both vertices and adds one, (51, 51) is 1 pixel from
        // vertex 0, and (300, 300) hits nothing and so removes the last. Selecting the last point
        // follows in each case.
        Qt::MouseButton button;
        QPoint at;
        std::vector<std::string> log;
    } clicks[] = {
        {Qt::LeftButton, {300, 40}, {"add", "select last"}},
        {Qt::RightButton, {51, 51}, {"delete 0", "select last"}},
        {Qt::RightButton, {300, 300}, {"delete last", "select last"}},
    };
    for (const auto& c : clicks) {
        editor.log.clear();
        drag(c.button, c.at, {});
        EXPECT_EQ(editor.log, c.log) << c.at.x();
    }
    // The right clicks add no point, so the editor still holds the one from the first click.
    const GeoPoint click = CoordFunctions::screenToWorld(300, 40);
    EXPECT_DOUBLE_EQ(editor.added.lon, click.lon);
    EXPECT_DOUBLE_EQ(editor.added.lat, click.lat);

    // Hidden, the editor is left alone and the mouse pans again.
    editor.isShown = false;
    editor.log.clear();
    drag(Qt::LeftButton, {50, 50}, {{60, 50}});
    EXPECT_TRUE(editor.log.empty());
    // The offset is counted from the 10000 of SetUp, so this also shows that the vertex drag and
    // the clicks above did not move the view.
    EXPECT_EQ(window->g_offsetX, 10000 - 10 * 2);
}

TEST_F(FrmMapMouseTools, VertexMarkerIsCentredOnThePointAndDrawnOverTheMap)
{
    const QImage before = window->picture().image().copy();
    window->showVertex(100, 60);
    EXPECT_TRUE(window->map->vertex.visible);
    // An odd side gives the square a true middle pixel: columns 96 to 104 centre on 100.
    EXPECT_EQ(window->map->vertex.rect.size(), QSize(9, 9));
    EXPECT_EQ(window->map->vertex.rect.center(), QPoint(100, 60));
    EXPECT_EQ(window->picture().image(), before);
    window->hideVertex();
    EXPECT_FALSE(window->map->vertex.visible);
}
