/*
 * Runs the frmPropEdit dialog through scripted clicks and checks which rows end up in the
 * FileProperties object handed to it. A test builds a summary, queues a handler with
 * forms.expectDialog and then calls loadProperties; the handler clicks and types while the dialog
 * is open and leaves by Accept or Cancel. Checks inside the handler look at the dialog's list and
 * boxes, checks after the call at the summary. Answers to the dialog's questions are queued in
 * messages before the click that asks. The dialog is a shared instance, which the fixture unloads
 * after each test.
 */
#include "ScriptedMessageSink.h"
#include "ScriptedModalForms.h"
#include "TestEnvironment.h"

#include "editors/EditorsWiring.h"
#include "editors/FrmPropEdit.h"
#include "model/files/FileFormats.h"
#include "model/files/FileProperties.h"
#include "platform/StringTable.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Plain nested vectors let one EXPECT_EQ compare the count, order and texts of all rows together.
Rows rowsOf(const FileProperties& props)
{
    Rows rows;
    for (int i = 0; i < props.count(); ++i)
        rows.push_back({props.property(i), props.value_(i), props.unit_(i)});
    return rows;
}

// Each row needs its three texts, name, value and unit, as r[0] to r[2] are read unchecked; an
// empty unit still has to be given as "".
FileProperties summary(const Rows& rows)
{
    FileProperties props;
    for (const auto& r : rows)
        props.addProperty(r[0], r[1], r[2]);
    return props;
}

// Takes the rows from the open dialog, not from the summary, which keeps its old rows until
// Accept. The shape is that of rowsOf, so both compare with threeRows.
Rows listRows(frmPropEdit& d)
{
    Rows rows;
    for (const auto& r : d.rows())
        rows.push_back({r.name.toStdString(), r.value.toStdString(), r.unit.toStdString()});
    return rows;
}

// A click on row i (from 0): it becomes the current, highlighted row.
void clickRow(frmPropEdit& d, int i)
{
    // setCurrentItem emits no click signal, so the click handler has to be called by hand after
    // it.
    d.DataList->setCurrentItem(d.DataList->topLevelItem(i));
    d.DataList_Click();
}

// The rows differ in every column, so a lost, swapped or mixed row shows in a comparison.
const Rows threeRows = {{"Area:", "12.5", "Has"}, {"Dosis:", "80", "Kg/Ha"}, {"Tiempo:", "3", "h"}};

class FrmPropEditTest : public ::testing::Test {
protected:
    // The language offset is global and could be left changed by another test; the captions and
    // questions checked below are the Spanish ones.
    void SetUp() override { StringTable::g_langOffset = 0; }
    void TearDown() override { frmPropEdit::unload(); }

    // Opens the editor on props, lets act work on it, and leaves with Accept.
    void editAndAccept(FileProperties& props, const std::function<void(frmPropEdit&)>& act)
    {
        // act is captured by reference, which holds because the handler runs inside
        // loadProperties, before this method returns.
        forms.expectDialog<frmPropEdit>([&](frmPropEdit& d) {
            act(d);
            d.cmdAcept->click();
        });
        frmPropEdit::instance().loadProperties(props);
    }

    ScriptedModalForms forms;
    ScriptedMessageSink messages;
};

TEST_F(FrmPropEditTest, AcceptRefillsTheSummaryInTheListsOrder)
{
    struct Case {
        const char* what;
        std::function<void(frmPropEdit&)> act;
        Rows expected;
    };
    const Case cases[] = {
        {"row 2 up",
         [](frmPropEdit& d) {
             // Indexes count from 0, case names from 1: row 2 is index 1.
             clickRow(d, 1);
             d.cmdUp->click();
         },
         {threeRows[1], threeRows[0], threeRows[2]}},
        {"row 1 down twice",
         [](frmPropEdit& d) {
             // One click serves both moves, so the row must stay highlighted after the first:
             // Area, Dosis, Tiempo becomes Dosis, Area, Tiempo and then Dosis, Tiempo, Area.
             clickRow(d, 0);
             d.cmdDown->click();
             d.cmdDown->click();
         },
         {threeRows[1], threeRows[2], threeRows[0]}},
        {"add before the selected row",
         [](frmPropEdit& d) {
             clickRow(d, 1);
             d.cmdAdd->click();
         },
         {threeRows[0], {"", "", ""}, threeRows[1], threeRows[2]}},
        {"add with no row highlighted appends",
         [](frmPropEdit& d) { d.cmdAdd->click(); },
         {threeRows[0], threeRows[1], threeRows[2], {"", "", ""}}},
        {"typing edits the current row, trimmed",
         [](frmPropEdit& d) {
             clickRow(d, 2);
             // No button is pressed: the text has to reach the row by itself. setText emits
             // textChanged but not textEdited.
             d.txtCampo2->setText("  4 ");
         },
         {threeRows[0], threeRows[1], {"Tiempo:", "4", "h"}}},
        // The new row is not current: typing goes on changing the row clicked before.
        {"typing after add changes the old current row",
         [](frmPropEdit& d) {
             clickRow(d, 0);
             d.cmdAdd->click();
             d.txtCampo3->setText("m2");
         },
         {{"", "", ""}, {"Area:", "12.5", "m2"}, threeRows[1], threeRows[2]}},
    };
    for (const Case& c : cases) {
        // Accept refills props, so each case needs a fresh summary.
        FileProperties props = summary(threeRows);
        editAndAccept(props, c.act);
        EXPECT_EQ(rowsOf(props), c.expected) << c.what;
    }
}

// A summary read from a code page 1252 file shows its accents and keeps them
// through an Accept that changed another row.
TEST_F(FrmPropEditTest, AcceptKeepsTheAccentsOfAFileInTheCodePage)
{
    const auto folder = TestEnvironment::makeTempFolder("accents");
    // In code page 1252 the byte ED is an accented i, F1 an n with tilde and 80 the euro sign. The
    // letter a after F1 is written \x61 because a plain a would be read as another hex digit of
    // the escape.
    TestEnvironment::writeFile(folder / "Wrk1.txt",
                               "\"Pa\xEDs:\",\"Espa\xF1\x61\",\"\x80\"\r\n\"Area:\",\"12.5\",\"Has\"\r\n");
    FileProperties props;
    fileFormats::loadWrkProperties((folder / "Wrk1.txt").string(), props);
    editAndAccept(props, [](frmPropEdit& d) {
        EXPECT_EQ(d.DataList->topLevelItem(0)->text(1), QString::fromUtf8("Espa\xC3\xB1\x61"));
        clickRow(d, 1);
        d.txtCampo2->setText("14");
    });
    // The loaded texts are UTF-8 in memory, so the single byte 80 is now the three bytes E2 82 AC.
    // The parentheses around Rows keep the macro from splitting its arguments at the commas inside
    // the braces.
    EXPECT_EQ(rowsOf(props), (Rows{{"Pa\xC3\xADs:", "Espa\xC3\xB1\x61", "\xE2\x82\xAC"}, {"Area:", "14", "Has"}}));
}

TEST_F(FrmPropEditTest, MovesPastTheEndsChangeNothingAndSetNoMark)
{
    FileProperties props = summary(threeRows);
    editAndAccept(props, [](frmPropEdit& d) {
        clickRow(d, 0);
        d.cmdUp->click();
        clickRow(d, 2);
        d.cmdDown->click();
        // Accept would write back the same rows if the mark were set by mistake, so the summary
        // alone could not show it.
        EXPECT_FALSE(d.changed());
        EXPECT_EQ(listRows(d), threeRows);
    });
    EXPECT_EQ(rowsOf(props), threeRows);
}

TEST_F(FrmPropEditTest, RemoveAsksAndOnlyYesRemoves)
{
    const MessageAnswer answers[] = {MessageAnswer::No, MessageAnswer::Cancel, MessageAnswer::Yes};
    for (MessageAnswer answer : answers) {
        FileProperties props = summary(threeRows);
        // Queued anew in each round, before the click on cmdQuit that asks the question.
        messages.expect(answer, "Seguro que desea eliminar los campos seleccionados?");
        editAndAccept(props, [&](frmPropEdit& d) {
            clickRow(d, 1);
            d.cmdQuit->click();
            if (answer == MessageAnswer::Yes) {
                // No row is current afterwards and the boxes are empty.
                EXPECT_EQ(d.DataList->currentItem(), nullptr);
                EXPECT_EQ(d.txtCampo1->text(), "");
                EXPECT_EQ(d.txtCampo2->text(), "");
            } else {
                EXPECT_FALSE(d.changed());
            }
        });
        EXPECT_EQ(rowsOf(props), (answer == MessageAnswer::Yes ? Rows{threeRows[0], threeRows[2]} : threeRows));
        // shown is not cleared between rounds, so the last entry is this round's question.
        EXPECT_EQ(messages.shown.back().buttons, MessageButtons::YesNoCancel);
        EXPECT_EQ(messages.shown.back().icon, MessageIcon::Exclamation);
    }
}

TEST_F(FrmPropEditTest, RemovingEveryRowLeavesTheSummaryEmpty)
{
    FileProperties props = summary(threeRows);
    for (int i = 0; i < 3; ++i)
        messages.expect(MessageAnswer::Yes);
    editAndAccept(props, [](frmPropEdit& d) {
        for (int i = 0; i < 3; ++i) {
            // The remaining rows move up, so index 0 is Area, then Dosis, then Tiempo. A new click
            // is needed each time, since a removal leaves no row current.
            clickRow(d, 0);
            d.cmdQuit->click();
        }
    });
    EXPECT_EQ(props.count(), 0);
}

TEST_F(FrmPropEditTest, OpeningShowsTheFirstRowWithoutHighlightingIt)
{
    FileProperties props = summary(threeRows);
    forms.expectDialog<frmPropEdit>([](frmPropEdit& d) {
        EXPECT_EQ(d.windowTitle(), "Editar Resumen");
        EXPECT_TRUE(d.cmdChange->isHidden());
        EXPECT_EQ(d.txtCampo1->text(), "Area:");
        EXPECT_EQ(d.txtCampo2->text(), "12.5");
        EXPECT_EQ(d.txtCampo3->text(), "Has");
        // Not shown as selected: Up acts on nothing.
        d.cmdUp->click();
        // No answer is queued: without a highlighted row, Remove is not expected to ask.
        d.cmdQuit->click();
        EXPECT_FALSE(d.changed());
        d.CmdCancel->click();
    });
    frmPropEdit::instance().loadProperties(props);
}

TEST_F(FrmPropEditTest, AnEmptySummaryGetsItsFirstRowTyped)
{
    FileProperties props;
    editAndAccept(props, [](frmPropEdit& d) {
        EXPECT_EQ(d.DataList->topLevelItemCount(), 0);
        EXPECT_EQ(d.txtCampo1->text(), "");
        d.cmdAdd->click();
        // The added row does not become current by itself; without this click the typed texts
        // would have no row to go to.
        clickRow(d, 0);
        d.txtCampo1->setText("  Lote: ");
        d.txtCampo2->setText("7");
        d.txtCampo3->setText("Has");
        // The box keeps the blanks, the row has them removed.
        EXPECT_EQ(d.txtCampo1->text(), "  Lote: ");
    });
    EXPECT_EQ(rowsOf(props), (Rows{{"Lote:", "7", "Has"}}));
}

TEST_F(FrmPropEditTest, CancelLeavesTheSummaryAsItWas)
{
    FileProperties props = summary(threeRows);
    forms.expectDialog<frmPropEdit>([](frmPropEdit& d) {
        // Both the typed name and the move alter the dialog's list, yet neither may reach props
        // without Accept.
        clickRow(d, 0);
        d.txtCampo1->setText("Otro");
        d.cmdDown->click();
        d.CmdCancel->click();
    });
    frmPropEdit::instance().loadProperties(props);
    EXPECT_EQ(rowsOf(props), threeRows);
}

TEST_F(FrmPropEditTest, TheChangeMarkOfOneOpeningDoesNotCarryIntoTheNext)
{
    FileProperties first = summary(threeRows);
    // Up sets the change mark and Cancel leaves with it set, the state that must not survive into
    // the second opening.
    forms.expectDialog<frmPropEdit>([](frmPropEdit& d) {
        clickRow(d, 1);
        d.cmdUp->click();
        d.CmdCancel->click();
    });
    frmPropEdit::instance().loadProperties(first);

    // The same instance again: it starts from its designed state.
    FileProperties second = summary(threeRows);
    editAndAccept(second, [](frmPropEdit& d) {
        EXPECT_FALSE(d.changed());
        EXPECT_EQ(listRows(d), threeRows);
        // Rows written back only after a change: fill the object behind the
        // editor's back and see that Accept leaves it so.
        d.properties->addProperty("Extra:", "1", "");
    });
    // Four rows, not three: a refill from the dialog's list would have dropped Extra.
    EXPECT_EQ(second.count(), 4);
}

TEST_F(FrmPropEditTest, TheInstalledFormsOpenTheEditorAndUnloadIt)
{
    installEditorForms();
    ASSERT_NE(editorForms(), nullptr);
    FileProperties props = summary(threeRows);
    forms.expectDialog<frmPropEdit>([](frmPropEdit& d) {
        clickRow(d, 2);
        d.cmdUp->click();
        d.cmdAcept->click();
    });
    // Goes through the installed interface instead of the dialog's instance, so the unloading
    // checked below is done by that call and not by the fixture.
    editorForms()->loadProperties(props);
    EXPECT_EQ(rowsOf(props), (Rows{threeRows[0], threeRows[2], threeRows[1]}));
    EXPECT_FALSE(frmPropEdit::isLoaded());
    // The installed forms are global and outlive the test, so they are cleared for the tests that
    // follow.
    setEditorForms(nullptr);
    setWorkOrderForms(nullptr);
}

} // namespace
