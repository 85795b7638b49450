#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class FolderIcons;
class QComboBox;
class QFileSystemModel;
class QModelIndex;
class QTreeView;

// The volume list and folder tree that stand where the old drive and folder
// lists stood, as the open dialogs and the folder picker share them: the form
// owns the two controls (and their names), this fills them and keeps the
// folder shown.
//
// Moving through the tree changes the folder and tells the form
// (folderPicked); pointing the tree at a folder from code does not, so the
// form decides what follows (listing it, showing its volume).
//
// The tree's column is as wide as the widest name it has shown, deep ones
// included, and scrolls sideways. The folders of the file system arrive a while after
// they are asked for, above the folder pointed at too: until the user moves
// in the tree, it keeps that folder in view, its name's end included.
class FolderBrowser : public QObject {
    Q_OBJECT

public:
    // Fills driveList with the mounted volumes and puts the folders of the
    // file system in folderTree.
    FolderBrowser(QComboBox* driveList, QTreeView* folderTree, QObject* parent);
    // The model goes before the icons it asks for.
    ~FolderBrowser() override;

    // The mounted volumes that can be read, and always the root, sorted.
    static QStringList volumeRoots();
    // Old settings may hold folders written with "\".
    static QString fileSystemPath(const QString& path);
    // The files of folder (either separator) by name, ignoring case, as the
    // consoles' users knew the listing.
    static QStringList fileNames(const QString& folder);

    // The tree's folder, as the file system names it: no final separator,
    // except for the root of a volume.
    QString dirPath() const { return dirPath_; }
    // Points the tree at folder (either separator) without telling the form;
    // false, with everything left as it was, when it is no folder.
    bool pointAt(const QString& folder);
    // The volume the list shows.
    QString drivePath() const;
    // Shows the volume of folder in the list, adding it when the list lacks it.
    void showDriveOf(const QString& folder);
    // Takes the folder shown as its volume's "current folder", for a later
    // pick of that volume.
    void rememberFolder();
    // The folder to show for the volume picked in the list: its remembered
    // folder, else its root. A volume that cannot be read answers "" and puts
    // the list back on the volume of the folder shown.
    QString pickDrive();

signals:
    // The user moved to another folder in the tree; dirPath() names it.
    void folderPicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Scrolls the tree to its current folder while it follows it.
    void keepCurrentInView();
    // Whether the folders inside folder show in the tree: it and every folder
    // above it are open (the file system's top always shows).
    bool shown(const QModelIndex& folder) const;
    // Widens the tree's column to hold the names of the rows first to last of
    // parent, and of the open folders below them, where they show.
    void widenFor(const QModelIndex& parent, int first, int last);

    // The tree follows the folder pointed at, from pointAt until the user
    // scrolls, clicks or types in it.
    bool following_ = false;
    QComboBox* driveList_;
    QTreeView* folderTree_;
    QFileSystemModel* folders_;
    std::unique_ptr<FolderIcons> icons_;
    QString dirPath_;
    QHash<QString, QString> driveFolders_;
};
