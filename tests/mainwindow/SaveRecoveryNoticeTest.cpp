#include "FrmMapFixture.h"

#include "mainwindow/SaveRecoveryNotice.h"
#include "model/FileReplacement.h"
#include "support/FileSizeLimit.h"
#include "support/StoppedSave.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

namespace {

using FileReplacement::Recovery;

class SaveRecoveryNoticeTest : public FrmMapFixture {};

TEST_F(SaveRecoveryNoticeTest, TheStartFinishesOrUndoesStoppedSavesInTheFoldersOfTheSettings)
{
    const auto exports = TestEnvironment::makeTempFolder("exports");
    const auto grids = TestEnvironment::makeTempFolder("grids");
    const std::vector<std::string> shapes = {(exports / "campo.shp").string(), (exports / "campo.shx").string(),
                                             (exports / "campo.dbf").string()};
    for (const std::string& m : shapes)
        TestEnvironment::writeFile(m, "old " + m);
    ASSERT_EQ(StoppedSave::stopSetHalfWay(shapes, {"new shp", "new shx", "new dbf"}), StoppedSave::End::Stopped);
    // A grid saved whole but for the removal of its old copies and journal.
    const std::vector<std::string> grid = {(grids / "lote.pre").string(), (grids / "lote.rpt").string()};
    for (const std::string& m : grid)
        TestEnvironment::writeFile(m, "old");
    ASSERT_EQ(StoppedSave::runStopped(
                  [](FileReplacement::Call kind, const char* path) {
                      return kind == FileReplacement::Call::Unlink &&
                             std::string(path).find(".fieldora-old") != std::string::npos;
                  },
                  [&] { return StoppedSave::saveSet(grid, {"new pre", "new rpt"}); }),
              StoppedSave::End::Stopped);
    settings.values = {{"ExportPath", QString::fromStdString(exports.string())},
                       {"SavePath", QString::fromStdString(grids.string())},
                       {"OpenPath", QString::fromStdString(exports.string())}};
    messages.expect(MessageAnswer::Ok, "Se deshizo un guardado que había quedado interrumpido; los archivos quedaron "
                                       "como estaban antes: " + shapes[0]);
    messages.expect(MessageAnswer::Ok, "Se completó un guardado que había quedado interrumpido: " + grid[0]);
    loadedWindow();
    EXPECT_EQ(messages.shown.size(), 2u);
    for (const std::string& m : shapes)
        EXPECT_EQ(TestEnvironment::readFile(m), "old " + m);
    EXPECT_EQ(TestEnvironment::readFile(grid[0]), "new pre");
    EXPECT_EQ(TestEnvironment::readFile(grid[1]), "new rpt");
    EXPECT_EQ(FileSizeLimit::namesIn(exports.string()), (std::vector<std::string>{"campo.dbf", "campo.shp", "campo.shx"}));
    EXPECT_EQ(FileSizeLimit::namesIn(grids.string()), (std::vector<std::string>{"lote.pre", "lote.rpt"}));
}

TEST_F(SaveRecoveryNoticeTest, EachOutcomeIsWordedInTheWindowsLanguage)
{
    const std::error_code busy = std::make_error_code(std::errc::device_or_resource_busy);
    struct Case {
        int offset;
        Recovery recovery;
        std::string text;
    };
    const Case cases[] = {
        {0, {Recovery::Outcome::Finished, "/a/campo.shp", {}}, "Se completó un guardado que había quedado interrumpido: /a/campo.shp"},
        {300, {Recovery::Outcome::Undone, "/a/campo.shp", {}},
         "Um salvamento que havia sido interrompido foi desfeito; os arquivos ficaram como estavam antes: /a/campo.shp"},
        {600, {Recovery::Outcome::Failed, "/a/lote.pre", busy},
         "An interrupted save could be neither completed nor undone: /a/lote.pre (" + busy.message() + ")"},
        {600, {Recovery::Outcome::NotRemoved, "/a/.lote.pre.ab12CD34.fieldora-old", FileReplacement::ReplacementError::InUse},
         "A file left by an interrupted save could not be removed: /a/.lote.pre.ab12CD34.fieldora-old (another save "
         "of the same file is in progress)"},
    };
    for (const Case& c : cases) {
        StringTable::g_langOffset = c.offset;
        EXPECT_EQ(saveRecoveryText(c.recovery), c.text) << c.offset;
    }
}

} // namespace
