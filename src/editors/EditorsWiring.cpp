/*
 * Routes the main window's requests to the editors' forms, unloading the summary and work-order
 * forms both before and after use so that no state carries over between openings.
 */
#include "EditorsWiring.h"

#include "FrmCreateLote.h"
#include "FrmOpenOxa.h"
#include "FrmPropEdit.h"
#include "FrmWrkEdit.h"

void EditorsWiring::loadProperties(FileProperties& props)
{
    frmPropEdit::unload();
    frmPropEdit::instance().loadProperties(props);
    frmPropEdit::unload();
}

void EditorsWiring::showWorkSummaryEditor(QWidget* owner)
{
    frmWrkEdit::unload();
    frmWrkEdit::instance().showModal(owner);
    frmWrkEdit::unload();
}

void EditorsWiring::loadGrafic(const FilePtr& f)
{
    FrmCreateLote::loadGraficFor(f);
}

void EditorsWiring::showOpen(const std::string& initDir, bool canAdd, QWidget* owner)
{
    frmOpenOxa::unload();
    frmOpenOxa& dialog = frmOpenOxa::instance();
    dialog.initDir = initDir;
    dialog.canAdd = canAdd;
    dialog.showOpen(owner);
    frmOpenOxa::unload();
}

void installEditorForms()
{
    // Static because its address is handed to both seams and must stay valid after this function
    // returns.
    static EditorsWiring forms;
    setEditorForms(&forms);
    setWorkOrderForms(&forms);
}
