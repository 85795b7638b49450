#pragma once

// The program's start and the shell call of module General; the rest of the
// module lives in the model (model/numbers/General.h).

#include <QStringList>
#include <cstdint>
#include <string>

namespace General {

// Nothing to prepare on this platform: Qt's controls need no registration.
void initCommonControls();

// The program's typeface (ProgramFont) at the designed size, for every form;
// before the first form is made, which takes the typeface it finds.
void useProgramFont();

// Qt's own texts (the file, colour and print dialogs, the Yes and No buttons)
// in language, a language number of the string table: its translations are
// loaded from Qt's translations folder for Spanish and Portuguese, and put
// away for English. Answers whether a translation is in force.
bool useQtTranslation(std::int32_t language);

// Creates the main window when it does not exist, hands it the arguments as
// given and shows it, which loads it (the load handler shows it itself; a command
// line whose file failed leaves that to this step). The window opens at its
// opening size on its screen, and its icon becomes the program's.
void startMainWindow(const QStringList& arguments);

// The program's start: startMainWindow, then the event loop until the main
// window closes. Answers the loop's exit code.
int Main(const QStringList& arguments);

// Opens file with the program the desktop has for it. params is accepted for
// the callers' sake and not passed on: the desktop opens files, it does not
// run command lines. Answers 1 when the desktop took the request, 0 otherwise.
long openWithShell(const std::string& file, const std::string& params);

} // namespace General
