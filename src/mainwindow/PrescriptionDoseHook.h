#pragma once

// What the map's dose tool needs of the prescription library: telling a
// prescription layer read from a polygon shapefile (GphPresc) from every other
// graphic, and offering a new dose for the polygon of such a layer under a map
// point (the dose choice frmSelectDosis, modal over the main window). That
// library builds on the main window, so it installs itself here when the
// program starts; while nothing is installed the dose tool does nothing.

#include "model/Gph.h"

class QWidget;

class PrescriptionDoseHook {
public:
    virtual ~PrescriptionDoseHook() = default;

    // Whether g is a prescription layer built from a polygon shapefile; the
    // grid prescriptions are not edited by the dose tool.
    virtual bool isPolygonLayer(const GphPtr& g) = 0;

    // The polygon of layer under longitude x, latitude y is offered in the dose
    // choice, starting from its current dose, with the doses of the layer's
    // colour scale to pick from. When the user accepts, the polygon takes the
    // dose and the layer rebuilds its colour scale (which redraws it) and the
    // answer is true. False, with nothing changed, when no polygon of the layer
    // holds the point or the user cancels.
    virtual bool offerDose(const GphPtr& layer, double x, double y, QWidget* owner) = 0;
};

// The library installed; nullptr while none is.
PrescriptionDoseHook* prescriptionDoseHook();
// The caller keeps ownership; nullptr removes it.
void setPrescriptionDoseHook(PrescriptionDoseHook* hook);
