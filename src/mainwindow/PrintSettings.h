#pragma once

// The print settings: what the print page and the print options read. The
// main window gives them their start values when it loads and keeps the
// description in the settings when it closes.

#include <string>

namespace PrintSettings {

// The description box of the printed page; kept under "printDescription".
extern std::string printDescription;
// The program's name and version as the page prints them ("Fieldora 1.0").
extern std::string g_versionText;
extern bool printLogo1;
extern bool printLogo2;
extern bool printBorder;
extern bool printNorth;

} // namespace PrintSettings
