/*
 * Defines the single slot that installing and finding the dialog share.
 */
#include "WorkOrderForms.h"

ServiceSlot<WorkOrderForms> g_workOrderForms("the work-order forms");
