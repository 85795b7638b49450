/*
 * Groups a folder's track files by the number in their headers and lets the user preview, open,
 * add or copy one group. A listing runs clearOrders, then addFile for the folder's files, then
 * showOrders, which leaves row i of the list standing for orders[i]; the handlers get that index
 * back through selectedOrder. Preview, Open and Add load through openOrder and differ in what they
 * do to the main window first. Listing and loading both let events through, so the orders can
 * change while a loop is running.
 */
#include "FrmOpenOxa.h"

#include "mainwindow/FolderBrowser.h"
#include "mainwindow/FormLayout.h"
#include "mainwindow/FrmMap.h"
#include "model/files/FileFormats.h"
#include "model/numbers/General.h"
#include "model/display/MessageSink.h"
#include "model/numbers/PlainText.h"
#include "model/numbers/Vb.h"
#include "platform/CommonDialogs.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "platform/WholeFile.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <QTreeWidget>

#include <filesystem>
#include <system_error>

using namespace FormLayout;

namespace {

// Designed geometry of this dialog, twips inside it.
constexpr int DriveWidth = 2190;
constexpr int DirWidth = 2175;
constexpr int ViewLeft = 120;
constexpr int ViewWidth = 375;
constexpr int PreviewLeft = 1200;
constexpr int PreviewWidth = 2415;
constexpr int PreviewHeight = 315;
constexpr int OpenWidth = 1095;
constexpr int AddWidth = 975;
constexpr int CopyWidth = 1095;
constexpr int CancelWidth = 975;
constexpr int ProgressLeft = 120;
constexpr int ClientWidth = 8340;
constexpr int ClientHeight = 4695;
// Wider than designed, so that its heading is not cut in the program's typeface.
constexpr int OrderColumnTwips = 1400;
constexpr int DateColumnTwips = 1275;
constexpr int TimeColumnTwips = 1500;

} // namespace

frmOpenOxa::frmOpenOxa()
    : FolderListDialog(QAbstractItemView::SingleSelection, {OrderColumnTwips, DateColumnTwips, TimeColumnTwips},
                       DirWidth)
{
    setObjectName(QStringLiteral("frmOpenOxa"));
    setWindowTitle(QStringLiteral("Abrir Orden de Trabajo..."));
    setWindowFlags((windowFlags() | Qt::Dialog) & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    setSizeGripEnabled(true);
    folderIcon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);

    cmdView = new QPushButton(QStringLiteral(">>"), this);
    comboPrev = new QComboBox(this);
    cmdOpen = new QPushButton(this);
    cmdAdd = new QPushButton(QStringLiteral("&Agregar"), this);
    cmdCopy = new QPushButton(QStringLiteral("Copiar..."), this);
    CmdCancel = new QPushButton(this);
    progress = new QProgressBar(this);
    progress->setTextVisible(false);
    progress->hide();
    // A push button in a dialog is auto-default unless told otherwise, and would take Enter while
    // it has the focus. With this off, Enter stays with cmdOpen, which is disabled until a row is
    // selected.
    for (QPushButton* b : {cmdView, cmdAdd, cmdCopy, CmdCancel})
        b->setAutoDefault(false);
    cmdOpen->setDefault(true);
    cmdOpen->setEnabled(false);
    cmdAdd->setEnabled(false);
    cmdCopy->setEnabled(false);

    place(Drive1, ListsLeft, DriveTop, DriveWidth, DriveHeight);
    place(Dir1, ListsLeft, DirTop, DirWidth, 3465);
    place(fileList, 2400, FileListTop, 5775, 3855);
    place(cmdView, ViewLeft, 4080, ViewWidth, ButtonHeight);
    place(comboPrev, PreviewLeft, 4080, PreviewWidth, PreviewHeight);
    place(cmdOpen, 3720, 4080, OpenWidth, ButtonHeight);
    place(cmdAdd, 4920, 4080, AddWidth, ButtonHeight);
    place(cmdCopy, 6000, 4080, CopyWidth, ButtonHeight);
    place(CmdCancel, 7200, 4080, CancelWidth, ButtonHeight);
    // The width of 1000 is only a start: placeControls stretches the bar over the whole button
    // row.
    place(progress, ProgressLeft, 4080, 1000, ButtonHeight);
    resize(px(ClientWidth), px(ClientHeight));

    connectLists([this] { comboPrev_Click(); }, [this] { fileList_ItemClick(); }, [this] { fileList_DblClick(); });
    connect(cmdOpen, &QPushButton::clicked, this, &frmOpenOxa::cmdOpen_Click);
    connect(cmdAdd, &QPushButton::clicked, this, &frmOpenOxa::cmdAdd_Click);
    connect(cmdCopy, &QPushButton::clicked, this, &frmOpenOxa::cmdCopy_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &frmOpenOxa::CmdCancel_Click);

    // Called here and not by the base constructor, because virtual calls made from there could not
    // reach this class's overrides yet.
    Form_Load();
}

frmOpenOxa::~frmOpenOxa() = default;

void frmOpenOxa::showOpen(QWidget* owner)
{
    runOpen(owner);
}

void frmOpenOxa::setCaptions()
{
    cmdOpen->setText(StringTable::text(103));
    CmdCancel->setText(StringTable::text(207));
    fillPreviewChoices(comboPrev, canAdd);
    // Refilling the box can change its current entry, so the two preview flags are taken from it
    // again.
    comboPrev_Click();
    fileList->setHeaderLabels({QStringLiteral("Orden de Trabajo"), StringTable::text(240), StringTable::text(241),
                               QStringLiteral("Cant. de archivos")});
}

// Reads one file, then yields, so the window stays alive in a large folder. When yieldWhileListing
// answers false the method leaves without showOrders: the orders may belong to a newer listing by
// then, and its rows must not be added a second time.
void frmOpenOxa::listFolder(const std::string& folder)
{
    const std::string f = General::addBackslash(folder);
    const int listing = startListing();
    clearOrders();
    // By name, so that the orders come in the order of their first file.
    const QStringList names = FolderBrowser::fileNames(QString::fromStdString(f));
    for (const QString& name : names) {
        // A file that fails is skipped and the listing goes on with the next one.
        ignoringErrors([&] { addFile(f + name.toStdString()); });
        if (!yieldWhileListing(listing))
            return;
    }
    showOrders();
}

void frmOpenOxa::clearOrders()
{
    fileList->clear();
    orders.clear();
    orderCount = 0;
}

// Tests the name first, so that only ".skv" files are opened, and then asks for no more than the
// top ten lines. The file joins the order with its number or starts a new one at the end of the
// list. A file that cannot be read, fails the header check or has fewer than five lines leaves the
// orders untouched.
void frmOpenOxa::addFile(const std::string& path)
{
    if (!PlainText::endsWithNoCase(path, ".skv"))
        return;
    std::vector<std::string> header;
    try {
        header = fileFormats::readLines(path, 10);
    } catch (...) {
        return;
    }
    // The order number, start time and date stand on lines 1, 3 and 4.
    if (header.empty() || fileFormats::checkLogHeader(header[0], true) == 0 || header.size() < 5)
        return;
    const std::string& startTime = header[3];
    const std::string& date = header[4];
    double number = 0;
    // Text that is no number counts as 0, so the file is still listed, in a row of its own without
    // a number.
    if (!Vb::tryParseNumber(header[1], Vb::localeDecimalSeparator(), number))
        number = 0;
    std::int32_t orderNumber = 0;
    try {
        orderNumber = Vb::CLng(number);
    } catch (const Vb::Error&) {
        return; // beyond the range of an order number
    }
    if (orderNumber != 0) {
        // The fraction counts: 17.5 joins no order 17, nor the order 18 it becomes.
        for (std::int32_t i = 0; i < orderCount; ++i) {
            WorkOrder& order = orders[std::size_t(i)];
            if (double(order.orderNumber) == number) {
                order.files.push_back(path);
                ++order.fileCount;
                return;
            }
        }
    }
    // Files without an order number are never grouped.
    WorkOrder order;
    order.orderNumber = orderNumber;
    order.files.push_back(path);
    order.fileCount = 1;
    order.orderDate = date;
    order.startTime = startTime;
    // Keeps the vector exactly orderCount long, so that the new order lands at index orderCount.
    orders.resize(std::size_t(orderCount));
    orders.push_back(std::move(order));
    ++orderCount;
}

// Adds the rows in the order of the vector and does not sort them, because selectedOrder uses a
// row's position as the index into orders. It only appends, so the list must have been emptied by
// clearOrders before.
void frmOpenOxa::showOrders()
{
    for (std::int32_t i = 0; i < orderCount; ++i) {
        const WorkOrder& order = orders[std::size_t(i)];
        const QString name = order.orderNumber == 0 ? QStringLiteral("Sin número")
                                                    : QStringLiteral("Orden ") + QString::number(order.orderNumber);
        auto* row = new QTreeWidgetItem({name, QString::fromStdString(order.orderDate),
                                         QString::fromStdString(order.startTime), QString::number(order.fileCount)});
        row->setIcon(0, folderIcon);
        fileList->addTopLevelItem(row);
    }
}

// The current item alone is not enough, since Qt can keep an item current that is not selected.
// The index is also checked against orderCount, so a result of 0 or more can be used on orders
// directly, as long as no events are let through in between.
std::int32_t frmOpenOxa::selectedOrder() const
{
    QTreeWidgetItem* current = fileList->currentItem();
    if (!current || !current->isSelected())
        return -1;
    const int index = fileList->indexOfTopLevelItem(current);
    return index < orderCount ? index : -1;
}

// Entry 0 turns the preview off, entry 1 shows the order in place of the window's files, and a
// later entry shows it on top of them. With entry 2, for example, both flags are true.
void frmOpenOxa::comboPrev_Click()
{
    const int item = comboPrev->currentIndex();
    previewOn_ = item != 0;
    previewAdding_ = item != 0 && item != 1;
}

// A click enables the buttons and, when the preview is on, loads the order into the main window at
// once. Errors end here, so a preview that fails does not close the dialog.
void frmOpenOxa::fileList_ItemClick()
{
    try {
        const std::int32_t index = selectedOrder();
        if (index < 0) {
            cmdOpen->setEnabled(false);
            cmdCopy->setEnabled(false);
            return;
        }
        cmdOpen->setEnabled(true);
        cmdCopy->setEnabled(true);
        cmdAdd->setEnabled(canAdd);
        FrmMap& w = frmMap();
        if (previewOn_) {
            w.doingPreview = true;
            // Adding starts from the files set aside, which also drops the previous preview;
            // otherwise the orders clicked one after another would pile up in the window.
            // Replacing starts from an empty window.
            if (previewAdding_)
                w.plotPreview(false, true);
            else
                w.reset();
            openOrder(index);
        }
        w.fileFolder = dirPath().toStdString();
    } catch (...) {
    }
}

void frmOpenOxa::fileList_DblClick()
{
    try {
        if (selectedOrder() < 0)
            return;
        cmdOpen->setEnabled(true);
        cmdOpen_Click();
    } catch (...) {
    }
}

// Loads the order's files one by one into whatever the main window holds, so the caller must have
// emptied or restored it first. An index outside the orders does nothing.
void frmOpenOxa::openOrder(std::int32_t index)
{
    if (index < 0 || index >= orderCount)
        return;
    // A copy: the loading yields, and a new listing may refill the orders meanwhile.
    const std::vector<std::string> files = orders[std::size_t(index)].files;
    FrmMap& w = frmMap();
    progress->setMaximum(int(files.size()));
    progress->setValue(0);
    setBusy(true);
    for (const std::string& path : files) {
        // A file that fails to load does not stop the others, and the bar still advances for it.
        ignoringErrors([&] { w.loadFile(path, false, false, false); });
        progress->setValue(progress->value() + 1);
        QCoreApplication::processEvents();
    }
    setBusy(false);
    // Zooms once, after the last file, and not after each one.
    w.ZoomUno();
}

// The preview is cleared from the window and doingPreview switched off before the order is loaded,
// so these files stay as the window's own. The row is read first, because the loading lets events
// through. The dialog is hidden only after the loading, and the folder is then remembered for the
// next time.
void frmOpenOxa::cmdOpen_Click()
{
    const std::int32_t index = selectedOrder();
    FrmMap& w = frmMap();
    ignoringErrors([&] { w.reset(); });
    w.doingPreview = false;
    ignoringErrors([&] { openOrder(index); });
    QDialog::done(QDialog::Accepted);
    initDir = General::addBackslash(dirPath().toStdString());
    saveSetting(QStringLiteral("OpenOxaPath"), QString::fromStdString(initDir));
}

// Leaves the dialog open, so that several orders can be added in turn.
void frmOpenOxa::cmdAdd_Click()
{
    const std::int32_t index = selectedOrder();
    FrmMap& w = frmMap();
    w.doingPreview = true;
    ignoringErrors([&] {
        // Takes a preview of this or another order out of the window first, so that only the added
        // order joins the files set aside.
        w.plotPreview(false, true);
        openOrder(index);
        // What the window holds now is what a cancel gives back.
        w.plotPreview(true, true);
    });
    fileList->setFocus();
    CmdCancel->setText(StringTable::text(206));
}

// Uses QDialog::done and not reject(), which is overridden to call this method and would recurse
// without end. The dialog is hidden before the files are given back.
void frmOpenOxa::CmdCancel_Click()
{
    QDialog::done(QDialog::Rejected);
    ignoringErrors([] { frmMap().plotPreview(false, true); });
}

void frmOpenOxa::reject()
{
    // Esc and the window's frame give the main window back its files as the
    // Cancel button does, rather than leave it with a preview.
    CmdCancel_Click();
}

// Uses a save dialog as a folder picker: the folder part of the answer is the target, and it
// becomes the starting folder of the next call. The row is read only after the dialog has closed.
void frmOpenOxa::cmdCopy_Click()
{
    FileDialogRequest request;
    request.filter = QStringLiteral("Archivos skv | *.skv");
    request.fileName = QStringLiteral("[Archivos de la orden]");
    request.title = QStringLiteral("Seleccionar carpeta");
    request.initDir = FolderBrowser::fileSystemPath(
        getSetting(QStringLiteral("SelectFolder"), QString::fromStdString(General::g_appFolder)));
    // The placeholder name is accepted as typed: only its folder counts.
    request.overwritePrompt = false;
    request.owner = this;
    try {
        const FileDialogResult answer = commonDialogs().saveFile(request);
        if (answer.cancelled)
            return;
        const std::string folder = General::getFolder(answer.fileName.toStdString());
        saveSetting(QStringLiteral("SelectFolder"), QString::fromStdString(folder));
        if (!folder.empty())
            copyOrderFiles(selectedOrder(), folder);
    } catch (...) {
    }
}

// Copies two files for each track file, the track and its summary, and overwrites files of the
// same name in the target. A failed copy is reported by name and the rest go on. The final count
// is of files: an order of 3 track files copied in full reports 6.
void frmOpenOxa::copyOrderFiles(std::int32_t index, const std::string& folder)
{
    if (index < 0 || index >= orderCount)
        return;
    const std::string target = General::addBackslash(folder);
    std::int16_t copied = 0;
    auto copyOne = [&](const std::string& from) {
        const std::string name = General::getFileName(from);
        std::error_code error;
        const std::string to = FolderBrowser::fileSystemPath(QString::fromStdString(target + name)).toStdString();
        // With the error argument a failed copy is returned and not thrown. Copying a file onto
        // itself is such a failure, so choosing the order's own folder brings up the message.
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
        if (error) {
            messageSink().show(name + ": " + saveFailureText(error).toStdString(), MessageButtons::Ok,
                               MessageIcon::Exclamation, "No se pudo copiar");
            return;
        }
        ++copied;
    };
    for (const std::string& path : orders[std::size_t(index)].files) {
        std::string summary;
        std::string track;
        fileFormats::workFilePair(path, summary, track);
        copyOne(track);
        copyOne(summary);
    }
    // A number is written with room for its sign.
    const std::string count = (copied >= 0 ? " " : "") + std::to_string(copied);
    messageSink().show(count + " archivos copiados", MessageButtons::Ok, MessageIcon::Information);
}

void frmOpenOxa::setWidthTwips(int twips)
{
    // The width includes the window frame, which is taken off before resizing. The division rounds
    // up, so that no part of a pixel is lost; the height stays.
    resize((twips - FrameWidthTwips + TwipsPerPixel - 1) / TwipsPerPixel, height());
}

// Lays the buttons out from the right edge, each from the left of the one before. At the designed
// width of 8340, Cancel starts at 7165, Copy at 5970, Add at 4895 and Open at 3700.
void frmOpenOxa::placeControls(int w, int top)
{
    const int cancelLeft = w - CancelWidth - 200;
    const int copyLeft = cancelLeft - CopyWidth - 100;
    const int addLeft = copyLeft - AddWidth - 100;
    place(CmdCancel, cancelLeft, top, CancelWidth, ButtonHeight);
    place(cmdCopy, copyLeft, top, CopyWidth, ButtonHeight);
    place(cmdAdd, addLeft, top, AddWidth, ButtonHeight);
    place(cmdOpen, addLeft - OpenWidth - 100, top, OpenWidth, ButtonHeight);
    place(cmdView, ViewLeft, top, ViewWidth, ButtonHeight);
    place(comboPrev, PreviewLeft, top, PreviewWidth, PreviewHeight);
    // Ends at the right edge of Cancel: at 8340 it runs from 120 to 8140.
    place(progress, ProgressLeft, top, w - ProgressLeft - 200, ButtonHeight);
}
