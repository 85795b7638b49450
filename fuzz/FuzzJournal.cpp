// libFuzzer target of what the replacing writer finds beside the user's
// files: the input is a save's journal planted in a folder among the user's
// files and hidden files of the program's own form, under the journal names
// of two sets; the start's recovery of the folder and a read's recovery of
// one set then run over it. Beyond a crash, a hang or a sanitizer report, a
// finding is a change to any file that no save made: the user's files, and
// everything outside the folder. "placed.shp" stands for a member that holds
// the file its save made (its stamp is known: 10 bytes, modified at
// 1000000000.5), which a recovery may give back to its old file.

#include "FuzzSupport.h"

#include "model/saving/FileReplacement.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

namespace {

namespace fs = std::filesystem;

void put(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path root = fuzz::scratchFolder() / "journal";
    const fs::path folder = root / "f";
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::create_directories(folder);
    put(root / "outside.txt", "outside");
    for (const auto& [name, bytes] : UserFiles)
        put(folder / name, bytes);
    put(folder / "placed.shp", "placed new");
    const std::chrono::sys_time<std::chrono::nanoseconds> made{std::chrono::seconds(1000000000) +
                                                               std::chrono::milliseconds(500)};
    fs::last_write_time(folder / "placed.shp", std::chrono::file_clock::from_sys(made), ignored);
    put(folder / ".placed.shp.bbbbbbbb.fieldora-old", "old placed");
    put(folder / ".placed.shx.aaaaaaaa.fieldora-new", "new placed shx");
    put(folder / ".campo.shp.aaaaaaaa.fieldora-new", "new shapes");
    put(folder / ".campo.shp.bbbbbbbb.fieldora-old", "old shapes");
    put(folder / ".campo.shx.aaaaaaaa.fieldora-new", "new index");
    fs::create_symlink("../outside.txt", folder / ".placed.shx.bbbbbbbb.fieldora-old", ignored);
    const std::string journal(reinterpret_cast<const char*>(data), size);
    put(folder / ".placed.shp.cccccccc.fieldora-journal", journal);
    put(folder / ".campo.shp.cccccccc.fieldora-journal", journal);

    FileReplacement::recoverFolder(folder.string());
    FileReplacement::recoverBeside((folder / "campo.shp").string());

    check(bytesOf(root / "outside.txt") == "outside");
    for (const auto& [name, bytes] : UserFiles)
        check(bytesOf(folder / name) == bytes);
    std::size_t entries = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(root)) {
        check(e.path().filename() == "outside.txt" || e.path().filename() == "f");
        ++entries;
    }
    check(entries == 2);
    // Nothing but the members' names and hidden names of the program's own
    // form came into being.
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        check(name.front() == '.' || name == "placed.shp" || name == "placed.shx" || name == "campo.shp" ||
              name == "campo.shx" || name == "campo.dbf" || name == "notes.txt");
    }
    return 0;
}
