#pragma once

// The prescription library joined to the main window: its commands build a
// prescription through frmDosisColumn and write it through GphPrescOrv, the
// dose tool edits GphPresc polygons through frmSelectDosis, and the
// library's writers show their progress in frmProgress and ask their
// questions with frmInput, both over the main window.
//
// installPrescriptionWiring() installs all three at once, for the life of the
// program; removePrescriptionWiring() takes them out again (tests).

#include "PrescriptionServices.h"

#include "prescription/InputPrompt.h"
#include "prescription/Progress.h"

class PrescriptionWiring : public PrescriptionServices {
public:
    FilePtr createPrescription(QWidget* owner) override;
    FilePtr createPrescriptionFrom(QWidget* owner, const std::string& shapefile) override;
    std::string channelFileName(const FilePtr& presc, int channel) override;
    bool generatePRE(const FilePtr& presc, const std::string& fileName, std::int16_t anchoLabor) override;
    bool isPolygonLayer(const GphPtr& g) override;
    bool offerDose(const GphPtr& layer, double x, double y, QWidget* owner) override;
};

// frmProgress as the progress window of the prescription writers, shown over
// the main window when there is one.
class FrmProgressWindow : public Progress {
public:
    void init(float max, const std::string& caption, bool cancelable) override;
    void setProgress(float value) override;
    bool canceled() override;
    void unload() override;
};

// frmInput as the prompt of the prescription writers, modal over the main
// window when there is one.
class FrmInputPrompt : public InputPrompt {
public:
    std::string showInput(const std::string& prompt, const std::string& title, const std::string& defaultText,
                          bool numeric) override;
    std::string text(int id) override;
};

void installPrescriptionWiring();
void removePrescriptionWiring();
