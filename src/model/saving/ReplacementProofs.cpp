#include "model/saving/ReplacementProofs.h"

#include "model/numbers/VectorStateReset.h"

#include <nettle/hmac.h>
#include <nettle/memops.h>
#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
// The hashes through the processor's widest vector instructions, chosen as
// the program runs: the same values, three times as fast as the library's
// plain build. Its wide code returns with the vector registers' upper halves
// in use, so that each hash here clears them on its way out
// (VectorStateReset.h).
#include <xxh_x86dispatch.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplacement {

namespace {

// Read in pieces that stay in the processor's cache while they are hashed.
constexpr std::size_t PieceBytes = std::size_t(256) * 1024;

std::string hexOf(const unsigned char* bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

struct StateFree {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

using HashState = std::unique_ptr<XXH3_state_t, StateFree>;

HashState freshState()
{
    HashState state(XXH3_createState());
    if (state && XXH3_128bits_reset(state.get()) != XXH_OK)
        state.reset();
    return state;
}

// The hash of a file: its head, then the hash of its rest.
std::string hashOfFile(std::string_view head, const XXH3_state_t* rest)
{
    const VectorStateReset clean;
    XXH128_canonical_t restHash;
    XXH128_canonicalFromHash(&restHash, XXH3_128bits_digest(rest));
    std::string bytes(head);
    bytes.append(reinterpret_cast<const char*>(restHash.digest), sizeof restHash.digest);
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits(bytes.data(), bytes.size()));
    return hexOf(canonical.digest, sizeof canonical.digest);
}

// A file's identity as it stands: a proof worked out for it holds while it
// is the same file of the same size, not written since.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool operator==(const Identity&) const = default;
};

Identity identityOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, static_cast<std::int64_t>(st.st_mtim.tv_sec),
            static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

struct Remembered {
    FileProof proof;
    Identity identity;
};

// The proofs worked out while the temporaries were written, until their
// replacement; one thread writes and replaces a program's files.
std::map<std::string, Remembered>& remembered()
{
    static std::map<std::string, Remembered> proofs;
    return proofs;
}

// Reads count bytes at offset, short only at the end of the file.
ssize_t readAt(int fd, char* into, std::size_t count, off_t offset)
{
    std::size_t have = 0;
    while (have < count) {
        const ssize_t n = ::pread(fd, into + have, count - have, offset + static_cast<off_t>(have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(have);
}

// A small file is read in one piece of its own size (and one byte more, to
// see its end).
std::size_t pieceFor(const struct stat& st)
{
    return st.st_size < static_cast<off_t>(PieceBytes) ? static_cast<std::size_t>(st.st_size) + 1 : PieceBytes;
}

int openPlain(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

} // namespace

namespace {

// The proof of an open file, read from its start; nothing once stop is set.
std::optional<FileProof> proofOfOpen(int fd, const std::atomic<bool>* stop)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const VectorStateReset clean;
    const HashState state = freshState();
    if (!state)
        return std::nullopt;
    std::string head(static_cast<std::size_t>(HeadBytes), '\0');
    const ssize_t headRead = readAt(fd, head.data(), head.size(), 0);
    if (headRead < 0)
        return std::nullopt;
    head.resize(static_cast<std::size_t>(headRead));
    std::int64_t size = headRead;
    if (headRead == HeadBytes) {
        std::vector<char> piece(pieceFor(st));
        for (;;) {
            if (stop && stop->load(std::memory_order_relaxed))
                return std::nullopt;
            const ssize_t n = readAt(fd, piece.data(), piece.size(), static_cast<off_t>(size));
            if (n < 0)
                return std::nullopt;
            if (n == 0)
                break;
            if (XXH3_128bits_update(state.get(), piece.data(), static_cast<std::size_t>(n)) != XXH_OK)
                return std::nullopt;
            size += n;
        }
    }
    return FileProof{size, hashOfFile(head, state.get())};
}

// The proof of a set member's old file, worked out on a thread of its own.
// Shared with that thread: stop, which the saving thread sets and the job
// reads, and proof, which the job writes and the saving thread reads only
// once it joined the thread.
struct OldFileJob {
    int fd = -1;
    Identity identity; // the old file's when its proof began
    std::atomic<bool> stop{false};
    std::optional<FileProof> proof;
    std::thread thread;

    ~OldFileJob()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        if (fd >= 0)
            ::close(fd);
    }
};

// The saving thread's own, by the temporary of the member.
std::map<std::string, std::unique_ptr<OldFileJob>>& oldFileJobs()
{
    static std::map<std::string, std::unique_ptr<OldFileJob>> jobs;
    return jobs;
}

// The proofs of the members this process's saves placed, the latest last,
// by their names: a save of a set again knows the proofs of its old files
// without reading them while each stands as it was placed. The saving
// thread's own.
struct Placed {
    std::string target;
    Identity identity;
    FileProof proof;
};
constexpr std::size_t MostPlaced = 32;

std::vector<Placed>& placedFiles()
{
    static std::vector<Placed> placed;
    return placed;
}

std::optional<FileProof> placedProof(const std::string& target)
{
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    for (const Placed& p : placedFiles())
        if (p.target == target && p.identity == identityOf(st))
            return p.proof;
    return std::nullopt;
}

} // namespace

std::optional<FileProof> proofOfOpen(int fd)
{
    return proofOfOpen(fd, nullptr);
}

void rememberPlacedFile(const std::string& target, const FileProof& proof)
{
    std::vector<Placed>& placed = placedFiles();
    std::erase_if(placed, [&](const Placed& p) { return p.target == target; });
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (placed.size() >= MostPlaced)
        placed.erase(placed.begin());
    placed.push_back({target, identityOf(st), proof});
}

void proveOldFile(const std::string& temporary, const std::string& target)
{
    if (placedProof(target))
        return;
    auto job = std::make_unique<OldFileJob>();
    job->fd = openPlain(target);
    struct stat st {};
    if (job->fd < 0 || ::fstat(job->fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    job->identity = identityOf(st);
    OldFileJob* running = job.get();
    try {
        job->thread = std::thread([running] { running->proof = proofOfOpen(running->fd, &running->stop); });
    } catch (...) {
        // Without a thread the proof is worked out when the set is replaced.
        return;
    }
    oldFileJobs()[temporary] = std::move(job);
}

std::optional<FileProof> oldFileProof(const std::string& temporary, const std::string& target)
{
    const auto it = oldFileJobs().find(temporary);
    if (it != oldFileJobs().end()) {
        const std::unique_ptr<OldFileJob> job = std::move(it->second);
        oldFileJobs().erase(it);
        job->thread.join();
        // Worked out for the file that still stands under the name, unchanged.
        struct stat st {};
        if (job->proof && ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && identityOf(st) == job->identity)
            return job->proof;
    }
    if (std::optional<FileProof> placed = placedProof(target))
        return placed;
    return proofOf(target);
}

void forgetOldFileProof(const std::string& temporary)
{
    oldFileJobs().erase(temporary);
}

struct ProofWhileWritten::State {
    HashState rest = freshState();
    std::int64_t counted = HeadBytes; // the rest counted up to here
    std::int64_t size = 0;            // the file's size as written
    bool lost = false;
};

ProofWhileWritten::ProofWhileWritten() : state_(std::make_unique<State>()) {}
ProofWhileWritten::~ProofWhileWritten() = default;

void ProofWhileWritten::wrote(std::int64_t offset, const void* data, std::size_t size)
{
    State& s = *state_;
    const std::int64_t end = offset + static_cast<std::int64_t>(size);
    s.size = std::max(s.size, end);
    if (end <= HeadBytes || s.lost)
        return;
    const std::int64_t from = std::max(offset, HeadBytes);
    if (from != s.counted || !s.rest) {
        s.lost = true;
        return;
    }
    const char* bytes = static_cast<const char*>(data) + (from - offset);
    const VectorStateReset clean;
    s.lost = XXH3_128bits_update(s.rest.get(), bytes, static_cast<std::size_t>(end - from)) != XXH_OK;
    s.counted = end;
}

std::optional<FileProof> ProofWhileWritten::finish(int fd)
{
    const State& s = *state_;
    struct stat st {};
    if (s.lost || !s.rest || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != s.size ||
        (s.size > HeadBytes && s.counted != s.size))
        return std::nullopt;
    std::string head(static_cast<std::size_t>(std::min(s.size, HeadBytes)), '\0');
    if (readAt(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()))
        return std::nullopt;
    return FileProof{s.size, hashOfFile(head, s.rest.get())};
}

void rememberProof(const std::string& path, int fd, const FileProof& proof)
{
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        remembered()[path] = {proof, identityOf(st)};
}

std::optional<FileProof> rememberedProof(const std::string& path)
{
    const auto it = remembered().find(path);
    if (it == remembered().end())
        return std::nullopt;
    const Remembered kept = it->second;
    remembered().erase(it);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(identityOf(st) == kept.identity))
        return std::nullopt;
    return kept.proof;
}

void forgetProof(const std::string& path)
{
    remembered().erase(path);
}

std::optional<FileProof> proofOf(const std::string& path)
{
    const int fd = openPlain(path);
    if (fd < 0)
        return std::nullopt;
    std::optional<FileProof> proof = proofOfOpen(fd);
    ::close(fd);
    return proof;
}

std::string hashOfText(std::string_view text)
{
    const VectorStateReset clean;
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits(text.data(), text.size()));
    return hexOf(canonical.digest, sizeof canonical.digest);
}

bool isProvenBy(const std::string& path, const FileProof& proof)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != proof.size)
        return false;
    const std::optional<FileProof> now = proofOf(path);
    return now && *now == proof;
}

bool sameBytes(const std::string& a, const std::string& b)
{
    const int fa = openPlain(a);
    if (fa < 0)
        return false;
    const int fb = openPlain(b);
    if (fb < 0) {
        ::close(fa);
        return false;
    }
    struct stat sa {};
    struct stat sb {};
    bool same = ::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0 && S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) &&
                sa.st_size == sb.st_size;
    if (same && !(sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)) {
        std::vector<char> pa(pieceFor(sa));
        std::vector<char> pb(pieceFor(sa));
        for (off_t at = 0; same;) {
            const ssize_t na = readAt(fa, pa.data(), pa.size(), at);
            const ssize_t nb = readAt(fb, pb.data(), pb.size(), at);
            same = na >= 0 && na == nb && std::equal(pa.begin(), pa.begin() + na, pb.begin());
            if (na <= 0)
                break;
            at += na;
        }
    }
    ::close(fa);
    ::close(fb);
    return same;
}

std::string sealOf(std::string_view secret, std::string_view text)
{
    hmac_sha256_ctx context;
    hmac_sha256_set_key(&context, secret.size(), reinterpret_cast<const std::uint8_t*>(secret.data()));
    hmac_sha256_update(&context, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> code{};
    hmac_sha256_digest(&context, code.size(), code.data());
    return hexOf(code.data(), code.size());
}

bool sealHolds(std::string_view secret, std::string_view text, std::string_view seal)
{
    const std::string expected = sealOf(secret, text);
    return !secret.empty() && expected.size() == SealDigits && seal.size() == SealDigits &&
           memeql_sec(expected.data(), seal.data(), SealDigits) != 0;
}

std::string randomHex(std::size_t bytes)
{
    std::vector<unsigned char> random(bytes);
    std::size_t have = 0;
    while (have < bytes) {
        const ssize_t n = ::getrandom(random.data() + have, bytes - have, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        have += static_cast<std::size_t>(n);
    }
    return hexOf(random.data(), bytes);
}

} // namespace FileReplacement
