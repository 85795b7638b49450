#pragma once

#include "model/display/MessageSink.h"

#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// A message box for tests: each expected message is scripted with its answer,
// in order; a message that nobody scripted fails the test (and answers Cancel,
// or Ok for a box with only OK). Installed for the life of the object.
class ScriptedMessageSink : public MessageSink {
public:
    struct Shown {
        std::string text;
        MessageButtons buttons;
        MessageIcon icon;
        std::string title;
    };

    ScriptedMessageSink() { setMessageSink(this); }
    ~ScriptedMessageSink() override
    {
        setMessageSink(nullptr);
        for (const auto& left : script_)
            ADD_FAILURE() << "scripted message never shown: " << left.text;
    }
    ScriptedMessageSink(const ScriptedMessageSink&) = delete;
    ScriptedMessageSink& operator=(const ScriptedMessageSink&) = delete;

    // Expects a message; `text` "" accepts any text.
    void expect(MessageAnswer answer, const std::string& text = "") { script_.push_back({text, answer}); }

    MessageAnswer show(const std::string& text, MessageButtons buttons, MessageIcon icon,
                       const std::string& title) override
    {
        shown.push_back({text, buttons, icon, title});
        if (script_.empty()) {
            ADD_FAILURE() << "unscripted message box: " << text;
            return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
        }
        Step step = script_.front();
        script_.pop_front();
        if (!step.text.empty()) {
            EXPECT_EQ(text, step.text);
        }
        return step.answer;
    }

    std::vector<Shown> shown;

private:
    struct Step {
        std::string text;
        MessageAnswer answer;
    };
    std::deque<Step> script_;
};
