#include "PrescriptionServices.h"

namespace {
PrescriptionServices* g_prescriptionServices = nullptr;
} // namespace

PrescriptionServices* prescriptionServices()
{
    return g_prescriptionServices;
}

void setPrescriptionServices(PrescriptionServices* services)
{
    g_prescriptionServices = services;
}
