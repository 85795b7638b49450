#include "mainwindow/FrmInput.h"

#include "PromptAnswering.h"

#include "platform/StringTable.h"
#include "support/FakeSystemServices.h"
#include "support/QtPrinting.h"
#include "support/ScriptedModalForms.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

class FrmInputTest : public testing::Test {
protected:
    void TearDown() override
    {
        StringTable::g_langOffset = 0;
        frmInput::unload();
    }
    ScriptedModalForms forms;
};

TEST_F(FrmInputTest, SingleLinePromptShowsTheQuestionAndAnswersTheBox)
{
    QWidget owner;
    forms.expectDialog<frmInput>([&](frmInput& f) {
        EXPECT_EQ(f.windowTitle(), "Escala");
        EXPECT_EQ(f.lblTitle->text(), "Nuevo Valor");
        EXPECT_EQ(f.parentWidget(), &owner);
        EXPECT_TRUE(f.txtM->isHidden());
        EXPECT_FALSE(f.txt->isHidden());
        EXPECT_EQ(f.txt->text(), "120");
        EXPECT_EQ(f.txt->selectedText(), "120");
        EXPECT_TRUE(f.cmdAccept->isDefault());
        EXPECT_EQ(f.cmdAccept->text(), "Aceptar");
        EXPECT_EQ(f.cmdCancel->text(), "Cancelar");
        EXPECT_LT(f.height(), 100);
        typeKeys(f.txt, "75");
        pressKey(f.txt, Qt::Key_Return);
    });
    QString answer = frmInput::instance().showInput("Nuevo Valor", &owner, "Escala", "120", true, false);
    EXPECT_EQ(answer, "75");
    EXPECT_EQ(frmInput::instance().inputResult, "75");
    ASSERT_EQ(forms.shown.size(), 1u);
    EXPECT_EQ(forms.shown[0].result, QDialog::Accepted);
}

TEST_F(FrmInputTest, ButtonCaptionsFollowTheLanguage)
{
    StringTable::g_langOffset = 600;
    forms.expectDialog<frmInput>([](frmInput& f) {
        EXPECT_EQ(f.cmdAccept->text(), "Accept");
        EXPECT_EQ(f.cmdCancel->text(), "Cancel");
        f.cmdCancel->click();
    });
    frmInput::instance().showInput("Trail", nullptr, "Title", "", false, false);
}

TEST_F(FrmInputTest, NumericBoxKeepsOnlyTheDigitsTypedOrPasted)
{
    struct Case {
        bool numeric;
        const char* typed;
        const char* pasted;
        const char* answer;
    };
    const Case cases[] = {
        {true, "1a-2", "", "12"},   // letters and minus are dropped
        {true, "1a.-,2", "", "1"},  // and after a decimal mark, the digits too
        {true, "", "4x5 6", "456"}, // pasted letters and blanks are dropped too
        {true, "", "12,5", "12"},   // a pasted decimal as a typed one
        {true, "", "abc", ""},      // nothing of it is a digit: the box stays empty
        {false, "1a.-,2", "", "1a.-,2"}, {false, "", "4x5 6", "4x5 6"},
    };
    for (const auto& c : cases) {
        forms.expectDialog<frmInput>([&](frmInput& f) {
            typeKeys(f.txt, c.typed);
            if (*c.pasted) {
                QApplication::clipboard()->setText(c.pasted);
                f.txt->paste();
            }
            f.cmdAccept->click();
        });
        EXPECT_EQ(frmInput::instance().showInput("?", nullptr, "t", "", c.numeric, false), c.answer)
            << c.typed << " | " << c.pasted << " numeric " << c.numeric;
    }
}

TEST_F(FrmInputTest, NumberBoxAlsoKeepsThePointAndTheUserLocalesDecimalMark)
{
    struct Case {
        const char* separator;
        const char* typed;
        const char* answer;
    };
    const Case cases[] = {
        {",", "12,5", "12,5"}, {",", "7.5", "7.5"},   // either mark, as the answer is read
        {",", "1a-2 ;", "12"},                        // letters, signs and blanks are dropped
        {".", "12,5", "12,5"}, {".", "0.75", "0.75"}, // a comma is a decimal mark in a "." locale too
        {".", "97,5", "97,5"},
    };
    ScopedFakeSystemServices services;
    for (const auto& c : cases) {
        services.fake.separator = c.separator;
        forms.expectDialog<frmInput>([&](frmInput& f) {
            EXPECT_TRUE(f.numeric());
            EXPECT_TRUE(f.txtM->isHidden());
            typeKeys(f.txt, c.typed);
            f.cmdAccept->click();
        });
        EXPECT_EQ(frmInput::instance().showNumberInput("Minimo", nullptr, "Escala", "5"), c.answer)
            << c.typed << " with " << c.separator;
    }
    // The digits-only box of the next question lets no mark through again,
    // nor the digits after it.
    services.fake.separator = ",";
    forms.expectDialog<frmInput>([](frmInput& f) {
        typeKeys(f.txt, "7,5");
        f.cmdAccept->click();
    });
    EXPECT_EQ(frmInput::instance().showInput("?", nullptr, "t", "", true, false), "7");
}

// A character the box refuses is not lost without a word: a hint below the
// box, in the window's language, says what the box takes. The digits-only box
// still keeps whole numbers only.
TEST_F(FrmInputTest, ARefusedCharacterShowsAHintInTheWindowsLanguage)
{
    struct Case {
        int langOffset;
        bool decimals; // the number box, else the digits-only one
        const char* typed;
        const char* answer; // with a "1" typed on after a hint
        const char* hint;   // "" for none
    };
    const Case cases[] = {
        // The "1" typed on after a refused decimal mark is refused too.
        {0, false, "12,5", "12", "Solo se pueden escribir números enteros"},
        {300, false, "12.5", "12", "Só é possível digitar números inteiros"},
        {600, false, "x7", "71", "Only whole numbers can be typed here"},
        {600, false, "75", "75", ""}, // nothing refused, no hint
        {0, true, "7a", "71", "Solo se pueden escribir números, con coma o punto decimal"},
        {300, true, "-7", "71", "Só é possível digitar números, com vírgula ou ponto decimal"},
        {600, true, "97,5", "97,5", ""},
        {600, true, "9 7", "971", "Only numbers can be typed here, with a decimal point or comma"},
    };
    ScopedFakeSystemServices services;
    services.fake.separator = ".";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in " + std::to_string(c.langOffset));
        StringTable::g_langOffset = c.langOffset;
        forms.expectDialog<frmInput>([&](frmInput& f) {
            typeKeys(f.txt, c.typed);
            EXPECT_EQ(f.lblHint->text(), QString::fromUtf8(c.hint));
            EXPECT_EQ(f.lblHint->isVisible(), *c.hint != 0);
            if (*c.hint) {
                // Below the box, and still there after the keys typed on.
                const QPoint boxBottom = f.txt->mapToGlobal(QPoint(0, f.txt->height()));
                EXPECT_EQ(f.lblHint->pos(), boxBottom);
                typeKeys(f.txt, "1");
                QApplication::processEvents();
                EXPECT_TRUE(f.lblHint->isVisible());
            }
            f.cmdAccept->click();
        });
        const QString answer = c.decimals ? frmInput::instance().showNumberInput("?", nullptr, "t", "")
                                          : frmInput::instance().showInput("?", nullptr, "t", "", true, false);
        EXPECT_EQ(answer, QString::fromUtf8(c.answer));
        EXPECT_FALSE(frmInput::instance().lblHint->isVisible()) << "the hint outlived its prompt";
    }
    // A pasted text that loses characters says so too; a free text box refuses nothing.
    forms.expectDialog<frmInput>([](frmInput& f) {
        QApplication::clipboard()->setText("4x5");
        f.txt->paste();
        EXPECT_EQ(f.lblHint->text(), "Only whole numbers can be typed here");
        f.cmdAccept->click();
    });
    EXPECT_EQ(frmInput::instance().showInput("?", nullptr, "t", "", true, false), "45");
    forms.expectDialog<frmInput>([](frmInput& f) {
        typeKeys(f.txt, "a,b");
        EXPECT_TRUE(f.lblHint->text().isEmpty());
        EXPECT_FALSE(f.lblHint->isVisible());
        f.cmdAccept->click();
    });
    EXPECT_EQ(frmInput::instance().showInput("?", nullptr, "t", "", false, false), "a,b");
}

// "12,5" typed into a box of whole metres is twelve and a half metres, never
// 125: the digits typed after a refused decimal mark are refused with it, and
// each one shows the hint again, in each of the window's languages and with
// either mark.
TEST_F(FrmInputTest, DigitsTypedAfterARefusedDecimalMarkAreRefusedToo)
{
    struct Case {
        int langOffset;
        const char* separator; // the user locale's decimal mark
        const char* hint;
    };
    const Case cases[] = {
        {0, ",", "Solo se pueden escribir números enteros"},
        {300, ",", "Só é possível digitar números inteiros"},
        {600, ".", "Only whole numbers can be typed here"},
    };
    ScopedFakeSystemServices services;
    for (const auto& c : cases) {
        for (const char* mark : {",", "."}) {
            SCOPED_TRACE(std::string("12") + mark + "5 in " + std::to_string(c.langOffset));
            StringTable::g_langOffset = c.langOffset;
            services.fake.separator = c.separator;
            forms.expectDialog<frmInput>([&](frmInput& f) {
                // Over the selected default, as a user answers.
                typeKeys(f.txt, QStringLiteral("12") + mark);
                EXPECT_EQ(f.txt->text(), QString("12"));
                f.lblHint->hide();
                typeKeys(f.txt, "5");
                EXPECT_EQ(f.txt->text(), QString("12"));
                EXPECT_EQ(f.lblHint->text(), QString::fromUtf8(c.hint));
                EXPECT_TRUE(f.lblHint->isVisible()) << "the refused digit shows the hint again";
                f.cmdAccept->click();
            });
            EXPECT_EQ(frmInput::instance().showInput("?", nullptr, "t", "20", true, false), QString("12"));
        }
    }
}

// The digits are the user's again once the caret leaves the place where the
// mark was refused, or the text there is deleted; a letter is no decimal mark.
TEST_F(FrmInputTest, DigitsAreTakenAgainOnceTheRefusedMarksPlaceIsLeft)
{
    struct Case {
        const char* what;
        const char* before;
        std::function<void(QLineEdit*)> act;
        const char* after;
        const char* answer;
    };
    const Case cases[] = {
        {"typed on in its place", "12,", [](QLineEdit*) {}, "5", "12"},
        {"another mark in its place", "12,", [](QLineEdit*) {}, ".5", "12"},
        {"its digit deleted", "12,", [](QLineEdit* box) { pressKey(box, Qt::Key_Backspace); }, "5", "15"},
        {"the caret moved left", "12,", [](QLineEdit* box) { pressKey(box, Qt::Key_Left); }, "5", "152"},
        {"the caret moved home", "12,", [](QLineEdit* box) { pressKey(box, Qt::Key_Home); }, "5", "512"},
        {"typed over all of it", "12,", [](QLineEdit* box) { box->selectAll(); }, "5", "5"},
        {"a mark refused within the number", "125",
         [](QLineEdit* box) {
             pressKey(box, Qt::Key_Left);
             typeKeys(box, ",7");
             pressKey(box, Qt::Key_Delete);
         },
         "7", "127"},
        {"a letter", "1a", [](QLineEdit*) {}, "2", "12"},
    };
    for (const auto& c : cases) {
        forms.expectDialog<frmInput>([&](frmInput& f) {
            typeKeys(f.txt, c.before);
            c.act(f.txt);
            typeKeys(f.txt, c.after);
            f.cmdAccept->click();
        });
        EXPECT_EQ(frmInput::instance().showInput("?", nullptr, "t", "", true, false), QString(c.answer)) << c.what;
    }
}

TEST_F(FrmInputTest, NumericDefaultWithADecimalMarkStaysEditable)
{
    forms.expectDialog<frmInput>([](frmInput& f) {
        EXPECT_EQ(f.txt->text(), "12.5");
        pressKey(f.txt, Qt::Key_End);
        pressKey(f.txt, Qt::Key_Backspace);
        typeKeys(f.txt, "7x");
        EXPECT_EQ(f.txt->text(), "12.7");
        pressKey(f.txt, Qt::Key_Home);
        pressKey(f.txt, Qt::Key_Delete);
        typeKeys(f.txt, "-3");
        f.cmdAccept->click();
    });
    EXPECT_EQ(frmInput::instance().showInput("Minimo", nullptr, "Escala", "12.5", true, false), "32.7");
}

TEST_F(FrmInputTest, EveryWayOutButAcceptLeavesTheEmptyAnswer)
{
    const std::function<void(frmInput&)> ways[] = {
        [](frmInput& f) { f.cmdCancel->click(); },
        [](frmInput& f) { pressKey(f.txt, Qt::Key_Escape); },
        [](frmInput& f) { f.close(); }, // the window's close box
        [](frmInput& f) {               // an accepted empty box reads as Cancel
            f.txt->clear();
            f.cmdAccept->click();
        },
    };
    for (const auto& way : ways) {
        forms.expectDialog<frmInput>([&](frmInput& f) {
            typeKeys(f.txt, "9");
            way(f);
            EXPECT_FALSE(f.isVisible());
        });
        EXPECT_EQ(frmInput::instance().showInput("?", nullptr, "t", "5", true, false), "");
        EXPECT_EQ(frmInput::instance().inputResult, "");
    }
}

TEST_F(FrmInputTest, MultiLineBoxTakesEnterAsANewLineAndHasNoFilter)
{
    forms.expectDialog<frmInput>([](frmInput& f) {
        EXPECT_FALSE(f.txtM->isHidden());
        EXPECT_TRUE(f.txt->isHidden());
        EXPECT_FALSE(f.cmdAccept->isDefault());
        EXPECT_GT(f.height(), 150);
        EXPECT_EQ(f.txtM->textCursor().selectedText(), "Lote 1");
        f.txtM->moveCursor(QTextCursor::End);
        pressKey(f.txtM, Qt::Key_Return, "\r");
        EXPECT_TRUE(f.isVisible()) << "Enter must not answer a multi-line prompt";
        typeKeys(f.txtM, "a.5");
        f.cmdAccept->click();
    });
    QString answer = frmInput::instance().showInput("Descripción", nullptr, "Lote", "Lote 1", true, true);
    EXPECT_EQ(answer, "Lote 1\na.5");
}

TEST_F(FrmInputTest, EachPromptStartsFromTheDesign)
{
    forms.expectDialog<frmInput>([](frmInput& f) {
        typeKeys(f.txtM, "left over");
        f.cmdAccept->click();
    });
    frmInput::instance().showInput("one", nullptr, "t", "", false, true);
    forms.expectDialog<frmInput>([](frmInput& f) {
        EXPECT_TRUE(f.txtM->isHidden());
        EXPECT_EQ(f.txtM->toPlainText(), "");
        EXPECT_TRUE(f.cmdAccept->isDefault());
        EXPECT_LT(f.height(), 100);
        EXPECT_TRUE(f.numeric());
        f.cmdAccept->click();
    });
    EXPECT_EQ(frmInput::instance().showInput("two", nullptr, "t", "3", true, false), "3");
}

} // namespace
