/*
 * Runs the export services' writers on a small square field and on a generated flight log, then
 * reads the results back with shapelib or as raw bytes. Each test writes into a temporary folder
 * and checks both the returned success flag and what landed on disk, or the failure record when
 * nothing could be written. Batch exports open a dialog, which a script answers in place of a
 * user. The loaded dialog and the installed services are global state, so the fixture clears both
 * after each test.
 */
#include "mainwindow/ExportWiring.h"

#include "mainwindow/ShpExportDialog.h"
#include "model/geometry/BoundingBox.h"
#include "model/display/Exportable.h"
#include "model/numbers/General.h"
#include "support/ExportCheck.h"
#include "support/FakeSystemServices.h"
#include "support/ScriptedMessageSink.h"
#include "support/ScriptedModalForms.h"
#include "support/TestEnvironment.h"
#include "PlainGph.h"

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <shapefil.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A square field with its four corners as points.
class FakeField : public PlainGph, public ExportablePolygon, public ExportablePoint {
public:
    // The two arrays run in parallel: index k is one corner, and neighbouring indexes are
    // neighbouring corners, so the ring does not cross itself. Index 1 is (-58, -33.99), the
    // corner the text test looks for in its third line.
    const double lon[4] = {-58.0, -58.0, -57.99, -57.99};
    const double lat[4] = {-34.0, -33.99, -33.99, -34.0};

    std::shared_ptr<BoundingBox> bound() override
    {
        auto b = std::make_shared<BoundingBox>();
        for (int k = 0; k < 4; ++k)
            b->addPoint(lon[k], lat[k]);
        return b;
    }

    long polygonCount() override { return 1; }
    // Four corners, with the first not repeated at the end. The index passed to the corner getters
    // is not checked, so it must lie in 0 to 3.
    long polygonNCount(long) override { return 4; }
    void polygonNpoint(long, long i, double& x, double& y) override
    {
        x = lon[i];
        y = lat[i];
    }
    long pointCount() override { return 4; }
    void pointN(long i, double& x, double& y) override
    {
        x = lon[i];
        y = lat[i];
    }
};

// Returns the number of shapes in the set, or -1 if it cannot be opened. In that case type keeps
// its old value, so check the count before trusting the type.
int shapeCount(const fs::path& base, int& type)
{
    SHPHandle h = SHPOpen(base.string().c_str(), "rb");
    if (!h)
        return -1;
    int entities = 0;
    // SHPGetInfo fills four doubles in each array, so they need this size even though the bounds
    // are not used.
    double minBound[4], maxBound[4];
    SHPGetInfo(h, &entities, &type, minBound, maxBound);
    SHPClose(h);
    return entities;
}

// A log of 8 points flying west whose points 4 and 5 do not spray.
std::string trackerLog()
{
    std::string text = "TRACKER LOG FILE V1.5\r\n0\r\nSKV\r\n12\r\n34\r\n4711\r\n58.0\r\n34.0\r\n20\r\n";
    for (int k = 0; k < 8; ++k) {
        char line[32];
        // Each record is 16 hexadecimal digits. For k = 1 the line is 0006401388014096, and for k
        // = 4 it is 0019001388000096, where the third group is zero because that point does not
        // spray. Counted from one, as in the batch test, the idle points are 5 and 6.
        std::snprintf(line, sizeof line, "%05X%05X%03X%03X\r\n", 100 * k, 5000, k == 4 || k == 5 ? 0 : 20, 150);
        text += line;
    }
    return text;
}

class ExportWiringTest : public testing::Test {
protected:
    void SetUp() override { dir = TestEnvironment::makeTempFolder("wiring"); }
    void TearDown() override
    {
        // Runs while the fakes below still exist, since the fixture's members are destroyed only
        // after TearDown. It also covers a test that stopped early with the dialog loaded.
        ShpExportDialog::unload();
        // Without this, services installed by one test would still be there when the install test
        // asserts that there are none.
        setExportServices(nullptr);
    }

    // Members are built in this order and destroyed in reverse, so the fakes are in place before
    // the wiring is made and outlive it.
    ScopedFakeSystemServices services;
    ScriptedModalForms forms;
    ScriptedMessageSink messages;
    ExportWiring wiring;
    fs::path dir;
};

TEST_F(ExportWiringTest, InstallGivesTheWindowItsServices)
{
    ASSERT_FALSE(g_exportServices.installed());
    installExportServices();
    EXPECT_NE(dynamic_cast<ExportWiring*>(exportServices()), nullptr);
}

TEST_F(ExportWiringTest, ShapefileWritersWriteTheirSets)
{
    const std::vector<GphPtr> objects = {std::make_shared<FakeField>()};
    int type = 0;
    ExportFailure failure;
    ASSERT_TRUE(wiring.exportPolygons(objects, (dir / "field").string(), failure));
    EXPECT_EQ(shapeCount(dir / "field", type), 1);
    EXPECT_EQ(type, SHPT_POLYGON);
    EXPECT_TRUE(ExportCheck::shapefileIsSound((dir / "field").string(), 1));
    ASSERT_TRUE(wiring.exportPoints(objects, (dir / "corners").string(), failure));
    EXPECT_EQ(shapeCount(dir / "corners", type), 4);
    EXPECT_EQ(type, SHPT_POINT);
    EXPECT_TRUE(ExportCheck::shapefileIsSound((dir / "corners").string(), 4));
    // An empty list is a failure with a reason of its own, not a set with zero shapes.
    EXPECT_FALSE(wiring.exportPolygons({}, (dir / "nothing").string(), failure));
    EXPECT_EQ(failure.reason, ExportError::NoPoints);
}

// Each writer hands its failure back to the window, which words it.
TEST_F(ExportWiringTest, WritersHandBackTheFileAndTheReasonOfAFailure)
{
    const std::vector<GphPtr> objects = {std::make_shared<FakeField>()};
    // This folder is never created, so each writer fails when it opens its file. The shapefile
    // writers get a name without an extension, yet must report the one ending in .shp.
    const fs::path gone = dir / "no such folder";
    struct Case {
        const char* what;
        std::function<bool(ExportFailure&)> write;
        fs::path file;
    };
    const Case cases[] = {
        {"polygons", [&](ExportFailure& f) { return wiring.exportPolygons(objects, (gone / "a").string(), f); },
         gone / "a.shp"},
        {"points", [&](ExportFailure& f) { return wiring.exportPoints(objects, (gone / "b").string(), f); },
         gone / "b.shp"},
        {"kml", [&](ExportFailure& f) { return wiring.exportKml(objects, (gone / "c.kml").string(), f); },
         gone / "c.kml"},
        {"text",
         [&](ExportFailure& f) { return wiring.exportTxt(objects, (gone / "d.txt").string(), -1, "\t", ".", f); },
         gone / "d.txt"},
    };
    // The markup the KML writer copies, so that only the folder is missing.
    struct ProgramFolder {
        std::string before = General::g_appFolder;
        // Puts the global folder back however the test ends, so later tests do not read the
        // includes written here.
        ~ProgramFolder() { General::g_appFolder = before; }
    } restored;
    General::g_appFolder = (dir / "program").string();
    for (const char* include : {"kmlhead.inc", "kmlheadb.inc", "kmlPolyhead.inc", "kmlPolyend.inc", "kmlend.inc"})
        TestEnvironment::writeFile(dir / "program" / include, "<x/>\r\n");
    for (const Case& c : cases) {
        // A fresh record for each case, so a reason left by the previous writer cannot make this
        // one pass.
        ExportFailure failure;
        EXPECT_FALSE(c.write(failure)) << c.what;
        EXPECT_EQ(failure.file, c.file.string()) << c.what;
        EXPECT_EQ(failure.reason, std::errc::no_such_file_or_directory) << c.what;
    }
    EXPECT_FALSE(fs::exists(gone));
}

TEST_F(ExportWiringTest, TextWriterWritesOneLinePerPoint)
{
    const std::string name = (dir / "corners.txt").string();
    ExportFailure failure;
    ASSERT_TRUE(wiring.exportTxt({std::make_shared<FakeField>()}, name, -1, "\t", ",", failure));
    // Binary mode keeps the carriage returns. getline removes only the line feed, which is why the
    // expected lines end in \r.
    std::ifstream in(name, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Longitud\tLatitud\r");
    EXPECT_EQ(lines[2], "-58\t-33,99\r");
}

TEST_F(ExportWiringTest, BatchTakesTheWindowsChoiceAndUnloadsTheDialog)
{
    TestEnvironment::writeFile(dir / "Log1.skv", trackerLog());
    QWidget owner;
    struct Case {
        bool expAll;
        int polygons;
    };
    // Every point: sprayed 2 to 4, idle 5 and 6, sprayed 7. Only sprayed: 2 to 4 and 7.
    const Case cases[] = {{true, 3}, {false, 2}};
    for (const Case& c : cases) {
        // The script must be registered before exportFiles opens the form. It exports first and
        // then cancels, which leaves the form so that the batch can return.
        forms.expectDialog<ShpExportDialog>([&](ShpExportDialog& f) {
            EXPECT_EQ(f.expAll->isChecked(), c.expAll);
            EXPECT_EQ(f.expFum->isChecked(), !c.expAll);
            // A fresh form for every batch.
            EXPECT_FALSE(f.cmdExport->isHidden());
            EXPECT_EQ(f.msgs->count(), 0);
            f.cmdExport->click();
            f.cmdCancel->click();
        });
        wiring.exportFiles({dir.string() + "/", "Log1.skv"}, c.expAll, &owner);
        EXPECT_FALSE(ShpExportDialog::isLoaded());
        int type = 0;
        // Both passes write the same Log1, so reading 2 after the first pass gave 3 also shows
        // that the old set was replaced.
        EXPECT_EQ(shapeCount(dir / "Log1", type), c.polygons) << c.expAll;
    }
}

} // namespace
