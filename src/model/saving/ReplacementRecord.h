#pragma once

// The user's own record of the saves of sets under way, kept in a folder only
// the user may read, and of the journals already told as left. A set's save
// records a fresh token there, on the disk, before the journal that carries
// its name can matter, and forgets it once that journal ended where it was
// written; the start forgets the tokens of saves that ended without a journal
// (stopped between the two) or whose journal is gone. A journal is obeyed
// only while its token stands in the record and its seal was made with the
// token's secret, and it acts freely only in the folder the token names
// (README.md beside this file, rules 1, 2, 10 and 11). The record's files are
// written by the replacing writer, so that a kill at any step leaves a token
// recorded whole or not at all.
//
// The record lives in saves/ of the settings folder, and where that cannot
// keep a token (not writable, full, another user's, a link, a disk without
// owners), in saves/ of a spare folder only the user may enter (the runtime
// folder the desktop gives each user), checked as the first is. Without
// either (a tool, a test that names none) no token is recorded: a set's save
// still works and says once that an interruption of it cannot be undone, and
// a journal it leaves is told, not obeyed.

#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace FileReplacement {

// The folder the record lives in (the window's settings folder), and the
// spare one; "" for none.
void setRecordFolder(std::string folder);
void setSpareRecordFolder(std::string folder);
// The folder of the settings record's own files, "" when there is none.
std::string recordFiles();
// The folders of both records' own files that are named.
std::vector<std::string> recordFileFolders();

struct SaveToken {
    std::string name;   // written into the journal, hexadecimal
    std::string secret; // never leaves the record
};

// A fresh token for the journal to be written at journalPath, on the disk
// before it answers, in the first record that can keep one; nothing when
// none can, and why in why (when given).
std::optional<SaveToken> recordToken(const std::string& journalPath, std::error_code* why = nullptr);

// What the record says of a journal's token: kept, with its secret and
// whether the journal is at the place its save wrote it; not kept; or the
// record cannot tell (one of its folders cannot be read).
struct TokenLookup {
    enum class Found { No, Yes, CannotTell };
    Found found = Found::No;
    std::string secret;
    bool home = false;
};
TokenLookup lookUpToken(const std::string& name, const std::string& journalPath);
// Forgets a token once its journal ended at journalPath, when that is where
// the token's journal was written.
void forgetToken(const std::string& name, const std::string& journalPath);
// Forgets every token whose journal is gone from the folder it was written
// in and whose save no longer runs.
void forgetEndedTokens();

// What was told once of journals that cannot be obeyed, remembered across
// starts: whether key was, and keys to remember (the oldest are forgotten
// first, at worst to be told once more).
bool toldBefore(const std::string& key);
void rememberTold(const std::vector<std::string>& keys);

} // namespace FileReplacement
