/*
 * Lets the user pick prescription and work record files from a folder, see the clicked one on the
 * map, and open or add the selected rows. A folder listing becomes rows whose fourth column holds
 * the file name, from which the path is rebuilt when a row is used. A single choice is not loaded
 * for good here: it is left in FileName when the dialog hides, and an empty FileName means there
 * is nothing left to load. Several rows, and whatever is added, are loaded here through the main
 * window. Previews set the open files aside there, so each way out without a choice must ask
 * plotPreview to put them back.
 */
#include "FrmOpen.h"

#include "FolderBrowser.h"
#include "FormLayout.h"
#include "FrmMap.h"
#include "MapImageList.h"
#include "model/numbers/General.h"
#include "model/numbers/PlainText.h"
#include "platform/CommonDialogs.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

#include <vector>

using namespace FormLayout;

namespace {

// Designed geometry of this dialog, twips inside it.
constexpr int DirWidth = 3000;
constexpr int ButtonWidth = 1095;
constexpr int BrowseLeft = 120;
constexpr int BrowseWidth = 1215;
constexpr int ViewLeft = 1440;
constexpr int ViewWidth = 495;
constexpr int PreviewLeft = 2040;
constexpr int PreviewWidth = 2175;
constexpr int ProgressLeft = 4320;
// The designed size includes the window frame, which the constructor takes off before resizing.
constexpr int DesignedWidth = 9900;
constexpr int DesignedHeight = 6300;

// Refuses a folder and the empty path that rowPath gives when there is no row.
bool isExistingFile(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    return !path.empty() && info.exists() && !info.isDir();
}

} // namespace

// The base class has to create the lists first, since the event filter and the placing below use
// them. Form_Load comes last, when every control exists and is connected.
frmOpen::frmOpen()
    : FolderListDialog(QAbstractItemView::ExtendedSelection, {DateColumnTwips, TimeColumnTwips, ClientColumnTwips},
                       DirWidth)
{
    setObjectName(QStringLiteral("frmOpen"));
    setSizeGripEnabled(true);
    fileList->installEventFilter(this);

    comboPrev = new QComboBox(this);
    cmdOpen = new QPushButton(this);
    cmdAdd = new QPushButton(this);
    CmdCancel = new QPushButton(this);
    cmdOpenFile = new QPushButton(this);
    cmdView = new QPushButton(QStringLiteral(">>"), this);
    progress = new QProgressBar(this);
    progress->setTextVisible(false);
    progress->hide();
    cmdOpen->setEnabled(false);
    cmdAdd->setEnabled(false);
    cmdOpen->setDefault(true);

    place(Drive1, ListsLeft, DriveTop, DirWidth, DriveHeight);
    place(Dir1, ListsLeft, DirTop, DirWidth, 4000);
    // The zero tops in this row are provisional; placeControls sets the real ones, and the left
    // edges of the three buttons that follow the right border.
    place(cmdOpenFile, BrowseLeft, 0, BrowseWidth, ButtonHeight);
    place(cmdView, ViewLeft, 0, ViewWidth, ButtonHeight);
    place(comboPrev, PreviewLeft, 0, PreviewWidth, ButtonHeight);
    place(progress, ProgressLeft, 0, 1000, ButtonHeight);
    for (QPushButton* b : {cmdOpen, cmdAdd, CmdCancel})
        place(b, 0, 0, ButtonWidth, ButtonHeight);
    resize(px(DesignedWidth - FrameWidthTwips), px(DesignedHeight - FrameHeightTwips));

    connectLists([this] { comboPrev_Click(); }, [this] { fileList_Click(); }, [this] { fileList_DblClick(); });
    connect(cmdOpen, &QPushButton::clicked, this, &frmOpen::cmdOpen_Click);
    connect(cmdAdd, &QPushButton::clicked, this, &frmOpen::cmdAdd_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &frmOpen::CmdCancel_Click);
    connect(cmdOpenFile, &QPushButton::clicked, this, &frmOpen::cmdOpenFile_Click);

    Form_Load();
}

frmOpen::~frmOpen() = default;

void frmOpen::showOpen(QWidget* owner)
{
    progress->hide();
    runOpen(owner);
}

// Refilling the preview choices can change the current one, so comboPrev_Click is run by hand to
// bring the preview flags in step. This also gives the Cancel button back the caption that
// cmdAdd_Click replaces.
void frmOpen::setCaptions()
{
    setWindowTitle(StringTable::text(103) + QStringLiteral("..."));
    cmdOpen->setText(StringTable::text(103));
    cmdAdd->setText(StringTable::text(204));
    CmdCancel->setText(StringTable::text(207));
    cmdOpenFile->setText(StringTable::text(239) + QStringLiteral("..."));
    fillPreviewChoices(comboPrev, canAdd);
    comboPrev_Click();
    fileList->setHeaderLabels(
        {StringTable::text(240), StringTable::text(241), QStringLiteral("Cliente-Lote"), StringTable::text(242)});
}

void frmOpen::listFolder(const std::string& folder)
{
    std::string f = folder;
    if (f.empty() || (f.back() != '\\' && f.back() != '/'))
        f += '/';
    const int listing = startListing();
    fileList->clear();
    // Clearing the list deletes its rows, so the pointers kept for fileList_KeyUp must go too. A
    // new row created at an old address could otherwise pass for one already handled.
    handledCurrent_ = nullptr;
    handledSelection_.clear();
    const QStringList names = FolderBrowser::fileNames(QString::fromStdString(f));
    for (const QString& name : names) {
        // The listing yields between files. When told not to go on it returns at once, leaving the
        // column widths alone.
        addFile(f + name.toStdString());
        if (!yieldWhileListing(listing))
            return;
    }
    fitColumnsToTexts();
}

// A file with neither ending gets no row. Both kinds of row carry the name in column 3, because
// rowPath reads it there; column 0 of a record row is blank.
void frmOpen::addFile(const std::string& path)
{
    const std::string name = General::getFileName(path);
    const QString shown = QString::fromStdString(name);
    QTreeWidgetItem* row = nullptr;
    if (PlainText::endsWithNoCase(path, ".pre")) {
        row = new QTreeWidgetItem({shown, QString(), QStringLiteral("Archivo Prescripcion"), shown});
        row->setIcon(0, MapImageList::icon(QStringLiteral("lotfile")));
    } else if (PlainText::endsWithNoCase(path, ".rpt")) {
        // Nothing is read from the record for the listing: its date, start
        // time and client stay blank.
        row = new QTreeWidgetItem({QString(), QString(), QString(), shown});
        row->setIcon(0, MapImageList::icon(QStringLiteral("rptfile")));
    }
    if (row)
        fileList->addTopLevelItem(row);
}

// Joins the folder shown now to the row's name, so a row is only meaningful while the list belongs
// to that folder.
std::string frmOpen::rowPath(const QTreeWidgetItem* row) const
{
    if (!row)
        return {};
    return General::addBackslash(dirPath().toStdString()) + row->text(3).toStdString();
}

// Choice 1 previews the file alone and choice 2 previews it together with the open files, so 2
// sets both flags. Choice 0, or -1 for no choice, sets neither.
void frmOpen::comboPrev_Click()
{
    const int item = comboPrev->currentIndex();
    previewOn_ = item == 1 || item == 2;
    previewAdding_ = item == 2;
}

void frmOpen::fileList_Click()
{
    // Recorded before the preview loads, because the load may show a prompt. The release of the
    // key that answers it must already find this row marked as handled.
    handledCurrent_ = fileList->currentItem();
    handledSelection_ = fileList->selectedItems();
    try {
        const auto n = fileList->selectedItems().size();
        // Several rows are not previewed, and their paths are collected later by openSelected.
        if (n >= 2) {
            comboPrev->setEnabled(false);
            cmdOpen->setEnabled(true);
            cmdAdd->setEnabled(canAdd);
            return;
        }
        comboPrev->setEnabled(true);
        const std::string path = rowPath(fileList->currentItem());
        if (!isExistingFile(path)) {
            FileName.clear();
            cmdOpen->setEnabled(false);
            return;
        }
        FileName = path;
        cmdOpen->setEnabled(true);
        cmdAdd->setEnabled(canAdd);
        if (previewOn_) {
            FrmMap& w = frmMap();
            if (previewAdding_) {
                // The files set aside come back first, so that the previewed one is shown along
                // with them.
                w.plotPreview(false, true);
                ignoringErrors([&] { w.loadFile(path, false, false, true); });
            } else {
                ignoringErrors([&] { w.loadFile(path, false, true, true); });
            }
        }
        frmMap().fileFolder = dirPath().toStdString();
    } catch (...) {
    }
}

void frmOpen::fileList_KeyUp()
{
    // Return or Esc answering a prompt of the preview is released over the
    // list; previewing the same file again would only bring the prompt back.
    if (fileList->currentItem() == handledCurrent_ && fileList->selectedItems() == handledSelection_)
        return;
    fileList_Click();
}

void frmOpen::fileList_DblClick()
{
    try {
        const std::string path = rowPath(fileList->currentItem());
        if (!isExistingFile(path))
            return;
        // Set here as well, so that opening does not depend on what an earlier click left in
        // FileName.
        FileName = path;
        cmdOpen->setEnabled(true);
        cmdOpen_Click();
    } catch (...) {
    }
}

// With one row selected, FileName is kept and the dialog just closes as accepted. With two or
// more, they are loaded here and FileName is emptied, so that none of them is taken for a file
// still to be loaded.
void frmOpen::cmdOpen_Click()
{
    initDir = General::addBackslash(dirPath().toStdString());
    saveSetting(QStringLiteral("OpenPath"), QString::fromStdString(initDir));
    if (fileList->selectedItems().size() > 1) {
        frmMap().doingPreview = false;
        openSelected(true);
        FileName.clear();
    }
    hideDialog(QDialog::Accepted);
}

// The dialog stays open so that more rows can be added. The caption of the Cancel button changes
// because leaving no longer undoes the files added: openSelected has made them part of the set
// that a cancel restores.
void frmOpen::cmdAdd_Click()
{
    openSelected(false);
    fileList->setFocus();
    CmdCancel->setText(StringTable::text(206));
}

// Opening starts from an emptied window, adding from the files a preview had set aside.
void frmOpen::openSelected(bool doReset)
{
    FrmMap& w = frmMap();
    if (doReset)
        w.reset();
    else
        w.plotPreview(false, false);

    // The rows are taken before anything loads: the loading yields, and the
    // list must not change under it.
    std::vector<std::string> paths;
    for (int i = 0; i < fileList->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* row = fileList->topLevelItem(i); row->isSelected())
            paths.push_back(rowPath(row));

    progress->setMaximum(int(paths.size()));
    progress->setValue(0);
    setBusy(true);
    // Ends the busy state on every way out, including an exception from a load.
    struct Idle {
        frmOpen* form;
        ~Idle() { form->setBusy(false); }
    } idle{this};
    for (const std::string& path : paths) {
        // A file that loading refuses (gone since the listing, no work
        // record, no grid) is refused with its reason, as File > Open
        // refuses it, and the rest still load.
        w.loadChosenFile(path, false, false);
        // Refused files count too: with three rows the bar goes 1, 2, 3 and ends full. Processing
        // events lets it repaint between loads.
        progress->setValue(progress->value() + 1);
        QCoreApplication::processEvents();
    }
    FileName.clear();
    // What is open now is the set a cancel puts back, fitted in the view.
    w.plotPreview(true, true);
    w.plotPreview(false, true);
}

void frmOpen::CmdCancel_Click()
{
    FileName.clear();
    hideDialog(QDialog::Rejected);
    frmMap().plotPreview(false, true);
}

// Qt sends Esc and the window's close button here, so both empty FileName and restore the files as
// the Cancel button does.
void frmOpen::reject()
{
    CmdCancel_Click();
}

void frmOpen::cmdOpenFile_Click()
{
    // The dialog is already hidden as rejected when the file is chosen, so FileName, not the
    // result, tells whether there is one. The file dialog is therefore owned by the parent window.
    hideDialog(QDialog::Rejected);
    FileDialogRequest request;
    request.initDir = FolderBrowser::fileSystemPath(QString::fromStdString(initDir));
    request.filter = StringTable::text(198) + QStringLiteral(" (rpt, pre, txt)|*.rpt;*.txt;*.pre|") +
                     StringTable::text(196) + QStringLiteral(" (*.txt)|*.txt|") +
                     QStringLiteral("Archivo RPT (*.rpt)|*.rpt|") + StringTable::text(198) +
                     QStringLiteral(" (*.*)|*.*");
    request.owner = parentWidget();
    const FileDialogResult answer = commonDialogs().openFile(request);
    if (answer.cancelled) {
        // A cancelled Browse is a cancel of the dialog: the row clicked before
        // is not loaded, and the files set aside come back.
        FileName.clear();
        frmMap().plotPreview(false, true);
        return;
    }
    FileName = answer.fileName.toStdString();
    initDir = General::getFolder(FileName);
    saveSetting(QStringLiteral("OpenPath"), QString::fromStdString(initDir));
}

void frmOpen::setWidthTwips(int twips)
{
    resize((twips - FrameWidthTwips) / TwipsPerPixel, height());
}

// Works in twips, from the right border inwards. With w at 9900, Cancel stands at 8605, Add at
// 7410 and Open at 6215, while the progress bar starts at 4320 and is 5380 wide.
void frmOpen::placeControls(int w, int top)
{
    const int cancelLeft = w - ButtonWidth - 200;
    const int addLeft = cancelLeft - ButtonWidth - 100;
    place(CmdCancel, cancelLeft, top, ButtonWidth, ButtonHeight);
    place(cmdAdd, addLeft, top, ButtonWidth, ButtonHeight);
    place(cmdOpen, addLeft - ButtonWidth - 100, top, ButtonWidth, ButtonHeight);
    place(cmdOpenFile, BrowseLeft, top, BrowseWidth, ButtonHeight);
    place(cmdView, ViewLeft, top, ViewWidth, ButtonHeight);
    place(comboPrev, PreviewLeft, top, PreviewWidth, ButtonHeight);
    place(progress, ProgressLeft, top, w - ProgressLeft - 200, ButtonHeight);
}

bool frmOpen::eventFilter(QObject* watched, QEvent* event)
{
    // Moving through the list with the keyboard gives no click, so key releases lead to the same
    // handling. The event is still passed on.
    if (watched == fileList && event->type() == QEvent::KeyRelease)
        fileList_KeyUp();
    return QDialog::eventFilter(watched, event);
}

void frmOpen::hideDialog(int result)
{
    // Calling reject() here instead would lead back into CmdCancel_Click, which calls this method.
    QDialog::done(result);
}
