/*
 * Checks how the program makes its two file types and their opener known to a freedesktop-style
 * desktop, using real files below the test home folder. The tests call registerFileTypes with a
 * program path, then read back the written files, their modification times or Qt's own MIME
 * lookup. They look in one data folder, so the checks on the return value depend on what is
 * already there. The last test puts a plain file in place of the mime folder and does not restore
 * it itself.
 */
#include "platform/FileTypeRegistration.h"

#include "QtPrinting.h"
#include "TestEnvironment.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

QString dataFile(const char* relative)
{
    return QString::fromStdString((TestEnvironment::homeFolder() / ".local/share" / relative).string());
}

// A file that cannot be opened gives a null string, which compares equal to "", so callers cannot
// tell a missing file from an empty one.
QString contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Paths are relative to the data folder. The order matters: the icon check picks the two SVG files
// by index 2 and 3.
const char* const kFiles[] = {"mime/packages/fieldora.xml", "applications/fieldora.desktop",
                              "icons/hicolor/scalable/mimetypes/application-x-fieldora-rpt.svg",
                              "icons/hicolor/scalable/mimetypes/application-x-fieldora-pre.svg"};

// Dates every registration file back, so that a rewrite shows in its time.
void ageFiles()
{
    QDateTime old = QDateTime::currentDateTime().addDays(-30);
    for (const char* f : kFiles) {
        QFile file(dataFile(f));
        // setFileTime needs an open file, and ReadWrite opens it without truncating, so the
        // content still matches at the next registration.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << f;
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime)) << f;
    }
}

// The one-day limit lies far from both outcomes: an untouched file is 30 days old, a rewritten one
// a few seconds.
bool aged(const char* f)
{
    return QFileInfo(dataFile(f)).lastModified() < QDateTime::currentDateTime().addDays(-1);
}

} // namespace

TEST(FileTypeRegistration, ExecLineQuotesAndEscapesTheProgramPath)
{
    struct Case {
        const char* path;
        const char* exec;
    };
    // Two layers of escaping add up: quoting puts a backslash before ", `, $ and \, then every
    // backslash is doubled for the desktop file's string value. So one backslash in the path ends
    // as four, and a quote as two backslashes and the quote. A percent sign is doubled because it
    // would start a field code like %f.
    const Case cases[] = {
        {"/usr/bin/fieldora", R"("/usr/bin/fieldora" %f)"},
        {"/opt/Mis Programas/fieldora", R"("/opt/Mis Programas/fieldora" %f)"},
        {"/opt/My \"Apps\"/fieldora", R"("/opt/My \\"Apps\\"/fieldora" %f)"},
        {"/opt/a\\b/fieldora", R"("/opt/a\\\\b/fieldora" %f)"},
        {"/opt/$HOME/`x`/fieldora", R"("/opt/\\$HOME/\\`x\\`/fieldora" %f)"},
        {"/opt/100%/fieldora", R"("/opt/100%%/fieldora" %f)"},
        {"/opt/it's/fieldora", R"("/opt/it's/fieldora" %f)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Registro::desktopExecLine(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
}

TEST(FileTypeRegistration, WritesTheTypesAndTheOpenerUnderTheUsersDataFolder)
{
    // Stops the test before anything is written if Qt's data location is not the test home.
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString(),
              (TestEnvironment::homeFolder() / ".local/share").string());
    const QString exe = "/opt/Campo \"Sur\"/fieldora";
    EXPECT_TRUE(Registro::registerFileTypes(exe));

    QString mime = contentOf(dataFile("mime/packages/fieldora.xml"));
    EXPECT_TRUE(mime.contains(R"(<mime-type type="application/x-fieldora-rpt">)")) << mime.toStdString();
    EXPECT_TRUE(mime.contains(R"(<glob pattern="*.rpt"/>)"));
    EXPECT_TRUE(mime.contains(R"(<mime-type type="application/x-fieldora-pre">)"));
    EXPECT_TRUE(mime.contains(R"(<glob pattern="*.pre"/>)"));

    QString desktop = contentOf(dataFile("applications/fieldora.desktop"));
    EXPECT_TRUE(desktop.startsWith("[Desktop Entry]\n")) << desktop.toStdString();
    EXPECT_TRUE(desktop.contains("\nExec=\"/opt/Campo \\\\\"Sur\\\\\"/fieldora\" %f\n")) << desktop.toStdString();
    EXPECT_TRUE(desktop.contains("\nMimeType=application/x-fieldora-rpt;application/x-fieldora-pre;\n"));
    EXPECT_TRUE(desktop.contains("\nType=Application\n"));

    for (const char* icon : {kFiles[2], kFiles[3]})
        EXPECT_TRUE(contentOf(dataFile(icon)).contains("<svg")) << icon;
}

TEST(FileTypeRegistration, UnchangedRegistrationIsNotRewritten)
{
    // No other test registers this path, so the first call has an opener to write even if files
    // from another test remain.
    const QString exe = "/usr/local/bin/fieldora";
    ASSERT_TRUE(Registro::registerFileTypes(exe));
    ageFiles();
    EXPECT_FALSE(Registro::registerFileTypes(exe));
    for (const char* f : kFiles)
        EXPECT_TRUE(aged(f)) << f << " rewritten";

    // the program moved: only its opener changes
    EXPECT_TRUE(Registro::registerFileTypes("/home/ana/fieldora/fieldora"));
    // Staleness is judged file by file: the new path alters the Exec line, while the MIME package
    // does not contain it and keeps its old date.
    EXPECT_FALSE(aged("applications/fieldora.desktop"));
    EXPECT_TRUE(aged("mime/packages/fieldora.xml"));
    EXPECT_TRUE(
        contentOf(dataFile("applications/fieldora.desktop")).contains("Exec=\"/home/ana/fieldora/fieldora\" %f"));
}

TEST(FileTypeRegistration, DesktopKnowsTheTypesByTheirExtensionInAnyCase)
{
    // The result is left unchecked, since it is false when the same registration is already in
    // place.
    Registro::registerFileTypes("/usr/bin/fieldora");
    QMimeDatabase db;
    // MatchExtension goes by the name alone, so none of these files has to exist.
    EXPECT_EQ(db.mimeTypeForFile("lote7.rpt", QMimeDatabase::MatchExtension).name(), Registro::RptMimeType);
    EXPECT_EQ(db.mimeTypeForFile("JOB.RPT", QMimeDatabase::MatchExtension).name(), Registro::RptMimeType);
    EXPECT_EQ(db.mimeTypeForFile("campo.pre", QMimeDatabase::MatchExtension).name(), Registro::PreMimeType);
}

TEST(FileTypeRegistration, UnwritableDataFolderIsIgnored)
{
    // a file where the folders should be: nothing can be written, nothing is reported
    QFile::remove(dataFile("applications/fieldora.desktop"));
    TestEnvironment::writeFile(TestEnvironment::homeFolder() / ".local/share/applications", "");
    // The folder tree has to go first, as a plain file cannot take the name of an existing folder.
    std::filesystem::remove_all(TestEnvironment::homeFolder() / ".local/share/mime");
    TestEnvironment::writeFile(TestEnvironment::homeFolder() / ".local/share/mime", "");
    EXPECT_NO_THROW(Registro::registerFileTypes("/usr/bin/fieldora"));
    EXPECT_EQ(contentOf(dataFile("applications/fieldora.desktop")), "");
}
