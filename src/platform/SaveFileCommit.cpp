#include "SaveFileCommit.h"

#include "model/FileReplacement.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <unistd.h>

bool commitWhole(QSaveFile& file, QString* reason)
{
    QString why;
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        // Qt words a failed flush as "Unknown error"; the system says which.
        why = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString();
    } else if (::fsync(file.handle()) != 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!why.isEmpty()) {
        file.cancelWriting();
        // A cancelled file is removed by the refused commit.
        file.commit();
    } else if (!file.commit()) {
        why = file.errorString();
    }
    if (!why.isEmpty()) {
        if (reason)
            *reason = why;
        return false;
    }
    FileReplacement::syncFolder(QFileInfo(file.fileName()).absolutePath().toStdString());
    return true;
}
