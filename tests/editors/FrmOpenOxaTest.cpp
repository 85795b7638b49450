/*
 * Drives the frmOpenOxa dialog over temporary folders of small hand-written track files and checks
 * what it lists, previews, adds, opens and copies. Most tests write files, take a main window from
 * loadedWindow and call showDialog, which queues a callback in ScriptedModalForms and then opens
 * the dialog through workOrderForms(). The callback runs while the dialog is up and has to end it
 * by Cancel, close or Open. Checks inside the callback see the main window with its files set
 * aside; checks after it see the final state. Message and file dialog answers are queued
 * beforehand in the scripted doubles.
 */
#include "FileSizeLimit.h"
#include "ScriptedCommonDialogs.h"
#include "ScriptedModalForms.h"
#include "mainwindow/FrmMapFixture.h"

#include "editors/EditorsWiring.h"
#include "editors/FrmOpenOxa.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A track file's header: the tracker's header line, the work order, a line
// the dialog does not read, the start time and the date, then a data line.
std::string trackFile(const std::string& order, const std::string& time = "08:15:00",
                      const std::string& date = "12/03/2025", const std::string& end = "\r\n")
{
    // The time comes before the date here, whereas a row of the dialog shows the date first. The
    // same end closes each line, the last one included.
    return "TRACKER LOG FILE V1.5" + end + order + end + "LV-ABC" + end + time + end + date + end + "1,2,3" + end;
}

// Reads the list as the user sees it, row by row: order caption, date, start time and number of
// track files grouped under the row.
std::vector<std::vector<std::string>> shownRows(const frmOpenOxa& d)
{
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < d.fileList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = d.fileList->topLevelItem(i);
        rows.push_back({row->text(0).toStdString(), row->text(1).toStdString(), row->text(2).toStdString(),
                        row->text(3).toStdString()});
    }
    return rows;
}

// Makes the row current and then calls the click handler by hand, because QTreeWidget emits no
// itemClicked for a change made in code. The row must exist, as topLevelItem gives null for an
// index out of range.
void clickOrder(frmOpenOxa& d, int row)
{
    d.fileList->setCurrentItem(d.fileList->topLevelItem(row));
    d.fileList_ItemClick();
}

// Picks a preview mode by its index and runs the handler directly, so the choice is taken up
// before the next step of the test.
void choosePreview(frmOpenOxa& d, int choice)
{
    d.comboPrev->setCurrentIndex(choice);
    d.comboPrev_Click();
}

std::string sample(const char* name)
{
    return std::string(FIELDORA_SOURCE_DIR) + "/samples/" + name;
}

class FrmOpenOxaTest : public FrmMapFixture {
protected:
    // The base fixture is set up first, and the editor forms are installed before a test can reach
    // workOrderForms().
    void SetUp() override
    {
        FrmMapFixture::SetUp();
        folder = TestEnvironment::makeTempFolder("orders");
        installEditorForms();
    }

    // Undoes SetUp in reverse: the form hooks are cleared and the dialog instance is unloaded
    // while the base fixture still stands, so neither carries over into the next test.
    void TearDown() override
    {
        setEditorForms(nullptr);
        setWorkOrderForms(nullptr);
        frmOpenOxa::unload();
        FrmMapFixture::TearDown();
    }

    void write(const char* name, const std::string& bytes) { TestEnvironment::writeFile(folder / name, bytes); }

    NoPrescriptionLibrary noPrescriptions;

    // Shows the dialog on the folder through the main window's seam; drive
    // works on it and closes it.
    void showDialog(FrmMap& window, bool canAdd, const std::function<void(frmOpenOxa&)>& drive)
    {
        // The expectation must be queued before showOpen, which runs the dialog to its end before
        // returning. That is also why capturing drive by reference is enough.
        forms.expectDialog<frmOpenOxa>([&](frmOpenOxa& d) { drive(d); });
        workOrderForms()->showOpen(folder.string(), canAdd, &window);
        // Closing must have unloaded the form, so a second showDialog in the same test starts from
        // a new dialog.
        EXPECT_FALSE(frmOpenOxa::isLoaded());
    }

    // The folder in the form the dialog stores it, with forward slashes and no trailing one, so
    // that a test can append exactly one.
    std::string folderText() const { return QDir::cleanPath(QString::fromStdString(folder.string())).toStdString(); }

    ScriptedModalForms forms;
    ScriptedCommonDialogs dialogs;
    fs::path folder;
};

// Ten .skv files give five rows. Log01, Log03 and Log04.SKV share order 17, so the extension
// matches in either case, and the row takes its date and time from Log01. Orders 0, empty and abc
// count as unnumbered and are not merged with one another. Log08 has another first line, Log09
// stops before the time and date, and the order of Log10 exceeds the signed 32-bit maximum of
// 2147483647; these three are left out.
TEST_F(FrmOpenOxaTest, ListsTheTrackFilesOfTheFolderByWorkOrder)
{
    write("Log01.skv", trackFile("17", "08:15:00", "12/03/2025"));
    write("Log02.skv", trackFile("4", "09:00:00", "13/03/2025"));
    write("Log03.skv", trackFile("17", "10:30:00", "14/03/2025"));
    write("Log04.SKV", trackFile("17"));
    write("Log05.skv", trackFile("0", "11:00:00", "15/03/2025"));
    write("Log06.skv", trackFile("", "12:00:00", "16/03/2025"));
    write("Log07.skv", trackFile("abc", "13:00:00", "17/03/2025"));
    write("Log08.skv", "NOT A TRACKER\r\n17\r\nx\r\n08:00\r\n12/03/2025\r\n");
    write("Log09.skv", "TRACKER LOG FILE V1.5\r\n17\r\nx\r\n");
    write("Log10.skv", trackFile("3000000000"));
    write("Wrk01.txt", "\"Area:\",\"1\",\"Has\"\r\n");

    FrmMap& window = loadedWindow();
    showDialog(window, false, [](frmOpenOxa& d) {
        EXPECT_EQ(d.windowTitle(), "Abrir Orden de Trabajo...");
        const std::vector<std::vector<std::string>> expected = {
            {"Orden 17", "12/03/2025", "08:15:00", "3"},   {"Orden 4", "13/03/2025", "09:00:00", "1"},
            {"Sin número", "15/03/2025", "11:00:00", "1"}, {"Sin número", "16/03/2025", "12:00:00", "1"},
            {"Sin número", "17/03/2025", "13:00:00", "1"},
        };
        EXPECT_EQ(shownRows(d), expected);
        EXPECT_EQ(d.orderCount, 5);
        // Entry 0 of orders belongs to row 0, and its file list agrees with the count of 3 in the
        // last column.
        EXPECT_EQ(d.orders[0].files.size(), 3u);
        d.CmdCancel->click();
    });
    // Files that do not qualify are passed over without a message.
    EXPECT_TRUE(messages.shown.empty());
}

// Log1 to Log4 use CR LF, CR, LF and a mixture of them, and all must fall under order 17, giving a
// count of 4. Reading CR LF as two line ends would shift the later header fields by a line.
TEST_F(FrmOpenOxaTest, TrackFilesOfEveryLineEndAreListedAlike)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"Log1.skv", trackFile("17", "08:15:00", "12/03/2025", "\r\n")},
        {"Log2.skv", trackFile("17", "09:00:00", "13/03/2025", "\r")},
        {"Log3.skv", trackFile("17", "10:30:00", "14/03/2025", "\n")},
        {"Log4.skv", "TRACKER LOG FILE V1.5\n17\r\nLV-ABC\r08:15:00\n12/03/2025\r\n1,2,3\n"},
        // No line end after the date: the listing needs no more than that.
        {"Log5.skv", "TRACKER LOG FILE V1.5\n4\nLV-ABC\n11:00:00\n15/03/2025"},
    };
    for (const Case& c : cases)
        write(c.name, c.bytes);

    FrmMap& window = loadedWindow();
    showDialog(window, false, [](frmOpenOxa& d) {
        const std::vector<std::vector<std::string>> expected = {
            {"Orden 17", "12/03/2025", "08:15:00", "4"},
            {"Orden 4", "15/03/2025", "11:00:00", "1"},
        };
        EXPECT_EQ(shownRows(d), expected);
        d.CmdCancel->click();
    });
    EXPECT_TRUE(messages.shown.empty());
}

// A log far longer than the memory the listing may take is listed from the
// lines of its header alone, whatever ends them. The child process has that
// memory limit; the log is sparse, so it takes no room on the disk.
TEST_F(FrmOpenOxaTest, ALongLogIsListedFromItsHeaderAlone)
{
    std::string header = trackFile("17", "08:15:00", "12/03/2025", "\n");
    for (int line = 0; line < 10; ++line)
        header += "1,2,3\n";
    write("Log1.skv", header);
    // 4 GiB, or 4294967296 bytes. The cast comes before the shift because 4 << 30 does not fit in
    // a 32-bit int.
    constexpr std::uintmax_t size = std::uintmax_t(4) << 30;
    // Growing the file fills it with zero bytes, so no line end follows the ten data lines. A
    // reader that looks for one past the header would run through the whole 4 GiB.
    fs::resize_file(folder / "Log1.skv", size);
    ASSERT_EQ(fs::file_size(folder / "Log1.skv"), size);
    const std::vector<std::vector<std::string>> expected = {{"Orden 17", "12/03/2025", "08:15:00", "1"}};
    // In this style the child process starts the test program anew and runs this test from its
    // beginning up to the statement, instead of continuing from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The dialog is created before the limit of 512 MiB, an eighth of the log, is set, so the
    // listing alone has to live within it. An expectation failing in the child would not reach the
    // parent, so the comparison is turned into exit code 0 or 1. std::_Exit leaves at once,
    // without running destructors or exit handlers.
    EXPECT_EXIT(
        {
            frmOpenOxa& d = frmOpenOxa::instance();
            FileSizeLimit::limitMemoryTo(std::uint64_t(512) << 20);
            d.listFolder(folder.string());
            std::_Exit(shownRows(d) == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// With a comma as decimal separator, 17,5 is read as a number and shown rounded as 18. It does not
// join order 17, and the two files with 17,5 do not join each other either: three files, three
// rows.
TEST_F(FrmOpenOxaTest, AnOrderWithAFractionStartsARowOfItsOwn)
{
    // Has to be set before the dialog opens, since the orders are read while the folder is listed.
    services.fake.separator = ",";
    write("Log1.skv", trackFile("17"));
    write("Log2.skv", trackFile("17,5"));
    write("Log3.skv", trackFile("17,5"));
    FrmMap& window = loadedWindow();
    showDialog(window, false, [](frmOpenOxa& d) {
        std::vector<std::string> names;
        for (const auto& row : shownRows(d))
            names.push_back(row[0] + " x" + row[3]);
        EXPECT_EQ(names, (std::vector<std::string>{"Orden 17 x1", "Orden 18 x1", "Orden 18 x1"}));
        d.CmdCancel->click();
    });
}

TEST_F(FrmOpenOxaTest, AddingIsOfferedOnlyWithFilesOpen)
{
    write("Log1.skv", trackFile("17"));
    FrmMap& window = loadedWindow();
    // Without files to add to, the preview list has two choices and cmdAdd stays disabled even
    // with an order selected; with them it has three.
    for (bool canAdd : {false, true}) {
        showDialog(window, canAdd, [&](frmOpenOxa& d) {
            EXPECT_EQ(d.comboPrev->count(), canAdd ? 3 : 2);
            EXPECT_EQ(d.comboPrev->currentIndex(), 0);
            EXPECT_FALSE(d.cmdOpen->isEnabled());
            EXPECT_FALSE(d.cmdCopy->isEnabled());
            clickOrder(d, 0);
            EXPECT_TRUE(d.cmdOpen->isEnabled());
            EXPECT_TRUE(d.cmdCopy->isEnabled());
            EXPECT_EQ(d.cmdAdd->isEnabled(), canAdd);
            // A click that leaves no order selected.
            d.fileList->clearSelection();
            // clearSelection leaves the current item where it was, so the buttons have to follow
            // the selection and not the current item.
            d.fileList_ItemClick();
            EXPECT_FALSE(d.cmdOpen->isEnabled());
            d.CmdCancel->click();
        });
    }
}

TEST_F(FrmOpenOxaTest, CancelAndTheWindowFrameGiveTheMainWindowItsFilesBack)
{
    write("Log1.skv", trackFile("17"));
    FrmMap& window = loadedWindow();
    window.loadFile(sample("seeding.rpt"), true, false, true);
    // Stops the test here if the sample did not load, as the next line reads entry 0.
    ASSERT_EQ(fileFormats::g_fileCount, 1);
    // Kept for comparison after closing, because the count alone could not tell the former entry
    // from a different one.
    const FilePtr own = fileFormats::g_files[0];

    const std::function<void(frmOpenOxa&)> closings[] = {
        [](frmOpenOxa& d) { d.CmdCancel->click(); },
        [](frmOpenOxa& d) { d.close(); },
    };
    // The second pass starts from what the first one gave back, so a file lost by Cancel would
    // also fail the check on the window frame.
    for (const auto& closeIt : closings) {
        showDialog(window, true, [&](frmOpenOxa& d) {
            // The files are set aside while the dialog previews.
            EXPECT_EQ(fileFormats::g_fileCount, 0);
            choosePreview(d, 1);
            clickOrder(d, 0);
            EXPECT_TRUE(window.doingPreview);
            // While previewing, the main window works from the folder chosen in the dialog.
            EXPECT_EQ(window.fileFolder, d.dirPath().toStdString());
            closeIt(d);
        });
        ASSERT_EQ(fileFormats::g_fileCount, 1);
        EXPECT_EQ(fileFormats::g_files[0], own);
    }
}

// Add works on the order without ending the dialog. From then on the closing button reads Cerrar,
// since pressing it no longer takes back what was added.
TEST_F(FrmOpenOxaTest, AddKeepsTheDialogOpenAndCancelKeepsWhatItAdded)
{
    write("Log1.skv", trackFile("17"));
    FrmMap& window = loadedWindow();
    window.loadFile(sample("seeding.rpt"), true, false, true);
    showDialog(window, true, [&](frmOpenOxa& d) {
        clickOrder(d, 0);
        d.cmdAdd->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.CmdCancel->text(), "Cerrar");
        // The enlarged set is what is set aside again.
        EXPECT_EQ(fileFormats::g_fileCount, 0);
        d.CmdCancel->click();
    });
    // The set has the same size as before the dialog: the added track file makes no entry of its
    // own in g_files.
    EXPECT_EQ(fileFormats::g_fileCount, 1);
    EXPECT_TRUE(window.doingPreview);
}

TEST_F(FrmOpenOxaTest, OpenEmptiesTheMainWindowAndStoresTheFolder)
{
    write("Log1.skv", trackFile("17"));
    FrmMap& window = loadedWindow();
    window.loadFile(sample("seeding.rpt"), true, false, true);
    // The callback clicks no Cancel: cmdOpen must close the dialog itself, with the result
    // Accepted.
    showDialog(window, true, [](frmOpenOxa& d) {
        choosePreview(d, 2);
        clickOrder(d, 0);
        d.cmdOpen->click();
    });
    ASSERT_EQ(forms.shown.size(), 1u);
    EXPECT_EQ(forms.shown[0].result, QDialog::Accepted);
    // The main window takes no track file in: nothing of what it had comes back.
    EXPECT_EQ(fileFormats::g_fileCount, 0);
    EXPECT_FALSE(window.doingPreview);
    // The stored path ends in a slash, which folderText leaves off.
    EXPECT_EQ(stored("OpenOxaPath"), QString::fromStdString(folderText() + "/"));
}

TEST_F(FrmOpenOxaTest, CopyTakesEachTrackFileWithItsSummaryFile)
{
    struct Case {
        bool secondSummary;
        int failures;
        const char* finalText;
    };
    const Case cases[] = {{true, 0, " 4 archivos copiados"}, {false, 1, " 3 archivos copiados"}};
    for (const Case& c : cases) {
        // Clears the source so that Wrk03.txt from the first case is not found in the second. The
        // target likewise must start without it, or the check on Wrk03.txt would see the earlier
        // copy.
        fs::remove_all(folder);
        write("Log01.skv", trackFile("17"));
        write("Log03.skv", trackFile("17"));
        write("Wrk01.txt", "\"Area:\",\"1\",\"Has\"\r\n");
        if (c.secondSummary)
            write("Wrk03.txt", "\"Area:\",\"2\",\"Has\"\r\n");
        const fs::path target = TestEnvironment::makeTempFolder("copies");
        // The save dialog serves to choose a folder: the bracketed name is a placeholder, and the
        // copies go into the folder that holds it.
        dialogs.expectSaveFile(QString::fromStdString((target / "[Archivos de la orden]").string()));
        // Answers are queued in the order of appearance, the failure before the closing count.
        if (c.failures)
            messages.expect(MessageAnswer::Ok);
        messages.expect(MessageAnswer::Ok, c.finalText);
        // Empties the record so that the count below covers this case alone: one message, or two
        // with a failure.
        messages.shown.clear();

        FrmMap& window = loadedWindow();
        showDialog(window, false, [](frmOpenOxa& d) {
            clickOrder(d, 0);
            d.cmdCopy->click();
            d.CmdCancel->click();
        });
        const FileDialogRequest& request = dialogs.calls.back().file;
        EXPECT_EQ(request.title, "Seleccionar carpeta");
        EXPECT_EQ(request.fileName, "[Archivos de la orden]");
        EXPECT_FALSE(request.overwritePrompt);
        for (const char* name : {"Log01.skv", "Log03.skv", "Wrk01.txt"})
            EXPECT_TRUE(fs::exists(target / name)) << name;
        EXPECT_EQ(fs::exists(target / "Wrk03.txt"), c.secondSummary);
        ASSERT_EQ(messages.shown.size(), std::size_t(1 + c.failures));
        if (c.failures) {
            EXPECT_EQ(messages.shown[0].title, "No se pudo copiar");
            // rfind with position 0 can match only at the start, so this checks that the text
            // begins with the file name.
            EXPECT_EQ(messages.shown[0].text.rfind("Wrk03.txt: ", 0), 0u) << messages.shown[0].text;
        }
        EXPECT_EQ(messages.shown.back().icon, MessageIcon::Information);
        EXPECT_EQ(stored("SelectFolder"), QString::fromStdString(target.string() + "/"));
    }
}

TEST_F(FrmOpenOxaTest, CopyCancelledCopiesNothing)
{
    write("Log01.skv", trackFile("17"));
    // Where a copy would land if the cancelled dialog's starting folder were taken as the answer.
    const fs::path programCopy = programFolder / "Log01.skv";
    dialogs.expectCancel(ScriptedCommonDialogs::Kind::SaveFile);
    FrmMap& window = loadedWindow();
    showDialog(window, false, [](frmOpenOxa& d) {
        clickOrder(d, 0);
        d.cmdCopy->click();
        d.CmdCancel->click();
    });
    // It started in the program's folder, where nothing was copied.
    EXPECT_EQ(dialogs.calls.back().file.initDir.toStdString(), General::g_appFolder);
    EXPECT_FALSE(fs::exists(programCopy));
    // A cancelled choice must not be remembered as the last folder.
    EXPECT_FALSE(stored("SelectFolder").has_value());
}

TEST_F(FrmOpenOxaTest, TheLayoutKeepsTheMinimumWidthAndTheCompactView)
{
    write("Log1.skv", trackFile("17"));
    FrmMap& window = loadedWindow();
    showDialog(window, false, [](frmOpenOxa& d) {
        // 6000 lies below the minimum, so the width is raised to MinWidthTwips instead of being
        // taken as given.
        d.setWidthTwips(6000);
        EXPECT_EQ(d.widthTwips(), frmOpenOxa::MinWidthTwips);
        // Wide enough to be kept. At 15 twips to a pixel, Cancel with its 975 twips of width then
        // starts at (9900 - 975 - 200) / 15 = 581, the fraction being dropped.
        d.setWidthTwips(9900);
        const QRect before = d.geometry();
        d.cmdView->click();
        EXPECT_TRUE(d.compactView());
        EXPECT_EQ(d.cmdView->text(), "<<");
        EXPECT_TRUE(d.Dir1->isHidden());
        // With the folder tree hidden the list moves to the left margin, 120 twips or 8 pixels.
        EXPECT_EQ(d.fileList->x(), 120 / 15);
        EXPECT_GE(d.widthTwips(), frmOpenOxa::MinWidthTwips);
        d.cmdView->click();
        EXPECT_EQ(d.cmdView->text(), ">>");
        EXPECT_FALSE(d.Dir1->isHidden());
        // Leaving the compact view restores the former size; the position is not compared.
        EXPECT_EQ(d.geometry().size(), before.size());
        // The buttons along the bottom, Cancel 200 twips from the right edge.
        EXPECT_EQ(d.CmdCancel->x(), (d.widthTwips() - 975 - 200) / 15);
        d.CmdCancel->click();
    });
}

} // namespace
