/*
 * Judges exported shapefiles, KML and XML by running outside tools or shapelib on them and turning
 * the results into gtest assertion results. The ogrinfo checks share one path: run the tool, have
 * ranCleanly reject a failed start, a bad exit code or a complaint line, then pick counts out of
 * the printed text where needed. shapeBoxesFitTheirPoints instead walks the records itself and
 * compares stored boxes with the vertices. The combined checks at the end chain these and return
 * the first failure, so later checks may rely on the file having been read.
 */
#include "ExportCheck.h"

#include "ProgramRun.h"

#include <shapefil.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace ExportCheck {

namespace {

using ProgramRun::Run;
using ProgramRun::runProgram;

Run runOgrinfo(const std::vector<std::string>& arguments)
{
    return runProgram("ogrinfo", "gdal-bin", arguments);
}

// The lines in which GDAL reports a warning or an error.
std::vector<std::string> complaints(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 matches only at the start of the line, so an attribute value
        // containing one of these words further along is not taken for a complaint.
        if (line.rfind("Warning", 0) == 0 || line.rfind("ERROR", 0) == 0 || line.rfind("FAILURE", 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

::testing::AssertionResult ranCleanly(const Run& run, const std::string& what)
{
    if (!run.started)
        return ::testing::AssertionFailure() << run.failure;
    const std::vector<std::string> lines = complaints(run.output);
    // Complaint lines count as failure even when the exit code is 0.
    if (run.exitCode != 0 || !lines.empty()) {
        auto failure = ::testing::AssertionFailure();
        failure << what << ": ogrinfo exit code " << run.exitCode;
        for (const std::string& line : lines)
            failure << "\n  " << line;
        // With a bad exit code but no recognised complaint, the start of the raw output is shown
        // so that the failure still has some explanation.
        if (lines.empty())
            failure << "\n" << run.output.substr(0, 2000);
        return failure;
    }
    return ::testing::AssertionSuccess();
}

// The value ogrinfo prints for a field of the one result row, "" when absent.
std::string fieldValue(const std::string& output, const std::string& field)
{
    // For the field features the mark is "  features (", so a line "  features (Integer) = 12"
    // yields "12". The opening parenthesis keeps a longer field name with the same beginning from
    // matching.
    const std::string mark = "  " + field + " (";
    const std::size_t at = output.find(mark);
    if (at == std::string::npos)
        return {};
    const std::size_t equals = output.find(" = ", at);
    const std::size_t end = output.find('\n', equals);
    if (equals == std::string::npos)
        return {};
    // The 3 skips the " = " itself, and a last line without a newline is taken to its end.
    return output.substr(equals + 3, end == std::string::npos ? std::string::npos : end - equals - 3);
}

} // namespace

::testing::AssertionResult ogrReadsCleanly(const std::string& path)
{
    return ranCleanly(runOgrinfo({"-ro", "-al", path}), path);
}

::testing::AssertionResult ogrGeometriesValid(const std::string& path, const std::string& layer, long expectedFeatures)
{
    // SUM over no rows is NULL, which COALESCE turns into 0 so that an empty layer can pass with
    // zero expected features. The quotes let the layer name hold dots or hyphens, but not a double
    // quote.
    const std::string sql = "SELECT COUNT(*) AS features, COALESCE(SUM(NOT ST_IsValid(geometry)), 0) AS invalid "
                            "FROM \"" +
                            layer + "\"";
    const Run run = runOgrinfo({"-ro", "-dialect", "SQLite", "-sql", sql, path});
    if (auto clean = ranCleanly(run, path); !clean)
        return clean;
    const std::string features = fieldValue(run.output, "features");
    const std::string invalid = fieldValue(run.output, "invalid");
    // Compared as text, so a field missing from the output, read as "", fails instead of passing
    // for zero.
    if (features != std::to_string(expectedFeatures) || invalid != "0")
        return ::testing::AssertionFailure() << path << ": GDAL counts " << features << " geometries (expected "
                                             << expectedFeatures << "), " << invalid << " of them invalid";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult shapeBoxesFitTheirPoints(const std::string& base)
{
    // With its extension, or shapelib takes a dot in the base name for one.
    SHPHandle h = SHPOpen((base + ".shp").c_str(), "rb");
    if (!h)
        return ::testing::AssertionFailure() << "shapelib cannot open " << base;
    int entities = 0, type = 0;
    // shapelib fills four values per bound, in the order X, Y, Z, M; only the first two are
    // compared below.
    double fileMin[4], fileMax[4];
    SHPGetInfo(h, &entities, &type, fileMin, fileMax);
    auto failure = ::testing::AssertionFailure();
    bool failed = false;
    double unionMin[2] = {0, 0}, unionMax[2] = {0, 0};
    bool hasUnion = false;
    for (int i = 0; i < entities; ++i) {
        SHPObject* o = SHPReadObject(h, i);
        // A record of no shape keeps its row of the table and has no box.
        if (o && o->nSHPType == SHPT_NULL && o->nVertices == 0) {
            SHPDestroyObject(o);
            continue;
        }
        if (!o || o->nVertices < 1) {
            failure << "\n  record " << i << " cannot be read or has no vertex";
            failed = true;
            // A record that could not be read is null and has nothing to free.
            if (o)
                SHPDestroyObject(o);
            continue;
        }
        // These are pointers into the record's own vertex arrays, so the object must live until
        // their last use below.
        const auto [xMin, xMax] = std::minmax_element(o->padfX, o->padfX + o->nVertices);
        const auto [yMin, yMax] = std::minmax_element(o->padfY, o->padfY + o->nVertices);
        // The comparison is exact, without a tolerance: a box that was rounded differently from
        // its vertices is reported.
        if (o->dfXMin != *xMin || o->dfYMin != *yMin || o->dfXMax != *xMax || o->dfYMax != *yMax) {
            failure << "\n  record " << i << " box " << o->dfXMin << " " << o->dfYMin << " " << o->dfXMax << " "
                    << o->dfYMax << ", vertices span " << *xMin << " " << *yMin << " " << *xMax << " " << *yMax;
            failed = true;
        }
        // The first record with vertices seeds the union. Starting from the zeros would pull in
        // the origin: X values from 5 to 9 would give 0 to 9.
        if (!hasUnion) {
            hasUnion = true;
            unionMin[0] = *xMin;
            unionMin[1] = *yMin;
            unionMax[0] = *xMax;
            unionMax[1] = *yMax;
        } else {
            unionMin[0] = std::min(unionMin[0], *xMin);
            unionMin[1] = std::min(unionMin[1], *yMin);
            unionMax[0] = std::max(unionMax[0], *xMax);
            unionMax[1] = std::max(unionMax[1], *yMax);
        }
        SHPDestroyObject(o);
    }
    SHPClose(h);
    // When no record has vertices the union is still all zeros, so the file's box must be zeros as
    // well.
    if (fileMin[0] != unionMin[0] || fileMin[1] != unionMin[1] || fileMax[0] != unionMax[0] ||
        fileMax[1] != unionMax[1]) {
        failure << "\n  file box " << fileMin[0] << " " << fileMin[1] << " " << fileMax[0] << " " << fileMax[1]
                << ", records span " << unionMin[0] << " " << unionMin[1] << " " << unionMax[0] << " " << unionMax[1];
        failed = true;
    }
    // Mismatches are gathered over the whole file, so one run names every bad record.
    if (failed)
        return failure << "\n  in " << base << ".shp";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult shapefileIsSound(const std::string& base, long expectedFeatures)
{
    const std::string shp = base + ".shp";
    if (auto r = ogrReadsCleanly(shp); !r)
        return r;
    // filename() is used and not stem(), so a dot in the base name survives: "out/lot.1" gives the
    // layer "lot.1".
    if (auto r = ogrGeometriesValid(shp, std::filesystem::path(base).filename().string(), expectedFeatures); !r)
        return r;
    return shapeBoxesFitTheirPoints(base);
}

::testing::AssertionResult shapefileIsSound(const std::string& base)
{
    // The expected count comes from the file itself, so this overload checks that shapelib and
    // GDAL agree on it. Use the other one when the number of records is what the test is about.
    SHPHandle h = SHPOpen((base + ".shp").c_str(), "rb");
    if (!h)
        return ::testing::AssertionFailure() << "shapelib cannot open " << base;
    int entities = 0, type = 0;
    double minBound[4], maxBound[4];
    SHPGetInfo(h, &entities, &type, minBound, maxBound);
    SHPClose(h);
    return shapefileIsSound(base, entities);
}

::testing::AssertionResult xmlWellFormed(const std::string& path)
{
    const Run run = runProgram("xmllint", "libxml2-utils", {"--noout", path});
    if (!run.started)
        return ::testing::AssertionFailure() << run.failure;
    // xmllint prints nothing for a well-formed document.
    if (run.exitCode != 0 || !run.output.empty())
        return ::testing::AssertionFailure() << path << ": xmllint exit code " << run.exitCode << "\n"
                                             << run.output.substr(0, 2000);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult kmlIsSound(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    long placemarks = 0;
    // Only the bare tag is counted; a placemark written with attributes would be missed and the
    // counts would then differ. An unreadable file counts zero here and is left to ogrReadsCleanly
    // to report.
    for (std::size_t at = text.find("<Placemark>"); at != std::string::npos; at = text.find("<Placemark>", at + 1))
        ++placemarks;
    if (auto r = ogrReadsCleanly(path); !r)
        return r;
    // Here the layer name keeps its extension, unlike a shapefile's: "out/field.kml" is looked up
    // as "field.kml".
    return ogrGeometriesValid(path, std::filesystem::path(path).filename().string(), placemarks);
}

} // namespace ExportCheck
