/*
 * Opens files through the desktop, or through a substitute installed with setShellOpen().
 */
#include "ShellOpen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {
ShellOpen* g_shell = nullptr;
} // namespace

bool QtShellOpen::openFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    // A file URL knows no working directory, hence the absolute path.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

ShellOpen& shellOpen()
{
    static QtShellOpen qt;
    return g_shell ? *g_shell : qt;
}

void setShellOpen(ShellOpen* shell)
{
    g_shell = shell;
}
