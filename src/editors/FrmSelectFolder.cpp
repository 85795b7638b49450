/*
 * Lets the user pick a folder in a modal window and returns its path, empty on cancel. getFolder
 * prepares the single instance, runs it and destroys it, so the answer travels in g_result, which
 * outlives the window. The drive box and the tree are kept in step by going through setDirPath.
 */
#include "FrmSelectFolder.h"

#include "mainwindow/FolderBrowser.h"
#include "model/numbers/General.h"
#include "platform/ModalForms.h"
#include "platform/Settings.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>

namespace {

// The answer of the last call; only the two buttons set it.
QString g_result;

constexpr int TwipsPerPixel = 15;

constexpr int px(int twips)
{
    return twips / TwipsPerPixel;
}

void place(QWidget* w, int left, int top, int width, int height)
{
    // In a very small window Form_Resize works out negative sizes; they become 0 here.
    w->setGeometry(px(left), px(top), std::max(0, px(width)), std::max(0, px(height)));
}

constexpr int ClientWidth = 4680;
constexpr int ClientHeight = 5175;
constexpr int DirTop = 360;
constexpr int DriveHeight = 315;
constexpr int CancelWidth = 975;
constexpr int OpenWidth = 1095;
constexpr int ButtonHeight = 375;

} // namespace

frmSelectFolder::frmSelectFolder()
{
    setObjectName(QStringLiteral("frmSelectFolder"));
    setWindowFlags(windowFlags() | Qt::Tool);
    setWindowTitle(QStringLiteral("Seleccione una carpeta"));

    Dir1 = new QTreeView(this);
    Drive1 = new QComboBox(this);
    // Moving through the tree only changes what it shows and which folder is current.
    browser_ = new FolderBrowser(Drive1, Dir1, this);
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

    connect(Drive1, &QComboBox::activated, this, [this] { Drive1_Change(); });
    connect(cmdOpen, &QPushButton::clicked, this, &frmSelectFolder::cmdOpen_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &frmSelectFolder::CmdCancel_Click);

    setDirPath(QDir::currentPath());
}

// An empty startPath is filled with the last accepted folder, or the program's folder when there
// is none, and the caller sees that change.
QString frmSelectFolder::getFolder(QWidget* owner, const QString& title, QString& startPath)
{
    frmSelectFolder& picker = instance();
    if (!title.isEmpty())
        picker.setWindowTitle(title);
    if (startPath.isEmpty())
        startPath = getSetting(QStringLiteral("SelectFolder"), QString::fromStdString(General::g_appFolder));
    // The volume first, then the folder on it.
    picker.browser_->showDriveOf(FolderBrowser::fileSystemPath(startPath));
    picker.setDirPath(startPath);
    // Setting a parent resets the window flags, so they are passed along to keep it a tool window.
    if (picker.parentWidget() != owner)
        picker.setParent(owner, picker.windowFlags());
    modalForms().runModal(picker);
    unload();
    return g_result;
}

QString frmSelectFolder::dirPath() const
{
    return browser_->dirPath();
}

// The drive box follows only when the tree could be pointed at the folder; otherwise it stays as
// it was.
void frmSelectFolder::setDirPath(const QString& folder)
{
    if (browser_->pointAt(folder))
        browser_->showDriveOf(dirPath());
}

QString frmSelectFolder::drivePath() const
{
    return browser_->drivePath();
}

void frmSelectFolder::Drive1_Change()
{
    const QString folder = browser_->pickDrive();
    // An empty answer means there is no folder to go to, and the tree is left alone.
    if (!folder.isEmpty())
        setDirPath(folder);
}

void frmSelectFolder::cmdOpen_Click()
{
    saveSetting(QStringLiteral("SelectFolder"), dirPath());
    g_result = dirPath();
    accept();
}

void frmSelectFolder::CmdCancel_Click()
{
    g_result.clear();
    // The base version is named because this class's reject() calls this method. Escape therefore
    // clears the result too, and no earlier answer is returned.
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

// Keeps the buttons at the bottom right and gives the tree the height left over. At the designed
// 4680 by 5175, Cancel starts at 3605, Accept at 2310, both at height 4700, and the tree is 4240
// high.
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
