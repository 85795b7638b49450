#include "editors/EditorsWiring.h"
#include "mainwindow/ExportWiring.h"
#include "mainwindow/FrmMap.h"
#include "mainwindow/GeneralMain.h"
#include "mainwindow/PrescriptionWiring.h"
#include "model/files/FileFormats.h"
#include "model/numbers/General.h"
#include "model/display/MessageSink.h"
#include "platform/Clipboard.h"
#include "platform/CommonDialogs.h"
#include "platform/ModalForms.h"
#include "platform/QtMessageBox.h"
#include "platform/QtSystemServices.h"
#include "platform/Settings.h"
#include "platform/ShellOpen.h"
#include "platform/StringTable.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Fieldora");
    QApplication::setApplicationVersion(FIELDORA_VERSION);
    General::g_appFolder = QCoreApplication::applicationDirPath().toStdString();

    // The platform's services in force for the whole run: the machine, the
    // message box, the settings store, the dialogs, the clipboard and the shell.
    QtSystemServices services;
    setSystemServices(&services);
    QtMessageBox messages;
    setMessageSink(&messages);
    QtSettingsStore settings;
    setSettingsStore(&settings);
    QtModalForms modalForms;
    setModalForms(&modalForms);
    QtCommonDialogs dialogs;
    setCommonDialogs(&dialogs);
    QtClipboard board;
    setClipboard(&board);
    QtShellOpen shell;
    setShellOpen(&shell);
    // The model's texts come from the string table in the language in use.
    fileFormats::setStringSource([](long id) { return StringTable::text(int(id)).toStdString(); });
    // The prescription, export and editor libraries reach the window through
    // the services they install here.
    installPrescriptionWiring();
    installEditorForms();
    installExportServices();

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    int rc = General::Main(arguments);

    FrmMap::destroyInstance();
    removePrescriptionWiring();
    fileFormats::setStringSource(nullptr);
    setShellOpen(nullptr);
    setClipboard(nullptr);
    setCommonDialogs(nullptr);
    setModalForms(nullptr);
    setSettingsStore(nullptr);
    setMessageSink(nullptr);
    setSystemServices(nullptr);
    return rc;
}
