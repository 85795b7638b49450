#pragma once

#include <QAbstractItemView>
#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <string>

class FolderBrowser;
class QComboBox;
class QProgressBar;
class QPushButton;
class QTreeView;
class QTreeWidget;

// What the open dialog (frmOpen) and the work-order dialog (frmOpenOxa) share
// beneath their own members: the volume list Drive1 and folder tree Dir1 over
// a four-column file list, the preview choice, the busy state, and the
// compact view that folds the folder lists away over the main window's data
// frame. Their layout rules are written in twips measured from outside the
// window frame (FormLayout).
//
// While a dialog is shown the main window's open files are set aside
// (FrmMap::plotPreview) and put back when it is cancelled.
class FolderListDialog : public QDialog {
    Q_OBJECT

public:
    ~FolderListDialog() override;

    // The folder shown first; the dialog rewrites it (with its final
    // separator) when the user opens.
    std::string initDir;
    // Files are open in the main window: Add and the preview that adds are offered.
    bool canAdd = false;

    QComboBox* Drive1;
    QTreeView* Dir1;
    QTreeWidget* fileList;
    // Made by each dialog in its own place among its controls.
    QComboBox* comboPrev = nullptr;
    QPushButton* cmdView = nullptr;
    QProgressBar* progress = nullptr;

    // The folder tree's folder, as the file system names it (no final separator).
    QString dirPath() const;
    // Points the folder tree at folder (either separator) and lists it; a
    // folder that does not exist leaves the tree as it was.
    void setDirPath(const QString& folder);
    // The volume Drive1 shows.
    QString drivePath() const;

    virtual void setCaptions() = 0;
    virtual void listFolder(const std::string& folder) = 0;
    // The layout pass (nothing while minimized or inside a pass): the width
    // brought up to MinWidthTwips, the folder and file lists placed, then the
    // dialog's row of controls beneath them.
    void Form_Resize();

    // The least width of both dialogs, twips.
    static constexpr int MinWidthTwips = 8310;
    void Dir1_Change();
    void Drive1_Change();
    void cmdView_Click();
    // The lists lie disabled and the progress bar shows while busy.
    void setBusy(bool busy);
    // Numbers a listing of the file list, so that an older one still running
    // can tell that it is out of date.
    int startListing() { return ++listings_; }
    // Lets the event loop run between two files of a listing, once the
    // dialog is shown: the listing that builds the dialog, and the one before
    // it is shown, run no event loop, so that nothing (a second Open, a timer)
    // can reach the form half made or start its command again. False when
    // another listing started meanwhile (the user moved on to another
    // folder): this one stops, its rows gone with the list it filled.
    bool yieldWhileListing(int listing);

    bool compactView() const { return compactView_; }
    bool previewOn() const { return previewOn_; }
    bool previewAdding() const { return previewAdding_; }

    // The dialog's outer measures in twips, as its layout rules read them.
    int widthTwips() const;
    int heightTwips() const;

protected:
    // The file list takes selection and the first three columns' widths;
    // dirWidthTwips is the folder lists' width, which the compact view leaves out.
    FolderListDialog(QAbstractItemView::SelectionMode selection, const std::array<int, 3>& columnTwips,
                     int dirWidthTwips);

    // Once the dialog has made comboPrev and cmdView: the preview choice runs
    // previewChoice, the compact-view button cmdView_Click, and a click and a
    // double click in the file list run click and doubleClick.
    void connectLists(std::function<void()> previewChoice, std::function<void()> click,
                      std::function<void()> doubleClick);
    // The load handler: the captions, the current folder listed, the layout.
    void Form_Load();
    // Once a listing has filled the file list: its first three columns at
    // their designed widths or as wide as their texts and headings, and the
    // last one, which takes what they leave, never narrower than its texts
    // (the list scrolls sideways then).
    void fitColumnsToTexts();
    // Sets the main window's files aside, lists initDir, sets the captions
    // again (now that canAdd is known) and runs the dialog modal over owner.
    void runOpen(QWidget* owner);
    void resizeEvent(QResizeEvent* event) override;

    // Keeps the folder shown and each volume's last folder, its "current folder".
    FolderBrowser* browser_;
    bool compactView_ = false;
    bool previewOn_ = false;
    bool previewAdding_ = false;
    // Width, height, top and left before the compact view, twips.
    std::array<float, 4> savedGeometry_{};
    bool resizing_ = false;

    // Each dialog sizes its outer width in twips its own way, and places its
    // row of controls with its top at top, for the dialog's width in twips.
    virtual void setWidthTwips(int twips) = 0;
    virtual void placeControls(int widthTwips, int top) = 0;

private:
    int dirWidthTwips_;
    int listings_ = 0;
    // The designed widths of the file list's first three columns, and the
    // widths they have, twips.
    std::array<int, 3> designedTwips_;
    std::array<int, 3> columnTwips_;
    // The width the last column's texts need, pixels.
    int lastColumnLeast_ = 0;
};
