#pragma once

// The user's own record of the saves of sets under way, kept in a folder only
// the user may read (saves/ in the folder the window names: its settings
// folder), and of the journals already told as left. A set's save records a
// fresh token there, on the disk, before the journal that carries its name
// can matter, and forgets it once that journal ended where it was written
// (a copy of the folder that ends its own leaves the first one its token): a
// journal is obeyed only while its token stands in the record and its seal
// was made with the token's secret. A journal that some other user, an older version of the
// program or anyone able to write the folder left beside the user's files is
// then never obeyed, whatever its form. The record's files are written by the
// replacing writer, so that a kill at any step leaves a token recorded whole
// or not at all.
//
// Without a folder (a tool, a test that names none) no token is recorded: a
// set's save still works, but a journal a stopped save left is not obeyed.

#include <optional>
#include <string>
#include <vector>

namespace FileReplacement {

// The folder the record lives in (the window's settings folder); "" for none.
void setRecordFolder(std::string folder);
// The folder of the record's own files, "" when there is none.
std::string recordFiles();

struct SaveToken {
    std::string name;   // written into the journal, hexadecimal
    std::string secret; // never leaves the record
};

// A fresh token for the journal to be written at journalPath, on the disk
// before it answers; nothing when no record can keep one (the save goes on
// without).
std::optional<SaveToken> recordToken(const std::string& journalPath);
// The secret of the token of that name while the record keeps it.
std::optional<std::string> recordedSecret(const std::string& name);
// Forgets a token once its journal ended at journalPath, when that is where
// the token's journal was written.
void forgetToken(const std::string& name, const std::string& journalPath);

// What was told once of journals that cannot be obeyed, remembered across
// starts: whether key was, and keys to remember (the oldest are forgotten
// first, at worst to be told once more).
bool toldBefore(const std::string& key);
void rememberTold(const std::vector<std::string>& keys);

} // namespace FileReplacement
