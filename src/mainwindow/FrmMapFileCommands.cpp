// The File menu, Copy Image and the Help menu: opening work records through
// the open dialog, exporting what is loaded, RPT to text, the prescription
// commands, preview and printing, saving the summary under a new name, the
// about box and leaving the program. The writers, the print page, the
// prescription classes and the work-order dialog belong to other libraries,
// which install them (ExportServices, PrescriptionServices, WorkOrderForms);
// a command whose service is not installed reports it and, in a release build,
// does nothing.

#include "FrmMap.h"

#include "CommandRun.h"
#include "ExportServices.h"
#include "FrmAbout.h"
#include "FrmInput.h"
#include "FrmOpen.h"
#include "GeneralMain.h"
#include "IgnoringErrors.h"
#include "PrescriptionServices.h"
#include "WindowReaders.h"
#include "WorkOrderForms.h"
#include "export/ExportFailure.h"
#include "export/ShpExport.h"
#include "model/display/DrawingSettings.h"
#include "model/files/FileFormats.h"
#include "model/numbers/General.h"
#include "model/display/MessageSink.h"
#include "model/files/MultiChannel.h"
#include "model/numbers/PlainText.h"
#include "model/readers/WorkRecordReaders.h"
#include "model/numbers/Vb.h"
#include "platform/Clipboard.h"
#include "platform/CommonDialogs.h"
#include "platform/PdfPrintFile.h"
#include "platform/WholeFile.h"
#include "platform/PrinterChoice.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "prescription/PreGridFile.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Every what in text, in any letter case, replaced by with.
std::string replaceNoCase(const std::string& text, const std::string& what, const std::string& with)
{
    const std::string lower = PlainText::lowerAscii(text);
    const std::string key = PlainText::lowerAscii(what);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = lower.find(key); !key.empty() && at != std::string::npos; at = lower.find(key, from)) {
        out += text.substr(from, at - from) + with;
        from = at + key.size();
    }
    return out + text.substr(from);
}

// The folder a file dialog starts in: the stored one, else the program's.
QString storedFolder(const char* key)
{
    return getSetting(QLatin1String(key), QString::fromStdString(General::addBackslash(General::g_appFolder)));
}

void storeFolderOf(const char* key, const std::string& path)
{
    saveSetting(QLatin1String(key), QString::fromStdString(General::getFolder(path)));
}

// The program's folder, or the folder the open dialog last previewed from
// while that folder is still there.
QString lastFileFolder(const std::string& fileFolder)
{
    if (!fileFolder.empty() && QFileInfo(QString::fromStdString(fileFolder)).isDir())
        return QString::fromStdString(fileFolder);
    return QString::fromStdString(General::g_appFolder);
}

void showError(const std::string& text)
{
    messageSink().show(text, MessageButtons::Ok, MessageIcon::Exclamation);
}

// A record that RPT to text could not read has nothing to write.
constexpr const char* ExportFailed = "Error al exportar el archivo";
// Asks before the companion of a PRE grid replaces a file of its name.
constexpr int CompanionExistsText = 211;
// A save that failed before its file was chosen.
constexpr int SaveFailedText = 270;

// The file, then the system's reason when there is one.
std::string namingFileAndReason(const std::string& text, const std::string& path, const QString& reason)
{
    return text + path + (reason.isEmpty() ? "" : " (" + reason.toStdString() + ")");
}

std::string cannotWrite(const std::string& path, const QString& reason)
{
    // "No se puede escribir el archivo: "
    return namingFileAndReason(StringTable::text(287).toStdString(), path, reason);
}

std::string cannotPrint(const std::string& target, const QString& reason)
{
    return namingFileAndReason(StringTable::text(203).toStdString(), target, reason);
}

// Why a writer failed, in the program's language: the system's own words for
// what it refused, the string table's for the export's own reasons.
QString exportReason(const ExportFailure& failure)
{
    QString reason;
    if (failure.reason.category() == exportErrorCategory()) {
        switch (static_cast<ExportError>(failure.reason.value())) {
        case ExportError::NoPoints: reason = StringTable::text(251); break;
        case ExportError::NotANumber: reason = StringTable::text(252); break;
        case ExportError::TooLarge: reason = StringTable::text(253); break;
        case ExportError::BadValue: reason = StringTable::text(254); break;
        }
    } else if (failure.reason) {
        reason = saveFailureText(failure.reason);
    }
    // An include file of the KML markup that cannot be read.
    if (!failure.about.empty() && !reason.isEmpty())
        reason = QString::fromStdString(failure.about) + QStringLiteral(": ") + reason;
    return reason;
}

// What stopped a save the writer did not answer for itself: the file, when
// one was chosen, and the reason.
void showSaveFailure(const std::string& path, const QString& reason)
{
    if (!path.empty())
        showError(cannotWrite(path, reason));
    else
        showError(namingFileAndReason(StringTable::text(SaveFailedText).toStdString(), "", reason));
}

// A failed export names its file and the reason, as a failed bitmap does;
// written stands for the file when the writer named none.
void showExportFailure(const ExportFailure& failure, const std::string& written)
{
    showError(cannotWrite(failure.file.empty() ? written : failure.file, exportReason(failure)));
}

// Copies from onto to, whole or not at all: a failed copy leaves what to held.
bool copyWhole(const QString& from, const QString& to, QString& reason)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        reason = source.errorString();
        return false;
    }
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError) {
        reason = source.errorString();
        return false;
    }
    return saveWhole(to, bytes, &reason);
}

} // namespace

std::vector<GphPtr> FrmMap::getGphList()
{
    std::vector<GphPtr> all;
    for (int i = 0; i < fileFormats::g_fileCount; ++i)
        for (const GphPtr& g : fileFormats::g_files[std::size_t(i)]->gphList())
            all.push_back(g);
    return all;
}

void FrmMap::refreshPrescriptionButtons()
{
    const bool open = currentPresc != nullptr;
    const bool free = !writingPrescription_;
    mnuFilePrescript->setEnabled(free);
    mnuFilePrescript->setText(open ? QStringLiteral("Cerrar Prescripción") : QStringLiteral("Crear Prescripción..."));
    mnuFileSavePrescript->setEnabled(open && free);
    if (QAction* dose = button(QStringLiteral("prescDosis")))
        dose->setEnabled(open && free);
}

void FrmMap::mnuFileOpen_Click()
{
    static bool running = false;
    const CommandRun run(running);
    if (run.again())
        return;
    const Opening opening(*this);
    ignoringErrors([] {
        frmOpen& dialog = frmOpen::instance();
        dialog.initDir = storedFolder("OpenPath").toStdString();
        dialog.canAdd = fileFormats::g_fileCount > 0;
    });
    doingPreview = true;
    ignoringErrors([this] { frmOpen::instance().showOpen(this); });
    doingPreview = false;
    std::string chosen;
    ignoringErrors([&chosen] { chosen = frmOpen::instance().FileName; });
    if (!chosen.empty()) {
        const bool loaded = loadChosenFile(chosen, true, true) && fileFormats::g_fileCount > 0;
        // The files the dialog set aside come back in place of a file that
        // did not load; a reader that refused it has said why.
        if (!loaded)
            ignoringErrors([this] { plotPreview(false, true); });
    }
    frmOpen::unload();
}

void FrmMap::mnuFileOpenOxa_Click()
{
    static bool running = false;
    const CommandRun run(running);
    if (run.again())
        return;
    WorkOrderForms* workOrders = workOrderForms();
    if (!workOrders)
        return;
    ignoringErrors(
        [&] { workOrders->showOpen(storedFolder("OpenOxaPath").toStdString(), fileFormats::g_fileCount > 0, this); });
}

void FrmMap::mnuFileSaveas_Click()
{
    try {
        FileDialogRequest request;
        request.initDir = lastFileFolder(fileFolder);
        request.filter = StringTable::text(188) + QStringLiteral(" (*.skv)|*.skv");
        request.title = StringTable::text(111);
        request.owner = this;
        const FileDialogResult answer = commonDialogs().saveFile(request);
        if (answer.cancelled)
            return;
        std::string wrk;
        std::string log;
        fileFormats::workFilePair(answer.fileName.toStdString(), wrk, log);
        setTitle(false);
        if (workFilePath.empty() || wrk.empty() || !fileFormats::fileExists(workFilePath))
            return;
        const QString from = QString::fromStdString(workFilePath);
        const QString to = QString::fromStdString(wrk);
        if (QFileInfo(from).canonicalFilePath() == QFileInfo(to).canonicalFilePath())
            return;
        QString reason;
        if (!copyWhole(from, to, reason))
            showError(cannotWrite(wrk, reason));
    } catch (...) {
    }
}

void FrmMap::mnuFileExport_Click()
{
    try {
        FileDialogRequest request;
        request.initDir = storedFolder("ExportPath");
        request.filter = QStringLiteral("ESRI Shapefile Polygonos(shp shx dbf)|*.shp |"
                                        "ESRI Shapefile Puntos(shp shx dbf)|*.shp|") +
                         StringTable::text(194) + QStringLiteral(" (*.bmp)|*.bmp|") +
                         QStringLiteral("Google Earth (*.kml)|*.kml|Archivo de texto (*.txt)|*.txt|"
                                        "Archivo de texto (Separador decimal ',') (*.txt)|*.txt");
        request.title = StringTable::text(195);
        request.owner = this;
        const FileDialogResult answer = commonDialogs().saveFile(request);
        if (answer.cancelled)
            return;
        const std::string name = PlainText::trimBlanks(answer.fileName.toStdString());
        // The shapefile writers add their own extensions to the name.
        const std::string baseName = shpExport::baseNameOf(name, ".shp");

        // The next export starts in the folder of a file written, never in
        // that of one that failed (a folder that is gone, or not writable).
        if (answer.filterIndex == 3) {
            QString reason;
            if (!picture_.saveBitmap(QString::fromStdString(name), &reason)) {
                showError(cannotWrite(name, reason));
                return;
            }
            storeFolderOf("ExportPath", name);
            return;
        }
        ExportServices* writers = exportServices();
        if (!writers)
            return;
        ExportFailure failure;
        bool written = false;
        switch (answer.filterIndex) {
        case 1: written = writers->exportPolygons(getGphList(), baseName, failure); break;
        case 2: written = writers->exportPoints(getGphList(), baseName, failure); break;
        case 4: written = writers->exportKml(getGphList(), name, failure); break;
        case 5:
        case 6:
            written = writers->exportTxt(getGphList(), name, -1, "\t", answer.filterIndex == 5 ? "." : ",", failure);
            break;
        default: return;
        }
        if (!written) {
            showExportFailure(failure, answer.filterIndex <= 2 ? baseName + ".shp" : name);
            return;
        }
        storeFolderOf("ExportPath", name);
        if (answer.filterIndex == 4) {
            if (messageSink().show("Desea abrir el archivo exportado?\r\nDebe tener Google Earth instalado.",
                                   MessageButtons::YesNo, MessageIcon::Information) == MessageAnswer::Yes)
                General::openWithShell(name, "");
        } else if (answer.filterIndex >= 5) {
            General::openWithShell(name, "");
        }
    } catch (const std::exception& e) {
        showError(e.what());
    }
}

void FrmMap::mnuFileExportRpt_Click()
{
    ExportServices* writers = exportServices();
    if (!writers)
        return;
    try {
        FileDialogRequest request;
        request.initDir = storedFolder("OpenPath");
        request.filter = QStringLiteral("Archivo RPT (*.rpt)|*.rpt|");
        request.title = QStringLiteral("Seleccione el archivo RPT...");
        request.owner = this;
        const FileDialogResult record = commonDialogs().openFile(request);
        if (record.cancelled)
            return;
        const std::string path = record.fileName.toStdString();
        const Opening opening(*this);
        // Refused as loading refuses a work record, whatever its name: random
        // bytes would read as points and be written out as a record.
        RptFileReader reader(*this, false);
        const std::optional<ReadReason> refusal = fileReaders::refusal(reader, path);
        const ReadResult read = refusal ? ReadResult(*refusal) : reader.read(path);
        if (!refusal && !read)
            tellUnread(read.reason());
        storeFolderOf("OpenPath", path);
        // Told below, as every error of the command is.
        if (refusal)
            raiseRefusal(*refusal);
        // A record that could not be read has nothing to write.
        const FilePtr group = read.file();
        if (!group) {
            showError(ExportFailed);
            return;
        }

        FileDialogRequest target;
        target.initDir = storedFolder("ExportPath");
        target.filter = QStringLiteral("Archivo de texto (*.txt)|*.txt|"
                                       "Archivo de texto (Separador decimal ',') (*.txt)|*.txt");
        target.title = StringTable::text(195);
        target.fileName = QString::fromStdString(replaceNoCase(General::getFileName(path), ".rpt", ".txt"));
        target.owner = this;
        const FileDialogResult answer = commonDialogs().saveFile(target);
        if (answer.cancelled)
            return;
        const std::string name = answer.fileName.toStdString();
        if (answer.filterIndex != 1 && answer.filterIndex != 2)
            return;
        ExportFailure failure;
        if (!writers->exportTxt(group->gphList(), name, -1, "\t", answer.filterIndex == 1 ? "." : ",", failure)) {
            showExportFailure(failure, name);
            return;
        }
        storeFolderOf("ExportPath", name);
        General::openWithShell(name, "");
    } catch (const std::exception& e) {
        showError(e.what());
    }
}

std::vector<std::string> FrmMap::exportFileListOf(const QStringList& chosen)
{
    std::vector<std::string> list;
    if (chosen.isEmpty())
        return list;
    list.push_back(General::addBackslash(General::getFolder(chosen.front().toStdString())));
    for (const QString& path : chosen) {
        const std::string name = PlainText::trimBlanks(General::getFileName(path.toStdString()));
        if (name.empty())
            break;
        list.push_back(name);
    }
    return list;
}

void FrmMap::mnuFileExportSel_Click()
{
    ExportServices* batch = exportServices();
    if (!batch)
        return;
    try {
        FileDialogRequest request;
        request.initDir = lastFileFolder(fileFolder);
        request.filter = StringTable::text(188) + QStringLiteral(" (*.skv)|*.skv");
        request.title = StringTable::text(189);
        request.owner = this;
        const FileDialogResult answer = commonDialogs().openFiles(request);
        if (answer.cancelled)
            return;
        g_exportFileList = exportFileListOf(answer.fileNames);
        batch->exportFiles(g_exportFileList, DrawingSettings::g_drawAll, this);
    } catch (...) {
    }
}

void FrmMap::mnuFilePrintconf_Click()
{
    try {
        if (!printer)
            printer = newPrinter();
        commonDialogs().printerSetup(*printer, this);
    } catch (...) {
    }
}

void FrmMap::mnuFilePrint_Click()
{
    ExportServices* page = exportServices();
    if (!page)
        return;
    try {
        if (!printer)
            printer = newPrinter();
        if (commonDialogs().print(*printer, this).cancelled)
            return;
        // The window's printer only keeps the choices: one print that failed
        // must not fail the next ones.
        const std::unique_ptr<QPrinter> job = printerLike(*printer);
        const std::string target = printTarget(*job).toStdString();
        // A PDF file is written beside the old one and replaces it only when whole.
        PdfPrintFile file(*job);
        if (!file.ready()) {
            showError(cannotPrint(target, file.reason()));
            return;
        }
        QPainter destino;
        if (!destino.begin(job.get())) {
            showError(cannotPrint(target, QString()));
            return;
        }
        page->doThePrint(destino);
        if (!destino.end() || job->printerState() == QPrinter::Error) {
            showError(cannotPrint(target, QString()));
            return;
        }
        if (!file.commit())
            showError(cannotPrint(target, file.reason()));
    } catch (const std::exception& e) {
        showError(e.what());
    }
}

void FrmMap::mnuFilePrev_Click()
{
    ExportServices* page = exportServices();
    if (!page)
        return;
    setStatusPanel(3, StringTable::text(190));
    try {
        page->preview(this);
    } catch (const std::exception& e) {
        showError(e.what());
    }
    setStatusPanel(3, QString());
}

void FrmMap::mnuFilePrescript_Click()
{
    try {
        if (currentPresc) {
            const FilePtr closing = currentPresc;
            removeFile(closing);
            currentPresc = nullptr;
            refreshPrescriptionButtons();
            return;
        }
        PrescriptionServices* prescriptions = prescriptionServices();
        if (!prescriptions)
            return;
        if (FilePtr presc = prescriptions->createPrescription(this)) {
            adoptPrescription(presc);
            loadFileList(true);
            ZoomUno();
            active(true, true);
        }
        refreshPrescriptionButtons();
        showColorScaleLegend();
    } catch (const std::exception& e) {
        showError(e.what());
    }
}

void FrmMap::adoptPrescription(const FilePtr& presc)
{
    currentPresc = presc;
    if (auto channels = std::dynamic_pointer_cast<MultiChannel>(presc))
        channels->setCurrentChannel(selectedChannel());
    addFile(presc, true, false);
}

void FrmMap::mnuFileSavePrescript_Click()
{
    PrescriptionServices* prescriptions = prescriptionServices();
    if (!currentPresc || !prescriptions)
        return;
    // Known once the user chose it: the message of a failure then names it.
    std::string name;
    try {
        const FilePtr presc = currentPresc;
        FileDialogRequest request;
        request.initDir = storedFolder("SavePath");
        request.filter = QStringLiteral("Archivo de Prescripción PRE|*.pre");
        request.fileName = QString::fromStdString(
            replaceNoCase(General::getFileName(prescriptions->channelFileName(presc, 0)), ".shp", ".pre"));
        request.title = QStringLiteral("Guardar como...");
        request.overwritePrompt = true;
        request.owner = this;
        const FileDialogResult answer = commonDialogs().saveFile(request);
        if (answer.cancelled)
            return;
        name = answer.fileName.toStdString();
        storeFolderOf("SavePath", name);
        // The dialog asked about the grid only; the all-zero companion would
        // silently take the place of a work record of the same name.
        const std::string companion = PreGridFile::companionPath(name);
        if (companion != name && QFileInfo::exists(QString::fromStdString(companion)) &&
            messageSink().show(companion + "\r\n" + StringTable::text(CompanionExistsText).toStdString(),
                               MessageButtons::YesNo, MessageIcon::Exclamation) != MessageAnswer::Yes)
            return;

        frmInput::instance().showInput(StringTable::text(192), this, QLatin1String(ProductName), QStringLiteral("20"),
                                       true, false);
        inputResult = frmInput::instance().inputResult.toStdString();
        if (inputResult.empty())
            return;
        // A width beyond the Integer range goes on as 0, which the generator
        // refuses with its message for every width out of range.
        const double typed = Vb::roundHalfEven(Vb::Val(inputResult));
        const std::int16_t width = typed >= 1 && typed <= 32767 ? std::int16_t(typed) : std::int16_t(0);
        // The progress window lets the event loop run while the grid is
        // written: nothing may start a second save or change the prescription
        // meanwhile. The commands come back on every way out.
        struct WritingScope {
            FrmMap* window;
            std::vector<std::pair<QAction*, bool>> saved;
            explicit WritingScope(FrmMap* w) : window(w)
            {
                window->active(false, true);
                window->writingPrescription_ = true;
                QList<QAction*> held = window->mnuFile->actions();
                held.push_back(window->mnuFile->menuAction());
                held.push_back(window->toolbarButtons[0]);
                for (QAction* a : held) {
                    saved.emplace_back(a, a->isEnabled());
                    a->setEnabled(false);
                }
                window->refreshPrescriptionButtons();
            }
            ~WritingScope()
            {
                window->writingPrescription_ = false;
                for (const auto& [a, enabled] : saved)
                    a->setEnabled(enabled);
                ignoringErrors([this] { window->active(true, true); });
            }
            WritingScope(const WritingScope&) = delete;
            WritingScope& operator=(const WritingScope&) = delete;
        } writing{this};
        prescriptions->generatePRE(presc, name, width);
    } catch (const std::exception& e) {
        showSaveFailure(name, QString::fromStdString(e.what()));
    } catch (...) {
        showSaveFailure(name, QString());
    }
}

void FrmMap::mnuFileExit_Click()
{
    close();
}

void FrmMap::mnuEditCopy_Click()
{
    try {
        DrawMap();
        clipboard().clear();
        clipboard().setImage(picture_.image());
    } catch (const std::exception& e) {
        showError(e.what());
    }
}

void FrmMap::mnuHelpAbout_Click()
{
    frmAbout::showAbout(this);
}

// The language items: their menu is never shown.
void FrmMap::mnuHelpLangEsp_Click()
{
    std::int32_t number = StringTable::Spanish;
    setLanguage(number);
}

void FrmMap::mnuHelpLangPort_Click()
{
    std::int32_t number = StringTable::Portuguese;
    setLanguage(number);
}

void FrmMap::mnuHelpLangIng_Click()
{
    std::int32_t number = StringTable::English;
    setLanguage(number);
}
