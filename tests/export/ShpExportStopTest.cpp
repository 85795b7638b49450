#include "export/ShpExport.h"
#include "model/saving/FileReplacement.h"
#include "model/files/GphLote.h"
#include "prescription/ShapefileReader.h"
#include "ExportCheck.h"
#include "FakeSystemServices.h"
#include "FileSizeLimit.h"
#include "StoppedSave.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::shared_ptr<GphLote> boundary(double lon, double lat, double side)
{
    auto lote = std::make_shared<GphLote>();
    for (const GeoPoint& p :
         {GeoPoint{lon, lat}, GeoPoint{lon + side, lat}, GeoPoint{lon + side, lat + side}, GeoPoint{lon, lat + side}})
        lote->addPoint(p.lon, p.lat);
    return lote;
}

// An export of two field boundaries over one of a single boundary, killed at
// each of its system calls in turn: the program's own reader then finds the
// old shapefile or the new one, never new shapes with the old index or table,
// and nothing is left in the folder.
TEST(ShpExportStopTest, AnExportKilledAtAnyStepReadsBackOldOrNewWhole)
{
    ScopedFakeSystemServices services;
    FileReplacement::setCallHook([](FileReplacement::Call kind, const char*) {
        return kind == FileReplacement::Call::Fsync ? FileReplacement::SkipCall : 0;
    });
    const std::vector<GphPtr> oldSet = {boundary(-60, -35, 0.01)};
    const std::vector<GphPtr> newSet = {boundary(-60, -35, 0.01), boundary(-59.9, -35, 0.02)};
    // The bytes of each set, as an export that nothing stops writes them.
    auto bytesOf = [](const std::string& base) {
        std::vector<std::string> bytes;
        for (const char* ext : {".shp", ".shx", ".dbf"})
            bytes.push_back(TestEnvironment::readFile(base + ext));
        return bytes;
    };
    const std::string oldBase = (TestEnvironment::makeTempFolder("shp-old") / "lotes").string();
    const std::string newBase = (TestEnvironment::makeTempFolder("shp-new") / "lotes").string();
    ASSERT_TRUE(shpExport::exportPolygons(oldSet, oldBase));
    ASSERT_TRUE(shpExport::exportPolygons(newSet, newBase));
    ASSERT_TRUE(ExportCheck::shapefileIsSound(newBase, 2));
    const std::vector<std::string> oldBytes = bytesOf(oldBase);
    const std::vector<std::string> newBytes = bytesOf(newBase);
    bool finished = false;
    int call = 1;
    for (; call < 200 && !finished; ++call) {
        const fs::path folder = TestEnvironment::makeTempFolder("shp-stopped");
        const std::string base = (folder / "lotes").string();
        ASSERT_TRUE(shpExport::exportPolygons(oldSet, base));
        const StoppedSave::End end =
            StoppedSave::runStoppedAt(call, [&] { return shpExport::exportPolygons(newSet, base); });
        ASSERT_TRUE(end == StoppedSave::End::Stopped || end == StoppedSave::End::Finished) << call;
        finished = end == StoppedSave::End::Finished;
        ShapefileReader reader;
        reader.open(base + ".shp");
        const std::vector<std::string> now = bytesOf(base);
        EXPECT_TRUE(now == oldBytes || now == newBytes) << call;
        EXPECT_EQ(reader.recordCount(), now == newBytes ? 2 : 1) << call;
        if (finished) {
            EXPECT_EQ(now, newBytes);
        }
        EXPECT_EQ(FileSizeLimit::namesIn(folder.string()),
                  (std::vector<std::string>{"lotes.dbf", "lotes.shp", "lotes.shx"}))
            << call;
        if (::testing::Test::HasFailure())
            break;
    }
    FileReplacement::setCallHook({});
    EXPECT_TRUE(finished);
    EXPECT_GT(call, 20);
}

} // namespace
