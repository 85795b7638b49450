#include "WorkOrderForms.h"

namespace {
WorkOrderForms* g_workOrderForms = nullptr;
} // namespace

WorkOrderForms* workOrderForms()
{
    return g_workOrderForms;
}

void setWorkOrderForms(WorkOrderForms* forms)
{
    g_workOrderForms = forms;
}
