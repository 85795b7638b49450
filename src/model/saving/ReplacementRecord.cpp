#include "model/saving/ReplacementRecord.h"

#include "model/saving/FileReplacement.h"
#include "model/saving/ReplacementCalls.h"
#include "model/saving/ReplacementNames.h"
#include "model/saving/ReplacementProofs.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplacement {

namespace {

constexpr std::string_view FilesFolder = "saves";
constexpr std::string_view TokenHeading = "fieldora-save-token 1\n";
constexpr std::size_t NameBytes = 16;
constexpr std::size_t SecretBytes = 32;
constexpr std::string_view ToldFile = "told";
constexpr std::string_view ToldHeading = "fieldora-told 1\n";
constexpr std::size_t MostTold = 500;
// Far more than a token or the list of what was told takes.
constexpr std::size_t MostRecordBytes = std::size_t(64) * 1024;

std::string& folderSetting()
{
    static std::string folder;
    return folder;
}

bool isHex(std::string_view s, std::size_t digits)
{
    return s.size() == digits &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A folder of the user's that only the user may enter, made where it is
// missing; false where it cannot be had (another user's, a link, a file).
bool privateFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno == ENOENT) {
        // The settings folder itself is made on the program's first save of
        // its settings, which may come later.
        if (::mkdir(folderOf(folder).c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        ::mkdir(folder.c_str(), 0700);
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

// The bytes of one of the record's files, when it is a plain file of the
// user's of a size the record writes.
std::optional<std::string> readPrivate(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        st.st_size <= static_cast<off_t>(MostRecordBytes)) {
        std::string text(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t have = 0;
        while (have < text.size()) {
            const ssize_t n = ::read(fd, text.data() + have, text.size() - have);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            have += static_cast<std::size_t>(n);
        }
        if (have == text.size())
            bytes = std::move(text);
    }
    ::close(fd);
    return bytes;
}

// Writes the file at path, readable by the user alone, through the replacing
// writer; bytes() is asked once the file's lock is held, so that what it
// reads of the old file no other instance changes meanwhile.
bool writePrivate(const std::string& path, const std::function<std::string()>& bytes)
{
    const Temporary file = createBeside(path);
    if (file.fd < 0)
        return false;
    const std::string text = bytes();
    errno = 0;
    if (calls::fchmod(file.fd, 0600) != 0 || !writeAll(file.fd, text.data(), text.size())) {
        ::close(file.fd);
        removeTemporary(file.path);
        return false;
    }
    if (!syncAndClose(file.fd)) {
        removeTemporary(file.path);
        return false;
    }
    return replaceAll({{file.path, path}});
}

std::string tokenPath(const std::string& name)
{
    return inFolder(recordFiles(), name);
}

// Where a journal is, told the same however its folder was named.
std::string placeOf(const std::string& journalPath)
{
    const std::string folder = folderOf(journalPath);
    char* real = ::realpath(folder.c_str(), nullptr);
    std::string named = inFolder(real ? std::string(real) : folder, fileNameOf(journalPath));
    std::free(real);
    return named;
}

// A token's file: its heading, its secret and the place of its journal.
struct TokenFile {
    std::string secret;
    std::string place;
};

std::optional<TokenFile> readToken(const std::string& name)
{
    // The name comes from a journal: only a name of the record's own form
    // becomes a path.
    if (recordFiles().empty() || !isHex(name, 2 * NameBytes))
        return std::nullopt;
    const std::optional<std::string> text = readPrivate(tokenPath(name));
    const std::size_t secretEnd = TokenHeading.size() + 2 * SecretBytes;
    if (!text || text->size() <= secretEnd || text->substr(0, TokenHeading.size()) != TokenHeading ||
        (*text)[secretEnd] != '\n')
        return std::nullopt;
    TokenFile token{text->substr(TokenHeading.size(), 2 * SecretBytes), text->substr(secretEnd + 1)};
    if (!isHex(token.secret, 2 * SecretBytes))
        return std::nullopt;
    return token;
}

std::vector<std::string> toldKeys()
{
    std::vector<std::string> keys;
    const std::string files = recordFiles();
    if (files.empty())
        return keys;
    const std::optional<std::string> text = readPrivate(inFolder(files, std::string(ToldFile)));
    if (!text || text->substr(0, ToldHeading.size()) != ToldHeading)
        return keys;
    std::string_view rest = std::string_view(*text).substr(ToldHeading.size());
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos)
            break;
        if (isHex(rest.substr(0, end), HashDigits))
            keys.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    return keys;
}

} // namespace

void setRecordFolder(std::string folder)
{
    folderSetting() = std::move(folder);
}

std::string recordFiles()
{
    return folderSetting().empty() ? std::string() : inFolder(folderSetting(), std::string(FilesFolder));
}

std::optional<SaveToken> recordToken(const std::string& journalPath)
{
    const std::string files = recordFiles();
    if (files.empty() || !privateFolder(files))
        return std::nullopt;
    SaveToken token{randomHex(NameBytes), randomHex(SecretBytes)};
    if (token.name.empty() || token.secret.empty())
        return std::nullopt;
    const std::string text = std::string(TokenHeading) + token.secret + "\n" + placeOf(journalPath);
    // The replacement syncs the file and then the folder: the token stands
    // on the disk before its name goes into a journal.
    if (!writePrivate(tokenPath(token.name), [&] { return std::string(text); }))
        return std::nullopt;
    return token;
}

std::optional<std::string> recordedSecret(const std::string& name)
{
    const std::optional<TokenFile> token = readToken(name);
    return token ? std::optional<std::string>(token->secret) : std::nullopt;
}

void forgetToken(const std::string& name, const std::string& journalPath)
{
    // A token whose forgetting a power cut loses, or that a copy of the
    // journal's folder ended, names a journal that ended: nothing obeys it
    // but a copy of that journal, sealed by the save itself.
    const std::optional<TokenFile> token = readToken(name);
    if (token && token->place == placeOf(journalPath))
        calls::unlink(tokenPath(name).c_str());
}

bool toldBefore(const std::string& key)
{
    const std::vector<std::string> keys = toldKeys();
    return std::find(keys.begin(), keys.end(), hashOfText(key)) != keys.end();
}

void rememberTold(const std::vector<std::string>& told)
{
    const std::string files = recordFiles();
    if (told.empty() || files.empty() || !privateFolder(files))
        return;
    writePrivate(inFolder(files, std::string(ToldFile)), [&] {
        std::vector<std::string> keys = toldKeys();
        for (const std::string& key : told) {
            const std::string hashed = hashOfText(key);
            if (std::find(keys.begin(), keys.end(), hashed) == keys.end())
                keys.push_back(hashed);
        }
        if (keys.size() > MostTold)
            keys.erase(keys.begin(), keys.end() - MostTold);
        std::string text(ToldHeading);
        for (const std::string& key : keys)
            text += key + '\n';
        return text;
    });
}

} // namespace FileReplacement
