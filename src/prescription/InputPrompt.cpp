#include "InputPrompt.h"

namespace {

class CancellingPrompt : public InputPrompt {
public:
    std::string showInput(const std::string&, const std::string&, const std::string&, bool) override { return ""; }
    std::string text(int id) override { return id == NewWidthPromptText ? "Ingrese la nueva trocha (mts)" : ""; }
};

CancellingPrompt g_cancelling;
InputPrompt* g_prompt = nullptr;

} // namespace

InputPrompt& inputPrompt()
{
    return g_prompt ? *g_prompt : g_cancelling;
}

void setInputPrompt(InputPrompt* prompt)
{
    g_prompt = prompt;
}
