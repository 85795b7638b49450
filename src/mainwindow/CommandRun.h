#pragma once

// Marks a command of the main window as running for its length. A command
// whose dialog or loading lets the event loop run can be started again from
// inside itself (a second click, a queued shortcut); that second start finds
// it running and does nothing, so that one dialog is never run inside
// itself.
class CommandRun {
public:
    explicit CommandRun(bool& running) : running_(running), again_(running) { running_ = true; }
    ~CommandRun()
    {
        if (!again_)
            running_ = false;
    }
    CommandRun(const CommandRun&) = delete;
    CommandRun& operator=(const CommandRun&) = delete;

    // The command was already running when this start came.
    bool again() const { return again_; }

private:
    bool& running_;
    bool again_;
};
