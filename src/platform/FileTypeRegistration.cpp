/*
 * Builds the text of a desktop entry and of a MIME package from the program's path and fixed type
 * names, and puts both, with two icons, under the user's data folder. registerFileTypes drives the
 * work: each target goes through writeIfChanged, and the answers for the two texts decide which
 * desktop tool is run afterwards. The same path gives the same bytes, so a second run finds
 * nothing to write. A failed write counts as no change and is not reported apart.
 */
#include "FileTypeRegistration.h"

#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace Registro {

namespace {

// Writes bytes to path unless the file already holds exactly them.
bool writeIfChanged(const QString& path, const QByteArray& bytes)
{
    QFile existing(path);
    // The whole content is compared, not a date or size; a missing or unreadable file falls
    // through to the write.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return false;
    existing.close();
    // mkpath also succeeds when the folder is already there. False stands for a failure as well as
    // for unchanged content, so in both cases the caller runs no tool.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return saveWhole(path, bytes);
}

// The desktop databases are only caches: a missing tool or a failure leaves
// the files in place for the next time the desktop rebuilds them.
void runIfPresent(const QString& tool, const QStringList& arguments)
{
    QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    // These waits block the caller: up to 5 seconds for the start and 20 for the run, then the
    // tool is killed and given one more second to end.
    if (process.waitForStarted(5000) && !process.waitForFinished(20000))
        process.kill();
    process.waitForFinished(1000);
}

QByteArray resourceBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

QString desktopExecLine(const QString& exePath)
{
    // Inside a quoted argument ", `, $ and \ take a backslash...
    QString argument = QStringLiteral("\"");
    for (QChar c : exePath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            argument += QLatin1Char('\\');
        argument += c;
    }
    argument += QLatin1Char('"');
    // ...then the value as a whole is a string of the entry, whose own escapes
    // are read first; and "%" is the mark of a field code.
    QString value;
    // This pass runs over the quoted argument, so the backslashes added above are doubled too: a
    // path /a$b becomes "/a\$b" first and "/a\\$b" here, and a backslash in the path ends as four.
    for (QChar c : argument) {
        if (c == QLatin1Char('\\'))
            value += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            value += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            value += QLatin1String("\\t");
        else if (c == QLatin1Char('%'))
            value += QLatin1String("%%");
        else
            value += c;
    }
    // The field code is added after the escaping, which would otherwise double its percent sign
    // and turn it into plain text.
    return value + QLatin1String(" %f");
}

QString desktopEntry(const QString& exePath)
{
    // arg() with several values fills the markers in one pass, so a "%2" inside the path is not
    // taken for a marker.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Fieldora\n"
                          "Comment=Work records and prescriptions of seeders and sprayers\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          // The program only opens its files; it has no place in the menus.
                          "NoDisplay=true\n"
                          "MimeType=%2;%3;\n")
        .arg(desktopExecLine(exePath), QLatin1String(RptMimeType), QLatin1String(PreMimeType));
}

QString mimePackage()
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                          "  <mime-type type=\"%1\">\n"
                          "    <comment>Fieldora work record</comment>\n"
                          "    <glob pattern=\"*.rpt\"/>\n"
                          "  </mime-type>\n"
                          "  <mime-type type=\"%2\">\n"
                          "    <comment>Fieldora prescription</comment>\n"
                          "    <glob pattern=\"*.pre\"/>\n"
                          "  </mime-type>\n"
                          "</mime-info>\n")
        .arg(QLatin1String(RptMimeType), QLatin1String(PreMimeType));
}

bool registerFileTypes(const QString& exePath)
{
    QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || exePath.isEmpty())
        return false;
    QDir data(dataHome);

    bool mimeChanged =
        writeIfChanged(data.filePath(QStringLiteral("mime/packages/fieldora.xml")), mimePackage().toUtf8());
    bool desktopChanged =
        writeIfChanged(data.filePath(QStringLiteral("applications/fieldora.desktop")), desktopEntry(exePath).toUtf8());
    bool iconsChanged = false;
    for (const char* type : {"rpt", "pre"}) {
        QByteArray icon = resourceBytes(QStringLiteral(":/icons/filetypes/%1.svg").arg(QLatin1String(type)));
        if (icon.isEmpty())
            continue;
        // The icon is named after the MIME type with its slash turned into a dash, the name under
        // which icon themes look it up.
        QString name =
            QStringLiteral("icons/hicolor/scalable/mimetypes/application-x-fieldora-%1.svg").arg(QLatin1String(type));
        // The right side of |= is always evaluated, so the second icon is written even when the
        // first one was.
        iconsChanged |= writeIfChanged(data.filePath(name), icon);
    }

    // The tool takes the mime folder, the parent of the packages folder written to above.
    if (mimeChanged)
        runIfPresent(QStringLiteral("update-mime-database"), {data.filePath(QStringLiteral("mime"))});
    if (desktopChanged)
        runIfPresent(QStringLiteral("update-desktop-database"), {data.filePath(QStringLiteral("applications"))});
    return mimeChanged || desktopChanged || iconsChanged;
}

} // namespace Registro
