#include "GeneralMain.h"

#include "FrmMap.h"
#include "platform/ShellOpen.h"

#include <QApplication>

namespace General {

void initCommonControls()
{
}

void startMainWindow(const QStringList& arguments)
{
    initCommonControls();
    FrmMap& window = FrmMap::instance();
    window.setCommandLine(arguments);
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
