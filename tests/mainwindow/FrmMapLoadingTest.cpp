#include "FrmMapFixture.h"
#include "OpenCount.h"
#include "QtPrinting.h"

#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/files/FileGphGroup.h"
#include "model/files/FileProperties.h"
#include "model/files/GphLote.h"
#include "model/files/GphRenderMap.h"
#include "model/numbers/Vb.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

std::string sample(const char* name)
{
    return std::string(FIELDORA_SOURCE_DIR) + "/samples/" + name;
}

void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

} // namespace

class FrmMapLoading : public FrmMapFixture {
protected:
    fs::path folder = TestEnvironment::makeTempFolder("files");

    // A copy of a sample under another name.
    std::string copyOf(const char* name, const fs::path& to)
    {
        fs::create_directories(to.parent_path());
        fs::copy_file(sample(name), to, fs::copy_options::overwrite_existing);
        return to.string();
    }
};

TEST_F(FrmMapLoading, EachSampleOpensSelectedWithItsSummaryAndLegend)
{
    FrmMap& w = loadedWindow();
    struct Case {
        const char* name;
        const char* icon;
    };
    const Case cases[] = {
        {"seeding.rpt", "rptfile"}, {"spraying.rpt", "rptfile"}, {"old8.rpt", "rptfile"}, {"log.txt", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.loadFile(sample(c.name), true, true, true);
        ASSERT_EQ(fileFormats::g_fileCount, 1);
        const FilePtr f = fileFormats::g_files[0];
        EXPECT_EQ(fileFormats::g_selectedFile, f);
        EXPECT_EQ(f->icon(), c.icon);
        EXPECT_EQ(w.fileList->topLevelItemCount(), 1);
        EXPECT_EQ(w.fileList->topLevelItem(0)->text(0), QString::fromLatin1(c.name));
        EXPECT_EQ(w.DataList->topLevelItemCount(), f->resumen()->count());
        EXPECT_GT(w.DataList->topLevelItemCount(), 3);
        EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral("/samples/") + QLatin1String(c.name) + "]"));
        EXPECT_TRUE(w.mnuEditGraduated->isChecked());
        EXPECT_TRUE(w.mnuFilePrint->isEnabled());
        EXPECT_TRUE(w.CmdPlay->isEnabled());
        // The view shows the whole file.
        EXPECT_TRUE(w.g_bound->equals(*f->bound()));
        EXPECT_GT(CoordFunctions::g_scaleX, 0);
        EXPECT_LT(CoordFunctions::g_viewWestLon, f->bound()->XMin);
        EXPECT_LT(CoordFunctions::g_viewSouthLat, f->bound()->YMin);
    }
    // Only the dated records make the date map available.
    EXPECT_FALSE(w.mnuColorDateMap->isEnabled());
    w.loadFile(sample("seeding.rpt"), true, true, true);
    EXPECT_TRUE(w.mnuColorDateMap->isEnabled());
}

TEST_F(FrmMapLoading, ALogOpenedAloneGetsALegendOfItsOwnDoses)
{
    // The sample log applies 0 to 107.
    const QStringList logRows = {"0 - 21.4 ", "21.4 - 43 ", "43 - 64 ", "64 - 86 ", "86 - 107 "};
    struct Case {
        const char* what;
        const char* before; // opened first, nullptr for none
    };
    const Case cases[] = {{"in a window just started", nullptr},
                          {"after a dated seeding job", "seeding.rpt"},
                          {"after a three-channel spraying job", "spraying.rpt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrmMap& w = loadedWindow();
        if (c.before)
            w.loadFile(sample(c.before), true, true, true);
        w.loadFile(sample("log.txt"), true, true, true);
        ASSERT_EQ(fileFormats::g_fileCount, 1);
        EXPECT_EQ(w.ColorClass->getScale(), w.defaultColorScale());
        EXPECT_EQ(legendRows(w), logRows);
        // Nor does the job before lend the log its days.
        EXPECT_FALSE(w.mnuColorDateMap->isEnabled());
        FrmMap::destroyInstance();
        fileFormats::clearFileList();
    }

    // Beside the sprayer (channel 1 applies 0 to 152, the total 0 to 241), a
    // log of 160 to 200 widens the first channel; the total already reaches
    // beyond, and the other channels are not the log's.
    FrmMap& w = loadedWindow();
    w.loadFile(sample("spraying.rpt"), true, true, true);
    const DoseStatistics job = w.stats.deepCopy();
    ASSERT_EQ(job.channelDoseMax[0], 152);
    ASSERT_EQ(job.totalDoseMax, 241);
    const fs::path log = folder / "dosis.txt";
    writeText(log, "Latitud\tLongitud\tD_Real1\tD_Espec1\tVelocidad\tSecciones\tAnchoLabor\tHora\n"
                   "-32.69790\t-62.10360\t160\t180\t15\t127\t2400\t06:45:00\n"
                   "-32.69790\t-62.10359\t200\t180\t15\t127\t2400\t06:45:01\n"
                   "-32.69790\t-62.10358\t180\t180\t15\t127\t2400\t06:45:02\n");
    w.loadFile(log.string(), true, false, true);
    ASSERT_EQ(fileFormats::g_fileCount, 2);
    EXPECT_EQ(w.stats.channelDoseMin[0], job.channelDoseMin[0]);
    EXPECT_EQ(w.stats.channelDoseMax[0], 200);
    EXPECT_EQ(w.stats.totalDoseMin, job.totalDoseMin);
    EXPECT_EQ(w.stats.totalDoseMax, 241);
    for (std::size_t k = 1; k < 4; ++k) {
        EXPECT_EQ(w.stats.channelDoseMin[k], job.channelDoseMin[k]) << k;
        EXPECT_EQ(w.stats.channelDoseMax[k], job.channelDoseMax[k]) << k;
    }
}

TEST_F(FrmMapLoading, ASecondFileJoinsTheFirstWhichStaysSelected)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    const FilePtr first = fileFormats::g_files[0];
    w.loadFile(sample("spraying.rpt"), true, false, true);
    ASSERT_EQ(fileFormats::g_fileCount, 2);
    EXPECT_EQ(fileFormats::g_selectedFile, first);
    EXPECT_EQ(w.fileList->currentItem(), w.fileList->topLevelItem(0));

    BoundingBox both;
    both.addBoundingBox(first->bound());
    both.addBoundingBox(fileFormats::g_files[1]->bound());
    EXPECT_TRUE(w.g_bound->equals(both));
    for (int i = 0; i < 2; ++i) {
        const BoundingBox& b = *fileFormats::g_files[std::size_t(i)]->bound();
        EXPECT_TRUE(CoordFunctions::isPointInView(b.XMin + 1e-6, b.YMin + 1e-6)) << i;
        EXPECT_TRUE(CoordFunctions::isPointInView(b.XMax - 1e-6, b.YMax - 1e-6)) << i;
    }
}

TEST_F(FrmMapLoading, AFileAlreadyOpenUnderAnyOfItsNamesIsPassedOverButOtherLettersAreAnotherFile)
{
    FrmMap& w = loadedWindow();
    const std::string path = copyOf("seeding.rpt", folder / "Lote 1.rpt");
    const std::string upper = copyOf("seeding.rpt", folder / "LOTE 1.RPT");
    fs::create_directories(folder / "sub");
    fs::create_symlink(path, folder / "link.rpt");
    w.loadFile(path, true, true, true);
    ASSERT_EQ(fileFormats::g_fileCount, 1);
    w.zoomIn();
    const float zoomed = CoordFunctions::g_scaleX;

    const std::string sameFile[] = {
        (folder / "sub" / ".." / "Lote 1.rpt").string(), // a way round
        (folder / "link.rpt").string(),                  // a link to it
    };
    for (const std::string& other : sameFile) {
        w.loadFile(other, true, false, true);
        EXPECT_EQ(fileFormats::g_fileCount, 1) << other;
        // Not even the view is fitted again.
        EXPECT_EQ(CoordFunctions::g_scaleX, zoomed) << other;
    }

    // Other letters name another file: it is read, and one that does not exist is refused.
    EXPECT_THROW(w.loadFile((folder / "lote 1.rpt").string(), true, false, true), Vb::Error);
    EXPECT_EQ(fileFormats::g_fileCount, 1);
    w.loadFile(upper, true, false, true);
    ASSERT_EQ(fileFormats::g_fileCount, 2);
    EXPECT_EQ(fileFormats::g_files[1]->path(), upper);

    // With a reset first, the file is read again.
    w.loadFile(path, true, true, true);
    EXPECT_EQ(fileFormats::g_fileCount, 1);
    EXPECT_NE(CoordFunctions::g_scaleX, zoomed);
}

TEST_F(FrmMapLoading, AMissingOrUnreadableFileRaisesItsErrorAndChangesNothing)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    w.loadFile(sample("log.txt"), true, false, true);
    const QString title = w.windowTitle();
    const float scale = CoordFunctions::g_scaleX;

    const std::string missing = (folder / "gone.rpt").string();
    fs::create_directories(folder / "folder.rpt");
    const std::string unreadable = (folder / "folder.rpt").string();
    struct Case {
        std::string path;
        long number;
        std::string text;
    };
    const Case cases[] = {{missing, 53, "No se encuentra el archivo: " + missing},
                          {unreadable, 75, "No se puede leer el archivo: " + unreadable},
                          {"", 53, "No se encuentra el archivo: "}};
    for (const Case& c : cases) {
        try {
            w.loadFile(c.path, true, true, true);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const Vb::Error& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }

    EXPECT_EQ(fileFormats::g_fileCount, 2);
    EXPECT_EQ(w.fileList->topLevelItemCount(), 2);
    EXPECT_EQ(w.windowTitle(), title);
    EXPECT_EQ(CoordFunctions::g_scaleX, scale);
    EXPECT_TRUE(w.mnuFilePrint->isEnabled());
}

TEST_F(FrmMapLoading, AFileNoReaderTakesIsRefusedWithoutAWord)
{
    FrmMap& w = loadedWindow();
    NoPrescriptionLibrary noPrescriptions;
    // A text file of eight columns whose sixth field is out of range, a
    // picture, a shapefile (which only the prescription library, left out
    // here, opens) and a file that is no grid.
    writeText(folder / "bad.txt", "title\na\tb\tc\td\te\tf\tg\th\n-34.5\t-58.4\t100\t100\t8\t4096\t1200\t10:00:00\n");
    writeText(folder / "notes.dat", "nothing to see\n");
    writeText(folder / "zones.shp", "not really\n");
    writeText(folder / "grid.dat", "[LATITUD] = x\n");
    w.loadFile(sample("seeding.rpt"), true, true, true);
    for (const char* name : {"bad.txt", "notes.dat", "zones.shp", "grid.dat"}) {
        w.loadFile((folder / name).string(), true, false, true);
        EXPECT_EQ(fileFormats::g_fileCount, 1) << name;
    }
    // With a reset first the window stays empty, its commands off.
    w.loadFile((folder / "notes.dat").string(), true, true, true);
    EXPECT_EQ(fileFormats::g_fileCount, 0);
    EXPECT_FALSE(w.mnuFilePrint->isEnabled());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(FrmMapLoading, AFileThatIsNoWorkRecordOrGridIsRefusedAndTheWindowKeepsWhatItHad)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    w.loadFile(sample("log.txt"), true, false, true);
    const QString title = w.windowTitle();

    std::mt19937 bytes(7);
    std::string noise(1 << 20, '\0');
    for (char& c : noise)
        c = char(bytes() & 0xFF);
    struct Case {
        const char* name;
        std::string content;
        const char* refusal;
    };
    const Case cases[] = {
        {"noise.rpt", noise, "El archivo no es un registro de trabajo: "},
        {"empty.rpt", "", "El archivo no es un registro de trabajo: "},
        {"empty.pre", "", "El archivo no es una grilla de prescripción: "},
        {"text.pre", "[LATITUD] = x\n", "El archivo no es una grilla de prescripción: "},
    };
    for (const Case& c : cases) {
        const std::string path = (folder / c.name).string();
        writeText(path, c.content);
        try {
            w.loadFile(path, true, true, true);
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const Vb::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.refusal + path);
        }
        EXPECT_EQ(fileFormats::g_fileCount, 2) << c.name;
        EXPECT_EQ(w.fileList->topLevelItemCount(), 2) << c.name;
        EXPECT_EQ(w.windowTitle(), title) << c.name;
        EXPECT_TRUE(w.mnuFilePrint->isEnabled()) << c.name;
    }
}

// A work record that is its header alone holds nothing to show, nor does one
// whose records all wait for a fix (positions at 0, 0): the command line,
// File > Open and Add refuse it with the message of any other file that is no
// work record, and the window keeps what it had.
TEST_F(FrmMapLoading, AWorkRecordOfItsHeaderAloneIsRefusedWithTheMessage)
{
    std::string headerOnly;
    for (std::uint32_t field : {0x55AAu, 0x1A2Bu, 1u, 1u, 0u, 0u, 0u, 0u})
        for (int i = 0; i < 4; ++i)
            headerOnly += char((field >> (8 * i)) & 0xFF);
    // The sample's header and its records with their positions at 0, 0.
    std::string noFix = TestEnvironment::readFile(sample("seeding.rpt")).substr(0, 32 + 200 * 32);
    for (std::size_t at = 32; at < noFix.size(); at += 32)
        noFix.replace(at, 8, std::string(8, '\0'));
    const std::pair<const char*, std::string> files[] = {{"header.rpt", headerOnly}, {"nofix.rpt", noFix}};
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const fs::path header = folder / name;
        writeText(header, bytes);
        const std::string told = "El archivo no es un registro de trabajo: " + header.string();

        messages.expect(MessageAnswer::Ok, told);
        FrmMap& w = loadedWindow({QString::fromStdString(header.string())});
        EXPECT_EQ(fileFormats::g_fileCount, 0);

        w.loadFile(sample("seeding.rpt"), true, true, true);
        const QString title = w.windowTitle();
        for (bool reset : {true, false}) {
            messages.expect(MessageAnswer::Ok, told);
            EXPECT_FALSE(w.loadChosenFile(header.string(), reset, true));
            EXPECT_EQ(fileFormats::g_fileCount, 1);
            EXPECT_EQ(fileFormats::g_files[0]->path(), sample("seeding.rpt"));
            EXPECT_EQ(w.windowTitle(), title);
        }
        ASSERT_EQ(messages.shown.size(), 3u);
        for (const auto& shown : messages.shown) {
            EXPECT_EQ(shown.icon, MessageIcon::Exclamation);
            EXPECT_EQ(shown.buttons, MessageButtons::Ok);
        }
        messages.shown.clear();
        FrmMap::destroyInstance();
        fileFormats::clearFileList();
    }
}

// A work record cut short (a copy broken off, a console switched off while it
// wrote) loads what it holds, and the window says once, in its language, that
// the file ends before its records do and how many were read.
TEST_F(FrmMapLoading, AWorkRecordCutShortLoadsWhatItHoldsAndSaysSoOnceInTheWindowsLanguage)
{
    FrmMap& w = loadedWindow();
    // The text before the count and the text after it, before the path.
    using Told = std::pair<std::string, std::string>;
    const Told es = {"El archivo está incompleto: se leyeron ", " registros\n"};
    const Told pt = {"O arquivo está incompleto: foram lidos ", " registros\n"};
    const Told en = {"The file is incomplete: ", " records were read\n"};
    const std::string logText = [] {
        std::ifstream in(sample("log.txt"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // The log cut in the middle of its last line.
    const std::size_t logCut = logText.rfind('\t', logText.size() - 3) - 3;
    struct Case {
        const char* name;
        std::size_t keep;
        std::int32_t language;
        Told told;
        long records;
        const char* area;     // the summary's area row
        const char* hectares; // what the area and duration rows show, when given
        const char* minutes;
    };
    const Case cases[] = {
        {"seeding.rpt", 1000, StringTable::Spanish, es, (1000 - 32) / 32, "Hect. Sembradas: ", nullptr, nullptr},
        {"seeding.rpt", 100017, StringTable::English, en, (100017 - 32) / 32, "Hect. Sembradas: ", "17.3", "104 min"},
        {"old8.rpt", 80992 / 2 + 5, StringTable::Portuguese, pt, 80992 / 2 / 32, "Hect. Trabajadas: ", nullptr,
         nullptr},
        {"log.txt", logCut, StringTable::Spanish, es, -1, "Hectáreas fumig:", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.keep));
        std::int32_t language = c.language;
        w.setLanguage(language);
        const fs::path cut = folder / (std::to_string(c.keep) + "-" + c.name);
        std::string whole = c.name == std::string("log.txt") ? logText : [&] {
            std::ifstream in(sample(c.name), std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        writeText(cut, whole.substr(0, c.keep));
        // The log's lines read: every line before the cut one but the title
        // and the layout line.
        long records = c.records;
        if (records < 0) {
            records = -2;
            for (std::size_t at = logText.find('\n'); at < c.keep; at = logText.find('\n', at + 1))
                ++records;
        }
        messages.expect(MessageAnswer::Ok, c.told.first + std::to_string(records) + c.told.second + cut.string());
        w.loadFile(cut.string(), true, true, true);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Exclamation);
        messages.shown.clear();

        // What the file holds is open, and its summary shows what was read.
        ASSERT_EQ(fileFormats::g_fileCount, 1);
        EXPECT_EQ(fileFormats::g_files[0]->path(), cut.string());
        auto shown = [&](const char* name) {
            for (int i = 0; i < w.DataList->topLevelItemCount(); ++i)
                if (w.DataList->topLevelItem(i)->text(0) == QString::fromUtf8(name))
                    return w.DataList->topLevelItem(i)->text(1).trimmed().toStdString();
            ADD_FAILURE() << "no summary row " << name;
            return std::string();
        };
        const double cutArea = Vb::Val(shown(c.area));
        EXPECT_GT(cutArea, 0);
        if (c.hectares) {
            EXPECT_EQ(shown(c.area), c.hectares);
            EXPECT_EQ(shown("Duración:"), c.minutes);
        }

        // Once for each read: read again from a reset, the same file is told
        // again; beside itself it is open already, and is not read.
        messages.expect(MessageAnswer::Ok, c.told.first + std::to_string(records) + c.told.second + cut.string());
        w.loadFile(cut.string(), true, true, true);
        EXPECT_EQ(messages.shown.size(), 1u);
        messages.shown.clear();
        w.loadFile(cut.string(), true, false, true);
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_EQ(fileFormats::g_fileCount, 1);

        // The whole file says nothing and shows more.
        w.loadFile(sample(c.name), true, true, true);
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_GT(Vb::Val(shown(c.area)), cutArea);
    }
}

// A cut after one whole record says so in the singular, in every language;
// the record alone has no step to show, and nothing loads.
TEST_F(FrmMapLoading, ACutAfterOneRecordIsToldInTheSingular)
{
    FrmMap& w = loadedWindow();
    const fs::path cut = folder / "uno.rpt";
    writeText(cut, TestEnvironment::readFile(sample("seeding.rpt")).substr(0, 32 + 32 + 10));
    const std::pair<std::int32_t, const char*> languages[] = {
        {StringTable::Spanish, "El archivo está incompleto: se leyó 1 registro\n"},
        {StringTable::Portuguese, "O arquivo está incompleto: foi lido 1 registro\n"},
        {StringTable::English, "The file is incomplete: 1 record was read\n"},
    };
    for (const auto& [number, told] : languages) {
        SCOPED_TRACE(told);
        std::int32_t language = number;
        w.setLanguage(language);
        messages.expect(MessageAnswer::Ok, told + cut.string());
        w.loadFile(cut.string(), true, true, true);
        EXPECT_EQ(messages.shown.size(), 1u);
        messages.shown.clear();
        EXPECT_EQ(fileFormats::g_fileCount, 0);
    }
}

// Records that a failing card or a broken copy changed into what no console
// writes are left out of the job, and the window says once a read, in its
// language, how many: the job shows what the job without them shows.
TEST_F(FrmMapLoading, DamagedRecordsAreLeftOutAndToldOnceInTheWindowsLanguage)
{
    FrmMap& w = loadedWindow();
    const std::string whole = TestEnvironment::readFile(sample("seeding.rpt"));
    const auto at = [](std::size_t record) { return 32 + (record - 1) * 32; };
    std::string damaged = whole;
    damaged[at(1000) + 8 + 3] = '\xFF';                               // the dose, negative
    damaged.replace(at(2000), 4, std::string("\x00\x00\xC0\x7F", 4)); // the latitude, no number
    std::string without = whole;
    without.erase(at(2000), 32);
    without.erase(at(1000), 32);
    const fs::path path = folder / "dañado.rpt";
    writeText(path, damaged);
    writeText(folder / "sin.rpt", without);
    // The summary but for the file's name.
    const auto summary = [&] {
        std::vector<std::string> rows;
        for (int i = 1; i < w.DataList->topLevelItemCount(); ++i)
            rows.push_back(
                (w.DataList->topLevelItem(i)->text(0) + "|" + w.DataList->topLevelItem(i)->text(1)).toStdString());
        return rows;
    };
    w.loadFile((folder / "sin.rpt").string(), true, true, true);
    const std::vector<std::string> expected = summary();
    ASSERT_GT(expected.size(), 3u);

    const std::pair<std::int32_t, const char*> languages[] = {
        {StringTable::Spanish, "El archivo tiene registros dañados, que se dejaron fuera: 2\n"},
        {StringTable::Portuguese, "O arquivo tem registros danificados, que foram deixados de fora: 2\n"},
        {StringTable::English, "The file has damaged records, which were left out: 2\n"},
    };
    for (const auto& [number, told] : languages) {
        SCOPED_TRACE(told);
        std::int32_t language = number;
        w.setLanguage(language);
        messages.expect(MessageAnswer::Ok, told + path.string());
        w.loadFile(path.string(), true, true, true);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Exclamation);
        messages.shown.clear();
        ASSERT_EQ(fileFormats::g_fileCount, 1);
        EXPECT_EQ(summary(), expected);
        // Beside itself it is open already: not read, not told.
        w.loadFile(path.string(), true, false, true);
        EXPECT_TRUE(messages.shown.empty());
    }
}

// A work record of more channels than the program reads passes the
// judgement, and its read tells why it is not read: once, after the reset that
// a load from File > Open asks for, and beside the files open without one.
TEST_F(FrmMapLoading, AWorkRecordOfTooManyChannelsIsToldOnceAndNothingLoads)
{
    const std::string fiveChannels = consoleRecordOfChannels(5, 112);
    const fs::path five = folder / "five.rpt";
    writeText(five, fiveChannels);
    const std::string told = "Esta versión de Fieldora no es compatible con archivos de mas de 4 columnas";

    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    const QString title = w.windowTitle();
    messages.expect(MessageAnswer::Ok, told);
    EXPECT_TRUE(w.loadChosenFile(five.string(), false, true));
    EXPECT_EQ(fileFormats::g_fileCount, 1);
    EXPECT_EQ(w.windowTitle(), title);
    messages.expect(MessageAnswer::Ok, told);
    EXPECT_TRUE(w.loadChosenFile(five.string(), true, true));
    EXPECT_EQ(fileFormats::g_fileCount, 0);
    ASSERT_EQ(messages.shown.size(), 2u);
    for (const auto& shown : messages.shown) {
        EXPECT_EQ(shown.icon, MessageIcon::Exclamation);
        EXPECT_EQ(shown.buttons, MessageButtons::Ok);
    }
}

// A load opens its file once, from the judgement of its bytes to the file in
// the list, a refused file and a cut one included.
TEST_F(FrmMapLoading, ALoadOpensItsFileOnce)
{
    FrmMap& w = loadedWindow();
    const std::string cutJob = TestEnvironment::readFile(sample("seeding.rpt")).substr(0, 1000);
    writeText(folder / "cut.rpt", cutJob);
    writeText(folder / "empty.rpt", "");
    struct Case {
        std::string path;
        const char* told; // the message before the path, none: nullptr
        int listed;
    };
    const Case cases[] = {
        {copyOf("seeding.rpt", folder / "seeding.rpt"), nullptr, 1},
        {copyOf("spraying.rpt", folder / "spraying.rpt"), nullptr, 2},
        {copyOf("log.txt", folder / "log.txt"), nullptr, 3},
        {(folder / "cut.rpt").string(), "El archivo está incompleto: se leyeron 30 registros\n", 4},
        {(folder / "empty.rpt").string(), "El archivo no es un registro de trabajo: ", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        OpenCount count(c.path);
        ASSERT_TRUE(count.watching());
        if (c.told)
            messages.expect(MessageAnswer::Ok, c.told + c.path);
        w.loadChosenFile(c.path, false, true);
        EXPECT_EQ(count.opens(), 1);
        EXPECT_EQ(fileFormats::g_fileCount, c.listed);
    }
}

TEST_F(FrmMapLoading, ABoundaryFileGoesToTheFrontWithItsVerticesAndDescription)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    const fs::path lot = folder / "norte.LOT";
    writeText(lot, "Lote norte\r\n34.5,58.25\r\n34.51,58.25\r\n34.51,58.26\r\nsuperficie, 12 ha\r\n");
    bool ok = false;
    w.openLote(lot.string(), ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(fileFormats::g_fileCount, 2);
    auto group = std::dynamic_pointer_cast<FileGphGroup>(fileFormats::g_files[0]);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->icon(), "ruler");
    EXPECT_EQ(group->name(), "norte.LOT");
    auto boundary = std::dynamic_pointer_cast<GphLote>(group->gphList().at(0));
    ASSERT_TRUE(boundary);
    ASSERT_EQ(boundary->getPointCnt(), 3);
    EXPECT_EQ(boundary->getPointX(0), -58.25);
    EXPECT_EQ(boundary->getPointY(0), -34.5);
    EXPECT_EQ(boundary->descripcion, "Lote norte\r\nsuperficie, 12 ha\r\n");

    w.openLote((folder / "norte.txt").string(), ok);
    EXPECT_FALSE(ok);
}

TEST_F(FrmMapLoading, ARenderFileStretchesItsPictureBetweenTheCorners)
{
    FrmMap& w = loadedWindow();
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(QString::fromStdString((folder / "photo.png").string())));
    const fs::path render = folder / "campo.fgz";
    writeText(render, "  FURROWGAZER RENDER FILE \n" + (folder / "photo.png").string() + "\n10,20\n30,40\n");
    bool ok = false;
    w.openRender(render.string(), ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(fileFormats::g_fileCount, 1);
    // North-west corner (y 10, x 20), south-east corner (y 30, x 40).
    const BoundingBox& b = *fileFormats::g_files[0]->bound();
    EXPECT_EQ(b.XMin, 20);
    EXPECT_EQ(b.XMax, 40);
    EXPECT_EQ(b.YMin, 10);
    EXPECT_EQ(b.YMax, 30);
    EXPECT_EQ(fileFormats::g_files[0]->icon(), "");

    writeText(folder / "other.fgz", "FURROWGAZER PROJECT\nphoto.png\n1,2,3,4\n");
    w.openRender((folder / "other.fgz").string(), ok);
    EXPECT_FALSE(ok);
}

TEST_F(FrmMapLoading, AProjectListLoadsItsFilesUntilOneIsMissing)
{
    FrmMap& w = loadedWindow();
    copyOf("old8.rpt", programFolder / "datos" / "viejo.rpt");
    copyOf("log.txt", programFolder / "datos" / "log.txt");
    const fs::path list = folder / "campo.prj";
    // A whole path, and two paths in the program's folder.
    writeText(list, "Campo -- FurrowGaz PROJECT FILE -- 2024\n# comment\n\n" + sample("seeding.rpt") +
                        "\n  \\datos\\viejo.rpt  \n/datos/log.txt\n");
    bool ok = false;
    w.loadProject(list.string(), ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(fileFormats::g_fileCount, 3);
    EXPECT_EQ(fileFormats::g_files[0]->name(), "seeding.rpt");
    EXPECT_EQ(fileFormats::g_files[1]->name(), "viejo.rpt");
    EXPECT_EQ(fileFormats::g_files[2]->name(), "log.txt");

    w.reset();
    const std::string gone = (folder / "gone.rpt").string();
    writeText(list, "furrowgaz project file\n" + sample("seeding.rpt") + "\n" + gone + "\n" + sample("log.txt") + "\n");
    messages.expect(MessageAnswer::Ok, "No se encuentra el archivo: " + gone);
    w.loadProject(list.string(), ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(fileFormats::g_fileCount, 1);

    writeText(list, "a list of files\n" + sample("seeding.rpt") + "\n");
    w.loadProject(list.string(), ok);
    EXPECT_FALSE(ok);
}
