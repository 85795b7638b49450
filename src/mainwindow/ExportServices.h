#pragma once

// What the main window's export and print commands ask of the export and
// printing library: the shapefile, KML and text writers, the batch conversion
// of aerial-tracker logs and the print page. The commands reach them only
// through these services, so that their tests can put a stand-in that records
// what was asked in the writers' place; the program installs ExportWiring
// (ExportWiring.h) when it starts. A command that needs them before is a fault
// of the wiring, reported as model/display/ServiceSlot.h says; in a release build the
// command then does nothing (the bitmap export and the printer set-up are the
// window's own and work all the same).

#include "export/ExportFailure.h"
#include "model/display/Gph.h"
#include "model/display/ServiceSlot.h"

#include <string>
#include <vector>

class QPainter;
class QWidget;

class ExportServices {
public:
    virtual ~ExportServices() = default;

    // The writers answer true on success; on failure false, with failure
    // naming the file that could not be written and why.
    // shpExport::exportPolygons: a polygon shapefile baseName + ".shp" with its
    // ".shx" and ".dbf", from the objects that have polygons.
    virtual bool exportPolygons(const std::vector<GphPtr>& objects, const std::string& baseName,
                                ExportFailure& failure) = 0;
    // shpExport::exportPoints: the same as a point shapefile.
    virtual bool exportPoints(const std::vector<GphPtr>& objects, const std::string& baseName,
                              ExportFailure& failure) = 0;
    // kmlExport::exportKml: a KML file named fileName from the objects' polygons.
    virtual bool exportKml(const std::vector<GphPtr>& objects, const std::string& fileName, ExportFailure& failure) = 0;
    // txtExport::exportTxt: a text file of points, fields separated by sep, the
    // decimal mark written as decSep; nameLen -1 keeps column names whole.
    virtual bool exportTxt(const std::vector<GphPtr>& objects, const std::string& fileName, int nameLen,
                           const std::string& sep, const std::string& decSep, ExportFailure& failure) = 0;

    // ShpExportDialog.exportFiles: the batch conversion dialog, modal over
    // owner, for fileList (element 0 the folder with its final separator, then
    // the names in it); expAll exports every point, otherwise only the sprayed
    // ones.
    virtual void exportFiles(const std::vector<std::string>& fileList, bool expAll, QWidget* owner) = 0;

    // FrmPrev::Preview: the page (map picture, summary and legend) in the
    // preview window, modal over owner; returns when it closes. Every preview
    // starts afresh.
    virtual void preview(QWidget* owner) = 0;
    // FrmPrev::doThePrint: draws the page on destino, a painter open on the
    // printer; the caller ends the painter, which sends the document.
    virtual void doThePrint(QPainter& destino) = 0;
};

// The services installed; nullptr, once reported, while none are.
extern ServiceSlot<ExportServices> g_exportServices;
inline ExportServices* exportServices()
{
    return g_exportServices.find();
}
// Installs the services (nullptr removes them). The caller keeps ownership.
inline void setExportServices(ExportServices* services)
{
    g_exportServices.install(services);
}
