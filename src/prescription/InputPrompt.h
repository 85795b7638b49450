#pragma once

// The main window's prompt (frmInput) as the prescription writers ask it for
// backup doses, working widths and resolutions. The main window installs its
// prompt; asking before is reported (model/display/ServiceSlot.h), and in a release
// build every question then reads as cancelled.

#include "model/display/ServiceSlot.h"

#include <string>

class InputPrompt {
public:
    virtual ~InputPrompt() = default;

    // Asks modal over the main window; numeric lets only digits be typed.
    // Answers what the user accepted, "" for a cancel.
    virtual std::string showInput(const std::string& prompt, const std::string& title, const std::string& defaultText,
                                  bool numeric) = 0;
    // The string-table text of id in the language in use.
    virtual std::string text(int id) = 0;
};

// The prompt in force; the stand-in of a release build cancels every question
// and knows the Spanish texts it needs.
extern ServiceSlot<InputPrompt> g_inputPrompt;
inline InputPrompt& inputPrompt()
{
    return g_inputPrompt.get();
}
// Installs a prompt (nullptr removes it). The caller keeps ownership.
inline void setInputPrompt(InputPrompt* prompt)
{
    g_inputPrompt.install(prompt);
}

// String-table identifier of "Ingrese la nueva trocha (mts)".
inline constexpr int NewWidthPromptText = 192;
