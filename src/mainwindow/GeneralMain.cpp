/*
 * Brings the program up: Main runs startMainWindow and then the event loop, whose exit code it
 * returns. In startMainWindow the font is set before the window is created, and the arguments and
 * the size are in place before Form_Load runs, so the order of its steps matters. useQtTranslation
 * remembers the translator it installed, so that the next call can take it out again.
 */
#include "GeneralMain.h"

#include "FrmMap.h"
#include "platform/ProgramFont.h"
#include "platform/ShellOpen.h"
#include "platform/StringTable.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QTranslator>

namespace General {

void initCommonControls() {}

void useProgramFont()
{
    QApplication::setFont(ProgramFont::font(ProgramFont::DesignPointSize));
}

bool useQtTranslation(std::int32_t language)
{
    static QPointer<QTranslator> inForce;
    // The former translator goes first, so a change from Spanish to Portuguese never leaves two
    // installed. The QPointer turns null when its translator is deleted, even if the application
    // object, its parent, deletes it.
    if (inForce) {
        QCoreApplication::removeTranslator(inForce);
        delete inForce.data();
    }
    QLocale locale;
    if (language == StringTable::Spanish)
        locale = QLocale(QLocale::Spanish);
    else if (language == StringTable::Portuguese)
        locale = QLocale(QLocale::Portuguese, QLocale::Brazil);
    else
        return false;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // After a failed load no translation is in force, since the former one is already gone.
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    inForce = translator;
    return true;
}

void startMainWindow(const QStringList& arguments)
{
    initCommonControls();
    if (!FrmMap::exists())
        useProgramFont();
    FrmMap& window = FrmMap::instance();
    QApplication::setWindowIcon(window.windowIcon());
    window.setCommandLine(arguments);
    if (const QScreen* screen = window.screen())
        window.resizeToOpeningSize(screen->availableGeometry());
    else
        window.resizeToDesignedSize();
    window.Form_Load();
    if (!window.isVisible())
        window.show();
}

int Main(const QStringList& arguments)
{
    startMainWindow(arguments);
    return QApplication::exec();
}

long openWithShell(const std::string& file, const std::string& params)
{
    (void)params;
    return shellOpen().openFile(QString::fromStdString(file)) ? 1 : 0;
}

} // namespace General
