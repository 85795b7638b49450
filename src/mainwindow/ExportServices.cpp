#include "ExportServices.h"

#include "model/ServiceSlot.h"

namespace {
ServiceSlot<ExportServices> g_exportServices("the export services");
} // namespace

ExportServices* exportServices()
{
    return g_exportServices.get();
}

void setExportServices(ExportServices* services)
{
    g_exportServices.install(services);
}
