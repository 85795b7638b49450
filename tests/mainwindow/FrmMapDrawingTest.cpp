/*
 * Checks what the map window really paints by reading pixels back from its picture, and checks
 * that a preview made from the open dialog can be undone. The tests take a window from the
 * fixture, fill it with sample files or squares built in memory, run a command and compare the
 * image or the widgets. Places become pixels through CoordFunctions, whose view is global, so a
 * pixel position holds only for the view in force when it was computed. The open files and the
 * selected file are globals of fileFormats, which is why the state snapshot gathers them together
 * with the window's own fields.
 */
#include "FrmMapFixture.h"

#include "mainwindow/MapPictureBox.h"
#include "mainwindow/MapViewMath.h"
#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingSettings.h"
#include "model/files/FileGphGroup.h"
#include "model/tracks/GphTrack.h"
#include "model/display/MapCanvas.h"
#include "model/numbers/SetList.h"
#include "PlainGph.h"

#include <QAction>
#include <QPainter>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string sample(const char* name)
{
    return std::string(FIELDORA_SOURCE_DIR) + "/samples/" + name;
}

// Takes the setting's text, not its key. The result carries full alpha, so it can be compared
// directly with QImage::pixel.
QRgb colorOf(const std::string& setting)
{
    return MapPicture::toQColor(DrawingSettings::colorValue(setting)).rgb();
}

// A square of 100 m around a place, filled with one colour; not replayable.
class SquareGph : public PlainGph {
public:
    // The box reaches 0.001 degrees each way but plot paints only 0.0005, so a view fitted to the
    // box leaves background around the square. box_ has a default initialiser and therefore exists
    // before this body runs.
    SquareGph(double lon, double lat, long color) : lon_(lon), lat_(lat), color_(color)
    {
        box_->addPoint(lon - 0.001, lat - 0.001);
        box_->addPoint(lon + 0.001, lat + 0.001);
    }
    std::shared_ptr<BoundingBox> bound() override { return box_; }
    void plot() override
    {
        std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        CoordFunctions::worldToScreen(lon_ - 0.0005, lat_ - 0.0005, x0, y0);
        CoordFunctions::worldToScreen(lon_ + 0.0005, lat_ + 0.0005, x1, y1);
        MapCanvas& map = mapCanvas();
        map.setFillColor(color_);
        map.setForeColor(color_);
        // Screen y grows downwards: the northern edge y1 is the smaller value and goes in as the
        // top.
        map.rectangle(x0, y1, x1, y0);
    }

private:
    double lon_, lat_;
    long color_;
    std::shared_ptr<BoundingBox> box_ = std::make_shared<BoundingBox>();
};

// Each square lies at the same place, so two such files cover each other completely and only the
// drawing order decides which colour is seen.
FilePtr squareFile(const char* name, long color)
{
    auto group = std::make_shared<FileGphGroup>();
    group->addGph(std::make_shared<SquareGph>(-60.0, -34.0, color));
    group->FileName = name;
    group->filePath = std::string("/nowhere/") + name;
    return group;
}

// Joins the points of all the tracks in list order; the cast leaves out drawables that are not
// tracks.
std::vector<GeoPoint> trackPoints(const FilePtr& f)
{
    std::vector<GeoPoint> all;
    for (const GphPtr& g : f->gphList())
        if (auto track = std::dynamic_pointer_cast<GphTrack>(g))
            all.insert(all.end(), track->points().begin(), track->points().end());
    return all;
}

// Everything the preview must give back, as plain values.
struct WindowState {
    QString title;
    // Shared pointers compare by address, so the very same file objects must come back, in the
    // same order, and not equal copies.
    std::vector<FilePtr> files;
    FilePtr selected;
    FilePtr presc;
    // In the order of the array in of(): XMin, YMin, XMax, YMax, Width, Height. The numbers are
    // copied because the window's box can change in place after the snapshot.
    double bound[6];
    float totalMin, totalMax;
    std::array<float, 4> channelMin, channelMax;
    std::array<std::vector<double>, 4> channelSets;
    double dateMin, dateMax;
    std::vector<double> days;
    int rows;
    QString firstRow;

    static WindowState of(FrmMap& w)
    {
        WindowState s;
        s.title = w.windowTitle();
        s.files = fileFormats::g_files;
        s.selected = fileFormats::g_selectedFile;
        s.presc = w.currentPresc;
        const BoundingBox& b = *w.g_bound;
        double fields[6] = {b.XMin, b.YMin, b.XMax, b.YMax, b.Width, b.Height};
        std::copy(std::begin(fields), std::end(fields), s.bound);
        s.totalMin = w.stats.totalDoseMin;
        s.totalMax = w.stats.totalDoseMax;
        s.channelMin = w.stats.channelDoseMin;
        s.channelMax = w.stats.channelDoseMax;
        for (std::size_t k = 0; k < 4; ++k)
            s.channelSets[k] = w.stats.channelDoseSets[k]->getSet();
        s.dateMin = w.stats.dateMin;
        s.dateMax = w.stats.dateMax;
        s.days = w.stats.dateSet->getSet();
        s.rows = w.fileList->topLevelItemCount();
        // An empty list has no item 0 to read, so the text stays empty.
        s.firstRow = s.rows ? w.fileList->topLevelItem(0)->text(0) : QString();
        return s;
    }

    // Uses EXPECT throughout so that one run reports all the differences. Floating values are
    // compared exactly: a bound or dose recomputed with a rounding difference counts as not given
    // back.
    void expectSame(const WindowState& o) const
    {
        EXPECT_EQ(title, o.title);
        EXPECT_EQ(files, o.files);
        EXPECT_EQ(selected, o.selected);
        EXPECT_EQ(presc, o.presc);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(bound[i], o.bound[i]) << "bound field " << i;
        EXPECT_EQ(totalMin, o.totalMin);
        EXPECT_EQ(totalMax, o.totalMax);
        EXPECT_EQ(channelMin, o.channelMin);
        EXPECT_EQ(channelMax, o.channelMax);
        EXPECT_EQ(channelSets, o.channelSets);
        EXPECT_EQ(dateMin, o.dateMin);
        EXPECT_EQ(dateMax, o.dateMax);
        EXPECT_EQ(days, o.days);
        EXPECT_EQ(rows, o.rows);
        EXPECT_EQ(firstRow, o.firstRow);
    }
};

} // namespace

class FrmMapDrawing : public FrmMapFixture {};

// Tests both directions: the picture must be painted under the track points and must show plain
// background away from them. Either check alone could be met by a picture that is all paint or all
// background.
TEST_F(FrmMapDrawing, SamplesAreDrawnWhereTheJobIsAndNowhereElse)
{
    FrmMap& w = loadedWindow();
    const QRgb background = colorOf(DrawingSettings::mapBackcolor);
    for (const char* name : {"seeding.rpt", "spraying.rpt", "old8.rpt", "log.txt"}) {
        SCOPED_TRACE(name);
        // The third argument makes the load replace the files already open, hence the count of 1
        // in each round.
        w.loadFile(sample(name), true, true, true);
        ASSERT_EQ(fileFormats::g_fileCount, 1);
        const std::vector<GeoPoint> points = trackPoints(fileFormats::g_files[0]);
        ASSERT_GT(points.size(), 100u);
        const QImage picture = w.picture().image();
        ASSERT_EQ(picture.size(), w.map->size());

        // The picture is painted under the points of the job.
        int under = 0, painted = 0;
        for (const GeoPoint& p : points) {
            std::int32_t x = 0, y = 0;
            CoordFunctions::worldToScreen(p.lon, p.lat, x, y);
            // Stops the test before pixel() is asked for a position outside the image.
            ASSERT_TRUE(picture.rect().contains(x, y)) << x << ", " << y;
            ++under;
            painted += picture.pixel(x, y) != background;
        }
        // Allows up to a tenth of the points to show background. The division is an integer one:
        // with 205 points the limit is 1845 / 10 = 184, so at least 185 must be painted.
        EXPECT_GT(painted, under * 9 / 10);

        // Far from every point the background shows.
        const double clear = 40 + 3 * double(CoordFunctions::g_scaleX); // metres: swath half-width and pixels
        int far = 0;
        for (int y = 0; y < picture.height(); y += 13) {
            for (int x = 0; x < picture.width(); x += 13) {
                const GeoPoint at = CoordFunctions::screenToWorld(float(x), float(y));
                double nearest = std::numeric_limits<double>::max();
                // Taking every second point halves the work but can only make the nearest distance
                // larger, so the margin in clear also has to cover the gap between neighbouring
                // points.
                for (std::size_t i = 0; i < points.size(); i += 2) {
                    // A flat approximation with 111320 metres to a degree; a degree of longitude
                    // shrinks with the cosine of the latitude. At latitude -34 a difference of
                    // 0.001 degrees is about 111 m northwards but only 92 m eastwards.
                    const double dx = (points[i].lon - at.lon) * 111320 * std::cos(at.lat * 3.14159265358979 / 180);
                    const double dy = (points[i].lat - at.lat) * 111320;
                    // Holds the squared distance; the root is taken once, after the loop.
                    nearest = std::min(nearest, dx * dx + dy * dy);
                }
                if (std::sqrt(nearest) > clear) {
                    ++far;
                    EXPECT_EQ(picture.pixel(x, y), background) << x << ", " << y;
                }
            }
        }
        // Without enough far samples the background check above would pass by having tested
        // nothing.
        EXPECT_GT(far, 50);
        EXPECT_EQ(w.LabelEscala->text().toStdString(), MapViewMath::scaleCaption(72, CoordFunctions::g_scaleX));
    }
}

TEST_F(FrmMapDrawing, TheFirstFileOfTheListEndsOnTop)
{
    FrmMap& w = loadedWindow();
    // The colour number keeps red in its low byte, so 0x0000FF is red and 0xFF0000 is blue, the
    // reverse of qRgb's order.
    w.addFile(squareFile("red", 0x0000FF), true, false);
    w.addFile(squareFile("blue", 0xFF0000), true, false);
    w.ZoomUno();
    std::int32_t x = 0, y = 0;
    CoordFunctions::worldToScreen(-60.0, -34.0, x, y);
    EXPECT_EQ(w.picture().image().pixel(x, y), qRgb(255, 0, 0));

    // The red file was first and so lay on top. Once it is last, blue is first and must cover it;
    // x and y stay valid because the view does not change.
    fileFormats::moveFileLast(fileFormats::g_files[0]);
    w.plotAll();
    EXPECT_EQ(w.picture().image().pixel(x, y), qRgb(0, 0, 255));
}

TEST_F(FrmMapDrawing, DrawMapBurnsTheScaleBarAndItsCaptionCentred)
{
    FrmMap& w = loadedWindow();
    w.reset();
    // An empty map: everything fore-coloured afterwards was burnt in.
    w.ZoomUno();
    // At 1.5 metres per pixel the 72 pixel bar stands for 72 * 1.5 = 108 metres, the caption
    // expected below once updateScrollBars has run.
    CoordFunctions::g_scaleX = 1.5f;
    w.updateScrollBars();
    ASSERT_EQ(w.LabelEscala->text(), QStringLiteral("108m"));
    for (int k = 1; k <= 4; ++k)
        ASSERT_TRUE(w.ImgArrow[std::size_t(k)]->isHidden());

    const QRgb fore = colorOf(DrawingSettings::mapForecolor);
    const QRgb background = colorOf(DrawingSettings::mapBackcolor);
    ASSERT_NE(fore, background);
    // QImage shares its pixels until one copy is written to, so this keeps the picture as it was
    // when DrawMap paints into the window's own.
    const QImage before = w.picture().image();
    w.DrawMap();
    const QImage after = w.picture().image();

    // The bar and its end marks.
    auto foreNear = [&](int x, int y, int dx, int dy) {
        for (int j = y - dy; j <= y + dy; ++j)
            for (int i = x - dx; i <= x + dx; ++i)
                if (after.pixel(i, j) == fore)
                    return true;
        return false;
    };
    // The bar may lie one pixel above or below row 32. The end marks checked next may stray one
    // pixel sideways from columns 7 and 80.
    for (int x = 9; x < 79; ++x)
        EXPECT_TRUE(foreNear(x, 32, 0, 1)) << x;
    for (int y = 25; y < 39; ++y) {
        EXPECT_TRUE(foreNear(7, y, 1, 0)) << y;
        EXPECT_TRUE(foreNear(80, y, 1, 0)) << y;
    }
    EXPECT_FALSE(foreNear(44, 38, 3, 2)); // between the marks, under the bar
    // The caption, over the label and centred on its middle.
    int count = 0;
    long sumX = 0;
    for (int y = 16; y < 31; ++y)
        for (int x = 0; x < 100; ++x)
            if (after.pixel(x, y) != before.pixel(x, y) && after.pixel(x, y) == fore) {
                ++count;
                sumX += x;
            }
    // Shows that a caption was drawn at all, and keeps the mean below from dividing by zero.
    ASSERT_GT(count, 20);
    // The mean column of the caption's pixels. The bar starts at 8 and is 72 wide, so its middle
    // is 8 + 36 = 44.
    EXPECT_NEAR(double(sumX) / count, 8 + 36, 3);
    // Nothing else changed: no arrow was visible.
    int elsewhere = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if ((x > 90 || y > 42) && after.pixel(x, y) != before.pixel(x, y))
                ++elsewhere;
    EXPECT_EQ(elsewhere, 0);
}

TEST_F(FrmMapDrawing, DrawMapBurnsTheVisibleArrows)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    // Zooming in twice makes the map larger than the view, which brings up the arrows; the
    // assertion below confirms it for the one tested.
    w.zoomIn();
    w.zoomIn();
    ASSERT_FALSE(w.ImgArrow[3]->isHidden());
    const QRect east = w.ImgArrow[3]->geometry();
    // Both images are brought to one format, so that the arrow is blended here and compared on
    // equal terms.
    const QImage before = w.picture().image().convertToFormat(QImage::Format_ARGB32);
    w.DrawMap();
    const QImage after = w.picture().image().convertToFormat(QImage::Format_ARGB32);

    // The arrow lies over the map as it does on the screen.
    QImage expected = before;
    {
        // The braces end the painter before the image is read.
        QPainter p(&expected);
        p.drawPixmap(east.topLeft(), w.ImgArrow[3]->pixmap());
    }
    int changed = 0, matching = 0;
    for (int y = east.top(); y <= east.bottom(); ++y)
        for (int x = east.left(); x <= east.right(); ++x) {
            // Counts pixels the arrow altered. Without it, a picture DrawMap left alone could pass
            // wherever the arrow is transparent.
            changed += after.pixel(x, y) != before.pixel(x, y);
            const QRgb a = after.pixel(x, y), e = expected.pixel(x, y);
            // Blending may round differently in the two paintings, so each colour channel may be
            // off by 2.
            matching += std::abs(qRed(a) - qRed(e)) <= 2 && std::abs(qGreen(a) - qGreen(e)) <= 2 &&
                        std::abs(qBlue(a) - qBlue(e)) <= 2;
        }
    EXPECT_GT(changed, 40);
    EXPECT_EQ(matching, east.width() * east.height());
}

TEST_F(FrmMapDrawing, ActiveSwitchesTheCommandsAndTheReplayOnlyWithSomethingToReplay)
{
    FrmMap& w = loadedWindow();
    EXPECT_FALSE(w.mnuFilePrint->isEnabled());
    EXPECT_FALSE(w.CmdPlay->isEnabled());

    // A file with nothing to replay step by step.
    w.addFile(squareFile("square", 0x00FF00), true, false);
    w.active(true, true);
    EXPECT_TRUE(w.mnuFilePrint->isEnabled());
    EXPECT_TRUE(w.button(QStringLiteral("ZoomIn"))->isEnabled());
    EXPECT_FALSE(w.CmdPlay->isEnabled());
    EXPECT_FALSE(w.animation->isEnabled());

    // With false as third argument the file is added beside the square. One replayable file among
    // the open ones is enough to enable the replay.
    w.loadFile(sample("seeding.rpt"), true, false, true);
    EXPECT_TRUE(w.CmdPlay->isEnabled());
    EXPECT_TRUE(w.CmdStop->isEnabled());
    EXPECT_TRUE(w.animation->isEnabled());

    // The replay's own switch leaves the replay controls and takes the open commands.
    w.active(false, false);
    EXPECT_TRUE(w.CmdPlay->isEnabled());
    EXPECT_TRUE(w.animation->isEnabled());
    EXPECT_FALSE(w.toolbarButtons[0]->isEnabled());
    EXPECT_FALSE(w.mnuFile->menuAction()->isEnabled());
    EXPECT_FALSE(w.mnuFilePrint->isEnabled());
    w.active(true, false);
    EXPECT_TRUE(w.toolbarButtons[0]->isEnabled());
    EXPECT_TRUE(w.mnuFile->menuAction()->isEnabled());
}

TEST_F(FrmMapDrawing, APreviewThenCancelGivesBackEveryPieceOfState)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    w.loadFile(sample("log.txt"), true, false, true);
    ASSERT_EQ(fileFormats::g_fileCount, 2);
    // Selects the second file, so that a restore which merely fell back to the first one would be
    // noticed.
    fileFormats::g_selectedFile = fileFormats::g_files[1];
    w.loadFileList(true);
    // A prescription is set so that both its removal during the preview and its return afterwards
    // can be seen.
    w.currentPresc = squareFile("presc", 0);
    const WindowState before = WindowState::of(w);
    const float scale = CoordFunctions::g_scaleX;
    ASSERT_FALSE(before.days.empty());

    // The open dialog: set aside, a file previewed alone, then one previewed
    // beside the files set aside, then Cancel.
    w.plotPreview(true, true);
    EXPECT_EQ(fileFormats::g_fileCount, 0);
    w.loadFile(sample("spraying.rpt"), false, true, true);
    ASSERT_EQ(fileFormats::g_fileCount, 1);
    EXPECT_EQ(w.currentPresc, nullptr);
    // Brings back the two files set aside and drops the previewed one. The set-aside state has to
    // survive this call, because the second preview ends with the same call again.
    w.plotPreview(false, true);
    w.loadFile(sample("old8.rpt"), false, false, true);
    // The two files given back plus the one previewed beside them.
    ASSERT_EQ(fileFormats::g_fileCount, 3);
    w.plotPreview(false, true);

    WindowState::of(w).expectSame(before);
    // The snapshot does not hold the scale, so it is compared on its own.
    EXPECT_EQ(CoordFunctions::g_scaleX, scale);
    EXPECT_TRUE(w.mnuFilePrint->isEnabled());
    EXPECT_TRUE(w.CmdPlay->isEnabled());
    EXPECT_EQ(fileFormats::g_selectedFile, fileFormats::g_files[1]);
    EXPECT_EQ(w.fileList->currentItem(), w.fileList->topLevelItem(1));
}

// The set-aside state is empty here, so giving it back must also clear the previewed file's rows
// and title and disable its commands.
TEST_F(FrmMapDrawing, APreviewWithNothingOpenBeforeEndsInAnEmptyWindow)
{
    FrmMap& w = loadedWindow();
    w.plotPreview(true, true);
    w.loadFile(sample("seeding.rpt"), false, true, true);
    ASSERT_EQ(fileFormats::g_fileCount, 1);
    w.plotPreview(false, true);
    EXPECT_EQ(fileFormats::g_fileCount, 0);
    EXPECT_EQ(w.fileList->topLevelItemCount(), 0);
    EXPECT_EQ(w.DataList->topLevelItemCount(), 0);
    EXPECT_FALSE(w.mnuFilePrint->isEnabled());
    EXPECT_FALSE(w.CmdPlay->isEnabled());
    EXPECT_EQ(w.windowTitle(), FrmMap::plainTitle());
}

TEST_F(FrmMapDrawing, RefrescarRedrawsOnTheBackgroundAsked)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    const QImage fitted = w.picture().image();
    // The background is passed as decimal text, here "16777215" for white. "-1" asks for the usual
    // background, and the whole picture must then equal the first one.
    w.refrescar(std::to_string(0xFFFFFF));
    EXPECT_EQ(w.picture().image().pixel(0, 0), qRgb(255, 255, 255));
    w.refrescar("-1");
    EXPECT_EQ(w.picture().image(), fitted);
}
