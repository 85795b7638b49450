/*
 * Lets the user type a latitude and longitude in one of three notations and hands the position to
 * the field-boundary editor. Each edit, sign click or change of notation ends in getPoint, which
 * reads the boxes, marks the bad ones and rewrites the two display lines; accepting runs the same
 * reading again. The result travels through the coordResult fields of FrmCreateLote: they are
 * cleared when this dialog is built and filled only on acceptance, so a cancelled dialog leaves
 * coordResultValid false.
 */
#include "FrmCoord.h"

#include "FrmCreateLote.h"
#include "model/geometry/CoordFunctions.h"
#include "model/numbers/General.h"
#include "model/display/MessageSink.h"
#include "model/numbers/Vb.h"
#include "platform/ModalForms.h"
#include "platform/StringTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A character code, as keyFilter receives from typed text, not a Qt key constant.
constexpr int Backspace = 8;

// Both limits are inclusive: 90 is accepted and 90.5 refused. The test in cmdAcept_Click is
// written as a negated "<=" so that a NaN, which fails every comparison, is refused too.
constexpr double MaxLatitude = 90;
constexpr double MaxLongitude = 180;
// String-table text of the refusal of a position off the Earth.
constexpr int OffTheEarthText = 297;

// Red sits in the lowest byte and blue in the third, the reverse of Qt's own 0xRRGGBB order: 255
// gives (255, 0, 0), pure red.
QColor colorOf(long value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// Runs for each box on every refresh, so it returns early when the colour is already right. The
// palette is a copy and has to be set back to take effect.
void setBoxBackground(QLineEdit* box, const QColor& color)
{
    QPalette p = box->palette();
    if (p.color(QPalette::Base) == color)
        return;
    p.setColor(QPalette::Base, color);
    box->setPalette(p);
}

// Starts at "0" so that a box the user never touches still reads as a number.
QLineEdit* numberBox(QWidget* parent)
{
    auto* box = new QLineEdit(QStringLiteral("0"), parent);
    box->setFixedWidth(60);
    return box;
}

} // namespace

// Does nothing when no dialog is held. Otherwise release() gives up the held instance first, and
// the object itself lives on until the event loop deletes it.
void FrmCoord::unload()
{
    FrmCoord* dialog = release();
    if (!dialog)
        return;
    // It may be unloaded from inside its own handlers: it goes once they return.
    dialog->hide();
    dialog->deleteLater();
}

FrmCoord::FrmCoord()
{
    setWindowTitle(QStringLiteral("Coordenadas"));

    frameFormat = new QGroupBox(QStringLiteral("Coordenadas"), this);
    format1 = new QRadioButton(QStringLiteral("Grado Min Seg"), frameFormat);
    format2 = new QRadioButton(QStringLiteral("Grad Min"), frameFormat);
    format3 = new QRadioButton(QStringLiteral("Grad"), frameFormat);
    format1->setChecked(true);
    auto* formats = new QHBoxLayout(frameFormat);
    formats->addWidget(format1);
    formats->addWidget(format2);
    formats->addWidget(format3);

    // Created in the order of the tab stops: the signs ("+" first), then the
    // boxes, latitude before longitude.
    LabelLatitud = new QLabel(QStringLiteral("Latitud:"), this);
    latSignP = new QCheckBox(QStringLiteral("+"), this);
    latSignN = new QCheckBox(QStringLiteral("-"), this);
    latSignN->setChecked(true);
    txtLatG = numberBox(this);
    txtLatM = numberBox(this);
    txtLatS = numberBox(this);
    lblLatG = new QLabel(QStringLiteral("º"), this);
    lblLatM = new QLabel(QStringLiteral("'"), this);
    lblLatS = new QLabel(QStringLiteral("''"), this);

    LabelLongitud = new QLabel(QStringLiteral("Longitud:"), this);
    longSignP = new QCheckBox(QStringLiteral("+"), this);
    longSignN = new QCheckBox(QStringLiteral("-"), this);
    longSignN->setChecked(true);
    txtLongG = numberBox(this);
    txtLongM = numberBox(this);
    txtLongS = numberBox(this);
    lblLongG = new QLabel(QStringLiteral("º"), this);
    lblLongM = new QLabel(QStringLiteral("'"), this);
    lblLongS = new QLabel(QStringLiteral("''"), this);

    lblShowLat = new QLabel(this);
    lblShowLong = new QLabel(this);
    lblwarn = new QLabel(QStringLiteral("(Solo pueden ingresarse coordenadas en el hemisferio Sur-Oeste)"), this);
    lblwarn->setWordWrap(true);

    cmdAcept = new QPushButton(QStringLiteral("&Aceptar"), this);
    cmdAcept->setDefault(true);
    CmdCancel = new QPushButton(QStringLiteral("Cancelar"), this);

    auto* grid = new QGridLayout;
    auto placeRow = [grid](int row, QLabel* caption, QCheckBox* plus, QCheckBox* minus,
                           const std::array<QLineEdit*, 3>& boxes, const std::array<QLabel*, 3>& units) {
        grid->addWidget(caption, row, 0);
        grid->addWidget(plus, row, 1);
        grid->addWidget(minus, row, 2);
        for (int i = 0; i < 3; ++i) {
            grid->addWidget(boxes[std::size_t(i)], row, 3 + 2 * i);
            grid->addWidget(units[std::size_t(i)], row, 4 + 2 * i);
        }
    };
    placeRow(0, LabelLatitud, latSignP, latSignN, {txtLatG, txtLatM, txtLatS}, {lblLatG, lblLatM, lblLatS});
    placeRow(1, LabelLongitud, longSignP, longSignN, {txtLongG, txtLongM, txtLongS}, {lblLongG, lblLongM, lblLongS});

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdAcept);
    buttons->addWidget(CmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frameFormat);
    layout->addLayout(grid);
    layout->addWidget(lblShowLat);
    layout->addWidget(lblShowLong);
    layout->addWidget(lblwarn);
    layout->addLayout(buttons);

    // Here and for the sign boxes, clicked is used because it fires for the user's clicks and not
    // for setChecked, so signBox_Click can untick the partner box without calling itself.
    for (QRadioButton* option : {format1, format2, format3})
        connect(option, &QRadioButton::clicked, this, &FrmCoord::format_Click);
    for (QCheckBox* sign : {latSignP, latSignN, longSignP, longSignN})
        connect(sign, &QCheckBox::clicked, this, [this, sign] { signBox_Click(sign); });
    // textChanged, unlike textEdited, also fires when the code sets the text. txt_Change relies on
    // that after mending a decimal mark, and getPoint has to guard against it with settingZeros_.
    for (QLineEdit* box : {txtLatG, txtLatM, txtLatS, txtLongG, txtLongM, txtLongS}) {
        box->installEventFilter(this);
        connect(box, &QLineEdit::textChanged, this, [this, box] { txt_Change(box); });
    }
    connect(cmdAcept, &QPushButton::clicked, this, &FrmCoord::cmdAcept_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &FrmCoord::reject);

    // The load handler.
    setCaptions();
    decimalSep_ = QString::fromStdString(General::getDecimalSeparator());
    if (decimalSep_.isEmpty())
        decimalSep_ = QStringLiteral(".");
    // The two marks always differ, which ends the replacement in txt_Change after one pass. With
    // "," in use the other is "."; with anything else in use it is ",".
    otherSep_ = decimalSep_ == QLatin1String(",") ? QStringLiteral(".") : QStringLiteral(",");
    // Clears what an earlier dialog left, so that the editor cannot take an old position for a new
    // one.
    if (FrmCreateLote::isLoaded()) {
        FrmCreateLote& editor = FrmCreateLote::instance();
        editor.coordResultValid = false;
        editor.coordResultLat = 0;
        editor.coordResultLon = 0;
    }
}

// Replaces the texts given in the constructor, so it must run after the widgets are made.
void FrmCoord::setCaptions()
{
    setWindowTitle(StringTable::text(143));
    frameFormat->setTitle(StringTable::text(143));
    format1->setText(StringTable::text(144));
    format2->setText(StringTable::text(146));
    format3->setText(StringTable::text(145));
    LabelLatitud->setText(StringTable::text(176));
    LabelLongitud->setText(StringTable::text(175));
    cmdAcept->setText(StringTable::text(208));
    CmdCancel->setText(StringTable::text(207));
}

// Returns nothing: the caller finds the outcome in the editor's coordResult fields. The dialog
// unloads itself once the modal run ends.
void FrmCoord::showInput(QWidget* owner)
{
    // setParent without flags would turn the dialog into a plain child widget; passing the flags
    // keeps it a window of its own.
    if (parentWidget() != owner)
        setParent(owner, windowFlags() | Qt::Dialog);
    modalForms().runModal(*this);
    unload();
}

bool FrmCoord::isNumericText(const QString& text, double& value) const
{
    return Vb::tryParseNumber(text.toStdString(), decimalSep_.toStdString(), value);
}

// Sets lat and lon only when all six boxes hold numbers; otherwise they keep the caller's values
// and valid is false. It checks no range, which is left to cmdAcept_Click.
void FrmCoord::getPoint(double& lat, double& lon, bool& valid)
{
    {
        // The boxes of the parts a notation leaves out count as 0, whatever
        // they held before it was chosen.
        settingZeros_ = true;
        // The zeros are really written into the boxes, so minutes typed before switching to plain
        // degrees are gone on switching back. Without settingZeros_, each setText would come back
        // here through txt_Change.
        for (QLineEdit* box : {txtLatM, txtLatS, txtLongM, txtLongS})
            if (box->isHidden() && box->text() != QLatin1String("0"))
                box->setText(QStringLiteral("0"));
        settingZeros_ = false;
    }

    const std::array<QLineEdit*, 6> boxes{txtLatG, txtLatM, txtLatS, txtLongG, txtLongM, txtLongS};
    std::array<double, 6> values{};
    bool allNumbers = true;
    const QColor windowBackground = QApplication::palette().color(QPalette::Base);
    // Goes through all the boxes instead of stopping at the first bad one, so that each bad box is
    // marked and each corrected one gets its normal colour back.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (isNumericText(boxes[i]->text(), values[i])) {
            setBoxBackground(boxes[i], windowBackground);
        } else {
            setBoxBackground(boxes[i], colorOf(InvalidBoxColor));
            allNumbers = false;
        }
    }

    if (!allNumbers) {
        lblShowLat->clear();
        lblShowLong->clear();
        valid = false;
        return;
    }

    // The boxes give the size and the tick gives the sign: 34.5 with "-" ticked becomes -34.5.
    // With neither box of a pair ticked the value stays positive.
    lat = CoordFunctions::fromDegMinSec(values[0], values[1], values[2]);
    if (latSignN->isChecked())
        lat = -lat;
    lon = CoordFunctions::fromDegMinSec(values[3], values[4], values[5]);
    if (longSignN->isChecked())
        lon = -lon;

    // 0 is degrees alone, 1 degrees, minutes and seconds, 2 degrees and minutes.
    const std::int32_t notation = format3->isChecked() ? 0 : format1->isChecked() ? 1 : 2;
    const QString gap = QStringLiteral("   ");
    lblShowLong->setText(StringTable::text(175) + gap +
                         QString::fromStdString(CoordFunctions::formatCoord(lon, notation)));
    lblShowLat->setText(StringTable::text(176) + gap +
                        QString::fromStdString(CoordFunctions::formatCoord(lat, notation)));
    valid = true;
}

// Calls getPoint for its effect on the boxes and labels; the position itself is dropped.
void FrmCoord::refreshDisplay()
{
    double lat = 0;
    double lon = 0;
    bool valid = false;
    getPoint(lat, lon, valid);
}

// The boxes must be hidden before the refresh, because getPoint zeroes the hidden ones. For
// degrees and minutes, for instance, the minutes stay and the seconds are hidden.
void FrmCoord::format_Click()
{
    const bool minutes = !format3->isChecked();
    const bool seconds = format1->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(txtLatM), static_cast<QWidget*>(lblLatM), static_cast<QWidget*>(txtLongM),
                       static_cast<QWidget*>(lblLongM)})
        w->setHidden(!minutes);
    for (QWidget* w : {static_cast<QWidget*>(txtLatS), static_cast<QWidget*>(lblLatS), static_cast<QWidget*>(txtLongS),
                       static_cast<QWidget*>(lblLongS)})
        w->setHidden(!seconds);
    refreshDisplay();
}

void FrmCoord::signBox_Click(QCheckBox* box)
{
    // At most one box of a pair stays ticked.
    if (box == latSignN)
        latSignP->setChecked(false);
    else if (box == latSignP)
        latSignN->setChecked(false);
    else if (box == longSignN)
        longSignP->setChecked(false);
    else if (box == longSignP)
        longSignN->setChecked(false);
    refreshDisplay();
}

void FrmCoord::txt_Change(QLineEdit* box)
{
    if (settingZeros_)
        return;
    // A pasted number with the other decimal mark is taken with the user's.
    const QString text = box->text();
    if (text.contains(otherSep_)) {
        const int cursor = box->cursorPosition();
        QString mended = text;
        mended.replace(otherSep_, decimalSep_);
        // Calls this handler again before returning; that inner call finds no other mark left and
        // does the refresh. With "," in use, "60.51" becomes "60,51".
        box->setText(mended);
        // setText moves the cursor to the end, so its old place is restored, held within the new
        // length.
        box->setCursorPosition(std::min(cursor, int(mended.size())));
        return; // the change of the mended text refreshes the display
    }
    refreshDisplay();
}

// Returns the character to let it through, or 0 to drop it. A minus is dropped: the sign is chosen
// with the tick boxes.
int FrmCoord::keyFilter(int key) const
{
    if (key == Backspace)
        return key;
    if (key >= '0' && key <= '9')
        return key;
    if (!decimalSep_.isEmpty() && key == decimalSep_.at(0).unicode())
        return key;
    // The other mark, typed as a pasted text brings it, becomes the user's in
    // the box's change: dropped, "60.51" would read as 6051 degrees.
    if (!otherSep_.isEmpty() && key == otherSep_.at(0).unicode())
        return key;
    return 0;
}

// Returning true swallows the key. Pasted text does not pass through this filter, which is why
// getPoint still has to check every box.
bool FrmCoord::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Only typed characters are filtered: the editing and moving keys, and
        // the clipboard shortcuts, work as in any box.
        if (!text.isEmpty() && text.at(0).isPrint() && keyFilter(text.at(0).unicode()) == 0)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Reads the boxes afresh instead of trusting the display. Either refusal returns before accept(),
// so the dialog stays open with the user's entries in place.
void FrmCoord::cmdAcept_Click()
{
    double lat = 0;
    double lon = 0;
    bool valid = false;
    getPoint(lat, lon, valid);
    if (!valid) {
        messageSink().show("Coordenada invalida", MessageButtons::Ok, MessageIcon::Exclamation, "Error");
        return;
    }
    // Nothing takes a vertex off the Earth: its area and its KML would be
    // nonsense (the poles and the antimeridian themselves are on it).
    if (!(std::fabs(lat) <= MaxLatitude) || !(std::fabs(lon) <= MaxLongitude)) {
        messageSink().show(StringTable::text(OffTheEarthText).toStdString(), MessageButtons::Ok,
                           MessageIcon::Exclamation, "Error");
        return;
    }
    // Stored before accept(), which ends the modal run and lets the caller read the result.
    if (FrmCreateLote::isLoaded()) {
        FrmCreateLote& editor = FrmCreateLote::instance();
        editor.coordResultLat = lat;
        editor.coordResultLon = lon;
        editor.coordResultValid = true;
    }
    accept();
}
