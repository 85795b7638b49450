/*
 * Checks the print options dialog against the PrintSettings globals it edits: what it shows on
 * opening, what Accept writes back and what Cancel leaves alone. Most tests queue a callback that
 * works the dialog's widgets, then call showOptions(), which returns once the callback has closed
 * it, and read the globals afterwards. The north glyph needs the most care, since an empty setting
 * is shown as character 172 and is stored as that character on Accept.
 */
#include "PrintPageFixture.h"

#include "ScriptedModalForms.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdlib>

namespace {

// Makes a one-character string from a code. The cast to char16_t limits it to codes that fit one
// UTF-16 unit, which is ample for the glyphs used here.
QString glyph(unsigned code)
{
    return QString(QChar(char16_t(code)));
}

} // namespace

// Adds no members. Several tests expect the start-up settings without setting them, so they rely
// on the base fixture for that state.
class FrmPrintCfgTest : public PrintPageFixture {};

TEST_F(FrmPrintCfgTest, OpensOnTheStartUpSettingsWithTheEmptyGlyphShownAs172)
{
    QWidget owner;
    ScriptedModalForms forms;
    forms.expectDialog<FrmPrintCfg>([&](FrmPrintCfg& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Configuración de la Impresión"));
        EXPECT_EQ(d.parentWidget(), &owner);
        EXPECT_EQ(d.txtTitle->text(), QStringLiteral("Fieldora 1.0"));
        EXPECT_TRUE(d.txtDescription->toPlainText().isEmpty());
        for (QCheckBox* box : {d.chkLogo1, d.chkLogo2, d.chkBorder, d.chkNorth})
            EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
        EXPECT_EQ(d.northText(), glyph(172));
        EXPECT_EQ(d.cmdAccept->text(), QStringLiteral("Aceptar"));
        EXPECT_EQ(d.CmdCancel->text(), QStringLiteral("Cancelar"));
        // FIELDORA_PAGE_IMAGE=file.png keeps a picture of the dialog for a look.
        if (const char* out = std::getenv("FIELDORA_PAGE_IMAGE"))
            d.grab().save(QString::fromLocal8Bit(out).replace(QStringLiteral(".png"), QStringLiteral("-options.png")));
        // Closes the dialog; showOptions() is modal and would otherwise wait on.
        d.CmdCancel->click();
    });
    FrmPrintCfg::showOptions(&owner);
    EXPECT_FALSE(FrmPrintCfg::isLoaded());
}

TEST_F(FrmPrintCfgTest, GlyphButtonsStepThroughTheirTwoRangesAndWrap)
{
    FrmPrintCfg& d = FrmPrintCfg::instance();
    struct Case {
        unsigned from; // 0: nothing shown
        bool next;
        unsigned to;
    };
    // The glyphs run from 33 to 125 and from 161 to 218. Stepping on from 125 jumps the gap to
    // 161, and from 218 it wraps to 33; stepping back mirrors both. With nothing shown, next
    // starts at 33 and back at 218.
    const Case cases[] = {
        {124, true, 125},  {125, true, 161}, {218, true, 33}, {33, true, 34},  {0, true, 33},
        {161, false, 125}, {33, false, 218}, {34, false, 33}, {0, false, 218}, {172, false, 171},
    };
    for (const Case& c : cases) {
        // Sets the start afresh for each row, so the rows share one dialog but do not depend on
        // their order.
        d.setNorthText(c.from ? glyph(c.from) : QString());
        (c.next ? d.cmdNorthMas : d.cmdNorthMenos)->click();
        EXPECT_EQ(d.northText(), glyph(c.to)) << c.from << (c.next ? " >" : " <");
    }
}

TEST_F(FrmPrintCfgTest, AcceptStoresEveryFieldAndTheShownGlyph)
{
    // The setting keeps line ends as CR LF, while the text box works with LF alone. The dialog
    // converts on opening and again on Accept, and both directions are checked.
    PrintSettings::printDescription = "antes\r\nde";
    ScriptedModalForms forms;
    forms.expectDialog<FrmPrintCfg>([](FrmPrintCfg& d) {
        EXPECT_EQ(d.txtDescription->toPlainText(), QStringLiteral("antes\nde"));
        d.txtTitle->setText(QStringLiteral("Campo Norte"));
        d.txtDescription->setPlainText(QStringLiteral("uno\ndos"));
        // A click toggles, so the expected values below hold only because the boxes start
        // unchecked.
        d.chkLogo2->click();
        d.chkNorth->click();
        d.cmdAccept->click();
    });
    FrmPrintCfg::showOptions(nullptr);
    EXPECT_EQ(PrintSettings::g_versionText, "Campo Norte");
    EXPECT_EQ(PrintSettings::printDescription, "uno\r\ndos");
    EXPECT_FALSE(PrintSettings::printLogo1);
    EXPECT_TRUE(PrintSettings::printLogo2);
    EXPECT_FALSE(PrintSettings::printBorder);
    EXPECT_TRUE(PrintSettings::printNorth);
    // The glyph was never touched: the one shown for none is stored.
    EXPECT_EQ(PrintSettings::northGlyph, "\u00ac");

    forms.expectDialog<FrmPrintCfg>([](FrmPrintCfg& d) {
        EXPECT_EQ(d.northText(), glyph(172));
        d.cmdNorthMas->click();
        d.cmdAccept->click();
    });
    FrmPrintCfg::showOptions(nullptr);
    // The second opening starts from the stored 172, and one step on gives 173, which is U+00AD.
    EXPECT_EQ(PrintSettings::northGlyph, "\u00ad");
}

TEST_F(FrmPrintCfgTest, CancelAfterEditingEverythingLeavesTheSettings)
{
    ScriptedModalForms forms;
    for (int way = 0; way < 2; ++way) {
        forms.expectDialog<FrmPrintCfg>([way](FrmPrintCfg& d) {
            d.txtTitle->setText(QStringLiteral("otro"));
            d.txtDescription->setPlainText(QStringLiteral("texto"));
            for (QCheckBox* box : {d.chkLogo1, d.chkLogo2, d.chkBorder, d.chkNorth})
                box->click();
            d.cmdNorthMas->click();
            if (way == 0)
                d.CmdCancel->click();
            else
                d.reject(); // Esc or the window's frame
        });
        // The second round edits the same settings, so anything the first one let through would
        // show up here too.
        FrmPrintCfg::showOptions(nullptr);
        EXPECT_EQ(PrintSettings::g_versionText, "Fieldora 1.0");
        EXPECT_EQ(PrintSettings::printDescription, "");
        EXPECT_FALSE(PrintSettings::printLogo1 || PrintSettings::printLogo2 || PrintSettings::printBorder ||
                     PrintSettings::printNorth);
        EXPECT_EQ(PrintSettings::northGlyph, "");
    }
}
