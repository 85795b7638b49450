/*
 * Checks the dialog that asks for a dose, either as a row of a colour scale's legend or typed by
 * hand. A test builds a scale, queues a lambda with expectDialog and calls ask(), which runs
 * frmSelectDosis::getDosis; the lambda then plays the user on the form and ends by closing it.
 * Expected messages are queued in the same way, before the click that raises them. The form is
 * reached through static functions and can outlive a call, so the fixture unloads it after each
 * test.
 */
#include "mainwindow/FrmSelectDosis.h"

#include "FakeSystemServices.h"
#include "ScriptedMessageSink.h"
#include "ScriptedModalForms.h"

#include "mainwindow/ColorScaleViewer.h"
#include "model/numbers/SetList.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The focus reaching a control, as a click or Tab would bring it.
void giveFocus(QWidget* w)
{
    // sendEvent runs the focus handlers before it returns, so the radio buttons can be checked on
    // the next line without the window holding the real keyboard focus.
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(w, &in);
}

struct Answer {
    float dose = -1;
    bool ok = false;
};

class FrmSelectDosisTest : public testing::Test {
protected:
    void TearDown() override { frmSelectDosis::unload(); }

    // Six classes of 20 over 0 to 120: middles 10, 30, ... 110.
    static ColorScalePtr rangeScale()
    {
        auto scale = std::make_shared<ColorScale>();
        scale->calcRanges(0, 120, false);
        return scale;
    }

    // One class per dose.
    static ColorScalePtr doseScale()
    {
        auto set = std::make_shared<SetList>();
        for (double d : {0.0, 100.0, 150.0})
            set->addDosis(d);
        auto scale = std::make_shared<ColorScale>();
        scale->loadFromSetList(set, 0);
        return scale;
    }

    // getDosis writes its result through the last two arguments. A start with ok already true
    // shows whether a refusal really sets it to false, which the default could not tell.
    Answer ask(const ColorScalePtr& scale, float current, Answer start = {})
    {
        Answer a = start;
        frmSelectDosis::getDosis(scale, current, &owner, a.dose, a.ok);
        return a;
    }

    QWidget owner;
    ScopedFakeSystemServices services;
    ScriptedMessageSink messages;
    ScriptedModalForms forms;
};

TEST_F(FrmSelectDosisTest, OkAtOnceGivesTheMiddleOfTheClassOfTheCurrentDose)
{
    struct Case {
        bool ranges;
        float current;
        float dose;
    };
    // The answer is the middle of the class found, not the current dose: 27.5 lies in 20 to 40 and
    // gives 30. A limit shared by two classes belongs to the lower one, so 20 gives 10. Between
    // single doses the next higher is taken, so 40 gives 100.
    const Case cases[] = {
        {true, 30, 30},    {true, 20, 10}, {true, 27.5f, 30}, {true, 500, 110}, // above every class: the last
        {true, -5, 10},                                                         // below every class: the first
        {false, 150, 150},                                                      // a one-value class is its own dose
        {false, 40, 100},
    };
    for (const Case& c : cases) {
        forms.expectDialog<frmSelectDosis>([&](frmSelectDosis& f) {
            EXPECT_EQ(f.windowTitle(), "Seleccione la dosis");
            EXPECT_EQ(f.parentWidget(), &owner);
            EXPECT_TRUE(f.rbExistent->isChecked());
            EXPECT_TRUE(f.rbExistent->isEnabled());
            EXPECT_TRUE(f.txtNewDosis->text().isEmpty());
            EXPECT_FALSE(f.viewer->clearSelection);
            EXPECT_TRUE(f.viewer->onlySelection);
            f.cmdOk->click();
        });
        const Answer a = ask(c.ranges ? rangeScale() : doseScale(), c.current);
        EXPECT_TRUE(a.ok) << c.current;
        EXPECT_FLOAT_EQ(a.dose, c.dose) << c.current;
    }
    EXPECT_FALSE(frmSelectDosis::isLoaded());
}

TEST_F(FrmSelectDosisTest, WithoutAScaleOnlyATypedDoseIsOffered)
{
    struct Case {
        float current;
        const char* shown;
    };
    // What the box proposes reads back as itself, also where the user's
    // decimal mark is a comma.
    for (const char* separator : {".", ","}) {
        services.fake.separator = separator;
        // Zero and positive numbers get a blank where the minus sign would stand. The box shows a
        // point under both separators, so OK must still read 0.75 as 0.75 when the user's mark is
        // a comma.
        for (const Case& c : {Case{12.5f, " 12.5"}, Case{0.75f, " 0.75"}, Case{-3, "-3"}, Case{0, " 0"}}) {
            forms.expectDialog<frmSelectDosis>([&](frmSelectDosis& f) {
                EXPECT_TRUE(f.rbManual->isChecked());
                EXPECT_FALSE(f.rbExistent->isEnabled());
                EXPECT_EQ(f.txtNewDosis->text(), c.shown);
                f.cmdOk->click();
            });
            const Answer a = ask(nullptr, c.current);
            EXPECT_TRUE(a.ok);
            EXPECT_FLOAT_EQ(a.dose, c.current) << c.shown << " with " << separator;
        }
    }
}

TEST_F(FrmSelectDosisTest, TypedDoseIsReadWithAPointACommaOrTheUserLocalesDecimalMark)
{
    struct Case {
        const char* separator;
        const char* typed;
        bool numeric;
        float dose;
    };
    // Blanks around the number are ignored, but text after it or a second mark makes it invalid.
    // 1e60 is well formed but beyond the range of a float, about 3.4e38, and counts as not
    // numeric. The dose of a refused row is not compared.
    const Case cases[] = {
        {",", "12,5", true, 12.5f},
        {".", "12.5", true, 12.5f},
        {".", "  75  ", true, 75},
        {".", "-4", true, -4},
        {".", "", false, 0},
        {".", "abc", false, 0},
        {",", "12,5kg", false, 0},
        {".", "1e60", false, 0},
        {",", "125", true, 125},
        // a dose has no thousands marks: "." is a decimal mark beside the user's
        {",", "12.5", true, 12.5f},
        {",", "0.75", true, 0.75f},
        {",", "1.234,5", false, 0},
        // and a comma is one in a "." locale too
        {".", "12,5", true, 12.5f},
        {".", " 97,5 ", true, 97.5f},
        {".", "1,234.5", false, 0},
    };
    for (const Case& c : cases) {
        services.fake.separator = c.separator;
        forms.expectDialog<frmSelectDosis>([&](frmSelectDosis& f) {
            // With a scale the form opens on the legend option. Without this focus OK would answer
            // 30 from the legend and ignore the text.
            giveFocus(f.txtNewDosis);
            f.txtNewDosis->setText(QString::fromLatin1(c.typed));
            if (!c.numeric) {
                messages.expect(MessageAnswer::Ok, "La dosis debe ser un valor numérico");
                f.cmdOk->click();
                EXPECT_TRUE(f.isVisible()) << c.typed;
                if (messages.shown.empty())
                    ADD_FAILURE() << "no message for " << c.typed;
                else
                    EXPECT_EQ(messages.shown.back().icon, MessageIcon::Exclamation);
                // The refusal leaves the dialog open, so it has to be cancelled before ask() can
                // return.
                f.CmdCancel->click();
                return;
            }
            f.cmdOk->click();
        });
        const Answer a = ask(rangeScale(), 30);
        EXPECT_EQ(a.ok, c.numeric) << c.typed;
        if (c.numeric) {
            EXPECT_FLOAT_EQ(a.dose, c.dose) << c.typed;
        }
    }
}

TEST_F(FrmSelectDosisTest, TheOptionFollowsTheFocusAndOkTakesTheOneSelected)
{
    // The 88 stays in the box, but the last focus went to the legend, so OK answers 70, the middle
    // of 60 to 80.
    forms.expectDialog<frmSelectDosis>([](frmSelectDosis& f) {
        f.txtNewDosis->setText("88");
        giveFocus(f.txtNewDosis);
        EXPECT_TRUE(f.rbManual->isChecked());
        giveFocus(f.viewer->pic);
        EXPECT_TRUE(f.rbExistent->isChecked());
        EXPECT_FALSE(f.rbManual->isChecked());
        f.cmdOk->click();
    });
    Answer a = ask(rangeScale(), 70);
    EXPECT_TRUE(a.ok);
    EXPECT_FLOAT_EQ(a.dose, 70);

    // The same focus events in the other order: the box has the focus last, so OK reads 88.
    forms.expectDialog<frmSelectDosis>([](frmSelectDosis& f) {
        giveFocus(f.viewer->pic);
        giveFocus(f.txtNewDosis);
        f.txtNewDosis->setText("88");
        f.cmdOk->click();
    });
    a = ask(rangeScale(), 70);
    EXPECT_TRUE(a.ok);
    EXPECT_FLOAT_EQ(a.dose, 88);
}

TEST_F(FrmSelectDosisTest, NoLegendRowSelectedAsksForOne)
{
    // Kept in a variable because the lambda must change the very object the dialog is showing.
    const ColorScalePtr scale = rangeScale();
    forms.expectDialog<frmSelectDosis>([&](frmSelectDosis& f) {
        // Any change of the scale drops the legend's selection.
        scale->setClassColor(0, 255);
        ASSERT_EQ(f.viewer->selectedClase(), nullptr);
        messages.expect(MessageAnswer::Ok, "Debe seleccionar una dosis");
        f.cmdOk->click();
        EXPECT_TRUE(f.isVisible());
        f.CmdCancel->click();
    });
    EXPECT_FALSE(ask(scale, 30).ok);
}

TEST_F(FrmSelectDosisTest, CancelAndTheTitleBarAnswerNotAcceptedEachCallAfresh)
{
    forms.expectDialog<frmSelectDosis>([](frmSelectDosis& f) { f.cmdOk->click(); });
    // Accepted on purpose: first is the start of the next two calls, so ok is true on entry and
    // the dialog has to clear it.
    const Answer first = ask(rangeScale(), 50);
    ASSERT_TRUE(first.ok);

    forms.expectDialog<frmSelectDosis>([](frmSelectDosis& f) {
        f.txtNewDosis->setText("5");
        f.CmdCancel->click();
    });
    EXPECT_FALSE(ask(rangeScale(), 50, first).ok);

    // The next call starts with an empty box and the row of its own dose.
    forms.expectDialog<frmSelectDosis>([](frmSelectDosis& f) {
        EXPECT_TRUE(f.txtNewDosis->text().isEmpty());
        ASSERT_NE(f.viewer->selectedClase(), nullptr);
        EXPECT_DOUBLE_EQ(f.viewer->selectedClase()->Min, 100);
        // Closing the window without any command button must count as a refusal too.
        f.close();
    });
    EXPECT_FALSE(ask(rangeScale(), 105, first).ok);
}

} // namespace

TEST_F(FrmSelectDosisTest, TheHighlightLiesOnTheRowOfTheCurrentDoseScrolledIntoView)
{
    // More doses than the legend shows at once: the current one's row is scrolled to.
    auto set = std::make_shared<SetList>();
    for (int d = 5; d <= 90; d += 5)
        set->addDosis(d);
    auto scale = std::make_shared<ColorScale>();
    scale->loadFromSetList(set, 0);
    forms.expectDialog<frmSelectDosis>([&](frmSelectDosis& f) {
        ASSERT_NE(f.viewer->selectedClase(), nullptr);
        ASSERT_FLOAT_EQ(f.viewer->selectedClase()->Min, 90);
        ASSERT_TRUE(f.viewer->selector->isVisible());
        const QRect highlight = f.viewer->selector->geometry();
        // geometry() is in the coordinates of the selector's parent and is used here as a position
        // in pic, so both must share one origin. A row left out of view would put the centre
        // outside pic's rectangle.
        EXPECT_TRUE(f.viewer->pic->rect().contains(highlight.center()));
        // A click in the middle of the highlight picks the row it frames.
        const QPoint at = highlight.center();
        QMouseEvent press(QEvent::MouseButtonPress, at, f.viewer->pic->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(f.viewer->pic, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, f.viewer->pic->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(f.viewer->pic, &release);
        ASSERT_NE(f.viewer->selectedClase(), nullptr);
        // The row was selected before the click as well; a highlight drawn one row off would now
        // select another dose.
        EXPECT_FLOAT_EQ(f.viewer->selectedClase()->Min, 90);
        f.cmdOk->click();
    });
    const Answer a = ask(scale, 90);
    EXPECT_TRUE(a.ok);
    EXPECT_FLOAT_EQ(a.dose, 90);
}
