#pragma once

// What tells a recovery that a name still holds the very file a save made,
// and that a journal is one of this user's own saves wrote.
//
// A file is known by its size and a hash of its bytes, worked out as the
// save writes its temporary: unlike its modification time or its place on
// the disk, both survive a copy of the folder (cp -r, tar, zip, a file
// manager, a medium that keeps whole seconds). The hash is of the file's
// head (its first HeadBytes, where writers fill in a header once the rest
// is written) followed by the hash of the rest, so that the rest is counted
// as it is written and only the head is read again. The hash tells files
// apart that a save and its user made, not files made to match one: what
// keeps those out is the journal's seal, a keyed code over the journal's
// text made with a secret that only the user's own record keeps
// (ReplacementRecord.h), so that no one who can write the folder, or read
// the journal, can write one the program obeys.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace FileReplacement {

struct FileProof {
    std::int64_t size = 0;
    std::string hash; // hexadecimal, HashDigits long
    bool operator==(const FileProof&) const = default;
};

constexpr std::size_t HashDigits = 32;
constexpr std::int64_t HeadBytes = 4096;

// The proof of the plain file at path (a link is not followed, a FIFO not
// waited on); nothing when there is none or it cannot be read.
std::optional<FileProof> proofOf(const std::string& path);
// The proof of an open file, read from its start; nothing when it is no
// plain file or cannot be read.
std::optional<FileProof> proofOfOpen(int fd);
// Whether the plain file at path is the one the proof tells; its size is
// looked at first, so that another file is told apart without reading it.
bool isProvenBy(const std::string& path, const FileProof& proof);

// The hash of a text, in the same hexadecimal digits.
std::string hashOfText(std::string_view text);

// The proof of a file worked out from its bytes as they are written, in
// order past the head; a write that counts again what was counted past the
// head, or leaves a gap there, leaves none (the file is then read whole).
class ProofWhileWritten {
public:
    ProofWhileWritten();
    ~ProofWhileWritten();
    ProofWhileWritten(const ProofWhileWritten&) = delete;
    ProofWhileWritten& operator=(const ProofWhileWritten&) = delete;

    // size bytes written at offset.
    void wrote(std::int64_t offset, const void* data, std::size_t size);
    // The proof of the file open at fd, as written, its head read again.
    std::optional<FileProof> finish(int fd);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The proof of the file a new member of a set is to replace, begun as soon
// as its temporary is made and worked out on a thread of its own while the
// new file is written, so that the save waits for it only at its
// replacement; oldFileProof gives it back, worked out again where the file
// under target changed meanwhile (or none was begun), and forgets it.
void proveOldFile(const std::string& temporary, const std::string& target);
std::optional<FileProof> oldFileProof(const std::string& temporary, const std::string& target);
void forgetOldFileProof(const std::string& temporary);
// A set's member placed under target with its proof: while it stands there
// as it was, a later save of the set takes that proof as its old file's
// without reading it.
void rememberPlacedFile(const std::string& target, const FileProof& proof);

// The proof worked out for the file open at fd, whose name is path, kept for
// the replacement that names that file; rememberedProof gives it back (and
// forgets it) while the file under path is still that one, unchanged.
void rememberProof(const std::string& path, int fd, const FileProof& proof);
std::optional<FileProof> rememberedProof(const std::string& path);
void forgetProof(const std::string& path);

// Whether the two names hold plain files of the same bytes (one file under
// two names, or a copy).
bool sameBytes(const std::string& a, const std::string& b);

// The seal of a journal's text under a secret: hexadecimal, SealDigits long.
constexpr std::size_t SealDigits = 64;
std::string sealOf(std::string_view secret, std::string_view text);
// Whether seal is the text's under the secret, compared in a time that does
// not tell how much of it was right.
bool sealHolds(std::string_view secret, std::string_view text, std::string_view seal);

// Random bytes of the system's generator as hexadecimal, twice as many
// digits as bytes; "" when the system gave none.
std::string randomHex(std::size_t bytes);

} // namespace FileReplacement
