// GCC 12 at -O2 takes the string assignment that the shared fixture's
// TearDown inlines here for an overlapping copy (a false -Wrestrict report).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include "mainwindow/FrmMapFixture.h"

#include "QtPrinting.h"
#include "ScriptedModalForms.h"

#include "editors/FrmCoord.h"
#include "editors/FrmCreateLote.h"
#include "platform/StringTable.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <functional>
#include <string>

namespace {

// The background that marks a box without a valid number; the tests compare the box's palette with
// it.
const QColor LightRed(255, 192, 192);

} // namespace

// Runs the coordinate dialog against a real boundary editor, since the dialog hands its answer
// over in the editor's coordResult fields. Tests either use the dialog's instance directly or go
// through openAndDrive, which shows it as a dialog and lets a script press its buttons.
class FrmCoordTest : public FrmMapFixture {
protected:
    void SetUp() override
    {
        FrmMapFixture::SetUp();
        loadedWindow();
        editor = &FrmCreateLote::instance();
    }

    // The dialog goes before the editor it answers to, and the fixture's own teardown comes last,
    // the reverse of the order in which they were made.
    void TearDown() override
    {
        FrmCoord::unload();
        FrmCreateLote::unload();
        FrmMapFixture::TearDown();
    }

    // Opens the dialog from the editor's "Nuevo" button and lets drive fill it in.
    void openAndDrive(std::function<void(FrmCoord&)> drive)
    {
        // The script is registered before the dialog opens, because the callers check the editor's
        // answer as soon as this method returns.
        forms.expectDialog<FrmCoord>(std::move(drive));
        FrmCoord::instance().showInput(editor);
    }

    // Sends key presses one character at a time, so the box's key handling sees them; setText
    // would stand for a paste instead. The key code is 0, so the character travels in the event's
    // text alone.
    static void type(QLineEdit* box, const QString& text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &press);
        }
    }

    static QColor background(QLineEdit* box) { return box->palette().color(QPalette::Base); }

    ScriptedModalForms forms;
    FrmCreateLote* editor = nullptr;
};

// The editor holds a stale answer on purpose: making the dialog is enough to clear it, before
// anything is shown or accepted.
TEST_F(FrmCoordTest, OpensFromItsDesignAndClearsTheEditorsAnswer)
{
    editor->coordResultValid = true;
    editor->coordResultLat = 5;
    FrmCoord& dialog = FrmCoord::instance();
    EXPECT_FALSE(editor->coordResultValid);
    EXPECT_EQ(editor->coordResultLat, 0);
    EXPECT_TRUE(dialog.format1->isChecked());
    EXPECT_TRUE(dialog.latSignN->isChecked());
    EXPECT_FALSE(dialog.latSignP->isChecked());
    EXPECT_TRUE(dialog.longSignN->isChecked());
    EXPECT_EQ(dialog.txtLongS->text(), "0");
    EXPECT_TRUE(dialog.lblShowLat->text().isEmpty());
    EXPECT_EQ(dialog.windowTitle(), "Coordenadas");
    EXPECT_EQ(dialog.format1->text(), "Grados-Minutos-Segundos");
    EXPECT_EQ(dialog.format3->text(), "Grados");
    EXPECT_EQ(dialog.cmdAcept->text(), "Aceptar");
}

TEST_F(FrmCoordTest, PositionFollowsTheNotationAndTheSignBoxes)
{
    enum Format { Dms, Dm, Deg };
    struct Case {
        Format format;
        const char* latG;
        const char* latM;
        const char* latS;
        bool latNegative;
        const char* longG;
        double lat;
        double lon;
    };
    const Case cases[] = {
        {Dms, "34", "36", "13.32", true, "58", -(34 + 36 / 60.0 + 13.32 / 3600), -58},
        // Hidden minutes and seconds count as 0, whatever they held.
        {Deg, "34.6037", "12", "40", true, "58.5", -34.6037, -58.5},
        {Dm, "34", "75", "30", true, "58", -35.25, -58}, // 75 minutes add 1.25 degrees; seconds hidden
        {Dms, "34", "30", "0", false, "58", 34.5, -58},
    };
    for (const Case& c : cases) {
        FrmCoord& dialog = FrmCoord::instance();
        // The notation is chosen before the boxes are filled, so in the degrees case 12 and 40 go
        // into boxes that are already hidden and must still count as 0.
        QRadioButton* option = c.format == Dms ? dialog.format1 : c.format == Dm ? dialog.format2 : dialog.format3;
        option->click();
        dialog.txtLatG->setText(c.latG);
        dialog.txtLatM->setText(c.latM);
        dialog.txtLatS->setText(c.latS);
        dialog.txtLongG->setText(c.longG);
        // The "-" box starts checked, so one click clears it and the latitude turns positive,
        // although "+" is not checked either.
        if (!c.latNegative)
            dialog.latSignN->click();
        double lat = 0;
        double lon = 0;
        bool valid = false;
        dialog.getPoint(lat, lon, valid);
        EXPECT_TRUE(valid) << c.latG;
        EXPECT_NEAR(lat, c.lat, 1e-12) << c.latG;
        EXPECT_NEAR(lon, c.lon, 1e-12) << c.latG;
        if (c.format == Deg) {
            EXPECT_EQ(dialog.txtLatM->text(), "0");
        }
        // The next case needs the starting notation and signs again, which a new instance brings.
        FrmCoord::unload();
    }
}

TEST_F(FrmCoordTest, ShowsThePositionInTheChosenNotation)
{
    FrmCoord& dialog = FrmCoord::instance();
    dialog.txtLatG->setText("34");
    dialog.txtLatM->setText("30");
    dialog.txtLongG->setText("58");
    EXPECT_EQ(dialog.lblShowLat->text(), QString::fromUtf8("Lat:   -34º 30' 0''"));
    EXPECT_EQ(dialog.lblShowLong->text(), QString::fromUtf8("Long:   -58º 0' 0''"));
    dialog.format3->click();
    EXPECT_EQ(dialog.lblShowLat->text(), QString::fromUtf8("Lat:   -34º"));
    // The degrees notation put the hidden minutes to 0, so they are entered again after the change
    // to degrees and minutes.
    dialog.format2->click();
    dialog.txtLatM->setText("30");
    EXPECT_EQ(dialog.lblShowLat->text(), QString::fromUtf8("Lat:   -34º 30'"));
}

// Checking one box of a pair clears the other, but clearing a box does not check its partner. The
// value is negative just when "-" is checked, so both clear reads as positive.
TEST_F(FrmCoordTest, SignBoxesOfAPairExcludeEachOther)
{
    FrmCoord& dialog = FrmCoord::instance();
    dialog.latSignP->click();
    EXPECT_TRUE(dialog.latSignP->isChecked());
    EXPECT_FALSE(dialog.latSignN->isChecked());
    dialog.longSignN->click(); // clears "-": both boxes clear, a positive value
    EXPECT_FALSE(dialog.longSignN->isChecked());
    EXPECT_FALSE(dialog.longSignP->isChecked());
    dialog.txtLatG->setText("10");
    dialog.txtLongG->setText("20");
    double lat = 0;
    double lon = 0;
    bool valid = false;
    dialog.getPoint(lat, lon, valid);
    EXPECT_EQ(lat, 10);
    EXPECT_EQ(lon, 20);
}

TEST_F(FrmCoordTest, BoxWithoutANumberTurnsLightRedAndAcceptRefuses)
{
    openAndDrive([this](FrmCoord& dialog) {
        dialog.txtLatG->setText("");
        EXPECT_EQ(background(dialog.txtLatG), LightRed);
        EXPECT_NE(background(dialog.txtLatM), LightRed);
        EXPECT_TRUE(dialog.lblShowLat->text().isEmpty());
        // The answer is scripted ahead of the click because the message comes up while the click
        // is being handled.
        messages.expect(MessageAnswer::Ok, "Coordenada invalida");
        dialog.cmdAcept->click();
        EXPECT_TRUE(dialog.isVisible()); // stays open
        EXPECT_EQ(messages.shown.back().title, "Error");
        EXPECT_EQ(messages.shown.back().icon, MessageIcon::Exclamation);
        dialog.txtLatG->setText("3");
        EXPECT_NE(background(dialog.txtLatG), LightRed);
        dialog.cmdAcept->click();
    });
    EXPECT_TRUE(editor->coordResultValid);
    // The "-" box was left checked, so the 3 typed into the box arrives as -3.
    EXPECT_EQ(editor->coordResultLat, -3);
    EXPECT_FALSE(FrmCoord::isLoaded()); // the next opening starts afresh
}

// Digits and either decimal mark can be typed, the other mark taken as the
// user's as a pasted one is: "60.51" typed in a comma locale is 60.51
// degrees, not 6051.
TEST_F(FrmCoordTest, TypingTakesDigitsAndEitherDecimalMark)
{
    struct Case {
        const char* separator;
        const char* typed;
        const char* shown;
        double lat;
    };
    // The sign comes from the sign boxes, not from the keys: "a-3.4" drops the letter and the
    // minus, shows "3,4" and gives -3.4 because "-" starts checked.
    const Case cases[] = {
        {",", "a-3.4", "3,4", -3.4},     {",", "60.51", "60,51", -60.51}, {",", "60,51", "60,51", -60.51},
        {".", "60,51", "60.51", -60.51}, {".", "x6+0.5", "60.5", -60.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " with " + c.separator);
        // The decimal mark is set before the dialog is made, so the instance of each case works
        // with its own mark from the start.
        services.fake.separator = c.separator;
        FrmCoord& dialog = FrmCoord::instance();
        dialog.txtLatG->clear();
        type(dialog.txtLatG, c.typed);
        EXPECT_EQ(dialog.txtLatG->text(), c.shown);
        double lat = 0;
        double lon = 0;
        bool valid = false;
        dialog.getPoint(lat, lon, valid);
        EXPECT_TRUE(valid);
        EXPECT_NEAR(lat, c.lat, 1e-12);
        FrmCoord::unload();
    }
    services.fake.separator = ",";
    FrmCoord& dialog = FrmCoord::instance();
    // A pasted number keeps its value with the user's decimal mark.
    dialog.txtLongG->setText("58.25");
    EXPECT_EQ(dialog.txtLongG->text(), "58,25");
    double lat = 0;
    double lon = 0;
    bool valid = false;
    dialog.getPoint(lat, lon, valid);
    EXPECT_TRUE(valid);
    // An exact comparison is possible here because 58.25 has an exact binary value; the cases
    // above allow 1e-12 for values such as 60.51 that have none.
    EXPECT_EQ(lon, -58.25);
}

// A position off the Earth is refused with a message in the window's
// language and the dialog stays open; the poles and the antimeridian are on it.
TEST_F(FrmCoordTest, APositionOffTheEarthIsRefused)
{
    struct Case {
        const char* latG;
        const char* latM;
        const char* longG;
        bool taken;
    };
    // The limit applies to the whole value, not to single boxes: 89 degrees 75 minutes are 90.25
    // and refused, while 34 degrees 75 minutes are 35.25 and taken. The limits 90 and 180
    // themselves are taken.
    const Case cases[] = {
        {"6051", "0", "58", false},                            // "60.51" as a dropped mark made it
        {"34", "0", "181", false},  {"89", "75", "58", false}, // 75 minutes take it past the pole
        {"90", "0", "180", true},   {"34", "75", "58", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.latG) + " " + c.latM + " " + c.longG);
        openAndDrive([&](FrmCoord& dialog) {
            dialog.txtLatG->setText(c.latG);
            dialog.txtLatM->setText(c.latM);
            dialog.txtLongG->setText(c.longG);
            if (!c.taken) {
                messages.expect(MessageAnswer::Ok, "La posición está fuera de la Tierra: la latitud llega hasta 90 "
                                                   "grados y la longitud hasta 180");
                dialog.cmdAcept->click();
                EXPECT_TRUE(dialog.isVisible());
                ASSERT_FALSE(messages.shown.empty());
                EXPECT_EQ(messages.shown.back().title, "Error");
                EXPECT_EQ(messages.shown.back().icon, MessageIcon::Exclamation);
                // The refusal left the dialog open, so the script has to cancel it for the case to
                // end.
                dialog.CmdCancel->click();
                return;
            }
            dialog.cmdAcept->click();
        });
        EXPECT_EQ(editor->coordResultValid, c.taken);
    }
    // With this offset the string table answers in English, so the same refusal is now expected in
    // that language.
    StringTable::g_langOffset = 600;
    openAndDrive([&](FrmCoord& dialog) {
        dialog.txtLongG->setText("300");
        messages.expect(MessageAnswer::Ok,
                        "The position is off the Earth: latitude goes up to 90 degrees and longitude up to 180");
        dialog.cmdAcept->click();
        dialog.CmdCancel->click();
    });
    // The last case of the table left a valid answer in the editor, so this also shows that a
    // refused and cancelled dialog leaves no earlier answer behind.
    EXPECT_FALSE(editor->coordResultValid);
}

// The latitude typed here would pass if accepted; Cancel must neither hand it to the editor nor
// keep the dialog loaded with it.
TEST_F(FrmCoordTest, CancelAfterAValidEntryLeavesNoAnswer)
{
    openAndDrive([](FrmCoord& dialog) {
        dialog.txtLatG->setText("34");
        dialog.CmdCancel->click();
    });
    EXPECT_FALSE(editor->coordResultValid);
    EXPECT_FALSE(FrmCoord::isLoaded());
}
