/*
 * Drives message boxes without a user and checks the answers that come back. Because show()
 * returns only once the box is closed, each test first scripts the closing with ScriptedModalForms
 * and then calls show(). Looks and texts are checked on the box from buildBox(), which is never
 * run. The last test goes through the global message sink instead of calling the box directly.
 */
#include "platform/QtMessageBox.h"

#include "ScriptedModalForms.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <gtest/gtest.h>

namespace {

// Presses one standard button of the box, as the user would.
void press(ScriptedModalForms& forms, QMessageBox::StandardButton which)
{
    // The lambda runs later, when the box is open, so it copies the button value; by then press()
    // has returned.
    forms.expectDialog<QMessageBox>([which](QMessageBox& box) {
        QAbstractButton* button = box.button(which);
        // A button missing from the box gives a null pointer, which has to stop the handler before
        // the click.
        ASSERT_NE(button, nullptr);
        button->click();
    });
}

} // namespace

TEST(QtMessageBox, AnswerIsTheButtonPressed)
{
    struct Case {
        MessageButtons buttons;
        QMessageBox::StandardButton pressed;
        MessageAnswer answer;
    };
    const Case cases[] = {
        {MessageButtons::Ok, QMessageBox::Ok, MessageAnswer::Ok},
        {MessageButtons::YesNo, QMessageBox::Yes, MessageAnswer::Yes},
        {MessageButtons::YesNo, QMessageBox::No, MessageAnswer::No},
        {MessageButtons::YesNoCancel, QMessageBox::Yes, MessageAnswer::Yes},
        {MessageButtons::YesNoCancel, QMessageBox::No, MessageAnswer::No},
        {MessageButtons::YesNoCancel, QMessageBox::Cancel, MessageAnswer::Cancel},
    };
    QtMessageBox box;
    for (const auto& c : cases) {
        // A new script for each case keeps one case's expected dialog from carrying over to the
        // next.
        ScriptedModalForms forms;
        press(forms, c.pressed);
        EXPECT_EQ(box.show("¿Desea continuar?", c.buttons, MessageIcon::Information), c.answer)
            << int(c.buttons) << " " << c.pressed;
    }
}

TEST(QtMessageBox, ClosedWithoutAButtonAnswersTheWayOut)
{
    struct Case {
        MessageButtons buttons;
        MessageAnswer answer;
    };
    // The way out is the most cautious answer on offer: Cancel where there is one, otherwise No,
    // and Ok when that is the only button.
    const Case cases[] = {{MessageButtons::Ok, MessageAnswer::Ok},
                          {MessageButtons::YesNo, MessageAnswer::No},
                          {MessageButtons::YesNoCancel, MessageAnswer::Cancel}};
    QtMessageBox box;
    for (const auto& c : cases) {
        ScriptedModalForms forms;
        forms.expectReject();
        EXPECT_EQ(box.show("texto", c.buttons, MessageIcon::None), c.answer) << int(c.buttons);
    }
}

TEST(QtMessageBox, BoxShowsButtonsIconAndTitle)
{
    struct Case {
        MessageButtons buttons;
        MessageIcon icon;
        const char* title;
        QMessageBox::StandardButtons qtButtons;
        QMessageBox::Icon qtIcon;
        const char* shownTitle;
    };
    // An empty title must show as "Fieldora", while a given one such as "Error" is shown
    // unchanged. Exclamation maps to Qt's Warning icon, and None to no icon.
    const Case cases[] = {
        {MessageButtons::Ok, MessageIcon::Exclamation, "", QMessageBox::Ok, QMessageBox::Warning, "Fieldora"},
        {MessageButtons::YesNo, MessageIcon::Information, "", QMessageBox::Yes | QMessageBox::No,
         QMessageBox::Information, "Fieldora"},
        {MessageButtons::YesNoCancel, MessageIcon::None, "Error",
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoIcon, "Error"},
    };
    for (const auto& c : cases) {
        auto box = QtMessageBox::buildBox("x", c.buttons, c.icon, c.title, nullptr);
        EXPECT_EQ(box->standardButtons(), c.qtButtons);
        EXPECT_EQ(box->icon(), c.qtIcon);
        EXPECT_EQ(box->windowTitle(), c.shownTitle);
    }
}

TEST(QtMessageBox, TextIsShownAsItStandsWithItsLineBreaks)
{
    // The Windows line break must become a single line feed. Plain text format matters here, since
    // a rich text box would take <Google Earth> for a tag and not show it.
    auto box = QtMessageBox::buildBox("Desea abrir el archivo exportado?\r\nDebe tener <Google Earth> instalado.",
                                      MessageButtons::YesNo, MessageIcon::Information, "", nullptr);
    EXPECT_EQ(box->text(), "Desea abrir el archivo exportado?\nDebe tener <Google Earth> instalado.");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
}

TEST(QtMessageBox, ServesTheModelThroughTheMessageSink)
{
    QtMessageBox box;
    setMessageSink(&box);
    ScriptedModalForms forms;
    press(forms, QMessageBox::No);
    EXPECT_EQ(messageSink().show("¿Borrar?", MessageButtons::YesNo, MessageIcon::Question), MessageAnswer::No);
    // The sink is a global pointer to a box on this test's stack, so it has to be cleared before
    // the test returns.
    setMessageSink(nullptr);
}
