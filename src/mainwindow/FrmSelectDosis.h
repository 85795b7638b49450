#pragma once

#include "model/display/ColorScale.h"
#include "platform/SingleInstance.h"

#include <QDialog>

#include <optional>

class ColorScaleViewer;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Asks the dose of one prescription polygon: one of the doses the
// prescription already uses, picked from its legend, or a new one typed in.
// It changes nothing itself; getDosis answers the dose and whether the user
// accepted it.
//
// A single global instance as frmInput describes (`instance()`, `isLoaded()`,
// `unload()`); the dialog lives only during one getDosis, which loads it at
// its start and unloads it when it closes, so nothing carries from one call
// into the next.
class frmSelectDosis : public QDialog, public SingleInstance<frmSelectDosis> {
    Q_OBJECT

public:
    // Shows the dialog modal over owner, starting from current: with a scale
    // the legend row of the class that holds it, without one the dose typed
    // into the box. dose is worth reading only when ok comes back true.
    static void getDosis(const ColorScalePtr& scale, float current, QWidget* owner, float& dose, bool& ok);

    // The Cancel button, Esc and the title bar's close box: not accepted.
    void reject() override;

    QRadioButton* rbExistent;
    ColorScaleViewer* viewer;
    QRadioButton* rbManual;
    QLineEdit* txtNewDosis;
    QPushButton* cmdOk;
    QPushButton* CmdCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class SingleInstance<frmSelectDosis>;
    frmSelectDosis();
    void Form_Load();
    void openOn(const ColorScalePtr& scale, float current);
    void cmdOk_Click();
    void rbManual_Click();
    void txtNewDosis_GotFocus();
    void viewer_GotFocus();

    float dose_ = 0;
    bool accepted_ = false;
    // The dose the legend row was chosen from, while there is a scale.
    std::optional<float> current_;
};
