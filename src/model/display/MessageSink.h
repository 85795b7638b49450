#pragma once

#include "model/display/ServiceSlot.h"

#include <string>

// The message box as the model sees it. The program installs the platform's
// box; tests install a scripted one, on which a message nobody expected fails
// the test.
enum class MessageButtons { Ok, YesNo, YesNoCancel };
enum class MessageIcon { None, Exclamation, Information, Question, Critical };
enum class MessageAnswer { Ok, Yes, No, Cancel };

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Shows text with the buttons and icon; title "" shows the program's name.
    virtual MessageAnswer show(const std::string& text, MessageButtons buttons, MessageIcon icon,
                               const std::string& title = "") = 0;
};

// The box in force. With none installed, showing a message is a programming
// error: it is reported (ServiceSlot.h) and throws std::logic_error naming the
// text.
extern ServiceSlot<MessageSink> g_messageSink;
inline MessageSink& messageSink()
{
    return g_messageSink.get();
}
// Installs a box (nullptr removes it). The caller keeps ownership.
inline void setMessageSink(MessageSink* sink)
{
    g_messageSink.install(sink);
}
