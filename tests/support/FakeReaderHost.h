#pragma once

#include "model/readers/ReaderHost.h"

#include <cstdint>
#include <deque>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

// The main window as the readers see it, for tests: statistics the test can
// inspect, prompt answers scripted in order (a prompt nobody scripted fails
// the test and is cancelled), and the files added kept in a list of its own.
class FakeReaderHost : public ReaderHost {
public:
    struct Prompt {
        std::string prompt;
        std::string title;
        std::string defaultText;
        bool numeric = false;
    };

    DoseStatistics statistics;
    std::vector<FilePtr> files;
    struct Added {
        bool updateMargins;
        bool first;
    };
    std::vector<Added> addedWith;
    std::vector<Prompt> prompts;
    std::vector<std::string> inputResults;
    std::string drawAllCaption;
    struct EndsEarly {
        std::string path;
        std::int64_t recordsRead;
        bool operator==(const EndsEarly&) const = default;
        friend std::ostream& operator<<(std::ostream& os, const EndsEarly& e)
        {
            return os << e.path << " after " << e.recordsRead << " records";
        }
    };
    // Every file the readers said ends inside a record, in order.
    std::vector<EndsEarly> endedEarly;
    struct LeftOut {
        std::string path;
        std::int64_t count;
        bool operator==(const LeftOut&) const = default;
        friend std::ostream& operator<<(std::ostream& os, const LeftOut& l)
        {
            return os << l.path << " with " << l.count << " damaged records left out";
        }
    };
    // Every file whose damaged records the readers said were left out, in order.
    std::vector<LeftOut> leftOut;

    // Answers the next prompt with answer ("" cancels).
    void answer(const std::string& text) { answers_.push_back(text); }

    ~FakeReaderHost() override
    {
        for (const auto& left : answers_)
            ADD_FAILURE() << "scripted prompt answer never asked for: " << left;
    }

    DoseStatistics& doseStatistics() override { return statistics; }
    bool fileListEmpty() override { return files.empty(); }
    std::string showInput(const std::string& prompt, const std::string& title, const std::string& defaultText,
                          bool numeric) override
    {
        prompts.push_back({prompt, title, defaultText, numeric});
        if (answers_.empty()) {
            ADD_FAILURE() << "unscripted prompt: " << prompt;
            return "";
        }
        std::string text = answers_.front();
        answers_.pop_front();
        inputResults.push_back(text);
        return text;
    }
    void setInputResult(const std::string& answer) override
    {
        if (!inputResults.empty())
            inputResults.back() = answer;
    }
    void addFile(const FilePtr& newOne, bool updateMargins, bool first) override
    {
        files.push_back(newOne);
        addedWith.push_back({updateMargins, first});
    }
    void setDrawAllCaption(const std::string& caption) override { drawAllCaption = caption; }
    void fileEndsEarly(const std::string& path, std::int64_t recordsRead) override
    {
        endedEarly.push_back({path, recordsRead});
    }
    void damagedRecordsLeftOut(const std::string& path, std::int64_t count) override
    {
        leftOut.push_back({path, count});
    }

private:
    std::deque<std::string> answers_;
};
