// The window takes the C library's locale from the user's environment, and in
// es_AR or pt_BR that writes and reads numbers with a comma. Whatever the
// program writes must be the same bytes, and whatever it reads the same
// values, as under the "C" numbers: a shapefile or a grid goes to a console or
// another program that knows nothing of the user's region.

#include "QuietProgress.h"
#include "RecordingCanvas.h"
#include "FrmMapFixture.h"

#include "export/DbfFile.h"
#include "export/ShpSwath.h"
#include "mainwindow/ExportWiring.h"
#include "model/geometry/BoundingBox.h"
#include "model/display/Cell.h"
#include "model/display/ColorScale.h"
#include "model/display/DoseStatistics.h"
#include "model/display/Exportable.h"
#include "model/files/FileFormats.h"
#include "model/files/FileGphGroup.h"
#include "model/files/FileProperties.h"
#include "model/files/GphLote.h"
#include "model/tracks/GphTrack.h"
#include "model/tracks/NroSerieTranslate.h"
#include "model/readers/RptReader.h"
#include "model/readers/TextLogReader.h"
#include "model/readers/TrackerLogReader.h"
#include "prescription/GphPRE.h"
#include "prescription/GphPolygon.h"
#include "prescription/GphPolygonMulti.h"
#include "prescription/GphPresc.h"
#include "prescription/GphPrescOrv.h"
#include "prescription/GphVRT.h"
#include "prescription/InputPrompt.h"
#include "prescription/ShapefileFixture.h"

#include "ClassicNumbers.h"
#include "ExportCheck.h"
#include "FakeReaderHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct NumberLocale {
    const char* name;
    const char* decimalMark; // what the C library writes under it
};

const NumberLocale Classic = {"C", "."};
// The users' locales whose decimal mark is a comma.
const NumberLocale CommaLocales[] = {{"es_AR.UTF-8", ","}, {"pt_BR.UTF-8", ","}};

// By file name or by the name of a value read.
using Entries = std::map<std::string, std::string>;

// What one run wrote into its output folder and what the readers gave.
struct Collected {
    Entries files;
    Entries values;
};

// The same work in every run: inputs written into `in`, outputs into `out`,
// the readers' values into the run's values.
using Work = std::function<void(const fs::path& in, const fs::path& out, Collected& run)>;

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The shortest text that reads back as x, with a point whatever the locale.
template <typename T>
std::string number(T x)
{
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, x).ptr);
}

// v in capital hexadecimal digits, zero-padded to `digits`, as the tracker
// writes its offsets, flows and speeds.
std::string hexDigits(long v, std::size_t digits)
{
    char text[24];
    std::string s(text, std::to_chars(text, text + sizeof text, v, 16).ptr);
    for (char& c : s)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return std::string(digits > s.size() ? digits - s.size() : 0, '0') + s;
}

// Up to 24 bytes from `at` on, the unprintable ones as \xNN, for a failure text.
std::string excerpt(const std::string& bytes, std::size_t at)
{
    std::string text = "\"";
    for (std::size_t i = at; i < bytes.size() && i < at + 24; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            text += static_cast<char>(c);
        } else {
            text += "\\x";
            text += hexDigits(c, 2);
        }
    }
    return text + "\"";
}

// Expects `other` to hold every entry of `reference` with the same bytes and
// nothing more; each difference is told with its first differing byte, the
// first few in full and the others by name, since one misread number spoils
// every entry made from it.
void expectSameEntries(const Entries& reference, const Entries& other, const char* what, const char* locale)
{
    constexpr int ToldInFull = 12;
    int told = 0;
    std::string others;
    for (const auto& [name, expected] : reference) {
        const auto found = other.find(name);
        if (found == other.end()) {
            ADD_FAILURE() << what << " " << name << ": there under C, missing under " << locale;
            continue;
        }
        const std::string& actual = found->second;
        if (actual == expected)
            continue;
        if (told == ToldInFull) {
            others += "\n  " + name;
            continue;
        }
        ++told;
        const auto at = static_cast<std::size_t>(
            std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end()).first - expected.begin());
        ADD_FAILURE() << what << " " << name << " differs under " << locale << " from byte " << at << " on ("
                      << expected.size() << " bytes under C, " << actual.size() << " under " << locale << "):\n  "
                      << std::string(std::string_view(locale).size() - 1, ' ') << "C: " << excerpt(expected, at)
                      << "\n  " << locale << ": " << excerpt(actual, at);
    }
    if (!others.empty())
        ADD_FAILURE() << "and under " << locale << " these " << what << "s differ as well:" << others;
    for (const auto& entry : other)
        if (!reference.count(entry.first))
            ADD_FAILURE() << what << " " << entry.first << ": there under " << locale << " only, not under C";
}

std::string boxText(const BoundingBox& b)
{
    return number(b.XMin) + " " + number(b.YMin) + " " + number(b.XMax) + " " + number(b.YMax);
}

std::string scaleText(const ColorScalePtr& scale)
{
    if (!scale)
        return "none";
    std::string text = number(scale->valueMin()) + " to " + number(scale->valueMax()) + "\n";
    for (int i = 0; i < scale->count(); ++i) {
        const ClasePtr c = scale->getClass(i);
        text += number(c->Min) + " " + number(c->max) + " " + number(c->color) + "\n";
    }
    return text;
}

std::string cellText(const Cell& cell)
{
    struct Visitor {
        std::string operator()(std::monostate) const { return "empty"; }
        std::string operator()(std::int32_t v) const { return "whole " + number(v); }
        std::string operator()(float v) const { return "single " + number(v); }
        std::string operator()(double v) const { return "double " + number(v); }
        std::string operator()(const std::string& v) const { return "text " + v; }
        std::string operator()(const DateCell& v) const { return "date " + number(v.serial); }
    };
    return std::visit(Visitor{}, cell);
}

// What a graphic shows and hands to the exports: the info text of its items,
// its extent, its points, its polygons and its data rows.
void collectGraphic(const std::string& key, const GphPtr& g, Entries& values)
{
    std::string info;
    for (long i = 0; i < g->count(); ++i)
        info += g->getInfo(i) + "\n";
    values[key + " info"] = info;
    values[key + " bound"] = boxText(*g->bound());
    if (auto points = std::dynamic_pointer_cast<ExportablePoint>(g)) {
        std::string text;
        for (long i = 0; i < points->pointCount(); ++i) {
            double x = 0, y = 0;
            points->pointN(i, x, y);
            text += number(x) + " " + number(y) + "\n";
        }
        values[key + " points"] = text;
    }
    if (auto polygons = std::dynamic_pointer_cast<ExportablePolygon>(g)) {
        std::string text;
        for (long n = 0; n < polygons->polygonCount(); ++n) {
            for (long p = 0; p < polygons->polygonNCount(n); ++p) {
                double x = 0, y = 0;
                polygons->polygonNpoint(n, p, x, y);
                text += number(x) + " " + number(y) + " ";
            }
            text += "\n";
        }
        values[key + " polygons"] = text;
    }
    if (auto data = std::dynamic_pointer_cast<ExportableData>(g)) {
        std::string text;
        for (int c = 0; c < data->getColumnCount(); ++c)
            text += data->getColumnNname(c) + " (" + number(data->getColumnNtype(c)) + ")\t";
        text += "\n";
        for (long r = 0; r < data->getDataCount(); ++r) {
            for (int c = 0; c < data->getColumnCount(); ++c)
                text += cellText(data->getCell(r, c)) + "\t";
            text += "\n";
        }
        values[key + " rows"] = text;
    }
}

// What a loaded file shows: its summary rows, extent and colour scale, and
// each of its graphics.
void collectEntry(const std::string& key, const FilePtr& f, Entries& values)
{
    const std::shared_ptr<FileProperties> summary = f->resumen();
    std::string rows;
    for (int i = 0; i < summary->count(); ++i)
        rows += summary->property(i) + " | " + summary->value_(i) + " | " + summary->unit_(i) + "\n";
    values[key + " summary"] = rows;
    values[key + " name"] = f->name();
    values[key + " bound"] = boxText(*f->bound());
    values[key + " scale"] = scaleText(f->escalaColores());
    const std::vector<GphPtr> graphics = f->gphList();
    values[key + " graphics"] = number(graphics.size());
    for (std::size_t g = 0; g < graphics.size(); ++g)
        collectGraphic(key + " graphic " + number(g), graphics[g], values);
}

// The ranges the readers widen in the window while they read.
std::string statisticsText(const DoseStatistics& s)
{
    std::string text = "total " + number(s.totalDoseMin) + " " + number(s.totalDoseMax) + "\n";
    for (std::size_t c = 0; c < s.channelDoseMin.size(); ++c)
        text += "channel " + number(s.channelDoseMin[c]) + " " + number(s.channelDoseMax[c]) + "\n";
    text += "dates " + number(s.dateMin) + " " + number(s.dateMax) + "\n";
    text += std::string("sprayed ") + (s.sprayFound ? "yes" : "no") + " litres per hectare " + number(s.litrosHMin) +
            " " + number(s.litrosHMax) + "\n";
    return text;
}

// The files every export of the window writes for a stem, and the writers
// that write them.
std::vector<std::string> exportNames(const std::string& stem)
{
    return {stem + ".shp",        stem + ".shx", stem + ".dbf",       stem + "_puntos.shp", stem + "_puntos.shx",
            stem + "_puntos.dbf", stem + ".kml", stem + "_punto.txt", stem + "_coma.txt"};
}

// Whether the run reads its files back with GDAL too: once, under "C", is
// enough, since every other run must write the same bytes.
bool g_checkWithGdal = false;

void exportAll(ExportWiring& writers, const std::string& stem, const std::vector<GphPtr>& graphics, const fs::path& out)
{
    ExportFailure failure;
    EXPECT_TRUE(writers.exportPolygons(graphics, (out / stem).string(), failure)) << stem;
    EXPECT_TRUE(writers.exportPoints(graphics, (out / (stem + "_puntos")).string(), failure)) << stem;
    EXPECT_TRUE(writers.exportKml(graphics, (out / (stem + ".kml")).string(), failure)) << stem;
    if (g_checkWithGdal) {
        EXPECT_TRUE(ExportCheck::shapefileIsSound((out / stem).string()));
        EXPECT_TRUE(ExportCheck::shapefileIsSound((out / (stem + "_puntos")).string()));
        EXPECT_TRUE(ExportCheck::kmlIsSound((out / (stem + ".kml")).string()));
    }
    EXPECT_TRUE(writers.exportTxt(graphics, (out / (stem + "_punto.txt")).string(), -1, "\t", ".", failure)) << stem;
    EXPECT_TRUE(writers.exportTxt(graphics, (out / (stem + "_coma.txt")).string(), -1, "\t", ",", failure)) << stem;
}

// The prompt of the prescription writers, answered in order.
class AnsweringPrompt : public InputPrompt {
public:
    explicit AnsweringPrompt(std::deque<std::string> answers) : answers_(std::move(answers)) { setInputPrompt(this); }
    ~AnsweringPrompt() override
    {
        setInputPrompt(nullptr);
        EXPECT_TRUE(answers_.empty()) << "prompt answers never asked for: " << answers_.size();
    }
    std::string showInput(const std::string& prompt, const std::string&, const std::string&, bool) override
    {
        if (answers_.empty()) {
            ADD_FAILURE() << "unscripted prompt: " << prompt;
            return "";
        }
        std::string answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    std::string text(int id) override { return id == NewWidthPromptText ? "Ingrese la nueva trocha (mts)" : "?"; }

private:
    std::deque<std::string> answers_;
};

// A prescription map as the dose-column dialog and the grid writers see it:
// its columns, their values, and each polygon's dose, area, info and rings.
void collectPrescriptionMap(const std::string& key, GphPresc& map, Entries& values)
{
    std::string columns;
    const std::vector<std::string> names = map.dosisNames.value_or(std::vector<std::string>{});
    for (std::size_t c = 1; c <= names.size(); ++c) {
        const int column = static_cast<int>(c);
        columns += names[c - 1] + (map.columnaNumeric(column) ? " numeric:" : " text:");
        for (double v : map.dosisCollection(column))
            columns += " " + number(v);
        columns += "\n";
    }
    values[key + " columns"] = columns;
    std::string polygons;
    for (long i = 0; i < map.count(); ++i) {
        const GphPolygonMultiPtr p = map.polygon(i);
        polygons += "dose " + number(p->value) + " area " + number(p->Area()) + "\n" + map.getInfo(i) + "\n";
        for (int r = 0; r < p->ringCount(); ++r) {
            const GphPolygonPtr ring = p->ring(r);
            for (long v = 0; v < ring->pointCount(); ++v)
                polygons += number(ring->getPointX(v)) + " " + number(ring->getPointY(v)) + " ";
            polygons += "\n";
        }
    }
    values[key + " polygons"] = polygons;
    values[key + " bound"] = boxText(*map.bound());
    values[key + " scale"] = scaleText(map.escalaColor());
}

class UserLocaleTest : public FrmMapFixture {
protected:
    void SetUp() override
    {
        FrmMapFixture::SetUp();
        nroSerieTranslate::g_matriculas.clear();
        fileFormats::g_oldLogFormat = false;
        for (const char* include : {"kmlhead.inc", "kmlheadb.inc", "kmlPolyhead.inc", "kmlPolyend.inc", "kmlend.inc"})
            fs::copy_file(fs::path(FIELDORA_SOURCE_DIR) / "resources" / "kml" / include, programFolder / include,
                          fs::copy_options::overwrite_existing);
        // Where scripts/setup-deps makes the comma locales, when the
        // environment names no folder of its own.
        const char* folder = std::getenv("LOCPATH");
        if (!folder || !*folder)
            setenv("LOCPATH", (fs::path(FIELDORA_SOURCE_DIR) / "build" / "locales").c_str(), 1);
        for (const NumberLocale& l : CommaLocales) {
            if (ScopedThreadLocale(l.name).active())
                continue;
            const std::string name = l.name;
            const std::string missing =
                "the C library cannot make the locale " + name + "; generate it with `localedef -i " +
                name.substr(0, name.find('.')) + " -f UTF-8 <folder>/" + name +
                "` and set LOCPATH to that folder (scripts/setup-deps makes them in build/locales)";
            const char* ci = std::getenv("CI");
            if (ci && std::string_view(ci) == "true")
                FAIL() << missing;
            GTEST_SKIP() << missing;
        }
    }

    void TearDown() override
    {
        nroSerieTranslate::g_matriculas.clear();
        fileFormats::g_oldLogFormat = false;
        FrmMapFixture::TearDown();
    }

    // The work under the thread's numbers of `locale`, in a fresh folder;
    // every file left in its output folder is collected.
    Collected runUnder(const NumberLocale& locale, const std::string& hint, const Work& work)
    {
        SCOPED_TRACE(std::string("C library locale ") + locale.name);
        const fs::path folder = TestEnvironment::makeTempFolder(hint);
        const fs::path in = folder / "in", out = folder / "out";
        fs::create_directories(in);
        fs::create_directories(out);
        Collected run;
        {
            g_checkWithGdal = &locale == &Classic;
            const ScopedThreadLocale numbers(locale.name);
            EXPECT_TRUE(numbers.active());
            // A comma run whose thread still wrote a point would prove nothing.
            EXPECT_STREQ(std::localeconv()->decimal_point, locale.decimalMark);
            work(in, out, run);
        }
        for (const auto& entry : fs::recursive_directory_iterator(out))
            if (entry.is_regular_file())
                run.files[fs::relative(entry.path(), out).generic_string()] = readBytes(entry.path());
        return run;
    }

    // Runs the work under "C" and under each comma locale and expects each
    // comma run to write and read what the "C" run did, which must at least
    // have written `written`.
    void expectSameInEveryLocale(const std::string& hint, const std::vector<std::string>& written, const Work& work)
    {
        const Collected reference = runUnder(Classic, hint, work);
        if (HasFatalFailure())
            return;
        for (const std::string& name : written)
            EXPECT_TRUE(reference.files.count(name)) << "not written: " << name;
        EXPECT_FALSE(reference.values.empty());
        for (const NumberLocale& l : CommaLocales) {
            const Collected run = runUnder(l, hint, work);
            expectSameEntries(reference.files, run.files, "file", l.name);
            expectSameEntries(reference.values, run.values, "value", l.name);
        }
    }

    ExportWiring writers;
};

// The 8-column text log with fractional coordinates, doses, speeds and
// widths; the third line is written with decimal commas, as a spreadsheet of
// a comma region saves it.
const char* const EightColumnLog = "Lat\tLon\tD_Real1\tD_Espec1\tVelocidad\tAlarmas\tAnchoLabor\tHora\r\n"
                                   "1\t2\t3\t4\t5\t6\t7\t8\r\n"
                                   "-34.6037\t-58.3816\t100.6\t110.4\t12.5\t7\t1250.5\t10:00:00\r\n"
                                   "-34.6036\t-58.3816\t99.5\t110.4\t12.75\t7\t1250.5\t10:00:03\r\n"
                                   "-34,6035\t-58,3815\t101,25\t110,5\t13,5\t3\t1250,5\t10:00:06\r\n"
                                   "-34.6034\t-58.3815\t0.5\t110.4\t8.125\t0\t1200\t10:00:09\r\n"
                                   "-34.6033\t-58.3814\t100.5\t110.4\t7.5\t7\t1200.25\t10:00:12\r\n";

// The 4-column layout records no width: the reader asks it.
const char* const FourColumnLog = "Lat\tLon\tDosis\tVelocidad\r\n"
                                  "1\t2\t3\t4\r\n"
                                  "-34.6037\t-58.3816\t80.5\t9.25\r\n"
                                  "-34.6036\t-58.3817\t81.5\t9.5\r\n"
                                  "-34.6035\t-58.3818\t79.25\t10.125\r\n";

} // namespace

TEST_F(UserLocaleTest, WorkRecordsAndTheirExportsAreTheSameInEveryLocale)
{
    const fs::path samples = fs::path(FIELDORA_SOURCE_DIR) / "samples";
    struct Source {
        const char* stem;
        fs::path path;     // "" for a log the test writes
        const char* width; // the answer to the width prompt; nullptr for a file that asks none
    };
    const Source sources[] = {
        {"seeding", samples / "seeding.rpt", nullptr},
        {"spraying", samples / "spraying.rpt", nullptr},
        {"old8", samples / "old8.rpt", nullptr},
        // 13.5 m: halves to even as 14, where a reading that stopped at the point would give 13.
        {"old4", samples / "old4.rpt", "13.5"},
        {"log", samples / "log.txt", nullptr},
        {"campo8", {}, nullptr},
        {"campo4", {}, "13.5"},
    };
    std::vector<std::string> written;
    for (const Source& s : sources)
        for (const std::string& name : exportNames(s.stem))
            written.push_back(name);
    written.push_back("campo8.tzl");

    expectSameInEveryLocale("records", written, [&](const fs::path& in, const fs::path& out, Collected& run) {
        TestEnvironment::writeFile(in / "campo8.txt", EightColumnLog);
        TestEnvironment::writeFile(in / "campo4.txt", FourColumnLog);
        FakeReaderHost host;
        FilePtr written8;
        for (const Source& s : sources) {
            SCOPED_TRACE(s.stem);
            const fs::path path = s.path.empty() ? in / (std::string(s.stem) + ".txt") : s.path;
            if (s.width)
                host.answer(s.width);
            FilePtr f;
            if (path.extension() == ".rpt") {
                f = RptReader::readRpt(host, path.string(), true);
            } else {
                bool ok = false;
                TextLogReader::readTxtLog(host, path.string(), ok);
                if (ok)
                    f = host.files.back();
            }
            ASSERT_TRUE(f) << path;
            collectEntry(s.stem, f, run.values);
            exportAll(writers, s.stem, f->gphList(), out);
            if (std::string_view(s.stem) == "campo8")
                written8 = f;
        }
        run.values["prompt answers"] = "";
        for (const std::string& answer : host.inputResults)
            run.values["prompt answers"] += answer + "\n";
        run.values["statistics"] = statisticsText(host.statistics);

        // The point of the first line, exactly as written.
        ASSERT_TRUE(written8);
        const auto track = std::dynamic_pointer_cast<GphTrack>(written8->gphList().at(0));
        ASSERT_TRUE(track);
        ASSERT_FALSE(track->points().empty());
        EXPECT_EQ(track->points()[0].lon, -58.3816);
        EXPECT_EQ(track->points()[0].lat, -34.6037);
        EXPECT_TRUE(track->exporttotzl((out / "campo8.tzl").string()));
    });
}

TEST_F(UserLocaleTest, PrescriptionGridsAreTheSameInEveryLocale)
{
    QuietProgress progress;
    // The layers given their dose columns redraw themselves on the map picture.
    RecordingCanvas canvas;
    InstalledCanvas installed{canvas};
    std::vector<std::string> written = {"lote.pre", "lote.rpt", "lote.vrt"};
    for (const char* stem : {"pre", "vrt"})
        for (const std::string& name : exportNames(stem))
            written.push_back(name);

    expectSameInEveryLocale("prescription", written, [&](const fs::path& in, const fs::path& out, Collected& run) {
        // Three fields side by side, about 90 m by 110 m each.
        const fs::path base = in / "lote";
        ShapefileFixture::write(base, {{"DOSIS"}, {"D2", FTDouble, 10, 2}, {"NOMBRE", FTString, 20, 0}},
                                {{{ShapefileFixture::square(-58.3816, -34.6037, 0.001)}, {"13.5", "0.5", "norte"}},
                                 {{ShapefileFixture::square(-58.3806, -34.6037, 0.001)}, {"7.75", "2.25", "centro"}},
                                 {{ShapefileFixture::square(-58.3796, -34.6037, 0.001)}, {"99.995", "327.5", "sur"}}});
        const std::string shapefile = ShapefileFixture::path(base, ".shp");
        auto channel = [&](int column) {
            auto map = std::make_shared<GphPresc>();
            map->loadFromFile(shapefile);
            map->columnaDosis(column);
            return map;
        };
        const GphPrescPtr doses = channel(1), second = channel(2);
        ASSERT_FALSE(doses->loadFailed());
        ASSERT_EQ(doses->count(), 3);
        EXPECT_EQ(doses->dosisCollection(1), (std::vector<double>{0, 7.75, 13.5, 99.995}));
        collectPrescriptionMap("DOSIS", *doses, run.values);
        collectPrescriptionMap("D2", *second, run.values);

        auto prescription = std::make_shared<GphPrescOrv>();
        prescription->addChannel(doses);
        prescription->addChannel(second);
        collectEntry("prescription", prescription, run.values);
        {
            // The backup doses in the user's own mark: 7.5 halves to 8, 0.5 to 0.
            AnsweringPrompt backups({"7.5", "0.5"});
            ASSERT_TRUE(prescription->generatePRE((out / "lote.pre").string(), 20));
        }
        std::string name = "Lote norte 2026";
        std::string description = "Maíz, 13.5 kg/ha";
        ASSERT_TRUE(prescription->generateVRT((out / "lote.vrt").string(), 7.5f, name, description));

        auto pre = std::make_shared<GphPRE>();
        ASSERT_TRUE(pre->loadFromFile((out / "lote.pre").string()));
        auto vrt = std::make_shared<GphVRT>();
        ASSERT_TRUE(vrt->loadFromFile((out / "lote.vrt").string()));
        const std::vector<std::pair<std::string, std::shared_ptr<GridGraphic>>> grids = {{"pre", pre}, {"vrt", vrt}};
        for (const auto& [key, grid] : grids) {
            std::string cells;
            for (int ch = 0; ch < grid->channelsCnt(); ++ch)
                for (long k = 0; k < grid->getDataCount(); ++k)
                    cells += cellText(grid->getCell(k, ch)) + "\n";
            run.values[key + " doses"] = cells;
            collectEntry(key, grid, run.values);
        }
        exportAll(writers, "pre", {pre}, out);
        exportAll(writers, "vrt", {vrt}, out);
    });
}

TEST_F(UserLocaleTest, TrackerLogBoundaryAndTableNumbersAreTheSameInEveryLocale)
{
    const std::vector<std::string> written = {
        "Log12.shp", "Log12.shx", "Log12.dbf", "Log12_fumigado.shp", "Log12_fumigado.shx", "Log12_fumigado.dbf",
        "norte.shp", "norte.shx", "norte.dbf", "norte.kml",          "ajustes.dbf"};

    expectSameInEveryLocale("tracker", written, [&](const fs::path& in, const fs::path& out, Collected& run) {
        // A flight west of a base 60.5 degrees west and 34.25 south (the file
        // keeps both as magnitudes), 20.5 m wide, idle at points 4 and 5, and
        // a second pass after a blank line.
        std::string log = "TRACKER LOG FILE V1.5\r\n0\r\npiloto\r\n12\r\n34\r\n4711\r\n60.5\r\n34.25\r\n20.5\r\n";
        for (long k = 0; k < 8; ++k)
            log += hexDigits(100 * k, 5) + hexDigits(5000, 5) + hexDigits(k == 4 || k == 5 ? 0 : 21, 3) +
                   hexDigits(150, 3) + "\r\n";
        log += "\r\n";
        for (long k = 0; k < 4; ++k)
            log += hexDigits(100 * k, 5) + hexDigits(5300, 5) + hexDigits(35, 3) + hexDigits(165, 3) + "\r\n";
        const fs::path logPath = in / "Log12.skv";
        TestEnvironment::writeFile(logPath, log);
        TestEnvironment::writeFile(in / "Wrk12.txt",
                                   "\"Hectareas:\",\"12.5\",\"Has\"\r\n\"Litros:\",\"300.25\",\"lts\"\r\n");

        EXPECT_EQ(Shp::exportLogToShp(logPath.string(), (out / "Log12").string(), true, 10), 0);
        EXPECT_EQ(Shp::exportLogToShp(logPath.string(), (out / "Log12_fumigado").string(), false, 3), 0);

        FakeReaderHost host;
        bool ok = false;
        TrackerLogReader::readSkv(host, logPath.string(), ok);
        ASSERT_TRUE(ok);
        collectEntry("Log12.skv", host.files.at(0), run.values);
        run.values["tracker statistics"] = statisticsText(host.statistics);
        run.values["tracker old format"] = fileFormats::g_oldLogFormat ? "old" : "current";
        const auto first = std::dynamic_pointer_cast<GphTrack>(host.files[0]->gphList().at(0));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->points().at(0).lon, -60.5);
        EXPECT_EQ(first->points().at(0).lat, -(34.25 + 5000 / 1e6));

        // A boundary file as the window opens it: south latitude and west
        // longitude as magnitudes, blanks around them, description lines.
        const fs::path lot = in / "norte.lot";
        TestEnvironment::writeFile(lot, "Lote norte\r\n34.6037,58.3816\r\n34.6137,58.3816\r\n 34.6137 , 58.3716 \r\n"
                                        "34.6037,58.3716\r\nsuperficie, 12.5 ha\r\n");
        FrmMap& w = loadedWindow();
        w.openLote(lot.string(), ok);
        EXPECT_TRUE(ok);
        if (ok) {
            const FilePtr group = fileFormats::g_files.at(0);
            collectEntry("norte.lot", group, run.values);
            const auto boundary = std::dynamic_pointer_cast<GphLote>(group->gphList().at(0));
            ASSERT_TRUE(boundary);
            std::string vertices;
            for (long i = 0; i < boundary->getPointCnt(); ++i)
                vertices += number(boundary->getPointX(i)) + " " + number(boundary->getPointY(i)) + "\n";
            run.values["norte.lot vertices"] = vertices;
            run.values["norte.lot description"] = boundary->descripcion;
            EXPECT_EQ(boundary->getPointCnt(), 4);
            ExportFailure failure;
            EXPECT_TRUE(writers.exportPolygons({boundary}, (out / "norte").string(), failure));
            EXPECT_TRUE(writers.exportKml({boundary}, (out / "norte.kml").string(), failure));
        }
        FrmMap::destroyInstance();
        fileFormats::clearFileList();

        // Numbers too long for their dBase fields lose decimals, given as
        // numbers and as texts: 6000.25 keeps one in six places.
        dbfFile table;
        table.addField("Dosis", dbfFile::NumericField, 6, 2);
        table.addField("Area", dbfFile::NumericField, 8, 3);
        table.addField("Texto", dbfFile::NumericField, 7, 1);
        table.createDBF((out / "ajustes").string());
        const Cell rows[][3] = {
            {6000.25, 12.3456789f, std::string("6000.25")},
            {-0.125, 99999.5, std::string(" 1234.5678 ")},
            {12.5f, -1234.56789, std::string("-12.345678")},
        };
        for (const auto& row : rows) {
            for (int field = 0; field < 3; ++field)
                table.recordField(field + 1, row[field]);
            table.writeRecord();
        }
        table.closeDBF();
        table.commit();
    });
}
