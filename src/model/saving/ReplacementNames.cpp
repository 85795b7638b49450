/*
 * Builds the names of the hidden files that stand beside a user's file, and reads them back from a
 * folder's entries. A builder cuts the target's name to a key, adds a random part (a lock gets
 * none) and a suffix, and joins the result to the target's folder; leftoverOf takes such a name
 * apart into kind and key. Both directions rest on the same suffixes and random length, so files
 * already on the disk are recognised only while these stay as they are.
 */
#include "model/saving/ReplacementNames.h"

#include <array>
#include <cstdint>
#include <random>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace FileReplacement {

namespace {

constexpr std::string_view NewSuffix = ".fieldora-new";
constexpr std::string_view OldSuffix = ".fieldora-old";
// KeyRoom counts on this being the longest suffix: 17 bytes against 13 and 14 for the others. That
// leaves a key 255 - 1 - 9 - 17 = 228 bytes; a longer suffix would have to take its place there.
constexpr std::string_view JournalSuffix = ".fieldora-journal";
constexpr std::string_view LockSuffix = ".fieldora-lock";
constexpr std::size_t RandomLength = 8;
// The leading dot, the random part with its dot, and the longest suffix.
constexpr std::size_t KeyRoom = NameMax - 1 - (RandomLength + 1) - JournalSuffix.size();
constexpr std::size_t HashLength = 16;
// Links that lead on longer than this are a loop, as the system counts them.
constexpr int MaxLinks = 40;

// Depends on the bytes alone, so that every run finds the same lock for the same long name.
// Another calculation would give long names other keys than the files on the disk carry.
std::uint64_t hashOf(std::string_view bytes)
{
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string randomPart()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 engine;
    // A forked copy of the process draws names of its own, not its parent's.
    static pid_t seededFor = 0;
    if (seededFor != ::getpid()) {
        seededFor = ::getpid();
        engine.seed(std::random_device{}());
    }
    // Both ends count: the array is 63 bytes with its closing zero, so 61 is the index of the last
    // letter.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string part(RandomLength, ' ');
    for (char& c : part)
        c = letters[pick(engine)];
    return part;
}

bool endsWith(std::string_view s, std::string_view ending)
{
    return s.size() >= ending.size() && s.substr(s.size() - ending.size()) == ending;
}

bool isRandomPart(std::string_view s)
{
    if (s.size() != RandomLength)
        return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

std::string hidden(const std::string& target, std::string_view middle, std::string_view suffix)
{
    std::string name = "." + keyOf(fileNameOf(target));
    name += middle;
    name += suffix;
    return inFolder(folderOf(target), name);
}

} // namespace

std::string keyOf(const std::string& fileName)
{
    if (fileName.size() <= KeyRoom)
        return fileName;
    static const char digits[] = "0123456789abcdef";
    // The cut starts at 228 - 16 - 1 = 211, so that 211 bytes, the ~ and 16 hash digits fill the
    // room exactly. fileName[cut] is the first byte dropped; moving back over a split character
    // only makes the key shorter.
    std::size_t cut = KeyRoom - HashLength - 1;
    // A name in UTF-8 stays readable: the cut falls between characters.
    while (cut > 0 && (static_cast<unsigned char>(fileName[cut]) & 0xC0) == 0x80)
        --cut;
    std::string key = fileName.substr(0, cut) + "~";
    const std::uint64_t h = hashOf(fileName);
    for (std::size_t i = 0; i < HashLength; ++i)
        key += digits[(h >> (4 * (HashLength - 1 - i))) & 0xF];
    return key;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string inFolder(const std::string& folder, const std::string& name)
{
    // A bare name stays bare: folderOf gives "." for notes.txt, and its lock becomes
    // .notes.txt.fieldora-lock with no ./ before it.
    if (folder.empty() || folder == ".")
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string newFileName(const std::string& target)
{
    return hidden(target, "." + randomPart(), NewSuffix);
}

std::string oldFileName(const std::string& target)
{
    return hidden(target, "." + randomPart(), OldSuffix);
}

std::string journalName(const std::string& target)
{
    return hidden(target, "." + randomPart(), JournalSuffix);
}

std::string lockName(const std::string& target)
{
    return hidden(target, "", LockSuffix);
}

std::string lockNameOfKey(const std::string& folder, const std::string& key)
{
    // The key is used as it stands, already cut to fit, and gives the path lockName gives for a
    // target in that folder. A leftover's removal and a save must meet on one lock.
    return inFolder(folder, "." + key + std::string(LockSuffix));
}

std::optional<Leftover> leftoverOf(const std::string& fileName)
{
    const std::string_view name(fileName);
    if (name.size() < 2 || name[0] != '.')
        return std::nullopt;
    if (endsWith(name, LockSuffix) && name.size() > LockSuffix.size() + 1)
        return Leftover{Leftover::Kind::Lock, std::string(name.substr(1, name.size() - LockSuffix.size() - 1))};
    for (auto [suffix, kind] : {std::pair{NewSuffix, Leftover::Kind::New}, std::pair{OldSuffix, Leftover::Kind::Old},
                                std::pair{JournalSuffix, Leftover::Kind::Journal}}) {
        if (!endsWith(name, suffix))
            continue;
        const std::string_view rest = name.substr(1, name.size() - suffix.size() - 1);
        // In .a.txt.Ab3dE6gH.fieldora-new the rest is a.txt.Ab3dE6gH: 14 characters, the dot at
        // index 5, the key a.txt. The least length of 10 leaves the key at least one byte.
        if (rest.size() >= RandomLength + 2 && rest[rest.size() - RandomLength - 1] == '.' &&
            isRandomPart(rest.substr(rest.size() - RandomLength)))
            return Leftover{kind, std::string(rest.substr(0, rest.size() - RandomLength - 1))};
        if (kind == Leftover::Kind::Journal && !rest.empty())
            return Leftover{kind, std::string(rest)};
        return std::nullopt;
    }
    return std::nullopt;
}

std::string followLinks(const std::string& path)
{
    std::string at = path;
    for (int i = 0; i < MaxLinks; ++i) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return at;
        std::array<char, 4096> buffer{};
        const ssize_t n = ::readlink(at.c_str(), buffer.data(), buffer.size());
        // readlink cuts a long target without an error, so a full buffer may hold only part of it;
        // the link itself is then the answer.
        if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size())
            return at;
        const std::string leadsTo(buffer.data(), static_cast<std::size_t>(n));
        // A relative target counts from the link's own folder, not the working one: /d/a leading
        // to b becomes /d/b.
        at = leadsTo.front() == '/' ? leadsTo : inFolder(folderOf(at), leadsTo);
    }
    return at;
}

} // namespace FileReplacement
