#include "ExportServices.h"

namespace {
ExportServices* g_exportServices = nullptr;
} // namespace

ExportServices* exportServices()
{
    return g_exportServices;
}

void setExportServices(ExportServices* services)
{
    g_exportServices = services;
}
