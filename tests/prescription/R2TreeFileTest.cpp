/*
 * Checks the R-tree's save format, its loader and the figures the tree reports about itself. Small
 * helpers rebuild the file layout byte by byte, independently of Save, so that expected files and
 * damaged ones can be written by hand. A file is a 69-byte banner, four capacity bytes and then
 * the node records depth first, each inner entry followed directly by its child's record. Most
 * comparisons go through the saved bytes of a tree, because these also fix its shape and entry
 * order. Failed loads must leave the previous tree and its capacities in place, and failed saves
 * must leave the old file.
 */
#include "prescription/R2Tree.h"

#include "model/numbers/Vb.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string Banner = "2 dimensional R-Tree in Main Memory. Implementation by Quorbeltravisk";

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian fields of a save file, written out in the test.
std::string byte(int v)
{
    return std::string(1, char(v));
}

// Low byte first, with negative values in two's complement: -1 becomes FF FF, which the records
// use for true.
std::string int16(int v)
{
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)};
}

std::string int32(std::int64_t v)
{
    // Converting to unsigned first makes the shifts well defined for negative values; -9 becomes
    // F7 FF FF FF.
    const auto u = std::uint32_t(v);
    return std::string{char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char((u >> 24) & 0xFF)};
}

// The capacities are stored as both maxima and then both minima, leaf before node each time. With
// the 69-byte banner they take offsets 69 to 72, so the root record starts at 73.
std::string header(int maxLeaf = 50, int maxNode = 50, int minLeaf = 25, int minNode = 25)
{
    return Banner + byte(maxLeaf) + byte(maxNode) + byte(minLeaf) + byte(minNode);
}

// The parameters run minimum before maximum while the file has them the other way round. An entry
// takes 4 * 4 + 2 + 4 = 22 bytes, and the -1 marks a true orientation.
std::string leafEntry(std::int32_t xmin, std::int32_t xmax, std::int32_t ymin, std::int32_t ymax, std::int32_t id)
{
    return int32(xmax) + int32(xmin) + int32(ymax) + int32(ymin) + int16(-1) + int32(id);
}

// One count byte, a two-byte flag that is -1 for a leaf, then the entries: 3 + 22 * count bytes.
std::string leafRecord(int count)
{
    std::string s = byte(count) + int16(-1);
    for (int i = 0; i < count; ++i)
        s += leafEntry(i, i + 1, 0, 1, i);
    return s;
}

// An inner entry has four sides and an orientation but no id, 18 bytes in all. The caller must
// append the child's record right after it, since the loader expects it there.
std::string innerEntryFields()
{
    return int32(10) + int32(0) + int32(10) + int32(0) + int16(0);
}

// Corners lie within 500000 of the origin and sides run from 0 to 20000, so flat rectangles can
// occur. Ids restart at 0 on each call, so filling one tree twice repeats ids.
void build(R2Tree& tree, std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> position(-500000, 500000);
    std::uniform_int_distribution<std::int32_t> side(0, 20000);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t x = position(random), y = position(random);
        // half of them given by their north-west and south-east corners
        if (i % 2)
            tree.Insert(x, y + side(random), x + side(random), y, std::int32_t(i));
        else
            tree.Insert(x, y, x + side(random), y + side(random), std::int32_t(i));
    }
}

// The tree as its save file: two trees with equal snapshots have the same
// capacities, shape, entry order, rectangles, ids and orientations.
std::string snapshot(R2Tree& tree, const std::filesystem::path& folder)
{
    // The name is fixed and each call overwrites the last snapshot, so a test that needs its own
    // saved file must give it another name.
    const auto path = folder / "snapshot.rtree";
    tree.Save(path.string());
    return readFile(path);
}

// Checks each node against its entries and then descends, testing the links back to the parent
// node and entry on the way. An entry's rectangle is not compared with its child's own rectangle,
// only with the node that holds it.
void expectNodeRectanglesAreUnions(const R2TreeNode& n)
{
    if (n.Entries.empty())
        return;
    // Starting from the first entry rather than from zero keeps the origin out of the union.
    std::int32_t xmin = n.Entries[0]->ChildXMin, xmax = n.Entries[0]->ChildXMax;
    std::int32_t ymin = n.Entries[0]->ChildYMin, ymax = n.Entries[0]->ChildYMax;
    for (const auto& e : n.Entries) {
        xmin = std::min(xmin, e->ChildXMin);
        xmax = std::max(xmax, e->ChildXMax);
        ymin = std::min(ymin, e->ChildYMin);
        ymax = std::max(ymax, e->ChildYMax);
        if (e->ChildNode) {
            EXPECT_EQ(e->ChildNode->ParentNode, &n);
            EXPECT_EQ(e->ChildNode->ParentEntry, e.get());
            expectNodeRectanglesAreUnions(*e->ChildNode);
        }
    }
    EXPECT_EQ(n.XMin, xmin);
    EXPECT_EQ(n.XMax, xmax);
    EXPECT_EQ(n.YMin, ymin);
    EXPECT_EQ(n.YMax, ymax);
}

// Turns the outcome of a load into a number, with 0 for success. Exceptions other than Vb::Error
// pass through and fail the test.
long loadError(R2Tree& tree, const std::filesystem::path& path)
{
    try {
        tree.Load(path.string());
    } catch (const Vb::Error& e) {
        return e.number();
    }
    return 0;
}

TEST(R2TreeFileTest, EmptyTreeIsSeventySixBytesAndHasNoFigures)
{
    const auto folder = TestEnvironment::makeTempFolder("rtree-empty");
    R2Tree tree;
    // 69 banner bytes, 4 capacities, a zero count and the two-byte leaf flag make 76. An empty
    // tree still has its root, which counts as a leaf of height 0 and one node.
    EXPECT_EQ(snapshot(tree, folder), header() + byte(0) + byte(0xFF) + byte(0xFF));
    EXPECT_EQ(tree.Height(), 0);
    EXPECT_EQ(tree.NodesCount(), 1);
    EXPECT_EQ(tree.EntriesCount(), 0);
    EXPECT_EQ(tree.SpaceUtilization(), 0);
    EXPECT_EQ(tree.MinX(), 0);
    EXPECT_EQ(tree.MaxX(), 0);
    EXPECT_EQ(tree.MinY(), 0);
    EXPECT_EQ(tree.MaxY(), 0);
}

TEST(R2TreeFileTest, EntryRecordPutsEachMaximumBeforeItsMinimum)
{
    const auto folder = TestEnvironment::makeTempFolder("rtree-layout");
    R2Tree tree;
    tree.Insert(10, 40, 30, 20, 77); // north-west and south-east corners
    tree.Insert(-5, -6, -1, -2, -9);
    // The first insertion runs from (10, 40) to (30, 20), so it is stored as x 10 to 30 and y 20
    // to 40 with orientation 0. The second rises in both directions and keeps -1; its negative
    // sides and id check the sign handling.
    EXPECT_EQ(snapshot(tree, folder), header() + byte(2) + int16(-1) + int32(30) + int32(10) + int32(40) + int32(20) +
                                          int16(0) + int32(77) + int32(-1) + int32(-5) + int32(-2) + int32(-6) +
                                          int16(-1) + int32(-9));
}

TEST(R2TreeFileTest, FiguresAfterFiftyAndFiftyOneInsertions)
{
    const auto folder = TestEnvironment::makeTempFolder("rtree-figures");
    R2Tree tree;
    for (std::int32_t i = 0; i < 50; ++i)
        tree.Insert(i * 10, 0, i * 10 + 5, 5, i);
    EXPECT_EQ(tree.SpaceUtilization(), 1);
    EXPECT_EQ(tree.Height(), 0);
    EXPECT_EQ(tree.EntriesCount(), 50);

    // The 51st entry exceeds the leaf's 50 and splits it, which adds a second leaf and a new root.
    tree.Insert(1000, 0, 1005, 5, 50);
    EXPECT_EQ(tree.Height(), 1);
    EXPECT_EQ(tree.NodesCount(), 3);
    EXPECT_EQ(tree.EntriesCount(), 51);
    // Two root entries and 51 leaf entries fill 53 of the 3 * 50 places.
    EXPECT_DOUBLE_EQ(tree.SpaceUtilization(), 53.0 / 150.0);
    EXPECT_EQ(tree.MinX(), 0);
    EXPECT_EQ(tree.MaxX(), 1005);
    EXPECT_EQ(tree.MinY(), 0);
    EXPECT_EQ(tree.MaxY(), 5);
    // the root record, its two entries each followed by a leaf record
    EXPECT_EQ(snapshot(tree, folder).size(), 73u + 3 + 2 * 18 + 2 * 3 + 51 * 22);
}

// Rectangles of every kind the splits meet: scattered ones, some repeated,
// nested in the one before or without width, half given by their north-west
// and south-east corners; then a tiling of equal fields in row order, whose
// equal enlargements and areas decide every choice by its tie rule.
void insertMixed(R2Tree& tree, std::uint32_t seed)
{
    // Raw engine output with a modulo gives the same numbers with every standard library, which
    // the results of the standard distributions do not. The fixed digests rely on it, so the
    // number and order of the draws must not change.
    std::mt19937 random(seed);
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    std::int32_t id = 0;
    for (int i = 0; i < 12000; ++i, ++id) {
        // When i % 37 is 36 nothing is drawn and the previous rectangle goes in again under a new
        // id, with the other corner pair because i has changed parity.
        if (i % 37 != 36) {
            const std::int32_t nx = std::int32_t(random() % 1000001) - 500000;
            const std::int32_t ny = std::int32_t(random() % 1000001) - 500000;
            // The new rectangle is the middle half of the last one: a width of 100 starting at x
            // becomes 50 starting at x + 25. The two numbers drawn above are then thrown away, and
            // sides of 4 or less fall back to a fresh rectangle.
            if (i % 41 == 40 && w > 4 && h > 4) {
                x += w / 4;
                y += h / 4;
                w /= 2;
                h /= 2;
            } else {
                x = nx;
                y = ny;
                w = i % 53 == 52 ? 0 : std::int32_t(random() % 20001);
                h = std::int32_t(random() % 20001);
            }
        }
        if (i % 2)
            tree.Insert(x, y + h, x + w, y, id);
        else
            tree.Insert(x, y, x + w, y + h, id);
    }
    // 150 rows of 200 fields add 30000 entries to the 12000 above, with ids running on. They start
    // at x = 600000, east of the scattered rectangles, which end at 520000 at the latest.
    for (std::int32_t row = 0; row < 150; ++row)
        for (std::int32_t col = 0; col < 200; ++col, ++id)
            tree.Insert(600000 + col * 1000, row * 1600, 601000 + col * 1000, row * 1600 + 1600, id);
}

TEST(R2TreeFileTest, TreesOfManyInsertionsSaveTheSameBytesAsEver)
{
    // Digests of the save files these trees have always written: any change
    // in where an insertion puts an entry or how a node splits shows here.
    struct Case {
        int maxNode, minNode, maxLeaf, minLeaf;
        std::size_t size;
        std::uint64_t digest;
    };
    // Each row gives maximum before minimum and node before leaf, unlike the file header. The
    // sizes follow from the layout: n nodes over 42000 entries take 73 + 3n + 18(n - 1) + 22 *
    // 42000 bytes, so 954211 means 1436 nodes.
    const Case cases[] = {{50, 25, 50, 25, 954211, 0x73862090a6e1c26dull},
                          {12, 5, 20, 8, 1012423, 0x72c9431eb4ba1241ull},
                          {4, 2, 5, 2, 1339351, 0xea2323b1360ab86bull},
                          {9, 3, 7, 3, 1179772, 0x099698fa85ed240dull}};
    const auto folder = TestEnvironment::makeTempFolder("rtree-golden");
    for (const Case& c : cases) {
        R2Tree tree;
        // Capacities are set while the tree is empty, because they decide where each split falls.
        tree.MaxEntriesNode = std::uint8_t(c.maxNode);
        tree.MinEntriesNode = std::uint8_t(c.minNode);
        tree.MaxEntriesLeaf = std::uint8_t(c.maxLeaf);
        tree.MinEntriesLeaf = std::uint8_t(c.minLeaf);
        insertMixed(tree, 2024);
        const std::string bytes = snapshot(tree, folder);
        EXPECT_EQ(bytes.size(), c.size) << c.maxNode << "/" << c.maxLeaf;
        EXPECT_EQ(TestEnvironment::digest(bytes), c.digest) << c.maxNode << "/" << c.maxLeaf;
    }
}

TEST(R2TreeFileTest, SaveAndLoadGiveBackTheWholeTree)
{
    const auto folder = TestEnvironment::makeTempFolder("rtree-roundtrip");
    R2Tree saved;
    saved.MaxEntriesNode = 12;
    saved.MinEntriesNode = 5;
    saved.MaxEntriesLeaf = 20;
    saved.MinEntriesLeaf = 8;
    build(saved, 3000, 42);
    // A height of 2 means the file holds inner nodes below the root, so nested inner records are
    // read back too.
    ASSERT_GE(saved.Height(), 2);
    const auto path = folder / "tree.rtree";
    saved.Save(path.string());

    R2Tree loaded;
    loaded.Insert(0, 0, 1, 1, 12345); // replaced by the file's tree
    loaded.Load(path.string());
    // The loaded tree started with the default capacities, so these values can only have come from
    // the file.
    EXPECT_EQ(loaded.MaxEntriesNode, 12);
    EXPECT_EQ(loaded.MinEntriesNode, 5);
    EXPECT_EQ(loaded.MaxEntriesLeaf, 20);
    EXPECT_EQ(loaded.MinEntriesLeaf, 8);
    EXPECT_EQ(loaded.Height(), saved.Height());
    EXPECT_EQ(loaded.NodesCount(), saved.NodesCount());
    EXPECT_EQ(loaded.EntriesCount(), 3000);
    // Saving the loaded tree must give the same bytes again, which covers shape, entry order and
    // orientations at once.
    EXPECT_EQ(snapshot(loaded, folder), readFile(path));
    expectNodeRectanglesAreUnions(*loaded.root());

    // and searches on both give the same entries in the same order
    R2Tree::FindResult a, b;
    // 21 square windows of side 30000 step along the falling diagonal of the area that build
    // fills.
    for (std::int32_t x = -500000; x <= 500000; x += 50000) {
        saved.Find(x, x + 30000, -x, -x + 30000, R2Tree::FindOverlapping, a);
        loaded.Find(x, x + 30000, -x, -x + 30000, R2Tree::FindOverlapping, b);
        // Must stop the test on a mismatch, since the loop below indexes both lists with the size
        // of one.
        ASSERT_EQ(a.entries.size(), b.entries.size());
        for (std::size_t i = 0; i < a.entries.size(); ++i) {
            EXPECT_EQ(a.entries[i]->EntryId, b.entries[i]->EntryId);
            EXPECT_EQ(a.entries[i]->Orientation, b.entries[i]->Orientation);
        }
    }
    // the loaded tree goes on growing like any other
    build(loaded, 500, 43);
    // The count is of entries, not of distinct ids: the second build reuses ids 0 to 499.
    EXPECT_EQ(loaded.EntriesCount(), 3500);
}

TEST(R2TreeFileTest, BannerTextIsNotCompared)
{
    const auto folder = TestEnvironment::makeTempFolder("rtree-banner");
    const auto path = folder / "other.rtree";
    // Any 69 bytes may stand in the banner's place; the reader depends on its length alone.
    TestEnvironment::writeFile(path, std::string(69, 'x') + byte(50) + byte(50) + byte(25) + byte(25) + byte(1) +
                                         int16(-1) + leafEntry(1, 2, 3, 4, 5));
    R2Tree tree;
    tree.Load(path.string());
    ASSERT_EQ(tree.root()->Entries.size(), 1u);
    EXPECT_EQ(tree.root()->Entries[0]->EntryId, 5);
    EXPECT_EQ(tree.MinX(), 1);
    EXPECT_EQ(tree.MaxY(), 4);
}

TEST(R2TreeFileTest, SaveReplacesALongerFileWhole)
{
    // The file is written beside and renamed over the old one, so nothing of a
    // longer old file stays behind its end.
    const auto folder = TestEnvironment::makeTempFolder("rtree-longer");
    const auto path = folder / "tree.rtree";
    TestEnvironment::writeFile(path, std::string(5000, '\x7F'));
    R2Tree tree;
    // 60 entries split the root leaf once, into 25 and 26, and the nine that follow cannot fill
    // either half. That gives three nodes and 1438 bytes, well below the 5000 already there.
    build(tree, 60, 1);
    tree.Save(path.string());
    const std::string bytes = readFile(path);
    EXPECT_EQ(bytes.size(), 73u + 3 + 2 * 18 + 2 * 3 + 60 * 22);
    EXPECT_FALSE(std::filesystem::exists(folder / "tree.rtree.tmp"));

    R2Tree loaded;
    loaded.Load(path.string());
    EXPECT_EQ(loaded.EntriesCount(), 60);
    EXPECT_EQ(snapshot(loaded, folder), bytes);
}

TEST(R2TreeFileTest, TrailingBytesAfterTheTreeAreIgnored)
{
    const auto folder = TestEnvironment::makeTempFolder("rtree-tail");
    const auto path = folder / "tail.rtree";
    // The counts in the records say where the tree ends, so the loader stops after the third
    // entry.
    TestEnvironment::writeFile(path, header() + leafRecord(3) + std::string(100, '\x01'));
    R2Tree tree;
    tree.Load(path.string());
    EXPECT_EQ(tree.EntriesCount(), 3);
}

TEST(R2TreeFileTest, SaveThatFailsLeavesTheOldFile)
{
    const auto folder = TestEnvironment::makeTempFolder("rtree-savefail");
    const auto good = folder / "good.rtree";
    TestEnvironment::writeFile(good, "the good file");

    // a node over what a count byte can hold
    R2Tree tooFull;
    // AddEntry takes one entry above the capacity, so a maximum of 255 lets the root reach 256.
    // Insert would have split the node instead, which is why the entries are added directly.
    tooFull.MaxEntriesLeaf = 255;
    for (std::int32_t i = 0; i < 256; ++i) {
        auto e = std::make_unique<R2TreeEntry>();
        e->ChildXMax = i;
        tooFull.root()->AddEntry(std::move(e));
    }
    try {
        tooFull.Save(good.string());
        ADD_FAILURE() << "saved 256 entries";
    } catch (const Vb::Error& e) {
        EXPECT_EQ(e.number(), Vb::OverflowError);
    }
    EXPECT_EQ(readFile(good), "the good file");

    R2Tree tree;
    // One target lies in a folder that does not exist and the other is itself a folder; both must
    // raise error 75.
    for (const auto& target : {folder / "missing-folder" / "tree.rtree", folder}) {
        try {
            tree.Save(target.string());
            ADD_FAILURE() << target;
        } catch (const Vb::Error& e) {
            EXPECT_EQ(e.number(), 75) << target;
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // The single entry is the good file, so none of the failed saves left a partial file in the
    // folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST(R2TreeFileTest, BadFilesAreRefusedAndTheTreeStays)
{
    const auto folder = TestEnvironment::makeTempFolder("rtree-bad");
    // A hundred inner nodes of one entry each, ending in a proper leaf. The file is complete, so
    // the refusal comes from its depth and not from missing bytes.
    std::string deep = header();
    for (int i = 0; i < 100; ++i)
        deep += byte(1) + int16(0) + innerEntryFields();
    deep += leafRecord(1);

    struct Case {
        const char* name;
        std::string bytes;
        long error;
    };
    // Three kinds of refusal: 62 when the bytes run out before the counts are met, 321 when the
    // capacities or the shape make no sense, and -1111 when a node takes more than its capacity
    // allows. The over-full leaf needs 52 entries, because a node with room for 50 still accepts a
    // 51st.
    const std::vector<Case> cases = {
        {"empty", "", 62},
        {"banner only", Banner, 62},
        {"no root", header(), 62},
        {"half a root header", header() + byte(0) + byte(0xFF), 62},
        {"count with no entries", header(255, 255) + byte(255) + int16(-1), 62},
        {"one entry short", header() + byte(3) + int16(-1) + leafEntry(0, 1, 0, 1, 0) + leafEntry(0, 1, 0, 1, 1), 62},
        {"entry id cut", header() + byte(1) + int16(-1) + leafEntry(0, 1, 0, 1, 0).substr(0, 20), 62},
        {"inner entry without its child", header() + byte(1) + int16(0) + innerEntryFields(), 62},
        {"second child missing",
         header() + byte(2) + int16(0) + innerEntryFields() + leafRecord(1) + innerEntryFields(), 62},
        {"leaf over capacity", header() + leafRecord(52), -1111},
        {"capacity zero", header(0, 0, 0, 0) + leafRecord(2), 321},
        {"leaf capacity zero, no entries", header(0, 50, 0, 25) + leafRecord(0), 321},
        {"node capacity zero, no entries", header(50, 0, 25, 0) + leafRecord(0), 321},
        {"leaf minimum above its maximum", header(10, 50, 11, 25) + leafRecord(1), 321},
        {"node minimum above its maximum", header(50, 10, 25, 11) + leafRecord(1), 321},
        {"leaves at two depths",
         header() + byte(2) + int16(0) + innerEntryFields() + leafRecord(1) + innerEntryFields() + byte(1) + int16(0) +
             innerEntryFields() + leafRecord(1),
         321},
        {"inner node over capacity",
         [] {
             // With a maximum of 2 a third entry is still accepted, so the fourth is the one
             // refused. The minimum of 1 keeps the capacities themselves valid.
             std::string s = header(50, 2, 25, 1) + byte(4) + int16(0);
             for (int i = 0; i < 4; ++i)
                 s += innerEntryFields() + leafRecord(1);
             return s;
         }(),
         -1111},
        {"nested too deep", deep, 321},
    };

    for (const auto& c : cases) {
        const auto path = folder / "bad.rtree";
        TestEnvironment::writeFile(path, c.bytes);
        R2Tree tree;
        // The 40 differs from the leaf maximum in all the files, so a load that took over the
        // capacities before failing would show.
        tree.MaxEntriesLeaf = 40;
        build(tree, 100, 9);
        const std::string before = snapshot(tree, folder);
        EXPECT_EQ(loadError(tree, path), c.error) << c.name;
        EXPECT_EQ(snapshot(tree, folder), before) << c.name;
        EXPECT_EQ(tree.MaxEntriesLeaf, 40) << c.name;
    }

    R2Tree tree;
    // A missing file raises 53 and a folder in place of a file raises 75, each apart from the
    // errors about contents.
    EXPECT_EQ(loadError(tree, folder / "no such file.rtree"), 53);
    EXPECT_EQ(loadError(tree, folder), 75);
    EXPECT_EQ(tree.EntriesCount(), 0);
}

TEST(R2TreeFileTest, EveryCutOfAGoodFileIsRefused)
{
    const auto folder = TestEnvironment::makeTempFolder("rtree-cut");
    R2Tree source;
    build(source, 120, 4);
    const std::string bytes = snapshot(source, folder);
    const auto path = folder / "cut.rtree";
    // Cuts between two records count as well, since a count read earlier still promises more. The
    // 120 entries alone take 2640 bytes, so this makes more than that many loads.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        TestEnvironment::writeFile(path, bytes.substr(0, length));
        R2Tree tree;
        ASSERT_EQ(loadError(tree, path), 62) << "cut at " << length;
        EXPECT_EQ(tree.EntriesCount(), 0);
    }
}

TEST(R2TreeFileTest, GarbageNeverBreaksTheReader)
{
    const auto folder = TestEnvironment::makeTempFolder("rtree-garbage");
    const auto path = folder / "garbage.rtree";
    std::mt19937 random(77);
    std::uniform_int_distribution<int> byteValue(0, 255);
    std::uniform_int_distribution<int> length(0, 400);
    std::uniform_int_distribution<int> flag(0, 3);
    int loaded = 0, refused = 0;
    for (int i = 0; i < 300; ++i) {
        // The four capacities are random too, so some files fall to the capacity check and others
        // to their records.
        std::string bytes = header(byteValue(random), byteValue(random), byteValue(random), byteValue(random));
        const int n = length(random);
        for (int k = 0; k < n; ++k)
            bytes += char(byteValue(random));
        // small counts and mostly inner flags, so that the walk goes deep
        bytes[73] = char(flag(random));
        TestEnvironment::writeFile(path, bytes);
        R2Tree tree;
        tree.Insert(1, 2, 3, 4, 5);
        // Only Vb::Error counts as a refusal; another exception would end the test as a failure.
        try {
            tree.Load(path.string());
            ++loaded;
            EXPECT_GE(tree.NodesCount(), 1);
            R2Tree::FindResult result;
            // The search window covers nearly the whole 32-bit range, so it walks a loaded tree
            // through whatever rectangles the garbage gave it.
            tree.Find(-2147483647, 2147483647, -2147483647, 2147483647, R2Tree::FindOverlapping, result);
        } catch (const Vb::Error&) {
            ++refused;
            // The entry inserted before the load must still be there after a refusal.
            EXPECT_EQ(tree.EntriesCount(), 1) << "garbage " << i;
        }
    }
    // both ways out of the reader were taken
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

TEST(R2TreeFileTest, AccessesCountTheNodesOfTheLastOperation)
{
    R2Tree tree;
    tree.Insert(0, 0, 1, 1, 0);
    EXPECT_EQ(tree.Accesses(), 1);
    for (std::int32_t i = 1; i < 50; ++i)
        tree.Insert(i * 10, 0, i * 10 + 1, 1, i);
    tree.Insert(100000, 0, 100001, 1, 50);
    // the root, the split, the new root and its two entries
    EXPECT_EQ(tree.Accesses(), 5);
    tree.Insert(5, 0, 6, 1, 51);
    // The counter starts afresh with each operation: here the root and the one leaf that takes the
    // entry, with no split.
    EXPECT_EQ(tree.Accesses(), 2);

    const R2TreeEntry& west = *tree.root()->Entries[0];
    const R2TreeEntry& east = *tree.root()->Entries[1];
    // A gap between the two leaves makes sure that a query at the west edge enters one of them
    // only.
    ASSERT_LT(west.ChildXMax, east.ChildXMin);
    R2Tree::FindResult result;
    tree.Find(west.ChildXMin, west.ChildXMin, 0, 0, R2Tree::FindOverlapping, result);
    EXPECT_EQ(tree.Accesses(), 2);

    // rectangles that all cross the origin: both leaves hold it
    R2Tree crossing;
    for (std::int32_t i = 1; i <= 51; ++i) {
        // Wide and tall rectangles alternate, from 2 to 102 units long, so both leaves reach over
        // the origin however the split divides them. The search then visits the root and both
        // leaves.
        if (i % 2)
            crossing.Insert(-i, -1, i, 1, i);
        else
            crossing.Insert(-1, -i, 1, i, i);
    }
    ASSERT_EQ(crossing.Height(), 1);
    crossing.Find(0, 0, 0, 0, R2Tree::FindOverlapping, result);
    EXPECT_EQ(result.entries.size(), 51u);
    EXPECT_EQ(crossing.Accesses(), 3);
    EXPECT_EQ(crossing.NodesCount(), 3);
}

TEST(R2TreeFileTest, ExportNodesWritesOneLinePerNodeDepthFirst)
{
    const auto folder = TestEnvironment::makeTempFolder("rtree-dump");
    R2Tree tree;
    for (std::int32_t i = 0; i < 50; ++i)
        tree.Insert(i * 10, 0, i * 10 + 1, 1, i);
    tree.Insert(100000, 0, 100001, 1, 50);
    const auto path = folder / "nodes.txt";
    // The longer old contents would break the parsing below if any of them stayed in the file.
    TestEnvironment::writeFile(path, std::string(10000, 'z'));
    tree.ExportNodes(path.string());
    const std::string text = readFile(path);

    std::vector<std::vector<long>> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "line without CR LF";
        std::istringstream line(text.substr(start, end - start));
        std::vector<long> numbers;
        for (long v; line >> v;)
            numbers.push_back(v);
        // Reading stops at the first thing that is no number; end of line means that nothing else
        // stood there.
        EXPECT_TRUE(line.eof());
        lines.push_back(numbers);
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& numbers : lines)
        ASSERT_EQ(numbers.size(), 7u);
    const R2TreeNode& root = *tree.root();
    // The columns are the node's number, its level, its four sides and its parent's number, with 0
    // as the parent of the root.
    EXPECT_EQ(lines[0], (std::vector<long>{root.number(), 0, root.XMin, root.XMax, root.YMin, root.YMax, 0}));
    for (std::size_t i = 0; i < 2; ++i) {
        const R2TreeNode& child = *root.Entries[i]->ChildNode;
        EXPECT_EQ(lines[i + 1], (std::vector<long>{child.number(), 1, child.XMin, child.XMax, child.YMin, child.YMax,
                                                   root.number()}));
    }
    EXPECT_NE(lines[1][0], lines[2][0]);
    // Since 0 stands for no parent, the root's own number must be something else.
    EXPECT_NE(lines[0][0], 0);
}

} // namespace
