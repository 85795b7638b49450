// Handlers of the main window whose areas are still to be built. Each area
// has its block below; a block moves to a source file of its own when its
// area is built. Until then a command here does nothing, except where the
// window's load or its file list needs the handler's plain effect on the
// window's own controls (marked "built").

#include "FrmMap.h"

#include "ColorScaleViewer.h"
#include "FrmAbout.h"
#include "MapPictureBox.h"
#include "model/DrawingSettings.h"
#include "model/FileFormats.h"
#include "model/OrvAlarmas.h"
#include "model/Vb.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QTreeWidget>

// ==== File commands ============================================================

std::vector<GphPtr> FrmMap::getGphList()
{
    std::vector<GphPtr> all;
    for (int i = 0; i < fileFormats::g_fileCount; ++i)
        for (const GphPtr& g : fileFormats::g_files[std::size_t(i)]->gphList())
            all.push_back(g);
    return all;
}

// Built: the load handler, reset and active keep the prescription commands in step.
void FrmMap::refreshPrescriptionButtons()
{
    const bool open = currentPresc != nullptr;
    mnuFilePrescript->setEnabled(true);
    mnuFilePrescript->setText(open ? QStringLiteral("Cerrar Prescripción") : QStringLiteral("Crear Prescripción..."));
    mnuFileSavePrescript->setEnabled(open);
    if (QAction* dose = button(QStringLiteral("prescDosis")))
        dose->setEnabled(open);
}

void FrmMap::mnuFileOpen_Click()
{
}

void FrmMap::mnuFileOpenOxa_Click()
{
}

void FrmMap::mnuFileSaveas_Click()
{
}

void FrmMap::mnuFileExport_Click()
{
}

void FrmMap::mnuFileExportRpt_Click()
{
}

void FrmMap::mnuFileExportSel_Click()
{
}

void FrmMap::mnuFilePrintconf_Click()
{
}

void FrmMap::mnuFilePrint_Click()
{
}

void FrmMap::mnuFilePrev_Click()
{
}

void FrmMap::mnuFilePrescript_Click()
{
}

void FrmMap::mnuFileSavePrescript_Click()
{
}

// Built: leaving the program closes the main window, whose unload ends it.
void FrmMap::mnuFileExit_Click()
{
    close();
}

void FrmMap::mnuEditCopy_Click()
{
}

// Built.
void FrmMap::mnuHelpAbout_Click()
{
    frmAbout::showAbout(this);
}

// Built: the language items (their menu is never shown).
void FrmMap::mnuHelpLangEsp_Click()
{
    std::int32_t number = StringTable::Spanish;
    setLanguage(number);
}

void FrmMap::mnuHelpLangPort_Click()
{
    std::int32_t number = StringTable::Portuguese;
    setLanguage(number);
}

void FrmMap::mnuHelpLangIng_Click()
{
    std::int32_t number = StringTable::English;
    setLanguage(number);
}

// ==== Info tool ================================================================

void FrmMap::showInfoAt(float, float)
{
}

void FrmMap::editPrescDosisAt(float, float)
{
}
