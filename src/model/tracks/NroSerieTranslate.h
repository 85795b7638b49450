#pragma once

// The aircraft registration table: "matriculas.txt" beside the program maps the
// serial of an aerial tracker to the registration of the aircraft that carries
// it, one "serial: registration" entry per line.

#include <map>
#include <string>

namespace nroSerieTranslate {

// Key: the serial trimmed and in lower case; item: the registration trimmed.
extern std::map<std::string, std::string> g_matriculas;

// Reads "matriculas.txt" from the program's folder into the table, replacing
// what it held. A missing file leaves the table empty. Blank lines are passed
// over; a line that is not one serial and one registration, or that repeats a
// serial (the first entry stays), is reported with its line number and skipped.
void loadMatriculas();

// The registration listed for serial (blanks around it and letter case aside),
// "" when it is not listed.
std::string translate(const std::string& serial);

} // namespace nroSerieTranslate
