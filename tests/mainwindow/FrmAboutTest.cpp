/*
 * Drives the about box with synthetic mouse and key events and checks its texts, its link colours
 * and what a clicked link opens. The fixture swaps the static urlOpener for one that only records
 * addresses, so no browser or mail program starts. Tests reach the one box through instance(),
 * which loads it with the version and language in force, so they set those first. TearDown unloads
 * the box, and the next test starts from a new one.
 */
#include "mainwindow/FrmAbout.h"

#include "platform/MapPicture.h"
#include "platform/StringTable.h"
#include "support/FakeShellOpen.h"
#include "support/ScriptedModalForms.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Blue is in the highest byte of these values, and 0x800000 is the 8388608 that linkColor() gives
// as decimal text.
constexpr long DarkBlue = 0x800000;
constexpr long BrightBlue = 0xFF0000;

// The colour comes from the label's palette, so nothing has to be shown or painted before it can
// be checked.
long colourOf(const QLabel* label)
{
    return MapPicture::fromQColor(label->palette().color(QPalette::WindowText));
}

// sendEvent delivers at once, so the box has reacted by the time this returns; the real pointer
// stays where it is.
void moveOver(QWidget* target, QPoint at = {2, 2})
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}

void click(QWidget* target)
{
    const QPointF at(2, 2);
    QMouseEvent down(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    // buttons() tells the state after the event, so the release carries no held button while the
    // press carries the left one.
    QMouseEvent up(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(target, &up);
}

class FrmAboutTest : public testing::Test {
protected:
    void SetUp() override
    {
        // urlOpener is static and the replacement captures this fixture, so the old one must be
        // back before the fixture is destroyed.
        savedOpener = frmAbout::urlOpener;
        frmAbout::urlOpener = [this](const QUrl& url) {
            opened << url.toString();
            return true;
        };
    }
    void TearDown() override
    {
        frmAbout::unload();
        frmAbout::urlOpener = savedOpener;
        QCoreApplication::setApplicationVersion(QString());
        StringTable::g_langOffset = 0;
    }
    std::function<bool(const QUrl&)> savedOpener;
    QStringList opened;
};

TEST_F(FrmAboutTest, LoadingFillsTheBox)
{
    // Each part of the version is shown as a number: 2.06.029 loses its leading zeros and reads
    // 2.6.29.
    QCoreApplication::setApplicationVersion("2.06.029");
    frmAbout& box = frmAbout::instance();
    EXPECT_EQ(box.windowTitle(), "Acerca de Fieldora");
    EXPECT_EQ(box.lblVersion->text(), "Versión 2.6.29");
    EXPECT_EQ(box.lblTitle->text(), "Fieldora");
    EXPECT_EQ(box.lblprogramer->text(), "Aplicación Desarrollada por:");
    EXPECT_EQ(box.cmdOK->text(), "Aceptar");
    // The box is never shown here, so isVisible() would be false for every label; isHidden() still
    // tells which ones were hidden on purpose.
    EXPECT_TRUE(box.LabelLnk[0]->isHidden());
    EXPECT_TRUE(box.LabelYo->isHidden());
    EXPECT_TRUE(box.lblprogramer->isHidden());
    EXPECT_FALSE(box.LabelLnk[1]->isHidden());
    EXPECT_FALSE(box.LabelLnk[2]->isHidden());
    EXPECT_TRUE(box.LabelLnk[2]->text().contains('@'));
    EXPECT_FALSE(box.Label1->text().isEmpty());
    EXPECT_TRUE(box.lblTel->text().isEmpty()); // no telephone line to show yet
    EXPECT_EQ(box.LabelLnk[2]->y(), 100);      // 1500 twips
    EXPECT_EQ(box.linkColor(), "8388608");
    EXPECT_EQ(box.hoverLink(), -1);
    for (QLabel* link : box.LabelLnk)
        EXPECT_EQ(colourOf(link), DarkBlue);
}

TEST_F(FrmAboutTest, TextsFollowTheLanguage)
{
    // Offset 600 selects the English texts, and 0, which TearDown puts back, the Spanish ones.
    StringTable::g_langOffset = 600;
    QCoreApplication::setApplicationVersion("1.0.0");
    frmAbout& box = frmAbout::instance();
    EXPECT_EQ(box.windowTitle(), "About Fieldora");
    EXPECT_EQ(box.lblVersion->text(), "Version 1.0.0");
    EXPECT_EQ(box.cmdOK->text(), "Accept");
}

TEST_F(FrmAboutTest, LinksOpenTheMailProgramOrTheAddressInLowerCase)
{
    struct Case {
        const char* caption;
        const char* opened;
    };
    const Case cases[] = {
        {"Ventas@Fieldora.ORG", "mailto:Ventas@Fieldora.ORG"},
        {"WWW.Fieldora.ORG/Soporte", "http://www.fieldora.org/soporte"},
        {"https://Fieldora.org", "https://fieldora.org"},
    };
    frmAbout& box = frmAbout::instance();
    for (const auto& c : cases) {
        // Emptied each round, so that the comparison also proves that one click opens exactly one
        // address.
        opened.clear();
        box.LabelLnk[1]->setText(c.caption);
        click(box.LabelLnk[1]);
        EXPECT_EQ(opened, QStringList{c.opened}) << c.caption;
    }
}

TEST_F(FrmAboutTest, LocalDocumentsGoThroughTheDesktopsFileOpener)
{
    FakeShellOpen shell;
    EXPECT_EQ(frmAbout::instance().run("/tmp/Manual.pdf"), 1);
    EXPECT_EQ(shell.opened, QStringList{"/tmp/Manual.pdf"});
    EXPECT_TRUE(opened.isEmpty());
    // A refusal by the desktop has to come back from run() as 0.
    shell.answer = false;
    EXPECT_EQ(frmAbout::instance().run("/tmp/Manual.pdf"), 0);
}

TEST_F(FrmAboutTest, HoverHighlightsOneLinkUntilThePointerLeaves)
{
    frmAbout& box = frmAbout::instance();
    moveOver(box.LabelLnk[1]);
    EXPECT_EQ(box.hoverLink(), 1);
    EXPECT_EQ(colourOf(box.LabelLnk[1]), BrightBlue);
    EXPECT_EQ(colourOf(box.LabelLnk[2]), DarkBlue);
    moveOver(box.LabelLnk[2]);
    EXPECT_EQ(box.hoverLink(), 2);
    EXPECT_EQ(colourOf(box.LabelLnk[1]), DarkBlue);
    EXPECT_EQ(colourOf(box.LabelLnk[2]), BrightBlue);
    // Sent to the box itself, so it is the box's own handling of the move that clears the
    // highlight.
    moveOver(&box, {box.width() - 3, box.height() - 3});
    EXPECT_EQ(box.hoverLink(), -1);
    for (QLabel* link : box.LabelLnk)
        EXPECT_EQ(colourOf(link), DarkBlue);
}

TEST_F(FrmAboutTest, OkEscAndTheFrameCloseAndUnloadTheBox)
{
    const std::function<void(frmAbout&)> ways[] = {
        [](frmAbout& box) { box.cmdOK->click(); },
        [](frmAbout& box) {
            // Goes to the box and not to cmdOK, unlike the click above.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(&box, &enter);
        },
        [](frmAbout& box) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&box, &esc);
        },
        [](frmAbout& box) { box.close(); },
    };
    QWidget mainWindow;
    for (const auto& way : ways) {
        ScriptedModalForms forms;
        // Scripted before showAbout, which runs the box modally and returns only once the script
        // has closed it.
        forms.expectDialog<frmAbout>([&](frmAbout& box) {
            EXPECT_EQ(box.parentWidget(), &mainWindow);
            way(box);
            EXPECT_FALSE(box.isVisible());
        });
        frmAbout::showAbout(&mainWindow);
        EXPECT_FALSE(frmAbout::isLoaded());
    }
}

} // namespace
