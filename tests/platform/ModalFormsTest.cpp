/*
 * Tests how modal forms are run and how a script can stand in for the user. A test first creates
 * the script object and queues one driver per expected form; running a form through modalForms()
 * then hands it to the next driver, which reads or fills it and ends it. The checks cover the
 * result that comes back, forms opened from other forms, and the failures reported when script and
 * forms do not match.
 */
#include "platform/ModalForms.h"

#include "ScriptedModalForms.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A small form of the kind the program shows: a text field, OK and Cancel,
// and a show handler that fills the field, as forms do when they load.
class NameForm : public QDialog {
public:
    // The layout, field and buttons are children of the form, so Qt deletes them with it and no
    // destructor is needed.
    NameForm()
    {
        setWindowTitle("Nombre");
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layout->addWidget(edit);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
    QLineEdit* edit;
    QDialogButtonBox* buttons;

protected:
    void showEvent(QShowEvent* event) override
    {
        // Runs on each showing and replaces the field's text, so a value typed before the form is
        // shown would be lost.
        edit->setText("20");
        QDialog::showEvent(event);
    }
};

} // namespace

TEST(ModalForms, DriverFillsTheShownFormAndPressesItsButton)
{
    ScriptedModalForms forms;
    forms.expectDialog<NameForm>([](NameForm& form) {
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.edit->text(), "20"); // its show handler has run
        form.edit->setText("35");
        form.buttons->button(QDialogButtonBox::Ok)->click();
    });
    NameForm form;
    EXPECT_EQ(modalForms().runModal(form), QDialog::Accepted);
    // The form has closed but still exists, so its field can be read as a caller would read it.
    EXPECT_EQ(form.edit->text(), "35");
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(forms.shown.size(), 1u);
    EXPECT_EQ(forms.shown[0].title, "Nombre");
}

TEST(ModalForms, ResultIsWhatTheFormEndedWith)
{
    struct Case {
        int ending;
        int expected;
    };
    // Any number passed to done must come back unchanged, not just the two standard results.
    const Case cases[] = {{QDialog::Rejected, QDialog::Rejected}, {QDialog::Accepted, QDialog::Accepted}, {7, 7}};
    for (const auto& c : cases) {
        ScriptedModalForms forms;
        forms.expect([&](QDialog& d) { d.done(c.ending); });
        NameForm form;
        EXPECT_EQ(modalForms().runModal(form), c.expected) << c.ending;
    }
}

TEST(ModalForms, FormOpenedFromAFormIsDrivenNext)
{
    ScriptedModalForms forms;
    // Starts at -1, which is neither standard result, so an inner form that never ran would be
    // noticed.
    int inner = -1;
    forms.expect([&](QDialog& outer) {
        NameForm second;
        // The outer form is still open here. The inner one takes the next driver in the queue, the
        // rejecting one.
        inner = modalForms().runModal(second);
        outer.accept();
    });
    forms.expectReject();
    NameForm first;
    EXPECT_EQ(modalForms().runModal(first), QDialog::Accepted);
    EXPECT_EQ(inner, QDialog::Rejected);
    EXPECT_EQ(forms.shown.size(), 2u);
}

TEST(ModalForms, FormThatDeletesItselfOnCloseIsSafe)
{
    ScriptedModalForms forms;
    forms.expectAccept();
    // The form must come from new, since closing deletes it. Nothing may use or delete the pointer
    // after the run.
    auto* form = new NameForm;
    form->setAttribute(Qt::WA_DeleteOnClose);
    EXPECT_EQ(modalForms().runModal(*form), QDialog::Accepted);
}

TEST(ModalForms, UnscriptedFormFailsTheTestAndIsRejected)
{
    int result = -1;
    // Passes when the block produces exactly one non-fatal failure containing the given text; that
    // failure does not count against this test.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedModalForms forms;
            NameForm form;
            result = modalForms().runModal(form);
        },
        "unscripted modal dialog");
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST(ModalForms, FormLeftOpenFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedModalForms forms;
            forms.expect([](QDialog&) {});
            NameForm form;
            modalForms().runModal(form);
        },
        "left the dialog open");
}

TEST(ModalForms, QtServiceRefusesToWaitWhereNobodyCanAnswer)
{
    // The tests run offscreen: a form with no driver must not hang the run.
    NameForm form;
    // No script object exists in this test, so the service that would wait for a user is reached,
    // and it must throw before the form is shown for good.
    EXPECT_THROW(modalForms().runModal(form), std::logic_error);
    EXPECT_FALSE(form.isVisible());
}
