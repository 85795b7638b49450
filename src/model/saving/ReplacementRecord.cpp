#include "model/saving/ReplacementRecord.h"

#include "model/saving/FileReplacement.h"
#include "model/saving/ReplacementCalls.h"
#include "model/saving/ReplacementJournal.h"
#include "model/saving/ReplacementNames.h"
#include "model/saving/ReplacementProcess.h"
#include "model/saving/ReplacementProofs.h"

#include <algorithm>
#include <array>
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
constexpr std::string_view TokenHeading = "fieldora-save-token 2\n";
// A token of the version before it named its save's process.
constexpr std::string_view ProcesslessTokenHeading = "fieldora-save-token 1\n";
constexpr std::size_t NameBytes = 16;
constexpr std::size_t SecretBytes = 32;
constexpr std::string_view ToldFile = "told";
constexpr std::string_view ToldHeading = "fieldora-told 1\n";
constexpr std::size_t MostTold = 500;
// Far more than a token or the list of what was told takes.
constexpr std::size_t MostRecordBytes = std::size_t(64) * 1024;

// The settings record and the spare one.
std::array<std::string, 2>& folderSettings()
{
    static std::array<std::string, 2> folders;
    return folders;
}

bool isHex(std::string_view s, std::size_t digits)
{
    return s.size() == digits &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A folder of the user's that only the user may enter, not a link.
bool isPrivate(const std::string& folder)
{
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// The same, made where it is missing; the system's reason where it cannot
// be had (another user's, a link, a file, a disk that keeps no owners).
std::error_code privateFolder(const std::string& folder)
{
    errno = 0;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno == ENOENT) {
        // The settings folder itself is made on the program's first save of
        // its settings, which may come later.
        if (::mkdir(folderOf(folder).c_str(), 0700) != 0 && errno != EEXIST)
            return systemError();
        ::mkdir(folder.c_str(), 0700);
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return systemError();
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return std::make_error_code(std::errc::permission_denied);
    if ((st.st_mode & 077) != 0 && (::chmod(folder.c_str(), 0700) != 0 || !isPrivate(folder)))
        return std::make_error_code(std::errc::permission_denied);
    return {};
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
std::error_code writePrivate(const std::string& path, const std::function<std::string()>& bytes)
{
    const Temporary file = createBeside(path);
    if (file.fd < 0)
        return file.error;
    const std::string text = bytes();
    errno = 0;
    if (calls::fchmod(file.fd, 0600) != 0 || !writeAll(file.fd, text.data(), text.size())) {
        const std::error_code error = systemError();
        ::close(file.fd);
        removeTemporary(file.path);
        return error;
    }
    if (!syncAndClose(file.fd)) {
        const std::error_code error = systemError();
        removeTemporary(file.path);
        return error;
    }
    Refusal refusal;
    return replaceAll({{file.path, path}}, &refusal) ? std::error_code() : refusal.error;
}

std::string filesOf(const std::string& folder)
{
    return folder.empty() ? std::string() : inFolder(folder, std::string(FilesFolder));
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

// A token's file: its heading, its secret, the process of its save and the
// place of its journal.
struct TokenFile {
    std::string secret;
    std::optional<ProcessIdentity> saver; // none in a token of the version before
    std::string place;
};

std::optional<TokenFile> readToken(const std::string& files, const std::string& name)
{
    // The name comes from a journal: only a name of the record's own form
    // becomes a path.
    if (files.empty() || !isHex(name, 2 * NameBytes))
        return std::nullopt;
    const std::optional<std::string> text = readPrivate(inFolder(files, name));
    if (!text)
        return std::nullopt;
    const bool named = text->starts_with(TokenHeading);
    if (!named && !text->starts_with(ProcesslessTokenHeading))
        return std::nullopt;
    std::string_view rest = std::string_view(*text).substr(TokenHeading.size());
    TokenFile token;
    auto line = [&](std::string& into) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos)
            return false;
        into.assign(rest.substr(0, end));
        rest.remove_prefix(end + 1);
        return true;
    };
    std::string saver;
    if (!line(token.secret) || !isHex(token.secret, 2 * SecretBytes) || (named && !line(saver)))
        return std::nullopt;
    if (named && !(token.saver = identityFromText(saver)))
        return std::nullopt;
    token.place.assign(rest);
    return token;
}

// What can be told of one record's folder: holding no token yet, to be
// read, or not to be trusted.
enum class Place { Missing, Readable, Unusable };

Place placeState(const std::string& files)
{
    struct stat st {};
    if (::lstat(files.c_str(), &st) != 0)
        return errno == ENOENT ? Place::Missing : Place::Unusable;
    return isPrivate(files) ? Place::Readable : Place::Unusable;
}

std::vector<std::string> toldKeys()
{
    std::vector<std::string> keys;
    for (const std::string& files : recordFileFolders()) {
        const std::optional<std::string> text = readPrivate(inFolder(files, std::string(ToldFile)));
        if (!text || !text->starts_with(ToldHeading))
            continue;
        std::string_view rest = std::string_view(*text).substr(ToldHeading.size());
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            if (end == std::string_view::npos)
                break;
            if (isHex(rest.substr(0, end), HashDigits))
                keys.emplace_back(rest.substr(0, end));
            rest.remove_prefix(end + 1);
        }
    }
    return keys;
}

// Whether the save that recorded a token may still be under way.
bool mayStillRun(const TokenFile& token)
{
    return token.saver && (*token.saver == currentProcess() || runsElsewhere(*token.saver));
}

} // namespace

void setRecordFolder(std::string folder)
{
    folderSettings()[0] = std::move(folder);
}

void setSpareRecordFolder(std::string folder)
{
    folderSettings()[1] = std::move(folder);
}

std::string recordFiles()
{
    return filesOf(folderSettings()[0]);
}

std::vector<std::string> recordFileFolders()
{
    std::vector<std::string> folders;
    for (const std::string& folder : folderSettings())
        if (!folder.empty())
            folders.push_back(filesOf(folder));
    return folders;
}

std::optional<SaveToken> recordToken(const std::string& journalPath, std::error_code* why)
{
    std::error_code reason = std::make_error_code(std::errc::no_such_file_or_directory);
    const std::string text = identityText(currentProcess()) + "\n" + placeOf(journalPath);
    for (const std::string& files : recordFileFolders()) {
        if ((reason = privateFolder(files)))
            continue;
        SaveToken token{randomHex(NameBytes), randomHex(SecretBytes)};
        if (token.name.empty() || token.secret.empty()) {
            reason = std::make_error_code(std::errc::io_error);
            break;
        }
        // The replacement syncs the file and then the folder: the token
        // stands on the disk before its name goes into a journal.
        if (!(reason = writePrivate(inFolder(files, token.name),
                                    [&] { return std::string(TokenHeading) + token.secret + "\n" + text; })))
            return token;
    }
    if (why)
        *why = reason;
    return std::nullopt;
}

TokenLookup lookUpToken(const std::string& name, const std::string& journalPath)
{
    TokenLookup lookup;
    const std::vector<std::string> folders = recordFileFolders();
    if (folders.empty())
        lookup.found = TokenLookup::Found::CannotTell;
    for (const std::string& files : folders) {
        const Place state = placeState(files);
        if (state == Place::Unusable)
            lookup.found = TokenLookup::Found::CannotTell;
        if (state != Place::Readable)
            continue;
        if (const std::optional<TokenFile> token = readToken(files, name)) {
            lookup.found = TokenLookup::Found::Yes;
            lookup.secret = token->secret;
            lookup.home = token->place == placeOf(journalPath);
            return lookup;
        }
    }
    return lookup;
}

void forgetToken(const std::string& name, const std::string& journalPath)
{
    // A token whose forgetting a power cut loses, or that a copy of the
    // journal's folder ended, names a journal that ended: nothing obeys it
    // but a copy of that journal, sealed by the save itself.
    for (const std::string& files : recordFileFolders()) {
        const std::optional<TokenFile> token = readToken(files, name);
        if (token && token->place == placeOf(journalPath))
            calls::unlink(inFolder(files, name).c_str());
    }
}

void forgetEndedTokens()
{
    for (const std::string& files : recordFileFolders()) {
        if (placeState(files) != Place::Readable)
            continue;
        for (const std::string& name : entriesOf(files)) {
            const std::optional<TokenFile> token = readToken(files, name);
            if (!token || mayStillRun(*token))
                continue;
            // A folder that is not there (a medium not put in) may still
            // hold the journal.
            struct stat st {};
            if (::stat(folderOf(token->place).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                ::lstat(token->place.c_str(), &st) != 0 && errno == ENOENT)
                calls::unlink(inFolder(files, name).c_str());
        }
    }
}

bool toldBefore(const std::string& key)
{
    const std::vector<std::string> keys = toldKeys();
    return std::find(keys.begin(), keys.end(), hashOfText(key)) != keys.end();
}

void rememberTold(const std::vector<std::string>& told)
{
    if (told.empty())
        return;
    for (const std::string& files : recordFileFolders()) {
        if (privateFolder(files))
            continue;
        const std::error_code error = writePrivate(inFolder(files, std::string(ToldFile)), [&] {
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
        if (!error)
            return;
    }
}

} // namespace FileReplacement
