/*
 * Checks the table of program texts, in which one identifier stands for a text in three languages.
 * Spanish is at the number itself, Portuguese 300 above and English 600 above, and g_langOffset
 * holds the distance in use. The tests examine the table's contents, the parser that reads it, and
 * the source code that asks for texts by number. The last ones follow the choice of language,
 * where storedLanguage() reads the setting or falls back to the locale, and applyLanguage() sets
 * the offset and saves the number. The offset is global, so tests that change it restore it
 * through OffsetGuard.
 */
#include "platform/StringTable.h"

#include "FakeSettings.h"
#include "FakeSystemServices.h"
#include "QtPrinting.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <set>

using StringTable::g_langOffset;
using StringTable::loadResString;

namespace {

std::set<int> spanishIds()
{
    std::set<int> ids;
    // Spanish entries are those from 102 up to 299; with 300 or 600 added, they lead to the
    // translations.
    for (int id : StringTable::identifiers())
        if (id >= 102 && id < 300)
            ids.insert(id);
    return ids;
}

// Puts the offset back after a test that chose a language.
struct OffsetGuard {
    ~OffsetGuard() { g_langOffset = 0; }
};

} // namespace

TEST(StringTable, EveryEntryHasItsThreeLanguages)
{
    std::set<int> spanish = spanishIds();
    // The exact count makes an entry that is lost or added show up here; adding a text means
    // changing this number.
    EXPECT_EQ(spanish.size(), 158u);
    for (int id : spanish) {
        EXPECT_FALSE(loadResString(id).isEmpty()) << id;
        EXPECT_TRUE(StringTable::hasResString(id + 300)) << id << " has no Portuguese text";
        EXPECT_TRUE(StringTable::hasResString(id + 600)) << id << " has no English text";
    }
    for (int id : StringTable::identifiers()) {
        // Works backwards from each identifier: 402 is known because 402 - 300 is the Spanish 102.
        // The two divider rows, 401 and 701, have no Spanish entry at 101 and are named one by
        // one.
        bool known = spanish.count(id) || spanish.count(id - 300) || spanish.count(id - 600) || id == 401 || id == 701;
        EXPECT_TRUE(known) << id << " belongs to no Spanish entry";
    }
    EXPECT_EQ(loadResString(401), "-----ACA EMPIEZA EL PORTUGUES-----");
    EXPECT_EQ(loadResString(701), "-----ACA EMPIEZA EL INGLES-----");
    // Gaps in the numbering must stay gaps. Asking for one, as with 109 below, gives an empty text
    // and not an error.
    for (int missing : {101, 109, 114, 129, 180, 187, 202, 232, 115, 400, 700})
        EXPECT_FALSE(StringTable::hasResString(missing)) << missing;
    EXPECT_EQ(loadResString(109), "");
}

TEST(StringTable, TextsKeepTheirQuirks)
{
    struct Case {
        int id;
        const char* text;
    };
    // Oddities that a tidy-up would remove are held here on purpose, such as the lone quote in 479
    // and the blank that ends 197 and 497 but is absent from 797.
    const Case cases[] = {
        {479, "\"O arquivo que contém o resumo de dados não está disponível."}, // leading quote
        {197, "Archivos de log "},                                              // trailing blank
        {497, "Arquivos de log "},
        {797, "Log Files"},
        {185, "El programa que esta utilizando permite abrir correctamente hasta la versión: "},
        {485, "O programa que você está utilizando permite abrir corretamente até a versão:"},
        {184, "El archivo que está por abrir no es totalmente compatible con la versión del programa. Puede que el "
              "resultado no sea el esperado. \r\nLa versión del archivo que esta abriendo es: "},
        {784, "The file you are going to open is not fully compatible with the software version. The result may not "
              "be the expected. \r\nFile version of the file you are opening is:"},
        {224, "Exportar &todo"},
        {471, "Velocidade"},
        {779, "The file that contains the data summary cannot be founded."},
        {430, "Edição"},
        {163, "Español"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loadResString(c.id), QString::fromUtf8(c.text)) << c.id;
}

// A text's marks (%1, %2) are in each of its languages, for the caller that
// fills them; the descriptions of the shapefile reader (293), one a line, are
// as many in each language, line by line with the same marks.
TEST(StringTable, EveryLanguageOfATextHasItsMarks)
{
    const QRegularExpression mark(QStringLiteral("%\\d"));
    // Gives the set of marks in a text, so their order and repetition do not count: a translation
    // may move %2 before %1 but may not lose either.
    const auto marks = [&](const QString& text) {
        std::set<QString> found;
        for (auto m = mark.globalMatch(text); m.hasNext();)
            found.insert(m.next().captured());
        return found;
    };
    for (int id : spanishIds())
        for (int offset : {300, 600})
            EXPECT_EQ(marks(loadResString(id + offset)), marks(loadResString(id))) << id << " + " << offset;
    const QStringList lines = loadResString(293).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 16);
    for (int offset : {300, 600}) {
        const QStringList translated = loadResString(293 + offset).split(QLatin1Char('\n'));
        // Must be fatal, because the loop below indexes both lists by the same line number.
        ASSERT_EQ(translated.size(), lines.size()) << offset;
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_EQ(marks(translated[i]), marks(lines[i])) << offset << ", line " << i;
    }
}

TEST(StringTable, TextIsFoundAtTheIdentifierPlusTheLanguageOffset)
{
    OffsetGuard guard;
    struct Case {
        std::int32_t offset;
        const char* file;
        const char* open;
    };
    // With offset 300, text(102) reads entry 402, "Arquivo"; with 600 it reads 702, "File". text()
    // must look the offset up at each call, as it changes between cases.
    const Case cases[] = {{0, "Archivo", "Abrir"}, {300, "Arquivo", "Abrir"}, {600, "File", "Open"}};
    for (const auto& c : cases) {
        g_langOffset = c.offset;
        EXPECT_EQ(StringTable::text(102), c.file) << c.offset;
        EXPECT_EQ(StringTable::text(103) + "...", QString(c.open) + "...") << c.offset;
    }
}

// Every text the program asks for by a literal identifier must be in the table,
// in all three languages when the language offset is added.
TEST(StringTable, EveryIdentifierTheProgramLoadsExists)
{
    // The path is joined from a macro at compile time, so the test needs the source tree to be
    // present where it runs.
    const QString src = QStringLiteral(FIELDORA_SOURCE_DIR "/src");
    ASSERT_TRUE(QFile::exists(src + "/platform/StringTable.h"));
    // The model's readers ask through fileFormats::loadString, which the
    // program answers from the table in the language in use.
    const QRegularExpression withOffset(
        R"((?:StringTable::text\s*\(\s*(\d+)\s*\)|loadResString\s*\(\s*(\d+)\s*\+\s*(?:StringTable::)?g_langOffset|\bloadString\s*\(\s*(\d+)\s*\)))");
    // The closing bracket must follow the number, so a call that adds g_langOffset is matched only
    // by the pattern above and is not counted twice.
    const QRegularExpression exact(R"(loadResString\s*\(\s*(\d+)\s*\))");
    QDirIterator it(src, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    int uses = 0;
    while (it.hasNext()) {
        QString path = it.next();
        // The table's own header and source are left out, so that only the code that uses it is
        // scanned.
        if (path.endsWith("/StringTable.h") || path.endsWith("/StringTable.cpp"))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        QString code = QString::fromUtf8(file.readAll());
        for (auto m = withOffset.globalMatch(code); m.hasNext();) {
            auto match = m.next();
            int id = 0;
            // The pattern has three alternatives with a group each, and only one of them is
            // filled. An empty group converts to 0, so the loop goes on until it meets the number:
            // loadString(293) leaves groups 1 and 2 empty and gives 293 from group 3.
            for (int group = 1; group <= 3 && id == 0; ++group)
                id = match.captured(group).toInt();
            ++uses;
            // The language in use is known only at run time, so the identifier must exist at all
            // three offsets.
            for (int offset : {0, 300, 600})
                EXPECT_TRUE(StringTable::hasResString(id + offset))
                    << path.toStdString() << ": " << id << " + " << offset;
        }
        for (auto m = exact.globalMatch(code); m.hasNext();) {
            int id = m.next().captured(1).toInt();
            ++uses;
            EXPECT_TRUE(StringTable::hasResString(id)) << path.toStdString() << ": " << id;
        }
    }
    // The scan must find the program's texts, or it checks nothing.
    EXPECT_GT(uses, 20);
    // Writes the number of uses found into the test report, where a sudden drop would show that
    // the patterns no longer match the code.
    RecordProperty("uses", uses);
}

TEST(StringTable, ParsesOneEntryALine)
{
    // Mixes both kinds of line ending with a comment, a blank line and three malformed lines: one
    // without a tab, one whose identifier is not a number and one without quotes. These must be
    // skipped without spoiling their neighbours.
    QString content = QString::fromUtf8("# comment\r\n"
                                        "102\t\"Archivo\"\r\n"
                                        "\n"
                                        "479\t\"\"O arquivo\"\n"
                                        "184\t\"a \\r\\nb: \"   \n"
                                        "185\t\"say \"hi\" \\\\ \\t end\"\n"
                                        "bad line\n"
                                        "x7\t\"no id\"\n"
                                        "300\tno quotes\n");
    std::map<int, QString> table = StringTable::parseTable(content);
    // Only the outermost quotes are removed, so the line for 479 keeps its second quote as text.
    // Blanks after the closing quote are dropped, while the one before it in 184 stays. The
    // written escapes for line breaks, tab and backslash become the characters themselves.
    std::map<int, QString> expected = {
        {102, "Archivo"}, {479, "\"O arquivo"}, {184, "a \r\nb: "}, {185, "say \"hi\" \\ \t end"}};
    EXPECT_EQ(table, expected);
}

TEST(StringTable, LanguageComesFromTheSettingOrTheLocale)
{
    struct Case {
        const char* stored;
        const char* locale;
        std::int32_t used;
        std::int32_t offset;
        const char* rewritten;
    };
    // The stored numbers are 10 for Spanish, 22 for Portuguese and 9 for English. The stored 1 is
    // taken as Spanish, and 7 falls to English. A stored number wins over the locale: "10" on a
    // "pt" locale stays Spanish. A locale that is neither Spanish nor Portuguese gives English.
    const Case cases[] = {
        {nullptr, "pt", 22, 300, "22"}, // first start on a Portuguese locale
        {nullptr, "es", 10, 0, "10"},   {nullptr, "fr", 9, 600, "9"},
        {nullptr, "", 9, 600, "9"},                               // a locale that cannot be read
        {"1", "es", 10, 0, "10"},       {"7", "es", 9, 600, "9"}, // any other number is English
        {"10", "pt", 10, 0, "10"},      {"22", "en", 22, 300, "22"},
        {"9", "es", 9, 600, "9"},       {" 22 ", "en", 22, 300, "22"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so the offset returns to 0 after each case, and also when an
        // assertion ends the test early.
        OffsetGuard guard;
        FakeSettings settings;
        ScopedFakeSystemServices system;
        system.fake.language = c.locale;
        // A null pointer leaves the key out altogether, which is what sends the choice to the
        // locale.
        if (c.stored)
            settings.values.emplace_back("language", c.stored);
        std::optional<std::int32_t> stored = StringTable::storedLanguage();
        ASSERT_TRUE(stored.has_value()) << (c.stored ? c.stored : "(none)");
        EXPECT_EQ(StringTable::applyLanguage(*stored), c.used) << (c.stored ? c.stored : "(none)") << " " << c.locale;
        EXPECT_EQ(g_langOffset, c.offset) << c.locale;
        // Exactly one write is expected from the two calls together, even when the number does not
        // change. It also normalizes the text: " 22 " is saved as "22".
        ASSERT_EQ(settings.writes.size(), 1u);
        EXPECT_EQ(settings.writes[0], std::make_pair(QString("language"), QString(c.rewritten)));
    }
}

TEST(StringTable, StoredLanguageThatIsNotANumberIsNotUsed)
{
    // An empty text is not the same as a missing key: it gives no language instead of falling back
    // to the locale. "9x" shows that the whole text must be a number, not just its start.
    for (const char* stored : {"abc", "", "Español", "9x"}) {
        FakeSettings settings;
        settings.values.emplace_back("language", stored);
        EXPECT_FALSE(StringTable::storedLanguage().has_value()) << stored;
        // Reading alone must neither save a replacement nor move the offset, so the unusable text
        // stays in the settings.
        EXPECT_TRUE(settings.writes.empty());
        EXPECT_EQ(g_langOffset, 0);
    }
}
