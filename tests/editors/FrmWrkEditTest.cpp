#include "FileSizeLimit.h"
#include "ScriptedModalForms.h"
#include "mainwindow/FrmMapFixture.h"

#include "editors/EditorsWiring.h"
#include "editors/FrmWrkEdit.h"
#include "model/files/FileFormats.h"
#include "model/files/FileGphGroup.h"
#include "model/files/FileProperties.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Rows listRows(const frmWrkEdit& d)
{
    Rows rows;
    for (const auto& r : d.rows())
        rows.push_back({r.name.toStdString(), r.value.toStdString(), r.unit.toStdString()});
    return rows;
}

Rows readBack(const fs::path& path)
{
    FileProperties props;
    fileFormats::loadWrkProperties(path.string(), props);
    Rows rows;
    for (int i = 0; i < props.count(); ++i)
        rows.push_back({props.property(i), props.value_(i), props.unit_(i)});
    return rows;
}

void clickRow(frmWrkEdit& d, int i)
{
    d.DataList->setCurrentItem(d.DataList->topLevelItem(i));
    d.DataList_Click();
}

// What stands in a folder, for a test that it did not change: each name with
// its kind and mode, a file's bytes (read with its owner's right to read
// lent for the look) and a link's target.
std::string snapshot(const fs::path& folder)
{
    std::string text;
    std::vector<fs::path> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    for (const fs::path& p : names) {
        const fs::file_status status = fs::symlink_status(p);
        text += p.filename().string() + " kind " + std::to_string(int(status.type())) + " mode " +
                std::to_string(int(status.permissions())) + "\n";
        if (fs::is_symlink(status)) {
            text += "  -> " + fs::read_symlink(p).string() + "\n";
        } else if (fs::is_regular_file(status)) {
            fs::permissions(p, fs::perms::owner_read, fs::perm_options::add);
            text += "  " + bytesOf(p) + "\n";
            fs::permissions(p, status.permissions());
        } else if (fs::is_directory(status)) {
            text += snapshot(p);
        }
    }
    return text;
}

// The administrator may read any file whatever its mode. While this lives,
// the test's thread lacks the two rights that let it, and is refused as any
// other user is; for another user it changes nothing.
class FileModesObeyed {
public:
    FileModesObeyed()
    {
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct obeying[2] = {saved_[0], saved_[1]};
        obeying[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        changed_ = ::syscall(SYS_capset, &header_, obeying) == 0;
    }
    ~FileModesObeyed()
    {
        if (changed_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    FileModesObeyed(const FileModesObeyed&) = delete;
    FileModesObeyed& operator=(const FileModesObeyed&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
};

const std::string threeRecords = "\"Matricula:\",\"LV-ABC\",\"\"\r\n"
                                 "\"Area:\",\"12.5\",\"Has\"\r\n"
                                 "\"Caudal:\",\"30\",\"l/min\"\r\n";

class FrmWrkEditTest : public FrmMapFixture {
protected:
    void SetUp() override
    {
        FrmMapFixture::SetUp();
        folder = TestEnvironment::makeTempFolder("wrk");
        path = folder / "Wrk12.txt";
        FrmMap::instance().workFilePath = path.string();
    }

    void TearDown() override
    {
        frmWrkEdit::unload();
        FrmMapFixture::TearDown();
    }

    // Loads the editor on the work file, lets act work on it, and closes it.
    void edit(const std::function<void(frmWrkEdit&)>& act)
    {
        forms.expectDialog<frmWrkEdit>([&](frmWrkEdit& d) { act(d); });
        frmWrkEdit::unload();
        frmWrkEdit::instance().showModal(&FrmMap::instance());
        frmWrkEdit::unload();
    }

    void expectNotFoundMessage() { messages.expect(MessageAnswer::Ok, StringTable::text(179).toStdString()); }

    ScriptedModalForms forms;
    fs::path folder;
    fs::path path;
};

TEST_F(FrmWrkEditTest, ShowsTheNamesWithoutTheirLastCharacter)
{
    TestEnvironment::writeFile(path, " \"  Matricula :\" , \"LV-ABC\",\"\"\r\n"
                                     "\"x\",\"1\",\"u\"\r\n"
                                     "\"Area-\",\"12.5\",\"Has\"\n"
                                     "Caudal:,30,\r\nl/min\r\n");
    edit([](frmWrkEdit& d) {
        EXPECT_EQ(d.windowTitle(), "Editar Resumen");
        EXPECT_FALSE(d.cmdChange->isHidden());
        // A record need not keep to one line: a line end closes a field too.
        // A record need not keep to one line: a line end closes a field
        // too; the last name has no value and ends the reading.
        EXPECT_EQ(listRows(d),
                  (Rows{{"Matricula", "LV-ABC", ""}, {"", "1", "u"}, {"Area", "12.5", "Has"}, {"Caudal", "30", ""}}));
        d.CmdCancel->click();
    });
}

TEST_F(FrmWrkEditTest, AcceptRewritesTheFileThatTheReaderReadsBack)
{
    TestEnvironment::writeFile(path, threeRecords);
    edit([](frmWrkEdit& d) {
        EXPECT_EQ(listRows(d), (Rows{{"Matricula", "LV-ABC", ""}, {"Area", "12.5", "Has"}, {"Caudal", "30", "l/min"}}));
        // The first row fills the boxes on loading.
        EXPECT_EQ(d.txtCampo1->text(), "Matricula");
        clickRow(d, 1);
        d.txtCampo2->setText(" 14 ");
        // Typing alone changes nothing; the Change button writes into the row.
        EXPECT_EQ(d.DataList->topLevelItem(1)->text(1), "12.5");
        d.cmdChange->click();
        d.cmdUp->click();
        d.cmdAcept->click();
    });
    EXPECT_EQ(bytesOf(path), "\"Area:\",\"14\",\"Has\"\r\n"
                             "\"Matricula:\",\"LV-ABC\",\"\"\r\n"
                             "\"Caudal:\",\"30\",\"l/min\"\r\n");
    EXPECT_EQ(readBack(path), (Rows{{"Area:", "14", "Has"}, {"Matricula:", "LV-ABC", ""}, {"Caudal:", "30", "l/min"}}));
    // Nothing of the temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// The consoles write code page 1252; a file saved in UTF-8 elsewhere stays
// UTF-8. Either way the rows not changed keep their bytes.
TEST_F(FrmWrkEditTest, AcceptWritesBackInTheEncodingTheFileWasReadIn)
{
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"code page 1252", "\"Pa\xEDs:\",\"Espa\xF1\x61\",\"\"\r\n\"Area:\",\"12.5\",\"Has\"\r\n",
         "\"Pa\xEDs:\",\"Espa\xF1\x61\",\"\"\r\n\"Area:\",\"14\",\"Has\"\r\n"},
        {"UTF-8", "\"Pa\xC3\xADs:\",\"Espa\xC3\xB1\x61\",\"\"\r\n\"Area:\",\"12.5\",\"Has\"\r\n",
         "\"Pa\xC3\xADs:\",\"Espa\xC3\xB1\x61\",\"\"\r\n\"Area:\",\"14\",\"Has\"\r\n"},
    };
    for (const Case& c : cases) {
        TestEnvironment::writeFile(path, c.before);
        edit([](frmWrkEdit& d) {
            EXPECT_EQ(listRows(d)[0], (std::vector<std::string>{"Pa\xC3\xADs", "Espa\xC3\xB1\x61", ""}));
            clickRow(d, 1);
            d.txtCampo2->setText("14");
            d.cmdChange->click();
            d.cmdAcept->click();
        });
        EXPECT_EQ(bytesOf(path), c.after) << c.what;
        EXPECT_EQ(readBack(path), (Rows{{"Pa\xC3\xADs:", "Espa\xC3\xB1\x61", ""}, {"Area:", "14", "Has"}})) << c.what;
    }
}

TEST_F(FrmWrkEditTest, ANewFileIsWrittenInTheCodePage)
{
    expectNotFoundMessage();
    edit([](frmWrkEdit& d) {
        d.cmdAdd->click();
        clickRow(d, 0);
        d.txtCampo1->setText("Ca\xC3\xB1o");
        d.txtCampo2->setText("\xE2\x82\xAC 3");
        d.cmdChange->click();
        d.cmdAcept->click();
    });
    EXPECT_EQ(bytesOf(path), "\"Ca\xF1o:\",\"\x80 3\",\"\"\r\n");
}

// A field runs from one double quote to the next and a record keeps to one
// line: quotes become single quotes and line breaks blanks, and the row reads
// back as that.
TEST_F(FrmWrkEditTest, QuotesAndLineBreaksCannotBreakARecord)
{
    TestEnvironment::writeFile(path, threeRecords);
    edit([](frmWrkEdit& d) {
        QTreeWidgetItem* row = d.DataList->topLevelItem(0);
        row->setText(0, "Piloto \"Juan\"");
        row->setText(1, "una\r\ndos\ntres\rcuatro");
        row->setText(2, "\"");
        d.cmdAdd->click(); // sets the change mark
        d.cmdAcept->click();
    });
    const std::string bytes = bytesOf(path);
    EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")), "\"Piloto 'Juan':\",\"una dos tres cuatro\",\"'\"");
    const Rows expected = {{"Piloto 'Juan'", "una dos tres cuatro", "'"},
                           {"Area", "12.5", "Has"},
                           {"Caudal", "30", "l/min"},
                           {"", "", ""}};
    edit([&expected](frmWrkEdit& d) {
        EXPECT_EQ(listRows(d), expected);
        d.CmdCancel->click();
    });
    EXPECT_EQ(readBack(path)[0], (std::vector<std::string>{"Piloto 'Juan':", "una dos tres cuatro", "'"}));
}

TEST_F(FrmWrkEditTest, AcceptWithoutAChangeLeavesTheFileUntouched)
{
    // Not as the editor writes it: a rewrite would show.
    const std::string original = "Area: , 12.5 , Has\r\n";
    TestEnvironment::writeFile(path, original);
    edit([](frmWrkEdit& d) {
        clickRow(d, 0);
        d.cmdAcept->click();
    });
    EXPECT_EQ(bytesOf(path), original);
}

TEST_F(FrmWrkEditTest, CancelAfterChangesLeavesTheFileUntouched)
{
    TestEnvironment::writeFile(path, threeRecords);
    messages.expect(MessageAnswer::Yes);
    edit([](frmWrkEdit& d) {
        clickRow(d, 0);
        d.cmdQuit->click();
        d.CmdCancel->click();
    });
    EXPECT_EQ(bytesOf(path), threeRecords);
}

TEST_F(FrmWrkEditTest, RemovingEveryRowEmptiesTheFile)
{
    TestEnvironment::writeFile(path, threeRecords);
    for (int i = 0; i < 3; ++i)
        messages.expect(MessageAnswer::Yes);
    edit([](frmWrkEdit& d) {
        for (int i = 0; i < 3; ++i) {
            clickRow(d, 0);
            d.cmdQuit->click();
        }
        // The boxes keep the texts of the row removed last.
        EXPECT_EQ(d.txtCampo1->text(), "Caudal");
        d.cmdAcept->click();
    });
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(FrmWrkEditTest, ARecordCutShortEndsTheReadingQuietly)
{
    TestEnvironment::writeFile(path, "\"Area:\",\"12.5\",\"Has\"\r\n\"Caudal:\",\"30\"\r\n");
    edit([](frmWrkEdit& d) {
        EXPECT_EQ(listRows(d), (Rows{{"Area", "12.5", "Has"}}));
        EXPECT_EQ(d.txtCampo1->text(), "");
        d.CmdCancel->click();
    });
    EXPECT_TRUE(messages.shown.empty());
}

// The reading stops at a damaged record and says so, or quietly at one the
// end of the file cuts short; the rows from there on are not shown, and an
// Accept after changes writes them back as they stood, after the list's rows.
TEST_F(FrmWrkEditTest, RowsAfterADamagedRecordAreKeptByAccept)
{
    const std::string first = "\"Area:\",\"12.5\",\"Has\"\r\n";
    const std::string last = "\"Caudal:\",\"30\",\"l/min\"\r\n";
    struct Case {
        const char* what;
        std::string rest; // from the record the reading stops at
        bool told;
    };
    const Case cases[] = {
        {"a blank line", "\r\n" + last, true},
        {"a line of blanks", "  \r\n" + last, true},
        {"an empty name", "\"\",\"30\",\"l\"\r\n" + last, true},
        {"a stray quote", "\"Dosis:\",\"3\"0\",\"l\"\r\n" + last, true},
        {"a closing quote missing inside the line", "\"Dosis:,\"30\",\"l\"\r\n" + last, true},
        {"a closing quote missing at the line end", "\"Dosis:\",\"30\",\"l\r\n" + last, true},
        {"the last record cut short", "\"Dosis:\",\"30\"\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestEnvironment::writeFile(path, first + c.rest);
        if (c.told)
            messages.expect(MessageAnswer::Ok, StringTable::text(260).toStdString());
        edit([](frmWrkEdit& d) {
            EXPECT_EQ(listRows(d), (Rows{{"Area", "12.5", "Has"}}));
            EXPECT_EQ(d.txtCampo1->text(), "");
            d.cmdAdd->click();
            clickRow(d, 1);
            d.txtCampo1->setText("Piloto");
            d.txtCampo2->setText("Perez");
            d.cmdChange->click();
            d.cmdAcept->click();
        });
        ASSERT_EQ(messages.shown.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(messages.shown[0].title, "Error");
            EXPECT_EQ(messages.shown[0].icon, MessageIcon::Exclamation);
        }
        messages.shown.clear();
        EXPECT_EQ(bytesOf(path), first + "\"Piloto:\",\"Perez\",\"\"\r\n" + c.rest);
    }
}

// Only a summary file that is not there starts an empty summary. One that is
// there but cannot be read is not edited: the editor says why with its path
// and never opens, so that no Accept can put an empty summary in place of the
// rows it could not read, and the file keeps its bytes and its mode.
TEST_F(FrmWrkEditTest, ASummaryThatCannotBeReadIsNotEdited)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make; // what stands under the name
        bool refused;
    };
    const Case cases[] = {
        {"no file", [](const fs::path&) {}, false},
        {"no right to read it",
         [](const fs::path& p) {
             TestEnvironment::writeFile(p, threeRecords);
             fs::permissions(p, fs::perms::owner_write);
         },
         true},
        {"a folder",
         [](const fs::path& p) {
             fs::create_directory(p);
             TestEnvironment::writeFile(p / "Wrk12.txt", threeRecords);
         },
         true},
        {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << std::strerror(errno); }, true},
        // The process's own memory answers an error of input and output at
        // its first page, which nothing maps.
        {"an error of the disk", [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directory(folder);
        c.make(path);
        const std::string before = snapshot(folder);
        if (c.refused) {
            messages.expect(MessageAnswer::Ok, StringTable::text(292).toStdString() + path.string());
            FileModesObeyed asAnyUser;
            frmWrkEdit::unload();
            frmWrkEdit::instance().showModal(&FrmMap::instance());
            frmWrkEdit::unload();
        } else {
            expectNotFoundMessage();
            edit([](frmWrkEdit& d) {
                EXPECT_EQ(d.DataList->topLevelItemCount(), 0);
                d.CmdCancel->click();
            });
        }
        EXPECT_EQ(forms.shown.size(), c.refused ? 0u : 1u) << "the editor opened";
        forms.shown.clear();
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].title, "Error");
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Exclamation);
        messages.shown.clear();
        EXPECT_EQ(snapshot(folder), before);
    }
}

TEST_F(FrmWrkEditTest, AMissingFileIsCreatedByAccept)
{
    expectNotFoundMessage();
    edit([](frmWrkEdit& d) {
        EXPECT_EQ(d.DataList->topLevelItemCount(), 0);
        d.cmdAdd->click();
        clickRow(d, 0);
        d.txtCampo1->setText("Piloto");
        d.txtCampo2->setText("Perez");
        d.txtCampo3->setText("");
        d.cmdChange->click();
        d.cmdAcept->click();
    });
    EXPECT_EQ(bytesOf(path), "\"Piloto:\",\"Perez\",\"\"\r\n");
}

TEST_F(FrmWrkEditTest, AFailedWriteIsReportedAndKeepsTheEditorOpen)
{
    FrmMap::instance().workFilePath = (folder / "missing-folder" / "Wrk1.txt").string();
    expectNotFoundMessage();
    messages.expect(MessageAnswer::Ok);
    edit([](frmWrkEdit& d) {
        d.cmdAdd->click();
        d.cmdAcept->click();
        EXPECT_TRUE(d.isVisible());
        d.CmdCancel->click();
    });
    EXPECT_FALSE(fs::exists(folder / "missing-folder"));
}

TEST_F(FrmWrkEditTest, AcceptOnAFullDiskKeepsTheOldFileAndSaysWhy)
{
    TestEnvironment::writeFile(path, threeRecords);
    const std::string newFile = threeRecords + "\"Piloto:\",\"Perez\",\"\"\r\n";
    messages.expect(MessageAnswer::Ok);
    edit([&](frmWrkEdit& d) {
        d.cmdAdd->click();
        clickRow(d, 3);
        d.txtCampo1->setText("Piloto");
        d.txtCampo2->setText("Perez");
        d.txtCampo3->setText("");
        d.cmdChange->click();
        {
            // The disk takes every byte but the last one.
            FileSizeLimit::Scope fullDisk(newFile.size() - 1);
            d.cmdAcept->click();
        }
        EXPECT_TRUE(d.isVisible());
        d.CmdCancel->click();
    });
    ASSERT_EQ(messages.shown.size(), 1u);
    // The system's reason, in the window's language.
    EXPECT_NE(messages.shown.front().text.find("el archivo es demasiado grande"), std::string::npos)
        << messages.shown.front().text;
    EXPECT_EQ(bytesOf(path), threeRecords);
    EXPECT_EQ(FileSizeLimit::namesIn(folder.string()), std::vector<std::string>{"Wrk12.txt"});
}

TEST_F(FrmWrkEditTest, TheEditCommandRereadsTheFileIntoTheSelectedSummary)
{
    TestEnvironment::writeFile(path, threeRecords);
    auto group = std::make_shared<FileGphGroup>();
    group->filePath = (folder / "Log12.skv").string();
    fileFormats::addFileToList(group, false);
    ASSERT_EQ(fileFormats::g_selectedFile, group);
    installEditorForms();
    FrmMap& window = loadedWindow();
    window.workFilePath = path.string();

    forms.expectDialog<frmWrkEdit>([](frmWrkEdit& d) {
        clickRow(d, 2);
        d.cmdUp->click();
        d.cmdAcept->click();
    });
    window.mnuEditWrk_Click();
    EXPECT_FALSE(frmWrkEdit::isLoaded());
    const auto summary = group->resumen();
    ASSERT_EQ(summary->count(), 3);
    EXPECT_EQ(summary->property(1), "Caudal:");
    EXPECT_EQ(summary->FileName, path.string());
    setEditorForms(nullptr);
    setWorkOrderForms(nullptr);
}

} // namespace
