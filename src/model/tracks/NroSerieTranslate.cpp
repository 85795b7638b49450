/*
 * Loads a colon-separated text file into one namespace-wide map and answers lookups from it.
 * Loading and lookup build their keys with the same helper, so both sides agree on blanks and
 * letter case. A lookup before the first load finds an empty map and answers "".
 */
#include "model/tracks/NroSerieTranslate.h"

#include "model/files/FileFormats.h"
#include "model/numbers/General.h"
#include "model/display/MessageSink.h"
#include "model/numbers/PlainText.h"

#include <exception>
#include <vector>

namespace nroSerieTranslate {

std::map<std::string, std::string> g_matriculas;

namespace {

std::string keyOf(const std::string& serial)
{
    return PlainText::lowerAscii(PlainText::trimBlanks(serial));
}

void reportLine(std::size_t index)
{
    messageSink().show("Error en matriculas.txt, linea " + std::to_string(index + 1), MessageButtons::Ok,
                       MessageIcon::None);
}

} // namespace

void loadMatriculas()
{
    g_matriculas.clear();
    std::string path = General::appFilePath("matriculas.txt");
    if (!fileFormats::fileExists(path))
        return;
    std::vector<std::string> lines;
    try {
        lines = fileFormats::readLines(path, -1);
    } catch (const std::exception&) {
        return; // gone or unreadable since the test: as if it were missing
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Blank lines, such as the last piece of a file whose lines end in LF, hold no entry.
        if (PlainText::trimBlanks(line).empty())
            continue;
        std::size_t colon = line.find(':');
        // Exactly one colon is accepted: "12:AB" gives the key "12", while "12 AB" and "1:2:AB"
        // are reported and skipped.
        if (colon == std::string::npos || line.find(':', colon + 1) != std::string::npos) {
            reportLine(i);
            continue;
        }
        // emplace leaves an existing key alone and answers false in second: after "A1: X", a line
        // "a1: Y" is reported and X stays.
        bool added =
            g_matriculas.emplace(keyOf(line.substr(0, colon)), PlainText::trimBlanks(line.substr(colon + 1))).second;
        if (!added)
            reportLine(i);
    }
}

std::string translate(const std::string& serial)
{
    auto found = g_matriculas.find(keyOf(serial));
    return found == g_matriculas.end() ? "" : found->second;
}

} // namespace nroSerieTranslate
