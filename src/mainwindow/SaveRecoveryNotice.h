#pragma once

// Tells the user, in the window's language, what finishing a stopped save
// had to do (FileReplacement::Recovery), wherever it ran: at start, at the
// read of a shapefile or a grid, at the next save of the name.

#include "model/FileReplacement.h"

#include <string>

// The message for one recovery.
std::string saveRecoveryText(const FileReplacement::Recovery& recovery);

// Shows every recovery in the program's message box from now on; the
// uninstaller stops it (the window that installed it is going).
void installSaveRecoveryNotice();
void uninstallSaveRecoveryNotice();
