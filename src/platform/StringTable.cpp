/*
 * Looks up the program's texts by number in tables read from the resources. The languages share
 * one map and are told apart by an offset: applyLanguage() sets g_langOffset, and text() adds it
 * to the number asked for. loadResString() and hasResString() take the full number, without the
 * offset.
 */
#include "StringTable.h"

#include "Settings.h"
#include "model/numbers/General.h"
#include "model/numbers/Vb.h"

#include <QFile>
#include <QStringList>

namespace StringTable {

std::int32_t g_langOffset = 0;

namespace {

// Reading from left to right consumes an escaped backslash whole, so two backslashes and an n give
// a backslash and an n, not a line break. An unknown escape or a backslash at the end stays as
// written.
QString unescape(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        QChar c = s[i];
        if (c == QLatin1Char('\\') && i + 1 < s.size()) {
            QChar n = s[i + 1];
            if (n == QLatin1Char('r')) {
                out += QLatin1Char('\r');
                ++i;
                continue;
            }
            if (n == QLatin1Char('n')) {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (n == QLatin1Char('t')) {
                out += QLatin1Char('\t');
                ++i;
                continue;
            }
            if (n == QLatin1Char('\\')) {
                out += QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

const std::map<int, QString>& table()
{
    // Read once, on first use. When two files hold the same number, the later language in the list
    // wins; a file that does not open is skipped.
    static const std::map<int, QString> entries = [] {
        std::map<int, QString> all;
        for (const char* language : {"es", "pt", "en"}) {
            QFile file(QStringLiteral(":/strings/%1.txt").arg(QLatin1String(language)));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (auto& [id, text] : parseTable(QString::fromUtf8(file.readAll())))
                all[id] = text;
        }
        return all;
    }();
    return entries;
}

} // namespace

std::map<int, QString> parseTable(const QString& content)
{
    std::map<int, QString> entries;
    const QStringList lines = content.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // The text runs from the first quote after the tab to the last one on the line, so quotes
        // inside need no escape and a trailing CR is left out. An empty pair of quotes is a valid,
        // empty text.
        qsizetype open = line.indexOf(QLatin1Char('"'), tab + 1);
        qsizetype close = line.lastIndexOf(QLatin1Char('"'));
        if (tab <= 0 || open < 0 || close <= open)
            continue;
        bool ok = false;
        int id = line.left(tab).trimmed().toInt(&ok);
        if (!ok)
            continue;
        entries[id] = unescape(QStringView(line).mid(open + 1, close - open - 1));
    }
    return entries;
}

QString loadResString(int id)
{
    auto it = table().find(id);
    // A missing number gives a null string; hasResString() tells it from a text that is empty.
    return it == table().end() ? QString() : it->second;
}

bool hasResString(int id)
{
    return table().count(id) != 0;
}

QString text(int id)
{
    // Number 12 reads entry 12 in Spanish, 312 in Portuguese and 612 in English.
    return loadResString(id + g_langOffset);
}

std::vector<int> identifiers()
{
    std::vector<int> ids;
    for (const auto& entry : table())
        ids.push_back(entry.first);
    return ids;
}

std::int32_t applyLanguage(std::int32_t number)
{
    if (number == LanguageFromLocale)
        number = General::getSystemLanguage();
    if (number == Spanish) {
        g_langOffset = 0;
    } else if (number == Portuguese) {
        g_langOffset = 300;
    } else {
        // Any other number becomes English, and the number saved and returned is the language
        // really in use, not LanguageFromLocale.
        number = English;
        g_langOffset = 600;
    }
    saveSetting(QStringLiteral("language"), QString::number(number));
    return number;
}

std::optional<std::int32_t> storedLanguage()
{
    // A missing key is read as LanguageFromLocale; a text that is no number, or one CLng refuses
    // with an error, gives nothing.
    QString stored = getSetting(QStringLiteral("language"), QString::number(LanguageFromLocale));
    double value = 0;
    if (!Vb::tryParseNumber(stored.toStdString(), Vb::localeDecimalSeparator(), value))
        return std::nullopt;
    try {
        return Vb::CLng(value);
    } catch (const Vb::Error&) {
        return std::nullopt;
    }
}

} // namespace StringTable
