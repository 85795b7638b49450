#pragma once

// Tells the user, in the window's language, what finishing a stopped save
// had to do (FileReplacement::Recovery), wherever it ran: at start, at the
// read of a shapefile or a grid, at the next save of the name. The
// recoveries of one step come in one message.

#include "model/saving/FileReplacement.h"

#include <string>
#include <vector>

// The message for one recovery.
std::string saveRecoveryText(const FileReplacement::Recovery& recovery);
// The message for the recoveries of one step: each on its line, the first
// few only when there are many.
std::string saveRecoveryText(const std::vector<FileReplacement::Recovery>& recoveries);

// Shows the recoveries in the program's message box from now on, and words
// the libraries' save failures in the window's language; the uninstaller
// stops both (the window that installed them is going).
void installSaveRecoveryNotice();
void uninstallSaveRecoveryNotice();
