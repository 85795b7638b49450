/*
 * Edits a copy of the print settings held in the dialog's controls and in northText_, and writes
 * it back only on accept. showOptions builds the dialog, whose creation runs Form_Load to fill it,
 * waits for it to close and then destroys it. The two arrow buttons step the north glyph's code
 * through a ring with gaps, and each step goes through setNorthText, which repaints the glyph.
 */
#include "FrmPrintCfg.h"

#include "NorthArrow.h"
#include "PrintSettings.h"
#include "platform/ModalForms.h"
#include "platform/StringTable.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

// txtNorth: the glyph on white, at the 48 points of the design.
class NorthGlyphView : public QWidget {
public:
    NorthGlyphView(FrmPrintCfg& owner, QWidget* parent) : QWidget(parent), owner_(owner) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        const QString glyph = owner_.northText();
        if (glyph.isEmpty())
            return;
        // Points to pixels: at 96 dots to the inch 48 points are 64 pixels. The glyph's box is
        // then 44.8 wide and sits centred in the view's 73 pixels.
        const double em = 48.0 * logicalDpiY() / 72;
        const double w = em * 0.7;
        NorthArrow::draw(p, QRectF((width() - w) / 2, (height() - em) / 2, w, em), glyph.at(0).unicode(), Qt::black);
    }

private:
    FrmPrintCfg& owner_;
};

namespace {

int px(int twips)
{
    // Whole division drops any remainder, so positions should be multiples of 15: 6135 gives 409.
    return twips / 15;
}

void place(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(px(left), px(top), px(width), px(height));
}

} // namespace

void FrmPrintCfg::showOptions(QWidget* owner)
{
    FrmPrintCfg& dialog = instance();
    // Reparenting rebuilds the window, so it is skipped when the owner is already right.
    if (dialog.parentWidget() != owner)
        dialog.setParent(owner, dialog.windowFlags() | Qt::Dialog);
    dialog.setModal(true);
    modalForms().runModal(dialog);
    // Destroys the instance, so dialog must not be used after this. The next call starts again
    // from PrintSettings.
    unload();
}

FrmPrintCfg::FrmPrintCfg()
{
    setWindowTitle(QStringLiteral("Configuración de la Impresión"));
    setFixedSize(px(6135), px(4695));
    lblTitle = new QLabel(QStringLiteral("Titulo:"), this);
    place(lblTitle, 120, 120, 1935, 255);
    txtTitle = new QLineEdit(this);
    place(txtTitle, 120, 480, 3855, 375);
    lblInfo = new QLabel(QStringLiteral("Información Adicional:"), this);
    place(lblInfo, 120, 1080, 2895, 255);
    txtDescription = new QPlainTextEdit(this);
    place(txtDescription, 120, 1440, 3855, 1875);
    Label1 = new QLabel(QStringLiteral("Norte:"), this);
    place(Label1, 4200, 1080, 975, 255);
    cmdNorthMenos = new QPushButton(QStringLiteral("<"), this);
    place(cmdNorthMenos, 4200, 1440, 255, 1095);
    // Keeps a reference to this dialog and reads northText() at each paint, so it holds no glyph
    // of its own.
    txtNorth = new NorthGlyphView(*this, this);
    place(txtNorth, 4440, 1440, 1095, 1095);
    cmdNorthMas = new QPushButton(QStringLiteral(">"), this);
    place(cmdNorthMas, 5520, 1440, 255, 1095);
    chkLogo1 = new QCheckBox(QStringLiteral("Logo 1"), this);
    place(chkLogo1, 120, 3480, 1695, 255);
    chkLogo2 = new QCheckBox(QStringLiteral("Logo 2"), this);
    place(chkLogo2, 120, 3840, 1695, 255);
    chkBorder = new QCheckBox(QStringLiteral("Recuadro"), this);
    place(chkBorder, 2160, 3480, 1455, 255);
    chkNorth = new QCheckBox(QStringLiteral("Norte"), this);
    place(chkNorth, 2160, 3840, 1695, 255);
    cmdAccept = new QPushButton(QStringLiteral("Aceptar"), this);
    place(cmdAccept, 3960, 4200, 975, 375);
    CmdCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    place(CmdCancel, 5040, 4200, 975, 375);

    connect(cmdNorthMas, &QPushButton::clicked, this, [this] { cmdNorthMas_Click(); });
    connect(cmdNorthMenos, &QPushButton::clicked, this, [this] { cmdNorthMenos_Click(); });
    connect(cmdAccept, &QPushButton::clicked, this, [this] { cmdAccept_Click(); });
    connect(CmdCancel, &QPushButton::clicked, this, [this] { CmdCancel_Click(); });
}

void FrmPrintCfg::Form_Load()
{
    // The page splits the description at CR LF; the box edits plain lines.
    QString description = QString::fromStdString(PrintSettings::printDescription);
    description.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtDescription->setPlainText(description);
    txtTitle->setText(QString::fromStdString(PrintSettings::g_versionText));
    chkLogo1->setChecked(PrintSettings::printLogo1);
    chkLogo2->setChecked(PrintSettings::printLogo2);
    chkBorder->setChecked(PrintSettings::printBorder);
    chkNorth->setChecked(PrintSettings::printNorth);
    setNorthText(QString::fromStdString(PrintSettings::northGlyph));
    // Some glyph is thus shown from the start, and accepting the dialog unchanged stores this one
    // in place of the empty setting.
    if (northText_.isEmpty())
        setNorthText(QString(QChar(char16_t(EmptyGlyphCode))));
}

void FrmPrintCfg::setCaptions()
{
    cmdAccept->setText(StringTable::text(208));
    CmdCancel->setText(StringTable::text(207));
}

void FrmPrintCfg::setNorthText(const QString& text)
{
    northText_ = text;
    // Only schedules the paint, which reads the new text later; northText_ must therefore be set
    // through here to show.
    txtNorth->update();
}

unsigned FrmPrintCfg::shownCode() const
{
    // An empty text counts as 0, from which the buttons step to the ends of the ring: 33 forwards,
    // 218 backwards.
    return northText_.isEmpty() ? 0 : northText_.at(0).unicode();
}

void FrmPrintCfg::cmdNorthMas_Click()
{
    unsigned c = shownCode();
    // The ring runs over 33 to 125 and 161 to 218. From 218 the remainder is 0, which becomes 33
    // below; from 125 the step gives 126, which jumps to 161.
    c = (c + 1) % 219;
    if (c == 126)
        c = 161;
    if (c < 21)
        c = 33;
    setNorthText(QString(QChar(char16_t(c))));
}

void FrmPrintCfg::cmdNorthMenos_Click()
{
    unsigned c = shownCode();
    // A byte step: below 0 (or from past a byte) it fails and the code stays.
    if (c >= 1 && c <= 256)
        c = c - 1;
    // Closes the ring backwards: 33 steps to 32 and becomes 218, while 161 steps to 160 and
    // becomes 125.
    if (c < 33)
        c = 218;
    if (c == 160)
        c = 125;
    setNorthText(QString(QChar(char16_t(c))));
}

void FrmPrintCfg::cmdAccept_Click()
{
    QString description = txtDescription->toPlainText();
    // The box separates lines with LF alone, so each one gains exactly one CR. Form_Load took the
    // CRs out, so they do not pile up over repeated edits.
    description.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    PrintSettings::printDescription = description.toStdString();
    // This setting is what the title box edits.
    PrintSettings::g_versionText = txtTitle->text().toStdString();
    PrintSettings::printLogo1 = chkLogo1->isChecked();
    PrintSettings::printLogo2 = chkLogo2->isChecked();
    PrintSettings::printBorder = chkBorder->isChecked();
    PrintSettings::printNorth = chkNorth->isChecked();
    // Stored as UTF-8, so a code above 127 takes two bytes; Form_Load decodes it the same way.
    PrintSettings::northGlyph = northText_.left(1).toStdString();
    // Comes last, so the settings are complete before the dialog closes and the preview draws its
    // page from them.
    accept();
}

void FrmPrintCfg::CmdCancel_Click()
{
    // Leaves PrintSettings untouched; the edits vanish when showOptions unloads the dialog.
    reject();
}
