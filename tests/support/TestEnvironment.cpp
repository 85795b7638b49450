/*
 * Gives the test process a throwaway home, so that settings, data and caches found through the
 * environment stay out of the real user's folders. isolateUserFolders has to run first: it fills
 * g_home, which makeTempFolder builds its paths on, and registers the removal of the whole tree at
 * exit. The other functions are small file, hashing and user helpers that don't depend on it.
 */
#include "TestEnvironment.h"

#include "model/saving/ReplacementRecord.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <pwd.h>
#include <unistd.h>

namespace TestEnvironment {

namespace {
std::filesystem::path g_home;
std::atomic<int> g_counter{0};
} // namespace

void isolateUserFolders()
{
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "fieldora-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary home folder");
    g_home = pattern;
    std::filesystem::create_directories(g_home / ".config");
    std::filesystem::create_directories(g_home / ".local/share");
    std::filesystem::create_directories(g_home / ".cache");
    setenv("HOME", g_home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (g_home / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (g_home / ".cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", g_home.c_str(), 1);
    // The record of the saves under way in the settings folder, as the
    // program's window names it, so that a stopped save is recovered.
    FileReplacement::setRecordFolder((g_home / ".config" / "Fieldora").string());
    // Runs on a normal exit only. A forked child that ends with _exit skips it and so leaves the
    // parent's folders in place.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(g_home, ignored);
    });
}

const std::filesystem::path& homeFolder()
{
    return g_home;
}

std::filesystem::path makeTempFolder(const std::string& hint)
{
    // The counter is shared by all hints: "a" then "b" give a-1 and b-2 in a fresh process.
    auto folder = g_home / "tmp" / (hint + "-" + std::to_string(++g_counter));
    std::filesystem::create_directories(folder);
    return folder;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint64_t digest(const std::string& bytes)
{
    std::uint64_t h = 14695981039346656037ull;
    // Read as unsigned, so that bytes from 128 up are not sign-extended into the high bits. The
    // product wraps modulo 2^64.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string userName()
{
    const passwd* entry = ::getpwuid(::geteuid());
    // A user without a passwd entry is named by the number, 1234 as "1234".
    return entry && entry->pw_name ? entry->pw_name : std::to_string(::geteuid());
}

} // namespace TestEnvironment
