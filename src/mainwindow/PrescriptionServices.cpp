/*
 * Gives every service a default that refuses: null, an empty name or false. An implementation
 * overrides what it offers, and callers reach it through the single slot defined at the end.
 */
#include "PrescriptionServices.h"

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

ServiceSlot<PrescriptionServices> g_prescriptionServices("the prescription services");
