#include "WholeFile.h"

#include "StringTable.h"
#include "model/FileReplacement.h"
#include "model/ReplacingFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string_view>

namespace {

// "another save of the same file is in progress"
constexpr int InUseText = 255;

} // namespace

bool saveWhole(const QString& path, const QByteArray& bytes, QString* reason)
{
    const std::error_code error =
        ReplacingFile::saveWhole(QFile::encodeName(path).toStdString(),
                                 std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (error && reason)
        *reason = saveFailureText(error);
    return !error;
}

QString saveFailureText(const std::error_code& error)
{
    if (!error)
        return {};
    if (error == FileReplacement::ReplacementError::InUse)
        return StringTable::text(InUseText);
    return QString::fromLocal8Bit(error.message());
}
