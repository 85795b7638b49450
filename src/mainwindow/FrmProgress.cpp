#include "FrmProgress.h"

#include "model/numbers/SystemServices.h"
#include "model/numbers/Vb.h"

#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int twips(int t)
{
    return t / 15;
}

// A whole number for the bar and the step, held inside what the bar can count.
std::int32_t wholeForBar(double x)
{
    if (!(x > 0))
        return 0;
    const double rounded = Vb::roundHalfEven(x);
    return rounded >= double(std::numeric_limits<std::int32_t>::max()) ? std::numeric_limits<std::int32_t>::max()
                                                                       : std::int32_t(rounded);
}

} // namespace

frmProgress::frmProgress()
{
    setWindowTitle(QStringLiteral("Progreso"));
    bar = new QProgressBar(this);
    bar->setGeometry(twips(120), twips(120), twips(5415), twips(375));
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(0);
    cmdCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cmdCancel->setGeometry(twips(5640), twips(120), twips(975), twips(375));
    cmdCancel->setAutoDefault(false);
    setFixedSize(twips(5640 + 975 + 120), twips(120 + 375 + 120));
    connect(cmdCancel, &QPushButton::clicked, this, &frmProgress::reject);
}

void frmProgress::init(float max, const QString& caption, bool cancelable, QWidget* owner)
{
    cmdCancel->setVisible(cancelable);
    setWindowTitle(QStringLiteral("Progreso: ") + caption);
    maximum_ = max;
    // The bar cannot run to 0: an empty range would make it a busy indicator.
    bar->setRange(0, std::max<std::int32_t>(1, wholeForBar(max)));
    bar->setValue(0);
    if (owner && parentWidget() != owner)
        setParent(owner, windowFlags() | Qt::Dialog);
    setModal(false);
    show();
    canceled = false;
    // A maximum below 50 would give a step of 0, of which no value is a
    // multiple; every whole value then moves the bar.
    progressStep_ = std::max<std::int32_t>(1, wholeForBar(double(max) * 0.01));
    systemServices().yield();
}

void frmProgress::setProgress(float value)
{
    if (value > maximum_) {
        bar->setValue(bar->maximum());
        systemServices().yield();
        return;
    }
    const double whole = Vb::roundHalfEven(value);
    if (std::fmod(whole, double(progressStep_)) != 0)
        return;
    bar->setValue(std::clamp<std::int32_t>(wholeForBar(whole), 0, bar->maximum()));
    systemServices().yield();
}

void frmProgress::reject()
{
    // Without a Cancel button the loop cannot be stopped, so Esc and the
    // window's close box do nothing either.
    if (cmdCancel->isHidden())
        return;
    canceled = true;
    hide();
    setResult(QDialog::Rejected);
}
