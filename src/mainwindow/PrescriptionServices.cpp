#include "PrescriptionServices.h"

#include "model/ServiceSlot.h"

namespace {
ServiceSlot<PrescriptionServices> g_prescriptionServices("the prescription services");
} // namespace

FilePtr PrescriptionServices::createPrescription(QWidget*)
{
    return nullptr;
}

FilePtr PrescriptionServices::createPrescriptionFrom(QWidget*, const std::string&)
{
    return nullptr;
}

std::string PrescriptionServices::channelFileName(const FilePtr&, int)
{
    return "";
}

bool PrescriptionServices::generatePRE(const FilePtr&, const std::string&, std::int16_t)
{
    return false;
}

bool PrescriptionServices::isPolygonLayer(const GphPtr&)
{
    return false;
}

bool PrescriptionServices::offerDose(const GphPtr&, double, double, QWidget*)
{
    return false;
}

PrescriptionServices* prescriptionServices()
{
    return g_prescriptionServices.get();
}

void setPrescriptionServices(PrescriptionServices* services)
{
    g_prescriptionServices.install(services);
}
