/*
 * Checks the R-tree in memory: how entries are stored, which leaf an insertion chooses, how full
 * nodes split and what each kind of search returns. Structure is tested by walking from the root
 * and comparing links, rectangles, fill and depth, and search results by comparison with a plain
 * scan of the same boxes. Several tests fix the tie rules, because these decide the order in which
 * entries are stored and found. The last test reduces whole trees to digests, so that a change in
 * any placement shows. Capacities belong to the tree and are read as it grows, so tests that vary
 * them do so before the insertions concerned.
 */
#include "prescription/R2Tree.h"

#include "model/numbers/Vb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// The sides come in the order Find takes them. Insert takes two corners instead, x1, y1, x2, y2,
// so a box must be reordered when it is inserted.
struct Box {
    std::int32_t minX, maxX, minY, maxY;
};

// The search result holds plain pointers, so the tree must still be alive here. The ids keep the
// order of the result.
std::vector<std::int32_t> idsOf(const std::vector<R2TreeEntry*>& entries)
{
    std::vector<std::int32_t> ids;
    for (const R2TreeEntry* e : entries)
        ids.push_back(e->EntryId);
    return ids;
}

// Ids in stored order, which the split and tie tests depend on. It does not descend, so it must be
// given a leaf.
std::vector<std::int32_t> leafIds(const R2TreeNode& leaf)
{
    std::vector<std::int32_t> ids;
    for (const auto& e : leaf.Entries)
        ids.push_back(e->EntryId);
    return ids;
}

// Builds a loose entry for tests that call AddEntry themselves. Without an id it gets 0, the value
// checkNode expects in inner entries.
std::unique_ptr<R2TreeEntry> entryOf(const Box& b, std::int32_t id = 0)
{
    auto e = std::make_unique<R2TreeEntry>();
    e->ChildXMin = b.minX;
    e->ChildXMax = b.maxX;
    e->ChildYMin = b.minY;
    e->ChildYMax = b.maxY;
    e->EntryId = id;
    return e;
}

// Walks the whole tree and checks the links, the covering rectangles, the
// fill of the nodes and that every leaf lies at one depth; returns the depth.
int checkNode(const R2Tree& tree, const R2TreeNode& n, int depth, int& leafDepth)
{
    EXPECT_EQ(n.ParentR2Tree, &tree);
    EXPECT_EQ(n.Level(), depth);
    // The limits are the default capacities written out, so this walk suits only trees that keep
    // 50 and 25. The root is exempt from the minimum: as a leaf it may be empty, and above leaves
    // it needs two entries.
    if (!n.IsRoot()) {
        EXPECT_GE(n.Entries.size(), 25u);
        EXPECT_LE(n.Entries.size(), 50u);
    } else if (!n.IsLeaf()) {
        EXPECT_GE(n.Entries.size(), 2u);
    }
    for (const auto& e : n.Entries) {
        EXPECT_LE(n.XMin, e->ChildXMin);
        EXPECT_GE(n.XMax, e->ChildXMax);
        EXPECT_LE(n.YMin, e->ChildYMin);
        EXPECT_GE(n.YMax, e->ChildYMax);
    }
    if (n.IsLeaf()) {
        // The first leaf reached sets the depth for the whole walk; leafDepth is shared by
        // reference through the recursion, and -1 means no leaf has been seen.
        if (leafDepth < 0)
            leafDepth = depth;
        EXPECT_EQ(depth, leafDepth);
        return depth;
    }
    for (const auto& e : n.Entries) {
        EXPECT_TRUE(e->ChildNode);
        // Skips a missing child, already reported above, so that the walk can go on without
        // following a null pointer.
        if (!e->ChildNode)
            continue;
        const R2TreeNode& child = *e->ChildNode;
        EXPECT_EQ(child.ParentNode, &n);
        EXPECT_EQ(child.ParentEntry, e.get());
        EXPECT_EQ(e->EntryId, 0);
        // the entry is the child's rectangle of some earlier time; the child only grew since
        EXPECT_LE(child.XMin, e->ChildXMin);
        EXPECT_GE(child.XMax, e->ChildXMax);
        EXPECT_LE(child.YMin, e->ChildYMin);
        EXPECT_GE(child.YMax, e->ChildYMax);
        checkNode(tree, child, depth + 1, leafDepth);
    }
    return leafDepth;
}

int checkTree(const R2Tree& tree)
{
    // Must start below zero: a starting value of 0 would pass for the depth of a root leaf.
    int leafDepth = -1;
    checkNode(tree, *tree.root(), 0, leafDepth);
    return leafDepth;
}

std::vector<Box> randomBoxes(std::size_t count, unsigned seed, std::int32_t span, std::int32_t maxSide)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> position(-span, span);
    std::uniform_int_distribution<std::int32_t> side(0, maxSide);
    std::vector<Box> boxes;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t x = position(random), y = position(random);
        // Braces are evaluated from left to right, so the width is drawn before the height. The
        // digests in the last test depend on that order.
        boxes.push_back(Box{x, x + side(random), y, y + side(random)});
    }
    return boxes;
}

TEST(R2TreeTest, EmptyTreeAnswersEachKindOfSearch)
{
    R2Tree tree;
    EXPECT_EQ(tree.MaxEntriesNode, 50);
    EXPECT_EQ(tree.MinEntriesNode, 25);
    EXPECT_EQ(tree.MaxEntriesLeaf, 50);
    EXPECT_EQ(tree.MinEntriesLeaf, 25);

    R2Tree::FindResult result;
    tree.Find(0, 10, 0, 10, R2Tree::FindOverlapping, result);
    // An empty answer and no answer differ: overlap and leaf searches clear isNone even in an
    // empty tree, while a failed exact search sets it. The same result object serves all three
    // calls, so each call has to reset it.
    EXPECT_FALSE(result.isNone);
    EXPECT_TRUE(result.entries.empty());

    tree.Find(0, 10, 0, 10, R2Tree::FindLeaves, result);
    EXPECT_FALSE(result.isNone);
    // The root of an empty tree is a leaf, so the leaf search returns it.
    ASSERT_EQ(result.nodes.size(), 1u);
    EXPECT_EQ(result.nodes[0], tree.root());

    tree.Find(0, 10, 0, 10, R2Tree::FindExact, result);
    EXPECT_TRUE(result.isNone);
    EXPECT_TRUE(result.nodes.empty());
}

TEST(R2TreeTest, FiftyEntriesFillTheRootLeafAndTheNextSplitsIt)
{
    R2Tree tree;
    // unit squares in a row; the last one far to the east, so that the first
    // and the last are the two seeds of the split
    for (std::int32_t i = 1; i <= 50; ++i)
        tree.Insert(i * 10, 0, i * 10 + 1, 1, i);
    ASSERT_TRUE(tree.root()->IsLeaf());
    std::vector<std::int32_t> expected;
    for (std::int32_t i = 1; i <= 50; ++i)
        expected.push_back(i);
    EXPECT_EQ(leafIds(*tree.root()), expected);

    tree.Insert(100000, 0, 100001, 1, 51);
    const R2TreeNode& root = *tree.root();
    ASSERT_FALSE(root.IsLeaf());
    ASSERT_EQ(root.Entries.size(), 2u);
    const R2TreeNode& first = *root.Entries[0]->ChildNode;
    const R2TreeNode& second = *root.Entries[1]->ChildNode;
    EXPECT_EQ(first.Entries.size() + second.Entries.size(), 51u);
    // With 51 entries and a minimum of 25, the halves can only be 25 and 26.
    EXPECT_TRUE((first.Entries.size() == 25 && second.Entries.size() == 26) ||
                (first.Entries.size() == 26 && second.Entries.size() == 25));
    // the node that took the old root's place comes first and begins with its seed
    EXPECT_EQ(first.Entries.front()->EntryId, 1);
    EXPECT_EQ(second.Entries.front()->EntryId, 51);
    EXPECT_EQ(checkTree(tree), 1);
}

TEST(R2TreeTest, CornersInAnyOrderStoreOneRectangleAndTheirOrientation)
{
    struct Case {
        std::int32_t x1, y1, x2, y2;
        bool orientation;
    };
    // The orientation is false when one coordinate rises while the other falls, and true
    // otherwise, a flat rectangle included. From (0, 5) to (10, 0) x rises and y falls, so it is
    // false; from (3, 5) to (3, 0) x does not move, so it is true.
    const Case cases[] = {
        {0, 0, 10, 5, true},                       // south-west, north-east
        {10, 5, 0, 0, true},                       // north-east, south-west
        {0, 5, 10, 0, false},                      // north-west, south-east
        {10, 0, 0, 5, false},                      // south-east, north-west
        {3, 0, 3, 5, true},                        // no width
        {3, 5, 3, 0, true},   {0, 2, 10, 2, true}, // no height
        {10, 2, 0, 2, true},
    };
    for (const auto& c : cases) {
        R2Tree tree;
        tree.Insert(c.x1, c.y1, c.x2, c.y2, 7);
        const R2TreeEntry& e = *tree.root()->Entries.at(0);
        EXPECT_EQ(e.ChildXMin, std::min(c.x1, c.x2));
        EXPECT_EQ(e.ChildXMax, std::max(c.x1, c.x2));
        EXPECT_EQ(e.ChildYMin, std::min(c.y1, c.y2));
        EXPECT_EQ(e.ChildYMax, std::max(c.y1, c.y2));
        EXPECT_EQ(e.EntryId, 7);
        EXPECT_EQ(e.Orientation, c.orientation) << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2;
    }
}

TEST(R2TreeTest, PointsOnEdgesAndCornersAreFound)
{
    R2Tree tree;
    tree.Insert(100, 200, 300, 400, 1);
    tree.Insert(300, 200, 500, 400, 2); // shares the east edge of the first

    struct Case {
        std::int32_t x, y;
        std::vector<std::int32_t> ids;
    };
    // Rectangles are closed: a point on a side counts as inside, and one unit outside does not. A
    // point is asked as a query whose minimum and maximum are equal.
    const Case cases[] = {
        {100, 200, {1}},    // corner
        {200, 400, {1}},    // north edge
        {300, 300, {1, 2}}, // the shared edge, in tree order
        {500, 400, {2}},    {99, 300, {}}, {300, 401, {}},
    };
    R2Tree::FindResult result;
    for (const auto& c : cases) {
        tree.Find(c.x, c.x, c.y, c.y, R2Tree::FindOverlapping, result);
        EXPECT_EQ(idsOf(result.entries), c.ids) << c.x << " " << c.y;
    }
}

TEST(R2TreeTest, InsideSearchTakesOnlyRectanglesWithinTheQuery)
{
    R2Tree tree;
    tree.Insert(0, 0, 10, 10, 1);
    tree.Insert(2, 2, 4, 4, 2);
    tree.Insert(8, 8, 12, 12, 3);

    struct Case {
        Box q;
        std::vector<std::int32_t> ids;
    };
    // Containment runs from the query to the entry. The query 1 to 12 leaves out entry 1, which
    // starts at 0, and the query at point 3 finds nothing although two entries cover it.
    const Case cases[] = {
        {{0, 10, 0, 10}, {1, 2}}, // the equal rectangle counts
        {{2, 4, 2, 4}, {2}},
        {{1, 12, 1, 12}, {2, 3}},
        {{3, 3, 3, 3}, {}},
    };
    R2Tree::FindResult inside, typeZero;
    for (const auto& c : cases) {
        // the query corners are given in reverse on purpose
        tree.Find(c.q.maxX, c.q.minX, c.q.maxY, c.q.minY, R2Tree::FindInside, inside);
        EXPECT_EQ(idsOf(inside.entries), c.ids);
        // A search type of 0 must behave like FindInside.
        tree.Find(c.q.minX, c.q.maxX, c.q.minY, c.q.maxY, 0, typeZero);
        EXPECT_EQ(idsOf(typeZero.entries), c.ids);
    }
}

TEST(R2TreeTest, EqualRectanglesAreAllKept)
{
    R2Tree tree;
    // Squares two units wide with a gap of one: number 10 covers 30 to 32 and number 11 starts at
    // 33. The probe at 31 therefore meets number 10 and the two copies, three entries in all.
    for (std::int32_t i = 0; i < 120; ++i)
        tree.Insert(i * 3, 0, i * 3 + 2, 2, i);
    tree.Insert(30, 0, 32, 2, 1000);
    tree.Insert(30, 0, 32, 2, 1000);
    R2Tree::FindResult result;
    tree.Find(31, 31, 1, 1, R2Tree::FindOverlapping, result);
    std::vector<std::int32_t> ids = idsOf(result.entries);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 1000), 2);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 10), 1);
    EXPECT_EQ(ids.size(), 3u);
}

TEST(R2TreeTest, ExactMatchReturnsTheLeafThatHoldsIt)
{
    R2Tree tree;
    const std::vector<Box> boxes = randomBoxes(400, 11, 100000, 500);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        tree.Insert(boxes[i].minX, boxes[i].minY, boxes[i].maxX, boxes[i].maxY, std::int32_t(i));
    // With at least one level above the leaves, the node returned has to be found by descending
    // and is not simply the root.
    ASSERT_GE(tree.Height(), 1);

    R2Tree::FindResult result;
    for (std::size_t i : {std::size_t(0), std::size_t(123), std::size_t(399)}) {
        const Box& b = boxes[i];
        // The x sides are swapped here, so the exact search must order them before it compares.
        tree.Find(b.maxX, b.minX, b.minY, b.maxY, R2Tree::FindExact, result);
        ASSERT_FALSE(result.isNone);
        ASSERT_EQ(result.nodes.size(), 1u);
        const R2TreeNode& leaf = *result.nodes[0];
        // The answer is the leaf, not the entry, so a caller still has to look for the entry
        // inside it.
        EXPECT_TRUE(leaf.IsLeaf());
        const std::vector<std::int32_t> ids = leafIds(leaf);
        EXPECT_NE(std::find(ids.begin(), ids.end(), std::int32_t(i)), ids.end());
    }
    // One unit more on the east side must be enough to miss.
    tree.Find(boxes[0].minX, boxes[0].maxX + 1, boxes[0].minY, boxes[0].maxY, R2Tree::FindExact, result);
    EXPECT_TRUE(result.isNone);
}

TEST(R2TreeTest, SearchesAgreeWithBruteForce)
{
    const std::vector<Box> boxes = randomBoxes(4000, 2026, 1000000, 40000);
    R2Tree tree;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        tree.Insert(boxes[i].minX, boxes[i].minY, boxes[i].maxX, boxes[i].maxY, std::int32_t(i));
    EXPECT_EQ(tree.EntriesCount(), 4000);
    // At 50 entries a leaf, 4000 boxes need at least 80 leaves, more than one root can point to,
    // so the height is at least 2.
    EXPECT_GE(checkTree(tree), 2);

    std::mt19937 random(7);
    // Queries reach 100000 beyond the area of the boxes' corners, so some of them find few entries
    // or none.
    std::uniform_int_distribution<std::int32_t> position(-1100000, 1100000);
    std::uniform_int_distribution<std::int32_t> side(0, 100000);
    R2Tree::FindResult overlapping, inside;
    for (int q = 0; q < 300; ++q) {
        const std::int32_t x = position(random), y = position(random);
        // every third query is a point, the way the map asks
        const Box query = q % 3 == 0 ? Box{x, x, y, y} : Box{x, x + side(random), y, y + side(random)};
        std::vector<std::int32_t> expectOverlap, expectInside;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            // Two boxes overlap unless one ends before the other begins on some axis; the equal
            // sign lets touching sides count.
            if (b.minX <= query.maxX && query.minX <= b.maxX && b.minY <= query.maxY && query.minY <= b.maxY)
                expectOverlap.push_back(std::int32_t(i));
            if (query.minX <= b.minX && b.maxX <= query.maxX && query.minY <= b.minY && b.maxY <= query.maxY)
                expectInside.push_back(std::int32_t(i));
        }
        tree.Find(query.minX, query.maxX, query.minY, query.maxY, R2Tree::FindOverlapping, overlapping);
        tree.Find(query.minX, query.maxX, query.minY, query.maxY, R2Tree::FindInside, inside);
        std::vector<std::int32_t> gotOverlap = idsOf(overlapping.entries), gotInside = idsOf(inside.entries);
        // The scan lists ids in rising order but the tree gives them in its own order, so both
        // results are sorted before they are compared.
        std::sort(gotOverlap.begin(), gotOverlap.end());
        std::sort(gotInside.begin(), gotInside.end());
        EXPECT_EQ(gotOverlap, expectOverlap) << "query " << q;
        EXPECT_EQ(gotInside, expectInside) << "query " << q;
    }
}

TEST(R2TreeTest, ChooseLeafTakesTheLaterOfTwoEqualEntries)
{
    R2Tree tree;
    R2TreeNode& root = *tree.root();
    for (int i = 0; i < 2; ++i) {
        // Builds a two-level tree by hand. Giving the root an entry with a child turns it from a
        // leaf into an inner node, and AddEntry sets the links upward.
        auto child = std::make_unique<R2TreeNode>(&tree);
        child->AddEntry(entryOf({0, 10, 0, 10}, 100 + i));
        auto inner = entryOf({0, 10, 0, 10});
        inner->ChildNode = std::move(child);
        root.AddEntry(std::move(inner));
    }
    // Both children already cover this rectangle, so neither grows, and their areas are equal. The
    // tie goes to the later entry.
    tree.Insert(4, 4, 5, 5, 1);
    EXPECT_EQ(leafIds(*root.Entries[0]->ChildNode), (std::vector<std::int32_t>{100}));
    EXPECT_EQ(leafIds(*root.Entries[1]->ChildNode), (std::vector<std::int32_t>{101, 1}));
}

TEST(R2TreeTest, QuadraticSeedsAreTheFirstPairOfEqualWaste)
{
    R2Tree tree;
    // 1 and 3 share the west end, 2 and 4 the east end; the pairs (1, 2),
    // (1, 4), (3, 2) and (3, 4) waste the same, and (1, 2) comes first
    tree.Insert(0, 0, 1, 1, 1);
    tree.Insert(1000, 0, 1001, 1, 2);
    tree.Insert(0, 0, 1, 1, 3);
    tree.Insert(1000, 0, 1001, 1, 4);
    // The filler squares lie between the two ends, so pairs with them waste less. The pair (1, 2)
    // covers 1001 by 1 and wastes 1001 - 2 = 999, while (1, 5) covers 501 and wastes 499.
    for (std::int32_t i = 5; i <= 51; ++i)
        tree.Insert(500, 0, 501, 1, i);
    const R2TreeNode& root = *tree.root();
    ASSERT_EQ(root.Entries.size(), 2u);
    EXPECT_EQ(root.Entries[0]->ChildNode->Entries.front()->EntryId, 1);
    EXPECT_EQ(root.Entries[1]->ChildNode->Entries.front()->EntryId, 2);
}

TEST(R2TreeTest, SplitOfEqualRectanglesTakesTheLastAndAlternatesFromTheSecondGroup)
{
    // All 51 equal: every difference ties, so the last candidate is picked
    // each time, and on equal enlargement and area the second group takes it
    // while the groups are equally full.
    R2Tree tree;
    for (std::int32_t i = 1; i <= 51; ++i)
        tree.Insert(0, 0, 10, 10, i);
    const R2TreeNode& root = *tree.root();
    ASSERT_EQ(root.Entries.size(), 2u);
    std::vector<std::int32_t> first{1}, second{2};
    // After the seeds 1 and 2 the groups are level, so 51 goes to the second; the first is then
    // smaller and takes 50. Going on like this, the second receives 51, 49 and so on down to 5,
    // which makes 25 with its seed, and the first has 24.
    for (std::int32_t i = 51; i >= 5; i -= 2)
        second.push_back(i);
    for (std::int32_t i = 50; i >= 6; i -= 2)
        first.push_back(i);
    // the second group reached 25: the first takes the rest in their order
    first.push_back(3);
    // The first group ends with 26, and 3 and 4 go in by rising id because nothing is being picked
    // any more.
    first.push_back(4);
    EXPECT_EQ(leafIds(*root.Entries[0]->ChildNode), first);
    EXPECT_EQ(leafIds(*root.Entries[1]->ChildNode), second);
}

TEST(R2TreeTest, AddEntryAcceptsOneAboveCapacityAndRefusesTheNext)
{
    R2Tree tree;
    R2TreeNode& leaf = *tree.root();
    // The place above capacity lets an overfull leaf hold its new entry until it is split.
    for (std::int32_t i = 0; i < 51; ++i)
        EXPECT_NO_THROW(leaf.AddEntry(entryOf({i, i + 1, 0, 1}, i)));
    EXPECT_EQ(leaf.Entries.size(), 51u);

    // The refused entry is larger than the node on all sides, so XMin would become -100 if the
    // rectangle were widened before the capacity check.
    auto extra = entryOf({-100, 200, -100, 200}, 99);
    try {
        leaf.AddEntry(std::move(extra));
        FAIL() << "no error above capacity";
    } catch (const Vb::Error& e) {
        EXPECT_EQ(e.number(), -1111);
        EXPECT_STREQ(e.what(), "");
    }
    // nothing changed, and the entry is still the caller's
    EXPECT_EQ(leaf.Entries.size(), 51u);
    EXPECT_EQ(leaf.XMin, 0);
    EXPECT_EQ(leaf.XMax, 51);
    // The pointer is still set after std::move, so AddEntry must take it over only once the check
    // has passed.
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->EntryId, 99);
}

TEST(R2TreeTest, AddEntryLinksTheChildAndWidensTheNode)
{
    R2TreeNode node;
    auto child = std::make_unique<R2TreeNode>();
    // Both plain pointers are taken before ownership moves into the entry and then into the node;
    // the unique_ptrs are empty afterwards.
    R2TreeNode* childNode = child.get();
    auto e = entryOf({5, 6, 7, 8});
    R2TreeEntry* entry = e.get();
    e->ChildNode = std::move(child);
    node.AddEntry(std::move(e));
    EXPECT_EQ(childNode->ParentNode, &node);
    EXPECT_EQ(childNode->ParentEntry, entry);
    EXPECT_FALSE(node.IsLeaf());
    EXPECT_TRUE(childNode->IsLeaf());
    EXPECT_FALSE(childNode->IsRoot());
    EXPECT_EQ(childNode->Level(), 1);
    // the first entry sets the rectangle, not the zeros of a new node
    EXPECT_EQ(node.XMin, 5);
    EXPECT_EQ(node.YMax, 8);
    EXPECT_DOUBLE_EQ(node.Area(), 1);
    EXPECT_DOUBLE_EQ(entry->Area(), 1);
}

TEST(R2TreeTest, LevelCountsTheStepsToTheRoot)
{
    R2Tree tree;
    EXPECT_EQ(tree.root()->Level(), 0);
    const std::vector<Box> boxes = randomBoxes(6000, 3, 1000000, 1000);
    // Stops as soon as the second level above the leaves appears. A tree of height 1 holds at most
    // 50 * 50 = 2500 entries, so 6000 boxes are sure to get there.
    for (std::size_t i = 0; i < boxes.size() && tree.Height() < 2; ++i)
        tree.Insert(boxes[i].minX, boxes[i].minY, boxes[i].maxX, boxes[i].maxY, std::int32_t(i));
    ASSERT_EQ(tree.Height(), 2);
    R2Tree::FindResult leaves;
    // The window covers all the boxes, so the leaf search returns the leaves of the whole tree.
    tree.Find(-2000000, 2000000, -2000000, 2000000, R2Tree::FindLeaves, leaves);
    ASSERT_FALSE(leaves.nodes.empty());
    for (const R2TreeNode* leaf : leaves.nodes) {
        EXPECT_EQ(leaf->Level(), 2);
        EXPECT_EQ(leaf->ParentNode->Level(), 1);
    }
    EXPECT_EQ(tree.root()->Level(), 0);
}

TEST(R2TreeTest, MapsWiderThanALongCanMeasureAreIndexed)
{
    // a split whose candidates lie farther apart than a Long can measure
    R2Tree splitting;
    // These 50 entries fill the root leaf, so the insertion at 2000000000 in the loop below splits
    // it. The candidates then span 4000000001 units, while a signed 32-bit number ends at
    // 2147483647.
    splitting.Insert(-2000000000, 0, -1999999999, 1, 0);
    for (std::int32_t i = 1; i < 50; ++i)
        splitting.Insert(i, 0, i + 1, 1, i);
    // and a descent whose enlargement reaches beyond the Long range
    R2Tree descending;
    // 60 entries have already split the root, so the far insertion must first choose a child.
    // Stretching one from about -1000000000 to 2000000001 goes beyond the 32-bit range as well.
    for (std::int32_t i = 0; i < 60; ++i)
        descending.Insert(i - 1000000000, 0, i - 999999999, 1, i);

    struct Case {
        R2Tree* tree;
        double entries;
        std::int32_t probeX;
    };
    const Case cases[] = {{&splitting, 51, 1}, {&descending, 61, -999999990}};
    for (const auto& c : cases) {
        c.tree->Insert(2000000000, 0, 2000000001, 1, 999);
        EXPECT_EQ(c.tree->EntriesCount(), c.entries);
        checkTree(*c.tree);
        // Looks for an old entry and for the new one, so a wrong turn on either side would show.
        for (std::int32_t x : {c.probeX, 2000000000}) {
            R2Tree::FindResult result;
            c.tree->Find(x, x, 0, 0, R2Tree::FindOverlapping, result);
            EXPECT_FALSE(result.entries.empty()) << x;
        }
    }
}

TEST(R2TreeTest, ANodeCapacityOfZeroRefusesTheRootSplitAndKeepsTheTree)
{
    R2Tree tree;
    for (std::int32_t i = 0; i < 50; ++i)
        tree.Insert(i, 0, i + 1, 1, i);
    // The leaf is full, so the next insertion needs a root with two entries, and at capacity 0 a
    // node accepts just one.
    tree.MaxEntriesNode = 0;
    try {
        tree.Insert(100, 0, 101, 1, 999);
        ADD_FAILURE() << "the root split into a node that can hold nothing";
    } catch (const Vb::Error& e) {
        EXPECT_EQ(e.number(), R2TreeNode::OverCapacityError);
    }
    ASSERT_NE(tree.root(), nullptr);
    EXPECT_EQ(tree.EntriesCount(), 50);
    EXPECT_TRUE(tree.root()->IsLeaf());
    R2Tree::FindResult result;
    tree.Find(10, 10, 0, 0, R2Tree::FindOverlapping, result);
    // Neighbours share their sides, so x = 10 touches both the square from 9 to 10 and the one
    // from 10 to 11.
    EXPECT_EQ(result.entries.size(), 2u);

    tree.MaxEntriesNode = 50;
    // The same insertion goes through once the capacity is back, which shows that the failed
    // attempt left the tree fit for use.
    tree.Insert(100, 0, 101, 1, 999);
    EXPECT_EQ(tree.EntriesCount(), 51);
    EXPECT_EQ(tree.Height(), 1);
}

TEST(R2TreeTest, CapacitiesThatCannotHoldASplitRefuseTheInsertion)
{
    struct Case {
        std::uint8_t maxLeaf, minLeaf;
        std::int32_t before;
        long error;
    };
    // With a maximum of 0 the first entry already calls for a split, but one entry cannot make two
    // groups, hence error 5. In the second row the leaf holds 50 when its maximum drops to 10, so
    // adding to it is over capacity at once.
    const Case cases[] = {
        {0, 0, 0, 5},       // an empty leaf cannot split in two
        {10, 5, 50, -1111}, // a maximum lowered below what the leaf holds
    };
    for (const auto& c : cases) {
        R2Tree tree;
        for (std::int32_t i = 0; i < c.before; ++i)
            tree.Insert(i, 0, i + 1, 1, i);
        // Lowered after the filling, since the loop above needs the default capacities to keep 50
        // entries in one leaf.
        tree.MaxEntriesLeaf = c.maxLeaf;
        tree.MinEntriesLeaf = c.minLeaf;
        try {
            tree.Insert(100, 0, 101, 1, 999);
            ADD_FAILURE() << "inserted with maximum " << int(c.maxLeaf);
        } catch (const Vb::Error& e) {
            EXPECT_EQ(e.number(), c.error);
        }
        EXPECT_EQ(tree.EntriesCount(), c.before);
        EXPECT_TRUE(tree.root()->IsLeaf());
    }
}

TEST(R2TreeTest, SmallCapacitiesBuildADeepSoundTree)
{
    R2Tree tree;
    tree.MaxEntriesNode = 4;
    tree.MinEntriesNode = 2;
    tree.MaxEntriesLeaf = 4;
    tree.MinEntriesLeaf = 2;
    const std::vector<Box> boxes = randomBoxes(500, 5, 10000, 100);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        tree.Insert(boxes[i].minX, boxes[i].minY, boxes[i].maxX, boxes[i].maxY, std::int32_t(i));
    EXPECT_EQ(tree.EntriesCount(), 500);
    // With 4 places a node, 500 entries need at least 125 leaves, then 32, 8 and 2 nodes above
    // them and a root, which is height 4. The walk in checkTree is not used, as its fill limits
    // are those of the default capacities.
    EXPECT_GE(tree.Height(), 4);
    R2Tree::FindResult all;
    tree.Find(-20000, 20000, -20000, 20000, R2Tree::FindInside, all);
    std::vector<std::int32_t> ids = idsOf(all.entries);
    std::sort(ids.begin(), ids.end());
    ASSERT_EQ(ids.size(), 500u);
    // Sorted ids that run exactly from 0 to 499 show that no split lost or doubled an entry.
    for (std::int32_t i = 0; i < 500; ++i)
        EXPECT_EQ(ids[std::size_t(i)], i);
}

TEST(R2TreeTest, LinearSeedsMeasureSeparationAsLowestEastSideLessHighestWestSide)
{
    // The separation is the lowest north or east side less the highest south
    // or west side, so the axis along which the entries overlap most wins.
    std::vector<std::unique_ptr<R2TreeEntry>> owned;
    // LinearPickSeeds works with plain pointers, so the vector keeps the entries alive. When it
    // grows it moves the unique_ptrs, not the entries, and earlier pointers stay good.
    auto make = [&](Box b) {
        owned.push_back(entryOf(b));
        return owned.back().get();
    };
    R2TreeEntry* west = make({0, 1, 0, 10});
    R2TreeEntry* east = make({99, 100, 1, 9});
    // X: (1 - 99) / 100; Y: (9 - 1) / 10; Y is larger
    auto seeds = R2Tree::LinearPickSeeds({west, east});
    // One entry can be both seeds. In y the lowest north side, 9, and the highest south side, 1,
    // both belong to the east box.
    EXPECT_EQ(seeds.first, east);
    EXPECT_EQ(seeds.second, east);

    R2TreeEntry* south = make({0, 10, 0, 1});
    R2TreeEntry* north = make({1, 9, 99, 100});
    // X: (9 - 1) / 10; Y: (1 - 99) / 100; X is larger
    seeds = R2Tree::LinearPickSeeds({south, north});
    EXPECT_EQ(seeds.first, north);
    EXPECT_EQ(seeds.second, north);

    R2TreeEntry* wide = make({0, 10, 0, 10});
    R2TreeEntry* inner = make({2, 3, 4, 6});
    // X: (3 - 2) / 10 = 0.1 against Y: (6 - 4) / 10 = 0.2
    seeds = R2Tree::LinearPickSeeds({inner, wide});
    EXPECT_EQ(seeds.first, inner);
    EXPECT_EQ(seeds.second, inner);
}

} // namespace

namespace {

// The whole tree depth first: each node's rectangle and entry count, each
// entry's rectangle, orientation and id. Any other split or leaf choice
// changes it, and with it the order the searches give their entries in.
std::uint64_t digestOf(const R2TreeNode& n, std::uint64_t h)
{
    // Feeds each value in as eight bytes, lowest first, by exclusive or and then a multiplication
    // that wraps at 64 bits. The result depends on the order of the values, so two entries that
    // swap places change the digest.
    auto mix = [&h](std::int64_t v) {
        for (int b = 0; b < 8; ++b) {
            h ^= std::uint64_t(v >> (8 * b)) & 0xFF;
            h *= 1099511628211u;
        }
    };
    mix(n.XMin);
    mix(n.XMax);
    mix(n.YMin);
    mix(n.YMax);
    mix(std::int64_t(n.Entries.size()));
    for (const auto& e : n.Entries) {
        mix(e->ChildXMin);
        mix(e->ChildXMax);
        mix(e->ChildYMin);
        mix(e->ChildYMax);
        mix(e->EntryId);
        mix(e->Orientation ? 1 : 0);
        // The child goes on from the running value and hands it back. As mix holds h by reference,
        // the entries after it continue from the child's result.
        if (e->ChildNode)
            h = digestOf(*e->ChildNode, h);
    }
    return h;
}

} // namespace

TEST(R2TreeTest, FixedBoxesBuildTheSameTree)
{
    // Fields in rows as a prescription lays them, touching their neighbours,
    // so that enlargements and wastes tie all the time; random boxes; and
    // small capacities that split at every level.
    std::vector<Box> fields;
    for (std::int32_t row = 0; row < 60; ++row)
        for (std::int32_t col = 0; col < 90; ++col)
            fields.push_back(Box{col * 2000, col * 2000 + 2000, row * 3200, row * 3200 + 3200});
    struct Case {
        const char* name;
        std::vector<Box> boxes;
        std::uint8_t maxEntries, minEntries;
        std::uint64_t digest;
        std::int32_t height;
    };
    const Case cases[] = {
        {"fields", fields, 50, 25, 13023589901429846863u, 2},
        {"random", randomBoxes(6000, 99, 1000000, 30000), 50, 25, 10113780140073297117u, 2},
        {"small capacities", randomBoxes(700, 3, 10000, 300), 4, 2, 17097370457053761109u, 5},
    };
    for (const Case& c : cases) {
        R2Tree tree;
        // Must come before the first insertion, since the splits, and with them the digest, depend
        // on the capacities.
        tree.MaxEntriesNode = tree.MaxEntriesLeaf = c.maxEntries;
        tree.MinEntriesNode = tree.MinEntriesLeaf = c.minEntries;
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            const Box& b = c.boxes[i];
            // every third given by its north-west and south-east corners
            if (i % 3 == 2)
                tree.Insert(b.minX, b.maxY, b.maxX, b.minY, std::int32_t(i));
            else
                tree.Insert(b.minX, b.minY, b.maxX, b.maxY, std::int32_t(i));
        }
        // The start value is part of the expected digests as well; another one would change all
        // three.
        EXPECT_EQ(digestOf(*tree.root(), 14695981039346656037u), c.digest) << c.name;
        EXPECT_EQ(tree.Height(), c.height) << c.name;
        EXPECT_EQ(tree.EntriesCount(), double(c.boxes.size())) << c.name;
    }
}
