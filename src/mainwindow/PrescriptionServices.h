#pragma once

// What the main window's prescription commands ask of the prescription
// library: the dose-column dialog that builds a new prescription, the
// shapefile behind a channel and the writing of the PRE grid. That library
// builds on the main window, so it installs its services here when the program
// starts; while none are installed, creating and saving a prescription do
// nothing.

#include "model/File.h"

#include <cstdint>
#include <string>

class QWidget;

class PrescriptionServices {
public:
    virtual ~PrescriptionServices() = default;

    // A fresh frmDosisColumn, modal over owner. When the user accepted a
    // shapefile and a dose column for every channel: a new GphPrescOrv with
    // every channel added in order (from channel 0), as an entry of the
    // open-file list (it is also a MultiChannel). nullptr when cancelled.
    virtual FilePtr createPrescription(QWidget* owner) = 0;
    // currentPresc.channel(channel).FileName: the shapefile the layer of that
    // channel was read from.
    virtual std::string channelFileName(const FilePtr& presc, int channel) = 0;
    // GphPrescOrv.generatePRE: writes presc as the PRE grid fileName with its
    // companion files for a working width of anchoLabor metres, with its own
    // progress window; true when the grid was finished.
    virtual bool generatePRE(const FilePtr& presc, const std::string& fileName, std::int16_t anchoLabor) = 0;
};

// The services installed; nullptr while none are.
PrescriptionServices* prescriptionServices();
// Installs the services (nullptr removes them). The caller keeps ownership.
void setPrescriptionServices(PrescriptionServices* services);
