/*
 * Drives frmSelectFolder::getFolder through scripted dialogs and checks the folder it returns, the
 * start folder it hands back and the SelectFolder setting. An empty start opens on the stored
 * folder, or on the program's folder when nothing is stored. Accept returns the folder shown and
 * stores it, while Cancel and closing by the frame return an empty text. A handler is queued
 * before the getFolder call that opens its dialog. The last test checks the layout instead, at
 * several window sizes.
 */
#include "FakeSettings.h"
#include "ScriptedModalForms.h"
#include "TestEnvironment.h"

#include "editors/FrmSelectFolder.h"
#include "model/numbers/General.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTreeView>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// cleanPath drops doubled and final separators, so /a//b/ becomes /a/b, the form the dialog's
// paths are compared in.
QString q(const fs::path& p)
{
    return QDir::cleanPath(QString::fromStdString(p.string()));
}

class FrmSelectFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        programFolder = TestEnvironment::makeTempFolder("program");
        General::g_appFolder = programFolder.string();
    }
    void TearDown() override
    {
        frmSelectFolder::unload();
        // g_appFolder is global; left alone, it would still name this test's temporary folder in
        // later tests.
        General::g_appFolder = std::string(".");
    }

    // GoogleTest builds a new fixture for each test, so a folder stored by one test is not meant
    // to reach the next.
    FakeSettings settings;
    ScriptedModalForms forms;
    fs::path programFolder;
};

TEST_F(FrmSelectFolderTest, AnEmptyStartOpensOnTheStoredFolderAndHandsItBack)
{
    // Nothing stored yet: the program's folder.
    QString start;
    forms.expectDialog<frmSelectFolder>([&](frmSelectFolder& d) {
        EXPECT_EQ(d.dirPath(), q(programFolder));
        EXPECT_EQ(d.windowTitle(), "Seleccione una carpeta");
        d.CmdCancel->click();
    });
    EXPECT_EQ(frmSelectFolder::getFolder(nullptr, "", start), "");
    // start is also an output: it receives the folder the dialog opened on, even though Cancel
    // made the answer empty.
    EXPECT_EQ(start, QString::fromStdString(programFolder.string()));
    // Cancel stores nothing.
    EXPECT_TRUE(settings.writes.empty());

    const fs::path stored = TestEnvironment::makeTempFolder("stored");
    settings.setValue("SelectFolder", QString::fromStdString(stored.string()));
    // start still holds the program's folder from the first call; unless emptied, it would be used
    // and the stored folder passed over.
    start.clear();
    forms.expectDialog<frmSelectFolder>([&](frmSelectFolder& d) {
        EXPECT_EQ(d.dirPath(), q(stored));
        d.CmdCancel->click();
    });
    frmSelectFolder::getFolder(nullptr, "Destino", start);
    EXPECT_EQ(start, QString::fromStdString(stored.string()));
}

TEST_F(FrmSelectFolderTest, AcceptAnswersTheFolderShownAndStoresIt)
{
    const fs::path chosen = TestEnvironment::makeTempFolder("chosen");
    fs::create_directories(chosen / "sub");
    // The final separator is added on purpose, to open the dialog on a start folder written that
    // way.
    QString start = QString::fromStdString(chosen.string()) + "/";
    forms.expectDialog<frmSelectFolder>([&](frmSelectFolder& d) {
        EXPECT_EQ(d.windowTitle(), "Copiar a");
        // Moving through the tree changes the folder Accept answers.
        d.setDirPath(QString::fromStdString((chosen / "sub").string()));
        d.cmdOpen->click();
    });
    // The folder without its final separator.
    EXPECT_EQ(frmSelectFolder::getFolder(nullptr, "Copiar a", start), q(chosen / "sub"));
    EXPECT_EQ(settings.value("SelectFolder"), q(chosen / "sub"));
    // getFolder unloads the form itself, so the caption given here has no instance to survive in.
    EXPECT_FALSE(frmSelectFolder::isLoaded());

    // The next call with no start folder begins where this one ended, with the
    // designed caption back.
    QString next;
    forms.expectDialog<frmSelectFolder>([&](frmSelectFolder& d) {
        EXPECT_EQ(d.dirPath(), q(chosen / "sub"));
        EXPECT_EQ(d.windowTitle(), "Seleccione una carpeta");
        d.cmdOpen->click();
    });
    EXPECT_EQ(frmSelectFolder::getFolder(nullptr, "", next), q(chosen / "sub"));
}

TEST_F(FrmSelectFolderTest, ClosingByTheFrameAnswersNoFolder)
{
    const fs::path chosen = TestEnvironment::makeTempFolder("first");
    QString start = QString::fromStdString(chosen.string());
    // This accepted call leaves an answer behind that the second call could wrongly repeat.
    forms.expectDialog<frmSelectFolder>([](frmSelectFolder& d) { d.cmdOpen->click(); });
    EXPECT_EQ(frmSelectFolder::getFolder(nullptr, "", start), q(chosen));

    // Not the folder of the call before.
    forms.expectDialog<frmSelectFolder>([](frmSelectFolder& d) { d.close(); });
    EXPECT_EQ(frmSelectFolder::getFolder(nullptr, "", start), "");
}

TEST_F(FrmSelectFolderTest, TheButtonsStayInTheBottomRightCornerAfterAResize)
{
    QString start = QString::fromStdString(programFolder.string());
    forms.expectDialog<frmSelectFolder>([](frmSelectFolder& d) {
        // The window first shrinks and then grows, so controls left where an earlier size put them
        // would fail.
        const QSize sizes[] = {{420, 500}, {250, 300}, {900, 700}};
        for (const QSize& size : sizes) {
            d.resize(size);
            // Works in twips, 15 to a pixel, from the size the dialog really took, which may
            // differ from the one asked for.
            const int sw = d.width() * 15;
            const int sh = d.height() * 15;
            // Subtraction comes before the division, which cuts off the fraction. At 420 pixels
            // wide, 6300 - 975 - 100 = 5225 twips gives x 348; converting 975 and 100 to pixels
            // first would give 420 - 65 - 6 = 349.
            const int cancelLeft = sw - 975 - 100;
            const int top = sh - 375 - 100;
            EXPECT_EQ(d.CmdCancel->x(), cancelLeft / 15) << size.width();
            // Starts from cancelLeft in twips, not from the rounded x of the other button: (5225 -
            // 1095 - 200) / 15 = 262 at 420 pixels.
            EXPECT_EQ(d.cmdOpen->x(), (cancelLeft - 1095 - 200) / 15) << size.width();
            EXPECT_EQ(d.CmdCancel->y(), top / 15) << size.height();
            EXPECT_EQ(d.cmdOpen->y(), d.CmdCancel->y());
            EXPECT_EQ(d.Drive1->width(), d.width());
            EXPECT_EQ(d.Dir1->width(), d.width());
            // The folder tree ends 100 twips above the buttons.
            EXPECT_EQ(d.Dir1->y(), 360 / 15);
            // At 500 pixels high, top is 7500 - 375 - 100 = 7025, so the tree gets (7025 - 360 -
            // 100) / 15 = 437 pixels.
            EXPECT_EQ(d.Dir1->height(), (top - 360 - 100) / 15);
        }
        d.CmdCancel->click();
    });
    frmSelectFolder::getFolder(nullptr, "", start);
}

} // namespace
