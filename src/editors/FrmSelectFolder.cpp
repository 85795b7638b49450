#include "FrmSelectFolder.h"

#include "model/General.h"
#include "platform/ModalForms.h"
#include "platform/Settings.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QTreeView>

#include <algorithm>

namespace {

QPointer<frmSelectFolder> g_instance;
// The answer of the last call; only the two buttons set it.
QString g_result;

constexpr int TwipsPerPixel = 15;

constexpr int px(int twips)
{
    return twips / TwipsPerPixel;
}

void place(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(px(left), px(top), std::max(0, px(width)), std::max(0, px(height)));
}

constexpr int ClientWidth = 4680;
constexpr int ClientHeight = 5175;
constexpr int DirTop = 360;
constexpr int DriveHeight = 315;
constexpr int CancelWidth = 975;
constexpr int OpenWidth = 1095;
constexpr int ButtonHeight = 375;

// Old settings may hold folders written with "\".
QString fileSystemPath(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

} // namespace

frmSelectFolder& frmSelectFolder::instance()
{
    if (!g_instance)
        g_instance = new frmSelectFolder;
    return *g_instance;
}

bool frmSelectFolder::isLoaded()
{
    return !g_instance.isNull();
}

void frmSelectFolder::unload()
{
    delete g_instance.data();
}

frmSelectFolder::frmSelectFolder()
{
    setObjectName(QStringLiteral("frmSelectFolder"));
    setWindowFlags(windowFlags() | Qt::Tool);
    setWindowTitle(QStringLiteral("Seleccione una carpeta"));

    Dir1 = new QTreeView(this);
    folders_ = new QFileSystemModel(this);
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders_->setRootPath(QDir::rootPath());
    Dir1->setModel(folders_);
    for (int c = 1; c < folders_->columnCount(); ++c)
        Dir1->hideColumn(c);
    Dir1->setHeaderHidden(true);
    Drive1 = new QComboBox(this);
    CmdCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cmdOpen = new QPushButton(QStringLiteral("Aceptar"), this);
    CmdCancel->setAutoDefault(false);
    cmdOpen->setDefault(true);
    setTabOrder(Dir1, Drive1);
    setTabOrder(Drive1, CmdCancel);
    setTabOrder(CmdCancel, cmdOpen);

    place(Dir1, 0, DirTop, 4695, 4140);
    place(Drive1, 0, 0, 4695, DriveHeight);
    place(CmdCancel, 3600, 4680, CancelWidth, ButtonHeight);
    place(cmdOpen, 2400, 4680, OpenWidth, ButtonHeight);
    resize(px(ClientWidth), px(ClientHeight));

    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            roots << volume.rootPath();
    if (!roots.contains(QDir::rootPath()))
        roots << QDir::rootPath();
    roots.removeDuplicates();
    roots.sort();
    Drive1->addItems(roots);

    // Moving through the tree only changes what it shows and which folder is current.
    connect(Dir1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid())
            dirPath_ = folders_->filePath(current);
    });
    connect(Drive1, &QComboBox::activated, this, [this] { Drive1_Change(); });
    connect(cmdOpen, &QPushButton::clicked, this, &frmSelectFolder::cmdOpen_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &frmSelectFolder::CmdCancel_Click);

    setDirPath(QDir::currentPath());
}

QString frmSelectFolder::getFolder(QWidget* owner, const QString& title, QString& startPath)
{
    frmSelectFolder& picker = instance();
    if (!title.isEmpty())
        picker.setWindowTitle(title);
    if (startPath.isEmpty())
        startPath = getSetting(QStringLiteral("SelectFolder"), QString::fromStdString(General::g_appFolder));
    // The volume first, then the folder on it.
    picker.showDriveOf(fileSystemPath(startPath));
    picker.setDirPath(startPath);
    if (picker.parentWidget() != owner)
        picker.setParent(owner, picker.windowFlags());
    modalForms().runModal(picker);
    unload();
    return g_result;
}

void frmSelectFolder::setDirPath(const QString& folder)
{
    const QFileInfo info(fileSystemPath(folder));
    if (folder.isEmpty() || !info.isDir())
        return;
    dirPath_ = QDir::cleanPath(info.absoluteFilePath());
    const QModelIndex index = folders_->index(dirPath_);
    if (index.isValid()) {
        const QSignalBlocker quiet(Dir1->selectionModel());
        Dir1->setCurrentIndex(index);
        Dir1->scrollTo(index);
    }
    showDriveOf(dirPath_);
}

QString frmSelectFolder::drivePath() const
{
    return Drive1->currentText();
}

void frmSelectFolder::showDriveOf(const QString& folder)
{
    const QString root = QStorageInfo(folder).rootPath();
    if (root.isEmpty())
        return;
    int at = Drive1->findText(root);
    const QSignalBlocker quiet(Drive1);
    if (at < 0) {
        Drive1->addItem(root);
        at = Drive1->count() - 1;
    }
    Drive1->setCurrentIndex(at);
}

void frmSelectFolder::Drive1_Change()
{
    const QFileInfo root(Drive1->currentText());
    // A volume that cannot be read leaves the folder tree where it was.
    if (!root.isDir() || !root.isReadable()) {
        showDriveOf(dirPath_);
        return;
    }
    setDirPath(Drive1->currentText());
}

void frmSelectFolder::cmdOpen_Click()
{
    saveSetting(QStringLiteral("SelectFolder"), dirPath_);
    g_result = dirPath_;
    accept();
}

void frmSelectFolder::CmdCancel_Click()
{
    g_result.clear();
    QDialog::reject();
}

void frmSelectFolder::reject()
{
    CmdCancel_Click();
}

void frmSelectFolder::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Form_Resize();
}

void frmSelectFolder::Form_Resize()
{
    const int sw = width() * TwipsPerPixel;
    const int sh = height() * TwipsPerPixel;
    const int cancelLeft = sw - CancelWidth - 100;
    const int openLeft = cancelLeft - OpenWidth - 200;
    const int top = sh - ButtonHeight - 100;
    place(CmdCancel, cancelLeft, top, CancelWidth, ButtonHeight);
    place(cmdOpen, openLeft, top, OpenWidth, ButtonHeight);
    place(Drive1, 0, 0, sw, DriveHeight);
    place(Dir1, 0, DirTop, sw, top - DirTop - 100);
}
