/*
 * Checks a reader of polygon shapefiles by writing small sets of .shp, .shx and .dbf files into
 * temporary folders, opening them and comparing what the reader answers or the error number it
 * raises. A table of cases usually drives a test: each row writes its own files, alters them if
 * need be, and labels its failures with the row's text. Helpers turn results into comparable
 * values: a raised error becomes a number, a record's rings become hole and repeat flags, and a
 * whole reading session becomes one string. That string lets two ways of reading the same files be
 * compared even where both raise errors. Records, columns and parts are counted from 1 throughout,
 * but vertices from 0.
 */
#include "prescription/ShapefileReader.h"

#include "model/saving/FileReplacement.h"
#include "model/numbers/Vb.h"

#include "FakeSystemServices.h"
#include "ShapefileFixture.h"
#include "TestEnvironment.h"
#include "support/FileSizeLimit.h"
#include "support/StoppedSave.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using ShapefileFixture::Field;
using ShapefileFixture::readEverything;
using ShapefileFixture::Record;
using ShapefileFixture::square;

// The order here fixes the column numbers the tests use, so DOSIS is column 1 and FECHA column 3.
// The value lists of the records follow the same order, and adding or moving a field changes both.
const std::vector<Field> kFields = {{"DOSIS", FTDouble, 12, 2}, {"NOMBRE", FTString, 20, 0}, {"FECHA", FTDate, 8, 0}};

// Record 1: a square with a square hole; record 2: one square; record 3: no shape.
std::vector<Record> threeRecords()
{
    // Each record is its list of rings followed by its values as text. The three differ on
    // purpose: the first has two parts, the second has only blank values, and the third has values
    // but no ring. Several tests rely on the count of three and on the 80 in the last record.
    return {
        {{square(-60.0, -34.0, 0.01), square(-59.996, -33.996, 0.002, false)}, {"120.5", "Lote Norte", "20240315"}},
        {{square(-60.02, -34.0, 0.01)}, {"", "", ""}},
        {{}, {"80", "Sur", ""}},
    };
}

// Returns the set's path without an extension, and ShapefileFixture::path adds the one wanted. The
// set gets its own temporary folder, so a test can damage or delete members of one set without
// touching another.
std::filesystem::path writeThreeRecords(const std::string& hint)
{
    auto base = TestEnvironment::makeTempFolder(hint) / "mapa";
    ShapefileFixture::write(base, kFields, threeRecords());
    return base;
}

// Gives 0 when the call raises nothing, so 0 stands for success in the tests that compare against
// it. Only Vb::Error is turned into a number; another exception type passes through and fails the
// test.
long errorNumber(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Vb::Error& e) {
        return e.number();
    }
    return 0;
}

// The size to keep must be below the present size, because resize_file makes a shorter file longer
// instead of leaving it alone.
void truncateFile(const std::string& path, std::uintmax_t keep)
{
    std::filesystem::resize_file(path, keep);
}

TEST(ShapefileReader, readsRecordsPartsVerticesAndValuesInFileOrder)
{
    // Declared before the reader, so it is destroyed after it and stays in place for the reader's
    // whole life. The other tests keep the same order.
    ScopedFakeSystemServices services;
    const auto base = writeThreeRecords("reader-basic");
    ShapefileReader reader;
    reader.open(ShapefileFixture::path(base, ".shp"));

    ASSERT_EQ(reader.fieldCount(), 3);
    EXPECT_EQ(reader.fieldName(1), "DOSIS");
    EXPECT_EQ(reader.fieldName(3), "FECHA");
    ASSERT_EQ(reader.recordCount(), 3);
    EXPECT_EQ(reader.currentRecord(), 1);

    // Vertices are numbered from 0 across the whole record, not per part, and lastVertex is
    // included. A closed square has 5 points because the first is repeated, so the outer ring
    // takes 0 to 4, the hole 5 to 9, and the record holds 10.
    ASSERT_EQ(reader.partCount(), 2);
    const ShapefilePart outer = reader.part(1);
    const ShapefilePart hole = reader.part(2);
    EXPECT_EQ(outer.firstVertex, 0);
    EXPECT_EQ(outer.lastVertex, 4);
    EXPECT_FALSE(outer.isHole);
    EXPECT_EQ(hole.firstVertex, 5);
    EXPECT_EQ(hole.lastVertex, 9);
    EXPECT_TRUE(hole.isHole);
    EXPECT_EQ(reader.vertexCount(), 10);
    // Vertex 2 is the corner diagonally opposite the starting one: -60 + 0.01 and -34 + 0.01.
    EXPECT_EQ(reader.vertex(2), (GeoPoint{-59.99, -33.99}));

    EXPECT_EQ(reader.fieldValue(1), Cell(120.5));
    EXPECT_EQ(reader.fieldValue(2), Cell(std::string("Lote Norte")));
    EXPECT_EQ(reader.fieldValue(3), Cell(DateCell{Vb::DateSerial(2024, 3, 15)}));

    // Record 2 was written with blank texts, and a blank reads as an empty cell whatever the
    // column's type: not as 0 in the number column, nor as an empty string in the text column.
    reader.moveNext();
    EXPECT_EQ(reader.partCount(), 1);
    for (int c = 1; c <= 3; ++c)
        EXPECT_EQ(reader.fieldValue(c), Cell(std::monostate{})) << c;

    // A record without a shape is still a record: it has 0 parts and raises no error, and its
    // table values can be read.
    reader.moveNext();
    EXPECT_EQ(reader.partCount(), 0);
    EXPECT_EQ(reader.fieldValue(1), Cell(80.0));

    // Going backwards has to bring back both the shape and the values of the earlier record.
    // moveFirst is then tried from record 2, so that it has somewhere to return from.
    reader.gotoRecord(1);
    EXPECT_EQ(reader.partCount(), 2);
    reader.moveNext();
    reader.moveFirst();
    EXPECT_EQ(reader.currentRecord(), 1);
    EXPECT_EQ(reader.fieldValue(2), Cell(std::string("Lote Norte")));
}

TEST(ShapefileReader, refusesIndexesOutsideWhatTheFileHolds)
{
    ScopedFakeSystemServices services;
    const auto base = writeThreeRecords("reader-ranges");
    ShapefileReader reader;
    reader.open(ShapefileFixture::path(base, ".shp"));

    struct Case {
        const char* what;
        std::function<void()> call;
        long error;
    };
    // The reader stands on record 1, with 3 columns, 2 parts, 10 vertices and 3 records in the
    // file. The limits tried are therefore the first numbers out of range on either side, such as
    // vertex -1 and vertex 10, or part 0 and part 3.
    const Case cases[] = {
        {"column 0", [&] { reader.fieldValue(0); }, ShapefileReader::IndexError},
        {"column past the last", [&] { reader.fieldName(4); }, ShapefileReader::IndexError},
        {"part 0", [&] { reader.part(0); }, ShapefileReader::IndexError},
        {"part past the last", [&] { reader.part(3); }, ShapefileReader::IndexError},
        {"vertex past the last", [&] { reader.vertex(10); }, ShapefileReader::IndexError},
        {"negative vertex", [&] { reader.vertex(-1); }, ShapefileReader::IndexError},
        {"record 0", [&] { reader.gotoRecord(0); }, ShapefileReader::IndexError},
        {"record past the last", [&] { reader.gotoRecord(4); }, ShapefileReader::IndexError},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorNumber(c.call), c.error) << c.what;

    // Moving past the last record is allowed and raises nothing, since an error from moveNext
    // would escape here and fail the test. It leaves no current record, and only reading one then
    // raises NoCurrentRecordError.
    reader.gotoRecord(3);
    reader.moveNext();
    EXPECT_EQ(errorNumber([&] { reader.fieldValue(1); }), ShapefileReader::NoCurrentRecordError);
    EXPECT_EQ(errorNumber([&] { reader.partCount(); }), ShapefileReader::NoCurrentRecordError);

    // A reader that never opened a file answers 0 to the counts but raises an error when asked
    // about a record, so callers can loop up to recordCount without first checking isOpen.
    ShapefileReader closed;
    EXPECT_EQ(closed.fieldCount(), 0);
    EXPECT_EQ(closed.recordCount(), 0);
    EXPECT_EQ(errorNumber([&] { closed.partCount(); }), ShapefileReader::NoCurrentRecordError);
}

TEST(ShapefileReader, damagedOrForeignFilesRaiseErrorsInsteadOfCrashing)
{
    ScopedFakeSystemServices services;
    // The damage is applied to a complete three-record set, given by its path without extension,
    // and the error is the one expected from opening the set or from reading it through.
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> damage;
        long error;
    };
    // The cuts are chosen to land in particular places. The .shp header takes 100 bytes and record
    // 1 takes 8 + 44 + 2 * 4 + 10 * 16 = 220, so 200 falls inside record 1. The .shx header also
    // takes 100 bytes, so 50 halves it. The .dbf header takes 32 + 3 * 32 + 1 = 129 bytes and a
    // row 41, so 140 falls inside the first row.
    const Case cases[] = {
        {"shape records cut short", [](const auto& b) { truncateFile(ShapefileFixture::path(b, ".shp"), 200); },
         ShapefileReader::DamagedFileError},
        {"index cut in its header", [](const auto& b) { truncateFile(ShapefileFixture::path(b, ".shx"), 50); },
         ShapefileReader::DamagedFileError},
        {"table cut short", [](const auto& b) { truncateFile(ShapefileFixture::path(b, ".dbf"), 140); },
         ShapefileReader::DamagedFileError},
        {"no table", [](const auto& b) { std::filesystem::remove(ShapefileFixture::path(b, ".dbf")); },
         ShapefileReader::FileNotFoundError},
        {"no index", [](const auto& b) { std::filesystem::remove(ShapefileFixture::path(b, ".shx")); },
         ShapefileReader::FileNotFoundError},
        {"garbage instead of shapes",
         [](const auto& b) { TestEnvironment::writeFile(ShapefileFixture::path(b, ".shp"), std::string(300, '\x7f')); },
         ShapefileReader::DamagedFileError},
        {"points instead of polygons",
         [](const auto& b) {
             // Writes the set again over the good one, now with the point type. The files agree
             // with each other, so only the kind of shape is left to refuse.
             ShapefileFixture::write(b, kFields, {{{{{-60, -34}}}, {"1", "a", ""}}}, SHPT_POINT);
         },
         ShapefileReader::IncompatibleError},
        {"coordinates in metres",
         [](const auto& b) {
             ShapefileFixture::write(b, kFields, {{{square(500000, 6e6, 100)}, {"1", "a", ""}}});
         },
         ShapefileReader::NotDegreesError},
        {"a latitude beyond the pole",
         [](const auto& b) {
             // The square reaches from 89.5 to 90.5 in latitude while its longitudes stay in
             // range, so the latitude has to be checked against its own limit of 90.
             ShapefileFixture::write(b, kFields, {{{square(-60, 89.5, 1)}, {"1", "a", ""}}});
         },
         ShapefileReader::NotDegreesError},
        {"more table rows than shapes",
         [](const auto& b) {
             // Rows are counted from 0 in this library, so row 3 is a fourth row appended to the
             // table, while the .shp and .shx still hold three shapes.
             DBFHandle dbf = DBFOpen(ShapefileFixture::path(b, ".dbf").c_str(), "r+b");
             DBFWriteDoubleAttribute(dbf, 3, 0, 5);
             DBFClose(dbf);
         },
         ShapefileReader::DamagedFileError},
    };
    for (const Case& c : cases) {
        const auto base = writeThreeRecords("reader-damaged");
        c.damage(base);
        ShapefileReader reader;
        // Opening and reading are checked as one step because some damage may show only once the
        // records are read. The first error of either is the one compared.
        EXPECT_EQ(errorNumber([&] {
                      reader.open(ShapefileFixture::path(base, ".shp"));
                      readEverything(reader);
                  }),
                  c.error)
            << c.what;
    }
}

TEST(ShapefileReader, aFailedOpenKeepsTheFileOpenBefore)
{
    ScopedFakeSystemServices services;
    const auto good = writeThreeRecords("reader-keep-good");
    const auto bad = writeThreeRecords("reader-keep-bad");
    std::filesystem::remove(ShapefileFixture::path(bad, ".dbf"));

    ShapefileReader reader;
    reader.open(ShapefileFixture::path(good, ".shp"));
    reader.gotoRecord(3);
    // Which error is raised does not matter here, only that the open fails. The checks below then
    // need the earlier file, its current record and its values to be just as they were, so a new
    // file may replace the old one only after it has opened fully.
    EXPECT_NE(errorNumber([&] { reader.open(ShapefileFixture::path(bad, ".shp")); }), 0);

    EXPECT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.recordCount(), 3);
    EXPECT_EQ(reader.currentRecord(), 3);
    EXPECT_EQ(reader.fieldValue(1), Cell(80.0));
}

TEST(ShapefileReader, aBoxOnThePolesOrTheAntimeridianIsInDegrees)
{
    ScopedFakeSystemServices services;
    // A closed ring round the box, exactly at its bounds.
    const auto box = [](double west, double south, double east, double north) {
        // The corners run south-west, north-west, north-east, south-east and back to the start,
        // which is clockwise.
        return std::vector<GeoPoint>{{west, south}, {west, north}, {east, north}, {east, south}, {west, south}};
    };
    // nextafter gives the closest double beyond the limit. With these values the test pins the
    // limits exactly: 180 and 90 themselves are accepted, and no tolerance, however small, is
    // allowed past them.
    const double beyondEast = std::nextafter(180.0, 181.0), beyondWest = std::nextafter(-180.0, -181.0);
    const double beyondNorth = std::nextafter(90.0, 91.0), beyondSouth = std::nextafter(-90.0, -91.0);
    struct Case {
        const char* what;
        std::vector<GeoPoint> ring;
        bool loads;
    };
    const Case cases[] = {
        {"east side on 180", box(179.5, -10, 180, -9.5), true},
        {"west side on -180", box(-180, -10, -179.5, -9.5), true},
        {"north side on the pole", box(10, 89.5, 11, 90), true},
        {"south side on the pole", box(10, -90, 11, -89.5), true},
        {"the whole world", box(-180, -90, 180, 90), true},
        {"east side a hair beyond 180", box(179.5, -10, beyondEast, -9.5), false},
        {"west side a hair beyond -180", box(beyondWest, -10, -179.5, -9.5), false},
        {"north side a hair beyond the pole", box(10, 89.5, 11, beyondNorth), false},
        {"south side a hair beyond the pole", box(10, beyondSouth, 11, -89.5), false},
    };
    for (const Case& c : cases) {
        const auto base = TestEnvironment::makeTempFolder("reader-bounds") / "borde";
        ShapefileFixture::write(base, {{"DOSIS"}}, {{{c.ring}, {"1"}}});
        ShapefileReader reader;
        const long error = errorNumber([&] { reader.open(ShapefileFixture::path(base, ".shp")); });
        EXPECT_EQ(error, c.loads ? 0 : ShapefileReader::NotDegreesError) << c.what;
        // A refused file has no vertices to read, so the comparison below is only for the boxes
        // that load.
        if (error != 0)
            continue;
        std::vector<GeoPoint> read;
        for (long v = 0; v < reader.vertexCount(); ++v)
            read.push_back(reader.vertex(v));
        // Compared without a tolerance: coordinates are stored as doubles, so they have to come
        // back equal to those written.
        EXPECT_EQ(read, c.ring) << c.what;
    }
}

TEST(ShapefileReader, findsCompanionFilesInEitherCaseAndReadsLatin1Texts)
{
    ScopedFakeSystemServices services;
    const auto base = TestEnvironment::makeTempFolder("reader-case") / "LOTE";
    // The literal is split after \xF1 because a hexadecimal escape takes in as many hex digits as
    // follow, and the letters of "ada" are hex digits too. The byte F1 is ñ in Latin-1, and the
    // reader has to return it as UTF-8.
    ShapefileFixture::write(base, {{"NOMBRE", FTString, 20, 0}},
                            {{{square(-60, -34, 0.01)},
                              {"Ca\xF1"
                               "ada"}}});
    for (const char* ext : {".shp", ".shx", ".dbf"}) {
        std::string upper = ext;
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char may hold.
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // The whole set is renamed, so the companions have to be found as .SHX and .DBF from the
        // .SHP path given to open.
        std::filesystem::rename(ShapefileFixture::path(base, ext), ShapefileFixture::path(base, upper));
    }
    ShapefileReader reader;
    reader.open(ShapefileFixture::path(base, ".SHP"));
    EXPECT_EQ(reader.fieldValue(1), Cell(std::string("Cañada")));
}

TEST(ShapefileReader, aShapefileCutShortIsRefusedWhenOpened)
{
    ScopedFakeSystemServices services;
    const auto base = writeThreeRecords("reader-cut");
    const auto shp = ShapefileFixture::path(base, ".shp");
    // Record 3 has no shape and takes 12 bytes; cutting 20 reaches record 2.
    std::filesystem::resize_file(shp, std::filesystem::file_size(shp) - 20);
    ShapefileReader reader;
    try {
        reader.open(shp);
        FAIL() << "a file without its last shapes was opened";
    } catch (const Vb::Error& e) {
        // The message has to name the first figure with missing data and not just the last one. Of
        // the 20 bytes cut, 12 are record 3 and the other 8 come off the end of record 2, so it
        // says 3 announced and data missing from 2.
        EXPECT_EQ(e.number(), ShapefileReader::DamagedFileError);
        EXPECT_STREQ(e.what(),
                     "el archivo está incompleto: su índice anuncia 3 figuras y faltan datos desde la figura 2");
    }
    // Nothing was open before this attempt, so the failed open must leave the reader closed.
    EXPECT_FALSE(reader.isOpen());
}

// The rings of one record, and for each whether the reader is to take it for a hole.
struct RingCase {
    std::string what;
    // In the order they are stored in the file, which is also the order of the flags below and of
    // the reader's part numbers.
    std::vector<std::vector<GeoPoint>> rings;
    std::vector<bool> holes;
    // Which rings are copies of another, when the case tells.
    std::vector<bool> repeats = {};
};

// Writes the rings as the one record of a shapefile and checks the role the
// reader gives each.
void expectRingRoles(const RingCase& c, const std::string& hint)
{
    const auto base = TestEnvironment::makeTempFolder(hint) / "anillos";
    ShapefileFixture::write(base, {{"DOSIS"}}, {{c.rings, {"1"}}});
    ShapefileReader reader;
    reader.open(ShapefileFixture::path(base, ".shp"));
    // The count is asserted first because part raises an error for a number past the last. A
    // failed ASSERT returns only from this helper, so the caller goes on with its remaining cases.
    ASSERT_EQ(reader.partCount(), static_cast<long>(c.holes.size())) << c.what;
    for (std::size_t j = 0; j < c.holes.size(); ++j)
        EXPECT_EQ(reader.part(static_cast<long>(j + 1)).isHole, c.holes[j]) << c.what << ", ring " << j + 1;
    for (std::size_t j = 0; j < c.repeats.size(); ++j)
        EXPECT_EQ(reader.part(static_cast<long>(j + 1)).repeats, c.repeats[j]) << c.what << ", ring " << j + 1;
}

TEST(ShapefileReader, ringRolesComeFromTheGeometryWhateverWayTheRingsTurn)
{
    ScopedFakeSystemServices services;
    const bool cw = true, ccw = false;
    // Each layout is expected to give the same roles whichever way its rings turn and in whichever
    // order they are stored. With an island, the outer ring holds the hole and the hole holds the
    // island, so the flags go false, true, false. In the last case the small square's west side
    // lies on the outer ring's west side, and that contact still leaves it inside.
    const RingCase cases[] = {
        {"clockwise outer ring, counter-clockwise hole",
         {square(-60, -34, 0.01, cw), square(-59.996, -33.996, 0.002, ccw)},
         {false, true}},
        {"counter-clockwise outer ring, clockwise hole",
         {square(-60, -34, 0.01, ccw), square(-59.996, -33.996, 0.002, cw)},
         {false, true}},
        {"a hole stored before its outer ring",
         {square(-59.996, -33.996, 0.002, ccw), square(-60, -34, 0.01, ccw)},
         {true, false}},
        {"a single counter-clockwise ring", {square(-60, -34, 0.01, ccw)}, {false}},
        {"two separate counter-clockwise rings",
         {square(-60, -34, 0.01, ccw), square(-59, -34, 0.01, ccw)},
         {false, false}},
        {"an island in a hole",
         {square(-60, -34, 0.01, ccw), square(-59.998, -33.998, 0.006, ccw), square(-59.996, -33.996, 0.002, ccw)},
         {false, true, false}},
        {"a hole touching its outer ring's edge",
         {square(-60, -34, 0.01, cw), square(-60, -33.996, 0.002, cw)},
         {false, true}},
    };
    for (const RingCase& c : cases)
        expectRingRoles(c, "reader-rings");
}

// A ring through the given corners, closed on its first, in units of unit
// degrees from (lon, lat).
std::vector<GeoPoint> ringOf(double lon, double lat, double unit, const std::vector<GeoPoint>& corners)
{
    // At least one corner is needed, since the first is used to close the ring. For example,
    // corner (-2, 0) with unit 1/512 from (-60, -34) becomes (-60.00390625, -34), which a double
    // holds exactly.
    std::vector<GeoPoint> ring;
    for (const GeoPoint& c : corners)
        ring.push_back({lon + c.lon * unit, lat + c.lat * unit});
    // Copies the point already computed, so the first and last vertices are equal to the last bit.
    ring.push_back(ring.front());
    return ring;
}

// The diamond through the middles of the sides of square(lon, lat, size).
std::vector<GeoPoint> diamondIn(double lon, double lat, double size, bool clockwise)
{
    // For square(-60, -34, 0.01) the corners are the middles of the west, north, east and south
    // sides, in that order, which is clockwise. Reading the list backwards turns it the other way
    // and still starts and ends on the west corner.
    const double mid = size / 2;
    std::vector<GeoPoint> ring = {
        {lon, lat + mid}, {lon + mid, lat + size}, {lon + size, lat + mid}, {lon + mid, lat}, {lon, lat + mid}};
    if (clockwise)
        return ring;
    return {ring.rbegin(), ring.rend()};
}

// The expected flags follow the innermost ring that holds a ring: it is a hole if that holder is
// not one, and an island if it is. Counting holders would not do, as the small square where two
// outer rings overlap lies inside both and is still a hole.
TEST(ShapefileReader, aRingIsAHoleOnlyWhenItLiesInsideAnotherRingWithoutCrossingIt)
{
    ScopedFakeSystemServices services;
    const bool cw = true, ccw = false;
    const double s = 0.01;
    // Sides of a power of two, so that corners meant to lie on a slanted
    // edge lie exactly on it.
    const auto ring = [](const std::vector<GeoPoint>& corners) { return ringOf(-60, -34, 1.0 / 512, corners); };
    // A plus sign with arms 2 wide that reach 3 from the centre. The diamond tried against it has
    // its corners at 2.5, inside the arms, but the middle of a side, such as (-1.25, -1.25), lies
    // in the notch between two arms. Testing corners alone would wrongly put the diamond inside.
    const auto cross = ring(
        {{-1, -3}, {-1, -1}, {-3, -1}, {-3, 1}, {-1, 1}, {-1, 3}, {1, 3}, {1, 1}, {3, 1}, {3, -1}, {1, -1}, {1, -3}});
    // Copies of a ring do not hold each other: they share one role, and each after the first is
    // marked as a repeat. They also count once for what lies inside, or the island in a doubled
    // hole would change role. In the last case the square's corners are all corners of the other
    // ring, whose edge from (0, 0) to (2, 1) cuts across the square and leaves a wedge of it
    // outside, for instance (1, 0.25), so neither ring holds the other.
    std::vector<RingCase> cases = {
        {"two overlapping clockwise rings",
         {square(-60, -34, s, cw), square(-59.995, -33.995, s, cw)},
         {false, false},
         {false, false}},
        {"two overlapping counter-clockwise rings",
         {square(-60, -34, s, ccw), square(-59.995, -33.995, s, ccw)},
         {false, false}},
        {"two rings sharing an edge", {square(-60, -34, s), square(-60 + s, -34, s)}, {false, false}},
        {"two rings sharing a corner", {square(-60, -34, s), square(-60 + s, -34 + s, s)}, {false, false}},
        {"a small ring against the outside of a larger one's edge",
         {square(-60, -34, s), square(-60 + s, -33.996, 0.002)},
         {false, false}},
        {"a counter-clockwise diamond with its corners on its outer ring's edges",
         {square(-60, -34, s), diamondIn(-60, -34, s, ccw)},
         {false, true}},
        {"a clockwise diamond with its corners on its outer ring's edges",
         {square(-60, -34, s), diamondIn(-60, -34, s, cw)},
         {false, true}},
        {"a square with its corners on the edges of the diamond around it, stored first",
         {ring({{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}), ring({{-2, 0}, {0, 2}, {2, 0}, {0, -2}})},
         {true, false}},
        {"a hole strictly inside its outer ring",
         {square(-60, -34, s), square(-59.996, -33.996, 0.002)},
         {false, true},
         {false, false}},
        {"an island in a hole",
         {square(-60, -34, s), square(-59.998, -33.998, 0.006, ccw), square(-59.996, -33.996, 0.002)},
         {false, true, false}},
        {"a hole where two outer rings overlap",
         {square(-60, -34, s), square(-59.995, -33.995, s), square(-59.994, -33.994, 0.002, ccw)},
         {false, false, true}},
        {"a ring crossing a cross with all its corners in the cross's arms",
         {cross, ring({{0, -2.5}, {-2.5, 0}, {0, 2.5}, {2.5, 0}})},
         {false, false}},
        {"the same ring twice", {square(-60, -34, s), square(-60, -34, s)}, {false, false}, {false, true}},
        {"the same ring three times",
         {square(-60, -34, s), square(-60, -34, s), square(-60, -34, s)},
         {false, false, false},
         {false, true, true}},
        {"the same ring twice, the second with a corner more in the middle of a side, turning the other way",
         {square(-60, -34, s),
          {{-60, -34}, {-60 + s, -34}, {-60 + s, -34 + s}, {-60 + s / 2, -34 + s}, {-60, -34 + s}, {-60, -34}}},
         {false, false}},
        {"a hole given twice",
         {square(-60, -34, s), square(-59.996, -33.996, 0.002), square(-59.996, -33.996, 0.002)},
         {false, true, true},
         {false, false, true}},
        {"an outer ring given twice around its hole",
         {square(-60, -34, s), square(-59.996, -33.996, 0.002), square(-60, -34, s)},
         {false, true, false},
         {false, false, true}},
        {"an island in a hole given twice",
         {square(-60, -34, s), square(-59.998, -33.998, 0.006, ccw), square(-59.998, -33.998, 0.006),
          square(-59.996, -33.996, 0.002)},
         {false, true, true, false},
         {false, false, true, false}},
        {"a square whose corners all lie on the edge of a ring cutting across it",
         {ring({{0, 0}, {2, 1}, {2, 2}, {0, 2}, {-1, 2}, {-1, -1}, {3, -1}, {3, 0}, {2, 0}}),
          ring({{0, 0}, {0, 2}, {2, 2}, {2, 0}})},
         {false, false}},
    };
    // So many rings in one record that the rings which may hold a ring are
    // found through a tree of their boxes: fields in seven rows of seven,
    // each with a hole that holds an island, the holes turning either way.
    RingCase fields{"49 fields, each with a hole that holds an island", {}, {}};
    // Gives 49 * 3 = 147 rings in one record. The roles must come out the same as for a single
    // field, with no ring picking up a holder from a neighbouring one.
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 7; ++col) {
            // Fields start 0.01 apart and are 0.008 wide, so a gap of 0.002 keeps neighbours from
            // touching. Within a field the hole covers 0.001 to 0.007 and the island 0.003 to
            // 0.005, so each lies strictly inside the one around it.
            const double lon = -60 + col * s, lat = -34 + row * s;
            fields.rings.push_back(square(lon, lat, 0.008));
            fields.rings.push_back(square(lon + 0.001, lat + 0.001, 0.006, (row + col) % 2 == 0));
            fields.rings.push_back(square(lon + 0.003, lat + 0.003, 0.002));
            // Must be added in the same order as the three rings above, because flags and rings
            // are matched by position.
            fields.holes.insert(fields.holes.end(), {false, true, false});
        }
    cases.push_back(fields);

    for (const RingCase& c : cases)
        expectRingRoles(c, "reader-ring-roles");
}

TEST(ShapefileReader, textsAreDecodedInTheCodePageTheTableDeclares)
{
    ScopedFakeSystemServices services;
    // "€ – “x”" in the Windows page, the usual writer of farm GIS tables.
    const std::string cp1252 = "\x80 \x96 \x93x\x94";
    const std::string utf8 = "\xE2\x82\xAC \xE2\x80\x93 \xE2\x80\x9Cx\xE2\x80\x9D";
    // "Ã±" in the Windows page: its bytes also read as UTF-8, as "ñ", and only
    // the declared page tells which was meant.
    const std::string twoReadings = "\xC3\xB1";
    // The same two bytes taken one at a time in the Windows page, as Ã and ±, each then written in
    // UTF-8.
    const std::string twoReadingsCp1252 = "\xC3\x83\xC2\xB1";
    struct Case {
        const char* what;
        std::string stored;
        const char* cpg;        // nullptr: no .cpg file
        unsigned char language; // the table's language byte
        std::string read;
    };
    // The expected texts set an order: a .cpg file wins over the language byte, and that wins over
    // guessing. With neither, text that is valid UTF-8 is taken as such and other text as the
    // Windows page. The byte A4 is ñ in page 850 but a currency sign in the Windows page, so it
    // shows which was used. A byte without a meaning, 81, becomes the replacement character U+FFFD
    // instead of raising an error or being dropped.
    const Case cases[] = {
        {"a .cpg naming the Windows page", cp1252, "CP1252", 0, utf8},
        {"a .cpg giving only the page number", cp1252, "1252\r\n", 0, utf8},
        {"a .cpg saying UTF-8", utf8, "UTF-8", 0x57, utf8},
        {"the .cpg wins over the language byte",
         "Ca\xA4"
         "ada",
         "CP850", 0x57, "Cañada"},
        {"the language byte of the Windows page", cp1252, nullptr, 0x57, utf8},
        {"the language byte of the DOS page 850",
         "Ca\xA4"
         "ada",
         nullptr, 0x02, "Cañada"},
        {"nothing declared, text in UTF-8", utf8, nullptr, 0, utf8},
        {"nothing declared, text not UTF-8", cp1252, nullptr, 0, utf8},
        {"a byte the Windows page leaves undefined",
         "a\x81"
         "b",
         "CP1252", 0,
         "a\xEF\xBF\xBD"
         "b"},
        {"a .cpg naming the Windows page, text that reads as UTF-8 too", twoReadings, "1252", 0, twoReadingsCp1252},
        {"the language byte of the Windows page, text that reads as UTF-8 too", twoReadings, nullptr, 0x57,
         twoReadingsCp1252},
        {"the language byte of the DOS page 850, text that reads as UTF-8 too", twoReadings, nullptr, 0x02,
         "\xE2\x94\x9C\xE2\x96\x92"},
        {"a .cpg naming the Windows page over the language byte of page 850", twoReadings, "CP1252", 0x02,
         twoReadingsCp1252},
        {"nothing declared, the same text read as UTF-8", twoReadings, nullptr, 0, "\xC3\xB1"},
    };
    for (const Case& c : cases) {
        const auto base = TestEnvironment::makeTempFolder("reader-codepage") / "lote";
        ShapefileFixture::write(base, {{"NOMBRE", FTString, 20, 0}}, {{{square(-60, -34, 0.01)}, {c.stored}}});
        {
            // Opened for both reading and writing because opening for output alone would empty the
            // table. The inner block closes the file, and so writes the byte out, before the
            // reader opens it.
            std::fstream dbf(ShapefileFixture::path(base, ".dbf"), std::ios::in | std::ios::out | std::ios::binary);
            // Byte 29 of a .dbf header holds the language code. It is set for each case, also to
            // 0, so that whatever the fixture wrote there does not count.
            dbf.seekp(29);
            dbf.put(static_cast<char>(c.language));
        }
        // Removing a file that does not exist is no error. This makes sure that a case with a null
        // cpg really has no .cpg file.
        std::filesystem::remove(ShapefileFixture::path(base, ".cpg"));
        if (c.cpg)
            TestEnvironment::writeFile(ShapefileFixture::path(base, ".cpg"), c.cpg);
        ShapefileReader reader;
        reader.open(ShapefileFixture::path(base, ".shp"));
        EXPECT_EQ(reader.fieldValue(1), Cell(c.read)) << c.what;
    }
}

} // namespace

namespace {

// to_chars without a precision writes the shortest text that reads back as the same double, so two
// different finite values never give the same text. 40 characters are more than the longest such
// text needs.
std::string numberText(double v)
{
    char text[40];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

std::string cellText(const Cell& cell)
{
    // The numbers are positions in the Cell variant, so reordering its types means changing them
    // here. The default names only the position, so two different values of such a type would look
    // alike in a transcript.
    switch (cell.index()) {
    case 0: return "empty";
    case 3: return "double " + numberText(std::get<double>(cell));
    case 4: return "text " + std::get<std::string>(cell);
    case 5: return "date " + numberText(std::get<DateCell>(cell).serial);
    default: return "other " + std::to_string(cell.index());
    }
}

// Everything the reader answers, in the order given (records from 1, any
// order, repeats allowed), with every error it raises on the way.
std::string transcript(ShapefileReader::FileAccess access, const std::string& shp, const std::vector<long>& order)
{
    ShapefileReader reader(access);
    std::string out;
    // Adds the error to the text and lets the session go on. What a step wrote before failing
    // stays in the text, so the transcript also shows how far the step got.
    auto noting = [&out](const std::function<void()>& step) {
        try {
            step();
        } catch (const Vb::Error& e) {
            out += "error " + std::to_string(e.number()) + " " + e.what() + "\n";
        }
    };
    noting([&] { reader.open(shp); });
    // After a failed open the transcript is just the error line, which is still enough to compare
    // two readers.
    if (!reader.isOpen())
        return out;
    out += std::to_string(reader.recordCount()) + " records\n";
    for (int c = 1; c <= reader.fieldCount(); ++c)
        out += reader.fieldName(c) + "\n";
    for (long r : order) {
        out += "record " + std::to_string(r) + "\n";
        // Values and shape are separate steps, so a damaged table row does not hide the shape of
        // the same record. The second step runs even if gotoRecord failed, and then shows what the
        // reader answers after a refused move.
        noting([&] {
            reader.gotoRecord(r);
            for (int c = 1; c <= reader.fieldCount(); ++c)
                out += cellText(reader.fieldValue(c)) + "\n";
        });
        noting([&] {
            for (long j = 1; j <= reader.partCount(); ++j) {
                const ShapefilePart p = reader.part(j);
                out += "part " + std::to_string(p.firstVertex) + " " + std::to_string(p.lastVertex) +
                       (p.isHole ? " hole\n" : "\n");
            }
            for (long v = 0; v < reader.vertexCount(); ++v)
                out += numberText(reader.vertex(v).lon) + " " + numberText(reader.vertex(v).lat) + "\n";
        });
    }
    return out;
}

void overwrite(const std::string& path, std::uint64_t at, const std::string& bytes)
{
    // Opening for reading as well as writing keeps the rest of the file, so only the given bytes
    // change.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(std::streamoff(at));
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace

TEST(ShapefileReader, readingAheadAnswersAsReadingRecordByRecordEvenOnDamagedFiles)
{
    ScopedFakeSystemServices services;
    constexpr int Records = 3000;
    const auto folder = TestEnvironment::makeTempFolder("reader-ahead");
    const auto good = folder / "good";
    ShapefileFixture::write(good, ShapefileFixture::mixedFields(), ShapefileFixture::mixedRecords(Records, 5));
    // Sizes of the undamaged files, used below to place cuts and garbage near the middle. The few
    // odd bytes added to the cuts make it less likely that they end on a record's boundary.
    const std::uintmax_t shpSize = std::filesystem::file_size(ShapefileFixture::path(good, ".shp"));
    const std::uintmax_t dbfSize = std::filesystem::file_size(ShapefileFixture::path(good, ".dbf"));

    // in file order, then jumping back and forth as the dose column and the
    // info tool do
    std::vector<long> order;
    for (long r = 1; r <= Records; ++r)
        order.push_back(r);
    // Backwards in steps of 7: 3000, 2993, 2986 and so on. The loop after it adds triples that
    // jump far and return, such as 614, 2387, 614.
    for (long r = Records; r >= 1; r -= 7)
        order.push_back(r);
    for (long r = 1; r <= Records; r += 613)
        order.insert(order.end(), {r, Records + 1 - r, r});

    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> damage;
    };
    // A case passes when both ways of reading give the same transcript, whether or not an error is
    // in it. In the .dbf header, bytes 8 and 9 hold the header length and bytes 10 and 11 the row
    // length, low byte first, so the two table cases declare 32767 and 1.
    const Case cases[] = {
        {"whole files", [](const auto&) {}},
        {"a code page file",
         [](const auto& b) { TestEnvironment::writeFile(ShapefileFixture::path(b, ".cpg"), "1252"); }},
        {"shapes cut in the middle",
         [&](const auto& b) { truncateFile(ShapefileFixture::path(b, ".shp"), shpSize / 2 + 3); }},
        {"table cut in the middle",
         [&](const auto& b) { truncateFile(ShapefileFixture::path(b, ".dbf"), dbfSize / 2 + 5); }},
        {"a record length past the end",
         [](const auto& b) {
             // Record 1 starts right after the 100-byte header, and its length is the second
             // 4-byte number, high byte first. The size 4 is passed to std::string because the
             // bytes include a zero, where a plain literal would end.
             overwrite(ShapefileFixture::path(b, ".shp"), 100 + 4, std::string("\x7f\xff\xff\x00", 4));
         }},
        {"a part count beyond the vertices",
         [](const auto& b) {
             // The content of a record starts 8 bytes in. For a polygon, the type and the box take
             // its first 36 bytes, then come the part count and, at 40, the vertex count, both low
             // byte first. This declares 65535 parts; the next case declares -2147483648 vertices.
             overwrite(ShapefileFixture::path(b, ".shp"), 100 + 8 + 36, std::string("\xff\xff\x00\x00", 4));
         }},
        {"a negative vertex count",
         [](const auto& b) {
             overwrite(ShapefileFixture::path(b, ".shp"), 100 + 8 + 40, std::string("\x00\x00\x00\x80", 4));
         }},
        {"an index offset past the end",
         [](const auto& b) {
             // Index entries take 8 bytes after the 100-byte header, an offset and then a length,
             // so this alters the offset of record 2001. The next case adds 4 to reach the length
             // of record 1501.
             overwrite(ShapefileFixture::path(b, ".shx"), 100 + 8 * 2000, std::string("\x7f\x00\x00\x00", 4));
         }},
        {"an index length of nothing",
         [](const auto& b) { overwrite(ShapefileFixture::path(b, ".shx"), 100 + 8 * 1500 + 4, std::string(4, '\0')); }},
        {"a table header length past the end",
         [](const auto& b) { overwrite(ShapefileFixture::path(b, ".dbf"), 8, "\xff\x7f"); }},
        {"a table record length of one",
         [](const auto& b) { overwrite(ShapefileFixture::path(b, ".dbf"), 10, std::string("\x01\x00", 2)); }},
        {"garbage in the middle of the shapes",
         [&](const auto& b) { overwrite(ShapefileFixture::path(b, ".shp"), shpSize / 2, std::string(2000, '\x9c')); }},
        {"index entries pointing far back and forth",
         [](const auto& b) {
             const std::string shx = ShapefileFixture::path(b, ".shx");
             // Entries are taken from this copy, so those already overwritten do not feed later
             // ones. Entry 10 receives entry 2990 and, near the end, entry 2990 receives entry 10,
             // which makes the reader jump across the file at every tenth record.
             const std::string index = TestEnvironment::readFile(shx);
             for (int i = 10; i < 3000; i += 10)
                 overwrite(shx, 100 + 8 * std::uint64_t(i), index.substr(100 + 8 * std::size_t(3000 - i), 8));
         }},
        {"garbage in the table's rows",
         [](const auto& b) { overwrite(ShapefileFixture::path(b, ".dbf"), 4000, std::string(900, '\x9c')); }},
    };
    for (const Case& c : cases) {
        const auto base = folder / "damaged";
        // Copying over the previous case's files undoes its damage. The .cpg that one case adds is
        // not among them and has to be removed separately, or it would change how the later cases
        // decode text.
        for (const char* ext : {".shp", ".shx", ".dbf"})
            std::filesystem::copy_file(ShapefileFixture::path(good, ext), ShapefileFixture::path(base, ext),
                                       std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(ShapefileFixture::path(base, ".cpg"));
        c.damage(base);
        const std::string shp = ShapefileFixture::path(base, ".shp");
        const std::string ahead = transcript(ShapefileReader::FileAccess::ReadAhead, shp, order);
        const std::string perRecord = transcript(ShapefileReader::FileAccess::PerRecord, shp, order);
        // Two transcripts that are nearly empty would also be equal, so a minimum length makes
        // sure there was something to compare.
        EXPECT_GT(ahead.size(), 20u) << c.what;
        // Compared as a plain condition, so that a failure prints the first 400 characters of each
        // and not two texts covering thousands of records.
        EXPECT_TRUE(ahead == perRecord) << c.what << "\n"
                                        << ahead.substr(0, 400) << "\n---\n"
                                        << perRecord.substr(0, 400);
    }
}

TEST(ShapefileReader, aSaveOfTheSetStoppedHalfWayIsUndoneBeforeTheRead)
{
    ScopedFakeSystemServices services;
    const auto base = writeThreeRecords("reader-stopped");
    const auto next = TestEnvironment::makeTempFolder("reader-next") / "mapa";
    // The set to be saved has one record and the old one three, so recordCount tells which of them
    // was read.
    ShapefileFixture::write(next, kFields, {threeRecords().front()});
    // Matched by position: the bytes at one place are what the save would write to the member at
    // the same place. The .shp comes first and is the path opened below.
    std::vector<std::string> members, bytes;
    for (const char* ext : {".shp", ".shx", ".dbf"}) {
        members.push_back(ShapefileFixture::path(base, ext));
        bytes.push_back(TestEnvironment::readFile(ShapefileFixture::path(next, ext)));
    }
    std::vector<std::string> old;
    for (const std::string& m : members)
        old.push_back(TestEnvironment::readFile(m));
    std::vector<FileReplacement::Recovery> told;
    FileReplacement::setRecoveryNotice(
        [&](const std::vector<FileReplacement::Recovery>& rs) { told.insert(told.end(), rs.begin(), rs.end()); });
    // Asserted, because if the save had finished or failed in another way there would be nothing
    // to undo and the checks below would prove nothing.
    ASSERT_EQ(StoppedSave::stopSetHalfWay(members, bytes), StoppedSave::End::Stopped);
    // The new shapes with the old index and table would read as three records.
    ShapefileReader reader;
    reader.open(members[0]);
    // The notice holds a reference to the local list told, so it is taken away before the list
    // goes out of scope.
    FileReplacement::setRecoveryNotice({});
    EXPECT_EQ(reader.recordCount(), 3);
    // The set is reported once, under the name of its first member, and not once for each file.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].outcome, FileReplacement::Recovery::Outcome::Undone);
    EXPECT_EQ(told[0].file, members[0]);
    for (std::size_t i = 0; i < members.size(); ++i)
        EXPECT_EQ(TestEnvironment::readFile(members[i]), old[i]) << members[i];
    // The folder must hold just the three members again, with nothing of the stopped save left
    // beside them.
    EXPECT_EQ(FileSizeLimit::namesIn(base.parent_path().string()),
              (std::vector<std::string>{"mapa.dbf", "mapa.shp", "mapa.shx"}));
}
