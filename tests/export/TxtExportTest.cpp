#include "export/TxtExport.h"

#include "model/geometry/BoundingBox.h"
#include "model/display/Cell.h"
#include "model/display/ExportState.h"
#include "model/display/Exportable.h"
#include "model/tracks/GphTrack.h"
#include "model/readers/TextLogReader.h"
#include "model/tracks/TrackDataRPT.h"
#include "model/numbers/Vb.h"

#include "ConsoleJob.h"
#include "FakeReaderHost.h"
#include "FakeSystemServices.h"
#include "FileSizeLimit.h"
#include "ScriptedMessageSink.h"
#include "TestEnvironment.h"
#include "PlainGph.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string crlfLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    return text;
}

struct Point {
    double lon;
    double lat;
};

// Points without data columns.
class PointsOnly : public PlainGph, public ExportablePoint {
public:
    explicit PointsOnly(std::vector<Point> p) : points(std::move(p)) {}
    long pointCount() override { return static_cast<long>(points.size()); }
    void pointN(long n, double& x, double& y) override
    {
        x = points[n].lon;
        y = points[n].lat;
    }
    std::vector<Point> points;
};

// Points with a table of cells, one row per point. A cell holding the text
// "fail" raises an error when asked for; every cell asked for notes whether
// the text export's flag was on.
class Table : public PointsOnly, public ExportableData {
public:
    Table(std::vector<Point> p, std::vector<std::string> names, std::vector<std::vector<Cell>> cells)
        : PointsOnly(std::move(p)), columns(std::move(names)), rows(std::move(cells))
    {
    }
    long getDataCount() override { return static_cast<long>(rows.size()); }
    int getColumnCount() override { return static_cast<int>(columns.size()); }
    std::string getColumnNname(int n) override { return columns[n]; }
    long getColumnNtype(int) override { return ColumnType::Decimal; }
    Cell getCell(long row, int col) override
    {
        flagSeen.push_back(ExportState::g_exportingText);
        const Cell& c = rows[row][col];
        if (c == Cell(std::string("fail")))
            throw Vb::Error(1233, "Table", "Celda ilegible");
        return c;
    }
    std::vector<std::string> columns;
    std::vector<std::vector<Cell>> rows;
    std::vector<bool> flagSeen;
};

TrackDataRPTPtr record(int applied, int specified, float speed, float width, int h, int m, int s)
{
    auto r = std::make_shared<TrackDataRPT>();
    r->setCaudal({applied});
    r->setDosis({specified});
    r->velocidad = speed;
    r->setTrocha(width);
    r->t_hora = static_cast<std::uint8_t>(h);
    r->t_minutos = static_cast<std::uint8_t>(m);
    r->t_segundos = static_cast<std::uint8_t>(s);
    return r;
}

// The plain way to the same file: each cell's text through the string
// conversion, then every locale mark of a point line replaced over the whole
// line text.
std::string plainExport(const std::vector<GphPtr>& objects, const std::string& sep, const std::string& decSep,
                        const std::string& localeMark)
{
    ExportState::ExportingTextScope exporting;
    auto replaced = [&](std::string line) {
        if (localeMark == decSep)
            return line;
        for (auto at = line.find(localeMark); at != std::string::npos; at = line.find(localeMark, at + decSep.size()))
            line.replace(at, localeMark.size(), decSep);
        return line;
    };
    struct CellText {
        const std::string& mark;
        std::string operator()(std::monostate) const { return ""; }
        std::string operator()(std::int32_t v) const { return Vb::CStr(v); }
        std::string operator()(float v) const { return Vb::CStr(v, mark); }
        std::string operator()(double v) const { return Vb::CStr(v, mark); }
        std::string operator()(const std::string& v) const { return v; }
        std::string operator()(const DateCell& v) const
        {
            std::string text = Vb::shortDate(v.serial);
            if (v.serial != std::floor(v.serial)) {
                const Vb::DateParts p = Vb::splitDate(v.serial);
                text += " " + Vb::timeText(p.hour, p.minute, p.second);
            }
            return text;
        }
    };
    std::string text = "Longitud" + sep + "Latitud";
    auto first = std::dynamic_pointer_cast<ExportableData>(objects.front());
    for (int c = 0; c < first->getColumnCount(); ++c)
        text += sep + first->getColumnNname(c);
    text += "\r\n";
    for (const GphPtr& g : objects) {
        auto points = std::dynamic_pointer_cast<ExportablePoint>(g);
        auto data = std::dynamic_pointer_cast<ExportableData>(g);
        for (long n = 0; n < points->pointCount(); ++n) {
            double x = 0, y = 0;
            points->pointN(n, x, y);
            std::string line = Vb::CStr(x, localeMark) + sep + Vb::CStr(y, localeMark);
            for (int c = 0; c < data->getColumnCount(); ++c)
                line += sep + std::visit(CellText{localeMark}, data->getCell(n, c));
            text += replaced(line) + "\r\n";
        }
    }
    return text;
}

// A console record of `channels` rates a channel, dated when day > 0.
TrackDataRPTPtr channelRecord(int channels, std::int32_t rate, float speed, float width, int day, int second)
{
    auto r = std::make_shared<TrackDataRPT>();
    std::vector<std::int32_t> applied, specified;
    for (int k = 0; k < channels; ++k) {
        applied.push_back(rate ^ k);
        specified.push_back(k % 2 ? ~rate : rate / 2);
    }
    r->setCaudal(applied);
    r->setDosis(specified);
    r->velocidad = speed;
    r->Alarmas = rate & 0x5;
    r->setTrocha(width);
    r->t_hora = 23;
    r->t_minutos = 59;
    r->t_segundos = static_cast<std::uint8_t>(second % 60);
    if (day > 0) {
        r->tiene_fecha = true;
        r->t_dia = static_cast<std::uint8_t>(day);
        r->t_mes = 2;
        r->t_anio = 2024;
    }
    return r;
}

class TxtExportTest : public ::testing::Test {
protected:
    void SetUp() override { folder = TestEnvironment::makeTempFolder("txt"); }

    // Exports with a tab and decSep, and answers the file's text ("" when the export failed).
    std::string exported(const std::vector<GphPtr>& objects, const std::string& decSep, int nameLen = -1)
    {
        const fs::path target = folder / "puntos.txt";
        fs::remove(target);
        if (!txtExport::exportTxt(objects, target.string(), nameLen, "\t", decSep)) {
            ADD_FAILURE() << "export failed";
            return "";
        }
        return readFile(target);
    }

    ScopedFakeSystemServices services;
    ScriptedMessageSink messages;
    fs::path folder;
};

TEST_F(TxtExportTest, TrackLinesForEachDecimalMark)
{
    auto track = std::make_shared<GphTrack>();
    track->addPoint(-58.25, -34.5, record(120, 125, 8.5f, 12.5f, 10, 0, 5));
    track->addPoint(-58.2501, -34.4999, record(0, 125, 10.25f, 12.5f, 10, 0, 7));
    const std::string header = "Longitud\tLatitud\tD_Real1\tD_Espec1\tVelocidad\tAlarmas\tAnchoLabor\tHora";
    struct Case {
        const char* localeMark;
        const char* decSep;
        std::vector<std::string> points;
    };
    const Case cases[] = {
        {".",
         ".",
         {"-58.25\t-34.5\t120\t125\t8.5\t0\t1250\t10:00:05", "-58.2501\t-34.4999\t0\t125\t10.25\t0\t1250\t10:00:07"}},
        {",",
         ".",
         {"-58.25\t-34.5\t120\t125\t8.5\t0\t1250\t10:00:05", "-58.2501\t-34.4999\t0\t125\t10.25\t0\t1250\t10:00:07"}},
        {",",
         ",",
         {"-58,25\t-34,5\t120\t125\t8,5\t0\t1250\t10:00:05", "-58,2501\t-34,4999\t0\t125\t10,25\t0\t1250\t10:00:07"}},
        {".",
         ",",
         {"-58,25\t-34,5\t120\t125\t8,5\t0\t1250\t10:00:05", "-58,2501\t-34,4999\t0\t125\t10,25\t0\t1250\t10:00:07"}},
    };
    for (const Case& c : cases) {
        services.fake.separator = c.localeMark;
        std::vector<std::string> lines{header};
        lines.insert(lines.end(), c.points.begin(), c.points.end());
        EXPECT_EQ(exported({track}, c.decSep), crlfLines(lines))
            << "locale " << c.localeMark << ", decSep " << c.decSep;
    }
    // Outside the export the width is in metres again.
    EXPECT_FALSE(ExportState::g_exportingText);
    EXPECT_EQ(track->getCell(0, 4), Cell(12.5f));
}

// The lines built in place give the very bytes of the plain conversion, cell
// by cell, over tracks of one and four channels, dated and undated points,
// repeated and changing values, console points kept in columns, and cells of
// every kind, for each pairing of locale mark, separator and decimal mark.
TEST_F(TxtExportTest, LinesAreTheBytesOfThePlainConversion)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto oneChannel = std::make_shared<GphTrack>();
    auto fourChannels = std::make_shared<GphTrack>();
    const float speeds[] = {8.5f, 8.5f, 0.1f, -3.25f, 0.0f, -0.0f, 1e-7f, 123456.7f, 12345675.0f, 3e38f};
    const float widths[] = {12.5f, 12.5f, 0.333f, 28.0f, 1e-6f, 2.5e30f};
    for (int i = 0; i < 60; ++i) {
        const double lon = -58.25 + i * 1.234567890123e-5, lat = -34.5 - i * 9.87654321e-6;
        const float speed = speeds[i % 10], width = widths[i / 10];
        const std::int32_t rate = i == 7   ? std::numeric_limits<std::int32_t>::min()
                                  : i == 8 ? std::numeric_limits<std::int32_t>::max()
                                           : 100 + i / 3;
        oneChannel->addPoint(i % 4 == 0 ? 0.5 * i : lon, lat, channelRecord(1, rate, speed, width, 0, i));
        // Dated, the day changing within the track, and a few undated points
        // between: their date cells are empty.
        fourChannels->addPoint(-lon, -lat, channelRecord(4, rate, speed, width, i % 13 == 5 ? 0 : 1 + i / 20, i));
    }
    const float single = std::bit_cast<float>(0x3DCCCCCDu);
    const double sameBits = std::bit_cast<double>(std::uint64_t(0x3DCCCCCDu));
    auto cells = std::make_shared<Table>(
        std::vector<Point>{{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}, {nan, -inf}},
        std::vector<std::string>{"A", "B", "C"},
        std::vector<std::vector<Cell>>{{single, 2.5, DateCell{Vb::DateSerial(2025, 12, 9) + 0.75}},
                                       {sameBits, 2.5, DateCell{sameBits}},
                                       {single, std::string("1.5,2<>3"), DateCell{Vb::DateSerial(2025, 12, 9) + 0.75}},
                                       {DateCell{sameBits}, nan, DateCell{Vb::DateSerial(2025, 12, 10)}},
                                       {-0.0, inf, DateCell{-1.5}},
                                       {0.0, std::monostate{}, DateCell{Vb::DateSerial(2025, 12, 10)}},
                                       {std::int32_t(-5), 1e300, std::string("")}});
    struct Case {
        const char* localeMark;
        const char* sep;
        const char* decSep;
    };
    const Case cases[] = {{".", "\t", ","},
                          {",", "\t", "."},
                          {".", "\t", "."},
                          {",", ",", "."},
                          {".", " | ", "."},
                          {",", ";", "<>"},
                          {"<>", "\t", ","},
                          {"::", ":", ":"},
                          {".", ".", ""},
                          // marks that number texts hold as their own characters too
                          {"E", "\t", ","},
                          {"0", "\t", "."},
                          {"N", "\t", "n"}};
    const std::vector<GphPtr> console = consoleJob::job();
    std::vector<GphPtr> mixed = {fourChannels};
    mixed.insert(mixed.end(), console.begin(), console.end());
    const std::vector<std::vector<GphPtr>> jobs = {{oneChannel}, {fourChannels}, {fourChannels, oneChannel},
                                                   {cells},      console,        mixed};
    for (const Case& c : cases) {
        services.fake.separator = c.localeMark;
        for (const auto& job : jobs) {
            const fs::path target = folder / "puntos.txt";
            ASSERT_TRUE(txtExport::exportTxt(job, target.string(), -1, c.sep, c.decSep));
            EXPECT_EQ(readFile(target), plainExport(job, c.sep, c.decSep, c.localeMark))
                << "locale " << c.localeMark << ", separator " << c.sep << ", mark " << c.decSep;
        }
    }
}

TEST_F(TxtExportTest, TextLogReaderReadsTheExportBack)
{
    // North along a meridian, 10 m a step: one track when read back.
    auto track = std::make_shared<GphTrack>();
    const double lat0 = -34.5, lon0 = -58.25;
    for (int i = 0; i < 5; ++i)
        track->addPoint(lon0 + i * 1e-6, lat0 + i * 10 / 111320.0,
                        record(100 + i, 110, 8.5f + i, 12.5f, 23, 59, 50 + 2 * i));
    for (const std::string mark : {".", ","}) {
        services.fake.separator = mark;
        const fs::path target = folder / "trabajo.txt";
        ASSERT_TRUE(txtExport::exportTxt({track}, target.string(), -1, "\t", "."));

        FakeReaderHost host;
        bool ok = false;
        TextLogReader::readTxtLog(host, target.string(), ok);
        ASSERT_TRUE(ok) << "locale " << mark;
        ASSERT_EQ(host.files.size(), 1u);
        EXPECT_TRUE(host.prompts.empty()) << "eight columns, no question";
        const std::vector<GphPtr> read = host.files[0]->gphList();
        ASSERT_EQ(read.size(), 1u);
        auto back = std::dynamic_pointer_cast<GphTrack>(read[0]);
        ASSERT_TRUE(back);
        // The log's second line tells its layout and is not read as a point,
        // so the first point exported does not come back.
        ASSERT_EQ(back->pointCount(), track->pointCount() - 1);
        for (long i = 0; i < back->pointCount(); ++i) {
            const GeoPoint& p = back->points()[i];
            const GeoPoint& q = track->points()[i + 1];
            // The export writes the longitude first and the consoles' logs
            // hold the latitude first, so the two come back exchanged.
            EXPECT_NEAR(p.lat, q.lon, 1e-12) << i;
            EXPECT_NEAR(p.lon, q.lat, 1e-12) << i;
            auto r = std::dynamic_pointer_cast<const TrackDataRPT>(back->pointInfo(i));
            auto s = std::dynamic_pointer_cast<const TrackDataRPT>(track->pointInfo(i + 1));
            ASSERT_TRUE(r && s);
            EXPECT_EQ(r->getCaudal(), s->getCaudal());
            EXPECT_EQ(r->getDosis(), s->getDosis());
            EXPECT_EQ(r->velocidad, s->velocidad);
            EXPECT_EQ(r->trocha(), s->trocha());
            EXPECT_EQ(r->hora(), s->hora());
            EXPECT_FALSE(r->tiene_fecha);
        }
    }
}

TEST_F(TxtExportTest, DataColumnsFollowTheGraphics)
{
    auto twoColumns = std::make_shared<Table>(
        std::vector<Point>{{1.5, -2.25}, {3, 4}}, std::vector<std::string>{"  Dosis ", "Velocidad"},
        std::vector<std::vector<Cell>>{{std::int32_t(7), std::string("a.b,c")}, {2.5, std::monostate{}}});
    auto oneColumn = std::make_shared<Table>(std::vector<Point>{{5, 6}}, std::vector<std::string>{"Otra"},
                                             std::vector<std::vector<Cell>>{{DateCell{Vb::DateSerial(2025, 12, 9)}}});
    auto bare = std::make_shared<PointsOnly>(std::vector<Point>{{-58.25, -34.5}});
    struct Case {
        const char* what;
        std::vector<GphPtr> objects;
        const char* decSep;
        int nameLen;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"empty list", {}, ".", -1, {"Longitud\tLatitud"}},
        {"header after the first graphic, text cells replaced too",
         {twoColumns, oneColumn},
         ",",
         -1,
         {"Longitud\tLatitud\tDosis\tVelocidad", "1,5\t-2,25\t7\ta,b,c", "3\t4\t2,5\t", "5\t6\t09/12/2025"}},
        {"names cut to three characters",
         {twoColumns},
         ".",
         3,
         {"Longitud\tLatitud\tDos\tVel", "1.5\t-2.25\t7\ta.b,c", "3\t4\t2.5\t"}},
        {"one graphic without data: no columns at all",
         {twoColumns, bare},
         ".",
         -1,
         {"Longitud\tLatitud", "1.5\t-2.25", "3\t4", "-58.25\t-34.5"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exported(c.objects, c.decSep, c.nameLen), crlfLines(c.lines)) << c.what;
    EXPECT_FALSE(twoColumns->flagSeen.empty());
    for (bool on : twoColumns->flagSeen)
        EXPECT_TRUE(on) << "cells are read while the export's flag is on";
    EXPECT_FALSE(ExportState::g_exportingText);
}

// A failed export shows nothing itself: it hands back the file and the
// reason, which the window words, and leaves the former file as it was.
TEST_F(TxtExportTest, FailureHandsBackItsReasonAndKeepsTheFormerFile)
{
    const std::string former = "Longitud\tLatitud\r\n1\t2\r\n";
    const fs::path target = folder / "puntos.txt";
    auto good = std::make_shared<Table>(std::vector<Point>{{1, 2}}, std::vector<std::string>{"A"},
                                        std::vector<std::vector<Cell>>{{std::int32_t(1)}});
    auto failing = std::make_shared<Table>(std::vector<Point>{{1, 2}, {3, 4}}, std::vector<std::string>{"A"},
                                           std::vector<std::vector<Cell>>{{std::int32_t(1)}, {std::string("fail")}});
    struct Case {
        const char* what;
        std::vector<GphPtr> objects;
        std::error_code reason;
    };
    const Case cases[] = {
        {"a graphic without points", {good, std::make_shared<PlainGph>()}, ExportError::NoPoints},
        {"a cell that fails", {good, failing}, ExportError::BadValue},
    };
    for (const Case& c : cases) {
        TestEnvironment::writeFile(target, former);
        failing->flagSeen.clear();
        ExportFailure failure;
        EXPECT_FALSE(txtExport::exportTxt(c.objects, target.string(), -1, "\t", ".", &failure)) << c.what;
        EXPECT_EQ(failure.file, target.string()) << c.what;
        EXPECT_EQ(failure.reason, c.reason) << c.what;
        EXPECT_EQ(readFile(target), former) << c.what;
        EXPECT_EQ(fs::directory_iterator(folder)->path(), target) << c.what;
        EXPECT_FALSE(ExportState::g_exportingText) << c.what;
    }
    ASSERT_EQ(failing->flagSeen.size(), 2u);
    EXPECT_TRUE(failing->flagSeen[1]) << "the flag is on while the failing cell is read";

    const fs::path fresh = folder / "nuevo.txt";
    EXPECT_FALSE(txtExport::exportTxt({failing}, fresh.string(), -1, "\t", "."));
    EXPECT_FALSE(fs::exists(fresh));

    // The system's reasons: no such folder, a folder in the file's place, a full disk.
    const fs::path gone = folder / "no such folder" / "x.txt";
    const fs::path isFolder = folder / "carpeta.txt";
    fs::create_directories(isFolder);
    struct System {
        fs::path path;
        std::errc reason;
        std::uint64_t limit;
    };
    const System systems[] = {{gone, std::errc::no_such_file_or_directory, UINT64_MAX},
                              {isFolder, std::errc::is_a_directory, UINT64_MAX},
                              {folder / "lleno.txt", std::errc::file_too_large, 10}};
    for (const System& c : systems) {
        const int result = FileSizeLimit::runLimited(c.limit, [&] {
            ExportFailure failure;
            const bool written = txtExport::exportTxt({good}, c.path.string(), -1, "\t", ".", &failure);
            return !written && failure.file == c.path.string() && failure.reason == c.reason ? 0 : 1;
        });
        EXPECT_EQ(result, 0) << c.path;
    }
    EXPECT_FALSE(fs::exists(gone.parent_path()));
    EXPECT_FALSE(fs::exists(folder / "lleno.txt"));
}

} // namespace
