#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class FolderBrowser;
class QComboBox;
class QProgressBar;
class QPushButton;
class QTreeView;
class QTreeWidget;

// The work-order dialog of the aerial tracker: lists the track files (".skv")
// of a folder grouped by the work order their header names, one row per
// order; previews an order's files in the main map, hands them to the main
// window in place of its files (Open) or on top of them (Add), and copies an
// order's track files with their summary files to another folder.
//
// While it is shown the main window's open files are set aside
// (FrmMap::plotPreview) and put back when it is cancelled; closing it by its
// window frame or with Esc is a cancel too.
//
// The volume list and folder tree stand where the old drive and folder lists
// stood. A single global instance (`instance()`, `isLoaded()`, `unload()`, as
// frmInput describes); the caller loads it, sets initDir and canAdd, calls
// showOpen and unloads it.
class frmOpenOxa : public QDialog {
    Q_OBJECT

public:
    static frmOpenOxa& instance();
    static bool isLoaded();
    static void unload();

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

    // The folder shown first; Open rewrites it with the folder shown and its
    // final separator.
    std::string initDir;
    // Files are open in the main window: Add and the preview that adds are offered.
    bool canAdd = false;

    std::vector<WorkOrder> orders;
    std::int32_t orderCount = 0;

    // Sets the main window's files aside, lists initDir and runs the dialog
    // modal over owner; returns when it is hidden.
    void showOpen(QWidget* owner);

    QComboBox* Drive1;
    QTreeView* Dir1;
    QTreeWidget* fileList;
    QPushButton* cmdView;
    QComboBox* comboPrev;
    QPushButton* cmdOpen;
    QPushButton* cmdAdd;
    QPushButton* cmdCopy;
    QPushButton* CmdCancel;
    QProgressBar* progress;
    // The one image of the order rows ("folder").
    QIcon folderIcon;

    // The folder tree's folder, as the file system names it (no final separator).
    QString dirPath() const;
    // Points the folder tree at folder (either separator) and lists it; a
    // folder that does not exist leaves the tree as it was.
    void setDirPath(const QString& folder);
    QString drivePath() const;

    // The operations and handlers, as the controls run them.
    void setCaptions();
    void listFolder(const std::string& folder);
    // Files a track file under its work order; any other file is ignored.
    void addFile(const std::string& path);
    void showOrders();
    void openOrder(std::int32_t index);
    void copyOrderFiles(std::int32_t index, const std::string& folder);
    void setBusy(bool busy);
    void Dir1_Change();
    void Drive1_Change();
    void comboPrev_Click();
    void fileList_ItemClick();
    void fileList_DblClick();
    void cmdOpen_Click();
    void cmdAdd_Click();
    void cmdCopy_Click();
    void cmdView_Click();
    void CmdCancel_Click();
    void Form_Resize();

    // The order of the selected row, -1 with none.
    std::int32_t selectedOrder() const;

    bool compactView() const { return compactView_; }
    bool previewOn() const { return previewOn_; }
    bool previewAdding() const { return previewAdding_; }

    // The dialog's outer measures in twips, as its layout rules read them.
    int widthTwips() const;
    int heightTwips() const;
    void setWidthTwips(int twips);

    void reject() override;

    static constexpr int MinWidthTwips = 8310;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    frmOpenOxa();
    void Form_Load();

    // Keeps the folder shown and each volume's last folder.
    FolderBrowser* browser_;
    bool compactView_ = false;
    bool previewOn_ = false;
    bool previewAdding_ = false;
    // Width, height, top and left before the compact view, twips.
    std::array<float, 4> savedGeometry_{};
    bool resizing_ = false;
};
