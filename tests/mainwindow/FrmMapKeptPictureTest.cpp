#include "FrmMapFixture.h"

#include "mainwindow/MapPictureBox.h"
#include "mainwindow/MapViewMath.h"
#include "model/geometry/CoordFunctions.h"
#include "model/numbers/Vb.h"
#include "model/display/ColorScale.h"
#include "model/display/DrawingSettings.h"
#include "model/files/FileGphGroup.h"
#include "model/tracks/GphTrack.h"

#include <QAction>
#include <QSize>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string sample(const char* name)
{
    return std::string(FIELDORA_SOURCE_DIR) + "/samples/" + name;
}

std::vector<GphTrack*> tracksOf(const FilePtr& file)
{
    std::vector<GphTrack*> tracks;
    for (const GphPtr& g : file->gphList())
        if (auto* t = dynamic_cast<GphTrack*>(g.get()))
            tracks.push_back(t);
    return tracks;
}

void check(QAction* action, bool on)
{
    const QSignalBlocker quiet(action);
    action->setChecked(on);
}

// Narrows the map, from its own width down, to the first width at which a
// zoom step in from the fitted view and the step back out land a unit of the
// last place beside the fitted scale, as zoomIn and zoomOut work them out in
// Singles; answers that width, 0 for none.
int narrowToAStepOutBesideTheFit(FrmMap& w)
{
    const QSize size = w.map->size();
    for (int width = size.width(); width > size.width() - 300; --width) {
        w.map->resize(width, size.height());
        w.ZoomUno();
        const float fit = CoordFunctions::g_scaleX;
        const float in = Vb::CSng(double(fit) / MapViewMath::ZoomStep);
        if (Vb::CSng(double(in) * MapViewMath::zoomOutFactor(in, fit)) != fit)
            return width;
    }
    return 0;
}

// How many pixels two pictures of one size differ in; -1 for pictures of
// two sizes.
long differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    long differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differ += a.pixel(x, y) != b.pixel(x, y);
    return differ;
}

// The picture the plain drawing paints of the view as it stands.
QImage plainDrawing(FrmMap& w)
{
    KeptPicture::setPlain(true);
    w.refrescar("-1");
    KeptPicture::setPlain(false);
    return w.picture().image().copy();
}

} // namespace

class FrmMapKeptPicture : public FrmMapFixture {};

// A redraw of the whole job that would paint what the kept picture holds
// copies it; any change that a redraw would show draws again, and the picture
// is then the one drawn without a kept picture.
TEST_F(FrmMapKeptPicture, AChangeThatTheDrawingShowsDrawsAgain)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("spraying.rpt"), true, true, true);
    ASSERT_EQ(fileFormats::g_fileCount, 1);
    const FilePtr file = fileFormats::g_files[0];
    ASSERT_FALSE(tracksOf(file).empty());
    w.ZoomUno();
    const QImage fitted = w.picture().image().copy();

    struct Case {
        const char* what;
        std::function<void()> change, undo;
    };
    std::string keptText;
    bool keptFlag = false;
    const auto setting = [&](std::string& value) {
        return Case{"",
                    [&] {
                        keptText = value;
                        value = "1193046";
                    },
                    [&] { value = keptText; }};
    };
    const auto flag = [&](bool& value) {
        return Case{"",
                    [&] {
                        keptFlag = value;
                        value = !value;
                    },
                    [&] { value = keptFlag; }};
    };
    std::vector<Case> cases;
    for (const DrawingSettings::ColorSetting& c : DrawingSettings::colorSettings()) {
        Case k = setting(*c.value);
        k.what = c.key;
        cases.push_back(k);
    }
    for (auto [what, value] : {std::pair<const char*, bool*>{"borders", &DrawingSettings::g_drawBorders},
                               {"dotted", &DrawingSettings::g_drawDotted},
                               {"unapplied shown", &DrawingSettings::g_drawAll}}) {
        Case k = flag(*value);
        k.what = what;
        cases.push_back(k);
    }
    cases.push_back({"alarm map", [&] { check(w.mnuAlarmsPaint, true); }, [&] { check(w.mnuAlarmsPaint, false); }});
    cases.push_back({"date map", [&] { check(w.mnuColorDateMap, true); }, [&] { check(w.mnuColorDateMap, false); }});
    cases.push_back({"error map", [&] { check(w.mnuColorErrorMap, true); }, [&] { check(w.mnuColorErrorMap, false); }});
    cases.push_back({"litres per hectare", [&] { check(w.mnuEditGraduatedByLtsHect, true); },
                     [&] { check(w.mnuEditGraduatedByLtsHect, false); }});
    cases.push_back({"error threshold", [&] { w.setErrorMapMin(1); }, [&] { w.setErrorMapMin(5); }});
    long keptColor = 0;
    cases.push_back({"a class colour of the legend",
                     [&] {
                         const ClasePtr c = w.defaultColorScale()->getClass(0);
                         keptColor = c->color;
                         c->color = 0x123456;
                     },
                     [&] { w.defaultColorScale()->getClass(0)->color = keptColor; }});
    cases.push_back({"working width", [&] { tracksOf(file).front()->trocha(3); },
                     [&] { /* stays: the next cases start from the new width */ }});
    cases.push_back({"alarms cleared", [&] { std::dynamic_pointer_cast<FileGphGroup>(file)->clearAlarmas(); }, [] {}});
    const QSize mapSize = w.map->size();
    cases.push_back({"map size", [&] { w.map->resize(mapSize.width() - 7, mapSize.height() - 5); },
                     [&] { w.map->resize(mapSize); }});
    cases.push_back({"a back colour asked for", [&] { w.refrescar("65535"); }, [] {}});
    cases.push_back({"a file closed", [&] { fileFormats::clearFileList(); },
                     [&] {
                         fileFormats::g_files.push_back(file);
                         fileFormats::g_fileCount = 1;
                     }});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.ZoomUno(); // kept anew, or copied
        const long restores = w.keptPicture().restores();
        c.change();
        w.refrescar("-1");
        EXPECT_EQ(w.keptPicture().restores(), restores) << "copied the kept picture";
        const QImage changed = w.picture().image().copy();
        // The same change drawn without the kept picture.
        w.picture().clear();
        w.plotAll();
        EXPECT_TRUE(changed == w.picture().image());
        c.undo();
    }

    // Unchanged, and after zooming in and out, the redraw copies.
    for (bool zoom : {false, true}) {
        SCOPED_TRACE(zoom ? "zoomed in and out" : "unchanged");
        w.ZoomUno();
        const QImage drawn = w.picture().image().copy();
        if (zoom)
            w.zoomIn();
        const long restores = w.keptPicture().restores();
        w.ZoomUno();
        EXPECT_EQ(w.keptPicture().restores(), restores + 1);
        EXPECT_TRUE(drawn == w.picture().image());
    }
    EXPECT_FALSE(fitted.isNull());
}

// The plain switch: zooming out to the whole job draws it again, and paints
// what the kept picture paints.
TEST_F(FrmMapKeptPicture, ThePlainSwitchDrawsWhatTheKeptPictureCopies)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("spraying.rpt"), true, true, true);
    ASSERT_EQ(fileFormats::g_fileCount, 1);
    w.ZoomUno();
    w.zoomIn();
    long restores = w.keptPicture().restores();
    w.ZoomUno();
    ASSERT_EQ(w.keptPicture().restores(), restores + 1);
    const QImage copied = w.picture().image().copy();

    KeptPicture::setPlain(true);
    w.zoomIn();
    restores = w.keptPicture().restores();
    w.ZoomUno();
    const long plainRestores = w.keptPicture().restores();
    const QImage drawn = w.picture().image().copy();
    w.zoomIn();
    w.ZoomUno();
    const long afterKeep = w.keptPicture().restores();
    KeptPicture::setPlain(false);

    EXPECT_EQ(plainRestores, restores);
    EXPECT_EQ(afterKeep, restores);
    EXPECT_FALSE(drawn.isNull());
    EXPECT_TRUE(drawn == copied);
}

// A step out that lands a unit of the last place beside the fitted scale
// shows the whole job to the user and draws it as slowly: that view is kept
// too, under its exact scale and offsets, beside the fitted one. The next step
// out to it copies the picture the plain drawing paints; a change that the
// drawing shows draws it again.
TEST_F(FrmMapKeptPicture, AStepOutLandingBesideTheFittedScaleIsCopiedToo)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("spraying.rpt"), true, true, true);
    ASSERT_EQ(fileFormats::g_fileCount, 1);
    ASSERT_GT(narrowToAStepOutBesideTheFit(w), 0) << "no map width lands a step out beside the fit";
    const auto stepInAndOut = [&w] {
        w.ZoomUno();
        w.zoomIn();
        w.zoomOut();
    };
    w.ZoomUno();
    const float fit = CoordFunctions::g_scaleX;
    w.zoomIn();
    w.zoomOut();
    const float landed = CoordFunctions::g_scaleX;
    ASSERT_NE(landed, fit);
    EXPECT_TRUE(landed == std::nextafter(fit, 1e30f) || landed == std::nextafter(fit, -1e30f)) << landed;
    const std::int32_t offsetX = w.g_offsetX, offsetY = w.g_offsetY;
    const QImage drawn = w.picture().image().copy();

    // Again from the fitted view, which is copied in turn: the same landing, copied.
    const long fitted = w.keptPicture().restores();
    long restores = w.keptStepOutPicture().restores();
    stepInAndOut();
    EXPECT_EQ(w.keptPicture().restores(), fitted + 1);
    ASSERT_EQ(CoordFunctions::g_scaleX, landed);
    EXPECT_EQ(w.g_offsetX, offsetX);
    EXPECT_EQ(w.g_offsetY, offsetY);
    EXPECT_EQ(w.keptStepOutPicture().restores(), restores + 1);
    EXPECT_TRUE(drawn == w.picture().image());

    // The plain switch draws the view every time, the same pixels, and keeps nothing.
    KeptPicture::setPlain(true);
    restores = w.keptStepOutPicture().restores();
    stepInAndOut();
    const QImage plain = w.picture().image().copy();
    stepInAndOut();
    KeptPicture::setPlain(false);
    EXPECT_EQ(w.keptStepOutPicture().restores(), restores);
    EXPECT_TRUE(plain == drawn);
    stepInAndOut(); // kept anew
    stepInAndOut();
    EXPECT_EQ(w.keptStepOutPicture().restores(), restores + 1);

    // A change that the drawing shows draws again, as the plain drawing does.
    const FilePtr file = fileFormats::g_files[0];
    tracksOf(file).front()->trocha(3);
    restores = w.keptStepOutPicture().restores();
    stepInAndOut();
    EXPECT_EQ(w.keptStepOutPicture().restores(), restores);
    ASSERT_EQ(CoordFunctions::g_scaleX, landed);
    const QImage changed = w.picture().image().copy();
    EXPECT_FALSE(changed == drawn);
    EXPECT_TRUE(changed == plainDrawing(w));
}

// A pan at the step-out scale: a step in, the view moved there with the
// bars, and the step back out, which lands at the fitted scale or a unit of
// the last place beside it with the view's corner where the pan left it. The
// kept picture of the step out stands in for the redraws of the views it was
// drawn for, and every picture is the one the plain drawing paints after the
// same pan.
TEST_F(FrmMapKeptPicture, PansAtTheStepOutScaleDrawWhatThePlainDrawingDraws)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("spraying.rpt"), true, true, true);
    ASSERT_EQ(fileFormats::g_fileCount, 1);
    const int fullWidth = w.map->width();
    struct Landing {
        float scale;
        double west, south;
        QImage picture;
    };
    struct Pan {
        double east, north; // the bars' places as shares of their ranges
    };
    const auto panned = [&w](const Pan& pan) {
        w.ZoomUno();
        w.zoomIn();
        w.HScroll1->setValue(int(pan.east * w.HScroll1->maximum()));
        w.VScroll1->setValue(int((1 - pan.north) * w.VScroll1->maximum()));
        w.zoomOut();
        return Landing{CoordFunctions::g_scaleX, CoordFunctions::g_viewWestLon, CoordFunctions::g_viewSouthLat,
                       w.picture().image().copy()};
    };
    // Pans of the east half and the north half move the view once it is
    // stepped out; some follow one another twice, for the kept picture to
    // stand in.
    const Pan pans[] = {{0.5, 0.5},   {0.625, 0.5}, {0.75, 0.875}, {1, 1}, {1, 1},     {0.875, 0.625},
                        {0.625, 0.5}, {0.625, 0.5}, {1, 0},        {0, 1}, {0.5, 0.5}, {0.75, 0.75}};
    for (const bool beside : {false, true}) {
        SCOPED_TRACE(beside ? "a unit of the last place beside the fitted scale" : "the fitted scale");
        if (beside) {
            ASSERT_GT(narrowToAStepOutBesideTheFit(w), 0) << "no map width lands a step out beside the fit";
        } else {
            w.map->resize(fullWidth, w.map->height());
        }
        w.ZoomUno();
        const float fit = CoordFunctions::g_scaleX;
        const long restores = w.keptStepOutPicture().restores();
        std::vector<Landing> kept;
        for (const Pan& pan : pans)
            kept.push_back(panned(pan));
        EXPECT_GT(w.keptStepOutPicture().restores(), restores);
        // The plain drawing keeps nothing, so it comes after all of them.
        KeptPicture::setPlain(true);
        std::vector<std::pair<double, double>> corners;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "pan " << k << ": " << pans[k].east << ", " << pans[k].north);
            const Landing plain = panned(pans[k]);
            EXPECT_EQ(kept[k].scale, plain.scale);
            if (beside)
                EXPECT_TRUE(plain.scale == std::nextafter(fit, 1e30f) || plain.scale == std::nextafter(fit, -1e30f))
                    << plain.scale;
            else
                EXPECT_EQ(plain.scale, fit);
            EXPECT_EQ(kept[k].west, plain.west);
            EXPECT_EQ(kept[k].south, plain.south);
            EXPECT_EQ(differingPixels(kept[k].picture, plain.picture), 0);
            corners.emplace_back(plain.west, plain.south);
        }
        KeptPicture::setPlain(false);
        // The pans moved the view.
        std::sort(corners.begin(), corners.end());
        EXPECT_GE(std::unique(corners.begin(), corners.end()) - corners.begin(), 4);
    }
}
