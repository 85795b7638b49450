#include "model/display/MessageSink.h"

#include <stdexcept>

namespace {

class NoMessageSink : public MessageSink {
public:
    MessageAnswer show(const std::string& text, MessageButtons, MessageIcon, const std::string&) override
    {
        throw std::logic_error("message shown with no message box installed: " + text);
    }
};

NoMessageSink g_none;

} // namespace

ServiceSlot<MessageSink> g_messageSink("the message box", g_none);
