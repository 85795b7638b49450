#include "GeneralMain.h"

#include "FrmMap.h"
#include "platform/ShellOpen.h"

#include <QApplication>
#include <QScreen>

namespace General {

std::string commandLineFromArguments(const QStringList& arguments)
{
    QStringList parts;
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1Char('-')))
            parts << argument;
        else
            parts << QLatin1Char('"') + argument + QLatin1Char('"');
    }
    return parts.join(QLatin1Char(' ')).toStdString();
}

void initCommonControls()
{
}

void startMainWindow(const QStringList& arguments)
{
    initCommonControls();
    FrmMap& window = FrmMap::instance();
    window.setCommandLine(commandLineFromArguments(arguments));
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
