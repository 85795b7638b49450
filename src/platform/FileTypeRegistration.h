#pragma once

#include <QString>

// Registers the program, for the user, as the opener of work records (.rpt)
// and prescriptions (.pre): a shared-mime-info package with the two types, a
// desktop entry that opens them, and their icons, all under the user's data
// folder ($XDG_DATA_HOME). Files are written only when their content changes,
// so a start that finds them as they should be touches nothing.
namespace Registro {

constexpr const char* RptMimeType = "application/x-fieldora-rpt";
constexpr const char* PreMimeType = "application/x-fieldora-pre";

// Writes what is missing or out of date for the program at exePath; every
// failure is ignored, as a registration the user has no right to write is no
// reason to stop the program. True when any file was written.
bool registerFileTypes(const QString& exePath);

// The Exec value of the desktop entry: exePath as one quoted argument, escaped
// by the rules of desktop entries, followed by the field code of one file.
QString desktopExecLine(const QString& exePath);
QString desktopEntry(const QString& exePath);
QString mimePackage();

} // namespace Registro
