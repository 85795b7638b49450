/*
 * Sets up the global prompt slot with a fallback that answers every question with the empty text
 * that stands for a cancel.
 */
#include "InputPrompt.h"

namespace {

class CancellingPrompt : public InputPrompt {
public:
    std::string showInput(const std::string&, const std::string&, const std::string&, bool) override { return ""; }
    std::string text(int id) override { return id == NewWidthPromptText ? "Ingrese la nueva trocha (mts)" : ""; }
};

CancellingPrompt g_cancelling;

} // namespace

ServiceSlot<InputPrompt> g_inputPrompt("the input prompt", g_cancelling);
