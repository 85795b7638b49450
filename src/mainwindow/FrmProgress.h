#pragma once

#include "platform/SingleInstance.h"

#include <QDialog>
#include <QString>
#include <cstdint>

class QProgressBar;
class QPushButton;

// The progress window of long loops, modeless, with an optional Cancel button.
// A single global instance created on first use (`instance()`, `isLoaded()`,
// `unload()`, as frmInput describes). Its caller calls init once, then
// setProgress and a test of `canceled` after every step of its loop, and
// unloads the window at the end.
class frmProgress : public QDialog, public SingleInstance<frmProgress> {
    Q_OBJECT

public:
    // Shows the window over owner (the main window) with the caption
    // "Progreso: " and caption, a bar running to max and a Cancel button when
    // cancelable; clears `canceled` and lets the window paint once.
    void init(float max, const QString& caption, bool cancelable, QWidget* owner = nullptr);
    // The bar follows value only at whole 1 % steps of the maximum (and when
    // value passes the maximum), and only then lets the window paint and serve
    // its Cancel button, so that a loop calling it once per item keeps its pace.
    void setProgress(float value);

    // The Cancel button, Esc and closing the window by its frame (when the
    // window is cancelable): `canceled` becomes true and the window hides; it
    // stays loaded until its caller unloads it.
    void reject() override;

    bool canceled = false;

    QProgressBar* bar;
    QPushButton* cmdCancel;

    std::int32_t progressStep() const { return progressStep_; }

private:
    friend class SingleInstance<frmProgress>;
    frmProgress();

    float maximum_ = 0;
    std::int32_t progressStep_ = 1;
};
