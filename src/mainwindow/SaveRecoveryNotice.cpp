#include "SaveRecoveryNotice.h"

#include "model/display/MessageSink.h"
#include "platform/StringTable.h"
#include "platform/WholeFile.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace {

// The texts of the string table the notices are made of.
enum Text {
    // "An interrupted save was completed: %1" and the others, in this order.
    FinishedText = 256,
    UndoneText,
    FailedText,
    NotRemovedText,
    // "and %1 more", after the lines a box shows of many.
    MoreText = 261,
    // "The record of an interrupted save of %1 was not used (%4) ... new
    // files: %2; earlier files: %3", and "none" for a list of no file.
    LeftSetText = 245,
    NoFileText = 248,
    // "The record of an interrupted save was not used ...: %1 (%2)" and "A
    // failed save could not be undone ...: %1 (%2)".
    LeftText = 262,
    MixedText,
    // "A save of %1 was interrupted and its files are mixed ... New files: %2;
    // earlier files: %3. %4 settles it by opening it with permission to write
    // in its folder."
    MixedSetText = 294,
    // "The save of %1 goes on without the record of saves under way (%2)..."
    UnrecordedText = 299,
};

// A box of many lines is read no further than this.
constexpr std::size_t MostLines = 8;

QString fileName(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// The set's members a recovery names, else its file.
QString filesOf(const FileReplacement::Recovery& recovery)
{
    if (recovery.members.empty())
        return fileName(recovery.file);
    QStringList names;
    for (const std::string& member : recovery.members)
        names << fileName(member);
    return names.join(QStringLiteral(", "));
}

// Files of a set by their names in the set's folder.
QString namesInTheFolder(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return StringTable::text(NoFileText);
    QStringList names;
    for (const std::string& path : paths)
        names << fileName(path.substr(path.find_last_of('/') + 1));
    return names.join(QStringLiteral(", "));
}

} // namespace

std::string saveRecoveryText(const FileReplacement::Recovery& recovery)
{
    using Outcome = FileReplacement::Recovery::Outcome;
    const QString file = fileName(recovery.file);
    const QString reason = saveFailureText(recovery.error);
    QString text;
    switch (recovery.outcome) {
    case Outcome::Finished: text = StringTable::text(FinishedText).arg(file); break;
    case Outcome::Undone: text = StringTable::text(UndoneText).arg(file); break;
    case Outcome::Failed: text = StringTable::text(FailedText).arg(filesOf(recovery), reason); break;
    case Outcome::NotRemoved: text = StringTable::text(NotRemovedText).arg(file, reason); break;
    case Outcome::Left:
        // A journal of the program's form tells which set it is of, and where
        // the user finds that set's new files and its old ones.
        if (recovery.members.empty())
            text = StringTable::text(LeftText).arg(file, reason);
        else
            text = StringTable::text(LeftSetText)
                       .arg(filesOf(recovery), namesInTheFolder(recovery.newFiles), namesInTheFolder(recovery.oldFiles),
                            reason);
        break;
    case Outcome::Mixed: text = StringTable::text(MixedText).arg(filesOf(recovery), reason); break;
    case Outcome::Unrecorded: text = StringTable::text(UnrecordedText).arg(file, reason); break;
    }
    return text.toStdString();
}

std::string saveRecoveryText(const std::vector<FileReplacement::Recovery>& recoveries)
{
    std::string text;
    const std::size_t shown = recoveries.size() > MostLines ? MostLines - 1 : recoveries.size();
    for (std::size_t i = 0; i < shown; ++i)
        text += (i > 0 ? "\r\n" : "") + saveRecoveryText(recoveries[i]);
    if (shown < recoveries.size())
        text += "\r\n" + StringTable::text(MoreText).arg(recoveries.size() - shown).toStdString();
    return text;
}

void installSaveRecoveryNotice()
{
    FileReplacement::setRecoveryNotice([](const std::vector<FileReplacement::Recovery>& recoveries) {
        // A finished or undone set is news, not a fault: the files stand whole.
        const bool whole = std::all_of(recoveries.begin(), recoveries.end(), [](const FileReplacement::Recovery& r) {
            return r.outcome == FileReplacement::Recovery::Outcome::Finished ||
                   r.outcome == FileReplacement::Recovery::Outcome::Undone;
        });
        messageSink().show(saveRecoveryText(recoveries), MessageButtons::Ok,
                           whole ? MessageIcon::Information : MessageIcon::Exclamation);
    });
    FileReplacement::setReasonWording(
        [](const std::error_code& error) { return saveFailureText(error).toStdString(); });
    FileReplacement::setMixedSetWording([](const FileReplacement::MixedSet& set) {
        QStringList members;
        for (const std::string& member : set.members)
            members << fileName(member);
        return StringTable::text(MixedSetText)
            .arg(members.join(QStringLiteral(", ")), namesInTheFolder(set.newFiles), namesInTheFolder(set.oldFiles),
                 QString::fromStdString(set.owner))
            .toStdString();
    });
}

void uninstallSaveRecoveryNotice()
{
    FileReplacement::setRecoveryNotice({});
    FileReplacement::setReasonWording({});
    FileReplacement::setMixedSetWording({});
}
