/*
 * Checks the fixed-layout grid file from both ends: the pure functions that encode corner angles,
 * name the companion file and lay out the header, and the writer whose output a GphPRE must read
 * back. The header tests pin byte offsets, so the round trip can rely on 96 header bytes followed
 * by two-byte cell values. The writer tests pin its contract: bytes reach the target path only
 * through a successful commit, and dropping or abandoning the writer leaves the old file as it
 * was.
 */
#include "prescription/GphPRE.h"
#include "prescription/GridFileWriter.h"
#include "prescription/PreGridFile.h"

#include "model/geometry/BoundingBox.h"
#include "support/FakeSystemServices.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Binary mode keeps zero bytes and line ends as they are on disk. A file that cannot be opened
// reads as an empty string.
std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PreGridFileTest, CornerValuesAreDegreesAndMinutesOfTheNegatedAngle)
{
    struct Case {
        double degrees;
        float stored;
    };
    // The angle is negated, its whole degrees are multiplied by 100000 and its minutes by 1000:
    // 34° 36.223' gives 3400000 + 36223 = 3436223. For 40.5 the negated angle is -40.5, whose
    // floor is -41 with 30 minutes left, so -4100000 + 30000 = -4070000.
    const Case cases[] = {
        {-(34 + 36.223 / 60), 3436223}, // 34° 36.223' S
        {-(58 + 22.5 / 60), 5822500},   // 58° 22.5' W
        {-33.5, 3330000},
        {40.5, -4070000}, // north: the floor form, not -4030000
        {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreGridFile::cornerValue(c.degrees), c.stored) << c.degrees;
}

TEST(PreGridFileTest, CompanionNameReplacesTheExtensionOfTheFileName)
{
    struct Case {
        const char* pre;
        const char* companion;
    };
    const Case cases[] = {
        {"/campos/lote.pre", "/campos/lote.rpt"},
        {"/campos/LOTE.PRE", "/campos/LOTE.rpt"},
        // Without an extension the whole name stays, in its own folder.
        {"/campos/campo", "/campos/campo.rpt"},
        {"sub/ab", "sub/ab.rpt"},
        {"/campos.2024/lote", "/campos.2024/lote.rpt"},
        {"/campos/lote.v2.pre", "/campos/lote.v2.rpt"},
        {"/campos/.pre", "/campos/.pre.rpt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreGridFile::companionPath(c.pre), c.companion) << c.pre;
}

TEST(PreGridFileTest, HeaderLaysOutTheLabelledFieldsInNinetySixBytes)
{
    PreGridFile::Header h;
    h.north = -33.5;
    h.west = -58.375;
    h.cols = 54;
    h.rows = 29;
    h.width = 20;
    h.metresPerMinuteLon = 1547;
    h.channelByte = 2;
    const std::string b = PreGridFile::headerBytes(h);
    ASSERT_EQ(b.size(), 96u);
    struct Label {
        std::size_t offset;
        const char* text;
    };
    // Each value starts where its label ends: the first label has 12 characters, so its four-byte
    // single sits at 12 and the next label at 16.
    const Label labels[] = {{0, "[LATITUD] = "},   {16, "[LONGITUD] = "}, {33, "[ANCHO] = "}, {45, "[ALTO] = "},
                            {56, "[CUADRADO] = "}, {71, "[LAT] = "},      {81, "[LONG] = "}};
    for (const Label& l : labels)
        EXPECT_EQ(b.substr(l.offset, std::string(l.text).size()), l.text) << l.offset;
    EXPECT_EQ(PreGridFile::singleAt(b, 12), 3330000.0f);
    EXPECT_EQ(PreGridFile::singleAt(b, 29), 5822500.0f);
    EXPECT_EQ(PreGridFile::int16At(b, 43), 54);
    EXPECT_EQ(PreGridFile::int16At(b, 54), 29);
    EXPECT_EQ(PreGridFile::int16At(b, 69), 20);
    // The test never sets this field; 1855 comes from PreGridFile itself.
    EXPECT_EQ(PreGridFile::int16At(b, 79), 1855);
    EXPECT_EQ(PreGridFile::int16At(b, 90), 1547);
    EXPECT_EQ(b.substr(92, 3), std::string(3, '\0'));
    EXPECT_EQ(b[95], 2);
}

TEST(PreGridFileTest, WrittenGridReadsBackCellByCell)
{
    ScopedFakeSystemServices services;
    const auto folder = TestEnvironment::makeTempFolder("pregrid");
    const std::string path = (folder / "round.pre").string();
    PreGridFile::Header h;
    h.north = -(34 + 36.223 / 60);
    h.west = -(58 + 22.5 / 60);
    h.cols = 4;
    h.rows = 3;
    h.width = 25;
    h.metresPerMinuteLon = 1527;
    h.channelByte = 2;
    {
        GridFileWriter out(path);
        out.writeBytes(PreGridFile::headerBytes(h));
        // The two channels of one cell lie side by side, so cell k takes four bytes at 96 + 4k.
        // Negative values in the second channel check the sign.
        for (int k = 0; k < 12; ++k) {
            out.writeInt16(static_cast<std::int16_t>(k * 10));
            out.writeInt16(static_cast<std::int16_t>(-k));
        }
        ASSERT_TRUE(out.commit());
    }
    // 12 cells of 2 channels at 2 bytes make 48 bytes, 144 with the header.
    EXPECT_EQ(std::filesystem::file_size(path), 96u + 2 * 12 * 2);
    GphPRE pre;
    ASSERT_TRUE(pre.loadFromFile(path));
    EXPECT_EQ(pre.channelsCnt(), 2);
    EXPECT_EQ(pre.anchoLabor, 25);
    EXPECT_EQ(pre.polygonCount(), 12);
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(pre.getCell(k, 0), Cell(std::int32_t(k * 10))) << k;
        EXPECT_EQ(pre.getCell(k, 1), Cell(std::int32_t(-k))) << k;
    }
    double x = 0, y = 0;
    pre.pointN(0, x, y);
    // One stored unit is a thousandth of a minute, about 1.7e-5 degrees, so this tolerance is
    // tighter than one unit.
    EXPECT_NEAR(y, h.north, 1e-5);
    EXPECT_NEAR(x, h.west, 1e-5);
}

TEST(PreGridFileTest, WriterReplacesTheTargetOnlyWhenCommitted)
{
    const auto folder = TestEnvironment::makeTempFolder("writer");
    const auto target = folder / "grid.pre";
    TestEnvironment::writeFile(target, "good old grid");
    {
        GridFileWriter out(target.string());
        out.writeBytes("half a gr");
        // dropped without commit: cancelled
    }
    EXPECT_EQ(readAll(target), "good old grid");
    {
        GridFileWriter out(target.string());
        out.writeBytes("half");
        // After abandon, a later commit must report failure and not bring the bytes back.
        out.abandon();
        EXPECT_FALSE(out.commit());
    }
    EXPECT_EQ(readAll(target), "good old grid");
    {
        GridFileWriter out(target.string());
        out.writeBytes("new grid");
        out.writeZeros(3);
        EXPECT_TRUE(out.commit());
    }
    EXPECT_EQ(readAll(target), std::string("new grid") + std::string(3, '\0'));
    // Counting the folder's entries shows that none of the three writers left a working file
    // beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);

    GridFileWriter nowhere((folder / "no such folder" / "grid.pre").string());
    nowhere.writeBytes("x");
    EXPECT_FALSE(nowhere.ok());
    EXPECT_FALSE(nowhere.commit());
}

} // namespace
