/*
 * Keeps the one installed hook as a bare pointer, null until set and replaced by each new call.
 */
#include "PrescriptionDoseHook.h"

namespace {
PrescriptionDoseHook* g_prescriptionDoseHook = nullptr;
} // namespace

PrescriptionDoseHook* prescriptionDoseHook()
{
    return g_prescriptionDoseHook;
}

void setPrescriptionDoseHook(PrescriptionDoseHook* hook)
{
    g_prescriptionDoseHook = hook;
}
