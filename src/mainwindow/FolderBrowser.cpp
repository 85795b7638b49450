#include "FolderBrowser.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QTreeView>

FolderBrowser::FolderBrowser(QComboBox* driveList, QTreeView* folderTree, QObject* parent)
    : QObject(parent), driveList_(driveList), folderTree_(folderTree), folders_(new QFileSystemModel(this))
{
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders_->setRootPath(QDir::rootPath());
    folderTree_->setModel(folders_);
    for (int c = 1; c < folders_->columnCount(); ++c)
        folderTree_->hideColumn(c);
    folderTree_->setHeaderHidden(true);
    driveList_->addItems(volumeRoots());

    connect(folderTree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!current.isValid())
                    return;
                dirPath_ = folders_->filePath(current);
                emit folderPicked();
            });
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
        const QSignalBlocker quiet(folderTree_->selectionModel());
        folderTree_->setCurrentIndex(index);
        folderTree_->scrollTo(index);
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
