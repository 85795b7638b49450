/*
 * Runs code under a lowered RLIMIT_FSIZE, either in a forked child whose exit code carries the
 * result back, or in the calling process until a Scope ends. Only the soft limit is lowered and
 * the hard one stays, so the old value can be put back without privilege. The memory limit is
 * lowered in the same way, but nothing here undoes it.
 */
#include "FileSizeLimit.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace FileSizeLimit {

int runLimited(std::uint64_t maxFileBytes, const std::function<int()>& work)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(maxFileBytes);
        // Stays 255 when the limit cannot be set: work is then not run at all, and the answer lies
        // outside its own 0 to 253.
        int code = 255;
        if (::setrlimit(RLIMIT_FSIZE, &limit) == 0)
            code = work();
        // Expectations that fail after the fork are recorded in the child's copy of the test
        // alone, so the exit code has to carry them and replaces the one work returned.
        if (::testing::Test::HasFailure())
            code = FailedInChild;
        // No destructors and no test runner output from the copy of the process.
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Scope::Scope(std::uint64_t maxFileBytes)
{
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    previous_ = limit.rlim_cur;
    limit.rlim_cur = static_cast<rlim_t>(maxFileBytes);
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
}

Scope::~Scope()
{
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // The limit goes back before the signal handler does, so no write can meet the low limit with
    // SIGXFSZ active again.
    limit.rlim_cur = static_cast<rlim_t>(previous_);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previousHandler_);
}

void limitMemoryTo(std::uint64_t extraBytes)
{
    struct rlimit limit {};
    ::getrlimit(RLIMIT_AS, &limit);
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // The first number in statm is the address space in pages: 1000 pages of 4096 bytes and
    // 1000000 extra bytes give a limit of 5096000.
    limit.rlim_cur = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + rlim_t(extraBytes);
    ::setrlimit(RLIMIT_AS, &limit);
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace FileSizeLimit
