#pragma once

// An in-memory two-dimensional R-tree over axis-parallel rectangles with Long
// coordinates (the prescription maps use 10^-7 degree, see
// RTreeFunctions::indexCoordinate), each rectangle carrying a Long id of the
// caller's. Built by insertion with the quadratic split; answers rectangle
// searches. It only grows: a new data set takes a new tree.
//
// Single thread; the access count is shared by all operations.

#include "R2TreeEntry.h"
#include "R2TreeNode.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class R2Tree {
public:
    // Search kinds of Find. Any kind not listed (FindExact, 3, is the one used)
    // is the exact match; 0 counts as FindInside.
    static constexpr std::int32_t FindInside = 1;      // entries lying inside the query
    static constexpr std::int32_t FindOverlapping = 2; // entries overlapping the query
    static constexpr std::int32_t FindExact = 3;       // the leaf of the first equal rectangle
    static constexpr std::int32_t FindLeaves = 4;      // the leaves reached

    // What Find hands back. Kinds 0, 1 and 2 fill entries; kind 4 and the exact
    // match fill nodes; isNone is true only for an exact match without a hit.
    // The pointers refer into the tree and stay valid while it is not changed.
    struct FindResult {
        bool isNone = true;
        std::vector<R2TreeEntry*> entries;
        std::vector<R2TreeNode*> nodes;
    };

    R2Tree();
    ~R2Tree();
    // The nodes point back at their tree, so a tree stays where it was made.
    R2Tree(const R2Tree&) = delete;
    R2Tree& operator=(const R2Tree&) = delete;

    // Read at each use; writable at any time. An insertion whose splits the
    // capacities in force cannot hold (a maximum of 0, or a maximum lowered
    // below what nodes already hold) is refused before the tree changes.
    std::uint8_t MaxEntriesNode = 50;
    std::uint8_t MinEntriesNode = 25;
    std::uint8_t MaxEntriesLeaf = 50;
    std::uint8_t MinEntriesLeaf = 25;

    // Stores the rectangle with opposite corners (x1, y1) and (x2, y2), in any
    // order, with the id data. Error -1111 or 5 when the capacities cannot
    // hold the split; the tree is then unchanged.
    void Insert(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t data);
    // Note the order: both X values, then both Y values, each pair in any order.
    void Find(std::int32_t x1, std::int32_t x2, std::int32_t y1, std::int32_t y2, std::int32_t type,
              FindResult& result);

    // Writes the save file (through a temporary file beside it, renamed on
    // success). Throws Vb::Error when the file cannot be written, or Error 6
    // when a node holds more than 255 entries; an existing file then stays.
    void Save(const std::string& fileName);
    // Replaces the tree and its four capacities by the save file's. Throws
    // Vb::Error for a missing, short or damaged file (53 "File not found",
    // 62 "Input past end of file", 321 "Invalid file format" also for a
    // maximum of 0, a minimum above its maximum or leaves at different depths,
    // -1111 for a node over the capacity read from the file); the tree then
    // stays as it was.
    void Load(const std::string& fileName);
    // One line per node, depth first: number, level, XMin, XMax, YMin, YMax,
    // parent number (0 at the root). Throws Vb::Error when it cannot write.
    void ExportNodes(const std::string& fileName);

    // Inner levels above the leaves.
    std::int32_t Height() const;
    // Entries of all nodes over the capacity of all nodes.
    double SpaceUtilization() const;
    std::int32_t NodesCount() const;
    // Leaf entries: the stored rectangles.
    double EntriesCount() const;
    // The root node's rectangle, which after splits may be wider than the
    // union of what is stored.
    std::int32_t MinX() const;
    std::int32_t MaxX() const;
    std::int32_t MinY() const;
    std::int32_t MaxY() const;
    // Node accesses of the last Insert or Find.
    std::int32_t Accesses() const;

    // The linear seed choice, which the tree does not use: two entries of k.
    // k must not be empty.
    static std::pair<R2TreeEntry*, R2TreeEntry*> LinearPickSeeds(const std::vector<R2TreeEntry*>& k);

    // The root, for callers that walk the nodes.
    R2TreeNode* root() const { return RootNode.get(); }

private:
    class FileReader;

    // A rectangle as the split arithmetic sees it: minX, maxX, minY, maxY.
    struct Rect {
        std::int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
    };
    // How a split distributes its candidates: the two seeds, then every other
    // candidate (its position in the candidate list) with its group, in the
    // order the groups take them.
    struct SplitPlan {
        std::size_t seed1 = 0, seed2 = 0;
        std::vector<std::pair<std::size_t, bool>> rest; // second: goes to the second group
        Rect group1, group2;
    };

    R2TreeNode* ChooseLeaf(std::int32_t xmin, std::int32_t xmax, std::int32_t ymin, std::int32_t ymax);
    std::unique_ptr<R2TreeNode> AdjustTree(R2TreeNode* n, std::unique_ptr<R2TreeNode> nn,
                                           const std::vector<SplitPlan>& plans);
    R2TreeNode* SplitNode(R2TreeNode* l, std::unique_ptr<R2TreeNode>& nn, std::unique_ptr<R2TreeEntry> e,
                          const SplitPlan& plan);
    SplitPlan planSplit(const std::vector<Rect>& k, bool leafLevel) const;
    // The splits an insertion into leaf causes, the leaf's first; throws when
    // one cannot be made, before anything changes.
    std::vector<SplitPlan> planInsert(const R2TreeNode* leaf, const Rect& added) const;
    static std::pair<std::size_t, std::size_t> QuadraticPickSeeds(const std::vector<Rect>& k);
    // The candidate left (its position in the lists) whose enlargements of
    // the two groups differ most, the last of equal differences.
    static std::size_t PickNext(const std::vector<double>& enl1, const std::vector<double>& enl2);
    void SearchLeaves(R2TreeNode* n, const Rect& q, std::vector<R2TreeNode*>& leaves);
    std::unique_ptr<R2TreeNode> LoadNode(FileReader& in, R2TreeNode* parent, R2TreeEntry* parentEntry, int depth,
                                         int& leafDepth);

    std::int32_t AccessCount = 0;
    std::unique_ptr<R2TreeNode> RootNode;
    // The leaves a search reaches, kept from one search to the next.
    std::vector<R2TreeNode*> searchLeaves_;
};
