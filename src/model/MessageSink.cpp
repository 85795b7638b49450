#include "MessageSink.h"

#include "ServiceSlot.h"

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
ServiceSlot<MessageSink> g_sink("the message box");

} // namespace

MessageSink& messageSink()
{
    return g_sink.orStandIn(g_none);
}

void setMessageSink(MessageSink* sink)
{
    g_sink.install(sink);
}
