#pragma once

#include "SummaryRowsEditor.h"
#include "platform/SingleInstance.h"

class FileProperties;

// The summary editor: edits the rows of a loaded file's summary in memory.
// It works on the file's own summary object, not on a copy: Accept, after a
// change, empties it and refills it with the list's rows in their new order;
// Cancel leaves it as it was. Typing in a box edits the current row at once.
//
// A single global instance (`instance()`, `isLoaded()`, `unload()`, as
// frmInput describes); every loadProperties starts from the designed form.
class frmPropEdit : public SummaryRowsEditor, public SingleInstance<frmPropEdit> {
    Q_OBJECT

public:
    // Lists the rows of props, shows the editor modal over owner (none: the
    // main window when there is one) and returns once it has closed.
    void loadProperties(FileProperties& props, QWidget* owner = nullptr);

    // The summary being edited; nullptr outside loadProperties.
    FileProperties* properties = nullptr;

protected:
    bool writeRows() override;
    void afterRemove() override;

private:
    friend class SingleInstance<frmPropEdit>;
    frmPropEdit();
};
