#pragma once

#include "mainwindow/EditorForms.h"
#include "mainwindow/WorkOrderForms.h"

// The editors library's forms as the main window's commands open them: the
// summary editors, the field-boundary editor and the work-order dialog. Each
// opening loads its form afresh and unloads it once it has closed.
class EditorsWiring : public EditorForms, public WorkOrderForms {
public:
    void loadProperties(FileProperties& props) override;
    void showWorkSummaryEditor(QWidget* owner) override;
    void loadGrafic(const FilePtr& f) override;
    void showOpen(const std::string& initDir, bool canAdd, QWidget* owner) override;
};

// Installs the forms of the editors library into the main window's seams
// (setEditorForms, setWorkOrderForms), once at start-up.
void installEditorForms();
