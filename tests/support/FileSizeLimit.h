#pragma once

// Makes a write fail for real, as on a disk that is full: the work runs in a
// child process in which no file may grow beyond a number of bytes, so the
// write that crosses it fails with EFBIG (SIGXFSZ is ignored there, as it
// would otherwise end the child).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace FileSizeLimit {

// Forks, limits the child's file size to maxFileBytes, runs work there and
// answers its return value (0 to 255), or -1 when the child died. Nothing the
// child does, apart from what it writes to the disk, reaches the caller; in a
// test, report what happened through the return value.
int runLimited(std::uint64_t maxFileBytes, const std::function<int()>& work);

// The names of the entries of a folder, sorted, hidden ones included: what a
// failed write must leave behind.
std::vector<std::string> namesIn(const std::string& folder);

} // namespace FileSizeLimit
