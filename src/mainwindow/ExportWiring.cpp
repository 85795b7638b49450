/*
 * Forwards each export and print request to the function that carries it out, handing the writers
 * the caller's failure record by address. Only the batch conversion does more here: it sets up its
 * dialog, runs it and unloads it.
 */
#include "ExportWiring.h"

#include "PrintPage.h"
#include "ShpExportDialog.h"

#include "export/KmlExport.h"
#include "export/ShpExport.h"
#include "export/TxtExport.h"

#include <QRadioButton>

bool ExportWiring::exportPolygons(const std::vector<GphPtr>& objects, const std::string& baseName,
                                  ExportFailure& failure)
{
    return shpExport::exportPolygons(objects, baseName, &failure);
}

bool ExportWiring::exportPoints(const std::vector<GphPtr>& objects, const std::string& baseName, ExportFailure& failure)
{
    return shpExport::exportPoints(objects, baseName, &failure);
}

bool ExportWiring::exportKml(const std::vector<GphPtr>& objects, const std::string& fileName, ExportFailure& failure)
{
    return kmlExport::exportKml(objects, fileName, &failure);
}

bool ExportWiring::exportTxt(const std::vector<GphPtr>& objects, const std::string& fileName, int nameLen,
                             const std::string& sep, const std::string& decSep, ExportFailure& failure)
{
    return txtExport::exportTxt(objects, fileName, nameLen, sep, decSep, &failure);
}

void ExportWiring::exportFiles(const std::vector<std::string>& fileList, bool expAll, QWidget* owner)
{
    // Declared before the dialog is fetched, so its destructor unloads the dialog on every way
    // out, an exception included.
    struct Unload {
        ~Unload() { ShpExportDialog::unload(); }
    } unloadWhenClosed;
    ShpExportDialog& dialog = ShpExportDialog::instance();
    dialog.expAll->setChecked(expAll);
    dialog.expFum->setChecked(!expAll);
    dialog.exportFiles(fileList, owner);
}

void ExportWiring::preview(QWidget* owner)
{
    PrintPage::preview(owner);
}

void ExportWiring::doThePrint(QPainter& destino)
{
    PrintPage::doThePrint(destino);
}

void installExportServices()
{
    // Static because the slot is given only a pointer: the object has to outlive this call.
    static ExportWiring services;
    setExportServices(&services);
}
