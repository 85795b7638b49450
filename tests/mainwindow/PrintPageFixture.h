#pragma once

// A main window with a printer of known paper and margins (an A4 sheet written
// to PDF, so no printer of the machine is asked), the print settings at their
// start values, and the page's windows unloaded after each test.

#include "FrmMapFixture.h"

#include "mainwindow/FrmPrev.h"
#include "mainwindow/FrmPrintCfg.h"
#include "mainwindow/NorthArrow.h"
#include "mainwindow/PrintSettings.h"
#include "model/display/DrawingSettings.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <memory>
#include <string>

class PrintPageFixture : public FrmMapFixture {
protected:
    void SetUp() override
    {
        FrmMapFixture::SetUp();
        PrintSettings::printDescription.clear();
        PrintSettings::g_versionText = "Fieldora 1.0";
        PrintSettings::printLogo1 = PrintSettings::printLogo2 = false;
        PrintSettings::printBorder = PrintSettings::printNorth = false;
        PrintSettings::northGlyph.clear();
        PrintSettings::northSize = 0;
        savedBackcolor = DrawingSettings::mapBackcolor;
    }

    void TearDown() override
    {
        FrmPrintCfg::unload();
        FrmPrev::unload();
        DrawingSettings::mapBackcolor = savedBackcolor;
        FrmMapFixture::TearDown();
    }

    // The window's printer: A4 with margins of marginMm on every side.
    QPrinter& usePrinter(FrmMap& w, double marginMm = 10)
    {
        w.printer = std::make_shared<QPrinter>();
        w.printer->setOutputFormat(QPrinter::PdfFormat);
        w.printer->setPageSize(QPageSize(QPageSize::A4));
        w.printer->setPageMargins(QMarginsF(marginMm, marginMm, marginMm, marginMm), QPageLayout::Millimeter);
        return *w.printer;
    }

    std::string savedBackcolor;
};
