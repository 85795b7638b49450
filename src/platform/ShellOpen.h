#pragma once

#include <QString>

// Opens a file with the program the user's desktop has for its type, as a
// double-click in the file manager would; never through a command line.
class ShellOpen {
public:
    virtual ~ShellOpen() = default;
    // True when the desktop took the request.
    virtual bool openFile(const QString& path) = 0;
};

// QDesktopServices::openUrl of the file's URL.
class QtShellOpen : public ShellOpen {
public:
    bool openFile(const QString& path) override;
};

// The service in force: the one installed, else the Qt one.
ShellOpen& shellOpen();
// Installs a service (nullptr puts the Qt one back). The caller keeps ownership.
void setShellOpen(ShellOpen* shell);
