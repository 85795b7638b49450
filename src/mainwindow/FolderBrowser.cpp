#include "FolderBrowser.h"

#include "FolderIcons.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QTreeView>

#include <algorithm>
#include <utility>
#include <vector>

FolderBrowser::FolderBrowser(QComboBox* driveList, QTreeView* folderTree, QObject* parent)
    : QObject(parent), driveList_(driveList), folderTree_(folderTree), folders_(new QFileSystemModel(this)),
      icons_(std::make_unique<FolderIcons>())
{
    // Before the model looks at any folder: its own provider asks the icon
    // theme for every entry it learns of, on and on while folders change.
    folders_->setIconProvider(icons_.get());
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders_->setRootPath(QDir::rootPath());
    folderTree_->setModel(folders_);
    for (int c = 1; c < folders_->columnCount(); ++c)
        folderTree_->hideColumn(c);
    folderTree_->setHeaderHidden(true);
    // A column as wide as the list would cut the names of deep folders to
    // their first letters; as wide as its names, it scrolls sideways. The
    // column widens as folders come into view (widenFor), each folder
    // measured once: measuring every row again on each change of the file
    // system, as the header's own fitting does, keeps a core busy over a
    // folder of many folders, or one that changes all the time.
    folderTree_->header()->setStretchLastSection(false);
    folderTree_->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    // Every folder's row is as high as the first (one font, one icon size):
    // scrolling to a folder need not measure each row above it again after
    // every change.
    folderTree_->setUniformRowHeights(true);
    folderTree_->setColumnWidth(0, 0);
    folderTree_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    folderTree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    driveList_->addItems(volumeRoots());

    connect(folderTree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!current.isValid())
                    return;
                dirPath_ = folders_->filePath(current);
                emit folderPicked();
            });

    // Folders that arrive push the one pointed at down and its name sideways.
    connect(folders_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& folder, int first, int last) {
        widenFor(folder, first, last);
        keepCurrentInView();
    });
    connect(folderTree_, &QTreeView::expanded, this,
            [this](const QModelIndex& folder) { widenFor(folder, 0, folders_->rowCount(folder) - 1); });
    widenFor(QModelIndex(), 0, folders_->rowCount() - 1);
    connect(folders_, &QAbstractItemModel::layoutChanged, this, &FolderBrowser::keepCurrentInView);
    connect(folders_, &QFileSystemModel::directoryLoaded, this, &FolderBrowser::keepCurrentInView);
    for (QScrollBar* bar : {folderTree_->verticalScrollBar(), folderTree_->horizontalScrollBar()})
        connect(bar, &QAbstractSlider::actionTriggered, this, [this] { following_ = false; });
    folderTree_->installEventFilter(this);
    folderTree_->viewport()->installEventFilter(this);
}

FolderBrowser::~FolderBrowser()
{
    // Its gathering thread may be asking for an icon until it is stopped.
    delete folders_;
}

bool FolderBrowser::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::KeyPress: following_ = false; break;
    case QEvent::Show:
    case QEvent::Resize:
        // Until the tree is shown at its size, a scroll has no room to go by;
        // a scroll bar coming narrows the room the name has.
        keepCurrentInView();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void FolderBrowser::keepCurrentInView()
{
    const QModelIndex current = folderTree_->currentIndex();
    if (!following_ || !current.isValid())
        return;
    folderTree_->scrollTo(current);
    // Sideways, the end of the name in view, and its start when the name is
    // wider than the tree.
    QScrollBar* bar = folderTree_->horizontalScrollBar();
    const int nameLeft = folderTree_->visualRect(current).left() + bar->value();
    const int nameRight = nameLeft + folderTree_->sizeHintForIndex(current).width();
    bar->setValue(std::max(0, std::min(nameLeft, nameRight - folderTree_->viewport()->width())));
}

bool FolderBrowser::shown(const QModelIndex& folder) const
{
    for (QModelIndex f = folder; f.isValid(); f = f.parent())
        if (!folderTree_->isExpanded(f))
            return false;
    return true;
}

void FolderBrowser::widenFor(const QModelIndex& parent, int first, int last)
{
    if (!shown(parent))
        return;
    int level = folderTree_->rootIsDecorated() ? 1 : 0;
    for (QModelIndex f = parent; f.isValid(); f = f.parent())
        ++level;
    int width = folderTree_->columnWidth(0);
    // The folders below a folder just opened show too, when they were open.
    std::vector<std::pair<QModelIndex, int>> rows;
    for (int row = first; row <= last; ++row)
        rows.emplace_back(folders_->index(row, 0, parent), level);
    while (!rows.empty()) {
        const auto [index, depth] = rows.back();
        rows.pop_back();
        width = std::max(width, depth * folderTree_->indentation() + folderTree_->sizeHintForIndex(index).width());
        if (folderTree_->isExpanded(index))
            for (int row = folders_->rowCount(index) - 1; row >= 0; --row)
                rows.emplace_back(folders_->index(row, 0, index), depth + 1);
    }
    if (width != folderTree_->columnWidth(0))
        folderTree_->setColumnWidth(0, width);
}

QStringList FolderBrowser::volumeRoots()
{
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            roots << volume.rootPath();
    if (!roots.contains(QDir::rootPath()))
        roots << QDir::rootPath();
    roots.removeDuplicates();
    roots.sort();
    return roots;
}

QString FolderBrowser::fileSystemPath(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

QStringList FolderBrowser::fileNames(const QString& folder)
{
    return QDir(fileSystemPath(folder)).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
}

bool FolderBrowser::pointAt(const QString& folder)
{
    const QFileInfo info(fileSystemPath(folder));
    if (folder.isEmpty() || !info.isDir())
        return false;
    dirPath_ = QDir::cleanPath(info.absoluteFilePath());
    const QModelIndex index = folders_->index(dirPath_);
    if (index.isValid()) {
        {
            const QSignalBlocker quiet(folderTree_->selectionModel());
            folderTree_->setCurrentIndex(index);
        }
        following_ = true;
        keepCurrentInView();
    }
    return true;
}

QString FolderBrowser::drivePath() const
{
    return driveList_->currentText();
}

void FolderBrowser::showDriveOf(const QString& folder)
{
    const QString root = QStorageInfo(folder).rootPath();
    if (root.isEmpty())
        return;
    int at = driveList_->findText(root);
    const QSignalBlocker quiet(driveList_);
    if (at < 0) {
        driveList_->addItem(root);
        at = driveList_->count() - 1;
    }
    driveList_->setCurrentIndex(at);
}

void FolderBrowser::rememberFolder()
{
    const QString root = QStorageInfo(dirPath_).rootPath();
    if (!root.isEmpty())
        driveFolders_[root] = dirPath_;
}

QString FolderBrowser::pickDrive()
{
    const QString root = driveList_->currentText();
    QString folder = driveFolders_.value(root, root);
    const QFileInfo info(folder);
    // A volume that cannot be read leaves the folder tree where it was.
    if (!info.isDir() || !info.isReadable()) {
        showDriveOf(dirPath_);
        return {};
    }
    return folder;
}
