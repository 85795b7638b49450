/*
 * Joins the prescription code to the program's windows by means of three adapters, one each for
 * services, progress and prompts. Both ways of creating a prescription run the same modal dialog
 * and turn its channels into one GphPrescOrv. The other services cast the general file or graphic
 * to the prescription type they need and answer empty or false when it is another type. Install
 * hands out the adapters' addresses, and remove clears all three slots.
 */
#include "PrescriptionWiring.h"

#include "FrmDosisColumn.h"
#include "FrmInput.h"
#include "FrmMap.h"
#include "FrmProgress.h"
#include "FrmSelectDosis.h"

#include "platform/ModalForms.h"
#include "platform/StringTable.h"
#include "prescription/GphPresc.h"
#include "prescription/GphPrescOrv.h"

#include <QPointer>

namespace {

// Null when there is no main window; the progress window and the prompt then get no owner.
QWidget* mainWindowOrNone()
{
    return FrmMap::exists() ? &FrmMap::instance() : nullptr;
}

// The slots hold plain pointers to these three, so they live at file scope rather than inside the
// install function.
PrescriptionWiring g_wiring;
FrmProgressWindow g_progress;
FrmInputPrompt g_prompt;

// The dose-column dialog, with shapefile (when given) loaded in its first row
// before it is shown.
FilePtr runDoseColumnDialog(QWidget* owner, const std::string& shapefile)
{
    // Every use starts from the designed dialog with one empty row.
    frmDosisColumn::unload();
    // Becomes null if the dialog is destroyed while it runs, for instance together with its owner;
    // the check after the modal run relies on that.
    QPointer<frmDosisColumn> dialog = &frmDosisColumn::instance();
    // The flags are passed along because setParent without them would clear the window flags and
    // embed the dialog in its owner.
    if (owner)
        dialog->setParent(owner, dialog->windowFlags());
    if (!shapefile.empty())
        dialog->loadShapefile(0, shapefile);
    modalForms().runModal(*dialog);
    if (!dialog)
        return nullptr;
    // The answers are copied out before the unload, since the dialog must not be read after it.
    const bool cancelled = dialog->cancelled;
    const std::vector<GphPrescPtr> channels = dialog->getChannels();
    frmDosisColumn::unload();
    if (cancelled)
        return nullptr;
    // An accepted dialog without channels still gives a prescription, just an empty one; null is
    // kept for a dialog cancelled or destroyed.
    auto presc = std::make_shared<GphPrescOrv>();
    for (const GphPrescPtr& channel : channels)
        presc->addChannel(channel);
    return presc;
}

} // namespace

FilePtr PrescriptionWiring::createPrescription(QWidget* owner)
{
    return runDoseColumnDialog(owner, "");
}

FilePtr PrescriptionWiring::createPrescriptionFrom(QWidget* owner, const std::string& shapefile)
{
    return runDoseColumnDialog(owner, shapefile);
}

std::string PrescriptionWiring::channelFileName(const FilePtr& presc, int channel)
{
    // The cast gives null both for a null file and for one of another kind, so either yields an
    // empty name.
    const auto orv = std::dynamic_pointer_cast<GphPrescOrv>(presc);
    return orv ? orv->channel(channel)->FileName : std::string();
}

bool PrescriptionWiring::generatePRE(const FilePtr& presc, const std::string& fileName, std::int16_t anchoLabor)
{
    const auto orv = std::dynamic_pointer_cast<GphPrescOrv>(presc);
    return orv && orv->generatePRE(fileName, anchoLabor);
}

bool PrescriptionWiring::isPolygonLayer(const GphPtr& g)
{
    return std::dynamic_pointer_cast<GphPresc>(g) != nullptr;
}

bool PrescriptionWiring::offerDose(const GphPtr& layer, double x, double y, QWidget* owner)
{
    const auto presc = std::dynamic_pointer_cast<GphPresc>(layer);
    if (!presc)
        return false;
    const GphPolygonMultiPtr polygon = presc->getPolygonAtPoint(x, y);
    if (!polygon)
        return false;
    // Filled in by the dialog; the polygon stays untouched until ok is known to be true.
    float dose = 0;
    bool ok = false;
    frmSelectDosis::getDosis(presc->escalaColor(), polygon->value, owner, dose, ok);
    if (!ok)
        return false;
    polygon->value = dose;
    // Must follow the assignment, so that the scale is rebuilt with the new dose.
    presc->recalculateColorScale();
    return true;
}

void FrmProgressWindow::init(float max, const std::string& caption, bool cancelable)
{
    frmProgress::instance().init(max, QString::fromStdString(caption), cancelable, mainWindowOrNone());
}

void FrmProgressWindow::setProgress(float value)
{
    // A value that arrives while no progress window is loaded is dropped.
    if (frmProgress::isLoaded())
        frmProgress::instance().setProgress(value);
}

bool FrmProgressWindow::canceled()
{
    // Without a loaded window the answer is false, so a writer that polls this carries on.
    return frmProgress::isLoaded() && frmProgress::instance().canceled;
}

void FrmProgressWindow::unload()
{
    frmProgress::unload();
}

std::string FrmInputPrompt::showInput(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText, bool numeric)
{
    const QString answer = frmInput::instance().showInput(QString::fromStdString(prompt), mainWindowOrNone(),
                                                          QString::fromStdString(title),
                                                          QString::fromStdString(defaultText), numeric, false);
    // The main window keeps the prompt's last answer, as after its own questions.
    if (FrmMap::exists())
        FrmMap::instance().inputResult = answer.toStdString();
    return answer.toStdString();
}

std::string FrmInputPrompt::text(int id)
{
    return StringTable::text(id).toStdString();
}

void installPrescriptionWiring()
{
    setPrescriptionServices(&g_wiring);
    setProgressWindow(&g_progress);
    setInputPrompt(&g_prompt);
}

void removePrescriptionWiring()
{
    setPrescriptionServices(nullptr);
    setProgressWindow(nullptr);
    setInputPrompt(nullptr);
}
