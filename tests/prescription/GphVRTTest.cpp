/*
 * Builds small binary grid files in memory, writes them to a temporary folder and loads them
 * through GphVRT, then checks what comes back: summary, doses, geometry, hit testing, drawing and
 * refusal of damaged input. Each test starts from a default VrtLayout, changes fields where
 * needed, and passes it through vrtBytes and writeVrt. Expected positions are worked out here from
 * the south-west corner and the cell size in metres. The base fixture sets the decimal mark and
 * map background that the expected texts and colours rely on.
 */
#include "prescription/GphVRT.h"

#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingSettings.h"
#include "model/files/FileProperties.h"
#include "model/numbers/Vb.h"
#include "support/FakeSystemServices.h"
#include "support/RecordingCanvas.h"
#include "support/TestEnvironment.h"
#include "GridFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace GridFixture;

struct VrtLayout {
    std::int32_t magic = 0x016F1A9B;
    float west = -58.5f;
    float south = -34.5f;
    float resolution = 10;
    std::int32_t cols = 3;
    std::int32_t rows = 2;
    std::uint8_t channels = 1;
    std::string name = "Lote 7";
    std::string description = "Trigo";
    // One value per cell and channel, in hundredths: 1250 reads back as 12.5. vrtBytes doesn't
    // check the count against cols, rows and channels, so a test can make them disagree.
    std::vector<std::int16_t> values = {0, 12, 1250, 12, 0, 300};
};

// Fits text to exactly size bytes: longer text is cut, shorter is padded with zeros. "Lote 7" in
// 16 bytes gets ten zeros.
std::string field(const std::string& text, std::size_t size)
{
    std::string f = text.substr(0, size);
    f.resize(size, '\0');
    return f;
}

std::string vrtBytes(const VrtLayout& s)
{
    std::string b;
    putInt32(b, s.magic);
    putSingle(b, s.west);
    putSingle(b, s.south);
    putSingle(b, s.resolution);
    putInt32(b, s.cols);
    putInt32(b, s.rows);
    b.push_back(static_cast<char>(s.channels));
    b += field(s.name, 16);
    b += field(s.description, 64);
    // These four zero bytes end the header at 109 bytes (24 + 1 + 16 + 64 + 4), so the default
    // file is 121 bytes with its six values.
    b.append(4, '\0');
    for (std::int16_t v : s.values)
        putInt16(b, v);
    return b;
}

std::string writeVrt(const std::string& bytes)
{
    const auto path = TestEnvironment::makeTempFolder("vrt") / "grid.vrt";
    TestEnvironment::writeFile(path, bytes);
    return path.string();
}

// Metres in one degree of longitude at the default south edge, about 91742. It holds only for
// layouts that keep south at -34.5.
const double MPerDegLon = Vb::roundHalfEven(111320 * std::cos(-34.5f * 3.14159265358979 / 180));

class GphVRTTest : public GridGraphicTest {
protected:
    GphVRTPtr load(const VrtLayout& s)
    {
        auto vrt = std::make_shared<GphVRT>();
        // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a
        // value; a failed load is reported and the test goes on.
        EXPECT_TRUE(vrt->loadFromFile(writeVrt(vrtBytes(s))));
        return vrt;
    }
};

TEST_F(GphVRTTest, OneChannelFileOpensWithItsSummaryAndHundredthsOfDoses)
{
    const GphVRTPtr vrt = load(VrtLayout{});
    EXPECT_EQ(vrt->channelsCnt(), 1);
    EXPECT_EQ(vrt->icon(), "vrtfile");
    EXPECT_EQ(vrt->getColumnCount(), 1);
    EXPECT_EQ(vrt->getColumnNname(0), "Dosis1");
    EXPECT_EQ(vrt->getColumnNtype(0), ColumnType::WholeNumber);
    const auto summary = vrt->resumen();
    ASSERT_EQ(summary->count(), 5);
    const char* names[] = {"Nombre", "Descripcion", "Resolución", "Cant. de Canales", "Superficie (C 1)"};
    const char* values[] = {"Lote 7", "Trigo", "10", "1"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(summary->property(i), names[i]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(summary->value_(i), values[i]);
    // Four non-zero cells of 10 m: 0.04 ha.
    EXPECT_DOUBLE_EQ(Vb::Val(summary->value_(4)), 0.04);
    EXPECT_EQ(summary->unit_(4), "Has");

    EXPECT_EQ(vrt->getCell(1, 0), Cell(0.12f));
    EXPECT_EQ(vrt->getCell(2, 0), Cell(12.5f));
    // Cells run from 0 to 5, so 6 is one past the end and gives an empty text instead of an error.
    EXPECT_EQ(vrt->getCell(6, 0), Cell(std::string()));
    EXPECT_EQ(vrt->getInfo(1), "Dosis especificada: 0.12");
    EXPECT_EQ(vrt->getInfo(5), "Dosis especificada: 3");
}

TEST_F(GphVRTTest, FirstRowIsTheSouthernOneAndCornersAreSouthWest)
{
    const GphVRTPtr vrt = load(VrtLayout{});
    const double dx = 10 / MPerDegLon;
    const double dy = 10 / 111320.0;
    double x = 0, y = 0;
    vrt->pointN(0, x, y);
    EXPECT_NEAR(x, -58.5, 1e-9);
    EXPECT_NEAR(y, -34.5, 1e-9);
    vrt->pointN(4, x, y);
    EXPECT_NEAR(x, -58.5 + dx, 1e-9);
    EXPECT_NEAR(y, -34.5 + dy, 1e-9);
    const auto box = vrt->bound();
    EXPECT_NEAR(box->YMin, -34.5, 1e-9);
    EXPECT_NEAR(box->YMax, -34.5 + dy, 1e-9);

    // Corners go north-west, north-east, south-east, south-west. Cell 4 is column 1 of row 1, as 4
    // = 1 * 3 + 1.
    const double expected[4][2] = {{-58.5 + dx, -34.5 + 2 * dy},
                                   {-58.5 + 2 * dx, -34.5 + 2 * dy},
                                   {-58.5 + 2 * dx, -34.5 + dy},
                                   {-58.5 + dx, -34.5 + dy}};
    expectCellSquare(*vrt, 4, expected);
    EXPECT_THROW(vrt->polygonNpoint(6, 0, x, y), Vb::Error);
    EXPECT_THROW(vrt->polygonNpoint(0, -1, x, y), Vb::Error);

    EXPECT_EQ(vrt->mouseOver(-58.5 + 1.5 * dx, -34.5 + 1.5 * dy, 0), 4);
    // Half a cell south of the first row, so outside the grid.
    EXPECT_EQ(vrt->mouseOver(-58.5 + 0.5 * dx, -34.5 - 0.5 * dy, 0), -1);
}

TEST_F(GphVRTTest, PlotDrawsSquaresUpwardFromTheSouthWestCorner)
{
    const GphVRTPtr vrt = load(VrtLayout{});
    // The view starts 100 m west and south of the grid at 1 m per pixel. On a picture 600 high the
    // corner falls at (100, 600 - 100), and a 10 m cell reaches up to 490.
    viewFrom(-58.5 - 100 / MPerDegLon, -34.5 - 100 / 111320.0, 1);
    vrt->plot();
    const auto rects = canvas.callsOf("rectangle");
    ASSERT_EQ(rects.size(), 6u);
    EXPECT_EQ(rects[0].points[0], (CanvasPoint{100, 500}));
    EXPECT_EQ(rects[0].points[1].y, 490);
    EXPECT_EQ(rects[0].fillColor, 16777215);
    EXPECT_EQ(rects[1].fillColor, vrt->escalaColores()->getColor(0.12f));
}

TEST_F(GphVRTTest, TwoChannelsKeepAScaleEach)
{
    VrtLayout s;
    s.channels = 2;
    s.values = {100, 5, 200, 6, 100, 5, 200, 6, 100, 5, 200, 6};
    const GphVRTPtr vrt = load(s);
    EXPECT_EQ(vrt->channelsCnt(), 2);
    // Four general lines plus one area line per channel.
    EXPECT_EQ(vrt->resumen()->count(), 6);
    EXPECT_EQ(vrt->getColumnNname(1), "Dosis2");
    vrt->setCurrentChannel(1);
    EXPECT_EQ(vrt->getInfo(1), "Dosis especificada: 0.06");
    EXPECT_EQ(vrt->escalaColores()->getClass(0)->Min, 0.05f);
}

TEST_F(GphVRTTest, BadFilesAreRefusedAndKeepWhatWasLoaded)
{
    auto with = [](auto change) {
        VrtLayout s;
        change(s);
        return vrtBytes(s);
    };
    const std::string good = vrtBytes(VrtLayout{});
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"wrong magic number", with([](VrtLayout& s) { s.magic = 0x016F1A9C; })},
        {"no channel", with([](VrtLayout& s) { s.channels = 0; })},
        {"header cut short", good.substr(0, 60)},
        {"grid one byte short", good.substr(0, good.size() - 1)},
        {"negative columns", with([](VrtLayout& s) { s.cols = -3; })},
        {"no rows", with([](VrtLayout& s) {
             // The values go too, so the file's length agrees with its header and only the row
             // count can cause the refusal.
             s.rows = 0;
             s.values.clear();
         })},
        {"a huge grid announced in a small file", with([](VrtLayout& s) {
             // The product is 4e18 cells, far beyond 32 bits.
             s.cols = 2000000000;
             s.rows = 2000000000;
         })},
        {"more channels than values", with([](VrtLayout& s) { s.channels = 4; })},
        {"corner not a number", with([](VrtLayout& s) { s.south = std::nanf(""); })},
    };
    for (const Case& c : cases) {
        // A good grid is loaded first, so the checks after the refusal show that its cells and
        // name survive.
        const GphVRTPtr vrt = load(VrtLayout{});
        EXPECT_FALSE(vrt->loadFromFile(writeVrt(c.bytes))) << c.what;
        EXPECT_EQ(vrt->polygonCount(), 6) << c.what;
        EXPECT_EQ(vrt->resumen()->value_(0), "Lote 7") << c.what;
    }
    GphVRT fresh;
    EXPECT_FALSE(fresh.loadFromFile((TestEnvironment::makeTempFolder("vrt") / "missing.vrt").string()));
}

} // namespace
