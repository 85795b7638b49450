/*
 * Runs the half that the two open dialogs share. A folder change, whether picked in the tree,
 * reached through a volume or set from code, ends in Dir1_Change, which has the derived class list
 * the folder and then brings the volume list into step. Listings are numbered so that an older one
 * can give way to a newer, and the layout pass works from the column widths that fitColumnsToTexts
 * stored.
 */
#include "FolderListDialog.h"

#include "FolderBrowser.h"
#include "FormLayout.h"
#include "FrmMap.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <utility>

using namespace FormLayout;

// No folder is listed here: setCaptions and listFolder are pure virtual and cannot be called from
// this constructor, so the first listing waits for Form_Load.
FolderListDialog::FolderListDialog(QAbstractItemView::SelectionMode selection, const std::array<int, 3>& columnTwips,
                                   int dirWidthTwips)
    : dirWidthTwips_(dirWidthTwips), designedTwips_(columnTwips), columnTwips_(columnTwips)
{
    Drive1 = new QComboBox(this);
    Dir1 = new QTreeView(this);
    browser_ = new FolderBrowser(Drive1, Dir1, this);
    fileList = new QTreeWidget(this);
    setUpFileList(fileList, selection, columnTwips);

    connect(browser_, &FolderBrowser::folderPicked, this, &FolderListDialog::Dir1_Change);
    connect(Drive1, &QComboBox::activated, this, [this] { Drive1_Change(); });
}

FolderListDialog::~FolderListDialog() = default;

void FolderListDialog::connectLists(std::function<void()> previewChoice, std::function<void()> click,
                                    std::function<void()> doubleClick)
{
    connect(comboPrev, &QComboBox::activated, this, [previewChoice = std::move(previewChoice)] { previewChoice(); });
    // The release that ends a double click comes after the dialog was hidden
    // by the open it ran; a hidden dialog previews nothing more.
    connect(fileList, &QTreeWidget::clicked, this, [this, click = std::move(click)] {
        if (isVisible())
            click();
    });
    connect(fileList, &QTreeWidget::doubleClicked, this, [this, doubleClick = std::move(doubleClick)] {
        if (isVisible())
            doubleClick();
    });
    connect(cmdView, &QPushButton::clicked, this, &FolderListDialog::cmdView_Click);
}

void FolderListDialog::Form_Load()
{
    setCaptions();
    setDirPath(QDir::currentPath());
    Form_Resize();
}

void FolderListDialog::fitColumnsToTexts()
{
    for (std::size_t c = 0; c < columnTwips_.size(); ++c) {
        const int column = int(c);
        fileList->resizeColumnToContents(column);
        // Starts from the designed width, not the last one, so a column widened for one folder can
        // shrink for the next: designed at 80 pixels, it becomes 95 for texts of 95 and returns to
        // 80 for texts of 60.
        const int width = std::max(px(designedTwips_[c]), fileList->columnWidth(column));
        fileList->setColumnWidth(column, width);
        columnTwips_[c] = width * TwipsPerPixel;
    }
    fileList->resizeColumnToContents(3);
    lastColumnLeast_ = fileList->columnWidth(3);
    // Comes last because the layout reads both columnTwips_ and lastColumnLeast_.
    Form_Resize();
}

void FolderListDialog::runOpen(QWidget* owner)
{
    compactView_ = false;
    ignoringErrors([] { frmMap().plotPreview(true, true); });
    ignoringErrors([this] { setDirPath(QString::fromStdString(initDir)); });
    setCaptions();
    runModalOver(*this, owner);
}

QString FolderListDialog::dirPath() const
{
    return browser_->dirPath();
}

void FolderListDialog::setDirPath(const QString& folder)
{
    // pointAt keeps the tree's own signal quiet, so the listing has to be started here.
    if (browser_->pointAt(folder))
        Dir1_Change();
}

QString FolderListDialog::drivePath() const
{
    return browser_->drivePath();
}

void FolderListDialog::Dir1_Change()
{
    // An error while listing is swallowed here, so the folder is still remembered and its volume
    // shown.
    ignoringErrors([this] { listFolder(dirPath().toStdString()); });
    browser_->rememberFolder();
    browser_->showDriveOf(dirPath());
}

void FolderListDialog::Drive1_Change()
{
    const QString folder = browser_->pickDrive();
    if (!folder.isEmpty())
        setDirPath(folder);
}

void FolderListDialog::cmdView_Click()
{
    compactView_ = !compactView_;
    switchCompactView(*this, cmdView, compactView_, savedGeometry_, dirWidthTwips_);
    Form_Resize();
    fileList->setFocus();
}

void FolderListDialog::setBusy(bool busy)
{
    setListsBusy(busy, progress, fileList, Dir1, Drive1);
}

bool FolderListDialog::yieldWhileListing(int listing)
{
    if (isVisible())
        QCoreApplication::processEvents();
    // If listing 4 yields and startListing runs during the events, listings_ becomes 5 and listing
    // 4 gets false.
    return listing == listings_;
}

int FolderListDialog::widthTwips() const
{
    return outerWidthTwips(*this);
}

int FolderListDialog::heightTwips() const
{
    return outerHeightTwips(*this);
}

void FolderListDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Form_Resize();
}

void FolderListDialog::Form_Resize()
{
    if (isMinimized() || resizing_)
        return;
    // Changing the width below can raise a resize event, which calls Form_Resize again; resizing_
    // turns that inner call away.
    const FormLayout::LayoutPass pass(resizing_);

    if (widthTwips() < MinWidthTwips)
        setWidthTwips(MinWidthTwips);
    // Read again, since the width may just have been raised to the minimum.
    const int w = widthTwips();
    placeControls(w,
                  FormLayout::placeLists(w, heightTwips(), compactView_, dirWidthTwips_,
                                         columnTwips_[0] + columnTwips_[1] + columnTwips_[2], Drive1, Dir1, fileList));
    if (fileList->columnWidth(3) < lastColumnLeast_)
        fileList->setColumnWidth(3, lastColumnLeast_);
}
