// The proof a save keeps of its new file, worked out as the file is written,
// against the proof a recovery works out from the file on the disk.

#include "model/saving/ReplacementProofs.h"

#include "model/saving/FileReplacement.h"
#include "model/saving/ReplacementCalls.h"
#include "model/saving/ReplacingFile.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

namespace fs = std::filesystem;
using FileReplacement::FileProof;
using FileReplacement::HeadBytes;

struct Write {
    std::int64_t offset;
    std::string bytes;
};

std::string bytesOf(std::size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + static_cast<char>(i * 7 % 251));
    return bytes;
}

TEST(ReplacementProofsTest, TheProofWorkedOutWhileWrittenIsTheProofOfTheFile)
{
    const std::size_t head = static_cast<std::size_t>(HeadBytes);
    struct Case {
        const char* what;
        std::vector<Write> writes;
        bool counted; // else the file has to be read again
    };
    const Case cases[] = {
        {"nothing", {}, true},
        {"shorter than the head", {{0, bytesOf(100, 'a')}}, true},
        {"the head exactly", {{0, bytesOf(head, 'b')}}, true},
        {"in pieces across the head", {{0, bytesOf(1000, 'c')}, {1000, bytesOf(9000, 'd')}, {10000, "e"}}, true},
        // A header filled in once the rest is written, as the shapefile and
        // table writers do.
        {"a header filled in at the end",
         {{0, bytesOf(100, 'f')}, {100, bytesOf(300000, 'g')}, {24, "LENGTH"}, {36, bytesOf(64, 'h')}},
         true},
        {"written again past the head", {{0, bytesOf(20000, 'i')}, {8000, "again"}}, false},
        {"a gap past the head", {{0, bytesOf(5000, 'j')}, {9000, "after a gap"}}, false},
    };
    for (const Case& c : cases) {
        const fs::path path = TestEnvironment::makeTempFolder("proofs") / "file";
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        FileReplacement::ProofWhileWritten proof;
        for (const Write& w : c.writes) {
            ASSERT_EQ(::pwrite(fd, w.bytes.data(), w.bytes.size(), w.offset), static_cast<ssize_t>(w.bytes.size()));
            proof.wrote(w.offset, w.bytes.data(), w.bytes.size());
        }
        const std::optional<FileProof> whileWritten = proof.finish(fd);
        ::close(fd);
        const std::optional<FileProof> ofTheFile = FileReplacement::proofOf(path.string());
        ASSERT_TRUE(ofTheFile) << c.what;
        EXPECT_EQ(ofTheFile->size, static_cast<std::int64_t>(fs::file_size(path))) << c.what;
        EXPECT_EQ(whileWritten.has_value(), c.counted) << c.what;
        if (whileWritten) {
            EXPECT_EQ(*whileWritten, *ofTheFile) << c.what;
        }
    }
}

// A proof tells apart two files of one size that differ anywhere: in the
// head it reads again, just past it, in the middle or in the last byte, and
// the same whether worked out as the file is written or read from the disk.
TEST(ReplacementProofsTest, AProofTellsApartFilesThatDifferAnywhere)
{
    const std::size_t head = static_cast<std::size_t>(HeadBytes);
    struct Case {
        std::size_t size;
        std::size_t changedAt;
    };
    const Case cases[] = {{100, 99},        {head + 1, head},         {head + 1, 0},
                          {3 * head, head}, {3 * head, 3 * head - 1}, {300000, 150000},
                          {300000, 299999}, {2 * head, head - 1}};
    const fs::path folder = TestEnvironment::makeTempFolder("apart");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, one changed at " + std::to_string(c.changedAt));
        const std::string one = bytesOf(c.size, 'p');
        std::string other = one;
        other[c.changedAt] = static_cast<char>(other[c.changedAt] ^ 0x20);
        TestEnvironment::writeFile(folder / "one", one);
        TestEnvironment::writeFile(folder / "copy", one);
        TestEnvironment::writeFile(folder / "other", other);
        const std::optional<FileProof> proof = FileReplacement::proofOf((folder / "one").string());
        ASSERT_TRUE(proof);
        EXPECT_TRUE(FileReplacement::isProvenBy((folder / "copy").string(), *proof));
        EXPECT_FALSE(FileReplacement::isProvenBy((folder / "other").string(), *proof));
        FileReplacement::ProofWhileWritten written;
        written.wrote(0, other.data(), other.size());
        const int fd = ::open((folder / "other").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::optional<FileProof> whileWritten = written.finish(fd);
        ::close(fd);
        ASSERT_TRUE(whileWritten);
        EXPECT_NE(*whileWritten, *proof);
        EXPECT_EQ(*whileWritten, *FileReplacement::proofOf((folder / "other").string()));
    }
}

// The proof of the file a set's member replaces is worked out beside the
// writing of the new one, and is the proof of the file that stands under
// the name when the set is replaced: the same one, or the one that took its
// name or changed meanwhile.
TEST(ReplacementProofsTest, TheOldFilesProofIsThatOfTheFileTheSaveReplaces)
{
    const std::string old = bytesOf(900000, 'o');
    struct Case {
        const char* what;
        std::function<void(const fs::path& target)> meanwhile;
    };
    const Case cases[] = {
        {"left as it was", [](const fs::path&) {}},
        {"another file under its name",
         [](const fs::path& target) {
             TestEnvironment::writeFile(target.string() + ".other", bytesOf(900000, 'x'));
             fs::rename(target.string() + ".other", target);
         }},
        {"changed where it stands", [](const fs::path& target) { TestEnvironment::writeFile(target, "shorter"); }},
        {"gone", [](const fs::path& target) { fs::remove(target); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path target = TestEnvironment::makeTempFolder("old proof") / "campo.dbf";
        TestEnvironment::writeFile(target, old);
        std::string temporary;
        std::error_code error;
        std::FILE* file = FileReplacement::openBeside(target.string(), temporary, error);
        ASSERT_NE(file, nullptr) << error.message();
        const std::string body = bytesOf(500000, 'n');
        ASSERT_EQ(std::fwrite(body.data(), 1, body.size(), file), body.size());
        c.meanwhile(target);
        ASSERT_TRUE(FileReplacement::syncAndClose(file));
        EXPECT_EQ(FileReplacement::oldFileProof(temporary, target.string()), FileReplacement::proofOf(target.string()));
        EXPECT_TRUE(FileReplacement::removeTemporary(temporary));
    }
    // A set placed by a save is known without a read while it stands as it
    // was placed, and read anew once it changed.
    const fs::path folder = TestEnvironment::makeTempFolder("placed");
    ReplacingFile shp((folder / "campo.shp").string()), dbf((folder / "campo.dbf").string());
    shp.write(bytesOf(300000, 's'));
    dbf.write(bytesOf(200000, 'd'));
    ASSERT_TRUE(ReplacingFile::commitAll({&shp, &dbf}));
    for (bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed since it was placed" : "as it was placed");
        const fs::path placed = folder / "campo.dbf";
        if (changed) {
            std::string bytes = TestEnvironment::readFile(placed);
            bytes[150000] = 'x';
            TestEnvironment::writeFile(placed, bytes);
        }
        std::string temporary;
        std::error_code error;
        std::FILE* file = FileReplacement::openBeside(placed.string(), temporary, error);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(FileReplacement::syncAndClose(file));
        EXPECT_EQ(FileReplacement::oldFileProof(temporary, placed.string()), FileReplacement::proofOf(placed.string()));
        EXPECT_TRUE(FileReplacement::removeTemporary(temporary));
    }

    // A stream abandoned while the proof is worked out leaves nothing waiting.
    const fs::path target = TestEnvironment::makeTempFolder("abandoned") / "campo.shp";
    TestEnvironment::writeFile(target, old);
    std::string temporary;
    std::error_code error;
    std::FILE* file = FileReplacement::openBeside(target.string(), temporary, error);
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_TRUE(FileReplacement::removeTemporary(temporary));
    EXPECT_EQ(TestEnvironment::readFile(target), old);
}

// The stream a shapefile's writer gets works the proof out as the writer
// writes, its header filled in last, and the replacement is handed that
// proof while the file is the one it was worked out for.
TEST(ReplacementProofsTest, ANewFilesStreamKeepsItsProofForItsReplacement)
{
    const fs::path target = TestEnvironment::makeTempFolder("stream") / "campo.shp";
    std::string temporary;
    std::error_code error;
    std::FILE* file = FileReplacement::openBeside(target.string(), temporary, error);
    ASSERT_NE(file, nullptr) << error.message();
    const std::string body = bytesOf(200000, 'k');
    ASSERT_EQ(std::fwrite(std::string(100, '\0').data(), 1, 100, file), 100u);
    ASSERT_EQ(std::fwrite(body.data(), 1, body.size(), file), body.size());
    ASSERT_EQ(std::fseek(file, 24, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite("LENGTH", 1, 6, file), 6u);
    EXPECT_GE(FileReplacement::descriptorOf(file), 0);
    ASSERT_TRUE(FileReplacement::syncAndClose(file));
    const std::optional<FileProof> kept = FileReplacement::rememberedProof(temporary);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, *FileReplacement::proofOf(temporary));
    EXPECT_EQ(kept->size, 100 + static_cast<std::int64_t>(body.size()));
    EXPECT_FALSE(FileReplacement::rememberedProof(temporary)) << "handed over once";
    EXPECT_TRUE(FileReplacement::removeTemporary(temporary));

    // A file changed after its proof was worked out is read again.
    file = FileReplacement::openBeside(target.string(), temporary, error);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(body.data(), 1, body.size(), file), body.size());
    ASSERT_TRUE(FileReplacement::syncAndClose(file));
    TestEnvironment::writeFile(temporary, "changed since");
    EXPECT_FALSE(FileReplacement::rememberedProof(temporary));
    EXPECT_TRUE(FileReplacement::removeTemporary(temporary));
}

// Whether the upper halves of the wide vector registers are in use, as the
// processor tells (XGETBV 1); nothing where it cannot tell.
std::optional<bool> upperVectorHalvesInUse()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max(0, nullptr) < 0xD)
        return std::nullopt;
    __cpuid_count(1, 0, a, b, c, d);
    const bool osSaves = (c & bit_OSXSAVE) != 0;
    __cpuid_count(0xD, 1, a, b, c, d);
    if (!osSaves || (a & (1u << 2)) == 0)
        return std::nullopt;
    std::uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return (low & (1u << 2)) != 0;
#else
    return std::nullopt;
#endif
}

// The hash of a proof runs on the processor's widest vectors, whose library
// code leaves their upper halves in use: every plain floating-point
// instruction after it then ran slower on many processors, until something
// cleared them (a prescription loaded after a grid's save took 1.4 times as
// long). Each way into the hash leaves them free.
TEST(ReplacementProofsTest, EveryHashLeavesTheWideVectorRegistersFree)
{
    if (!upperVectorHalvesInUse())
        GTEST_SKIP() << "this processor does not tell which of its registers are in use";
    const fs::path folder = TestEnvironment::makeTempFolder("vectors");
    const std::string longBytes = bytesOf(1 << 20, 'v');
    TestEnvironment::writeFile(folder / "long", longBytes);
    struct Case {
        const char* what;
        std::function<void()> hash;
    };
    const Case cases[] = {
        {"a file's proof", [&] { ASSERT_TRUE(FileReplacement::proofOf((folder / "long").string())); }},
        {"a text's hash",
         [&] { ASSERT_EQ(FileReplacement::hashOfText(longBytes).size(), FileReplacement::HashDigits); }},
        {"a proof worked out while written",
         [&] {
             FileReplacement::ProofWhileWritten proof;
             proof.wrote(0, longBytes.data(), longBytes.size());
         }},
        {"a set's save",
         [&] {
             ReplacingFile grid((folder / "lote.pre").string()), companion((folder / "lote.rpt").string());
             grid.write(longBytes);
             companion.write(longBytes.substr(0, 5000));
             ASSERT_TRUE(ReplacingFile::commitAll({&grid, &companion}));
         }},
    };
    for (const Case& c : cases) {
        c.hash();
        EXPECT_EQ(upperVectorHalvesInUse(), false) << c.what;
    }
}

} // namespace
