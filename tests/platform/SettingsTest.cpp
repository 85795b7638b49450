/*
 * Checks that settings survive as text in an INI file and are reached through global accessors. A
 * test either talks to a QtSettingsStore directly or installs it with ScopedStore, after which
 * getSetting() and saveSetting() go to that store. Writing through one store and reading through a
 * second on the same path stands for a restart of the program. The conversion between booleans and
 * text is tested by itself, and a fake store shows that the accessors do not depend on the file.
 */
#include "platform/Settings.h"

#include "FakeSettings.h"
#include "QtPrinting.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Asks for a temporary folder at each call, so a caller that needs the same file twice must keep
// the returned path.
QString iniIn(const char* hint)
{
    return QString::fromStdString((TestEnvironment::makeTempFolder(hint) / "Fieldora.ini").string());
}

// A file that cannot be opened reads as empty bytes, which then fails the caller's searches for
// text.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Installs a store for one test.
struct ScopedStore {
    // Holds only the address, so the store must be declared before the guard; the guard is then
    // destroyed first and uninstalls the store while it still exists.
    explicit ScopedStore(SettingsStore& s) { setSettingsStore(&s); }
    ~ScopedStore() { setSettingsStore(nullptr); }
};

} // namespace

TEST(Settings, StoreLivesInTheUsersConfigurationFolder)
{
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_EQ(config.toStdString(), (TestEnvironment::homeFolder() / ".config").string());
    EXPECT_EQ(QtSettingsStore::defaultFilePath(), config + "/Fieldora/Fieldora.ini");
}

TEST(Settings, MissingKeyGivesTheDefault)
{
    QtSettingsStore store(iniIn("missing"));
    ScopedStore scoped(store);
    EXPECT_EQ(getSetting("mapDrawcolor", "16744576"), "16744576");
    EXPECT_EQ(getSetting("OpenPath"), "");
    // The store itself tells a missing key from an empty text; getSetting() without a default
    // turns both into "".
    EXPECT_FALSE(store.value("OpenPath").has_value());
}

TEST(Settings, SavedTextIsWrittenAtOnceUnderConfig)
{
    QString path = iniIn("written");
    QtSettingsStore store(path);
    ScopedStore scoped(store);
    saveSetting("mapBackcolor", "255");
    saveSettingBool("DrawDotted", true);
    saveSettingBool("DrawBorders", false);
    // Read while the store is still alive, so text held back until its destructor would not be
    // found.
    QByteArray ini = bytesOf(path);
    EXPECT_NE(ini.indexOf("[Config]"), -1) << ini.toStdString();
    EXPECT_NE(ini.indexOf("mapBackcolor=255"), -1) << ini.toStdString();
    EXPECT_NE(ini.indexOf("DrawDotted=True"), -1) << ini.toStdString();
    EXPECT_NE(ini.indexOf("DrawBorders=False"), -1) << ini.toStdString();
    // another store on the same file, as at the next start, reads them back
    QtSettingsStore next(path);
    EXPECT_EQ(next.value("mapBackcolor"), QString("255"));
    EXPECT_EQ(next.value("DrawDotted"), QString("True"));
}

TEST(Settings, TextsComeBackAsTheyWereSaved)
{
    // Texts that an INI file could easily alter: line breaks, quotes, backslashes, outer blanks,
    // the separators = ; # and a comma, and "@Invalid()", which QSettings uses itself to mark an
    // invalid value.
    const char* texts[] = {"",
                           "Lote norte, campo 3",
                           "línea 1\r\nlínea 2",
                           "@Invalid()",
                           "\"entre comillas\"",
                           "C:\\campos\\",
                           "/home/juan/Trabajos 2024/",
                           "  blancos  ",
                           "a=b;c#d"};
    QString path = iniIn("texts");
    {
        QtSettingsStore store(path);
        for (std::size_t i = 0; i < std::size(texts); ++i)
            store.setValue(QString("k%1").arg(i), QString::fromUtf8(texts[i]));
    }
    // The first store is gone by now, so the values can come only from the file.
    QtSettingsStore store(path);
    for (std::size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(store.value(QString("k%1").arg(i)), QString::fromUtf8(texts[i])) << texts[i];
}

TEST(Settings, KeysAreFoundRegardlessOfCase)
{
    QString path = iniIn("case");
    QtSettingsStore store(path);
    store.setValue("mapBackcolor", "1");
    EXPECT_EQ(store.value("MAPBACKCOLOR"), QString("1"));
    // A different spelling must update the existing entry instead of adding a second: the value
    // becomes 2 and the file keeps the name mapBackcolor.
    store.setValue("MapBackColor", "2");
    EXPECT_EQ(store.value("mapBackcolor"), QString("2"));
    // one key, kept as first written
    QByteArray ini = bytesOf(path);
    EXPECT_NE(ini.indexOf("mapBackcolor=2"), -1) << ini.toStdString();
    EXPECT_EQ(ini.indexOf("MapBackColor"), -1) << ini.toStdString();
}

TEST(Settings, BooleanText)
{
    EXPECT_EQ(boolSettingText(true), "True");
    EXPECT_EQ(boolSettingText(false), "False");
    struct Case {
        const char* text;
        std::optional<bool> value;
    };
    // Case and outer blanks do not matter, and a number counts as true unless it is zero, so "-1"
    // and "2.5" are true. Other words, and the empty text, give no value instead of false.
    const Case cases[] = {{"True", true},
                          {"False", false},
                          {"true", true},
                          {"FALSE", false},
                          {" True ", true},
                          {"0", false},
                          {"1", true},
                          {"-1", true},
                          {"2.5", true},
                          {"", std::nullopt},
                          {"Verdadero", std::nullopt},
                          {"yes", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(settingTextToBool(c.text), c.value) << c.text;
}

TEST(Settings, FakeStoreServesThroughTheSameAccessor)
{
    // No store is installed by hand: building the fake is enough for the accessors below to reach
    // it.
    FakeSettings fake;
    saveSetting("ExportPath", "/tmp/");
    saveSettingBool("DrawBorders", true);
    EXPECT_EQ(getSetting("exportpath"), "/tmp/");
    EXPECT_EQ(getSetting("DrawBorders"), "True");
    // Only the two saves are counted; the reads add nothing. The recorded key keeps the spelling
    // of the save, although the lookup ignored case.
    ASSERT_EQ(fake.writes.size(), 2u);
    EXPECT_EQ(fake.writes[0].first, "ExportPath");
}
