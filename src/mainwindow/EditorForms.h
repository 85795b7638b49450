#pragma once

// The forms of the editors library that the main window's commands open: the
// two summary editors and the field-boundary editor. That library builds on
// the main window, so it installs its forms here when the program starts.
// Asking before is a fault of the wiring, reported as model/display/ServiceSlot.h says;
// in a release build the commands that would open them then do nothing.

#include "model/files/File.h"
#include "model/display/ServiceSlot.h"

class FileProperties;
class QWidget;

class EditorForms {
public:
    virtual ~EditorForms() = default;

    // frmPropEdit::loadProperties: the summary editor, modal over the main
    // window, on the rows of props (name, value, unit). Accepting clears props
    // and refills it with the edited rows in their new order; cancelling leaves
    // it as it was.
    virtual void loadProperties(FileProperties& props) = 0;

    // frmWrkEdit: the editor of the work summary file that
    // FrmMap::workFilePath names, modal over owner; accepting rewrites the file.
    virtual void showWorkSummaryEditor(QWidget* owner) = 0;

    // FrmCreateLote::loadGrafic: the field-boundary editor beside the main
    // window, on the boundary of f, or on a new empty boundary for nullptr.
    virtual void loadGrafic(const FilePtr& f) = 0;
};

// The forms installed; nullptr, once reported, while none are.
extern ServiceSlot<EditorForms> g_editorForms;
inline EditorForms* editorForms()
{
    return g_editorForms.find();
}
// Installs the forms (nullptr removes them). The caller keeps ownership.
inline void setEditorForms(EditorForms* forms)
{
    g_editorForms.install(forms);
}
