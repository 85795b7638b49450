/*
 * Holds the one definition of each print setting, empty or false until assigned.
 */
#include "PrintSettings.h"

namespace PrintSettings {

std::string printDescription;
std::string g_versionText;
bool printLogo1 = false;
bool printLogo2 = false;
bool printBorder = false;
bool printNorth = false;

} // namespace PrintSettings
