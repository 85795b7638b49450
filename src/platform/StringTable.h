#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// The texts of the user interface that depend on the language, in Spanish,
// Portuguese and English. Each text has a Spanish identifier; its Portuguese
// text lies at the identifier + 300 and its English one at + 600, so a text in
// the language in use is found at identifier + g_langOffset.
namespace StringTable {

// 0 Spanish, 300 Portuguese, 600 English; set once at start-up by the language choice.
extern std::int32_t g_langOffset;

// The language numbers of the setting "language" (1 asks the user locale).
constexpr std::int32_t LanguageFromLocale = 1;
constexpr std::int32_t Spanish = 10;
constexpr std::int32_t Portuguese = 22;
constexpr std::int32_t English = 9;

// The entry id exactly as stored (no offset added); "" when there is none.
QString loadResString(int id);
bool hasResString(int id);
// The text of entry id in the language in use: loadResString(id + g_langOffset).
// Called as StringTable::text(id) with the identifier written out, so that a
// test can find every identifier the program asks for.
QString text(int id);
// Every identifier of the table, in rising order.
std::vector<int> identifiers();

// Reads table text: one entry a line, the identifier, a tab, and the text
// between the first and the last double quote of the line, where \r, \n, \t
// and \\ stand for a carriage return, a line feed, a tab and a backslash.
// Blank lines and lines starting with "#" are skipped, and so are lines of
// any other shape.
std::map<int, QString> parseTable(const QString& content);

// The language choice of the main window: 1 is replaced by the user locale's
// language number; 10 is Spanish, 22 Portuguese and any other number English
// (9). Sets g_langOffset, writes the number used back to the setting
// "language" and answers it.
std::int32_t applyLanguage(std::int32_t number);
// The setting "language" (1 when missing) as a whole number; nothing when the
// stored text is not a number.
std::optional<std::int32_t> storedLanguage();

} // namespace StringTable
