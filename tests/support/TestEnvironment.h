#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace TestEnvironment {

// Points HOME and the XDG folders at a fresh temporary folder, so that no test
// reads or writes the real user's settings, and gives the saves the record
// of their journals there. Called once by the test mains.
void isolateUserFolders();

// The temporary folder made by isolateUserFolders().
const std::filesystem::path& homeFolder();

// A new empty folder below the temporary home, for one test's files.
std::filesystem::path makeTempFolder(const std::string& hint);

// Writes bytes to a file, creating the folders on the way.
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// Every byte of a file; "" for a file that is not there.
std::string readFile(const std::filesystem::path& path);

// A 64-bit FNV-1a digest of the bytes, for files too large to keep in a
// test: equal bytes give equal digests, and one changed byte changes it.
std::uint64_t digest(const std::string& bytes);

// The name of the user the tests run as, as the system's user list gives it.
std::string userName();

} // namespace TestEnvironment
