#include "SaveRecoveryNotice.h"

#include "model/MessageSink.h"
#include "platform/StringTable.h"
#include "platform/WholeFile.h"

#include <QFile>
#include <QString>

namespace {

// "An interrupted save was completed: %1" and the others, in this order.
constexpr int FinishedText = 256;
constexpr int UndoneText = 257;
constexpr int FailedText = 258;
constexpr int NotRemovedText = 259;

} // namespace

std::string saveRecoveryText(const FileReplacement::Recovery& recovery)
{
    using Outcome = FileReplacement::Recovery::Outcome;
    const QString file = QFile::decodeName(QByteArray::fromStdString(recovery.file));
    QString text;
    switch (recovery.outcome) {
    case Outcome::Finished: text = StringTable::text(FinishedText).arg(file); break;
    case Outcome::Undone: text = StringTable::text(UndoneText).arg(file); break;
    case Outcome::Failed: text = StringTable::text(FailedText).arg(file, saveFailureText(recovery.error)); break;
    case Outcome::NotRemoved:
        text = StringTable::text(NotRemovedText).arg(file, saveFailureText(recovery.error));
        break;
    }
    return text.toStdString();
}

void installSaveRecoveryNotice()
{
    FileReplacement::setRecoveryNotice([](const FileReplacement::Recovery& recovery) {
        // A finished or undone set is news, not a fault: the files stand whole.
        const bool whole = recovery.outcome == FileReplacement::Recovery::Outcome::Finished ||
                           recovery.outcome == FileReplacement::Recovery::Outcome::Undone;
        messageSink().show(saveRecoveryText(recovery), MessageButtons::Ok,
                           whole ? MessageIcon::Information : MessageIcon::Exclamation);
    });
}

void uninstallSaveRecoveryNotice()
{
    FileReplacement::setRecoveryNotice({});
}
