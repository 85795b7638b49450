#pragma once

// Another program run as a process, for the tests that check what the
// program writes or what a tool answers.

#include <string>
#include <vector>

namespace ProgramRun {

struct Run {
    bool started = false;
    int exitCode = -1;
    std::string output; // standard output and standard error, as they came
    std::string failure;
};

// Runs program (looked up in PATH unless it is a path) with an argument list,
// no shell, and collects what it prints; package names the Debian package
// that installs it, for the failure when it is missing.
Run runProgram(const std::string& program, const std::string& package, const std::vector<std::string>& arguments);

} // namespace ProgramRun
