/*
 * Stands in for the services behind the File menu and keeps what each call was given, so a test
 * can script an answer, run a command and then compare the records. The two service fakes register
 * themselves when built and set the service to null when destroyed, so they have to be alive while
 * the command runs. Answers to modal dialogs are queued before the command that opens them. The
 * fixture class joins the scripted doubles with a temporary folder for the files a test writes.
 */
#pragma once

// The main window with the services of its File menu faked: the writers and
// the print page, the prescription services and the prompt, with the dialogs,
// the clipboard and the shell scripted, for the tests of the File menu's
// commands.

#include "FakeClipboard.h"
#include "FakeShellOpen.h"
#include "FileSizeLimit.h"
#include "FrmMapFixture.h"
#include "MissingServices.h"
#include "PopplerTools.h"
#include "PrintDialogUser.h"
#include "QtPrinting.h"
#include "ScriptedCommonDialogs.h"
#include "ScriptedModalForms.h"

#include "mainwindow/ExportServices.h"
#include "mainwindow/ExportWiring.h"
#include "mainwindow/FrmInput.h"
#include "mainwindow/FrmOpen.h"
#include "mainwindow/FrmPrev.h"
#include "mainwindow/PrescriptionServices.h"
#include "mainwindow/WorkOrderForms.h"
#include "export/ExportFailure.h"
#include "model/display/DrawingSettings.h"
#include "model/files/FileGphGroup.h"
#include "model/files/GphLote.h"
#include "model/files/MultiChannel.h"
#include "platform/MapPicture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTreeWidget>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

// The samples are read in place in the source tree, so a test that renames or deletes a record has
// to work on a copy in its own folder.
inline std::string sample(const char* name)
{
    return std::string(FIELDORA_SOURCE_DIR) + "/samples/" + name;
}

// Reads in binary so that line ends are compared byte for byte. A file that cannot be opened gives
// an empty string, not an error, so two missing files would compare equal.
inline std::string contentOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The writers and the print page, recording what they were asked.
class RecordingExport : public ExportServices {
public:
    // Only one instance can be the current service, and the destructor sets it to null without
    // putting back an earlier one.
    RecordingExport() { setExportServices(this); }
    ~RecordingExport() override { setExportServices(nullptr); }

    // One entry per writer call. decSep stays empty except for the text writer, the only one that
    // is handed a decimal separator.
    struct Call {
        std::string what;
        std::size_t objects;
        std::string name;
        std::string decSep;
    };

    bool exportPolygons(const std::vector<GphPtr>& objects, const std::string& baseName,
                        ExportFailure& failure) override
    {
        calls.push_back({"polygons", objects.size(), baseName, ""});
        return respond(failure);
    }
    bool exportPoints(const std::vector<GphPtr>& objects, const std::string& baseName, ExportFailure& failure) override
    {
        calls.push_back({"points", objects.size(), baseName, ""});
        return respond(failure);
    }
    bool exportKml(const std::vector<GphPtr>& objects, const std::string& fileName, ExportFailure& failure) override
    {
        calls.push_back({"kml", objects.size(), fileName, ""});
        return respond(failure);
    }
    // The name length and the column separator are the same for each text export and are checked
    // here; the decimal separator varies with the chosen filter, so it goes into the record.
    bool exportTxt(const std::vector<GphPtr>& objects, const std::string& fileName, int nameLen, const std::string& sep,
                   const std::string& decSep, ExportFailure& failure) override
    {
        EXPECT_EQ(nameLen, -1);
        EXPECT_EQ(sep, "\t");
        calls.push_back({"txt", objects.size(), fileName, decSep});
        return respond(failure);
    }
    // A failing writer hands back failed.
    bool respond(ExportFailure& failure) const
    {
        if (!answer)
            failure = failed;
        return answer;
    }
    void exportFiles(const std::vector<std::string>& fileList, bool expAll, QWidget*) override
    {
        batches.push_back(fileList);
        batchAll = expAll;
    }
    // Reads the panel during the call, because its text may have been replaced by the time the
    // command returns to the test.
    void preview(QWidget*) override { statusDuringPreview = FrmMap::instance().statusPanel(3); }
    void doThePrint(QPainter&) override { ++prints; }

    bool answer = true;
    ExportFailure failed;
    std::vector<Call> calls;
    std::vector<std::vector<std::string>> batches;
    bool batchAll = false;
    QString statusDuringPreview;
    int prints = 0;
};

// A prescription of one boundary-shaped layer, on as many channels as asked.
class FakePrescription : public FileGphGroup, public MultiChannel {
public:
    FakePrescription()
    {
        auto layer = std::make_shared<GphLote>();
        layer->addPoint(-60.0, -33.0);
        layer->addPoint(-60.01, -33.0);
        layer->addPoint(-60.01, -33.01);
        addGph(layer);
        FileName = "Prescripción";
        filePath = "Prescripción";
        iconName = "dosis";
    }
    void setCurrentChannel(int ch) override { currentChannel = ch; }
    int channelsCnt() override { return 2; }
    // Starts at -1, which is no channel index, so a test can tell whether a channel was set at
    // all.
    int currentChannel = -1;
};

// Hands out the same prescription, made, on each call, so generatePRE can check by pointer that
// the command saves the object it got from createPrescription.
class RecordingPrescriptions : public PrescriptionServices {
public:
    RecordingPrescriptions() { setPrescriptionServices(this); }
    ~RecordingPrescriptions() override { setPrescriptionServices(nullptr); }

    FilePtr createPrescription(QWidget*) override
    {
        ++dialogsShown;
        return cancel ? nullptr : made;
    }
    std::string channelFileName(const FilePtr&, int channel) override
    {
        EXPECT_EQ(channel, 0);
        return shapeFile;
    }
    // Records the call and the enabled commands before failInside throws, so a failed save can be
    // examined as fully as a good one. The failure is an exception, not a false result.
    bool generatePRE(const FilePtr& presc, const std::string& fileName, std::int16_t anchoLabor) override
    {
        EXPECT_EQ(presc, made);
        EXPECT_FALSE(FrmMap::instance().mnuFilePrint->isEnabled()); // commands off while it writes
        written.push_back({fileName, anchoLabor});
        enabledWhileWriting = enabledCommands();
        if (failInside)
            throw std::runtime_error("the disk is gone");
        return true;
    }

    // The commands that could start another save or change the prescription,
    // by name, that are enabled.
    static std::vector<std::string> enabledCommands()
    {
        FrmMap& w = FrmMap::instance();
        std::vector<std::string> on;
        // Each action is paired with a readable name, so a failed comparison prints which command
        // was left enabled.
        const std::pair<const char*, QAction*> commands[] = {{"File menu", w.mnuFile->menuAction()},
                                                             {"open", w.mnuFileOpen},
                                                             {"export", w.mnuFileExport},
                                                             {"close prescription", w.mnuFilePrescript},
                                                             {"save prescription", w.mnuFileSavePrescript},
                                                             {"dose tool", w.button(QStringLiteral("prescDosis"))},
                                                             {"open button", w.button(QStringLiteral("open"))}};
        for (const auto& [name, action] : commands)
            if (action->isEnabled())
                on.push_back(name);
        return on;
    }

    bool failInside = false;
    std::vector<std::string> enabledWhileWriting;

    bool cancel = false;
    int dialogsShown = 0;
    std::shared_ptr<FakePrescription> made = std::make_shared<FakePrescription>();
    std::string shapeFile = "/fields/lot7.SHP";
    std::vector<std::pair<std::string, int>> written;
};

// Queues the answer to the next prompt, so call it before the command that opens the prompt. A
// null QString cancels; an empty but non-null one is typed in and accepted, which keeps an empty
// entry apart from a cancel. The prompt is expected to propose 20.
inline void answerPrompt(ScriptedModalForms& forms, const QString& answer)
{
    forms.expectDialog<frmInput>([answer](frmInput& prompt) {
        EXPECT_EQ(prompt.lblTitle->text(), QStringLiteral("Ingrese la nueva trocha (mts)"));
        EXPECT_EQ(prompt.txt->text(), QStringLiteral("20"));
        EXPECT_EQ(prompt.windowTitle(), QStringLiteral("Fieldora"));
        if (answer.isNull()) {
            prompt.cmdCancel->click();
            return;
        }
        prompt.txt->setText(answer);
        prompt.cmdAccept->click();
    });
}

class FrmMapFileCommands : public FrmMapFixture {
protected:
    void TearDown() override
    {
        frmInput::unload();
        FrmMapFixture::TearDown();
    }

    // GoogleTest builds a new fixture object for each test, so the folder, the scripts and the
    // recorded calls start afresh.
    fs::path folder = TestEnvironment::makeTempFolder("commands");
    ScriptedModalForms forms;
    ScriptedCommonDialogs dialogs;
    FakeClipboard board;
    FakeShellOpen shell;
};
