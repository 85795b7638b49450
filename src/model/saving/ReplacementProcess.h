#pragma once

// Which process of which machine a save runs in, so that another process can
// tell whether it still runs: a journal and, where the folder cannot lock, a
// lock file name the process that wrote them, and a save still under way is
// never taken for a stopped one. Only a process of this machine, since its
// last start, can be seen to run; its start time tells it from a later
// process that took its number.

#include <cstdint>
#include <optional>
#include <string>

namespace FileReplacement {

struct ProcessIdentity {
    std::string host; // the machine's name
    std::string boot; // the system's number of its last start
    std::int64_t pid = 0;
    std::int64_t start = 0; // the process's start, in the system's ticks since the boot
    bool operator==(const ProcessIdentity&) const = default;
};

// The process this runs in (worked out again in a forked copy).
ProcessIdentity currentProcess();

// Whether the process is another one than this, on this machine since its
// last start, and runs.
bool runsElsewhere(const ProcessIdentity& process);

// One line of text, and back; nothing for a text that is none.
std::string identityText(const ProcessIdentity& process);
std::optional<ProcessIdentity> identityFromText(const std::string& text);

} // namespace FileReplacement
