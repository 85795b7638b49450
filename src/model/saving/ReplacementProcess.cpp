/*
 * Tells whether a process named in a lock file or journal still runs on this machine. A process is
 * known by host, boot id, number and start time together, since a number alone is given out again
 * after its process ends or the machine restarts. currentProcess gathers these for the caller,
 * identityText and identityFromText carry them through one line of text, and runsElsewhere
 * compares such an identity with what the system reports now.
 */
#include "model/saving/ReplacementProcess.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string_view>

#include <sys/types.h>
#include <unistd.h>

namespace FileReplacement {

namespace {

std::string firstLineOf(const std::string& path)
{
    // A file that cannot be opened gives an empty line; an empty boot id then makes runsElsewhere
    // answer false.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    return line;
}

// The start of process pid in ticks since the boot: the 22nd field of its
// stat, counted after the name in parentheses (which may hold blanks).
std::optional<std::int64_t> startOf(std::int64_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat", std::ios::binary);
    const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The last parenthesis is sought because the name may hold some of its own.
    const std::size_t name = stat.rfind(')');
    if (name == std::string::npos)
        return std::nullopt;
    std::string_view rest = std::string_view(stat).substr(name + 1);
    // The fields after the name: state is the 3rd, start time the 22nd.
    for (int field = 3; field < 22; ++field) {
        // The rest starts with the blank before the current field, so the search skips it. After
        // 19 rounds the blank before field 22 is in front, and it must go, as from_chars takes no
        // leading blanks.
        const std::size_t blank = rest.find(' ', 1);
        if (blank == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(blank);
    }
    rest.remove_prefix(1);
    std::int64_t start = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), start);
    if (error != std::errc() || end == rest.data())
        return std::nullopt;
    return start;
}

std::string hostName()
{
    std::array<char, 256> name{};
    // The last byte is held back and stays zero, so a name cut short still ends.
    if (::gethostname(name.data(), name.size() - 1) != 0)
        return {};
    return name.data();
}

bool isBlankFree(const std::string& s)
{
    return s.find_first_of(" \n\r\t") == std::string::npos;
}

} // namespace

ProcessIdentity currentProcess()
{
    static ProcessIdentity known;
    const std::int64_t pid = ::getpid();
    // After a fork the number differs, and the child reads an identity of its own instead of
    // passing for its parent.
    if (known.pid != pid) {
        known.host = hostName();
        known.boot = firstLineOf("/proc/sys/kernel/random/boot_id");
        known.pid = pid;
        known.start = startOf(pid).value_or(0);
    }
    return known;
}

bool runsElsewhere(const ProcessIdentity& process)
{
    const ProcessIdentity self = currentProcess();
    // A number means something only within one boot of one host. Zero and negative numbers are
    // refused because kill would take them for process groups.
    if (process.host != self.host || process.boot != self.boot || process.boot.empty() || process.pid <= 0)
        return false;
    if (process.pid == self.pid && process.start == self.start)
        return false;
    // A process of another user runs too, though it may not be signalled.
    if (::kill(static_cast<pid_t>(process.pid), 0) != 0 && errno != EPERM)
        return false;
    // The number may belong to a later process by now; only the same start time proves it is the
    // one named. An unreadable start counts as not running.
    const std::optional<std::int64_t> start = startOf(process.pid);
    return start && *start == process.start;
}

std::string identityText(const ProcessIdentity& process)
{
    // Names with blanks cannot be told apart in a line; such a machine's
    // processes are then only known by their number and start.
    const std::string host = isBlankFree(process.host) && !process.host.empty() ? process.host : "-";
    const std::string boot = isBlankFree(process.boot) && !process.boot.empty() ? process.boot : "-";
    return host + ' ' + boot + ' ' + std::to_string(process.pid) + ' ' + std::to_string(process.start);
}

std::optional<ProcessIdentity> identityFromText(const std::string& text)
{
    ProcessIdentity process;
    std::string_view rest(text);
    auto word = [&](std::string& into) {
        const std::size_t blank = rest.find(' ');
        if (blank == std::string_view::npos || blank == 0)
            return false;
        into.assign(rest.substr(0, blank));
        rest.remove_prefix(blank + 1);
        return true;
    };
    auto number = [&](std::int64_t& into) {
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), into);
        // A number too large for the type is refused here as well as one without digits.
        if (error != std::errc() || end == rest.data())
            return false;
        rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
        return true;
    };
    if (!word(process.host) || !word(process.boot) || !number(process.pid) || rest.empty() || rest.front() != ' ')
        return std::nullopt;
    rest.remove_prefix(1);
    // Nothing may follow the start time, so a line with more in it names no process.
    if (!number(process.start) || !rest.empty())
        return std::nullopt;
    if (process.host == "-")
        process.host.clear();
    if (process.boot == "-")
        process.boot.clear();
    return process;
}

} // namespace FileReplacement
