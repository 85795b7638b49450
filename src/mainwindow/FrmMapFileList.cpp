// The window's side of the open-file list: adding and removing entries with
// their effect on the map bound, the file list and the summary list of the
// selected file, emptying the window and its title.

#include "FrmMap.h"

#include "ColorScaleViewer.h"
#include "MapImageList.h"
#include "MapPictureBox.h"
#include "model/files/FileFormats.h"
#include "model/files/FileGphGroup.h"
#include "model/files/FileProperties.h"

#include <QMenu>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>

namespace {

// How many characters of a long path the title keeps at most.
constexpr qsizetype TitlePathTail = 50;

} // namespace

short FrmMap::plotCount() const
{
    return static_cast<short>(fileFormats::g_fileCount);
}

void FrmMap::addFile(const FilePtr& newOne, bool updateMargins, bool first)
{
    if (!newOne)
        return;
    if (!fileFormats::addFileToList(newOne, first))
        return;
    // Before the caller applies the colour mode: the channel shown must be
    // one the files have.
    fitChannelsToFiles();
    if (!updateMargins)
        return;
    BoundingBox::ensure(g_bound);
    if (fileFormats::g_fileCount == 1)
        g_bound->clear();
    // A file whose bound was never filled is an empty box, which adds nothing.
    g_bound->addBoundingBox(newOne->bound());
    prepareAnimation();
    fitScale();
}

bool FrmMap::recalcGphBound()
{
    auto box = std::make_shared<BoundingBox>();
    box->clear();
    for (int i = 0; i < fileFormats::g_fileCount; ++i)
        box->addBoundingBox(fileFormats::g_files[std::size_t(i)]->bound());
    if (g_bound && g_bound->equals(*box))
        return false;
    g_bound = box;
    fitScale();
    return true;
}

void FrmMap::removeFile(const FilePtr& g)
{
    if (!g)
        return;
    auto& files = fileFormats::g_files;
    const auto listed = std::find(files.begin(), files.end(), g);
    const bool wasSelected = fileFormats::g_selectedFile == g;
    const long position = listed == files.end() ? -1 : long(listed - files.begin());

    fileFormats::removeFileFromList(g);
    // Taking out the prescription's own entry closes the prescription.
    if (g == currentPresc) {
        currentPresc = nullptr;
        refreshPrescriptionButtons();
    }
    ColorScalePtr ownScale = g->escalaColores();
    if (ownScale && ColorClass->getScale() == ownScale)
        ColorClass->setScale(defaultColorScale_);
    // With the selected entry gone, the one that took its place (or the new
    // last one) is selected, so the summary, title and legend never speak of
    // a file that is no longer open.
    if (wasSelected && position >= 0 && fileFormats::g_fileCount > 0)
        fileFormats::g_selectedFile = files[std::size_t(std::min<long>(position, fileFormats::g_fileCount - 1))];
    loadFileList(true);

    if (fileFormats::g_fileCount > 0) {
        if (fitChannelsToFiles()) {
            cancelUpdates = true;
            applyColorMode();
            cancelUpdates = false;
        }
        if (recalcGphBound())
            ZoomUno();
        else
            refrescar("-1");
    } else {
        reset();
    }
}

void FrmMap::reset()
{
    fileFormats::clearFileList();
    {
        QSignalBlocker quiet(fileList);
        fileList->clear();
    }
    workFilePath.clear();
    DataList->clear();
    currentPresc = nullptr;
    refreshPrescriptionButtons();
    stats.renewSets();
    fileFormats::clearFileList();
    fitChannelsToFiles();
    picture_.clear();
    map->update();
    active(false, true);
    setWindowTitle(plainTitle());
}

void FrmMap::setTitle(bool untitled)
{
    if (untitled) {
        setWindowTitle(QLatin1String(ProductName) + QStringLiteral(" - [Untitled]"));
        return;
    }
    if (!fileFormats::g_selectedFile)
        return;
    QString p = QString::fromStdString(fileFormats::g_selectedFile->path());
    auto isSeparator = [](QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); };
    if (std::any_of(p.begin(), p.end(), isSeparator)) {
        QString tail = p.right(TitlePathTail);
        auto at = std::find_if(tail.begin(), tail.end(), isSeparator);
        // A last part of 50 characters or more has no separator in the tail: the tail itself stands.
        p = QStringLiteral("...") + (at == tail.end() ? tail : tail.mid(at - tail.begin()));
    }
    setWindowTitle(QLatin1String(ProductName) + QStringLiteral(" - [") + p + QStringLiteral("]"));
}

void FrmMap::loadFileList(bool keepSelection)
{
    {
        QSignalBlocker quiet(fileList);
        fileList->clear();
        if (fileFormats::g_fileCount == 0)
            return;
        QTreeWidgetItem* marked = nullptr;
        for (int i = 0; i < fileFormats::g_fileCount; ++i) {
            const FilePtr& entry = fileFormats::g_files[std::size_t(i)];
            QString key = QString::fromStdString(entry->icon());
            auto* row = new QTreeWidgetItem(QStringList{QString::fromStdString(entry->name())});
            row->setIcon(0, MapImageList::icon(key.isEmpty() ? QStringLiteral("copy") : key));
            fileList->addTopLevelItem(row);
            if (keepSelection && entry == fileFormats::g_selectedFile)
                marked = row;
        }
        if (!keepSelection)
            marked = fileList->topLevelItem(fileList->topLevelItemCount() - 1);
        if (marked)
            fileList->setCurrentItem(marked);
    }
    fileList_Click();
}

void FrmMap::fileList_Click()
{
    const QList<QTreeWidgetItem*> selected = fileList->selectedItems();
    if (selected.isEmpty()) {
        fileFormats::g_selectedFile = nullptr;
        return;
    }
    const int index = fileList->indexOfTopLevelItem(selected.front());
    if (index < 0 || index >= fileFormats::g_fileCount)
        return;
    FilePtr entry = fileFormats::g_files[std::size_t(index)];
    fileFormats::g_selectedFile = entry;
    showResumen(entry->resumen());
    setTitle(false);
    ColorScalePtr scale = entry->escalaColores();
    ColorClass->setScale(scale ? scale : defaultColorScale_);
}

void FrmMap::fileList_DblClick()
{
    fileList_Click();
    if (fileFormats::g_selectedFile)
        zoomToBound(*fileFormats::g_selectedFile->bound());
}

void FrmMap::fileList_MouseUp(int button, int, float x, float y)
{
    if (button != 2)
        return;
    // The menu acts on the selected file: the row under the pointer becomes
    // it, also when it only looked selected (the info tool marks rows quietly).
    if (QTreeWidgetItem* row = fileList->itemAt(QPoint(int(x), int(y)))) {
        {
            QSignalBlocker quiet(fileList);
            fileList->setCurrentItem(row);
        }
        fileList_Click();
    }
    mnuFileContext->popup(QCursor::pos());
}

void FrmMap::showResumen(const std::shared_ptr<FileProperties>& props)
{
    DataList->clear();
    if (!props)
        return;
    addSummaryRows(*props);
    fitSummaryColumns();
    workFilePath = props->FileName;
}

void FrmMap::addSummaryRows(const FileProperties& props)
{
    for (int i = 0; i < props.count(); ++i) {
        auto* row = new QTreeWidgetItem(QStringList{QString::fromStdString(props.property(i))});
        DataList->addTopLevelItem(row);
        row->setText(1, QString::fromStdString(props.value(i)));
    }
}

void FrmMap::fitSummaryColumns()
{
    // The designed columns are nearly as wide as the list each: the names'
    // column fitted to the names leaves the values in view, and the values
    // take all the rest, so that only a value wider than that needs the
    // scroll bar.
    DataList->resizeColumnToContents(0);
    DataList->resizeColumnToContents(1);
    const int rest = DataList->viewport()->width() - DataList->columnWidth(0);
    if (DataList->columnWidth(1) < rest)
        DataList->setColumnWidth(1, rest);
}

void FrmMap::recalcErrorAreas()
{
    // A group that cannot measure its error (a tracker track has no set dose)
    // goes without the row; the files after it still get theirs.
    for (int i = 0; i < fileFormats::g_fileCount; ++i) {
        try {
            if (auto group = std::dynamic_pointer_cast<FileGphGroup>(fileFormats::g_files[std::size_t(i)]))
                group->calcErrorArea();
        } catch (...) {
        }
    }
    try {
        if (fileFormats::g_selectedFile)
            showResumen(fileFormats::g_selectedFile->resumen());
    } catch (...) {
    }
}
