#include "export/KmlExport.h"
#include "export/ShapeParts.h"

#include "model/geometry/BoundingBox.h"
#include "model/display/DrawingSettings.h"
#include "model/display/Exportable.h"
#include "model/numbers/General.h"
#include "model/files/GphLote.h"
#include "model/geometry/GeoPoint.h"
#include "model/tracks/GphTrack.h"
#include "model/readers/RptReader.h"
#include "model/readers/TextLogReader.h"
#include "model/tracks/TrackDataRPT.h"
#include "model/numbers/Vb.h"

#include "ExportCheck.h"
#include "JobGenerator.h"
#include "FakeReaderHost.h"
#include "FakeSystemServices.h"
#include "TestEnvironment.h"
#include "PlainGph.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const IncludeNames[] = {"kmlhead.inc", "kmlheadb.inc", "kmlPolyhead.inc", "kmlPolyend.inc", "kmlend.inc"};

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Polygons given ring by ring; a ring may be empty. Asking for a point of the
// polygon `failing` raises an error, as a graphic does for a bad index.
class Polygons : public PlainGph, public ExportablePolygon {
public:
    explicit Polygons(std::vector<std::vector<GeoPoint>> r, long failingPolygon = -1)
        : rings(std::move(r)), failing(failingPolygon)
    {
    }
    long polygonCount() override { return static_cast<long>(rings.size()); }
    long polygonNCount(long n) override { return static_cast<long>(rings[n].size()); }
    void polygonNpoint(long n, long i, double& x, double& y) override
    {
        if (n == failing)
            throw Vb::Error(1233, "Polygons", "Punto del polygono fuera de rango");
        x = rings[n][i].lon;
        y = rings[n][i].lat;
    }
    std::vector<std::vector<GeoPoint>> rings;
    long failing;
};

// The lines between each <coordinates> and its </coordinates>.
std::vector<std::vector<std::string>> coordinateBlocks(const std::string& text)
{
    std::vector<std::vector<std::string>> blocks;
    for (std::size_t at = text.find("<coordinates>"); at != std::string::npos;
         at = text.find("<coordinates>", at + 1)) {
        const std::size_t begin = at + 13;
        const std::size_t end = text.find("</coordinates>", begin);
        if (end == std::string::npos)
            break;
        std::vector<std::string> lines;
        std::istringstream in(text.substr(begin, end - begin));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
                lines.push_back(line);
        }
        blocks.push_back(lines);
    }
    return blocks;
}

// Whether every element of an XML text is closed in order, with exactly one
// root element; returns the first problem, "" when there is none.
std::string elementNestingProblem(const std::string& text)
{
    std::vector<std::string> open;
    int roots = 0;
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        if (text.compare(at, 2, "<?") == 0 || text.compare(at, 2, "<!") == 0)
            continue;
        const std::size_t close = text.find('>', at);
        if (close == std::string::npos)
            return "unterminated tag";
        std::string tag = text.substr(at + 1, close - at - 1);
        if (tag.empty())
            return "empty tag";
        if (tag.front() == '/') {
            if (open.empty() || open.back() != tag.substr(1))
                return "unexpected </" + tag.substr(1) + ">";
            open.pop_back();
            continue;
        }
        const bool selfClosing = tag.back() == '/';
        std::string name = tag.substr(0, tag.find_first_of(" \t\r\n/"));
        if (open.empty())
            ++roots;
        if (!selfClosing)
            open.push_back(name);
    }
    if (!open.empty())
        return "<" + open.back() + "> never closed";
    return roots == 1 ? "" : "not one root element";
}

std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The document of the marker includes, written the plain way: every value
// through the program's decimal-point form on its own, nothing kept from one
// line to the next.
std::string plainMarkerDocument(const std::vector<GphPtr>& objects, const std::string& nameLine)
{
    auto coordinate = [](double v) {
        const std::string text = General::formatDecimalPoint(v);
        return text.find_first_of("123456789") == std::string::npos ? std::string("0") : text;
    };
    auto polygon = [&](const std::vector<GeoPoint>& ring) {
        std::string lines = "P\r\n";
        for (const GeoPoint& pt : ring)
            lines += coordinate(pt.lon) + "," + coordinate(pt.lat) + ",50\r\n";
        return lines + "Q\r\n";
    };
    // The ring as a reader takes it from the document.
    auto written = [&](std::vector<GeoPoint> ring) {
        for (GeoPoint& p : ring)
            for (double* v : {&p.lon, &p.lat})
                if (std::isfinite(*v))
                    *v = Vb::decimalValue(coordinate(*v));
        return ring;
    };
    std::string text = "H1\r\nH2" + nameLine + "B\r\n";
    ShapeParts parts, contour;
    for (const GphPtr& g : objects) {
        auto polygons = std::dynamic_pointer_cast<ExportablePolygon>(g);
        if (!polygons)
            continue;
        for (long p = 0; p < polygons->polygonCount(); ++p) {
            const long n = polygons->polygonNCount(p);
            if (n <= 1)
                continue;
            std::vector<GeoPoint> ring;
            for (long i = n - 1; i >= 0; --i) {
                GeoPoint pt;
                polygons->polygonNpoint(p, i, pt.lon, pt.lat);
                ring.push_back(pt);
            }
            // The marker includes mark no polygon of their own: a ring
            // without area (as it is written, where that may matter) has
            // nothing to write, and each part of a ring that crosses itself
            // is a polygon of its own, its outer ring (clockwise in the parts)
            // turned counter-clockwise, when it is a ring still as it is
            // written.
            if (kmlExport::nearItsWrittenPlaces(ring))
                ring = written(ring);
            switch (parts.judge(ring)) {
            case ShapeParts::Kind::NoArea: break;
            case ShapeParts::Kind::Simple:
                if (!(ring.back() == ring.front()))
                    ring.push_back(ring.front());
                text += polygon(ring);
                break;
            case ShapeParts::Kind::Parts:
                for (const MergedContour& c : parts.contours()) {
                    std::vector<GeoPoint> outer = written({c.points.rbegin(), c.points.rend()});
                    if (c.hole || contour.judge(outer) != ShapeParts::Kind::Simple)
                        continue;
                    outer.push_back(outer.front());
                    text += polygon(outer);
                }
                break;
            }
        }
    }
    return text + "Z\r\n";
}

class KmlExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedFolder = General::g_appFolder;
        savedDrawAll = DrawingSettings::g_drawAll;
        programFolder = TestEnvironment::makeTempFolder("program");
        outFolder = TestEnvironment::makeTempFolder("out");
        General::g_appFolder = programFolder.string();
    }
    void TearDown() override
    {
        General::g_appFolder = savedFolder;
        DrawingSettings::g_drawAll = savedDrawAll;
    }

    // One short marker per include, so that the order of the output shows.
    void writeMarkerIncludes()
    {
        TestEnvironment::writeFile(programFolder / "kmlhead.inc", "H1\nH2\n");
        TestEnvironment::writeFile(programFolder / "kmlheadb.inc", "B\r\n");
        TestEnvironment::writeFile(programFolder / "kmlPolyhead.inc", "P\n");
        TestEnvironment::writeFile(programFolder / "kmlPolyend.inc", "Q");
        TestEnvironment::writeFile(programFolder / "kmlend.inc", "Z\n");
    }
    // The include files the program ships with.
    void copyProgramIncludes()
    {
        for (const char* name : IncludeNames)
            fs::copy_file(fs::path(FIELDORA_SOURCE_DIR) / "resources" / "kml" / name, programFolder / name,
                          fs::copy_options::overwrite_existing);
    }

    ScopedFakeSystemServices services;
    std::string savedFolder;
    bool savedDrawAll = true;
    fs::path programFolder;
    fs::path outFolder;
};

TEST_F(KmlExportTest, IncludesNameAndReversedPointsInOrder)
{
    writeMarkerIncludes();
    auto plain = std::make_shared<PlainGph>();
    auto emptyRing = std::make_shared<Polygons>(std::vector<std::vector<GeoPoint>>{{}});
    auto triangle = std::make_shared<Polygons>(std::vector<std::vector<GeoPoint>>{{{1, 2}, {3, 4}, {5, 1}}});
    // A ring of one point, and rings without area (two points, or points on
    // one line), have nothing to draw.
    auto twoRings =
        std::make_shared<Polygons>(std::vector<std::vector<GeoPoint>>{{{-58.5, -34.25}, {0, 0}, {0.125, -0.5}},
                                                                      {},
                                                                      {{10, 20.75}},
                                                                      {{1, 2}, {3, 4}, {1, 2}},
                                                                      {{1, 2}, {3, 4}, {5, 6}}});
    auto closed = std::make_shared<Polygons>(std::vector<std::vector<GeoPoint>>{{{1, 2}, {3, 4}, {5, 1}, {1, 2}}});
    struct Case {
        const char* what;
        std::vector<GphPtr> objects;
        const char* body; // what stands between "B" and "Z"
    };
    const Case cases[] = {
        {"empty list", {}, ""},
        {"nothing to write", {plain, emptyRing}, ""},
        {"ring reversed and closed", {triangle}, "P\r\n5.,1.,50\r\n3.,4.,50\r\n1.,2.,50\r\n5.,1.,50\r\nQ\r\n"},
        {"closed ring", {closed}, "P\r\n1.,2.,50\r\n5.,1.,50\r\n3.,4.,50\r\n1.,2.,50\r\nQ\r\n"},
        {"graphics and rings in order, a zero written as a number",
         {twoRings, plain, triangle},
         "P\r\n.125,-.5,50\r\n0,0,50\r\n-58.5,-34.25,50\r\n.125,-.5,50\r\nQ\r\n"
         "P\r\n5.,1.,50\r\n3.,4.,50\r\n1.,2.,50\r\n5.,1.,50\r\nQ\r\n"},
    };
    for (const std::string mark : {".", ","}) {
        services.fake.separator = mark;
        for (const Case& c : cases) {
            const fs::path target = outFolder / "campo.kml";
            ASSERT_TRUE(kmlExport::exportKml(c.objects, target.string())) << c.what;
            EXPECT_EQ(readFile(target), std::string("H1\r\nH2campo.kmlB\r\n") + c.body + "Z\r\n")
                << c.what << ", locale mark " << mark;
        }
    }
}

TEST_F(KmlExportTest, ManyPolygonsGoOutAsTheirLinesOneByOne)
{
    writeMarkerIncludes();
    // Enough polygons for the document to fill several of the blocks it is
    // written in, with coordinates of every length of text.
    std::vector<std::vector<GeoPoint>> rings;
    for (int i = 0; i < 12000; ++i) {
        const double lon = -58.0 - i * 0.0000123456789, lat = -34.0 + i * 0.00000987654321;
        rings.push_back({{lon, lat}, {lon + 0.0001, lat}, {lon + 0.0001, lat - 0.25}});
    }
    std::string expected = "H1\r\nH2big.kmlB\r\n";
    for (const auto& ring : rings) {
        expected += "P\r\n";
        for (std::size_t k : {2, 1, 0, 2})
            expected +=
                General::formatDecimalPoint(ring[k].lon) + "," + General::formatDecimalPoint(ring[k].lat) + ",50\r\n";
        expected += "Q\r\n";
    }
    expected += "Z\r\n";
    ASSERT_GT(expected.size(), 3u << 18);

    const fs::path target = outFolder / "big.kml";
    ASSERT_TRUE(kmlExport::exportKml({std::make_shared<Polygons>(rings)}, target.string()));
    EXPECT_TRUE(readFile(target) == expected);
}

TEST_F(KmlExportTest, DocumentIsThePlainOneByteForByte)
{
    writeMarkerIncludes();
    DrawingSettings::g_drawAll = false;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Tracks whose swaths share corners (one width) or not (widths that
    // change), with unapplied stretches, north and south, east and west, and
    // beyond a hundred degrees of longitude.
    std::vector<GphPtr> objects;
    struct TrackCase {
        double lon, lat, stepLon, stepLat;
    };
    const TrackCase tracks[] = {{-58.5, -34.25, 0.0000123, 0.0000456},
                                {151.2093, -33.8688, -0.00001, 0.00002},
                                {-0.00003, 0.00002, 0.00001, -0.00001},
                                {9.99999, 45.5, 0.000001, 0}};
    for (const TrackCase& t : tracks) {
        auto track = std::make_shared<GphTrack>();
        for (int i = 0; i < 400; ++i) {
            auto r = std::make_shared<TrackDataRPT>();
            r->setCaudal({i % 37 < 30 ? 100 : 0});
            r->setDosis({100});
            r->setTrocha(i < 200 ? 12.5f : 6 + (i % 5) * 0.25f);
            track->addPoint(t.lon + i * t.stepLon, t.lat + i * t.stepLat + (i % 7) * 1e-7, r);
        }
        objects.push_back(track);
    }
    // Rings of every kind of value: zeros of both signs, halves at the places
    // the rounding looks at, the extremes of a Double, points repeated within
    // a ring and from the ring before, and a ring longer than any kept.
    std::vector<std::vector<GeoPoint>> rings = {
        {{0, -0.0}, {-0.0, 0.5}, {0.5, -0.5}, {0, -0.0}},
        {{1.00006103515625, 12.5000000000005}, {-7.00018310546875, 0.00006103515625}, {225.18, 999.99999999995}},
        {{nan, 1}, {inf, -inf}, {1e300, -1e-300}, {5e-324, 1.7976931348623157e308}},
        {{1e-9, -1e-12}, {0.00000000005, -0.000000000049999}, {123456789012.5, -0.3}},
        {{-58.1, -34.2}},
        {{-58.1, -34.2}, {-58.1, -34.2}, {-58.2, -34.2}},
    };
    std::vector<GeoPoint> longRing;
    for (int i = 0; i < 25; ++i)
        longRing.push_back({-58 - i * 0.001, -34 + (i % 3) * 0.001});
    rings.push_back(longRing);
    rings.push_back(longRing);
    objects.push_back(std::make_shared<Polygons>(rings));

    const fs::path target = outFolder / "campo.kml";
    ASSERT_TRUE(kmlExport::exportKml(objects, target.string()));
    const std::string expected = plainMarkerDocument(objects, "campo.kml");
    ASSERT_GT(occurrences(expected, "P\r\n"), 1000u);
    EXPECT_TRUE(readFile(target) == expected);
}

TEST_F(KmlExportTest, NameLineIsTheFileNameAlone)
{
    writeMarkerIncludes();
    struct Case {
        const char* file;
        const char* nameLine;
    };
    const Case cases[] = {
        {"campo.kml", "campo.kml"},
        {"C:\\out\\campo.kml", "campo.kml"}, // a name from a Windows path
        {"Lote 3 & 4 <norte>.kml", "Lote 3 &amp; 4 &lt;norte&gt;.kml"},
        {"Campaña.kml", "Campaña.kml"},
    };
    for (const Case& c : cases) {
        const fs::path target = outFolder / c.file;
        ASSERT_TRUE(kmlExport::exportKml({}, target.string())) << c.file;
        EXPECT_EQ(readFile(target), std::string("H1\r\nH2") + c.nameLine + "B\r\nZ\r\n") << c.file;
    }
}

// A file's name may hold any byte but "/": whatever it holds, the document
// is well-formed XML that GDAL reads, its name shown as near as XML allows,
// and a name that was valid markup stays as it was.
TEST_F(KmlExportTest, AnyFileNameMakesAWellFormedDocument)
{
    copyProgramIncludes();
    auto square = std::make_shared<Polygons>(
        std::vector<std::vector<GeoPoint>>{{{-58.5, -34.5}, {-58.4, -34.5}, {-58.4, -34.4}, {-58.5, -34.4}}});
    const std::string Replaced = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string name; // without ".kml"
        std::string shown;
    };
    const Case cases[] = {
        {"quotes and markup", "Lote \"3\" & 'B' <x> ]]>", "Lote \"3\" &amp; 'B' &lt;x&gt; ]]&gt;"},
        {"a tab", "campo\tnorte", "campo\tnorte"},
        {"line breaks", "uno\ndos\r\ntres", "uno&#10;dos&#13;&#10;tres"},
        {"control characters",
         "a\x01"
         "b\x1B[0m\x7F",
         "a" + Replaced + "b" + Replaced + "[0m\x7F"},
        {"code page 1252",
         "Campa\xF1"
         "a \x80",
         "Campa" + Replaced + "a " + Replaced},
        {"a sequence cut short", "fin\xC3", "fin" + Replaced},
        {"a stray continuation byte",
         "a\xBF"
         "b",
         "a" + Replaced + "b"},
        {"an overlong slash",
         "a\xC0\xAF"
         "b",
         "a" + Replaced + Replaced + "b"},
        {"a surrogate", "\xED\xA0\x80", Replaced + Replaced + Replaced},
        {"the two non-characters", "\xEF\xBF\xBE\xEF\xBF\xBF", Replaced + Replaced},
        {"valid UTF-8 beyond the first plane", "Campa\xC3\xB1\x61 \xF0\x9F\x8C\xBE",
         "Campa\xC3\xB1\x61 \xF0\x9F\x8C\xBE"},
    };
    for (const Case& c : cases) {
        const fs::path target = outFolder / (c.name + ".kml");
        ASSERT_TRUE(kmlExport::exportKml({square}, target.string())) << c.what;
        const std::string text = readFile(target);
        EXPECT_NE(text.find("<name>" + c.shown + ".kml</name>"), std::string::npos) << c.what << "\n" << text;
        EXPECT_TRUE(ExportCheck::xmlWellFormed(target.string())) << c.what;
        EXPECT_TRUE(ExportCheck::ogrReadsCleanly(target.string())) << c.what;
        fs::remove(target);
    }
}

TEST_F(KmlExportTest, ProgramIncludesMakeOnePlacemarkPerPolygon)
{
    copyProgramIncludes();
    DrawingSettings::g_drawAll = false;
    // Four points north along a meridian; the second segment is not applied,
    // so only segments 0 and 2 are polygons to write.
    auto track = std::make_shared<GphTrack>();
    const int applied[] = {100, 0, 100, 100};
    for (int i = 0; i < 4; ++i) {
        auto r = std::make_shared<TrackDataRPT>();
        r->setCaudal({applied[i]});
        r->setDosis({100});
        r->setTrocha(12);
        track->addPoint(-58.5, -34.5 + i * 0.0001, r);
    }
    ASSERT_EQ(track->polygonCount(), 3);
    ASSERT_EQ(track->polygonNCount(1), 0);
    auto square = std::make_shared<Polygons>(
        std::vector<std::vector<GeoPoint>>{{}, {{-58, -34}, {-57.5, -34}, {-57.5, -33.5}, {-58, -33.5}}});

    const fs::path target = outFolder / "trabajo.kml";
    ASSERT_TRUE(kmlExport::exportKml({track, std::make_shared<PlainGph>(), square}, target.string()));
    const std::string text = readFile(target);

    EXPECT_EQ(elementNestingProblem(text), "");
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("<kml xmlns=\"http://www.opengis.net/kml/2.2\">"), std::string::npos);
    EXPECT_NE(text.find("\r\n<name>trabajo.kml</name>\r\n"), std::string::npos);
    EXPECT_EQ(occurrences(text, "<Placemark>"), 3u);
    EXPECT_EQ(occurrences(text, "<Polygon>"), 3u);
    EXPECT_EQ(occurrences(text, "\n"), occurrences(text, "\r\n")) << "every line ends in CR LF";

    std::vector<std::vector<std::string>> expected;
    for (long p : {0L, 2L}) {
        std::vector<std::string> block;
        for (long i = 3; i >= 0; --i) {
            double x = 0, y = 0;
            track->polygonNpoint(p, i, x, y);
            block.push_back(General::formatDecimalPoint(x) + "," + General::formatDecimalPoint(y) + ",50");
        }
        block.push_back(block.front());
        expected.push_back(block);
    }
    expected.push_back({"-58.,-33.5,50", "-57.5,-33.5,50", "-57.5,-34.,50", "-58.,-34.,50", "-58.,-33.5,50"});
    EXPECT_EQ(coordinateBlocks(text), expected);
    EXPECT_TRUE(ExportCheck::ogrReadsCleanly(target.string()));
    EXPECT_TRUE(ExportCheck::ogrGeometriesValid(target.string(), "trabajo.kml", 3));

    DrawingSettings::g_drawAll = true; // the unapplied segment is written too
    ASSERT_TRUE(kmlExport::exportKml({track}, target.string()));
    EXPECT_EQ(occurrences(readFile(target), "<Placemark>"), 3u);
}

// A swath worked at width 0 encloses nothing but keeps its placemark; a piece
// whose sides cross at a turn, which the map fills as two triangles, is one
// placemark of those two polygons; an emptied boundary writes nothing.
TEST_F(KmlExportTest, PiecesWithoutAreaOrWithCrossingSidesKeepOnePlacemarkEach)
{
    copyProgramIncludes();
    const double lon = -58.5, lat = -34.5, d = 0.0001;
    auto pieces = std::make_shared<Polygons>(std::vector<std::vector<GeoPoint>>{
        {{lon, lat}, {lon, lat}, {lon + d, lat}, {lon + d, lat}},         // width 0
        {{lon, lat}, {lon + d, lat + d}, {lon + d, lat}, {lon, lat + d}}, // sides cross
        {{lon, lat}, {lon, lat + d}, {lon + d, lat + d}, {lon + d, lat}}, // a plain one
    });
    auto emptied = std::make_shared<GphLote>();
    const fs::path target = outFolder / "vueltas.kml";
    ASSERT_TRUE(kmlExport::exportKml({pieces, emptied}, target.string()));
    const std::string text = readFile(target);

    EXPECT_EQ(elementNestingProblem(text), "");
    EXPECT_EQ(occurrences(text, "<Placemark>"), 3u);
    EXPECT_EQ(occurrences(text, "<MultiGeometry>"), 1u);
    EXPECT_EQ(occurrences(text, "<Polygon>"), 3u);
    // The two triangles meet where the sides cross, each closed on its first point.
    const auto blocks = coordinateBlocks(text);
    ASSERT_EQ(blocks.size(), 3u);
    for (std::size_t b : {0u, 1u}) {
        ASSERT_EQ(blocks[b].size(), 4u) << b;
        EXPECT_EQ(blocks[b].front(), blocks[b].back()) << b;
        EXPECT_NE(std::find(blocks[b].begin(), blocks[b].end(),
                            General::formatDecimalPoint(lon + d / 2) + "," + General::formatDecimalPoint(lat + d / 2) +
                                ",50"),
                  blocks[b].end())
            << b;
    }
    EXPECT_TRUE(ExportCheck::ogrReadsCleanly(target.string()));
    EXPECT_TRUE(ExportCheck::ogrGeometriesValid(target.string(), "vueltas.kml", 3));
}

TEST_F(KmlExportTest, SampleSprayingJobGoesOutAsValidPolygonsAtItsTurns)
{
    copyProgramIncludes();
    DrawingSettings::g_drawAll = true; // as the window starts
    FakeReaderHost host;
    const FilePtr job = RptReader::readRpt(host, FIELDORA_SOURCE_DIR "/samples/spraying.rpt", false);
    ASSERT_TRUE(job);
    const fs::path target = outFolder / "fumigada.kml";
    ASSERT_TRUE(kmlExport::exportKml(job->gphList(), target.string()));
    const std::string text = readFile(target);
    const long placemarks = static_cast<long>(occurrences(text, "<Placemark>"));
    ASSERT_GT(placemarks, 1000);
    // The job turns often: pieces whose sides cross are there, and valid.
    EXPECT_GT(occurrences(text, "<MultiGeometry>"), 10u);
    EXPECT_TRUE(ExportCheck::ogrReadsCleanly(target.string()));
    EXPECT_TRUE(ExportCheck::ogrGeometriesValid(target.string(), "fumigada.kml", placemarks));
}

TEST_F(KmlExportTest, SampleSeedingJobGoesOutAsSoundPolygons)
{
    copyProgramIncludes();
    DrawingSettings::g_drawAll = false;
    FakeReaderHost host;
    const FilePtr job = RptReader::readRpt(host, FIELDORA_SOURCE_DIR "/samples/seeding.rpt", false);
    ASSERT_TRUE(job);
    const fs::path target = outFolder / "siembra.kml";
    ASSERT_TRUE(kmlExport::exportKml(job->gphList(), target.string()));
    const long placemarks = static_cast<long>(occurrences(readFile(target), "<Placemark>"));
    ASSERT_GT(placemarks, 100);
    EXPECT_TRUE(ExportCheck::ogrReadsCleanly(target.string()));
    EXPECT_TRUE(ExportCheck::ogrGeometriesValid(target.string(), "siembra.kml", placemarks));
}

// A work record of a console that waits for its fix, writing positions a few
// 1e-11 degrees from 0, 0 instead of 0: little-endian fields, one channel.
std::string unfixedJob()
{
    std::string bytes;
    const auto put = [&bytes](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes += char((v >> (8 * i)) & 0xFF);
    };
    const auto putSingle = [&put](float f) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        put(bits);
    };
    for (std::uint32_t field : {0x55AAu, 0x1A2Bu, 1u, 1u, 0x0101u, 0u, 0u, 0u})
        put(field);
    for (int k = 1; k <= 300; ++k) {
        putSingle(float(k % 7 + 1) * 3e-11f);
        putSingle(float(k % 5 + 1) * -2e-11f);
        for (std::uint32_t field : {100u, 100u, 85u, 0u, 1200u})
            put(field);
        put(std::uint32_t(43u << 25 | 10u << 21 | 16u << 16 | 9u << 11 | std::uint32_t(k / 60 % 60) << 5));
    }
    return bytes;
}

// Pieces a few 1e-11 degrees across, of a track whose points wait for a fix
// near 0, 0, enclose ground, but their corners come together once written
// with ten places: each goes out as the placemark without a polygon that a
// piece without area gets. Whatever the job, every polygon a reader finds in
// the document is valid: the sample log, a generated 8-column log, and pieces
// and rings of three corners or more whose corners come together as they are
// written.
TEST_F(KmlExportTest, PiecesWithoutAreaAsTheyAreWrittenKeepTheirPlacemarkWithoutAPolygon)
{
    copyProgramIncludes();
    DrawingSettings::g_drawAll = true;
    const auto logGraphics = [](const std::string& path) {
        FakeReaderHost host;
        bool ok = false;
        TextLogReader::readTxtLog(host, path, ok);
        return ok ? host.files.back()->gphList() : std::vector<GphPtr>{};
    };
    const fs::path generated = outFolder / "trabajo.txt";
    std::string error;
    ASSERT_TRUE(JobGen::JobGenerator(JobGen::makeJobParameters(20000, 1))
                    .writeFile(generated.string(), JobGen::Format::TextLog8, error))
        << error;
    TestEnvironment::writeFile(outFolder / "sinfix.rpt", unfixedJob());
    FakeReaderHost host;
    const FilePtr unfixed = RptReader::readRpt(host, (outFolder / "sinfix.rpt").string(), false);
    ASSERT_TRUE(unfixed);

    // Slivers by hand, near a field and near 0, 0: 3e-11 across, which
    // collapse when written, and 3e-10 across, which do not; a triangle; a
    // piece whose sides cross next to a corner; a piece a few places across
    // whose sides cross, one of whose triangles collapses when written.
    const double lon = -58.5, lat = -34.5, d = 0.0001, place = 1e-10;
    const auto quad = [](double x, double y, double w, double h) {
        return std::vector<GeoPoint>{{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}};
    };
    auto slivers = std::make_shared<Polygons>(std::vector<std::vector<GeoPoint>>{
        quad(lon, lat, 3e-11, d),
        quad(lon, lat, d, 3e-11),
        quad(1e-11, -1e-11, 3e-11, d),
        quad(lon, lat, 3e-10, d),
        {{lon, lat}, {lon + d, lat}, {lon + d, lat + 2e-11}},
        {{lon, lat}, {lon + d, lat + d}, {lon + d, lat}, {lon + 2e-11, lat + d + 1e-11}},
        {{lon - place, lat - 4 * place},
         {lon + 3 * place, lat - 4 * place},
         {lon + place, lat - 3 * place},
         {lon + 3 * place, lat - 3 * place}},
        quad(lon, lat, d, d),
    });
    // Rings of more than four corners, one of which lies within a few places
    // of another corner or of a side, are judged as they are written too. A
    // five-corner sliver: a triangle of 2.6 ha whose boundary runs in from a
    // corner to a point inside and back to 4e-11 degrees beside that corner
    // keeps its triangle, the run in and back a line once written. A
    // pentagon notched down to 3e-11 degrees above its south side touches
    // that side once written, and goes out as the parts it makes there.
    auto fiveCornerSliver =
        std::make_shared<Polygons>(std::vector<std::vector<GeoPoint>>{{{lon, lat},
                                                                       {lon + 0.0025, lat},
                                                                       {lon + 0.0025, lat + 0.00204},
                                                                       {lon + 0.0015, lat + 0.0005},
                                                                       {lon + 0.0025 - 1e-11, lat + 0.00204 - 4e-11}}});
    const double notch = 0.0016;
    auto notchedPentagon =
        std::make_shared<Polygons>(std::vector<std::vector<GeoPoint>>{{{lon, lat},
                                                                       {lon + notch, lat},
                                                                       {lon + notch, lat + notch},
                                                                       {lon + notch / 2, lat + 3e-11},
                                                                       {lon, lat + notch}}});

    struct Case {
        const char* what;
        std::vector<GphPtr> graphics;
        long withoutPolygon; // -1: some
    };
    const Case cases[] = {
        {"the sample log", logGraphics(FIELDORA_SOURCE_DIR "/samples/log.txt"), 0},
        {"a generated 8-column log", logGraphics(generated.string()), 0},
        {"a track waiting for its fix", unfixed->gphList(), -1},
        {"slivers", {slivers}, 4},
        {"a five-corner sliver", {fiveCornerSliver}, 0},
        {"a notched pentagon", {notchedPentagon}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.graphics.empty());
        const fs::path target = outFolder / "piezas.kml";
        ASSERT_TRUE(kmlExport::exportKml(c.graphics, target.string()));
        const std::string text = readFile(target);
        EXPECT_EQ(elementNestingProblem(text), "");
        EXPECT_TRUE(ExportCheck::kmlIsSound(target.string()));
        long withoutPolygon = 0;
        for (std::size_t at = text.find("<Placemark>"); at != std::string::npos; at = text.find("<Placemark>", at + 1))
            withoutPolygon += text.substr(at, text.find("</Placemark>", at) - at).find("<Polygon") == std::string::npos;
        if (c.withoutPolygon < 0)
            EXPECT_GT(withoutPolygon, 0);
        else
            EXPECT_EQ(withoutPolygon, c.withoutPolygon);
    }
}

TEST_F(KmlExportTest, FailureLeavesTheFormerFileAlone)
{
    const std::string former = "a good export from before\r\n";
    const fs::path target = outFolder / "campo.kml";
    auto triangle = std::make_shared<Polygons>(std::vector<std::vector<GeoPoint>>{{{1, 2}, {3, 4}, {5, 1}}});

    // An include that cannot be read is named beside the system's reason.
    for (const char* missing : IncludeNames) {
        for (const bool folderInItsPlace : {false, true}) {
            writeMarkerIncludes();
            fs::remove(programFolder / missing);
            if (folderInItsPlace)
                fs::create_directories(programFolder / missing);
            TestEnvironment::writeFile(target, former);
            ExportFailure failure;
            EXPECT_FALSE(kmlExport::exportKml({triangle}, target.string(), &failure)) << missing;
            EXPECT_EQ(failure.file, target.string()) << missing;
            EXPECT_EQ(failure.about, (programFolder / missing).string()) << missing;
            EXPECT_EQ(failure.reason,
                      folderInItsPlace ? std::errc::is_a_directory : std::errc::no_such_file_or_directory)
                << missing;
            EXPECT_EQ(readFile(target), former) << missing;
            EXPECT_FALSE(fs::exists(outFolder / "campo.kml.tmp")) << missing;
            fs::remove(programFolder / missing);
        }
    }

    writeMarkerIncludes();
    auto failing = std::make_shared<Polygons>(
        std::vector<std::vector<GeoPoint>>{{{1, 2}, {3, 4}, {5, 1}}, {{3, 4}, {5, 6}, {7, 1}}}, 1);
    ExportFailure failure;
    EXPECT_FALSE(kmlExport::exportKml({triangle, failing}, target.string(), &failure));
    EXPECT_EQ(failure.file, target.string());
    EXPECT_EQ(failure.reason, ExportError::BadValue);
    EXPECT_EQ(failure.about, "");
    EXPECT_EQ(readFile(target), former);
    EXPECT_FALSE(fs::exists(outFolder / "campo.kml.tmp"));

    const fs::path fresh = outFolder / "nuevo.kml";
    EXPECT_FALSE(kmlExport::exportKml({failing}, fresh.string()));
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_FALSE(fs::exists(outFolder / "nuevo.kml.tmp"));

    const fs::path gone = outFolder / "no such folder" / "campo.kml";
    EXPECT_FALSE(kmlExport::exportKml({triangle}, gone.string(), &failure));
    EXPECT_EQ(failure.file, gone.string());
    EXPECT_EQ(failure.reason, std::errc::no_such_file_or_directory);
    EXPECT_EQ(failure.about, "");
}

TEST_F(KmlExportTest, CopyIncludeWritesEachLineWithCrLf)
{
    TestEnvironment::writeFile(programFolder / "kmlhead.inc", "<a>\r\n  <b/>\n\n</a>");
    std::ostringstream out;
    kmlExport::copyInclude("kmlhead.inc", out);
    EXPECT_EQ(out.str(), "<a>\r\n  <b/>\r\n\r\n</a>\r\n");
    EXPECT_THROW(kmlExport::copyInclude("kmlend.inc", out), ExportFault);
}

} // namespace
