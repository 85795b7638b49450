#pragma once

// Makes a write fail for real, as on a disk that is full: no file may grow
// beyond a number of bytes, so the write that crosses it fails with EFBIG
// (SIGXFSZ is ignored meanwhile, as it would otherwise end the process).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace FileSizeLimit {

// Forks, limits the child's file size to maxFileBytes, runs work there and
// answers its return value (0 to 253), FailedInChild when an expectation of
// the test failed in the child, or -1 when the child died. Nothing else the
// child does, apart from what it writes to the disk, reaches the caller.
constexpr int FailedInChild = 254;
int runLimited(std::uint64_t maxFileBytes, const std::function<int()>& work);

// The same limit on the test's own process while the object lives, for code
// that runs under Qt: a forked copy of a process whose Qt threads are gone
// hangs as soon as it paints.
class Scope {
public:
    explicit Scope(std::uint64_t maxFileBytes);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    std::uint64_t previous_ = 0;
    void (*previousHandler_)(int) = nullptr;
};

// Lets the process (a death test's child) take only extraBytes of memory
// beyond what it holds now, so that a reader that would allocate by a size
// a file claims fails instead of swapping.
void limitMemoryTo(std::uint64_t extraBytes);

// The names of the entries of a folder, sorted, hidden ones included: what a
// failed write must leave behind.
std::vector<std::string> namesIn(const std::string& folder);

} // namespace FileSizeLimit
