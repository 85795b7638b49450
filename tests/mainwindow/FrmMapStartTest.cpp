/*
 * Checks what the main window looks like once it has loaded: settings read from the store or
 * replaced by defaults, menus, tool bar, alarm filter, desktop registration and command line. The
 * load reads the store, so a test fills settings.values before its first call of loadedWindow and
 * afterwards looks at the window, the DrawingSettings statics and what was written. FrmMap is one
 * shared instance and the file list is global, so a test that starts the program more than once
 * has to destroy the instance in between. Command line parsing is tested alone first, then through
 * General::startMainWindow with real files.
 */
#include "FrmMapFixture.h"

#include "mainwindow/ColorScaleViewer.h"
#include "mainwindow/ColorSwatch.h"
#include "mainwindow/GeneralMain.h"
#include "mainwindow/PrintSettings.h"
#include "model/display/DrawingSettings.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSlider>
#include <QStandardPaths>
#include <QToolButton>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The value expected under RunPath. It is built from the name of the running executable, so the
// tests hold whatever the test binary is called.
std::string programPath()
{
    return General::appFilePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString());
}

// The name may hold subfolders, as in "applications/fieldora.desktop"; it is appended to the
// user's generic data folder, where desktop entries and MIME packages are looked up.
QString dataFile(const char* name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
           QLatin1String(name);
}

} // namespace

// Adds nothing to the fixture; the tests are grouped under this name, because TEST_F takes the
// suite name from the class.
class FrmMapStart : public FrmMapFixture {};

TEST_F(FrmMapStart, FirstStartWithAnEmptySettingsStore)
{
    FrmMap& w = loadedWindow();

    // Colours are kept as decimal text. The order counts too, since the loop compares this list
    // with colorSettings() index by index.
    const std::vector<std::pair<const char*, std::string>> colours = {
        {"mapDrawcolor", "16744576"}, {"mapNoDrawcolor", "4259584"}, {"mapBackcolor", "16777215"},
        {"mapForecolor", "0"},        {"mapAlarmColor", "255"},      {"mapNoAlarmColor", "65280"},
        {"mapShapeColor", "65280"},   {"mapLoteColor", "65535"}};
    // Fatal on purpose: with fewer settings than expected the loop would read past the end of
    // colorSettings().
    ASSERT_EQ(DrawingSettings::colorSettings().size(), colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // The keys are C strings, so they are compared by content; EXPECT_EQ would compare their
        // addresses.
        EXPECT_STREQ(DrawingSettings::colorSettings()[i].key, colours[i].first);
        // The entry points at the live setting, so this reads the value the program draws with,
        // not a copy in the table.
        EXPECT_EQ(*DrawingSettings::colorSettings()[i].value, colours[i].second) << colours[i].first;
    }
    EXPECT_EQ(DrawingSettings::g_coordType, 0);
    EXPECT_FALSE(DrawingSettings::g_drawDotted);
    EXPECT_TRUE(DrawingSettings::g_drawBorders);
    EXPECT_TRUE(DrawingSettings::g_drawAll);
    EXPECT_TRUE(w.mnuEditCoordDec->isChecked());
    EXPECT_FALSE(w.mnuEditCoordGM->isChecked());
    EXPECT_FALSE(w.mnuEditDoted->isChecked());
    EXPECT_TRUE(w.mnuEditDrawBorder->isChecked());

    // Written: the program's path and the language the locale gave; nothing
    // else of the store is touched but the two rewritten values.
    EXPECT_EQ(stored("RunPath"), QString::fromStdString(programPath()));
    EXPECT_EQ(stored("language"), QString("10"));
    for (const auto& [key, text] : settings.writes)
        EXPECT_TRUE(key == "RunPath" || key == "language") << key.toStdString();

    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), FrmMap::plainTitle());
    EXPECT_EQ(PrintSettings::g_versionText, FrmMap::versionText().toStdString());
    EXPECT_EQ(w.lblError->text(), "Errores > 5%");
    EXPECT_EQ(w.errorMapMin(), 5.0f);
    // The texts above arrive here as numbers: Ref1 shows mapDrawcolor, Ref2 mapBackcolor and Ref3
    // mapNoDrawcolor. The background must reach the picture as well as its swatch.
    EXPECT_EQ(w.Ref1->fillColor(), 16744576);
    EXPECT_EQ(w.Ref2->fillColor(), 16777215);
    EXPECT_EQ(w.Ref3->fillColor(), 4259584);
    EXPECT_EQ(w.picture().backColor(), 16777215);
    EXPECT_EQ(w.movingVertex, -1);

    // The default scale is the legend's own, graded yellow, blue, green.
    ASSERT_NE(w.defaultColorScale(), nullptr);
    // Compares pointers: both must be the same scale object, as an equal copy would not follow
    // changes made in the legend.
    EXPECT_EQ(w.defaultColorScale(), w.ColorClass->getScale());
    EXPECT_TRUE(w.defaultColorScale()->allowChange);
    // Red is the low byte: 65535 is 255 + 255 * 256, red and green full, which is yellow. The last
    // class, 65280, is 255 * 256, green alone.
    EXPECT_EQ(w.defaultColorScale()->getClass(0)->color, 65535);
    EXPECT_EQ(w.defaultColorScale()->getClass(w.defaultColorScale()->count() - 1)->color, 65280);
}

TEST_F(FrmMapStart, CommandsThatNeedAFileStartDisabled)
{
    FrmMap& w = loadedWindow();
    EXPECT_TRUE(w.button("open")->isEnabled());
    for (const char* key : {"save", "export", "copy", "preview", "print", "ZoomSelect", "ZoomIn", "ZoomOut", "ZoomUno",
                            "ruler", "trocha", "info", "prescDosis", "alarms"})
        EXPECT_FALSE(w.button(key)->isEnabled()) << key;
    // A menu is greyed through the action that stands for it in its parent, so that action is
    // tested and not the entries inside.
    EXPECT_FALSE(w.mnuEdit->menuAction()->isEnabled());
    EXPECT_FALSE(w.mnuColorScaleSel->menuAction()->isEnabled());
    EXPECT_FALSE(w.mnuFileExport->isEnabled());
    EXPECT_FALSE(w.mnuFilePrint->isEnabled());
    EXPECT_FALSE(w.CmdPlay->isEnabled());
    EXPECT_FALSE(w.animation->isEnabled());
    EXPECT_TRUE(w.mnuFile->menuAction()->isEnabled());
    // Creating a prescription needs no open file, so this entry is enabled from the start, while
    // saving one is not.
    EXPECT_TRUE(w.mnuFilePrescript->isEnabled());
    EXPECT_EQ(w.mnuFilePrescript->text(), "Crear Prescripción...");
    EXPECT_FALSE(w.mnuFileSavePrescript->isEnabled());
}

TEST_F(FrmMapStart, FixedCommandsStayHiddenAndTheChannelMenuIsBuilt)
{
    FrmMap& w = loadedWindow();
    // Menus are listed by their menuAction so that they fit in one list with plain actions and
    // tool bar buttons. QAction::isVisible is the action's own flag and does not depend on an open
    // menu.
    for (QAction* hidden : {w.mnuFileExportSel, w.mnuEditNewLote, w.mnuFileOpenOxa, w.mnuEditColorLotes,
                            w.mnuEditColorShapes, w.mnuEditDrawBorder, w.mnuEditDoted, w.mnuEditFusionar, w.mnuEditSep,
                            w.mnuEditGraduatedBy->menuAction(), w.mnuFileSaveas, w.mnuEditViewVel,
                            w.mnuColorScaleSelTotal, w.mnuHelpLang->menuAction(), w.button("lote"), w.button("sep4")})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    EXPECT_EQ(w.toolbarButtons.size(), 21u);

    EXPECT_TRUE(w.mnuColorScaleSel->menuAction()->isVisible());
    ASSERT_EQ(w.mnuColorScaleSelCH.size(), 4u);
    // Captions count from 1 and indexes from 0: item 0 reads "Canal 1" and is the one checked,
    // which agrees with selectedChannel() being 0.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(w.mnuColorScaleSelCH[std::size_t(i)]->text(), QString("Canal %1").arg(i + 1));
        EXPECT_EQ(w.mnuColorScaleSelCH[std::size_t(i)]->isChecked(), i == 0);
    }
    EXPECT_EQ(w.selectedChannel(), 0);

    // The alarm filter: 64 items, those with a text shown and checked.
    ASSERT_EQ(w.mnuAlarmsAlarm.size(), 64u);
    struct Item {
        int index;
        const char* caption;
    };
    // Samples from both halves of the filter: the prefix of the caption changes at item 32, where
    // the second group of 32 begins.
    const Item shown[] = {{0, "Korvel - Falla de siembra"},
                          {9, "Korvel - Alarma de nodo apagado"},
                          {29, "Korvel - Alta tensión"},
                          {32, "Lunde - Presión Máxima"},
                          {42, "Lunde - Alarma de Verificar Fusibles"}};
    for (const Item& item : shown) {
        QAction* a = w.mnuAlarmsAlarm[std::size_t(item.index)];
        EXPECT_EQ(a->text(), QString::fromUtf8(item.caption));
        EXPECT_TRUE(a->isVisible() && a->isChecked()) << item.index;
    }
    // Items without a text are hidden but keep their place, so the index of a later item still
    // matches its alarm. 31 and 63 are the last of each group.
    for (int hidden : {2, 3, 31, 34, 63})
        EXPECT_FALSE(w.mnuAlarmsAlarm[std::size_t(hidden)]->isVisible()) << hidden;
    // The item is the first argument times 32 plus the second: 1 * 32 + 8 = 40.
    EXPECT_TRUE(w.isAlarmChecked(1, 8)); // item 40
    w.mnuAlarmsAlarm[40]->setChecked(false);
    EXPECT_FALSE(w.isAlarmChecked(1, 8));
    // Same second argument, other group: clearing item 40 must not touch item 8.
    EXPECT_TRUE(w.isAlarmChecked(0, 8)); // item 8
    // Counted the same way this would be item 72, beyond the 64 of the filter; an alarm with no
    // item to uncheck still counts as checked.
    EXPECT_TRUE(w.isAlarmChecked(2, 8));
}

TEST_F(FrmMapStart, StoredSettingsAreReadAndBadOnesFallBackToTheirDefaults)
{
    // Has to be set before loadedWindow(), which reads it. The readable values differ from the
    // defaults, for example format 2 instead of 0 and borders off instead of on, so a setting that
    // was not read would show.
    settings.values = {{"mapDrawcolor", "rojo"}, {"mapNoDrawcolor", "12.5"}, {"mapBackcolor", "8421504"},
                       {"mapForecolor", "255"},  {"mapCoordType", "2"},      {"DrawDotted", "True"},
                       {"DrawBorders", "False"}, {"language", "10"}};
    FrmMap& w = loadedWindow();
    // A colour that is not a whole number reads as its default and draws.
    EXPECT_EQ(DrawingSettings::mapDrawcolor, "16744576");
    EXPECT_EQ(DrawingSettings::mapNoDrawcolor, "4259584");
    EXPECT_EQ(DrawingSettings::mapBackcolor, "8421504");
    EXPECT_EQ(DrawingSettings::mapForecolor, "255");
    EXPECT_EQ(w.Ref1->fillColor(), 16744576);
    EXPECT_EQ(w.Ref2->fillColor(), 8421504);
    EXPECT_EQ(w.picture().backColor(), 8421504);
    EXPECT_EQ(DrawingSettings::g_coordType, 2);
    // Format 0 checks the Dec entry and format 2 the GM entry; the other one must be cleared.
    EXPECT_TRUE(w.mnuEditCoordGM->isChecked());
    EXPECT_FALSE(w.mnuEditCoordDec->isChecked());
    EXPECT_TRUE(DrawingSettings::g_drawDotted);
    EXPECT_FALSE(DrawingSettings::g_drawBorders);
    EXPECT_TRUE(w.mnuEditDoted->isChecked());
    EXPECT_FALSE(w.mnuEditDrawBorder->isChecked());
    // The coordinate format did not change, so it is not written again.
    for (const auto& [key, text] : settings.writes)
        EXPECT_NE(key, "mapCoordType");
}

TEST_F(FrmMapStart, UnreadableFlagsAndFormatKeepTheirFirstValues)
{
    settings.values = {{"mapCoordType", "grados"}, {"DrawDotted", "quizas"}, {"DrawBorders", "quizas"}};
    loadedWindow();
    EXPECT_EQ(DrawingSettings::g_coordType, 0);
    EXPECT_FALSE(DrawingSettings::g_drawDotted);
    // Not the same as a missing value: with no DrawBorders in the store the flag becomes true, but
    // a text that is neither true nor false leaves it false.
    EXPECT_FALSE(DrawingSettings::g_drawBorders);
}

TEST_F(FrmMapStart, LanguageThatIsNotANumberLeavesTheDesignedCaptions)
{
    settings.values = {{"language", "castellano"}};
    FrmMap& w = loadedWindow();
    // With no number to go by the offset stays 0, and the captions set in the window's design
    // remain.
    EXPECT_EQ(StringTable::g_langOffset, 0);
    EXPECT_EQ(w.mnuFile->title(), "&Archivo");
    EXPECT_EQ(w.mnuEdit->title(), "&Edición");
    // The text is left in the store as it was; only a missing language is filled in, as the first
    // start shows with "10".
    EXPECT_EQ(stored("language"), QString("castellano"));
}

TEST_F(FrmMapStart, FileTypesAreRegisteredOnceAndNotRewritten)
{
    const QString desktop = dataFile("applications/fieldora.desktop");
    const QString mime = dataFile("mime/packages/fieldora.xml");
    // The files lie outside the settings store and can remain from an earlier start. Without
    // removing them, finding them below would not prove that this load wrote them.
    QFile::remove(desktop);
    QFile::remove(mime);

    loadedWindow();
    ASSERT_TRUE(QFile::exists(desktop));
    ASSERT_TRUE(QFile::exists(mime));
    QFile file(desktop);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The desktop entry must start the program that is running now, so its file name has to appear
    // in the text.
    EXPECT_TRUE(file.readAll().contains(QFileInfo(QString::fromStdString(programPath())).fileName().toUtf8()));
    file.close();

    // An old time stamp shows whether the next start writes the files again.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    for (const QString& path : {desktop, mime}) {
        QFile f(path);
        // setFileTime needs an open file. ReadWrite keeps the contents, whereas WriteOnly alone
        // would empty the file and so give the next start a reason to write it again.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // Without this the next loadedWindow() would not be a second start, as the window is a single
    // instance.
    FrmMap::destroyInstance();
    loadedWindow();
    // Compared in whole seconds, because a file system may store times less finely than QDateTime
    // does.
    for (const QString& path : {desktop, mime})
        EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch()) << path.toStdString();
}

// Needs no fixture, since parseCommandLine is static and is called here without a window.
TEST(FrmMapCommandLine, ArgumentsAreTakenAsGiven)
{
    // Relative names are looked up in the current folder, as the program does.
    const std::filesystem::path folder = TestEnvironment::makeTempFolder("arguments");
    // The files must exist: an argument with a leading dash is taken as a file name only if there
    // is such a file, which is how "-lote.rpt" differs from "-no-such.rpt" below.
    for (const char* name : {"-lote.rpt", "a\"-realtime\".rpt", "lote-3.rpt", "say \"hi\".rpt"})
        std::ofstream(folder / name) << "x";
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(folder.string())));

    struct Case {
        QStringList arguments;
        const char* file;
        bool realtime;
        bool repeat;
    };
    // Options may stand before or after the name and must match in case, so "-REPEAT" is neither
    // an option nor a file. Blank arguments are skipped, and the first argument that counts as a
    // file wins: "lote-3.rpt" followed by "-lote.rpt" gives "lote-3.rpt". Quotes are part of a
    // name and never split it, so the option word inside them sets nothing.
    const Case cases[] = {
        {{}, "", false, false},
        {{"-repeat"}, "", false, true},
        {{"-realtime"}, "", true, false},
        {{"lote-3.rpt", "-realtime"}, "lote-3.rpt", true, false},
        {{"lote-3.rpt", "-REPEAT"}, "lote-3.rpt", false, false},
        {{"-realtime", "lote-3.rpt", "-repeat"}, "lote-3.rpt", true, true},
        {{"-lote.rpt", "-realtime"}, "-lote.rpt", true, false},
        {{"a\"-realtime\".rpt"}, "a\"-realtime\".rpt", false, false},
        {{"say \"hi\".rpt"}, "say \"hi\".rpt", false, false},
        // A missing name is still the file, so that its failure is reported;
        // a missing one that looks like an option is not.
        {{"/campo/no-such.rpt", "-realtime"}, "/campo/no-such.rpt", true, false},
        {{"-no-such.rpt", "-realtime"}, "", true, false},
        {{"   ", "lote-3.rpt"}, "lote-3.rpt", false, false},
        {{"lote-3.rpt", "-lote.rpt"}, "lote-3.rpt", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char('|')).toStdString());
        FrmMap::CommandLine parsed = FrmMap::parseCommandLine(c.arguments);
        EXPECT_EQ(parsed.fileName, c.file);
        EXPECT_EQ(parsed.realtime, c.realtime);
        EXPECT_EQ(parsed.repeat, c.repeat);
    }
    // The current folder belongs to the whole process; later tests would otherwise run in the
    // temporary one.
    QDir::setCurrent(previous);
}

TEST_F(FrmMapStart, CommandLineOpensTheFileAndSetsTheReplayOptions)
{
    // A real work record under a name with a dash, so that a path cut at the
    // dash would name no file at all.
    const std::string withDash = (programFolder / "lote-3.rpt").string();
    const std::string missing = (programFolder / "no-such.rpt").string();
    // A name holding quotes and an option word names that file and sets nothing.
    const std::string quoted = (programFolder / "a\"-realtime\".rpt").string();
    std::filesystem::copy_file(std::string(FIELDORA_SOURCE_DIR) + "/samples/seeding.rpt", withDash);
    const std::string blank = (programFolder / "blank.rpt").string();
    // Exists but holds only zero bytes, so opening it fails while its content is read and not
    // because the file is missing.
    TestEnvironment::writeFile(blank, std::string(4096, '\0'));
    std::filesystem::copy_file(std::string(FIELDORA_SOURCE_DIR) + "/samples/seeding.rpt", quoted);

    // One start of the program: its arguments and the state expected once startMainWindow returns.
    struct Case {
        const char* name;
        QStringList arguments;
        bool failure;
        const char* loaded; // the selected file's name, nullptr for none
        bool repeat;
        int speed;
    };
    // Speed 12 is the value without options and 1000 the one "-realtime" sets. Options given
    // without a file do apply, but when the file cannot be opened they are dropped: the missing
    // file comes with both and still ends with repeat off and speed 12.
    const Case cases[] = {
        {"empty", {}, false, nullptr, false, 12},
        {"-repeat alone", {"-repeat"}, false, nullptr, true, 12},
        {"a path with a dash and -realtime",
         {QString::fromStdString(withDash), "-realtime"},
         false,
         "lote-3.rpt",
         false,
         1000},
        {"-REPEAT", {QString::fromStdString(withDash), "-REPEAT"}, false, "lote-3.rpt", false, 12},
        {"a name with quotes", {QString::fromStdString(quoted), "-repeat"}, false, "a\"-realtime\".rpt", true, 12},
        {"a missing file", {QString::fromStdString(missing), "-repeat", "-realtime"}, true, nullptr, false, 12},
        {"a file that is no work record", {QString::fromStdString(blank)}, true, nullptr, false, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message appears inside startMainWindow, so its answer must be prepared before that
        // call.
        if (c.failure)
            messages.expect(MessageAnswer::Ok);
        // The list grows from case to case; emptied here, its size below counts the messages of
        // this start alone.
        messages.shown.clear();
        General::startMainWindow(c.arguments);
        FrmMap& w = FrmMap::instance();
        EXPECT_TRUE(w.isVisible());
        // The program's icon, which the about box and the preview show too.
        EXPECT_FALSE(w.windowIcon().isNull());
        EXPECT_FALSE(QApplication::windowIcon().isNull());
        // The frame includes the title bar, and the available area leaves out task bars and
        // panels, so the whole window must be within reach.
        EXPECT_TRUE(w.screen()->availableGeometry().contains(w.frameGeometry()));
        EXPECT_EQ(w.repeatPlay, c.repeat);
        EXPECT_EQ(w.Speed->value(), c.speed);
        if (c.loaded) {
            // The whole path, dashes and quotes included, was opened and is the selected file.
            ASSERT_EQ(w.plotCount(), 1);
            ASSERT_NE(fileFormats::g_selectedFile, nullptr);
            EXPECT_EQ(fileFormats::g_selectedFile->name(), c.loaded);
            // The slash in front shows that the title holds the complete file name after its
            // folder, not just a longer name with the same ending.
            EXPECT_TRUE(w.windowTitle().endsWith(QLatin1Char('/') + QLatin1String(c.loaded) + QLatin1Char(']')))
                << w.windowTitle().toStdString();
            // The sample holds a graphic that can be replayed; without one the replay controls
            // would be disabled.
            EXPECT_TRUE(w.CmdPlay->isEnabled());
        } else {
            EXPECT_EQ(w.plotCount(), 0);
            EXPECT_EQ(w.windowTitle(), FrmMap::plainTitle());
        }
        // Exactly one message for a failure and none otherwise. Being fatal, it also guards the
        // access to shown[0].
        ASSERT_EQ(messages.shown.size(), c.failure ? 1u : 0u);
        if (c.failure) {
            EXPECT_EQ(messages.shown[0].icon, MessageIcon::Exclamation);
            EXPECT_EQ(messages.shown[0].buttons, MessageButtons::Ok);
            EXPECT_FALSE(messages.shown[0].text.empty());
        }
        // Window, replay options and selected file outlive a start, so both the instance and the
        // file list are cleared; otherwise a case could pass or fail on what the one before it
        // left.
        FrmMap::destroyInstance();
        fileFormats::clearFileList();
    }
}

TEST_F(FrmMapStart, AFileOnTheCommandLineIsDrawnOnceBeforeTheWindowFirstShows)
{
    const std::string file = (programFolder / "seeding.rpt").string();
    std::filesystem::copy_file(std::string(FIELDORA_SOURCE_DIR) + "/samples/seeding.rpt", file);
    // Fetched before the start so that the counter is in place when the file is drawn;
    // startMainWindow then works on this same instance.
    FrmMap& w = FrmMap::instance();
    int drawings = 0;
    w.picture().setRefreshHandler([&] { ++drawings; });
    General::startMainWindow({QString::fromStdString(file)});
    // Delivers the events that showing the window has queued, such as its first resize, which
    // could cause a second drawing. Counting before this would miss it.
    QCoreApplication::processEvents();
    ASSERT_EQ(w.plotCount(), 1);
    EXPECT_EQ(drawings, 1);
    // A real change of size still fits the job to the new map.
    w.resize(w.size() + QSize(40, 30));
    QCoreApplication::processEvents();
    // One more than before: the resize costs a single drawing.
    EXPECT_EQ(drawings, 2);
}
