/*
 * Defines the single slot through which the export commands find their services.
 */
#include "ExportServices.h"

ServiceSlot<ExportServices> g_exportServices("the export services");
