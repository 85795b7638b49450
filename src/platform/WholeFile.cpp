/*
 * Hands a file's bytes to the replacing writer and turns the error code that comes back into words
 * for the user. The code's category picks one of two tables, the replacement's own reasons or the
 * system's errno values, and each gives a string table text in the language in use. An empty
 * answer from either table means "no words here" and makes the error's own message serve instead.
 */
#include "WholeFile.h"

#include "StringTable.h"
#include "model/saving/FileReplacement.h"
#include "model/saving/ReplacingFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <string_view>

namespace {

// The replacement's own reasons.
QString replacementReason(FileReplacement::ReplacementError reason)
{
    using FileReplacement::ReplacementError;
    switch (reason) {
    case ReplacementError::InUse: return StringTable::text(255);
    case ReplacementError::SplitFolders: return StringTable::text(264);
    case ReplacementError::JournalNotAFile: return StringTable::text(265);
    case ReplacementError::JournalForeign: return StringTable::text(266);
    case ReplacementError::JournalTooLarge: return StringTable::text(267);
    case ReplacementError::JournalDamaged: return StringTable::text(268);
    case ReplacementError::JournalNamesOthers: return StringTable::text(269);
    case ReplacementError::MemberChanged: return StringTable::text(271);
    case ReplacementError::JournalNotOurs: return StringTable::text(246);
    case ReplacementError::SetInterrupted: return StringTable::text(247);
    case ReplacementError::JournalUnproven: return StringTable::text(298);
    case ReplacementError::JournalAway: return StringTable::text(249);
    }
    // Reached by a value outside the cases; the empty text sends the caller to the error's own
    // message.
    return {};
}

// The system's reasons a save meets, in the program's language rather than
// the system's (which may be another, or English).
QString systemReason(int value)
{
    switch (value) {
    case EACCES: return StringTable::text(272);
    case EPERM: return StringTable::text(273);
    case ENOSPC: return StringTable::text(274);
    case EDQUOT: return StringTable::text(275);
    case EROFS: return StringTable::text(276);
    case EIO: return StringTable::text(277);
    case ENOENT: return StringTable::text(278);
    case ENOTDIR: return StringTable::text(279);
    case EISDIR: return StringTable::text(280);
    case EXDEV: return StringTable::text(281);
    case ENAMETOOLONG: return StringTable::text(282);
    case EFBIG: return StringTable::text(283);
    case EBUSY: return StringTable::text(284);
    case ELOOP: return StringTable::text(285);
    case EINVAL: return StringTable::text(286);
    default: return {};
    }
}

} // namespace

bool saveWhole(const QString& path, const QByteArray& bytes, QString* reason)
{
    // The view borrows the bytes with their explicit length, so zero bytes inside the content are
    // written too.
    const std::error_code error =
        ReplacingFile::saveWhole(QFile::encodeName(path).toStdString(),
                                 std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // On success reason is left as it was, so the answer, not the text, tells whether the save
    // worked.
    if (error && reason)
        *reason = saveFailureText(error);
    return !error;
}

QString saveFailureText(const std::error_code& error)
{
    if (!error)
        return {};
    QString reason;
    // The category is asked before the number, since equal numbers mean different things in each.
    // ENOSPC from the system gives text 274, which in English is entry 274 + 600 = 874.
    if (error.category() == FileReplacement::replacementErrorCategory())
        reason = replacementReason(static_cast<FileReplacement::ReplacementError>(error.value()));
    else if (error.category() == std::generic_category() || error.category() == std::system_category())
        reason = systemReason(error.value());
    // Also covers an identifier the table lacks, whose text is empty.
    return reason.isEmpty() ? QString::fromLocal8Bit(error.message()) : reason;
}
