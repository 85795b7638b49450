/*
 * Checks what a user is told when the window starts after a save was cut short, and what is then
 * found on disk. Three tests prepare folders, with a save stopped on purpose or a planted journal,
 * name them in the settings, script the one message expected, and load the window, whose start
 * does the recovery. They then compare the files, the messages shown and the folder listings. The
 * other two build Recovery values by hand and check only the wording from saveRecoveryText, which
 * depends on the language offset in StringTable.
 */
#include "FrmMapFixture.h"

#include "mainwindow/SaveRecoveryNotice.h"
#include "model/saving/FileReplacement.h"
#include "model/saving/ReplacementRecord.h"
#include "support/FileSizeLimit.h"
#include "support/StoppedSave.h"
#include "prescription/ShapefileFixture.h"
#include "prescription/ShapefileReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using FileReplacement::Recovery;

// Adds nothing to the base: the settings, the scripted messages and loadedWindow() all come from
// it, and the name only groups these tests.
class SaveRecoveryNoticeTest : public FrmMapFixture {};

// Two sets are stopped at different points, so that a single start has to go both ways: the
// shapefile set, stopped among its replacements, goes back to its old contents, and the grid set,
// already replaced, goes forward.
TEST_F(SaveRecoveryNoticeTest, TheStartFinishesOrUndoesStoppedSavesInTheFoldersOfTheSettings)
{
    const auto exports = TestEnvironment::makeTempFolder("exports");
    const auto grids = TestEnvironment::makeTempFolder("grids");
    // The .shp comes first because the message names a set by its first member, shapes[0] below.
    const std::vector<std::string> shapes = {(exports / "campo.shp").string(), (exports / "campo.shx").string(),
                                             (exports / "campo.dbf").string()};
    // Each old file holds its own path, so a member put back under another member's name would
    // show in the comparison at the end.
    for (const std::string& m : shapes)
        TestEnvironment::writeFile(m, "old " + m);
    // Stopped must be the outcome here: had the save run to its end, there would be nothing to
    // undo and the rest would prove nothing.
    ASSERT_EQ(StoppedSave::stopSetHalfWay(shapes, {"new shp", "new shx", "new dbf"}), StoppedSave::End::Stopped);
    // A grid saved whole but for the removal of its old copies and journal.
    const std::vector<std::string> grid = {(grids / "lote.pre").string(), (grids / "lote.rpt").string()};
    for (const std::string& m : grid)
        TestEnvironment::writeFile(m, "old");
    ASSERT_EQ(StoppedSave::runStopped(
                  [](FileReplacement::Call kind, const char* path) {
                      // The path is tested as well as the kind of call, so that the stop falls on
                      // the removal of an old copy and not on another unlink of the save. By then
                      // both new files are in place, which is why the start completes this set
                      // instead of undoing it.
                      return kind == FileReplacement::Call::Unlink &&
                             std::string(path).find(".fieldora-old") != std::string::npos;
                  },
                  [&] {
                      return StoppedSave::saveSet(grid, {"new pre", "new rpt"});
                  }),
              StoppedSave::End::Stopped);
    // The settings are what lead the start to these folders, so they are filled before the window
    // loads. The exports folder is named twice, as ExportPath and OpenPath, yet its set may appear
    // only once in the message.
    settings.values = {{"ExportPath", QString::fromStdString(exports.string())},
                       {"SavePath", QString::fromStdString(grids.string())},
                       {"OpenPath", QString::fromStdString(exports.string())}};
    // One message for both folders.
    messages.expect(MessageAnswer::Ok, "Se deshizo un guardado que había quedado interrumpido; los archivos quedaron "
                                       "como estaban antes: " +
                                           shapes[0] +
                                           "\r\nSe completó un guardado que había quedado interrumpido: " + grid[0]);
    // Loading the window runs the recovery and shows its message, so everything above has to be
    // ready before this call.
    loadedWindow();
    EXPECT_EQ(messages.shown.size(), 1u);
    for (const std::string& m : shapes)
        EXPECT_EQ(TestEnvironment::readFile(m), "old " + m);
    EXPECT_EQ(TestEnvironment::readFile(grid[0]), "new pre");
    EXPECT_EQ(TestEnvironment::readFile(grid[1]), "new rpt");
    // The exact listing proves that no journal, old copy or new file stays behind, beside the
    // members themselves.
    EXPECT_EQ(FileSizeLimit::namesIn(exports.string()),
              (std::vector<std::string>{"campo.dbf", "campo.shp", "campo.shx"}));
    EXPECT_EQ(FileSizeLimit::namesIn(grids.string()), (std::vector<std::string>{"lote.pre", "lote.rpt"}));
}

// Where the settings folder cannot keep the record of the saves under way
// (its saves folder is a link), the window keeps it in the runtime folder
// the desktop gives the user, and the start still undoes a stopped save.
TEST_F(SaveRecoveryNoticeTest, TheRecordIsKeptInTheRuntimeFolderWhereTheSettingsCannotKeepIt)
{
    const fs::path settingsRecord = fs::path(FileReplacement::recordFiles());
    // Whatever stands at the record's place is removed first, since a link cannot be created over
    // an existing path; its parent folder must exist all the same.
    fs::remove_all(settingsRecord);
    fs::create_directories(settingsRecord.parent_path());
    const fs::path elsewhere = TestEnvironment::makeTempFolder("elsewhere");
    fs::create_directory_symlink(elsewhere, settingsRecord);
    // The variable has to be set when this runs, as a std::string cannot be built from a null
    // pointer.
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    // Set by hand because the save below is stopped before a window has been loaded in this test;
    // its record goes to the spare folder.
    FileReplacement::setSpareRecordFolder(runtime + "/Fieldora");
    const auto exports = TestEnvironment::makeTempFolder("exports");
    const std::vector<std::string> shapes = {(exports / "campo.shp").string(), (exports / "campo.shx").string(),
                                             (exports / "campo.dbf").string()};
    for (const std::string& m : shapes)
        TestEnvironment::writeFile(m, "old " + m);
    ASSERT_EQ(StoppedSave::stopSetHalfWay(shapes, {"new shp", "new shx", "new dbf"}), StoppedSave::End::Stopped);
    // Emptied again so that the spare folder listed after the start is the one the window chose
    // for itself, not the one left from above.
    FileReplacement::setSpareRecordFolder({});
    settings.values = {{"ExportPath", QString::fromStdString(exports.string())}};
    messages.expect(MessageAnswer::Ok, "Se deshizo un guardado que había quedado interrumpido; los archivos quedaron "
                                       "como estaban antes: " +
                                           shapes[0]);
    loadedWindow();
    // The settings' own place stays first in the list although it is a link, and the spare folder
    // follows with "/saves" added.
    EXPECT_EQ(FileReplacement::recordFileFolders(),
              (std::vector<std::string>{settingsRecord.string(), runtime + "/Fieldora/saves"}));
    for (const std::string& m : shapes)
        EXPECT_EQ(TestEnvironment::readFile(m), "old " + m);
    // Nothing may have been written through the link into the folder it points to.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A journal the program does not obey is left, and told once: not again when
// the set it stands beside is read.
TEST_F(SaveRecoveryNoticeTest, AJournalThatIsNotObeyedIsLeftAndToldOnce)
{
    const auto folder = TestEnvironment::makeTempFolder("prescriptions");
    // A real, readable set of one record, so that opening it later can succeed with the journal
    // still beside it.
    ShapefileFixture::write(folder / "lote", {{"DOSIS"}},
                            {{{ShapefileFixture::square(-60.02, -34.01, 0.01)}, {"100"}}});
    // The name has the form of a journal for lote.shp, a dot, the member, eight characters and the
    // suffix, so the start takes notice of it; only the contents are wrong, hence "está dañado".
    const auto journal = folder / ".lote.shp.ab12CD34.fieldora-journal";
    TestEnvironment::writeFile(journal, "not a journal of ours");
    settings.values = {{"PrescOpenPath", QString::fromStdString(folder.string())}};
    messages.expect(MessageAnswer::Ok, "No se usó el registro de un guardado interrumpido, que quedó como estaba: " +
                                           journal.string() + " (está dañado)");
    loadedWindow();
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown.back().icon, MessageIcon::Exclamation);
    ShapefileReader reader;
    reader.open(ShapefileFixture::path(folder / "lote", ".shp"));
    EXPECT_EQ(reader.recordCount(), 1);
    // Still the one message from the start: reading the set came across the same journal and added
    // none.
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(TestEnvironment::readFile(journal), "not a journal of ours");
}

// Each row pairs a Recovery with its full sentence. The offsets 0, 300 and 600 choose Spanish,
// Portuguese and English.
TEST_F(SaveRecoveryNoticeTest, EachOutcomeIsWordedInTheWindowsLanguage)
{
    const std::error_code busy = std::make_error_code(std::errc::device_or_resource_busy);
    struct Case {
        // Goes into StringTable::g_langOffset before the row is worded.
        int offset;
        Recovery recovery;
        std::string text;
    };
    // The values after the outcome are the path, the error told in brackets, the members
    // concerned, the new files and the old files. For Left, the members replace the journal's path
    // and the two lists follow by bare file name, an empty one as "none" in the row's language;
    // without members the journal's path is told instead.
    const Case cases[] = {
        {0,
         {Recovery::Outcome::Finished, "/a/campo.shp", {}},
         "Se completó un guardado que había quedado interrumpido: /a/campo.shp"},
        {300,
         {Recovery::Outcome::Undone, "/a/campo.shp", {}},
         "Um salvamento que havia sido interrompido foi desfeito; os arquivos ficaram como estavam antes: "
         "/a/campo.shp"},
        {600,
         {Recovery::Outcome::Failed, "/a/lote.pre", busy},
         "An interrupted save could be neither completed nor undone: /a/lote.pre (the file is in use)"},
        {600,
         {Recovery::Outcome::NotRemoved, "/a/.lote.pre.ab12CD34.fieldora-old",
          FileReplacement::ReplacementError::InUse},
         "A file left by an interrupted save could not be removed: /a/.lote.pre.ab12CD34.fieldora-old (another save "
         "of the same file is in progress)"},
        // The members that could not be put back are named, not the set.
        {0,
         {Recovery::Outcome::Failed,
          "/a/campo.shp",
          std::make_error_code(std::errc::no_such_file_or_directory),
          {"/a/campo.shx", "/a/campo.dbf"}},
         "No se pudo completar ni deshacer un guardado que había quedado interrumpido: /a/campo.shx, /a/campo.dbf (no "
         "existe el archivo o la carpeta)"},
        {300,
         {Recovery::Outcome::Left, "/a/.campo.shp.ab12CD34.fieldora-journal",
          FileReplacement::ReplacementError::JournalForeign},
         "O registro de um salvamento interrompido não foi usado e ficou como estava: "
         "/a/.campo.shp.ab12CD34.fieldora-journal (pertence a outro usuário)"},
        // A journal of the program's form left as it is tells its set, and
        // where the user finds the set's new files and its old ones.
        {0,
         {Recovery::Outcome::Left,
          "/a/.campo.shp.ab12CD34.fieldora-journal",
          FileReplacement::ReplacementError::JournalNotOurs,
          {"/a/campo.shp", "/a/campo.shx"},
          {"/a/.campo.shx.ab12CD34.fieldora-new"},
          {"/a/.campo.shp.ab12CD34.fieldora-old", "/a/.campo.shx.ab12CD34.fieldora-old"}},
         "No se usó el registro de un guardado interrumpido de /a/campo.shp, /a/campo.shx (no lo dejó un guardado de "
         "este usuario), que quedó como estaba; archivos nuevos: .campo.shx.ab12CD34.fieldora-new; archivos "
         "anteriores: .campo.shp.ab12CD34.fieldora-old, .campo.shx.ab12CD34.fieldora-old"},
        {300,
         {Recovery::Outcome::Left,
          "/a/.lote.pre.ab12CD34.fieldora-journal",
          FileReplacement::ReplacementError::JournalNotOurs,
          {"/a/lote.pre", "/a/lote.rpt"}},
         "O registro de um salvamento interrompido de /a/lote.pre, /a/lote.rpt não foi usado (não foi deixado por "
         "um salvamento deste usuário) e ficou como estava; arquivos novos: nenhum; arquivos anteriores: nenhum"},
        // Where the program cannot tell whose save left a journal, it does
        // not say that it is not the user's.
        {600,
         {Recovery::Outcome::Left,
          "/a/.lote.pre.ab12CD34.fieldora-journal",
          FileReplacement::ReplacementError::JournalUnproven,
          {"/a/lote.pre", "/a/lote.rpt"}},
         "The record of an interrupted save of /a/lote.pre, /a/lote.rpt was not used (it cannot be told whether a save "
         "of this user left it) and was left as it was; new files: none; earlier files: none"},
        {0,
         {Recovery::Outcome::Left,
          "/b/.lote.pre.ab12CD34.fieldora-journal",
          FileReplacement::ReplacementError::JournalAway,
          {"/b/lote.pre", "/b/lote.rpt"},
          {"/b/.lote.pre.ab12CD34.fieldora-new"}},
         "No se usó el registro de un guardado interrumpido de /b/lote.pre, /b/lote.rpt (es la copia del registro de "
         "un guardado hecho en otra carpeta, y aquí no se puede probar que sus archivos sean los de ese guardado), que "
         "quedó como estaba; archivos nuevos: .lote.pre.ab12CD34.fieldora-new; archivos anteriores: ninguno"},
        // A save that could keep no record says so once, at the save.
        {300,
         {Recovery::Outcome::Unrecorded, "/a/lote.pre", std::make_error_code(std::errc::no_space_on_device)},
         "O salvamento de /a/lote.pre continua sem o registro dos salvamentos em andamento (não há espaço livre no "
         "disco): "
         "se for interrompido, não poderá ser desfeito."},
        {600,
         {Recovery::Outcome::Left, "/a/.lote.pre.ab12CD34.fieldora-journal",
          FileReplacement::ReplacementError::JournalNotOurs},
         "The record of an interrupted save was not used and was left as it was: "
         "/a/.lote.pre.ab12CD34.fieldora-journal (no save of this user left it)"},
        {0,
         {Recovery::Outcome::Mixed,
          "/a/campo.shp",
          std::make_error_code(std::errc::read_only_file_system),
          {"/a/campo.shp"}},
         "Un guardado que falló no pudo deshacerse y el conjunto quedó mezclado; estos archivos no quedaron como "
         "estaban antes: /a/campo.shp (el disco es de solo lectura)"},
    };
    for (const Case& c : cases) {
        // The offset is shared by the whole program, so it is set for each row and before the text
        // is made.
        StringTable::g_langOffset = c.offset;
        EXPECT_EQ(saveRecoveryText(c.recovery), c.text) << c.offset;
    }
}

// Many recoveries make one message of a few lines, not a box each.
TEST_F(SaveRecoveryNoticeTest, ManyRecoveriesAreToldInOneShortMessage)
{
    // The closing line checked below is Spanish, so the language is fixed here.
    StringTable::g_langOffset = 0;
    std::vector<Recovery> many;
    for (int i = 0; i < 300; ++i)
        many.push_back({Recovery::Outcome::Left, "/a/." + std::to_string(i) + ".shp.ab12CD34.fieldora-journal",
                        FileReplacement::ReplacementError::JournalDamaged});
    const std::string text = saveRecoveryText(many);
    // Seven line breaks make eight lines: the recoveries 0 to 6 and the closing count. 300 - 7 =
    // 293, the number in that last line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7) << text;
    EXPECT_NE(text.find("/a/.6.shp."), std::string::npos);
    // The ".shp." after the digit keeps the search from matching 70 or 71, so it looks for
    // recovery 7 alone, the first one left out.
    EXPECT_EQ(text.find("/a/.7.shp."), std::string::npos);
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "y 293 más");
}

} // namespace
