#pragma once

#include "platform/ShellOpen.h"

#include <QStringList>

// Records the files the program asked the desktop to open, instead of opening
// them. Installed for the life of the object.
class FakeShellOpen : public ShellOpen {
public:
    FakeShellOpen() { setShellOpen(this); }
    ~FakeShellOpen() override { setShellOpen(nullptr); }
    FakeShellOpen(const FakeShellOpen&) = delete;
    FakeShellOpen& operator=(const FakeShellOpen&) = delete;

    bool openFile(const QString& path) override
    {
        opened << path;
        return answer;
    }

    QStringList opened;
    bool answer = true;
};
