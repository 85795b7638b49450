#include "FolderBrowser.h"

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

FolderBrowser::FolderBrowser(QComboBox* driveList, QTreeView* folderTree, QObject* parent)
    : QObject(parent), driveList_(driveList), folderTree_(folderTree), folders_(new QFileSystemModel(this))
{
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders_->setRootPath(QDir::rootPath());
    folderTree_->setModel(folders_);
    for (int c = 1; c < folders_->columnCount(); ++c)
        folderTree_->hideColumn(c);
    folderTree_->setHeaderHidden(true);
    // A column as wide as the list would cut the names of deep folders to
    // their first letters; as wide as its names, it scrolls sideways.
    folderTree_->header()->setStretchLastSection(false);
    folderTree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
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
    connect(folders_, &QAbstractItemModel::rowsInserted, this, &FolderBrowser::keepCurrentInView);
    connect(folders_, &QAbstractItemModel::layoutChanged, this, &FolderBrowser::keepCurrentInView);
    connect(folders_, &QFileSystemModel::directoryLoaded, this, &FolderBrowser::keepCurrentInView);
    for (QScrollBar* bar : {folderTree_->verticalScrollBar(), folderTree_->horizontalScrollBar()})
        connect(bar, &QAbstractSlider::actionTriggered, this, [this] { following_ = false; });
    folderTree_->installEventFilter(this);
    folderTree_->viewport()->installEventFilter(this);
}

bool FolderBrowser::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::KeyPress:
        following_ = false;
        break;
    case QEvent::Show:
    case QEvent::Resize:
        // Until the tree is shown at its size, a scroll has no room to go by;
        // a scroll bar coming narrows the room the name has.
        keepCurrentInView();
        break;
    default:
        break;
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
    const QString folder = driveFolders_.value(root, root);
    const QFileInfo info(folder);
    // A volume that cannot be read leaves the folder tree where it was.
    if (!info.isDir() || !info.isReadable()) {
        showDriveOf(dirPath_);
        return {};
    }
    return folder;
}
