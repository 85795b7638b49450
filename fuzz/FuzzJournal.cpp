// libFuzzer target of what the replacing writer finds beside the user's
// files: the input is a save's journal planted in a folder among the user's
// files and hidden files of the program's own form, under the journal names
// of two sets; the start's recovery of the folder and a read's recovery of
// one set then run over it. Beyond a crash, a hang or a sanitizer report, a
// finding is a change to any file that no save made: the user's files, and
// everything outside the folder.
//
// The input is planted twice. As it is, under campo.shp's journal name: a
// journal anyone could leave, which must change nothing whatever it says,
// naming the user's files with their very sizes and hashes or not. And
// sealed, under placed.shp's: as one of this user's own saves would have
// written it, its first field (the token's name, when it is 32 bytes long)
// taken by a token the user's record keeps, and its seal (a last field of 64
// bytes before "end", or none) made anew; unless it names one of the user's
// files with that file's hash, which a save of the user's would only do for
// a file it made. "placed.shp" stands for a member that holds the file its
// save made (10 bytes, "placed new"), which a recovery may give back to its
// old file.
//
// Every planted file has one fixed time, 1000000000.5, and known bytes, so
// that an input names them as a journal would: fuzz/make-corpus.py gives the
// sizes and hashes of each.

#include "FuzzSupport.h"

#include "model/saving/FileReplacement.h"
#include "model/saving/ReplacementProofs.h"
#include "model/saving/ReplacementRecord.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace {

namespace fs = std::filesystem;

const std::chrono::sys_time<std::chrono::nanoseconds> PlantedTime{std::chrono::seconds(1000000000) +
                                                                  std::chrono::milliseconds(500)};

void put(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
    std::error_code ignored;
    fs::last_write_time(path, std::chrono::file_clock::from_sys(PlantedTime), ignored);
}

std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The user's files, which must come through every input as they are.
const std::pair<const char*, const char*> UserFiles[] = {{"campo.shp", "the user's shapes"},
                                                         {"campo.shx", "the user's index"},
                                                         {"campo.dbf", "the user's table"},
                                                         {"notes.txt", "the user's notes"}};

void check(bool holds)
{
    if (!holds)
        std::abort();
}

// The two forms a token's journal has: with the old files' proofs, and
// without (the version before them), of the same length.
constexpr std::string_view Heading = "fieldora-journal 4\n";
constexpr std::string_view WithoutOldProofs = "fieldora-journal 3\n";
constexpr std::string_view Ending = "end\n";

// The input as one of the user's own saves would have written it, or nothing
// where it names a user's file (in folder) by that file's hash.
std::optional<std::string> sealed(std::string text, const fs::path& folder, const std::string& journalPath)
{
    for (const auto& [name, bytes] : UserFiles)
        if (const auto proof = FileReplacement::proofOf((folder / name).string());
            !proof || text.find(proof->hash) != std::string::npos)
            return std::nullopt;
    const std::optional<FileReplacement::SaveToken> token = FileReplacement::recordToken(journalPath);
    if (!token)
        return std::nullopt;
    const std::string tokenField = "32 ";
    if (text.size() >= Heading.size() + tokenField.size() + 33 &&
        (text.starts_with(Heading) || text.starts_with(WithoutOldProofs)) &&
        text.compare(Heading.size(), tokenField.size(), tokenField) == 0 &&
        text[Heading.size() + tokenField.size() + 32] == '\n')
        text.replace(Heading.size() + tokenField.size(), 32, token->name);
    // The seal's field and the ending, where the input has them, give way
    // to the seal of what comes before.
    constexpr std::size_t SealField = 3 + FileReplacement::SealDigits + 1;
    if (text.ends_with(Ending) && text.size() >= SealField + Ending.size() &&
        text.compare(text.size() - Ending.size() - SealField, 3, "64 ") == 0)
        text.resize(text.size() - Ending.size() - SealField);
    return text + "64 " + FileReplacement::sealOf(token->secret, text) + "\n" + std::string(Ending);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path root = fuzz::scratchFolder() / "journal";
    const fs::path folder = root / "f";
    const fs::path record = root / "record";
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::create_directories(folder);
    // The user's own record, anew each time: the tokens of the journals the
    // last input left, and what it told, are not this input's.
    FileReplacement::setRecordFolder(record.string());
    put(root / "outside.txt", "outside");
    for (const auto& [name, bytes] : UserFiles)
        put(folder / name, bytes);
    put(folder / "placed.shp", "placed new");
    put(folder / ".placed.shp.bbbbbbbb.fieldora-old", "old placed");
    put(folder / ".placed.shx.aaaaaaaa.fieldora-new", "new placed shx");
    put(folder / ".campo.shp.aaaaaaaa.fieldora-new", "new shapes");
    put(folder / ".campo.shp.bbbbbbbb.fieldora-old", "old shapes");
    put(folder / ".campo.shx.aaaaaaaa.fieldora-new", "new index");
    fs::create_symlink("../outside.txt", folder / ".placed.shx.bbbbbbbb.fieldora-old", ignored);
    const std::string journal(reinterpret_cast<const char*>(data), size);
    const fs::path placedJournal = folder / ".placed.shp.cccccccc.fieldora-journal";
    put(placedJournal, sealed(journal, folder, placedJournal.string()).value_or(journal));
    put(folder / ".campo.shp.cccccccc.fieldora-journal", journal);

    FileReplacement::recoverFolder(folder.string());
    FileReplacement::recoverBeside((folder / "campo.shp").string());

    check(bytesOf(root / "outside.txt") == "outside");
    for (const auto& [name, bytes] : UserFiles)
        check(bytesOf(folder / name) == bytes);
    std::size_t entries = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(root)) {
        check(e.path().filename() == "outside.txt" || e.path().filename() == "f" || e.path().filename() == "record");
        ++entries;
    }
    check(entries <= 3);
    // Nothing but the members' names and hidden names of the program's own
    // form came into being.
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        check(name.front() == '.' || name == "placed.shp" || name == "placed.shx" || name == "campo.shp" ||
              name == "campo.shx" || name == "campo.dbf" || name == "notes.txt");
    }
    return 0;
}
