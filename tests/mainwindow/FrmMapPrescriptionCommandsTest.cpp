// Creating, saving and closing a prescription, and opening work orders.

#include "FrmMapFileCommandsFixture.h"

using FrmMapPrescriptionCommands = FrmMapFileCommands;

// One menu command both creates and closes. With no current prescription it shows the dialog, and
// with one it closes it, so the menu text, the save command and the dose button must change
// together.
TEST_F(FrmMapPrescriptionCommands, CreatingAndClosingAPrescriptionSwitchesItsCommands)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    RecordingPrescriptions prescriptions;
    // The selected channel has to reach the new prescription, which is checked through
    // currentChannel below.
    w.setSelectedChannel(1);

    // A cancelled dialog must leave the file count and the current prescription as they were.
    prescriptions.cancel = true;
    w.mnuFilePrescript_Click();
    EXPECT_EQ(prescriptions.dialogsShown, 1);
    EXPECT_EQ(w.currentPresc, nullptr);
    EXPECT_EQ(fileFormats::g_fileCount, 1);

    prescriptions.cancel = false;
    w.mnuFilePrescript_Click();
    ASSERT_EQ(w.currentPresc, prescriptions.made);
    EXPECT_EQ(prescriptions.made->currentChannel, 1);
    ASSERT_EQ(fileFormats::g_fileCount, 2);
    // The prescription takes the slot after the loaded report, which holds index 0.
    EXPECT_EQ(fileFormats::g_files[1], prescriptions.made);
    EXPECT_EQ(w.fileList->topLevelItemCount(), 2);
    EXPECT_EQ(w.mnuFilePrescript->text(), QStringLiteral("Cerrar Prescripción"));
    EXPECT_TRUE(w.mnuFileSavePrescript->isEnabled());
    EXPECT_TRUE(w.button(QStringLiteral("prescDosis"))->isEnabled());

    w.mnuFilePrescript_Click();
    EXPECT_EQ(w.currentPresc, nullptr);
    EXPECT_EQ(fileFormats::g_fileCount, 1);
    EXPECT_EQ(w.fileList->topLevelItemCount(), 1);
    EXPECT_EQ(w.mnuFilePrescript->text(), QStringLiteral("Crear Prescripción..."));
    EXPECT_FALSE(w.mnuFileSavePrescript->isEnabled());
    EXPECT_FALSE(w.button(QStringLiteral("prescDosis"))->isEnabled());
    // Still 2, from the cancelled and the accepted creation: closing asked nothing.
    EXPECT_EQ(prescriptions.dialogsShown, 2);
}

TEST_F(FrmMapPrescriptionCommands, SavingAPrescriptionAsksItsNameAndWidthBeforeWriting)
{
    FrmMap& w = loadedWindow();
    RecordingPrescriptions prescriptions;
    w.mnuFilePrescript_Click();
    // Without a current prescription there would be nothing to save, so the cases below would
    // prove nothing.
    ASSERT_TRUE(w.currentPresc);
    const std::string pre = (folder / "lot7.pre").string();

    struct Case {
        QString answer; // null cancels the prompt
        int written;    // -1: nothing written
    };
    // A width beyond the Integer range goes on as 0, for the generator to
    // refuse as it refuses every width out of its range.
    const Case cases[] = {{QString(), -1},
                          {QStringLiteral("30"), 30},
                          {QStringLiteral("32767"), 32767},
                          {QStringLiteral("32768"), 0},
                          {QStringLiteral("99999"), 0}};
    // The save command asks for the file first and then for the width. Both answers are queued
    // before the click because the command runs through its dialogs within that one call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        // The recorder keeps what earlier cases wrote, so it is emptied to let the size check
        // count this case alone.
        prescriptions.written.clear();
        dialogs.expectSaveFile(QString::fromStdString(pre));
        answerPrompt(forms, c.answer);
        w.mnuFileSavePrescript_Click();
        // A null answer stands for cancelling the width prompt after a name was already chosen,
        // and that too must write nothing.
        if (c.written < 0) {
            EXPECT_TRUE(prescriptions.written.empty());
        } else {
            ASSERT_EQ(prescriptions.written.size(), 1u);
            EXPECT_EQ(prescriptions.written[0], (std::pair<std::string, int>{pre, c.written}));
        }
        // Checked after cancelled and finished saves alike, since a save holds the commands back
        // while it works and must release them on both ways out.
        EXPECT_TRUE(w.mnuFilePrint->isEnabled());
    }
    // The last recorded dialog is the one from the 99999 case. It is examined before the cancelled
    // save below asks for another.
    const FileDialogRequest& request = dialogs.calls.back().file;
    EXPECT_EQ(request.fileName, QStringLiteral("lot7.pre"));
    EXPECT_EQ(request.filter, QStringLiteral("Archivo de Prescripción PRE|*.pre"));
    EXPECT_EQ(request.title, QStringLiteral("Guardar como..."));
    EXPECT_TRUE(request.overwritePrompt);
    // The folder alone is stored, with a closing slash and without the file name.
    EXPECT_EQ(stored("SavePath"), QString::fromStdString(folder.string() + "/"));

    // A cancelled name writes nothing and asks nothing more.
    prescriptions.written.clear();
    // No width answer is queued here, because the command ends at the file dialog.
    dialogs.expectCancel(ScriptedCommonDialogs::Kind::SaveFile);
    w.mnuFileSavePrescript_Click();
    EXPECT_TRUE(prescriptions.written.empty());
}

TEST_F(FrmMapPrescriptionCommands, WritingAGridHoldsEveryCommandThatCouldStartAnotherSave)
{
    FrmMap& w = loadedWindow();
    RecordingPrescriptions prescriptions;
    w.mnuFilePrescript_Click();
    ASSERT_TRUE(w.currentPresc);
    const std::vector<std::string> before = RecordingPrescriptions::enabledCommands();
    // Fixes the number of commands being watched, so an empty list before and after could not pass
    // as equal.
    ASSERT_EQ(before.size(), 7u);
    const std::string pre = (folder / "lot7.pre").string();
    // The commands must come back after a failed write as well as after a good one, so both ways
    // out of the writer are run on the same window.
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "the writer failed" : "the writer succeeded");
        prescriptions.failInside = fail;
        // A seed value that the writer replaces. If the writer were not called, the list would not
        // be empty and the check below would fail.
        prescriptions.enabledWhileWriting = {"not called"};
        dialogs.expectSaveFile(QString::fromStdString(pre));
        answerPrompt(forms, QStringLiteral("20"));
        // What the writer did not answer for itself reaches the user.
        if (fail)
            messages.expect(MessageAnswer::Ok, "No se puede escribir el archivo: " + pre + " (the disk is gone)");
        w.mnuFileSavePrescript_Click();
        // The message after the check is built just when the check fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(prescriptions.enabledWhileWriting.empty())
            << prescriptions.enabledWhileWriting.front() << " was enabled";
        EXPECT_EQ(RecordingPrescriptions::enabledCommands(), before);
    }
}

TEST_F(FrmMapPrescriptionCommands, AFileAtTheCompanionsNameIsReplacedOnlyAfterAYes)
{
    FrmMap& w = loadedWindow();
    RecordingPrescriptions prescriptions;
    w.mnuFilePrescript_Click();
    ASSERT_TRUE(w.currentPresc);
    // The companion has the prescription's base name with the ending .rpt, so saving campo.pre
    // would overwrite the campo.rpt written here.
    const fs::path pre = folder / "campo.pre";
    const fs::path record = folder / "campo.rpt";
    TestEnvironment::writeFile(record, "a real work record");
    const std::string question = record.string() + "\r\n" +
                                 "Este archivo ya existe y será reemplazado por el archivo complementario de la "
                                 "prescripción. Desea reemplazarlo?";

    // No width answer is queued for this save: a No ends it before the width is asked.
    dialogs.expectSaveFile(QString::fromStdString(pre.string()));
    messages.expect(MessageAnswer::No, question);
    w.mnuFileSavePrescript_Click();
    EXPECT_TRUE(prescriptions.written.empty());
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().buttons, MessageButtons::YesNo);
    // A refused save must also leave the seven watched commands enabled.
    EXPECT_EQ(RecordingPrescriptions::enabledCommands().size(), 7u);

    dialogs.expectSaveFile(QString::fromStdString(pre.string()));
    // With a Yes the order is file name, question, width, and then the write.
    messages.expect(MessageAnswer::Yes, question);
    answerPrompt(forms, QStringLiteral("20"));
    w.mnuFileSavePrescript_Click();
    ASSERT_EQ(prescriptions.written.size(), 1u);
    EXPECT_EQ(prescriptions.written[0].first, pre.string());

    // Without a file there, nothing is asked.
    fs::remove(record);
    dialogs.expectSaveFile(QString::fromStdString(pre.string()));
    answerPrompt(forms, QStringLiteral("20"));
    w.mnuFileSavePrescript_Click();
    // The list was not emptied in between, so 2 stands for the save after the Yes and this one.
    EXPECT_EQ(prescriptions.written.size(), 2u);
}

TEST_F(FrmMapPrescriptionCommands, WorkOrdersOpenFromTheStoredFolder)
{
    class RecordingWorkOrders : public WorkOrderForms {
    public:
        // Registers itself as the work order forms for as long as the local object lives, and
        // clears the pointer on destruction.
        RecordingWorkOrders() { setWorkOrderForms(this); }
        ~RecordingWorkOrders() override { setWorkOrderForms(nullptr); }
        void showOpen(const std::string& initDir, bool canAdd, QWidget* owner) override
        {
            shown.push_back({initDir, canAdd});
            // The dialog has to belong to the main window, and the check runs inside the call
            // because the owner is not recorded.
            EXPECT_EQ(owner, &FrmMap::instance());
        }
        std::vector<std::pair<std::string, bool>> shown;
    } workOrders;
    FrmMap& w = loadedWindow();
    // Nothing is stored and no report is loaded yet, so the start folder falls back to the
    // program's folder with a slash added, and canAdd is false.
    w.mnuFileOpenOxa_Click();
    // The second click differs in two ways: the stored path replaces the program's folder, and the
    // loaded report turns canAdd to true.
    settings.setValue(QStringLiteral("OpenOxaPath"), QStringLiteral("/orders/"));
    w.loadFile(sample("seeding.rpt"), true, true, true);
    w.mnuFileOpenOxa_Click();
    EXPECT_EQ(workOrders.shown,
              (std::vector<std::pair<std::string, bool>>{{programFolder.string() + "/", false}, {"/orders/", true}}));
}
