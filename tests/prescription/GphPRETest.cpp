/*
 * Builds small PRE grid files in memory, writes them to a temporary folder and reads them back
 * through GphPRE. The tests then follow a loaded grid outwards: its summary and cells, the
 * positions derived from the stored corner, hit testing, drawing on a recording canvas and the
 * choice of channel. Others load damaged, missing or half-saved files and check what the object
 * and the folder hold afterwards. Most start from the default layout of 3 columns and 2 rows with
 * doses 0, 10, 20, 10, 0, 30 in cells of 20 m, and change just the fields they are about.
 */
#include "prescription/GphPRE.h"

#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingSettings.h"
#include "model/files/FileProperties.h"
#include "model/saving/FileReplacement.h"
#include "model/numbers/Vb.h"
#include "support/FakeSystemServices.h"
#include "support/RecordingCanvas.h"
#include "support/TestEnvironment.h"
#include "support/FileSizeLimit.h"
#include "support/StoppedSave.h"
#include "prescription/PreGridFile.h"
#include "GridFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace GridFixture;

// The returned path stays usable after the call because the file is left in its folder. The name
// matters to callers: the grid shows it as its own name, and the companion's path is derived from
// it.
std::string writePre(const std::string& bytes, const std::string& name = "grid.pre")
{
    const auto path = TestEnvironment::makeTempFolder("pre") / name;
    TestEnvironment::writeFile(path, bytes);
    return path.string();
}

// A failed load is recorded with EXPECT, so the caller still gets a grid object, an empty one, and
// the test goes on to its own checks.
GphPREPtr loadPre(const PreLayout& s)
{
    auto pre = std::make_shared<GphPRE>();
    EXPECT_TRUE(pre->loadFromFile(writePre(preBytes(s))));
    return pre;
}

constexpr double Lat = -33.5;
constexpr double Lon = -58.375;
// Metres in a degree of longitude at the grid's latitude, rounded to a whole number: 111320 *
// cos(33.5°) is about 92828.17, so 92828. Corner positions are expected with this rounded figure,
// while the width of a cell is expected with the unrounded one.
const double MPerDegLon = Vb::roundHalfEven(111320 * std::cos(-33.5 * 3.14159265358979 / 180));

// The scale is in metres per pixel: 1 draws a 20 m cell 20 pixels wide, 20 shrinks it to one
// pixel, and 0 stands for a map without a scale.
class GphPRETest : public GridGraphicTest {
protected:
    // A view of 1 m per pixel whose lower-left corner lies 100 m west and
    // south of the grid's north-west corner.
    void viewAt(float scale) { viewFrom(Lon - 100 / MPerDegLon, Lat - 100 / 111320.0, scale); }
};

TEST_F(GphPRETest, OneChannelFileOpensWithItsSummaryColumnsAndCells)
{
    const GphPREPtr pre = loadPre(PreLayout{});
    EXPECT_EQ(pre->channelsCnt(), 1);
    EXPECT_EQ(pre->anchoLabor, 20);
    EXPECT_EQ(pre->polygonCount(), 6);
    EXPECT_EQ(pre->getDataCount(), 6);
    EXPECT_EQ(pre->pointCount(), 6);
    EXPECT_EQ(pre->getColumnCount(), 1);
    // The column number is checked without raising: column 1 does not exist in a file of one
    // channel and has an empty name.
    EXPECT_EQ(pre->getColumnNname(0), "Dosis1");
    EXPECT_EQ(pre->getColumnNname(1), "");
    EXPECT_EQ(pre->getColumnNtype(0), ColumnType::WholeNumber);
    EXPECT_EQ(pre->icon(), "dosis2");
    EXPECT_EQ(pre->name(), "grid.pre");
    EXPECT_EQ(pre->id(), "");
    ASSERT_EQ(pre->gphList().size(), 1u);
    EXPECT_EQ(pre->gphList()[0].get(), static_cast<Gph*>(pre.get()));

    const auto summary = pre->resumen();
    ASSERT_EQ(summary->count(), 3);
    EXPECT_EQ(summary->property(0), "Ancho Labor");
    EXPECT_EQ(summary->value_(0), "20");
    EXPECT_EQ(summary->unit_(0), "mts");
    EXPECT_EQ(summary->property(1), "Cant. de Canales");
    EXPECT_EQ(summary->value_(1), "1");
    // Four non-zero cells of 20 m: 0.16 ha; cells of dose 0 do not count.
    EXPECT_EQ(summary->property(2), "Superficie (C 1)");
    EXPECT_EQ(summary->value_(2), "0.16");
    EXPECT_EQ(summary->unit_(2), "Has");

    EXPECT_EQ(pre->getCell(1, 0), Cell(std::int32_t(10)));
    EXPECT_EQ(pre->getCell(5, 0), Cell(std::int32_t(30)));
    // Cell 6 is one past the last and column 1 is past the only channel. Both give an empty text
    // cell instead of an error, unlike the corners of a polygon, which raise.
    EXPECT_EQ(pre->getCell(6, 0), Cell(std::string()));
    EXPECT_EQ(pre->getCell(0, 1), Cell(std::string()));
    EXPECT_EQ(pre->getInfo(0), "Dosis especificada: 0");
    EXPECT_EQ(pre->getInfo(5), "Dosis especificada: 30");

    // Dose 0 is one of the values of the scale, whose first class takes the
    // map background.
    const auto scale = pre->escalaColores();
    ASSERT_EQ(scale->count(), 4);
    EXPECT_EQ(scale->getClass(0)->Min, 0);
    EXPECT_EQ(scale->getClass(0)->color, 16777215);
}

TEST_F(GphPRETest, SurfaceOfAThousandCellsOfTwentyMetresIsFortyHectares)
{
    PreLayout s;
    s.cols = 50;
    s.rows = 20;
    // 50 columns by 20 rows need 1000 doses, none of them zero here, so each cell counts: 1000 *
    // 400 m² = 400000 m², which is 40 ha, shown without decimals.
    s.doses.assign(1000, 7);
    EXPECT_EQ(loadPre(s)->resumen()->value_(2), "40");
}

TEST_F(GphPRETest, CornersUndoBothFormsOfTheStoredCornerValue)
{
    struct Case {
        float latValue, lonValue;
        double lat, lon;
    };
    // A positive value packs degrees and thousandths of a minute, with the sign turned: 3330000 is
    // 33° 30.000', so -33.5, and 3436223 is 34° 36.223', so about -34.60372. For a negative value
    // the degrees are the floor: -4070000 is -40.7 in units of 100000, that is -41 plus 30.000
    // minutes, giving -40.5 and, with the sign turned, 40.5.
    const Case cases[] = {
        {3330000, 5822500, -33.5, -58.375}, // south and west: ddmm.mmm
        {-4070000, -4070000, 40.5, 40.5},   // north and east: the floor form
        {3436223, 5822500, -34.60372, -58.375},
    };
    for (const Case& c : cases) {
        PreLayout s;
        s.latValue = c.latValue;
        s.lonValue = c.lonValue;
        const GphPREPtr pre = loadPre(s);
        double x = 0, y = 0;
        pre->pointN(0, x, y);
        EXPECT_NEAR(y, c.lat, 1e-5) << c.latValue;
        EXPECT_NEAR(x, c.lon, 1e-5) << c.lonValue;
    }
}

TEST_F(GphPRETest, BoundSpansTheNorthWestCornersOnly)
{
    const GphPREPtr pre = loadPre(PreLayout{});
    // The box is made of cell corners, not cell areas. With 3 columns the corners lie 0, 20 and 40
    // m east, so XMax is 40 m and not 60; with 2 rows YMin is 20 m south and not 40.
    const auto box = pre->bound();
    EXPECT_NEAR(box->XMin, Lon, 1e-9);
    EXPECT_NEAR(box->YMax, Lat, 1e-9);
    EXPECT_NEAR(box->XMax, Lon + 40 / MPerDegLon, 1e-9);
    EXPECT_NEAR(box->YMin, Lat - 20 / 111320.0, 1e-9);
}

TEST_F(GphPRETest, CellSquaresRunClockwiseFromTheNorthWestCorner)
{
    const GphPREPtr pre = loadPre(PreLayout{});
    // The size of the square uses the unrounded metres per degree, while its corner below uses the
    // rounded MPerDegLon. Neighbouring squares therefore need not meet exactly in longitude.
    const double dx = 20 / (111320 * std::cos(Lat * 3.14159265358979 / 180));
    const double dy = 20 / 111320.0;
    const double lon = Lon + 20 / MPerDegLon; // cell 4: row 1, column 1
    const double lat = Lat - 20 / 111320.0;
    const double expected[4][2] = {{lon, lat}, {lon + dx, lat}, {lon + dx, lat - dy}, {lon, lat - dy}};
    expectCellSquare(*pre, 4, expected);
    // Four corners and no repeated first point, so corner 4 is already out of range and raises
    // below, with a different number from the one for a wrong cell.
    EXPECT_EQ(pre->polygonNCount(0), 4);
    double x = 0, y = 0;
    try {
        pre->polygonNpoint(6, 0, x, y);
        FAIL() << "no error for cell 6";
    } catch (const Vb::Error& e) {
        EXPECT_EQ(e.number(), 12223);
        EXPECT_STREQ(e.what(), "Numero de polygono fuera de rango");
    }
    try {
        pre->polygonNpoint(0, 4, x, y);
        FAIL() << "no error for corner 4";
    } catch (const Vb::Error& e) {
        EXPECT_EQ(e.number(), 1233);
        EXPECT_STREQ(e.what(), "Punto del polygono fuera de rango");
    }
}

TEST_F(GphPRETest, MouseOverFindsTheFirstCellHoldingThePoint)
{
    // The last argument of mouseOver, 99 here, lies far beyond the six cells and yet cells 0, 1
    // and 4 are found, so it does not act as the place where the search starts.
    const GphPREPtr pre = loadPre(PreLayout{});
    const double cellLon = 20 / MPerDegLon;
    const double cellLat = 20 / 111320.0;
    struct Case {
        double x, y;
        long cell;
    };
    const Case cases[] = {
        {Lon + 1.5 * cellLon, Lat - 1.5 * cellLat, 4},  {Lon + 0.5 * cellLon, Lat - 0.5 * cellLat, 0},
        {Lon + 0.5 * cellLon, Lat - cellLat, 0}, // on the edge shared by cells 0 and 3
        {Lon + 1.5 * cellLon, Lat - 0.5 * cellLat, 1},  {Lon - 0.5 * cellLon, Lat - 0.5 * cellLat, -1},
        {Lon + 0.5 * cellLon, Lat + 0.5 * cellLat, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pre->mouseOver(c.x, c.y, 99), c.cell) << c.x << " " << c.y;
}

TEST_F(GphPRETest, APointOnTheLongitudeEdgeOfTwoCellsGivesTheFirst)
{
    // At 33° S the metres of a degree of longitude round up, so each cell's
    // hit width reaches a little past the next cell's west corner.
    PreLayout layout;
    layout.latValue = 3300000;
    const GphPREPtr pre = loadPre(layout);
    const double mPerDegLon = Vb::roundHalfEven(111320 * std::cos(-33.0 * 3.14159265358979 / 180));
    // At 33° S the exact figure is about 93360.81 m and the rounded one 93361. The step between
    // cells is thus shorter than the hit width by some 4.4e-10 degree. The 1e-9 used below is
    // larger than that overlap, so it moves a point clearly out of it.
    const double hitWidth = 20 / (111320 * std::cos(-33.0 * 3.14159265358979 / 180));
    const double westOfCell1 = Lon + 20 / mPerDegLon;
    const double y = -33.0 - 10 / 111320.0;
    ASSERT_LT(westOfCell1, Lon + hitWidth);
    EXPECT_EQ(pre->mouseOver(westOfCell1, y, 0), 0);
    EXPECT_EQ(pre->mouseOver(Lon + hitWidth, y, 0), 0);
    EXPECT_EQ(pre->mouseOver((Lon + hitWidth) + 1e-9, y, 0), 1);
    EXPECT_EQ(pre->mouseOver(westOfCell1 - 1e-9, y, 0), 0);
}

TEST_F(GphPRETest, PlotFillsCellsInTheirDoseColourAndZeroInTheBackground)
{
    const GphPREPtr pre = loadPre(PreLayout{});
    viewAt(1);
    pre->plot();
    const auto rects = canvas.callsOf("rectangle");
    ASSERT_EQ(rects.size(), 6u);
    EXPECT_TRUE(canvas.callsOf("setPixel").empty());
    const auto scale = pre->escalaColores();
    // The doses in file order, row by row from the north-west cell, which is also the order in
    // which the rectangles are expected.
    const std::int16_t doses[] = {0, 10, 20, 10, 0, 30};
    for (std::size_t k = 0; k < 6; ++k) {
        const long want = doses[k] == 0 ? 16777215 : scale->getColor(doses[k]);
        EXPECT_EQ(rects[k].fillColor, want) << k;
        EXPECT_EQ(rects[k].foreColor, want) << k;
        EXPECT_EQ(rects[k].fillStyle, FillStyle::Solid);
    }
    // Cell 0 lies 100 m east and north of the view's corner: 20 px wide plus 1 %.
    EXPECT_EQ(rects[0].points[0], (CanvasPoint{100, 500}));
    // Screen y grows downwards, so the southern edge is 20 pixels below 500. The eastern edge gets
    // a tolerance of one pixel for the extra 1 % of width and its rounding.
    EXPECT_EQ(rects[0].points[1].y, 520);
    EXPECT_NEAR(rects[0].points[1].x, 120, 1);
}

TEST_F(GphPRETest, TinyCellsAreDrawnAsPointsAndNothingWithoutAScale)
{
    const GphPREPtr pre = loadPre(PreLayout{});
    // With scale 0 not even a single pixel may be drawn, so the whole list of calls is checked and
    // not just the rectangles.
    viewAt(0);
    pre->plot();
    EXPECT_TRUE(canvas.calls.empty());
    viewAt(20);
    pre->plot();
    EXPECT_TRUE(canvas.callsOf("rectangle").empty());
    // One pixel per cell, the two cells of dose 0 included.
    EXPECT_EQ(canvas.callsOf("setPixel").size(), 6u);
}

TEST_F(GphPRETest, ChannelChoiceSwitchesScaleInfoAndDrawing)
{
    PreLayout s;
    s.channelByte = 2;
    // The doses of a cell stand together, one per channel: cell 0 holds 1 and 100, cell 1 holds 2
    // and 200, cell 2 holds 3 and 300. Six cells of two channels make twelve values.
    s.doses = {1, 100, 2, 200, 3, 300, 1, 100, 2, 200, 3, 300};
    const GphPREPtr pre = loadPre(s);
    EXPECT_EQ(pre->channelsCnt(), 2);
    EXPECT_EQ(pre->resumen()->count(), 4);
    const auto first = pre->escalaColores();
    // Channels count from 0, so this is the second. The choice changes the scale and the text of
    // getInfo, whereas getCell keeps addressing a channel by its column: cell 2, column 0 is still
    // 3.
    pre->setCurrentChannel(1);
    EXPECT_NE(pre->escalaColores(), first);
    EXPECT_EQ(pre->currentEscala, pre->escalaColores());
    EXPECT_EQ(pre->getInfo(2), "Dosis especificada: 300");
    EXPECT_EQ(pre->getCell(2, 0), Cell(std::int32_t(3)));
    pre->setCurrentChannel(2); // no such channel: nothing changes
    EXPECT_EQ(pre->getInfo(2), "Dosis especificada: 300");

    // An edit of the shown scale in the legend redraws the grid; the scale of
    // the channel left behind no longer does.
    viewAt(1);
    pre->currentEscala->setClassColor(0, 255);
    EXPECT_EQ(canvas.callsOf("rectangle").size(), 6u);
    EXPECT_EQ(canvas.callsOf("refresh").size(), 1u);
    first->setClassColor(0, 255);
    // The count stays at the one refresh of the earlier edit, which shows that the scale of
    // channel 0 was let go when channel 1 was chosen.
    EXPECT_EQ(canvas.callsOf("refresh").size(), 1u);
}

TEST_F(GphPRETest, BadFilesAreRefusedAndKeepWhatWasLoaded)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool loads;
    };
    // Applies one change to the default layout and returns the bytes, so that each case differs
    // from a loadable file in a single respect.
    auto with = [](auto change) {
        PreLayout s;
        change(s);
        return preBytes(s);
    };
    const std::string good = preBytes(PreLayout{});
    const Case cases[] = {
        {"empty file", "", false},
        {"latitude label", with([](PreLayout& s) { s.labels[0] = "[LATITUD]= ."; }), false},
        {"longitude label", with([](PreLayout& s) { s.labels[1] = "[longitud] = "; }), false},
        {"cols label", with([](PreLayout& s) { s.labels[2] = "[ANCHO] - "; }), false},
        {"rows label", with([](PreLayout& s) { s.labels[3] = "[ALTO] := "; }), false},
        {"the last labels may hold anything", with([](PreLayout& s) { s.labels[4] = "xxxxxxxxxxxxx"; }), true},
        {"header cut short", good.substr(0, 60), false},
        {"grid one byte short", good.substr(0, good.size() - 1), false},
        {"no columns", with([](PreLayout& s) {
             s.cols = 0;
             s.doses.clear();
         }),
         false},
        {"negative rows", with([](PreLayout& s) { s.rows = -2; }), false},
        {"cells of side 0", with([](PreLayout& s) { s.width = 0; }), false},
        {"cells of a negative side", with([](PreLayout& s) { s.width = -20; }), false},
        {"more channels than doses", with([](PreLayout& s) { s.channelByte = 3; }), false},
        {"a huge grid announced in a small file", with([](PreLayout& s) {
             s.cols = 32767;
             s.rows = 32767;
         }),
         false},
        {"trailing bytes after the grid", good + "xyz", true},
    };
    for (const Case& c : cases) {
        // The grid loaded first differs from the default layout in width, size and dose: 50 m, one
        // cell, dose 77. If a refused file had replaced part of it, one of the checks after the
        // load would show the new value.
        PreLayout loaded;
        loaded.cols = 1;
        loaded.rows = 1;
        loaded.width = 50;
        loaded.doses = {77};
        const GphPREPtr pre = loadPre(loaded);
        EXPECT_EQ(pre->loadFromFile(writePre(c.bytes)), c.loads) << c.what;
        if (!c.loads) {
            EXPECT_EQ(pre->anchoLabor, 50) << c.what;
            EXPECT_EQ(pre->polygonCount(), 1) << c.what;
            EXPECT_EQ(pre->getCell(0, 0), Cell(std::int32_t(77))) << c.what;
            EXPECT_EQ(pre->resumen()->count(), 3) << c.what;
        }
    }
}

TEST_F(GphPRETest, AFileThatCannotBeOpenedRaisesToTheCaller)
{
    GphPRE pre;
    try {
        // A file that cannot be opened raises, whereas one that opens with unusable contents makes
        // loadFromFile return false, as in the test above. The caller has to deal with both.
        pre.loadFromFile((TestEnvironment::makeTempFolder("pre") / "missing.pre").string());
        FAIL() << "no error for a missing file";
    } catch (const Vb::Error& e) {
        EXPECT_EQ(e.number(), 53);
    }
    EXPECT_EQ(pre.polygonCount(), 0);
}

TEST_F(GphPRETest, AGridSavedHalfWayWithItsCompanionIsFinishedOrUndoneBeforeTheRead)
{
    PreLayout oldGrid;
    PreLayout newGrid;
    newGrid.doses = {5, 5, 5, 5, 5, 5};
    const std::string pre = writePre(preBytes(oldGrid));
    const std::string companion = PreGridFile::companionPath(pre);
    // The old companion has 12 zero bytes and the new one 24, so its length alone tells which of
    // the two is in place.
    TestEnvironment::writeFile(companion, std::string(12, '\0'));
    // The companion is the first member here, so that the grid is the one a
    // stop leaves old.
    ASSERT_EQ(StoppedSave::stopSetHalfWay({companion, pre}, {std::string(24, '\0'), preBytes(newGrid)}),
              StoppedSave::End::Stopped);
    auto grid = std::make_shared<GphPRE>();
    ASSERT_TRUE(grid->loadFromFile(pre));
    // Loading is what repairs the pair. The stop came with the companion new and the grid old, and
    // after the load both are old again, so grid and companion never stay from different saves.
    EXPECT_EQ(TestEnvironment::readFile(pre), preBytes(oldGrid));
    EXPECT_EQ(TestEnvironment::readFile(companion), std::string(12, '\0'));
    std::vector<std::string> names = {"grid.pre", std::filesystem::path(companion).filename().string()};
    std::sort(names.begin(), names.end());
    // Just the two files remain: the load also clears away what the stopped save had left in the
    // folder.
    EXPECT_EQ(FileSizeLimit::namesIn(std::filesystem::path(pre).parent_path().string()), names);
}

} // namespace
