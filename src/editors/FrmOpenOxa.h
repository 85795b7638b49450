#pragma once

#include "mainwindow/FolderListDialog.h"
#include "platform/SingleInstance.h"

#include <QIcon>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QPushButton;

// The work-order dialog of the aerial tracker: lists the track files (".skv")
// of a folder grouped by the work order their header names, one row per
// order; previews an order's files in the main map, hands them to the main
// window in place of its files (Open) or on top of them (Add), and copies an
// order's track files with their summary files to another folder.
//
// Closing it by its window frame or with Esc is a cancel, as the Cancel
// button is. The volume list Drive1, the folder tree Dir1 and the compact
// view come from FolderListDialog. A single global instance (`instance()`, `isLoaded()`, `unload()`, as
// frmInput describes); the caller loads it, sets initDir and canAdd, calls
// showOpen and unloads it.
class frmOpenOxa : public FolderListDialog, public SingleInstance<frmOpenOxa> {
    Q_OBJECT

public:
    ~frmOpenOxa() override;

    // One row of the list: the track files of one work order.
    struct WorkOrder {
        std::int32_t orderNumber = 0; // 0: the file had no order number
        std::vector<std::string> files;
        std::int32_t fileCount = 0;
        // Date and start time of the order's first file, as written there.
        std::string orderDate;
        std::string startTime;
    };

    std::vector<WorkOrder> orders;
    std::int32_t orderCount = 0;

    // Sets the main window's files aside, lists initDir and runs the dialog
    // modal over owner; returns when it is hidden.
    void showOpen(QWidget* owner);

    QPushButton* cmdOpen;
    QPushButton* cmdAdd;
    QPushButton* cmdCopy;
    QPushButton* CmdCancel;
    // The one image of the order rows ("folder").
    QIcon folderIcon;

    // The operations and handlers, as the controls run them.
    void setCaptions() override;
    void listFolder(const std::string& folder) override;
    // Empties the orders and their rows, as a new listing starts.
    void clearOrders();
    // Files a track file under its work order; any other file is ignored.
    void addFile(const std::string& path);
    void showOrders();
    void openOrder(std::int32_t index);
    void copyOrderFiles(std::int32_t index, const std::string& folder);
    void comboPrev_Click();
    void fileList_ItemClick();
    void fileList_DblClick();
    void cmdOpen_Click();
    void cmdAdd_Click();
    void cmdCopy_Click();
    void CmdCancel_Click();

    // The order of the selected row, -1 with none.
    std::int32_t selectedOrder() const;

    void setWidthTwips(int twips) override;
    void placeControls(int widthTwips, int top) override;

    void reject() override;

private:
    friend class SingleInstance<frmOpenOxa>;
    frmOpenOxa();
};
