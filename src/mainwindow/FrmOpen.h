#pragma once

#include "FolderListDialog.h"
#include "platform/SingleInstance.h"

#include <QList>
#include <QString>

#include <string>

class QPushButton;
class QTreeWidgetItem;

// The open dialog of the main window: lists the RPT work records and PRE
// grids of a folder, previews a clicked file in the main map, and either hands
// one chosen file back to the caller (FileName) or loads several itself,
// replacing or joining the files that were open before.
//
// Closing it by its window frame or with Esc is a cancel, as the Cancel
// button is. The volume list Drive1, the folder tree Dir1 and the compact
// view come from FolderListDialog. A single global instance (`instance()`, `isLoaded()`, `unload()`, as
// frmInput describes); the caller loads it, sets initDir and canAdd, calls
// showOpen, reads FileName and unloads it.
class frmOpen : public FolderListDialog, public SingleInstance<frmOpen> {
    Q_OBJECT

public:
    ~frmOpen() override;

    // The one file the caller is to load, "" when it has nothing to load.
    // (initDir is also rewritten when the user browses.)
    std::string FileName;

    // Sets the main window's files aside, lists initDir and runs the dialog
    // modal over owner; returns when it is hidden.
    void showOpen(QWidget* owner);

    QPushButton* cmdOpen;
    QPushButton* cmdAdd;
    QPushButton* CmdCancel;
    QPushButton* cmdOpenFile;

    // The handlers, as the controls run them.
    void setCaptions() override;
    void listFolder(const std::string& folder) override;
    // A row for a ".pre" or ".rpt" file (the extension in any case); others are ignored.
    void addFile(const std::string& path);
    void comboPrev_Click();
    void fileList_Click();
    void fileList_KeyUp();
    void fileList_DblClick();
    void cmdOpen_Click();
    void cmdAdd_Click();
    void openSelected(bool doReset);
    void CmdCancel_Click();
    void cmdOpenFile_Click();

    // The path of a row: the folder list's folder and the row's name column.
    std::string rowPath(const QTreeWidgetItem* row) const;

    void setWidthTwips(int twips) override;
    void placeControls(int widthTwips, int top) override;

    // Esc and the window's frame cancel, as the Cancel button does.
    void reject() override;

    // Designed widths of the first three columns, twips.
    static constexpr int DateColumnTwips = 1200;
    static constexpr int TimeColumnTwips = 1200;
    static constexpr int ClientColumnTwips = 1500;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SingleInstance<frmOpen>;
    frmOpen();
    void hideDialog(int result);

    // The rows fileList_Click last acted on.
    const QTreeWidgetItem* handledCurrent_ = nullptr;
    QList<QTreeWidgetItem*> handledSelection_;
};
