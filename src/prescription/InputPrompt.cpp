#include "InputPrompt.h"

#include "model/ServiceSlot.h"

namespace {

class CancellingPrompt : public InputPrompt {
public:
    std::string showInput(const std::string&, const std::string&, const std::string&, bool) override { return ""; }
    std::string text(int id) override { return id == NewWidthPromptText ? "Ingrese la nueva trocha (mts)" : ""; }
};

CancellingPrompt g_cancelling;
ServiceSlot<InputPrompt> g_prompt("the input prompt");

} // namespace

InputPrompt& inputPrompt()
{
    return g_prompt.orStandIn(g_cancelling);
}

void setInputPrompt(InputPrompt* prompt)
{
    g_prompt.install(prompt);
}
