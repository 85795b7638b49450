#include "model/saving/ReplacementJournal.h"

#include "model/saving/ReplacementCalls.h"
#include "model/saving/ReplacementNames.h"
#include "model/saving/ReplacementRecord.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <set>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplacement {

namespace {

// The program's sets have two or three members, and a journal of the most
// members with the longest names stays well within these.
constexpr std::size_t MaxMembers = 16;
constexpr std::size_t MaxJournalBytes = 16384;
constexpr int NameAttempts = 100;
constexpr std::string_view Heading = "fieldora-journal 4\n";
// The journals of the version before the old files' proofs, obeyed alike.
constexpr std::string_view WithoutOldProofsHeading = "fieldora-journal 3\n";
// The journals of the versions before the token, read for the telling only.
constexpr std::string_view TokenlessHeading = "fieldora-journal 2\n";
constexpr std::string_view Ending = "end\n";

// A field as its length, a blank, its bytes and a line end: names may hold
// any byte but "/" and NUL, line ends and blanks included.
void putField(std::string& out, std::string_view field)
{
    out += std::to_string(field.size());
    out += ' ';
    out += field;
    out += '\n';
}

bool takeField(std::string_view& in, std::string& field)
{
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(in.data(), in.data() + in.size(), length);
    if (error != std::errc() || end == in.data())
        return false;
    in.remove_prefix(static_cast<std::size_t>(end - in.data()));
    // The blank, the bytes and the line end, counted without overflow.
    if (in.empty() || in.front() != ' ' || length > in.size() || in.size() - length < 2 || in[length + 1] != '\n')
        return false;
    field.assign(in.substr(1, length));
    in.remove_prefix(length + 2);
    return true;
}

bool takeNumber(std::string_view& in, std::int64_t& value)
{
    const auto [end, error] = std::from_chars(in.data(), in.data() + in.size(), value);
    if (error != std::errc() || end == in.data())
        return false;
    in.remove_prefix(static_cast<std::size_t>(end - in.data()));
    return true;
}

std::string proofText(const FileProof& p)
{
    return std::to_string(p.size) + ' ' + p.hash;
}

bool isHexDigits(std::string_view s, std::size_t digits)
{
    return s.size() == digits &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool parseProof(std::string_view text, FileProof& p)
{
    if (!takeNumber(text, p.size) || p.size < 0 || text.empty() || text.front() != ' ')
        return false;
    text.remove_prefix(1);
    if (!isHexDigits(text, HashDigits))
        return false;
    p.hash.assign(text);
    return true;
}

// The stamp of a journal of the versions before the token: its size, seconds
// and nanoseconds, read only to be told.
bool parseOldStamp(std::string_view text)
{
    std::int64_t value = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (text.empty() || text.front() != ' ')
                return false;
            text.remove_prefix(1);
        }
        if (!takeNumber(text, value))
            return false;
    }
    return text.empty();
}

constexpr std::string_view wayText(Journal::Way way)
{
    switch (way) {
    case Journal::Way::Back: return "back";
    case Journal::Way::Forward: return "forward";
    case Journal::Way::Undecided: break;
    }
    return "undecided";
}

bool parseWay(std::string_view text, Journal::Way& way)
{
    for (Journal::Way w : {Journal::Way::Undecided, Journal::Way::Back, Journal::Way::Forward})
        if (text == wayText(w)) {
            way = w;
            return true;
        }
    return false;
}

// A name of a folder entry, no path.
bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Whether name is the hidden name of the given kind that belongs to target.
bool isOwnHiddenName(const std::string& name, Leftover::Kind kind, const std::string& target)
{
    if (!isPlainName(name))
        return false;
    const std::optional<Leftover> leftover = leftoverOf(name);
    return leftover && leftover->kind == kind && leftover->key == keyOf(target);
}

// The text of a journal up to its seal: the token's name, the writer, the
// way and the members by their names alone, all in the journal's folder,
// with the proofs of their new and old files.
std::string sealedPart(const Journal& journal)
{
    std::string text(Heading);
    putField(text, journal.token);
    putField(text, identityText(journal.writer));
    putField(text, wayText(journal.way));
    putField(text, std::to_string(journal.members.size()));
    for (const JournalMember& m : journal.members) {
        putField(text, fileNameOf(m.target));
        putField(text, fileNameOf(m.temporary));
        putField(text, m.aside.empty() ? std::string() : fileNameOf(m.aside));
        putField(text, proofText(m.made));
        putField(text, m.old ? proofText(*m.old) : std::string());
    }
    return text;
}

// The text of a journal, as written: sealed with its secret.
std::string journalText(const Journal& journal)
{
    std::string text = sealedPart(journal);
    putField(text, sealOf(journal.secret, text));
    text += Ending;
    return text;
}

// What a journal's text holds, before anything of it is trusted.
struct ParsedJournal {
    Journal journal;
    bool tokenless = false;  // a journal of an older version
    std::string_view sealed; // the text the seal is of
    std::string seal;
};

std::error_code parseText(std::string_view text, ParsedJournal& parsed)
{
    const std::error_code damaged = ReplacementError::JournalDamaged;
    std::string_view rest = text;
    Journal& journal = parsed.journal;
    std::string field;
    bool oldProofs = false;
    const bool current = rest.substr(0, Heading.size()) == Heading;
    if (current || rest.substr(0, WithoutOldProofsHeading.size()) == WithoutOldProofsHeading) {
        oldProofs = current;
        rest.remove_prefix(current ? Heading.size() : WithoutOldProofsHeading.size());
        if (!takeField(rest, journal.token) || !takeField(rest, field))
            return damaged;
        const std::optional<ProcessIdentity> writer = identityFromText(field);
        if (!writer)
            return damaged;
        journal.writer = *writer;
    } else if (rest.substr(0, TokenlessHeading.size()) == TokenlessHeading) {
        rest.remove_prefix(TokenlessHeading.size());
        parsed.tokenless = true;
    } else {
        return damaged;
    }
    if (!takeField(rest, field) || !parseWay(field, journal.way))
        return damaged;
    std::size_t count = 0;
    if (!takeField(rest, field) ||
        std::from_chars(field.data(), field.data() + field.size(), count).ec != std::errc() || count > MaxMembers)
        return damaged;
    for (std::size_t i = 0; i < count; ++i) {
        JournalMember m;
        if (!takeField(rest, m.target) || !takeField(rest, m.temporary) || !takeField(rest, m.aside) ||
            !takeField(rest, field) || !(parsed.tokenless ? parseOldStamp(field) : parseProof(field, m.made)))
            return damaged;
        if (oldProofs) {
            if (!takeField(rest, field))
                return damaged;
            // An old file's proof only for a member that had one (which the
            // save may not have been able to read).
            if (!field.empty() && (m.aside.empty() || !parseProof(field, m.old.emplace())))
                return damaged;
        }
        journal.members.push_back(std::move(m));
    }
    parsed.sealed = text.substr(0, text.size() - rest.size());
    if (!parsed.tokenless && !takeField(rest, parsed.seal))
        return damaged;
    if (rest != Ending)
        return damaged;
    return {};
}

// The members of a journal's text, or why it is none the program obeys: the
// journal to obey in read.journal, else the reason in read.left and, for a
// journal of the program's form, what it names in read.seen.
void parseJournal(std::string_view text, const std::string& journalPath, JournalRead& read)
{
    ParsedJournal parsed;
    if ((read.left = parseText(text, parsed)))
        return;
    std::vector<JournalMember>& members = parsed.journal.members;

    // Only the set whose first member gave the journal its name, with the
    // members' own hidden names, in this folder.
    const std::error_code others = ReplacementError::JournalNamesOthers;
    const std::optional<Leftover> own = leftoverOf(fileNameOf(journalPath));
    read.left = others;
    if (members.size() < 2 || !own || own->kind != Leftover::Kind::Journal)
        return;
    std::set<std::string> targets;
    for (const JournalMember& m : members) {
        if (!isPlainName(m.target) || !targets.insert(m.target).second ||
            !isOwnHiddenName(m.temporary, Leftover::Kind::New, m.target) ||
            (!m.aside.empty() && !isOwnHiddenName(m.aside, Leftover::Kind::Old, m.target)))
            return;
    }
    if (keyOf(members.front().target) != own->key)
        return;
    const std::string folder = folderOf(journalPath);
    for (JournalMember& m : members) {
        m.target = inFolder(folder, m.target);
        m.temporary = inFolder(folder, m.temporary);
        if (!m.aside.empty())
            m.aside = inFolder(folder, m.aside);
    }

    // Obeyed only when one of this user's own saves wrote it: its token is
    // still in the user's record, and the seal is the one its secret makes.
    // A save that could keep no record wrote none, and where the record
    // cannot be read the program cannot tell either.
    const TokenLookup token = parsed.tokenless ? TokenLookup{} : lookUpToken(parsed.journal.token, journalPath);
    if (!parsed.tokenless && (parsed.journal.token.empty() || token.found == TokenLookup::Found::CannotTell))
        read.left = ReplacementError::JournalUnproven;
    else
        read.left = ReplacementError::JournalNotOurs;
    if (token.found != TokenLookup::Found::Yes || !sealHolds(token.secret, parsed.sealed, parsed.seal)) {
        read.seen = std::move(parsed.journal);
        return;
    }
    read.left = {};
    parsed.journal.secret = token.secret;
    parsed.journal.home = token.home;
    read.journal = std::move(parsed.journal);
}

} // namespace

bool holdsNewFile(const JournalMember& m)
{
    return isProvenBy(m.target, m.made);
}

bool newFileWaits(const JournalMember& m)
{
    return isProvenBy(m.temporary, m.made);
}

bool holdsOldFile(const JournalMember& m)
{
    if (m.aside.empty() || !isPlainFile(m.target))
        return false;
    if (m.old && isProvenBy(m.target, *m.old))
        return true;
    return isPlainFile(m.aside) && (sameFile(m.aside, m.target) || sameBytes(m.aside, m.target));
}

bool asideIsOld(const JournalMember& m)
{
    return !m.aside.empty() && m.old && isProvenBy(m.aside, *m.old);
}

std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::error_code writeJournal(const std::string& path, const Journal& journal, bool syncTheFolder)
{
    Journal written = journal;
    written.writer = currentProcess();
    const std::string text = journalText(written);
    // The journal's own temporary, beside the first member so that a stopped
    // save's leftovers go with that name's.
    const std::string& first = journal.members.empty() ? path : journal.members.front().target;
    std::string temporary;
    int fd = -1;
    errno = 0;
    for (int i = 0; i < NameAttempts && fd < 0; ++i) {
        temporary = newFileName(first);
        fd = calls::create(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return systemError();
    if (!writeAll(fd, text.data(), text.size())) {
        const std::error_code error = systemError();
        ::close(fd);
        calls::unlink(temporary.c_str());
        return error;
    }
    errno = 0;
    if (!syncAndClose(fd) || calls::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::error_code error = systemError();
        calls::unlink(temporary.c_str());
        return error;
    }
    if (syncTheFolder)
        syncFolder(folderOf(path));
    return {};
}

JournalRead readJournal(const std::string& path)
{
    JournalRead read;
    // Never follows a link, never waits on a FIFO, never reads more than a
    // journal can hold.
    errno = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        const bool looked = ::lstat(path.c_str(), &st) == 0;
        read.owner = looked ? st.st_uid : ::geteuid();
        if (error == ENOENT)
            read.gone = true;
        else if (error == ELOOP || (looked && !S_ISREG(st.st_mode)))
            read.left = ReplacementError::JournalNotAFile;
        else if (looked && st.st_uid != ::geteuid())
            read.left = ReplacementError::JournalForeign;
        else
            read.left = {error != 0 ? error : EIO, std::generic_category()};
        return read;
    }
    struct stat st {};
    std::string text;
    // Another user's journal is never obeyed; where it may be read, what it
    // names is seen all the same.
    bool foreign = false;
    if (::fstat(fd, &st) != 0) {
        read.left = systemError();
        read.owner = ::geteuid();
    } else {
        read.owner = st.st_uid;
        foreign = st.st_uid != ::geteuid();
        if (!S_ISREG(st.st_mode))
            read.left = ReplacementError::JournalNotAFile;
        else if (st.st_size > static_cast<off_t>(MaxJournalBytes))
            read.left = ReplacementError::JournalTooLarge;
    }
    if (!read.left) {
        text.resize(MaxJournalBytes + 1);
        std::size_t have = 0;
        while (have < text.size()) {
            const ssize_t n = ::read(fd, text.data() + have, text.size() - have);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                read.left = systemError();
            if (n <= 0)
                break;
            have += static_cast<std::size_t>(n);
        }
        text.resize(have);
        if (!read.left && have > MaxJournalBytes)
            read.left = ReplacementError::JournalTooLarge;
    }
    ::close(fd);
    if (read.left)
        return read;
    parseJournal(text, path, read);
    if (foreign) {
        if (read.journal)
            read.seen = std::move(read.journal);
        read.journal.reset();
        read.left = ReplacementError::JournalForeign;
    }
    return read;
}

} // namespace FileReplacement
