#include "FrmSelectDosis.h"

#include "ColorScaleViewer.h"

#include "model/display/MessageSink.h"
#include "model/numbers/Vb.h"
#include "platform/ModalForms.h"

#include <QButtonGroup>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <string>

namespace {

constexpr int twips(int t)
{
    return t / 15;
}

// The dose as the box shows it: "." as decimal mark, a blank where the sign
// of a negative number would stand.
QString doseText(float dose)
{
    const std::string number = Vb::CStr(dose, ".");
    return QString::fromStdString(dose < 0 ? number : " " + number);
}

} // namespace

frmSelectDosis::frmSelectDosis()
{
    setWindowTitle(QStringLiteral("Seleccione la dosis"));
    setWindowFlag(Qt::Tool);
    rbExistent = new QRadioButton(QStringLiteral("Dosis existentes:"), this);
    rbExistent->setGeometry(twips(120), twips(120), twips(3255), twips(255));
    viewer = new ColorScaleViewer(this);
    viewer->setGeometry(twips(120), twips(420), twips(3255), twips(2400));
    rbManual = new QRadioButton(QStringLiteral("Nueva dosis:"), this);
    rbManual->setGeometry(twips(120), twips(2940), twips(1335), twips(255));
    txtNewDosis = new QLineEdit(this);
    txtNewDosis->setGeometry(twips(1560), twips(2910), twips(1815), twips(315));
    cmdOk = new QPushButton(QStringLiteral("Aceptar"), this);
    cmdOk->setGeometry(twips(1200), twips(3420), twips(975), twips(375));
    cmdOk->setDefault(true);
    CmdCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    CmdCancel->setGeometry(twips(2400), twips(3420), twips(975), twips(375));
    CmdCancel->setAutoDefault(false);
    setFixedSize(twips(3495), twips(3915));
    // The legend holds option buttons of its own, which must not take part
    // in the choice between these two.
    auto* options = new QButtonGroup(this);
    options->addButton(rbExistent);
    options->addButton(rbManual);

    txtNewDosis->installEventFilter(this);
    viewer->installEventFilter(this);
    // The legend takes the focus in its drawing box.
    viewer->pic->installEventFilter(this);

    connect(cmdOk, &QPushButton::clicked, this, &frmSelectDosis::cmdOk_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &frmSelectDosis::reject);
    connect(rbManual, &QRadioButton::clicked, this, &frmSelectDosis::rbManual_Click);

    Form_Load();
}

void frmSelectDosis::Form_Load()
{
    // The selected row is the answer, so it stays when the focus moves to
    // the buttons; and the prescription's scale is not edited from here.
    viewer->clearSelection = false;
    viewer->onlySelection = true;
}

void frmSelectDosis::getDosis(const ColorScalePtr& scale, float current, QWidget* owner, float& dose, bool& ok)
{
    unload();
    frmSelectDosis& form = instance();
    if (owner)
        form.setParent(owner, form.windowFlags());
    form.openOn(scale, current);
    modalForms().runModal(form);
    // The dialog may have gone with its owner while it was shown.
    if (isLoaded()) {
        dose = form.dose_;
        ok = form.accepted_;
    } else {
        ok = false;
    }
    unload();
}

void frmSelectDosis::openOn(const ColorScalePtr& scale, float current)
{
    accepted_ = false;
    current_.reset();
    txtNewDosis->clear();
    if (scale) {
        current_ = current;
        viewer->setScale(scale);
        rbExistent->setChecked(true);
        rbExistent->setEnabled(true);
        viewer->selectFromValue(current);
        viewer->pic->setFocus();
    } else {
        rbManual->setChecked(true);
        rbExistent->setEnabled(false);
        txtNewDosis->setText(doseText(current));
        txtNewDosis->setFocus();
    }
}

bool frmSelectDosis::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == txtNewDosis)
            txtNewDosis_GotFocus();
        else if (watched == viewer || watched == viewer->pic)
            viewer_GotFocus();
    }
    return QDialog::eventFilter(watched, event);
}

void frmSelectDosis::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The legend gets its final size only now: the row scrolled into view
    // before was placed for another height, and the highlight with it.
    if (current_)
        viewer->selectFromValue(*current_);
}

void frmSelectDosis::txtNewDosis_GotFocus()
{
    rbManual->setChecked(true);
}

void frmSelectDosis::viewer_GotFocus()
{
    rbExistent->setChecked(true);
}

void frmSelectDosis::rbManual_Click()
{
    txtNewDosis->setFocus();
}

void frmSelectDosis::cmdOk_Click()
{
    if (rbManual->isChecked()) {
        // A dose has no thousands marks: the "." the box proposes, a ","
        // (in a "." locale too) and the user's own mark all read as the
        // decimal mark.
        double typed = 0;
        if (!Vb::tryParseTypedNumber(txtNewDosis->text().toStdString(), typed) || !std::isfinite(float(typed))) {
            messageSink().show("La dosis debe ser un valor numérico", MessageButtons::Ok, MessageIcon::Exclamation);
            return;
        }
        dose_ = float(typed);
    } else {
        const ClasePtr selected = viewer->selectedClase();
        if (!selected) {
            messageSink().show("Debe seleccionar una dosis", MessageButtons::Ok, MessageIcon::Exclamation);
            return;
        }
        dose_ = Vb::CSng((selected->Min + selected->max) / 2);
    }
    accepted_ = true;
    accept();
}

void frmSelectDosis::reject()
{
    accepted_ = false;
    QDialog::reject();
}
