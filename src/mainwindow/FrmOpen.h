#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <array>
#include <string>

class FolderBrowser;
class QComboBox;
class QProgressBar;
class QPushButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

// The open dialog of the main window: lists the RPT work records and PRE
// grids of a folder, previews a clicked file in the main map, and either hands
// one chosen file back to the caller (FileName) or loads several itself,
// replacing or joining the files that were open before.
//
// While it is shown the main window's open files are set aside
// (FrmMap::plotPreview) and put back when it is cancelled; closing it by its
// window frame or with Esc is a cancel too.
//
// The volume list and folder tree stand where the old drive and folder lists
// stood: Drive1 lists the mounted volumes, Dir1 the folders of the file
// system. A single global instance (`instance()`, `isLoaded()`, `unload()`, as
// frmInput describes); the caller loads it, sets initDir and canAdd, calls
// showOpen, reads FileName and unloads it.
class frmOpen : public QDialog {
    Q_OBJECT

public:
    static frmOpen& instance();
    static bool isLoaded();
    static void unload();

    ~frmOpen() override;

    // The folder shown first; the dialog updates it (with its final separator)
    // when the user opens or browses.
    std::string initDir;
    // The one file the caller is to load, "" when it has nothing to load.
    std::string FileName;
    // Files are open in the main window: Add and the preview that adds are offered.
    bool canAdd = false;

    // Sets the main window's files aside, lists initDir and runs the dialog
    // modal over owner; returns when it is hidden.
    void showOpen(QWidget* owner);

    QComboBox* Drive1;
    QTreeView* Dir1;
    QTreeWidget* fileList;
    QComboBox* comboPrev;
    QPushButton* cmdOpen;
    QPushButton* cmdAdd;
    QPushButton* CmdCancel;
    QPushButton* cmdOpenFile;
    QPushButton* cmdView;
    QProgressBar* progress;

    // The folder list's folder, as the file system names it (no final separator).
    QString dirPath() const;
    // Points the folder list at folder (either separator) and lists it; a
    // folder that does not exist leaves the list as it was.
    void setDirPath(const QString& folder);
    // The volume Drive1 shows.
    QString drivePath() const;

    // The handlers, as the controls run them.
    void setCaptions();
    void listFolder(const std::string& folder);
    // A row for a ".pre" or ".rpt" file (the extension in any case); others are ignored.
    void addFile(const std::string& path);
    void Dir1_Change();
    void Drive1_Change();
    void comboPrev_Click();
    void fileList_Click();
    void fileList_KeyUp();
    void fileList_DblClick();
    void cmdOpen_Click();
    void cmdAdd_Click();
    void openSelected(bool doReset);
    void CmdCancel_Click();
    void cmdOpenFile_Click();
    void cmdView_Click();
    void setBusy(bool busy);
    void Form_Resize();

    // The path of a row: the folder list's folder and the row's name column.
    std::string rowPath(const QTreeWidgetItem* row) const;

    bool compactView() const { return compactView_; }
    bool previewOn() const { return previewOn_; }
    bool previewAdding() const { return previewAdding_; }

    // The dialog's outer measures in twips, as its layout rules read them.
    int widthTwips() const;
    int heightTwips() const;
    void setWidthTwips(int twips);

    // Esc and the window's frame cancel, as the Cancel button does.
    void reject() override;

    // Designed widths of the first three columns, twips.
    static constexpr int DateColumnTwips = 1200;
    static constexpr int TimeColumnTwips = 1200;
    static constexpr int ClientColumnTwips = 1500;
    static constexpr int MinWidthTwips = 8310;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmOpen();
    void Form_Load();
    void hideDialog(int result);

    // Keeps the folder shown and each volume's last folder, its "current folder".
    FolderBrowser* browser_;
    bool compactView_ = false;
    bool previewOn_ = false;
    bool previewAdding_ = false;
    // Width, height, top and left before the compact view.
    std::array<float, 4> savedGeometry_{};
    bool resizing_ = false;
    // The rows fileList_Click last acted on.
    const QTreeWidgetItem* handledCurrent_ = nullptr;
    QList<QTreeWidgetItem*> handledSelection_;
};
