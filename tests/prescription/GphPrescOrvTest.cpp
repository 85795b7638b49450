#include "prescription/GphPrescOrv.h"

#include "ShapefileFixture.h"
#include "prescription/GphPRE.h"
#include "prescription/GphVRT.h"
#include "prescription/InputPrompt.h"
#include "prescription/Progress.h"

#include "model/geometry/BoundingBox.h"
#include "model/files/FileProperties.h"
#include "model/numbers/General.h"
#include "model/numbers/Vb.h"
#include "support/FakeSystemServices.h"
#include "support/FileSizeLimit.h"
#include "support/RecordingCanvas.h"
#include "support/ScriptedMessageSink.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The prompt answers in order; a question nobody scripted fails the test.
class ScriptedPrompt : public InputPrompt {
public:
    // What the code passed with a question, kept in order, so that a test can check the wording
    // and the proposed default after the export has ended.
    struct Asked {
        std::string prompt, title, defaultText;
        bool numeric;
    };
    ScriptedPrompt() { setInputPrompt(this); }
    ~ScriptedPrompt() override
    {
        setInputPrompt(nullptr);
        // An answer left over means that a question the test counted on was not asked, which is as
        // much a failure as an unscripted one.
        EXPECT_TRUE(answers.empty()) << "scripted answers left: " << answers.size();
    }
    std::string showInput(const std::string& prompt, const std::string& title, const std::string& defaultText,
                          bool numeric) override
    {
        asked.push_back({prompt, title, defaultText, numeric});
        // The empty text returned here is the same as a cancelled prompt, so the export can end by
        // itself after the failure has been recorded.
        if (answers.empty()) {
            ADD_FAILURE() << "unscripted prompt: " << prompt;
            return "";
        }
        std::string a = answers.front();
        answers.pop_front();
        return a;
    }
    std::string text(int id) override { return id == NewWidthPromptText ? "Ingrese la nueva trocha (mts)" : "?"; }

    std::deque<std::string> answers;
    std::vector<Asked> asked;
};

class FakeProgress : public Progress {
public:
    // Registers itself for the lifetime of the test and is taken off in the destructor, so that no
    // pointer to a destroyed window remains.
    FakeProgress() { setProgressWindow(this); }
    ~FakeProgress() override { setProgressWindow(nullptr); }
    void init(float m, const std::string& c, bool cancelable) override
    {
        max = m;
        caption = c;
        withCancel = cancelable;
        ++inits;
        // Opening the window clears an earlier cancel but not the count of steps, which goes on
        // over several exports of one test.
        cancelled = false;
    }
    void setProgress(float value) override
    {
        last = value;
        // Cancels at exactly the step numbered cancelAt. The count starts at 1, so the default of
        // -1 is never reached and the export runs to its end.
        if (++steps == cancelAt)
            cancelled = true;
    }
    bool canceled() override { return cancelled; }
    void unload() override { ++unloads; }

    float max = -1;
    std::string caption;
    bool withCancel = false;
    int inits = 0;
    int unloads = 0;
    long steps = 0;
    long cancelAt = -1;
    float last = -1;
    bool cancelled = false;
};

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr double Lon0 = -58.0;
constexpr double Lat0 = -34.0;
// Degrees of longitude in one metre at Lat0. The figure holds for that latitude alone, so
// rectangles placed a few hundred metres north are very slightly off their nominal width.
const double LonMetre = 1 / (111320 * std::cos(Lat0 * 3.14159265358979 / 180));
constexpr double LatMetre = 1 / 111320.0;

// A ring of a rectangle given in metres east and north of (Lon0, Lat0).
std::vector<GeoPoint> rect(double east, double north, double width, double height, bool clockwise = true)
{
    const double x0 = Lon0 + east * LonMetre, y0 = Lat0 + north * LatMetre;
    const double x1 = x0 + width * LonMetre, y1 = y0 + height * LatMetre;
    // From the south-west corner north, then east, then south: clockwise, closed on the first
    // point. Shapefiles tell an outer ring from a hole by this direction, so holes are asked for
    // with clockwise set to false.
    std::vector<GeoPoint> cw = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
    if (clockwise)
        return cw;
    return {cw.rbegin(), cw.rend()};
}

class GphPrescOrvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixes the decimal mark, so that typed doses and messages with numbers do not depend on
        // the machine the tests run on.
        services.fake.separator = ".";
        folder = TestEnvironment::makeTempFolder("presc");
    }

    // A map read from a shapefile of records, its dose column chosen.
    GphPrescPtr layer(const std::string& name, const std::vector<ShapefileFixture::Record>& records, int column = 1)
    {
        // Both text values of a record become the columns DOSIS and D2. Column 1 is DOSIS and 2 is
        // D2, so one shapefile can serve as two different channels.
        ShapefileFixture::write(folder / name, {{"DOSIS"}, {"D2"}}, records);
        auto presc = std::make_shared<GphPresc>();
        presc->loadFromFile(ShapefileFixture::path(folder / name, ".shp"));
        presc->columnaDosis(column);
        return presc;
    }

    // About 1010 m by 510 m: a field of dose 12.5 with a hole 100 to 400 m
    // in from its south-west corner, and in the hole an island of 13.5.
    GphPrescPtr field(int column = 1)
    {
        // Two records: the field with its hole, and the island as a polygon of its own inside that
        // hole. The ring order and the dose differ per record, which gives the tests three kinds
        // of ground: field, hole and island.
        return layer("lote",
                     {{{rect(0, 0, 1010, 510), rect(100, 100, 300, 300, false)}, {"12.5", "1"}},
                      {{rect(200, 200, 100, 100)}, {"13.5", "2"}}},
                     column);
    }

    std::shared_ptr<GphPrescOrv> prescription(const std::vector<GphPrescPtr>& layers)
    {
        auto orv = std::make_shared<GphPrescOrv>();
        for (const auto& l : layers)
            orv->addChannel(l);
        return orv;
    }

    ScopedFakeSystemServices services;
    ScriptedMessageSink messages;
    ScriptedPrompt prompt;
    FakeProgress progress;
    // A layer given its dose column redraws itself on the map picture.
    RecordingCanvas canvas;
    // Declared after the canvas it refers to, so it is constructed later and destroyed earlier.
    // The other way round the installed canvas would be gone while still in use.
    InstalledCanvas installed{canvas};
    fs::path folder;
};

TEST_F(GphPrescOrvTest, OneChannelPrescriptionShowsThatChannel)
{
    const GphPrescPtr lote = field();
    const auto orv = prescription({lote});
    orv->setCurrentChannel(0);
    EXPECT_EQ(orv->channelsCnt(), 1);
    EXPECT_EQ(orv->channel(0), lote);
    const auto summary = orv->resumen();
    // Two lines for each channel, file and column, so three channels make the six lines of the
    // next test.
    ASSERT_EQ(summary->count(), 2);
    EXPECT_EQ(summary->property(0), "Archivo (C 1)");
    EXPECT_EQ(summary->value_(0), "lote.shp");
    EXPECT_EQ(summary->property(1), "Columna (C 1)");
    EXPECT_EQ(summary->value_(1), "DOSIS");
    EXPECT_EQ(orv->name(), "Prescripción");
    EXPECT_EQ(orv->path(), "Prescripción");
    EXPECT_EQ(orv->icon(), "dosis");
    EXPECT_EQ(orv->id(), "");
    EXPECT_EQ(orv->priority(), 0);
    EXPECT_TRUE(orv->visible());
    ASSERT_EQ(orv->gphList().size(), 1u);
    EXPECT_EQ(orv->gphList()[0], lote);
    EXPECT_EQ(orv->escalaColores(), lote->escalaColor());
}

TEST_F(GphPrescOrvTest, ChosenChannelIsWhatTheFileMembersShow)
{
    const auto a = field(1), b = field(2), c = field(1);
    const auto orv = prescription({a, b, c});
    ASSERT_EQ(orv->resumen()->count(), 6);
    EXPECT_EQ(orv->resumen()->property(2), "Archivo (C 2)");
    EXPECT_EQ(orv->resumen()->value_(3), "D2");
    EXPECT_EQ(orv->resumen()->property(5), "Columna (C 3)");

    orv->setCurrentChannel(1);
    // The list holds just the chosen channel, not the three that were added.
    EXPECT_EQ(orv->gphList()[0], b);
    EXPECT_EQ(orv->escalaColores(), b->escalaColor());
    // The main window passes its channel unchecked: a channel the
    // prescription lacks shows the first.
    orv->setCurrentChannel(3);
    EXPECT_EQ(orv->gphList()[0], a);
    EXPECT_EQ(orv->escalaColores(), a->escalaColor());
    try {
        // Unlike setCurrentChannel, which falls back to the first channel, asking for a channel by
        // a number it does not have raises.
        orv->channel(3);
        FAIL() << "no error for channel 3";
    } catch (const Vb::Error& e) {
        EXPECT_EQ(e.number(), 9);
    }
}

TEST_F(GphPrescOrvTest, BoundCoversChannelsFarApart)
{
    const auto near = field();
    ShapefileFixture::write(folder / "far", {{"DOSIS"}}, {{{ShapefileFixture::square(-60, -36, 0.01)}, {"5"}}});
    auto far = std::make_shared<GphPresc>();
    far->loadFromFile(ShapefileFixture::path(folder / "far", ".shp"));
    far->columnaDosis(1);
    // The two layers lie degrees apart, so the west and south sides must come from one and the
    // east and north sides from the other.
    const auto box = prescription({near, far})->bound();
    EXPECT_DOUBLE_EQ(box->XMin, -60);
    EXPECT_DOUBLE_EQ(box->YMin, -36);
    EXPECT_NEAR(box->XMax, Lon0 + 1010 * LonMetre, 1e-9);
    EXPECT_NEAR(box->YMax, Lat0 + 510 * LatMetre, 1e-9);
}

// Dose of row r, column c, channel k of a PRE file of cols columns and n channels.
std::int16_t preDose(const std::string& bytes, long r, long c, long cols, long n = 1, long k = 0)
{
    // 96 bytes of header, then two bytes per dose, row by row, with the channels of a cell side by
    // side. Row 2, column 2, second of two channels in 54 columns: (2 * 54 + 2) * 2 + 1 = 221, so
    // byte 96 + 442 = 538. The low byte comes first; it goes through an unsigned type, or a byte
    // above 127 would spread its sign into the high one.
    const std::size_t at = 96 + 2 * static_cast<std::size_t>((r * cols + c) * n + k);
    return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                     (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

TEST_F(GphPrescOrvTest, PreGridOfOneChannelWithItsCompanion)
{
    const auto orv = prescription({field()});
    const fs::path pre = folder / "lote.pre";
    prompt.answers = {"7"};
    ASSERT_TRUE(orv->generatePRE(pre.string(), 20));

    // The backup is asked with the whole part of the average dose of the
    // column as read: 0, 12.5 twice (two rings) and 13.5.
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].prompt, "Dosis de reguardo para canal 1");
    EXPECT_EQ(prompt.asked[0].title, "Fieldora");
    // (0 + 12.5 + 12.5 + 13.5) / 4 = 9.625, of which the whole part is proposed.
    EXPECT_EQ(prompt.asked[0].defaultText, "9");
    EXPECT_TRUE(prompt.asked[0].numeric);

    const std::string bytes = readAll(pre);
    // The grid has two cells of margin on each side: floor(510 / 20) + 4 = 29 rows and floor(1010
    // / 20) + 4 = 54 columns.
    ASSERT_EQ(bytes.size(), 96u + 2 * 29 * 54);
    EXPECT_EQ(bytes.substr(0, 12), "[LATITUD] = ");
    // One channel is stored as 0 in this byte, two as 2. The reader has to take the 0 for one
    // channel, as checked below.
    EXPECT_EQ(bytes[95], 0);
    GphPRE read;
    ASSERT_TRUE(read.loadFromFile(pre.string()));
    EXPECT_EQ(read.channelsCnt(), 1);
    EXPECT_EQ(read.anchoLabor, 20);
    EXPECT_EQ(read.polygonCount(), 29 * 54);

    struct Case {
        long r, c;
        std::int16_t dose;
        const char* where;
    };
    // Row 0 starts 40 m north of the field and column 0 starts 40 m west of it. The centre of cell
    // (19, 9) is thus 150 m east and 160 m north of the south-west corner, in the hole; that of
    // (14, 14) is 250 m east and 260 m north, on the island. Cell (2, 2) has its centre 10 m
    // inside the north-west corner.
    const Case cases[] = {
        {0, 0, 7, "margin: in no polygon"},  {2, 2, 12, "the field: 12.5 halves to even"},
        {19, 9, 7, "the hole: backup dose"}, {14, 14, 14, "the island: 13.5 halves to even"},
        {28, 53, 7, "far margin"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preDose(bytes, c.r, c.c, 54), c.dose) << c.where;

    const std::string companion = readAll(folder / "lote.rpt");
    // 32 bytes for each cell of the grid, 50112 in all, without a header.
    EXPECT_EQ(companion, std::string(32 * 29 * 54, '\0'));

    EXPECT_EQ(progress.inits, 1);
    EXPECT_EQ(progress.max, 29.0f * 54);
    EXPECT_EQ(progress.caption, "Generando Prescripción");
    EXPECT_TRUE(progress.withCancel);
    // One step per cell, numbered from 0, so the last value is one below the maximum given to
    // init. The window is closed once, after a complete run as after a cancelled one.
    EXPECT_EQ(progress.steps, 29 * 54);
    EXPECT_EQ(progress.last, 29.0f * 54 - 1);
    EXPECT_EQ(progress.unloads, 1);
    EXPECT_GT(services.fake.yields, 0);
    // No temporary file is left beside the channel's shapefile and the two written.
    EXPECT_EQ(FileSizeLimit::namesIn(folder.string()),
              (std::vector<std::string>{"lote.dbf", "lote.pre", "lote.rpt", "lote.shp", "lote.shx"}));
}

TEST_F(GphPrescOrvTest, AGridOfThousandsOfPolygonsHoldsWhatEachCellCentreFindsAndTheBytesItAlwaysHad)
{
    const fs::path base = folder / "muchos";
    ShapefileFixture::write(base, ShapefileFixture::mixedFields(), ShapefileFixture::mixedRecords(3000, 7));
    GphPrescPtr channels[2];
    // The same shapefile is loaded twice with different dose columns, one numeric and one of
    // numbers kept as text, so both ways of reading a dose go into one grid.
    for (int k = 0; k < 2; ++k) {
        channels[k] = std::make_shared<GphPresc>();
        channels[k]->loadFromFile(ShapefileFixture::path(base, ".shp"));
        channels[k]->columnaDosis(k == 0 ? 1 : 5); // the dose, and numbers kept as text
        ASSERT_EQ(channels[k]->columnaDosis(), k == 0 ? 1 : 5);
    }
    const auto orv = prescription({channels[0], channels[1]});
    const fs::path pre = folder / "muchos.pre";
    prompt.answers = {"3", "4"};
    // The answers given to the prompt as numbers. They differ, so a backup dose written to the
    // wrong channel shows.
    const std::int16_t backup[2] = {3, 4};
    constexpr std::int16_t width = 6;
    ASSERT_TRUE(orv->generatePRE(pre.string(), width));
    const std::string bytes = readAll(pre);

    const BoundingBox& box = *orv->bound();
    // The metres per degree are taken at the northern edge of the bound and rounded to a whole
    // number. The export must use the same figure, or the cell centres computed here would drift
    // away from its own towards the east.
    const double mPerDegLon = Vb::roundHalfEven(111320 * std::cos(General::degToRad(box.YMax)));
    const long rows = long(std::floor(box.Height / width) + 4), cols = long(std::floor(box.Width / width) + 4);
    ASSERT_EQ(bytes.size(), 96u + 2 * 2 * std::size_t(rows * cols));
    const double north = box.YMax + (width * 2.0) / 111320, west = box.XMin - (width * 2.0) / mPerDegLon;
    long hits = 0;
    for (long r = 0; r < rows; ++r) {
        const double y = north - (double(width) * r + width / 2.0) / 111320;
        for (long c = 0; c < cols; ++c) {
            const double x = west + (double(width) * c + width / 2.0) / mPerDegLon;
            for (int k = 0; k < 2; ++k) {
                // The slow way serves as the reference: one lookup per cell centre and channel.
                // Whatever shortcut the export takes over thousands of polygons has to find the
                // same polygon, also where several overlap.
                const GphPolygonMultiPtr p = channels[k]->getPolygonAtPoint(x, y);
                const std::int16_t dose = p ? std::int16_t(Vb::roundHalfEven(p->value)) : backup[k];
                hits += p != nullptr;
                ASSERT_EQ(preDose(bytes, r, c, cols, 2, k), dose) << r << " " << c << " channel " << k;
            }
        }
    }
    // Lookups number two per cell, so more than half of them must have found a polygon. Without
    // this a grid made mostly of backup doses could pass.
    EXPECT_GT(hits, rows * cols);
    // Covers the complete file, header included, which the loop above does not look at.
    EXPECT_EQ(TestEnvironment::digest(bytes), 0x2f3db402c1346e71ull);
}

TEST_F(GphPrescOrvTest, TwoChannelsWriteTwoDosesPerCellChannelOneFirst)
{
    const auto orv = prescription({field(1), field(2)});
    const fs::path pre = folder / "dos.pre";
    prompt.answers = {"", "3"}; // a cancelled backup prompt counts as 0
    ASSERT_TRUE(orv->generatePRE(pre.string(), 20));
    const std::string bytes = readAll(pre);
    // Twice the doses of the one-channel grid after the same 96 bytes of header.
    ASSERT_EQ(bytes.size(), 96u + 2 * 29 * 54 * 2);
    EXPECT_EQ(bytes[95], 2);
    EXPECT_EQ(preDose(bytes, 0, 0, 54, 2, 0), 0);
    EXPECT_EQ(preDose(bytes, 0, 0, 54, 2, 1), 3);
    EXPECT_EQ(preDose(bytes, 2, 2, 54, 2, 0), 12);
    // Cell (2, 2) lies in the field and gives 12 for the column DOSIS and 1 for D2; the island
    // gives 2 in the second channel.
    EXPECT_EQ(preDose(bytes, 2, 2, 54, 2, 1), 1);
    EXPECT_EQ(preDose(bytes, 14, 14, 54, 2, 1), 2);
    GphPRE read;
    ASSERT_TRUE(read.loadFromFile(pre.string()));
    EXPECT_EQ(read.channelsCnt(), 2);
}

TEST_F(GphPrescOrvTest, SizeQuestionComesAbove480CellsOnASide)
{
    // 953 m across in cells of 2 m: 476 + 4 = 480 columns; 955 m: 481.
    const auto fits = prescription({layer("fits", {{{rect(0, 0, 953, 100)}, {"5", "5"}}})});
    prompt.answers = {"1"};
    ASSERT_TRUE(fits->generatePRE((folder / "fits.pre").string(), 2));
    // floor(100 / 2) + 4 = 54 rows. No message was scripted for this grid: 480 columns are still
    // accepted without a question.
    EXPECT_EQ(readAll(folder / "fits.pre").size(), 96u + 2 * 54 * 480);

    const auto wide = prescription({layer("wide", {{{rect(0, 0, 955, 100)}, {"5", "5"}}})});
    prompt.answers = {"1"};
    // The answer No keeps the width of 2 m, and the grid is written with its 481 columns.
    messages.expect(MessageAnswer::No,
                    "El tamaño de la prescripción es demasiado grande para algunas consolas.\r\n"
                    "Para que la prescripción funcione en dichas consolas, el ancho de labor no debe ser menor a 2"
                    "\r\nDesea cambiar el ancho de labor?");
    ASSERT_TRUE(wide->generatePRE((folder / "wide.pre").string(), 2));
    EXPECT_EQ(readAll(folder / "wide.pre").size(), 96u + 2 * 54 * 481);
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::YesNoCancel);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Exclamation);
}

TEST_F(GphPrescOrvTest, SizeQuestionYesAsksANewWidthUntilTheGridFits)
{
    const auto orv = prescription({field()});
    const fs::path pre = folder / "ancho.pre";
    // In the order of the questions: the backup dose 0, a cancelled new width, and a new width of
    // 20 m. At 1 m the field would need 1014 columns, so the size question comes first and comes
    // again after the cancelled prompt; at 20 m there are 54 and it does not return.
    prompt.answers = {"0", "", "20"};
    messages.expect(MessageAnswer::Yes); // cancelled width prompt: asked again
    messages.expect(MessageAnswer::Yes);
    ASSERT_TRUE(orv->generatePRE(pre.string(), 1));
    ASSERT_EQ(prompt.asked.size(), 3u);
    EXPECT_EQ(prompt.asked[1].prompt, "Ingrese la nueva trocha (mts)");
    EXPECT_EQ(prompt.asked[1].defaultText, "2");
    EXPECT_EQ(readAll(pre).size(), 96u + 2 * 29 * 54);
}

TEST_F(GphPrescOrvTest, CancelKeepsTheGoodFileThatStoodThere)
{
    const auto orv = prescription({field()});
    const fs::path pre = folder / "lote.pre";
    const fs::path rpt = folder / "lote.rpt";
    TestEnvironment::writeFile(pre, "the good grid");
    TestEnvironment::writeFile(rpt, "its companion");

    // at the size question
    prompt.answers = {"1"};
    messages.expect(MessageAnswer::Cancel);
    EXPECT_FALSE(orv->generatePRE(pre.string(), 1));
    EXPECT_EQ(progress.inits, 0);

    // in the progress window, half way
    prompt.answers = {"1"};
    progress.cancelAt = 700;
    EXPECT_FALSE(orv->generatePRE(pre.string(), 20));
    // 700 of 1566 cells were reported. The count does not move after the cancel, so the export
    // looks at it before it reports another cell.
    EXPECT_EQ(progress.steps, 700);
    EXPECT_EQ(progress.unloads, 1);

    EXPECT_EQ(readAll(pre), "the good grid");
    EXPECT_EQ(readAll(rpt), "its companion");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 5); // lote.shp/shx/dbf + 2
}

TEST_F(GphPrescOrvTest, TheGridAndItsCompanionAreReplacedTogetherOrNotAtAll)
{
    // The grid of the field at 20 m is 3228 bytes, its companion 50112.
    struct Case {
        const char* what;
        bool companionBlocked;   // a folder stands at the companion's name
        std::uint64_t fileLimit; // the disk is full past this size
    };
    // At 10000 bytes the grid fits and the companion does not; at 3227 the grid itself is one byte
    // too long. In the first case a folder that is not empty stands where the companion should go.
    const Case cases[] = {
        {"companion blocked", true, UINT64_MAX},
        {"full disk in the companion", false, 10000},
        {"full disk in the grid", false, 3227},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder apart from the one with the shapefile, so that the names listed at the end are
        // those of the pair alone.
        const fs::path dir = TestEnvironment::makeTempFolder(std::string("presc-set-") + c.what);
        const auto orv = prescription({field()});
        const fs::path pre = dir / "campo.pre";
        const fs::path rpt = dir / "campo.rpt";
        TestEnvironment::writeFile(pre, "the good grid");
        if (c.companionBlocked)
            TestEnvironment::writeFile(rpt / "inside.txt", "kept");
        else
            TestEnvironment::writeFile(rpt, "a real work record");
        // The outcome of the export comes back as a number: 0 means that it reported failure,
        // after a single message to the user.
        const int result = FileSizeLimit::runLimited(c.fileLimit, [&] {
            prompt.answers = {"1"};
            messages.expect(MessageAnswer::Ok);
            const bool written = orv->generatePRE(pre.string(), 20);
            EXPECT_EQ(messages.shown.size(), 1u);
            return written ? 1 : 0;
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(readAll(pre), "the good grid");
        if (c.companionBlocked) {
            EXPECT_EQ(readAll(rpt / "inside.txt"), "kept");
        } else {
            EXPECT_EQ(readAll(rpt), "a real work record");
        }
        // The same two names as before the attempt: neither a temporary file nor a half-made set
        // is left.
        EXPECT_EQ(FileSizeLimit::namesIn(dir.string()), (std::vector<std::string>{"campo.pre", "campo.rpt"}));
    }
}

TEST_F(GphPrescOrvTest, WidthsAndDosesTheFileCannotHoldAreRefusedBeforeWriting)
{
    const auto orv = prescription({field()});
    const fs::path pre = folder / "x.pre";
    messages.expect(MessageAnswer::Ok, "El ancho de labor debe estar entre 1 y 16383 mts.");
    // No backup answer is scripted for the two widths, so a width out of range must be refused
    // before that question is asked. 0 and 16384 are the nearest values outside 1 to 16383.
    EXPECT_FALSE(orv->generatePRE(pre.string(), 0));
    messages.expect(MessageAnswer::Ok, "El ancho de labor debe estar entre 1 y 16383 mts.");
    EXPECT_FALSE(orv->generatePRE(pre.string(), 16384));

    // Doses are stored in 16 signed bits, at most 32767, so a typed backup of 40000 is refused.
    prompt.answers = {"40000"};
    messages.expect(MessageAnswer::Ok);
    EXPECT_FALSE(orv->generatePRE(pre.string(), 20));

    // Here the backup is fine and the excessive dose comes from a polygon. The refusal must come
    // before the old file is touched or a companion is made.
    const auto heavy = prescription({layer("heavy", {{{rect(0, 0, 100, 100)}, {"40000", "1"}}})});
    TestEnvironment::writeFile(pre, "old");
    prompt.answers = {"1"};
    messages.expect(MessageAnswer::Ok);
    EXPECT_FALSE(heavy->generatePRE(pre.string(), 20));
    EXPECT_EQ(readAll(pre), "old");
    EXPECT_FALSE(fs::exists(folder / "x.rpt"));
    EXPECT_EQ(
        FileSizeLimit::namesIn(folder.string()),
        (std::vector<std::string>{"heavy.dbf", "heavy.shp", "heavy.shx", "lote.dbf", "lote.shp", "lote.shx", "x.pre"}));
}

TEST_F(GphPrescOrvTest, AFolderThatCannotBeWrittenIsReported)
{
    const auto orv = prescription({field()});
    const std::string pre = (folder / "no such folder" / "x.pre").string();
    prompt.answers = {"1"};
    // The reason in the system's words: no window has installed its own.
    messages.expect(MessageAnswer::Ok, "No se puede escribir el archivo: " + pre + " (" +
                                           std::make_error_code(std::errc::no_such_file_or_directory).message() + ")");
    EXPECT_FALSE(orv->generatePRE(pre, 20));
    // The unwritable place is noticed before the progress window opens, so the user does not wait
    // for a grid that could not be stored.
    EXPECT_EQ(progress.inits, 0);
}

TEST_F(GphPrescOrvTest, CompanionFileIsAllZeroWithoutHeader)
{
    const auto orv = prescription({field()});
    // 2 * 3 cells of 32 bytes are 192. The name is given without an extension here and with .pre
    // below; both end as .rpt.
    ASSERT_TRUE(orv->generateRPT((folder / "campo").string(), 2, 3));
    EXPECT_EQ(readAll(folder / "campo.rpt"), std::string(192, '\0'));
    TestEnvironment::writeFile(folder / "viejo.rpt", "older contents that are longer");
    ASSERT_TRUE(orv->generateRPT((folder / "viejo.pre").string(), 1, 1));
    EXPECT_EQ(readAll(folder / "viejo.rpt"), std::string(32, '\0'));
}

// About 505 m by 305 m: doses 0.125 and 12.5 in its two columns.
TEST_F(GphPrescOrvTest, VrtGridOfTwoChannelsReadsBack)
{
    // Both layers come from the same records, the first with the dose 0.125 and the second with
    // 12.5.
    const auto a = layer("v", {{{rect(0, 0, 505, 305)}, {"0.125", "12.5"}}}, 1);
    const auto b = layer("v", {{{rect(0, 0, 505, 305)}, {"0.125", "12.5"}}}, 2);
    const auto orv = prescription({a, b});
    const fs::path vrt = folder / "grid.vrt";
    std::string name = "Lote del norte 2026"; // 19 characters
    std::string description = "Maíz";
    ASSERT_TRUE(orv->generateVRT(vrt.string(), 10, name, description));
    // The name is also an output: the caller's string is cut to the 16 characters that the file
    // holds.
    EXPECT_EQ(name, "Lote del norte 2");

    const std::string bytes = readAll(vrt);
    // 109 bytes of header, then floor(505 / 10) + 4 = 54 columns by floor(305 / 10) + 4 = 34 rows,
    // with two doses of two bytes in each cell.
    ASSERT_EQ(bytes.size(), 109u + 2 * 54 * 34 * 2);
    EXPECT_EQ(bytes[24], 2);
    EXPECT_EQ(bytes.substr(25, 16), "Lote del norte 2");
    // The accented letter takes one byte in the file, and reading the file gives the program's own
    // text back. A zero ends the description.
    EXPECT_EQ(bytes.substr(41, 5), std::string("Ma\xEDz\0", 5));
    EXPECT_EQ(bytes.substr(105, 4), std::string(4, '\0'));

    GphVRT read;
    ASSERT_TRUE(read.loadFromFile(vrt.string()));
    EXPECT_EQ(read.channelsCnt(), 2);
    EXPECT_EQ(read.resumen()->value_(0), "Lote del norte 2");
    EXPECT_EQ(read.resumen()->value_(1), "Maíz");
    // Row 0 is the southern margin; row 10, column 10 lies inside.
    const long inside = 10 * 54 + 10;
    // The margin of a VRT grid holds dose 0; no backup dose is asked for, so no answer is
    // scripted.
    EXPECT_EQ(read.getCell(0, 0), Cell(0.0f));
    EXPECT_EQ(read.getCell(inside, 0), Cell(0.12f)); // 12.5 hundredths, halves to even
    EXPECT_EQ(read.getCell(inside, 1), Cell(12.5f));
    double x = 0, y = 0;
    // Point 0 lies two cells of 10 m south of the field, because this grid starts in the south,
    // unlike the PRE grid.
    read.pointN(0, x, y);
    EXPECT_NEAR(y, Lat0 - 20 * LatMetre, 1e-6);
    EXPECT_EQ(progress.unloads, 1);
}

TEST_F(GphPrescOrvTest, VrtShortNameIsEndedByAZeroAndCancelWritesNothing)
{
    const auto orv = prescription({layer("v", {{{rect(0, 0, 505, 305)}, {"1", "1"}}})});
    std::string name = "abc";
    std::string description;
    ASSERT_TRUE(orv->generateVRT((folder / "a.vrt").string(), 10, name, description));
    const std::string bytes = readAll(folder / "a.vrt");
    // A name shorter than 16 characters is followed by a zero, which tells the reader where it
    // ends.
    EXPECT_EQ(bytes.substr(25, 4), std::string("abc\0", 4));
    EXPECT_EQ(bytes[24], 1);

    // 505 m in 2 m cells: 256 columns, above the 250 the question allows.
    messages.expect(MessageAnswer::Cancel,
                    "El tamaño de la prescripción resultará demasiado grande.\r\n"
                    "En este caso, es recomendable que la resolución sea mayor a 2\r\nDesea cambiar la resolución?");
    EXPECT_FALSE(orv->generateVRT((folder / "b.vrt").string(), 2, name, description));
    EXPECT_FALSE(fs::exists(folder / "b.vrt"));
}

TEST_F(GphPrescOrvTest, EachPreCellTakesTheDoseUnderItsCentre)
{
    // Two far corners give the bound; the 8 m square holds only the centre of
    // the cell 40 to 60 m east and 150 to 170 m north of the field's corner.
    const auto orv = prescription({layer("centro", {{{rect(0, 0, 10, 10)}, {"1", "1"}},
                                                    {{rect(200, 200, 10, 10)}, {"2", "2"}},
                                                    {{rect(46, 156, 8, 8)}, {"9", "9"}}})});
    const fs::path pre = folder / "centro.pre";
    prompt.answers = {"7"};
    ASSERT_TRUE(orv->generatePRE(pre.string(), 20));
    const std::string bytes = readAll(pre);
    ASSERT_EQ(bytes.size(), 96u + 2 * 14 * 14);
    // Row 4 spans 150 to 170 m north (the grid starts 40 m north of 210 m);
    // column 4 spans 40 to 60 m east (it starts 40 m west of the field).
    EXPECT_EQ(preDose(bytes, 4, 4, 14), 9);
    for (const auto& [r, c] : std::vector<std::pair<long, long>>{{3, 4}, {5, 4}, {4, 3}, {4, 5}})
        EXPECT_EQ(preDose(bytes, r, c, 14), 7) << r << ", " << c;
}

TEST_F(GphPrescOrvTest, TheBackupDoseIsReadWithTheUserLocalesDecimalMark)
{
    struct Case {
        const char* separator;
        const char* typed;
        int backup; // -1: refused
    };
    // With the mark of the locale 12,7 and 12.7 are both rounded to 13. A comma where the locale
    // uses a point is refused, not read as 12 or 127.
    const Case cases[] = {{",", "12,7", 13}, {".", "12.7", 13}, {",", "8", 8}, {",", "doce", -1}, {".", "12,7", -1}};
    for (const Case& c : cases) {
        services.fake.separator = c.separator;
        const auto orv = prescription({field()});
        const fs::path pre = folder / "reguardo.pre";
        // Removed before each case, so that a file found afterwards can come just from this run.
        fs::remove(pre);
        prompt.answers = {c.typed};
        if (c.backup < 0)
            messages.expect(MessageAnswer::Ok, "La dosis debe ser un valor numérico");
        EXPECT_EQ(orv->generatePRE(pre.string(), 20), c.backup >= 0) << c.typed;
        if (c.backup >= 0) {
            // Cell (0, 0) lies in the margin outside the field, so it holds the backup dose
            // itself.
            EXPECT_EQ(preDose(readAll(pre), 0, 0, 54), c.backup) << c.typed;
        } else {
            EXPECT_FALSE(fs::exists(pre)) << c.typed;
        }
    }
}

TEST_F(GphPrescOrvTest, AVrtDoseTheFileCannotHoldIsNamedAsTheUserGaveIt)
{
    const auto orv = prescription({layer("v", {{{rect(0, 0, 505, 305)}, {"400", "1"}}})});
    std::string name = "a";
    std::string description;
    // Doses are stored as hundredths in 16 signed bits: 400 would be 40000, above 32767. The
    // message has to name 400 as it stands in the layer, not the scaled number.
    messages.expect(MessageAnswer::Ok, "La dosis 400 está fuera del rango que admite el archivo (-327.68 a 327.67).");
    EXPECT_FALSE(orv->generateVRT((folder / "a.vrt").string(), 10, name, description));
    EXPECT_FALSE(fs::exists(folder / "a.vrt"));
}

TEST_F(GphPrescOrvTest, VrtRowsRunFromTheSouth)
{
    // A strip of dose 5 along the field's southern edge, over the field of 1.
    const auto orv =
        prescription({layer("sur", {{{rect(0, 0, 505, 305)}, {"1", "1"}}, {{rect(0, 0, 505, 50)}, {"5", "5"}}})});
    std::string name = "sur";
    std::string description;
    ASSERT_TRUE(orv->generateVRT((folder / "sur.vrt").string(), 10, name, description));
    const std::string bytes = readAll(folder / "sur.vrt");
    ASSERT_EQ(bytes.size(), 109u + 2 * 54 * 34);
    auto cell = [&](long r, long c) {
        const std::size_t at = 109 + 2 * static_cast<std::size_t>(r * 54 + c);
        return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                         (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
    };
    // Row 2 is the first inside the field, 0 to 10 m north of its southern edge.
    EXPECT_EQ(cell(2, 10), 500);
    EXPECT_EQ(cell(6, 10), 500);
    EXPECT_EQ(cell(8, 10), 100);
    EXPECT_EQ(cell(31, 10), 100);
    EXPECT_EQ(cell(33, 10), 0);
}

TEST_F(GphPrescOrvTest, PreCellsAreThePolygonsFoundUnderEachCellCentreOneByOne)
{
    // Overlapping fields, a hole and channels that differ, so that the order
    // in which overlapping polygons are found shows in the doses.
    std::vector<ShapefileFixture::Record> records;
    // Fields of 90 by 70 m every 37 m east and 61 m north, so neighbours overlap in both
    // directions. The doses i + 1 and 40 - i add up to 41 and so can never be equal in one record.
    for (int i = 0; i < 40; ++i) {
        const int column = i % 8, row = i / 8;
        records.push_back({{rect(37.0 * column, 61.0 * row, 90, 70)}, {std::to_string(i + 1), std::to_string(40 - i)}});
    }
    records.push_back({{rect(0, 0, 400, 400), rect(100, 100, 150, 150, false)}, {"77", "88"}});
    const auto orv = prescription({layer("solapes", records, 1), layer("solapes", records, 2)});
    const fs::path pre = folder / "solapes.pre";
    prompt.answers = {"5", "6"};
    ASSERT_TRUE(orv->generatePRE(pre.string(), 20));
    const std::string bytes = readAll(pre);

    GphPRE read;
    ASSERT_TRUE(read.loadFromFile(pre.string()));
    const BoundingBox& box = *orv->bound();
    const double mPerDegLon = Vb::roundHalfEven(111320 * std::cos(box.YMax * 3.14159265358979323846 / 180));
    // Two cells of 20 m beyond the bound, the margin of the grid. From here the centres are
    // computed as the export must place them.
    const double north = box.YMax + 40 / 111320.0;
    const double west = box.XMin - 40 / mPerDegLon;
    const long rowCount = long(std::floor(box.Height / 20) + 4);
    const long colCount = long(std::floor(box.Width / 20) + 4);
    ASSERT_EQ(bytes.size(), 96u + 4u * std::size_t(rowCount * colCount));
    long differing = 0;
    for (long r = 0; r < rowCount; ++r) {
        const double y = north - (20.0 * r + 10) / 111320;
        for (long c = 0; c < colCount; ++c) {
            const double x = west + (20.0 * c + 10) / mPerDegLon;
            for (int k = 0; k < 2; ++k) {
                const GphPolygonMultiPtr p = orv->channel(k)->getPolygonAtPoint(x, y);
                // Outside the polygons the expected dose is the backup of the channel, 5 for the
                // first and 6 for the second, as scripted above.
                const std::int16_t expected = p ? std::int16_t(Vb::roundHalfEven(p->value)) : std::int16_t(5 + k);
                ASSERT_EQ(preDose(bytes, r, c, colCount, 2, k), expected) << r << ", " << c << ", channel " << k;
            }
            differing += preDose(bytes, r, c, colCount, 2, 0) != preDose(bytes, r, c, colCount, 2, 1);
        }
    }
    // Makes sure that the two channels really hold different doses; if one were written twice,
    // this count would be 0.
    EXPECT_GT(differing, 100);
}

} // namespace
