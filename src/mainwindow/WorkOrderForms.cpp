#include "WorkOrderForms.h"

#include "model/ServiceSlot.h"

namespace {
ServiceSlot<WorkOrderForms> g_workOrderForms("the work-order forms");
} // namespace

WorkOrderForms* workOrderForms()
{
    return g_workOrderForms.get();
}

void setWorkOrderForms(WorkOrderForms* forms)
{
    g_workOrderForms.install(forms);
}
