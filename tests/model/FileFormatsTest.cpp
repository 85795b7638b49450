/*
 * Exercises fileFormats: the list of open files with its selected entry, the type tests, the line
 * reader, the log header check, the pairing of Wrk and Log names, the summary loader and some
 * small decoders. The list, the selection and the old-format flag are globals, so the tests that
 * fill the list clear it before they start and again when they end. Questions and warnings go to a
 * ScriptedMessageSink, which gets its answers before the call that asks and records in shown what
 * was displayed. The readers work on real files written into temporary folders, and tables of
 * cases drive much of the checking.
 */
#include "model/geometry/BoundingBox.h"
#include "model/files/FileFormats.h"
#include "model/files/FileGphGroup.h"
#include "model/files/FileProperties.h"
#include "model/files/GphLote.h"
#include "model/numbers/Vb.h"

#include "FileSizeLimit.h"
#include "ScriptedMessageSink.h"
#include "TestEnvironment.h"
#include "PlainGph.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Derives the path from the name: entry("b", "W1", 5) gets /Datos/b.skv, a path the tests write no
// file to. With the default empty id, entries sit side by side in the list without a question.
std::shared_ptr<FileGphGroup> entry(const std::string& name, const std::string& id = "", long priority = 0)
{
    auto g = std::make_shared<FileGphGroup>();
    g->FileName = name;
    g->filePath = "/Datos/" + name + ".skv";
    g->fileId = id;
    g->filePriority = priority;
    return g;
}

std::string order()
{
    // Counts by g_fileCount rather than by the vector's size, so the result depends on the two
    // agreeing; RulesOfTheOpenFileList compares them as well.
    std::string names;
    for (int i = 0; i < fileFormats::g_fileCount; ++i)
        names += (i ? " " : "") + fileFormats::g_files[static_cast<std::size_t>(i)]->name();
    return names;
}

std::string selected()
{
    // No selection reads as an empty text, which lets a case table expect "" for it.
    return fileFormats::g_selectedFile ? fileFormats::g_selectedFile->name() : "";
}

std::string deleteQuestion(const std::string& oldPath, const std::string& newerPath)
{
    // Compared whole with the text shown, so the wording and the CR LF breaks both count. The
    // first path is the file that a Yes would delete.
    return "El archivo \r\n\r\n" + oldPath + "\r\n\r\ncorresponde a un trabajo ya cargdo y mas completo en\r\n\r\n" +
           newerPath + "\r\n\r\nDesea eliminar del disco el archivo viejo?";
}

// Starts each test with a, b and c, where b alone has an id. An add therefore collides only when
// it carries W1, and its priority is measured against b's 5.
class FileFormatsList : public ::testing::Test {
protected:
    // The framework calls this before the test body, and the tests that loop over cases call it
    // again for each round. Clearing first is what makes the repeat start from the same three
    // entries. An ASSERT failing here in a repeated call leaves SetUp only, not the loop.
    void SetUp() override
    {
        fileFormats::clearFileList();
        for (const auto& e : {entry("a"), entry("b", "W1", 5), entry("c")}) {
            // Keeps the very object the list holds, since the move and remove calls are to be
            // given the listed entry itself and not an equal one.
            listed[e->FileName] = e;
            ASSERT_TRUE(fileFormats::addFileToList(e, false));
        }
    }
    void TearDown() override { fileFormats::clearFileList(); }

    std::map<std::string, std::shared_ptr<FileGphGroup>> listed;
};

enum class Op { Add, AddFront, Remove, Up, Down, First, Last };

// One operation on the fresh list a b c and the state expected after it. The id and priority
// matter only when the name is not listed; otherwise the listed entry is used as it is.
struct ListCase {
    const char* what;
    Op op;
    const char* name; // a listed entry, or a new one for the adds
    const char* id;
    long priority;
    bool asked;  // the delete question is shown (answered No)
    bool answer; // result of the add
    const char* order;
    const char* selected;
};

// The W1 rows show that a newcomer needs a strictly higher priority than b's 5: 6 takes b's place,
// while 5 and 4 are refused and the add answers false. The selection starts as a because the first
// entry added to an empty list becomes selected. It then follows the entry and not the position:
// after "front" the order is d a b c and a is still selected. Removing a leaves nothing selected.
const ListCase listCases[] = {
    {"append", Op::Add, "d", "", 0, false, true, "a b c d", "a"},
    {"front", Op::AddFront, "d", "", 0, false, true, "d a b c", "a"},
    {"same id, higher priority replaces in place", Op::Add, "n", "W1", 6, true, true, "a n c", "a"},
    {"same id, lower priority is refused", Op::Add, "n", "W1", 4, true, false, "a b c", "a"},
    {"same id, equal priority keeps the listed one", Op::Add, "n", "W1", 5, true, false, "a b c", "a"},
    {"ids compare with their case", Op::Add, "n", "w1", 9, false, true, "a b c n", "a"},
    {"move up", Op::Up, "b", "", 0, false, true, "b a c", "a"},
    {"move up the first", Op::Up, "a", "", 0, false, true, "a b c", "a"},
    {"move down", Op::Down, "b", "", 0, false, true, "a c b", "a"},
    {"move down the last", Op::Down, "c", "", 0, false, true, "a b c", "a"},
    {"move first", Op::First, "c", "", 0, false, true, "c a b", "a"},
    {"move last", Op::Last, "a", "", 0, false, true, "b c a", "a"},
    {"move an entry not listed", Op::First, "x", "", 0, false, true, "a b c", "a"},
    {"remove the last entry", Op::Remove, "c", "", 0, false, true, "a b", "a"},
    {"remove the selected entry", Op::Remove, "a", "", 0, false, true, "b c", ""},
};

TEST_F(FileFormatsList, RulesOfTheOpenFileList)
{
    for (const ListCase& c : listCases) {
        SCOPED_TRACE(c.what);
        // Each case needs an untouched list, because the one before it has reordered, replaced or
        // removed entries.
        SetUp();
        // The name x is in no list, so "move an entry not listed" gets a fresh object here and the
        // order must come out unchanged.
        auto target = listed.count(c.name) ? listed[c.name] : entry(c.name, c.id, c.priority);
        ScriptedMessageSink box;
        if (c.asked)
            box.expect(MessageAnswer::No);
        // Stays true for the operations that return no result, which is why their rows expect
        // true.
        bool answer = true;
        switch (c.op) {
        case Op::Add: answer = fileFormats::addFileToList(target, false); break;
        case Op::AddFront: answer = fileFormats::addFileToList(target, true); break;
        case Op::Remove: fileFormats::removeFileFromList(target); break;
        case Op::Up: fileFormats::moveFileUp(target); break;
        case Op::Down: fileFormats::moveFileDown(target); break;
        case Op::First: fileFormats::moveFileFirst(target); break;
        case Op::Last: fileFormats::moveFileLast(target); break;
        }
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(order(), c.order);
        EXPECT_EQ(selected(), c.selected);
        EXPECT_EQ(static_cast<int>(fileFormats::g_files.size()), fileFormats::g_fileCount);
        TearDown();
    }
}

// Older means the one with the lower priority, not the one listed first. With n at 9 against b at
// 5, the listed b is named first; with m at 1 against n at 9, the newcomer m is. Both answers are
// No, so nothing is to be deleted.
TEST_F(FileFormatsList, TheDeleteQuestionNamesTheOlderFileFirst)
{
    ScriptedMessageSink box;
    box.expect(MessageAnswer::No);
    box.expect(MessageAnswer::No);
    fileFormats::addFileToList(entry("n", "W1", 9), false); // n replaces b
    fileFormats::addFileToList(entry("m", "W1", 1), false); // m is refused
    ASSERT_EQ(box.shown.size(), 2u);
    EXPECT_EQ(box.shown[0].text, deleteQuestion("/Datos/b.skv", "/Datos/n.skv"));
    EXPECT_EQ(box.shown[1].text, deleteQuestion("/Datos/m.skv", "/Datos/n.skv"));
    EXPECT_EQ(box.shown[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(box.shown[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(box.shown[0].title, "");
}

// The case table replaces b while a is selected. Here b itself is selected, and the selection must
// move on to the entry that took its place. The pointers are compared, so an equal copy would not
// pass.
TEST_F(FileFormatsList, ReplacingTheSelectedEntrySelectsItsReplacement)
{
    fileFormats::g_selectedFile = listed["b"];
    ScriptedMessageSink box;
    box.expect(MessageAnswer::No);
    auto newer = entry("n", "W1", 9);
    fileFormats::addFileToList(newer, false);
    EXPECT_EQ(fileFormats::g_selectedFile, newer);
}

// A weak_ptr expires when the last shared owner lets go, so the check at the end fails if the
// list, or the selection, still holds b in some corner.
TEST_F(FileFormatsList, AnEntryTakenOutIsNoLongerHeldByTheList)
{
    struct Case {
        const char* what;
        void (*act)(const FilePtr&);
    };
    // Lambdas without captures convert to the plain function pointer in Case. They cannot reach
    // the message box of the loop, so the one case that asks a question is recognised by its text
    // below.
    const Case cases[] = {
        {"removed", [](const FilePtr& f) { fileFormats::removeFileFromList(f); }},
        {"list cleared", [](const FilePtr&) { fileFormats::clearFileList(); }},
        {"replaced", [](const FilePtr&) { fileFormats::addFileToList(entry("n", "W1", 9), false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::weak_ptr<FileGphGroup> watched = listed["b"];
        // Selecting b adds a second global owner, which each of the three ways out must release
        // too.
        fileFormats::g_selectedFile = listed["b"];
        ScriptedMessageSink box;
        if (std::string(c.what) == "replaced")
            box.expect(MessageAnswer::No);
        c.act(listed["b"]);
        // The fixture's own references have to go before the check, and only after the action,
        // whose argument is a reference into this map.
        listed.clear();
        EXPECT_TRUE(watched.expired());
        TearDown();
    }
}

// Puts a real track and a real summary on the disk behind one listed entry with id W1 and priority
// 1. Adding W1 at priority 2 then replaces it and raises the delete question.
class FileFormatsDelete : public ::testing::Test {
protected:
    // Writes both files anew on each call, so a round that deleted them does not affect the next.
    void SetUp() override
    {
        fileFormats::clearFileList();
        folder = TestEnvironment::makeTempFolder("delete");
        oldTrack = folder / "Log12.skv";
        oldSummary = folder / "Wrk12.txt";
        TestEnvironment::writeFile(oldTrack, "TRACKER LOG FILE V2\r\n");
        TestEnvironment::writeFile(oldSummary, "\"Area:\",\"1\",\"Has\"\r\n");
        older = entry("old", "W1", 1);
        older->filePath = oldTrack.string();
        // The summary is tied to the track through the FileName of the entry's properties; that is
        // the path expected to be deleted along with the track.
        older->resumen()->FileName = oldSummary.string();
        ASSERT_TRUE(fileFormats::addFileToList(older, false));
    }
    void TearDown() override { fileFormats::clearFileList(); }

    fs::path folder, oldTrack, oldSummary;
    std::shared_ptr<FileGphGroup> older;
};

TEST_F(FileFormatsDelete, YesDeletesTheOlderTrackAndItsSummaryNoKeepsThem)
{
    for (MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
        SCOPED_TRACE(answer == MessageAnswer::Yes ? "Yes" : "No");
        SetUp();
        ScriptedMessageSink box;
        box.expect(answer);
        auto newer = entry("new", "W1", 2);
        EXPECT_TRUE(fileFormats::addFileToList(newer, false));
        EXPECT_EQ(order(), "new");
        // The answer decides the fate of the two files and nothing else: the older entry leaves
        // the list either way.
        bool kept = answer == MessageAnswer::No;
        EXPECT_EQ(fs::exists(oldTrack), kept);
        EXPECT_EQ(fs::exists(oldSummary), kept);
        TearDown();
    }
}

TEST_F(FileFormatsDelete, AFileThatKeepsItsRealCaseIsDeleted)
{
    // The entry's path is the file's own, capitals included; the list never
    // folds it before deleting.
    EXPECT_EQ(older->path(), oldTrack.string());
    ScriptedMessageSink box;
    box.expect(MessageAnswer::Yes);
    fileFormats::addFileToList(entry("new", "W1", 2), false);
    EXPECT_FALSE(fs::exists(oldTrack));
}

TEST_F(FileFormatsDelete, AFailedDeleteIsReportedAndTheListStaysWhole)
{
    // A path below a plain file cannot be deleted, whoever runs the test.
    older->filePath = (oldTrack / "inner.skv").string();
    ScriptedMessageSink box;
    box.expect(MessageAnswer::Yes);
    // The second answer is for the report of the failure, which follows the question.
    box.expect(MessageAnswer::Ok);
    auto newer = entry("new", "W1", 2);
    EXPECT_TRUE(fileFormats::addFileToList(newer, false));
    ASSERT_EQ(box.shown.size(), 2u);
    // rfind with position 0 matches at the start or not at all, so this is a "starts with" test.
    // Whatever follows the path in the message is left open, and is printed if the check fails.
    EXPECT_EQ(box.shown[1].text.rfind("No se pudo eliminar del disco el archivo\r\n\r\n" + older->filePath, 0), 0u)
        << box.shown[1].text;
    EXPECT_EQ(box.shown[1].icon, MessageIcon::Exclamation);
    EXPECT_EQ(order(), "new");
    EXPECT_EQ(fileFormats::g_fileCount, 1);
    // The summary goes only with its track.
    EXPECT_TRUE(fs::exists(oldSummary));
}

TEST(FileFormats, IsFileLoadedIgnoresLetterCase)
{
    fileFormats::clearFileList();
    auto g = entry("x");
    g->filePath = "/Datos/Campo/Lote1.RPT";
    // The path is kept in mixed case, and the look-up must match it in lower case as well as in
    // its own. Lote2 shows that a different name is still told apart.
    fileFormats::addFileToList(g, false);
    EXPECT_TRUE(fileFormats::isFileLoaded("/datos/campo/lote1.rpt"));
    EXPECT_TRUE(fileFormats::isFileLoaded("/Datos/Campo/Lote1.RPT"));
    EXPECT_FALSE(fileFormats::isFileLoaded("/Datos/Campo/Lote2.rpt"));
    fileFormats::clearFileList();
}

// A graphic that has none of the interfaces file, MultiChannel and ExportableData, so it supplies
// the negative answers of the type tests.
class FakeTrack : public PlainGph {
public:
    bool animable() override { return true; }
};

// One object that is a graphic, a file, a multichannel source and a data source at once, so a
// pointer to one of these parts can be turned into another. The tests rely on two values:
// channelsCnt, which tells that the right object was reached, and the empty gphList, which makes
// it no lote file.
class FakeGrid : public FakeTrack, public file, public MultiChannel, public ExportableData {
public:
    std::string name() override { return "grid"; }
    std::string path() override { return "grid.pre"; }
    bool visible() override { return true; }
    std::string icon() override { return "dosis2"; }
    std::shared_ptr<ColorScale> escalaColores() override { return nullptr; }
    std::shared_ptr<FileProperties> resumen() override { return std::make_shared<FileProperties>(); }
    std::shared_ptr<BoundingBox> bound() override { return std::make_shared<BoundingBox>(); }
    std::vector<GphPtr> gphList() override { return {}; }
    std::string id() override { return ""; }
    long priority() override { return 0; }
    void setCurrentChannel(int) override {}
    int channelsCnt() override { return 2; }
    long getDataCount() override { return 0; }
    int getColumnCount() override { return 0; }
    std::string getColumnNname(int) override { return ""; }
    long getColumnNtype(int) override { return 0; }
    Cell getCell(long, int) override { return {}; }
};

// The entry without graphics comes first, so the search has to get past it, and b is the second
// graphic of its entry, so looking at the first one is not enough. A graphic that no entry holds
// gives null.
TEST(FileFormats, FileOfGphFindsTheEntryHoldingTheGraphic)
{
    fileFormats::clearFileList();
    auto empty = entry("empty");
    auto first = entry("first");
    auto second = entry("second");
    auto a = std::make_shared<FakeTrack>(), b = std::make_shared<FakeTrack>();
    first->addGph(a);
    second->addGph(std::make_shared<FakeTrack>());
    second->addGph(b);
    for (const auto& e : {empty, first, second})
        fileFormats::addFileToList(e, false);

    EXPECT_EQ(fileFormats::fileOfGph(a), first);
    EXPECT_EQ(fileFormats::fileOfGph(b), second);
    EXPECT_EQ(fileFormats::fileOfGph(std::make_shared<FakeTrack>()), nullptr);
    fileFormats::clearFileList();
}

TEST(FileFormats, TypeTestsTryTheInterface)
{
    auto grid = std::make_shared<FakeGrid>();
    // The static type is now just file, so the answers below must come from the object behind the
    // pointer.
    std::shared_ptr<file> asFile = grid;
    GphPtr track = std::make_shared<FakeTrack>();
    EXPECT_TRUE(fileFormats::isMultiChannel(asFile));
    EXPECT_TRUE(fileFormats::isExportableData(asFile));
    EXPECT_FALSE(fileFormats::isMultiChannel(track));
    EXPECT_FALSE(fileFormats::isExportableData(track));
    // A null pointer is a valid question and answers false.
    EXPECT_FALSE(fileFormats::isMultiChannel(std::shared_ptr<Gph>()));
    EXPECT_EQ(fileFormats::refMultiChannel(asFile)->channelsCnt(), 2);
    // With several bases, the file part and the Gph part of one object can lie at different
    // addresses. The expected pointer is therefore the grid converted to its Gph base, not the
    // address of the file part.
    EXPECT_EQ(fileFormats::refGph(asFile).get(), static_cast<Gph*>(grid.get()));
    EXPECT_EQ(fileFormats::refFile(track), nullptr);

    // Only the first graphic counts: a GphLote behind a track does not make a lote file. An entry
    // with no graphics, and a file that is no FileGphGroup, answer false as well.
    auto lote = entry("lote"), loteSecond = entry("second"), none = entry("none");
    lote->addGph(std::make_shared<GphLote>());
    loteSecond->addGph(track);
    loteSecond->addGph(std::make_shared<GphLote>());
    EXPECT_TRUE(fileFormats::isLoteFile(lote));
    EXPECT_FALSE(fileFormats::isLoteFile(loteSecond));
    EXPECT_FALSE(fileFormats::isLoteFile(none));
    EXPECT_FALSE(fileFormats::isLoteFile(grid));
}

// The lines of a file of each kind of line end, read whole and a few at a
// time: a few are the first lines of the whole file, whatever ends them.
TEST(FileFormats, ReadLinesOnCrCrLfLfAndMixedFiles)
{
    struct Case {
        const char* ends;
        const char* bytes;
        std::vector<std::string> lines;
    };
    // A last line without an end is still a line, and a closing CR or CR LF adds none after it. In
    // "a\n\rb\r\n\nc" the LF ends a, the CR ends an empty line, CR LF ends b, the next LF ends
    // another empty line, and c is left, five lines in all. An empty file has no lines, not one
    // empty line.
    const Case cases[] = {
        {"CR LF", "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
        {"CR LF", "a\r\nb\r\nc", {"a", "b", "c"}},
        {"CR LF", "\r\n\r\nx", {"", "", "x"}},
        {"CR", "a\rb\rc\r", {"a", "b", "c"}},
        {"CR", "a\rb", {"a", "b"}},
        {"CR", "\r\rx\r", {"", "", "x"}},
        // After a last LF comes an empty line, as the file has always been read.
        {"LF", "a\nb\nc\n", {"a", "b", "c", ""}},
        {"LF", "a\nb\nc", {"a", "b", "c"}},
        {"LF", "\n\nx", {"", "", "x"}},
        {"LF", "\n", {"", ""}},
        {"mixed", "a\r\nb\nc\r\nd", {"a", "b", "c", "d"}},
        {"mixed", "a\rb\nc\r\n", {"a", "b", "c"}},
        {"mixed", "a\r\nb\rc\n", {"a", "b", "c", ""}},
        // LF CR is two ends, CR LF one.
        {"mixed", "a\n\rb\r\n\nc", {"a", "", "b", "", "c"}},
        {"none", "abc", {"abc"}},
        {"none", "", {}},
    };
    fs::path folder = TestEnvironment::makeTempFolder("lines");
    const std::string path = (folder / "t.txt").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ends) + " " + testing::PrintToString(std::string(c.bytes)));
        TestEnvironment::writeFile(path, c.bytes);
        EXPECT_EQ(fileFormats::readLines(path, -1), c.lines);
        // Runs one past the number of lines: for three lines it asks for 1, 2, 3 and 4, and the
        // last request must give the three there are.
        for (long few = 1; few <= static_cast<long>(c.lines.size()) + 1; ++few) {
            const std::size_t taken = std::min(c.lines.size(), static_cast<std::size_t>(few));
            EXPECT_EQ(fileFormats::readLines(path, few),
                      std::vector<std::string>(c.lines.begin(), c.lines.begin() + std::ptrdiff_t(taken)))
                << "first " << few;
        }
    }
    // A file that is missing and a folder raise an error, which keeps them apart from an empty
    // file and its empty result.
    EXPECT_THROW(fileFormats::readLines((folder / "missing.txt").string(), -1), Vb::Error);
    EXPECT_THROW(fileFormats::readLines(folder.string(), -1), Vb::Error);
}

namespace {

// The lines as the program has long split a file: at CR, an LF right after
// it taken with it, then each piece split at LF.
std::vector<std::string> linesSplitAtCrThenLf(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    std::string physical;
    // When nothing follows the last CR, getline fails and the loop ends, so a closing CR yields no
    // extra line. A closing CR LF behaves the same because its LF has been taken by then.
    while (std::getline(in, physical, '\r')) {
        if (in.peek() == '\n')
            in.get();
        std::size_t start = 0;
        for (std::size_t lf = physical.find('\n'); lf != std::string::npos; lf = physical.find('\n', start)) {
            lines.push_back(physical.substr(start, lf - start));
            start = lf + 1;
        }
        // Added even when empty, and this is where the empty line after a last LF comes from:
        // "a\nb\n" gives a and b in the loop, then start equals the length and substr returns "".
        lines.push_back(physical.substr(start));
    }
    return lines;
}

} // namespace

// Every file of up to seven bytes of text, CR and LF, and line ends across the
// places where a long file is read in parts, give the lines they always gave.
TEST(FileFormats, ReadLinesSplitsEveryMixOfEndsAsBefore)
{
    std::vector<std::string> files;
    for (std::size_t length = 0; length <= 7; ++length) {
        // There are 3 to the power of length texts of each length, which makes 3280 for lengths 0
        // to 7.
        std::size_t count = 1;
        for (std::size_t i = 0; i < length; ++i)
            count *= 3;
        for (std::size_t n = 0; n < count; ++n) {
            std::string bytes;
            // The digits of n in base 3 choose the bytes, lowest digit first. For length 2, n = 5
            // gives the digits 2 and 1, so LF and then CR.
            for (std::size_t i = 0, rest = n; i < length; ++i, rest /= 3)
                bytes += "x\r\n"[rest % 3];
            files.push_back(bytes);
        }
    }
    // Places a two-byte end around each power of two from 4096 to 262144. At 4096, before = 2 puts
    // it at offsets 4094 and 4095, wholly ahead of the boundary; 1 puts it at 4095 and 4096,
    // astride it; 0 puts it at 4096 and 4097, just after. The astride case is where a CR LF pair
    // could be counted as two ends.
    for (std::size_t power = 12; power <= 18; ++power)
        for (std::size_t before : {2, 1, 0})
            for (const char* ends : {"\r\n", "\n\r", "\r\r", "\n\n"})
                files.push_back(std::string((std::size_t(1) << power) - before, 'x') + ends + "y");

    fs::path folder = TestEnvironment::makeTempFolder("everyend");
    const std::string path = (folder / "t.txt").string();
    for (const std::string& bytes : files) {
        TestEnvironment::writeFile(path, bytes);
        const std::vector<std::string> lines = linesSplitAtCrThenLf(bytes);
        ASSERT_EQ(fileFormats::readLines(path, -1), lines)
            << testing::PrintToString(bytes.size() < 16 ? bytes : bytes.substr(bytes.size() - 8)) << " of "
            << bytes.size();
        // front() needs at least one line, and the empty file has none.
        if (!lines.empty()) {
            ASSERT_EQ(fileFormats::readLines(path, 1), std::vector<std::string>{lines.front()})
                << testing::PrintToString(bytes.size() < 16 ? bytes : bytes.substr(bytes.size() - 8));
        }
    }
}

// The header of a log far longer than the memory the reading may take: only
// the lines asked for are read, whatever ends them. The child process has that
// memory limit; the file is sparse, so it takes no room on the disk.
TEST(FileFormats, ReadLinesOfAFewLinesReadsNoFurther)
{
    // Ten lines, the same number that the child process asks for below.
    const std::vector<std::string> header = {"TRACKER LOG FILE V1.5",
                                             "17",
                                             "LV-ABC",
                                             "08:15:00",
                                             "12/03/2025",
                                             "1,2,3",
                                             "4,5,6",
                                             "7,8,9",
                                             "10,11,12",
                                             "13,14,15"};
    struct Case {
        const char* ends;
        std::vector<const char*> ending; // taken in turn
    };
    const Case cases[] = {
        {"CR LF", {"\r\n"}},
        {"CR", {"\r"}},
        {"LF", {"\n"}},
        {"mixed", {"\n", "\r\n", "\r"}},
    };
    fs::path folder = TestEnvironment::makeTempFolder("longlog");
    // In this style the child starts the program afresh and runs this test up to the death
    // statement, so the setup before it must stand being run again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ends);
        const fs::path path = folder / (std::string("Log ") + c.ends + ".skv");
        std::string bytes;
        // The ends are used in rotation. In the mixed case the first line ends with LF, the second
        // with CR LF, the third with CR, the fourth with LF again.
        for (std::size_t i = 0; i < header.size(); ++i)
            bytes += header[i] + c.ending[i % c.ending.size()];
        TestEnvironment::writeFile(path, bytes);
        // 4 GiB, eight times the 512 MiB the child may use, so reading the whole file into memory
        // cannot succeed. Beyond the header the enlarged file holds zero bytes and no further line
        // end, so even one line read too many would run to the end of the file.
        constexpr std::uintmax_t size = std::uintmax_t(4) << 30;
        fs::resize_file(path, size);
        ASSERT_EQ(fs::file_size(path), size);
        // The child reports through its exit code: 0 when the lines match, 1 when they differ, 2
        // when reading threw, as it would on running out of memory. _Exit leaves at once, without
        // the cleanup that belongs to the parent's run.
        EXPECT_EXIT(
            {
                FileSizeLimit::limitMemoryTo(std::uint64_t(512) << 20);
                int code = 3;
                try {
                    code = fileFormats::readLines(path.string(), 10) == header ? 0 : 1;
                } catch (...) {
                    code = 2;
                }
                std::_Exit(code);
            },
            ::testing::ExitedWithCode(0), "");
        fs::remove(path);
    }
}

// Real.txt asked for as real.txt must not be found, which assumes a file system that tells case
// apart. A folder exists on the disk but does not count as a file, and neither does an empty path.
TEST(FileFormats, FileExistsOnlyForFilesThatOpen)
{
    fs::path folder = TestEnvironment::makeTempFolder("exists");
    TestEnvironment::writeFile(folder / "Real.txt", "x");
    EXPECT_TRUE(fileFormats::fileExists((folder / "Real.txt").string()));
    EXPECT_FALSE(fileFormats::fileExists((folder / "real.txt").string()));
    EXPECT_FALSE(fileFormats::fileExists((folder / "missing.txt").string()));
    EXPECT_FALSE(fileFormats::fileExists(folder.string()));
    EXPECT_FALSE(fileFormats::fileExists(""));
}

TEST(FileFormats, CheckLogHeader)
{
    // The whole message for a version 2.5 file: first the file's own version, then 2, the highest
    // one that opens without a warning.
    const std::string warning =
        "El archivo que está por abrir no es totalmente compatible con la versión del programa. Puede que el "
        "resultado no sea el esperado. \r\nLa versión del archivo que esta abriendo es: 2.5\r\nEl programa que "
        "esta utilizando permite abrir correctamente hasta la versión: 2";
    struct Case {
        const char* line;
        bool silent;
        float version;
        const char* text; // message expected, "" for none
        const char* title;
        int oldFormat; // -1 left as it was
    };
    // Below 1.3 the old-format flag is set, from 1.3 on it is cleared. Silent calls still return
    // the version but show nothing and leave the flag alone. A header in the wrong case, or a
    // version that is no number or too large, gives 0; 1e39, for one, is beyond the largest float,
    // about 3.4e38.
    const Case cases[] = {
        {"TRACKER LOG FILE V1.2", false, 1.2f, "", "", 1},
        {"TRACKER LOG FILE V1.3", false, 1.3f, "", "", 0},
        {"TRACKER LOG FILE V2", false, 2.0f, "", "", 0},
        {"TRACKER LOG FILE V2.5", false, 2.5f, warning.c_str(), "Version de Archivo Incompatible", 0},
        {"TRACKER LOG FILE V2.5", true, 2.5f, "", "", -1},
        {"TRACKER LOG FILE V1.2", true, 1.2f, "", "", -1},
        {"tracker log file V1.2", false, 0, "El archivo no es compatible", "Formato de Archivo incorrecto", -1},
        {"TRACKER LOG FILE Vx", true, 0, "", "", -1},
        {"TRACKER LOG FILE V&H10000000000000000", false, 0, "El archivo no es compatible",
         "Formato de Archivo incorrecto", -1},
        {"TRACKER LOG FILE V&HFFFFFFFFFFFFFFFFFFFF", true, 0, "", "", -1},
        {"TRACKER LOG FILE V1e39", true, 0, "", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.silent ? " silent" : ""));
        // Starting from the opposite value shows that the call really writes the flag. For the -1
        // cases it starts false and must stay so.
        fileFormats::g_oldLogFormat = c.oldFormat == 0; // the opposite of what the case expects
        bool before = fileFormats::g_oldLogFormat;
        ScriptedMessageSink box;
        if (*c.text)
            box.expect(MessageAnswer::Ok, c.text);
        EXPECT_EQ(fileFormats::checkLogHeader(c.line, c.silent), c.version);
        if (*c.text) {
            ASSERT_EQ(box.shown.size(), 1u);
            EXPECT_EQ(box.shown[0].title, c.title);
            EXPECT_EQ(box.shown[0].icon, MessageIcon::Exclamation);
            EXPECT_EQ(box.shown[0].buttons, MessageButtons::Ok);
        }
        EXPECT_EQ(fileFormats::g_oldLogFormat, c.oldFormat == -1 ? before : c.oldFormat == 1);
    }
}

TEST(FileFormats, TheStringTableInstalledAnswersTheMessages)
{
    // Answers each message number with a recognisable text. The expected "T1843\r\nT1852" is thus
    // message 184 followed by the file's version 3, a line break, and message 185 followed by the
    // supported version 2; 186 is the title.
    fileFormats::setStringSource([](long id) { return "T" + std::to_string(id); });
    ScriptedMessageSink box;
    box.expect(MessageAnswer::Ok, "T1843\r\nT1852");
    EXPECT_EQ(fileFormats::checkLogHeader("TRACKER LOG FILE V3", false), 3.0f);
    EXPECT_EQ(box.shown.at(0).title, "T186");
    // The source outlives this test unless it is taken out, and later header checks expect the
    // built-in wording.
    fileFormats::setStringSource(nullptr);
}

TEST(FileFormats, WorkFilePairNamesBothFiles)
{
    struct Case {
        const char* path;
        const char* wrk;
        const char* log;
    };
    // The path given comes back unchanged as its own half of the pair, and the other half is built
    // from its folder and number. Only the file name is rewritten, so the folder LogFiles keeps
    // its Log. A path that fits neither pattern leaves both outputs as they were, which "before"
    // makes visible.
    const Case cases[] = {
        {"C:\\Datos\\Wrk12.txt", "C:\\Datos\\Wrk12.txt", "C:\\Datos\\Log12.skv"},
        {"C:\\Datos\\LOG12.SKV", "C:\\Datos\\Wrk12.txt", "C:\\Datos\\LOG12.SKV"},
        {"/srv/LogFiles/WRK7.TXT", "/srv/LogFiles/WRK7.TXT", "/srv/LogFiles/Log7.skv"},
        {"/srv/LogFiles/log7.skv", "/srv/LogFiles/Wrk7.txt", "/srv/LogFiles/log7.skv"},
        {"Log1.skv", "Wrk1.txt", "Log1.skv"},
        {"/srv/Log1.rpt", "before", "before"},
        {"a.tx", "before", "before"},
    };
    for (const Case& c : cases) {
        std::string wrk = "before", log = "before";
        fileFormats::workFilePair(c.path, wrk, log);
        EXPECT_EQ(wrk, c.wrk) << c.path;
        EXPECT_EQ(log, c.log) << c.path;
    }
}

// When the partner is on the disk in other capitals, its real name is returned instead of the
// built one, which would be Wrk9.txt or Log9.skv. For a partner that does not exist, wrkPathOf
// returns an empty text, whereas workFilePair still builds a name.
TEST(FileFormats, PairedFilesAreFoundInTheirRealCase)
{
    fs::path folder = TestEnvironment::makeTempFolder("Pair");
    TestEnvironment::writeFile(folder / "WRK9.TXT", "");
    TestEnvironment::writeFile(folder / "LOG9.SKV", "");
    std::string wrk, log;
    fileFormats::workFilePair((folder / "LOG9.SKV").string(), wrk, log);
    EXPECT_EQ(wrk, (folder / "WRK9.TXT").string());
    fileFormats::workFilePair((folder / "WRK9.TXT").string(), wrk, log);
    EXPECT_EQ(log, (folder / "LOG9.SKV").string());

    EXPECT_EQ(fileFormats::wrkPathOf((folder / "LOG9.SKV").string()), (folder / "WRK9.TXT").string());
    EXPECT_EQ(fileFormats::wrkPathOf((folder / "Log8.skv").string()), "");
}

TEST(FileFormats, LoadWrkProperties)
{
    struct Case {
        const char* what;
        const char* bytes;
        std::vector<std::vector<std::string>> rows;
        bool fileNameSet;
    };
    // Records are three items each: name, value and unit. An incomplete record or an empty name
    // ends the loading: the rows before it stay, but FileName is not updated. The blank in "Dosis
    // :" is dropped ahead of the colon, and blanks around bare items go too, while a comma inside
    // quotes belongs to the value.
    const Case cases[] = {
        {"records as the editor writes them",
         "\"Superficie:\",\"12.5\",\"Has\"\r\n\"Dosis :\",\"80\",\"lts/ha\"\r\n",
         {{"Superficie:", "12.5", "Has"}, {"Dosis:", "80", "lts/ha"}},
         true},
        {"LF ends, a comma inside quotes, bare items with blanks",
         "\"Obs:\",\"a, b\",\"\"\n  Piloto: ,  Juan Perez , -\n",
         {{"Obs:", "a, b", ""}, {"Piloto:", "Juan Perez", "-"}},
         true},
        {"a last record of two items",
         "\"Area:\",\"3\",\"Has\"\r\n\"Dosis:\",\"9\"\r\n",
         {{"Area:", "3", "Has"}},
         false},
        {"an empty name", "\"Area:\",\"3\",\"Has\"\r\n\"\",\"9\",\"x\"\r\n", {{"Area:", "3", "Has"}}, false},
        {"an empty file", "", {}, true},
        // The consoles write code page 1252; a file another program saved in UTF-8 reads as such.
        {"code page 1252",
         "\"Ca\xF1o:\",\"Mart\xEDn\",\"\x80/ha\"\r\n",
         {{"Ca\xC3\xB1o:", "Mart\xC3\xADn", "\xE2\x82\xAC/ha"}},
         true},
        {"UTF-8",
         "\"Ca\xC3\xB1o:\",\"Mart\xC3\xADn\",\"\xE2\x82\xAC/ha\"\r\n",
         {{"Ca\xC3\xB1o:", "Mart\xC3\xADn", "\xE2\x82\xAC/ha"}},
         true},
    };
    fs::path folder = TestEnvironment::makeTempFolder("wrk");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = (folder / "Wrk1.txt").string();
        TestEnvironment::writeFile(path, c.bytes);
        FileProperties props;
        // Leftovers from an earlier load. The old row must be gone in all cases, even for an empty
        // file, while the old FileName survives where the loading stopped early.
        props.FileName = "earlier";
        props.addProperty("old", "1", "u");
        fileFormats::loadWrkProperties(path, props);
        ASSERT_EQ(props.count(), static_cast<int>(c.rows.size()));
        for (int i = 0; i < props.count(); ++i) {
            EXPECT_EQ(props.property(i), c.rows[static_cast<std::size_t>(i)][0]);
            EXPECT_EQ(props.value_(i), c.rows[static_cast<std::size_t>(i)][1]);
            EXPECT_EQ(props.unit_(i), c.rows[static_cast<std::size_t>(i)][2]);
        }
        EXPECT_EQ(props.FileName, c.fileNameSet ? path : "earlier");
    }
}

// No file, or one that cannot be read: the rows shown stay, and a pipe under
// the name is not waited on.
TEST(FileFormats, LoadWrkPropertiesOfNoFileKeepsTheRows)
{
    fs::path folder = TestEnvironment::makeTempFolder("wrk");
    fs::create_directory(folder / "a folder.txt");
    // Opening a pipe to read normally blocks until someone opens it to write, and nobody does
    // here, so a loader that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo((folder / "a pipe.txt").c_str(), 0600), 0);
    for (const std::string& path : {std::string(), (folder / "missing.txt").string(),
                                    (folder / "a folder.txt").string(), (folder / "a pipe.txt").string()}) {
        FileProperties props;
        props.addProperty("old", "1", "u");
        fileFormats::loadWrkProperties(path, props);
        // Unlike the empty file of the test before, which clears the rows and sets the name, a
        // path that cannot be read changes neither.
        EXPECT_EQ(props.count(), 1) << path;
        EXPECT_EQ(props.FileName, "") << path;
    }
}

TEST(FileFormats, UnpackDosDateTime)
{
    struct Case {
        int year, month, day, hour, minute, second;
    };
    // The format stores seconds in steps of two, so the cases use even ones. 2107 is 1980 + 127,
    // the last year that fits in seven bits, and it sets the top bit of the packed value.
    const Case cases[] = {{2011, 12, 31, 23, 59, 58}, {1980, 1, 1, 0, 0, 0}, {2107, 6, 15, 12, 30, 2}};
    for (const Case& c : cases) {
        std::uint32_t date = static_cast<std::uint32_t>(((c.year - 1980) << 9) | (c.month << 5) | c.day);
        std::uint32_t time = static_cast<std::uint32_t>((c.hour << 11) | (c.minute << 5) | (c.second / 2));
        // The date goes in the upper 16 bits. 2011-12-31 23:59:58 packs to 0x3F9F and 0xBF7D. For
        // 2107 the signed argument is negative, so the year must not pick up the sign when it is
        // shifted down.
        auto t = fileFormats::unpackDosDateTime(static_cast<std::int32_t>(date << 16 | time));
        EXPECT_EQ(t.year, c.year);
        EXPECT_EQ(t.month, c.month);
        EXPECT_EQ(t.day, c.day);
        EXPECT_EQ(t.hour, c.hour);
        EXPECT_EQ(t.minute, c.minute);
        EXPECT_EQ(t.second, c.second);
    }
}

TEST(FileFormats, VersionTextAndBytesToString)
{
    // The top two hex digits are the major and minor numbers and the low byte is the last part, in
    // decimal with at least two digits: 0x2105 gives 2, 1 and 05, and 0x12F0 gives 1, 2 and 240.
    EXPECT_EQ(fileFormats::versionText(0x2105), "2.1.05");
    EXPECT_EQ(fileFormats::versionText(0x12F0), "1.2.240");
    EXPECT_EQ(fileFormats::versionText(0xFFFF), "15.15.255");
    EXPECT_EQ(fileFormats::versionText(0), "0.0.00");

    // The text ends at the first zero byte, or at the end of the bytes if there is none.
    EXPECT_EQ(fileFormats::bytesToString({'L', 'o', 't', 'e', 0, 'x'}), "Lote");
    EXPECT_EQ(fileFormats::bytesToString({'a', 'b'}), "ab");
    // Bytes are read as code page 1252 and returned as UTF-8. The expected literal is split
    // because a hex escape takes in all the hex digits that follow, and the letter a is one of
    // them.
    EXPECT_EQ(fileFormats::bytesToString({0xD1, 'a', 0x80}), "\xC3\x91"
                                                             "a\xE2\x82\xAC"); // Ñ a €
    EXPECT_EQ(fileFormats::bytesToString({}), "");
}

} // namespace
