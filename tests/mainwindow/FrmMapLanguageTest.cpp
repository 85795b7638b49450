/*
 * Checks which texts the main window shows for each stored language number or locale, and that the
 * choice is written back to the settings. Captions come from one string table in which a language
 * is an offset added to the Spanish number, so the tests compare widgets both with literal words
 * and with the table itself. Settings and locale have to be in place before loadedWindow(),
 * because the window picks its language while it loads. The last two tests cover error messages,
 * whose texts reach the file readers through a string source shared by the whole process and reset
 * at the end.
 */
#include "FrmMapFixture.h"

#include "prescription/GphPresc.h"

#include <QAction>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>

#include <optional>
#include <string>
#include <vector>

namespace {

// Keeps the order of the menu's own action list, so a comparison with the result checks the
// sequence as well as the words.
std::vector<std::string> visibleItems(QMenu* menu)
{
    std::vector<std::string> texts;
    for (QAction* a : menu->actions())
        if (a->isVisible() && !a->isSeparator())
            texts.push_back(a->text().toStdString());
    return texts;
}

} // namespace

class FrmMapLanguage : public FrmMapFixture {};

// Each row builds a fresh window and checks the number written back, the offset, a sample of
// captions, Qt's own text and the check marks.
TEST_F(FrmMapLanguage, StoredLanguageOrLocaleChoosesTheTexts)
{
    struct Case {
        // No value means the setting is absent, which is when the locale alone decides.
        std::optional<QString> stored;
        const char* locale;
        // The number expected in the settings after loading. It can differ from the stored one: 7
        // is replaced by 9.
        const char* written;
        // Added to a Spanish string number: the File menu is 102 in Spanish, 402 in Portuguese and
        // 702 in English.
        int offset;
        const char* file;
        const char* open;
        const char* references;
        const char* speed;
        const char* applied;
        const char* qtYes; // Qt's own button text
    };
    // A supported stored number wins over the locale, as 22 does under "es". With nothing stored,
    // "fr" ends in English. Stored 7 gives English even under "es", while stored 1 under "pt"
    // gives Portuguese.
    const Case cases[] = {
        {QString("10"), "en", "10", 0, "Archivo", "Abrir...", "Referencias", "Velocidad:", "Fumigado", "&Sí"},
        {QString("22"), "es", "22", 300, "Arquivo", "Abrir...", "Referências", "Velocidade", "Pulverizado", "&Sim"},
        {QString("9"), "es", "9", 600, "File", "Open...", "References", "Speed:", "Fumigated", "&Yes"},
        {std::nullopt, "pt", "22", 300, "Arquivo", "Abrir...", "Referências", "Velocidade", "Pulverizado", "&Sim"},
        {std::nullopt, "fr", "9", 600, "File", "Open...", "References", "Speed:", "Fumigated", "&Yes"},
        {std::nullopt, "es", "10", 0, "Archivo", "Abrir...", "Referencias", "Velocidad:", "Fumigado", "&Sí"},
        {QString("7"), "es", "9", 600, "File", "Open...", "References", "Speed:", "Fumigated", "&Yes"},
        {QString("1"), "pt", "22", 300, "Arquivo", "Abrir...", "Referências", "Velocidade", "Pulverizado", "&Sim"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.stored ? c.stored->toStdString() : "none") << " " << c.locale);
        // The previous turn left its language in the settings; without this the rows with nothing
        // stored would find it.
        settings.values.clear();
        if (c.stored)
            settings.values.emplace_back("language", *c.stored);
        services.fake.language = c.locale;
        FrmMap& w = loadedWindow();
        EXPECT_EQ(stored("language"), QString(c.written));
        EXPECT_EQ(StringTable::g_langOffset, c.offset);
        // The expected words are UTF-8 bytes, so they are decoded explicitly before accented
        // letters are compared.
        EXPECT_EQ(w.mnuFile->title(), QString::fromUtf8(c.file));
        EXPECT_EQ(w.mnuFileOpen->text(), QString::fromUtf8(c.open));
        EXPECT_EQ(w.button("open")->toolTip(), QString::fromUtf8(c.open));
        EXPECT_EQ(w.Referencia->title(), QString::fromUtf8(c.references));
        EXPECT_EQ(w.lblvel->text(), QString::fromUtf8(c.speed));
        EXPECT_EQ(w.LabelRef1->text(), QString::fromUtf8(c.applied));
        // translate() returns the source text when no translator knows it, so "&Yes" also holds
        // with none installed; the other two languages need Qt's texts translated.
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QString::fromUtf8(c.qtYes));
        // The three offsets differ, so these checks together demand exactly one marked language
        // item.
        EXPECT_EQ(w.mnuHelpLangEsp->isChecked(), c.offset == 0);
        EXPECT_EQ(w.mnuHelpLangPort->isChecked(), c.offset == 300);
        EXPECT_EQ(w.mnuHelpLangIng->isChecked(), c.offset == 600);
        // The next row needs a window that loads anew under its own settings; w must not be used
        // after this.
        FrmMap::destroyInstance();
    }
}

TEST_F(FrmMapLanguage, EveryCaptionAndTooltipInEachLanguage)
{
    struct Caption {
        const char* what;
        int id;
        std::string suffix;
    };
    // Expected texts are read from the table, so this proves that each widget is tied to the right
    // number, not that the wording is right.
    auto check = [](FrmMap& w, int offset) {
        auto text = [offset](int id, const std::string& suffix = "") {
            // The suffix covers captions whose dots are not part of the table entry: 103 with
            // "..." gives "Open..." at offset 600.
            return StringTable::loadResString(id + offset) + QString::fromStdString(suffix);
        };
        const std::vector<std::pair<QMenu*, int>> menus = {{w.mnuFile, 102},      {w.mnuEdit, 130},
                                                           {w.mnuEditColor, 133}, {w.mnuEditCoord, 143},
                                                           {w.mnuHelp, 160},      {w.mnuHelpLang, 162}};
        for (const auto& [menu, id] : menus)
            EXPECT_EQ(menu->title(), text(id)) << id;
        const std::vector<std::pair<QAction*, int>> items = {
            {w.mnuFileSaveas, 111},    {w.mnuFileExport, 104},      {w.mnuFileExportSel, 105},
            {w.mnuFilePrintconf, 106}, {w.mnuFilePrint, 107},       {w.mnuFilePrev, 108},
            {w.mnuFileExit, 110},      {w.mnuEditCopy, 131},        {w.mnuEditCopyText, 132},
            {w.mnuEditColorBack, 134}, {w.mnuEditColorFum, 135},    {w.mnuEditColorNofum, 136},
            {w.mnuEditColorText, 137}, {w.mnuEditColorDefect, 138}, {w.mnuEditTrocha, 139},
            {w.mnuEditWrk, 140},       {w.mnuEditDrawAll, 141},     {w.mnuEditViewVel, 142},
            {w.mnuEditCoordSex, 144},  {w.mnuEditCoordDec, 145},    {w.mnuEditCoordGM, 146},
            {w.mnuHelpAbout, 161},     {w.mnuHelpLangEsp, 163},     {w.mnuHelpLangPort, 164},
            {w.mnuHelpLangIng, 165}};
        for (const auto& [item, id] : items)
            EXPECT_EQ(item->text(), text(id)) << id;
        EXPECT_EQ(w.mnuFileOpen->text(), text(103, "..."));
        // Some numbers serve a menu item and a button alike, such as 111 and 139, so a changed
        // table entry shows in both places.
        const std::vector<std::pair<const char*, int>> tips = {
            {"save", 111},   {"export", 104},  {"copy", 131},    {"preview", 108}, {"print", 107}, {"ZoomSelect", 234},
            {"ZoomIn", 235}, {"ZoomOut", 236}, {"ZoomUno", 237}, {"ruler", 238},   {"trocha", 139}};
        for (const auto& [key, id] : tips)
            EXPECT_EQ(w.button(key)->toolTip(), text(id)) << key;
        EXPECT_EQ(w.button("open")->toolTip(), text(103, "..."));
        EXPECT_EQ(w.Referencia->title(), text(170));
        EXPECT_EQ(w.lblvel->text(), text(171));
        EXPECT_EQ(w.LabelRef1->text(), text(172));
        EXPECT_EQ(w.LabelRef2->text(), text(173));
        EXPECT_EQ(w.labelRef3->text(), text(174));
        // Not in the table: they keep their designed Spanish texts.
        EXPECT_EQ(w.mnuFilePrescript->text(), "Crear Prescripción...");
        EXPECT_EQ(w.mnuFileExportRpt->text(), "&Exportar archivos RPT a TXT...");
        EXPECT_EQ(w.button("info")->toolTip(), "Ver información o seleccionar un lote");
        EXPECT_EQ(w.button("prescDosis")->toolTip(), "Seleccionar Dosis");
        EXPECT_EQ(w.mnuColorScaleSelCH[1]->text(), "Canal 2");
    };
    // The first entry fixes the pair type for the whole list, which lets the others be plain
    // braces.
    for (auto [stored, offset] : {std::pair{"10", 0}, {"22", 300}, {"9", 600}}) {
        SCOPED_TRACE(stored);
        settings.values = {{"language", stored}};
        check(loadedWindow(), offset);
        FrmMap::destroyInstance();
    }
}

TEST_F(FrmMapLanguage, EnglishFileMenuAsTheUserSeesIt)
{
    settings.values = {{"language", "9"}};
    FrmMap& w = loadedWindow();
    // The list is compared whole, so an extra visible item or a changed order fails. The Spanish
    // entries are those without a table number, which stay as designed even in English.
    const std::vector<std::string> expected = {
        "Open...",  "Export...", "&Exportar archivos RPT a TXT...", "Printer Config...",
        "Print...", "Preview",   "Crear Prescripción...",           "Guardar Prescripción",
        "Exit"};
    EXPECT_EQ(visibleItems(w.mnuFile), expected);
}

// The same window is kept throughout: choosing an item must change texts, setting and check marks
// without loading again.
TEST_F(FrmMapLanguage, LanguageItemsSwitchTheTexts)
{
    FrmMap& w = loadedWindow();
    w.mnuHelpLangIng->trigger();
    EXPECT_EQ(w.mnuFile->title(), "File");
    EXPECT_EQ(stored("language"), QString("9"));
    w.mnuHelpLangPort->trigger();
    EXPECT_EQ(w.mnuFile->title(), "Arquivo");
    EXPECT_TRUE(w.mnuHelpLangPort->isChecked());
    EXPECT_FALSE(w.mnuHelpLangIng->isChecked());
    w.mnuHelpLangEsp->trigger();
    EXPECT_EQ(w.mnuFile->title(), "Archivo");
    EXPECT_EQ(stored("language"), QString("10"));
}

// The refusals of a file that is not of its kind are the window's own texts,
// told in its language, as the program tells them with the model's texts taken
// from the string table.
TEST_F(FrmMapLanguage, RefusedFilesAreToldInTheWindowsLanguage)
{
    // The lambda asks the table at each call, so a later setLanguage() changes the messages
    // without setting the source again.
    fileFormats::setStringSource([](long id) { return StringTable::text(int(id)).toStdString(); });
    struct Language {
        std::int32_t number;
        const char* notAWorkRecord;
        const char* notAGrid;
        const char* cannotRead;
    };
    const Language languages[] = {
        {StringTable::Spanish, "El archivo no es un registro de trabajo: ",
         "El archivo no es una grilla de prescripción: ", "No se puede leer el archivo: "},
        {StringTable::Portuguese, "O arquivo não é um registro de trabalho: ",
         "O arquivo não é uma grade de prescrição: ", "Não é possível ler o arquivo: "},
        {StringTable::English,
         "The file is not a work record: ", "The file is not a prescription grid: ", "Cannot read the file: "},
    };
    const std::filesystem::path folder = TestEnvironment::makeTempFolder("refused");
    const std::string record = (folder / "empty.rpt").string();
    const std::string grid = (folder / "empty.pre").string();
    // A folder named like a record: the path exists but cannot be read as a file, which brings out
    // the third message.
    const std::string unreadable = (folder / "carpeta.rpt").string();
    // Both files are empty, so only the extension tells which kind is expected and which refusal
    // is shown.
    TestEnvironment::writeFile(record, "");
    TestEnvironment::writeFile(grid, "");
    std::filesystem::create_directories(unreadable);
    FrmMap& w = loadedWindow();
    for (const Language& l : languages) {
        SCOPED_TRACE(l.number);
        // The row is const, so setLanguage() is handed a modifiable copy.
        std::int32_t number = l.number;
        w.setLanguage(number);
        // The expected box is announced before the load that raises it. The text must match with
        // the full path at its end.
        messages.expect(MessageAnswer::Ok, std::string(l.notAWorkRecord) + record);
        EXPECT_FALSE(w.loadChosenFile(record, true, true));
        messages.expect(MessageAnswer::Ok, std::string(l.notAGrid) + grid);
        EXPECT_FALSE(w.loadChosenFile(grid, true, true));
        messages.expect(MessageAnswer::Ok, std::string(l.cannotRead) + unreadable);
        EXPECT_FALSE(w.loadChosenFile(unreadable, true, true));
    }
    // The source outlives the window and this test, so it is put back for the tests that follow.
    fileFormats::setStringSource(nullptr);
}

// What went wrong with a prescription's shapefile is said in the window's
// language, after the prescription's own words, which stay; each
// description reads, in Spanish, as the reader's own.
TEST_F(FrmMapLanguage, ShapefileFailuresAreDescribedInTheWindowsLanguage)
{
    const std::filesystem::path folder = TestEnvironment::makeTempFolder("shapes");
    const auto member = [&](const char* name, const std::string& bytes) {
        TestEnvironment::writeFile(folder / name, bytes);
        return (folder / name).string();
    };
    // Beside its index and table, bytes that are no shapefile; and a
    // shapefile whose table is missing.
    const std::string notAShape = member("basura.shp", std::string(200, 'x'));
    // With both companions present, the failure can only come from the contents.
    member("basura.shx", std::string(200, 'x'));
    member("basura.dbf", std::string(200, 'x'));
    const std::string noTable = member("sintabla.shp", std::string(200, 'x'));
    // The .shp holds the same bytes as the other one, yet the missing .dbf is what must be
    // reported.
    member("sintabla.shx", std::string(200, 'x'));
    struct Case {
        std::int32_t language;
        const char* notAShape;
        const char* noTable;
    };
    const Case cases[] = {
        {StringTable::Spanish, "el archivo está dañado o no es un archivo Shape",
         "falta la tabla de atributos del archivo (.dbf)"},
        {StringTable::Portuguese, "o arquivo está danificado ou não é um arquivo Shape",
         "falta a tabela de atributos do arquivo (.dbf)"},
        {StringTable::English, "the file is damaged or is not a shapefile",
         "the attribute table of the file (.dbf) is missing"},
    };
    FrmMap& w = loadedWindow();
    // The round without the table has to come first, since the source stays set from the second
    // round on.
    for (bool table : {false, true}) {
        if (table)
            fileFormats::setStringSource([](long id) { return StringTable::text(int(id)).toStdString(); });
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.language << (table ? " from the table" : " without the table"));
            std::int32_t number = c.language;
            w.setLanguage(number);
            // Without the table the program speaks Spanish.
            const Case& told = table ? c : cases[0];
            // With English and the table, the first message ends in "the file is damaged or is not
            // a shapefile"; in the round without it, the same language expects the Spanish row.
            for (const auto& [path, description] :
                 {std::pair{notAShape, told.notAShape}, std::pair{noTable, told.noTable}}) {
                messages.expect(MessageAnswer::Ok,
                                "Error al intentar abrir el archivo Shape: " + std::string(description));
                GphPresc map;
                map.loadFromFile(path);
                // Stops here on a wrong count, because the next line reads the first element.
                ASSERT_EQ(messages.shown.size(), 1u);
                EXPECT_EQ(messages.shown[0].icon, MessageIcon::None);
                // Emptied so that the count of one holds again for the next file.
                messages.shown.clear();
            }
        }
    }
    fileFormats::setStringSource(nullptr);
}
