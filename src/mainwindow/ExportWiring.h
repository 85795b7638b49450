#pragma once

// The export and printing library behind the main window's export and print
// commands: the shapefile, KML and text writers, the batch conversion of
// aerial-tracker logs and the print page.

#include "ExportServices.h"

class ExportWiring : public ExportServices {
public:
    bool exportPolygons(const std::vector<GphPtr>& objects, const std::string& baseName,
                        ExportFailure& failure) override;
    bool exportPoints(const std::vector<GphPtr>& objects, const std::string& baseName, ExportFailure& failure) override;
    bool exportKml(const std::vector<GphPtr>& objects, const std::string& fileName, ExportFailure& failure) override;
    bool exportTxt(const std::vector<GphPtr>& objects, const std::string& fileName, int nameLen, const std::string& sep,
                   const std::string& decSep, ExportFailure& failure) override;
    // Each batch runs on a freshly loaded dialog, unloaded again when it closes.
    void exportFiles(const std::vector<std::string>& fileList, bool expAll, QWidget* owner) override;
    void preview(QWidget* owner) override;
    void doThePrint(QPainter& destino) override;
};

// Installs one program-wide ExportWiring with setExportServices; called once
// at start, before the main window takes commands.
void installExportServices();
