#include "FrmMapFixture.h"

#include "mainwindow/MapPictureBox.h"
#include "mainwindow/MapViewMath.h"
#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/files/FileGphGroup.h"
#include "model/tracks/GphTrack.h"
#include "model/tracks/TrackDataRPT.h"
#include "model/numbers/Vb.h"

#include <QLabel>
#include <QScrollBar>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using CoordFunctions::g_scaleX;
using CoordFunctions::g_scaleY;

// A work record of the given points (longitude, latitude), 12 m wide, applied.
FilePtr trackFile(const std::vector<GeoPoint>& points)
{
    auto track = std::make_shared<GphTrack>();
    for (const GeoPoint& p : points) {
        auto r = std::make_shared<TrackDataRPT>();
        r->setCaudal({100});
        r->setDosis({100});
        r->setTrocha(12);
        track->addPoint(p.lon, p.lat, r);
    }
    auto group = std::make_shared<FileGphGroup>();
    group->addGph(track);
    group->FileName = "job.rpt";
    group->filePath = "/nowhere/job.rpt";
    return group;
}

// A field of about 900 x 560 m.
const std::vector<GeoPoint> FieldCorners = {{-60.0, -34.0}, {-59.99, -33.995}};

} // namespace

// ---- The arithmetic alone ----------------------------------------------------

TEST(MapViewMath, FitGivesTheLimitingAxisFivePercentAndCentresTheOther)
{
    struct Case {
        double width, height;
        long w, h;
        float scaleX, scaleY;
        std::int32_t marginX, marginY;
    };
    const Case cases[] = {
        {1000, 500, 500, 500, 2, 2, 50, 250},  // width limits: height centred
        {500, 1000, 500, 500, 2, 2, 250, 50},  // height limits: width centred
        {500, 500, 500, 500, 1, 1, 25, 0},     // a tie counts as the width limiting
        {10, 50, 100, 100, 0.5f, 0.5f, 20, 2}, // 2.5 m of margin rounds to the even 2
        {30, 10, 100, 100, 0.3f, 0.3f, 2, 10}, // 1.5 m rounds to 2
    };
    for (const Case& c : cases) {
        const MapViewMath::Fit fit = MapViewMath::fitExtent(c.width, c.height, c.w, c.h, true);
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_FLOAT_EQ(fit.scaleX, c.scaleX);
        EXPECT_FLOAT_EQ(fit.scaleY, c.scaleY);
        EXPECT_EQ(fit.marginX, c.marginX);
        EXPECT_EQ(fit.marginY, c.marginY);
    }
}

TEST(MapViewMath, AnExtentOfNoSizeIsShownCentredAtTheFinestScale)
{
    // One point, or points all alike: no scale fits them, and a scale of 0
    // would put every point at an infinite distance.
    const MapViewMath::Fit point = MapViewMath::fitExtent(0, 0, 478, 406, true);
    EXPECT_EQ(point.scaleX, MapViewMath::FinestScale);
    EXPECT_EQ(point.scaleY, MapViewMath::FinestScale);
    EXPECT_EQ(point.marginX, Vb::CLng(0.1f * 478.0 / 2));
    EXPECT_EQ(point.marginY, Vb::CLng(0.1f * 406.0 / 2));

    // With nothing open the extent keeps the scale of 0.
    const MapViewMath::Fit empty = MapViewMath::fitExtent(0, 0, 478, 406, false);
    EXPECT_EQ(empty.scaleX, 0);
    EXPECT_EQ(empty.marginX, 0);

    const MapViewMath::Fit box = MapViewMath::fitBox(0, 0, 478, 406, true);
    EXPECT_EQ(box.scaleX, MapViewMath::FinestScale);
    EXPECT_EQ(box.scaleY, MapViewMath::FinestScale);
}

TEST(MapViewMath, ZoomStepsStopAtTheFinestAndTheFitAllScale)
{
    EXPECT_FALSE(MapViewMath::canZoomIn(0.14f)); // 0.0933 is below 0.1
    EXPECT_TRUE(MapViewMath::canZoomIn(0.15f));  // exactly 0.1 in single precision
    EXPECT_EQ(Vb::CSng(0.15f / 1.5), MapViewMath::FinestScale);
    EXPECT_FALSE(MapViewMath::canZoomIn(0));

    struct Case {
        float scale, fitAll, newScale;
    };
    const Case cases[] = {
        {0.8f * 2, 2, 2}, // factor 1.25 lands on the fit-all scale
        {2, 2, 2},        // at the fit-all scale nothing changes
        {0.5f, 2, 0.75f}, // a full step
        {4.0f / 3, 2, 2}, // a full step that reaches it exactly
        {1.6f * 50, 100, 100},
    };
    for (const Case& c : cases) {
        const double f = MapViewMath::zoomOutFactor(c.scale, c.fitAll);
        EXPECT_FLOAT_EQ(Vb::CSng(double(c.scale) * f), c.newScale) << c.scale;
    }
}

TEST(MapViewMath, ScrollBarsTakeOneStepPerMetreUpTo32767)
{
    struct Case {
        std::int32_t excess;
        bool shown;
        std::int32_t maximum;
        float factor;
    };
    const Case cases[] = {
        {-10, false, 1, 1},
        {0, false, 1, 1},
        {1, true, 1, 1},
        {500, true, 500, 1},
        {32767, true, 32767, 1},
        {32768, true, 32767, Vb::CSng(32768.0 / 32767)},
        {100000, true, 32767, Vb::CSng(100000.0 / 32767)},
    };
    for (const Case& c : cases) {
        const MapViewMath::ScrollRange r = MapViewMath::scrollRange(c.excess);
        EXPECT_EQ(r.shown, c.shown) << c.excess;
        EXPECT_EQ(r.maximum, c.maximum) << c.excess;
        EXPECT_FLOAT_EQ(r.factor, c.factor) << c.excess;
    }
}

TEST(MapViewMath, ScaleCaptionIsTheBarsGroundLengthInWholeMetres)
{
    struct Case {
        long bar;
        float scale;
        const char* caption;
    };
    const Case cases[] = {
        {72, 1.5f, "108m"},  {72, 0.1f, "7m"},         {72, 0, "0m"},
        {-72, 1.5f, "108m"}, {72, 3.4722223f, "250m"}, {2, 0.25f, "0m"}, // half a metre rounds to the even neighbour
        {2, 0.75f, "2m"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapViewMath::scaleCaption(c.bar, c.scale), c.caption) << c.scale;
}

// ---- The view of the window ------------------------------------------------------

class FrmMapView : public FrmMapFixture {
protected:
    FrmMap& windowWithField()
    {
        FrmMap& w = loadedWindow();
        w.addFile(trackFile(FieldCorners), true, false);
        w.ZoomUno();
        return w;
    }

    static long width(FrmMap& w) { return w.map->width(); }
    static long height(FrmMap& w) { return w.map->height(); }

    // The metre point at the view's centre, from the padded extent's south-west corner.
    static double centreX(FrmMap& w) { return w.g_offsetX + double(g_scaleX) * width(w) / 2; }
    static double centreY(FrmMap& w) { return w.g_offsetY + double(g_scaleY) * height(w) / 2; }
};

TEST_F(FrmMapView, FitAllShowsThePaddedExtentWithNoBarsOrArrows)
{
    FrmMap& w = windowWithField();
    const BoundingBox& b = *w.g_bound;
    ASSERT_GT(b.Width, 800);
    EXPECT_EQ(g_scaleX, g_scaleY);
    EXPECT_EQ(w.fitAllScale, g_scaleX);
    EXPECT_EQ(w.g_offsetX, 0);
    EXPECT_EQ(w.g_offsetY, 0);
    // The wide field fills the width with its 5 % margins.
    EXPECT_EQ(w.g_marginX, Vb::CLng(b.Width * 0.05));
    EXPECT_NEAR(CoordFunctions::g_viewWidthM, b.Width * 1.1, 1);
    EXPECT_TRUE(w.HScroll1->isHidden());
    EXPECT_TRUE(w.VScroll1->isHidden());
    for (int k = 1; k <= 4; ++k)
        EXPECT_TRUE(w.ImgArrow[std::size_t(k)]->isHidden()) << k;
    EXPECT_EQ(w.LabelEscala->text().toStdString(), MapViewMath::scaleCaption(72, g_scaleX));

    // The field's corners lie inside the picture, one margin in.
    std::int32_t x = 0, y = 0;
    CoordFunctions::worldToScreen(b.XMin, b.YMin, x, y);
    EXPECT_NEAR(x, w.g_marginX / g_scaleX, 1);
}

TEST_F(FrmMapView, ZoomInAndOutKeepTheCentreAndTheLimits)
{
    FrmMap& w = windowWithField();
    const float fit = w.fitAllScale;
    const double cx = centreX(w), cy = centreY(w);

    w.zoomIn();
    EXPECT_EQ(g_scaleX, Vb::CSng(fit / 1.5));
    EXPECT_NEAR(centreX(w), cx, 1);
    EXPECT_NEAR(centreY(w), cy, 1);
    // Now the extent passes the view on every side.
    EXPECT_FALSE(w.HScroll1->isHidden());
    for (int k = 1; k <= 4; ++k)
        EXPECT_FALSE(w.ImgArrow[std::size_t(k)]->isHidden()) << k;
    EXPECT_EQ(w.HScroll1->value(), w.g_offsetX);
    EXPECT_EQ(w.VScroll1->value(), w.VScroll1->maximum() - w.g_offsetY);

    w.zoomOut();
    EXPECT_FLOAT_EQ(g_scaleX, fit);
    w.zoomOut();
    EXPECT_FLOAT_EQ(g_scaleX, fit);
    EXPECT_EQ(w.g_offsetX, 0);

    struct Case {
        bool in;
        float scale;
        float expected;
    };
    const Case cases[] = {
        {true, 0.14f, 0.14f},     {true, 0.15f, 0.1f}, {true, 3, 2},
        {false, 0.8f * fit, fit}, {false, fit, fit},   {false, fit / 3, Vb::CSng(double(fit / 3) * 1.5)},
    };
    for (const Case& c : cases) {
        w.setView(c.scale, c.scale, 0, 0);
        c.in ? w.zoomIn() : w.zoomOut();
        EXPECT_FLOAT_EQ(g_scaleX, c.expected) << (c.in ? "in " : "out ") << c.scale;
        EXPECT_EQ(g_scaleX, g_scaleY);
    }
}

TEST_F(FrmMapView, ScrollBarsCoverTheExcessOfThePaddedExtent)
{
    FrmMap& w = windowWithField();
    struct Case {
        double extent;
        bool shown;
        int maximum;
        float factor;
    };
    const Case cases[] = {
        {900, false, 1, 1},
        {1000, false, 1, 1},
        {1500, true, 500, 1},
        {33767, true, 32767, 1},
        {101000, true, 32767, Vb::CSng(100000.0 / 32767)},
    };
    for (const Case& c : cases) {
        w.g_bound->Width = c.extent;
        w.g_bound->Height = c.extent;
        w.g_marginX = w.g_marginY = 0;
        CoordFunctions::g_viewWidthM = CoordFunctions::g_viewHeightM = 1000;
        w.g_offsetX = w.g_offsetY = 7;
        w.updateScrollBars();
        SCOPED_TRACE(c.extent);
        EXPECT_EQ(!w.HScroll1->isHidden(), c.shown);
        EXPECT_EQ(!w.VScroll1->isHidden(), c.shown);
        EXPECT_EQ(w.HScroll1->maximum(), c.maximum);
        if (c.shown) {
            EXPECT_FLOAT_EQ(w.scrollFactorX, c.factor);
            EXPECT_EQ(w.g_offsetX, 7);
        } else {
            // A hidden bar puts the view back at the west edge.
            EXPECT_EQ(w.g_offsetX, 0);
            EXPECT_EQ(w.g_offsetY, 0);
        }
    }
}

TEST_F(FrmMapView, TheVerticalBarsTopIsNorth)
{
    FrmMap& w = windowWithField();
    w.g_bound->Width = w.g_bound->Height = 2000;
    w.g_marginX = w.g_marginY = 0;
    CoordFunctions::g_viewWidthM = CoordFunctions::g_viewHeightM = 1000;
    struct Case {
        std::int32_t offsetY;
        int value;
    };
    const Case cases[] = {{1000, 0}, {0, 1000}, {250, 750}};
    for (const Case& c : cases) {
        w.g_offsetY = c.offsetY;
        w.updateScrollBars();
        EXPECT_EQ(w.VScroll1->value(), c.value) << c.offsetY;
    }
    // An offset past the south edge (a zoom does not clamp) leaves the bar as it was.
    w.g_offsetY = -300;
    w.syncScrollBars();
    EXPECT_EQ(w.VScroll1->value(), 750);
    EXPECT_TRUE(w.scrollBarsReady);
}

TEST_F(FrmMapView, MovingABarMovesTheView)
{
    FrmMap& w = windowWithField();
    w.zoomIn();
    w.zoomIn();
    ASSERT_FALSE(w.HScroll1->isHidden());
    const double west = CoordFunctions::g_viewWestLon;
    w.HScroll1->setValue(0);
    EXPECT_EQ(w.g_offsetX, 0);
    EXPECT_LT(CoordFunctions::g_viewWestLon, west);
    w.VScroll1->setValue(w.VScroll1->maximum());
    EXPECT_EQ(w.g_offsetY, 0);
    EXPECT_TRUE(w.ImgArrow[2]->isHidden());
    EXPECT_TRUE(w.ImgArrow[4]->isHidden());
    EXPECT_FALSE(w.ImgArrow[1]->isHidden());
    EXPECT_FALSE(w.ImgArrow[3]->isHidden());
}

TEST_F(FrmMapView, AFileOfOnePointIsShownCentredAtTheFinestScale)
{
    FrmMap& w = loadedWindow();
    // Two records at the same place make one point.
    w.addFile(trackFile({{-60.5, -34.5}, {-60.5, -34.5}}), true, false);
    w.ZoomUno();
    // The margins are whole metres, so the fit comes within a hair of it.
    EXPECT_NEAR(g_scaleX, MapViewMath::FinestScale, 0.003);
    EXPECT_GE(g_scaleX, MapViewMath::FinestScale);
    EXPECT_EQ(g_scaleX, g_scaleY);
    std::int32_t x = 0, y = 0;
    CoordFunctions::worldToScreen(-60.5, -34.5, x, y);
    // Within the half metre that whole-metre margins may lose.
    EXPECT_NEAR(x, width(w) / 2.0, 5);
    EXPECT_NEAR(y, height(w) / 2.0, 5);
    EXPECT_EQ(w.LabelEscala->text(), QStringLiteral("7m"));

    // Double-clicking it in the file list zooms to its box, which is the bound.
    w.zoomIn();
    const float fit = w.fitAllScale;
    w.zoomToBound(*fileFormats::g_files[0]->bound());
    EXPECT_EQ(g_scaleX, fit);

    // A box of no size that is not the bound is shown at the finest scale.
    BoundingBox dot;
    dot.addPoint(-60.5, -34.5);
    dot.addPoint(-60.5, -34.5);
    w.g_bound->addPoint(-60.49, -34.49);
    w.zoomToBound(dot);
    EXPECT_EQ(g_scaleX, MapViewMath::FinestScale);
    CoordFunctions::worldToScreen(-60.5, -34.5, x, y);
    EXPECT_NEAR(x, width(w) / 2.0, 6);
    EXPECT_NEAR(y, height(w) / 2.0, 6);
}

TEST_F(FrmMapView, ZoomToBoundFitsTheBoxWithSlack)
{
    FrmMap& w = windowWithField();
    const float fit = w.fitAllScale;

    // The bound itself is the whole view.
    BoundingBox same = *w.g_bound;
    w.zoomIn();
    w.zoomToBound(same);
    EXPECT_EQ(g_scaleX, fit);
    EXPECT_EQ(w.g_offsetX, 0);

    // The south-west quarter of the field.
    BoundingBox quarter;
    quarter.addPoint(-60.0, -34.0);
    quarter.addPoint(-59.995, -33.9975);
    w.zoomToBound(quarter);
    const float expected =
        std::max(Vb::CSng(quarter.Width * 1.1 / width(w)), Vb::CSng(quarter.Height * 1.1 / height(w)));
    EXPECT_EQ(g_scaleX, expected);
    EXPECT_EQ(g_scaleY, expected);
    EXPECT_LT(CoordFunctions::g_viewWestLon, quarter.XMin);
    EXPECT_LT(CoordFunctions::g_viewSouthLat, quarter.YMin);
    EXPECT_TRUE(CoordFunctions::isPointInView(quarter.XMax - 1e-6, quarter.YMax - 1e-6));
}

// A degree of longitude is shorter towards the pole: the zoom to a file
// measures it at the file's own latitude, not at the other files'.
TEST_F(FrmMapView, ZoomToAFileFarFromTheOthersInLatitudeShowsThatFile)
{
    FrmMap& w = loadedWindow();
    w.addFile(trackFile({{-60.0, -35.0}, {-59.99, -34.995}}), true, false);
    const FilePtr north = trackFile({{-59.0, -10.0}, {-58.99, -9.995}});
    const FilePtr south = trackFile({{-59.0, -60.0}, {-58.99, -59.995}});
    w.addFile(north, true, false);
    w.addFile(south, true, false);
    w.ZoomUno();
    for (const FilePtr& field : {north, south}) {
        const BoundingBox& b = *field->bound();
        SCOPED_TRACE(b.YMin);
        w.zoomToBound(*field->bound());
        EXPECT_LT(CoordFunctions::g_viewWestLon, b.XMin);
        EXPECT_TRUE(CoordFunctions::isPointInView(b.XMin + 1e-6, b.YMin + 1e-6));
        EXPECT_TRUE(CoordFunctions::isPointInView(b.XMax - 1e-6, b.YMax - 1e-6));
    }
}

TEST_F(FrmMapView, ArrowsStandAlongTheFarEdges)
{
    FrmMap& w = windowWithField();
    w.map->resize(400, 300);
    w.map_Resize();
    EXPECT_EQ(w.ImgArrow[3]->pos(), QPoint(400 - 16 - 5, 8));
    EXPECT_EQ(w.ImgArrow[1]->pos(), QPoint(400 - 16 - 5 - 31, 0));
    EXPECT_EQ(w.ImgArrow[2]->pos(), QPoint(16, 300 - 16 - 5));
    EXPECT_EQ(w.ImgArrow[4]->pos(), QPoint(0, 300 - 31 - 5));
}

TEST_F(FrmMapView, WithNothingOpenTheScaleIsZero)
{
    FrmMap& w = loadedWindow();
    w.ZoomUno();
    EXPECT_EQ(g_scaleX, 0);
    EXPECT_EQ(w.fitAllScale, 0);
    EXPECT_EQ(w.LabelEscala->text(), QStringLiteral("0m"));
    EXPECT_TRUE(w.HScroll1->isHidden());
    w.zoomIn();
    EXPECT_EQ(g_scaleX, 0);
}
