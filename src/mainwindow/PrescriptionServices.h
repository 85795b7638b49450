#pragma once

// What the main window asks of the prescription library: the dose-column
// dialog that builds a new prescription, the shapefile behind a channel, the
// writing of the PRE grid, and the dose tool's edits of the polygons of a
// prescription layer. That library builds on the main window, so it installs
// its services here when the program starts. Asking before is a fault of the
// wiring, reported as model/display/ServiceSlot.h says; in a release build the
// prescription commands and the dose tool then do nothing. Every member does
// nothing by default, so a service needs to answer only what it offers.

#include "model/files/File.h"
#include "model/display/Gph.h"
#include "model/display/ServiceSlot.h"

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
    virtual FilePtr createPrescription(QWidget* owner);
    // The same dialog with shapefile already loaded as the first channel's
    // file, as when the user opens a shapefile.
    virtual FilePtr createPrescriptionFrom(QWidget* owner, const std::string& shapefile);
    // currentPresc.channel(channel).FileName: the shapefile the layer of that
    // channel was read from.
    virtual std::string channelFileName(const FilePtr& presc, int channel);
    // GphPrescOrv.generatePRE: writes presc as the PRE grid fileName with its
    // companion files for a working width of anchoLabor metres, with its own
    // progress window; true when the grid was finished.
    virtual bool generatePRE(const FilePtr& presc, const std::string& fileName, std::int16_t anchoLabor);

    // Whether g is a prescription layer built from a polygon shapefile; the
    // grid prescriptions are not edited by the dose tool.
    virtual bool isPolygonLayer(const GphPtr& g);
    // The polygon of layer under longitude x, latitude y is offered in the dose
    // choice, starting from its current dose, with the doses of the layer's
    // colour scale to pick from. When the user accepts, the polygon takes the
    // dose and the layer rebuilds its colour scale (which redraws it) and the
    // answer is true. False, with nothing changed, when no polygon of the layer
    // holds the point or the user cancels.
    virtual bool offerDose(const GphPtr& layer, double x, double y, QWidget* owner);
};

// The services installed; nullptr, once reported, while none are.
extern ServiceSlot<PrescriptionServices> g_prescriptionServices;
inline PrescriptionServices* prescriptionServices()
{
    return g_prescriptionServices.find();
}
// Installs the services (nullptr removes them). The caller keeps ownership.
inline void setPrescriptionServices(PrescriptionServices* services)
{
    g_prescriptionServices.install(services);
}
