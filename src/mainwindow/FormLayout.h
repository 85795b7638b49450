#pragma once

#include "IgnoringErrors.h"

#include <QAbstractItemView>

#include <array>
#include <string>

class QAbstractButton;
class QComboBox;
class QDialog;
class QProgressBar;
class QRect;
class QTreeView;
class QTreeWidget;
class QWidget;

// What the list-and-folder dialogs (the open dialog and the work-order
// dialog) share: their layout rules are written in twips, measured from
// outside the window frame, and both fold away the folder lists in a compact
// view that sits over the main window's data frame.
namespace FormLayout {

constexpr int TwipsPerPixel = 15;

constexpr int px(int twips)
{
    return twips / TwipsPerPixel;
}

// What the window frame adds to the inner area, twips: the layout rules
// measure a dialog from outside its frame.
constexpr int FrameWidthTwips = 120;
constexpr int FrameHeightTwips = 420;

// Designed geometry both dialogs share, twips inside the dialog.
constexpr int ListsLeft = 120;
constexpr int DriveTop = 120;
constexpr int DriveHeight = 315;
constexpr int DirTop = 480;
constexpr int FileListTop = 120;
constexpr int ButtonHeight = 375;

// Places w in twips; a negative width or height shrinks it to nothing.
void place(QWidget* w, int left, int top, int width, int height);

// Marks a layout pass for its length, so that the resizes it makes do not
// start another.
class LayoutPass {
public:
    explicit LayoutPass(bool& running) : running_(running) { running_ = true; }
    ~LayoutPass() { running_ = false; }
    LayoutPass(const LayoutPass&) = delete;
    LayoutPass& operator=(const LayoutPass&) = delete;

private:
    bool& running_;
};

// The four-column file list: no tree lines, small icons, the first three
// columns at their designed widths in twips.
void setUpFileList(QTreeWidget* fileList, QAbstractItemView::SelectionMode selection,
                   const std::array<int, 3>& columnTwips);

// The preview choices: none, alone, and on top of the open files where
// there are open files to add to; the first is chosen.
void fillPreviewChoices(QComboBox* comboPrev, bool canAdd);

// Runs form modal over owner, taking owner as its parent first.
void runModalOver(QDialog& form, QWidget* owner);

// The dialog's outer measures in twips.
int outerWidthTwips(const QWidget& form);
int outerHeightTwips(const QWidget& form);

// Switches form between its full view and the compact view over the main
// window's data frame (compact true), keeping in saved the outer width,
// height, top and left to come back to; dirWidth is what the compact view
// leaves out of the width. Sets the view button's text to match.
void switchCompactView(QDialog& form, QAbstractButton* viewButton, bool compact, std::array<float, 4>& saved,
                       int dirWidth);

// Shrinks and moves window so that its frame lies inside area (a screen's
// available area); a minimum size it has wins over area.
void keepInside(QWidget& window, const QRect& area);

// The lists of form lie disabled and the progress bar shows while busy.
void setListsBusy(bool busy, QProgressBar* progress, QTreeWidget* fileList, QTreeView* dir, QComboBox* drive);

// Lays out the folder lists (hidden in the compact view) and the file list
// for outer measures width by height, twips; the file list's last column
// takes what fixedColumns leave. Answers the top of the button row.
int placeLists(int width, int height, bool compact, int dirWidth, int fixedColumns, QComboBox* drive, QTreeView* dir,
               QTreeWidget* fileList);

} // namespace FormLayout
