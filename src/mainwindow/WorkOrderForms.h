#pragma once

// The work-order open dialog of aerial-tracker files (frmOpenOxa), which the
// editors library provides. That library builds on the main window, so it
// installs the dialog here when the program starts. Asking before is a fault
// of the wiring, reported as model/display/ServiceSlot.h says; in a release build the
// work-order command then does nothing.

#include "model/display/ServiceSlot.h"

#include <string>

class QWidget;

class WorkOrderForms {
public:
    virtual ~WorkOrderForms() = default;

    // Loads the dialog with its start folder initDir and whether adding to the
    // open files is offered, shows it modal over owner and unloads it once it
    // closes. The dialog previews and opens the chosen files itself through the
    // main window and keeps the setting "OpenOxaPath" up to date.
    virtual void showOpen(const std::string& initDir, bool canAdd, QWidget* owner) = 0;
};

// The dialog installed; nullptr, once reported, while none is.
extern ServiceSlot<WorkOrderForms> g_workOrderForms;
inline WorkOrderForms* workOrderForms()
{
    return g_workOrderForms.find();
}
// Installs the dialog (nullptr removes it). The caller keeps ownership.
inline void setWorkOrderForms(WorkOrderForms* forms)
{
    g_workOrderForms.install(forms);
}
