#pragma once

// A node of the spatial index: its entries in order and the rectangle that
// covers them. A node is a leaf when it has no entries or its first entry has
// no child.

#include "R2TreeEntry.h"

#include <cstdint>
#include <memory>
#include <vector>

class R2Tree;

class R2TreeNode {
public:
    // The error AddEntry raises when the node is over its capacity.
    static constexpr long OverCapacityError = -1111;

    // parentTree gives the capacities AddEntry tests against; a node outside a
    // tree (null) tests against the default capacities of 50.
    explicit R2TreeNode(R2Tree* parentTree = nullptr);
    ~R2TreeNode();
    R2TreeNode(const R2TreeNode&) = delete;
    R2TreeNode& operator=(const R2TreeNode&) = delete;

    // Not owned.
    R2Tree* ParentR2Tree = nullptr;
    // Owned, in order.
    std::vector<std::unique_ptr<R2TreeEntry>> Entries;
    std::int32_t XMin = 0;
    std::int32_t XMax = 0;
    std::int32_t YMin = 0;
    std::int32_t YMax = 0;
    // Not owned; null at the root.
    R2TreeNode* ParentNode = nullptr;
    R2TreeEntry* ParentEntry = nullptr;

    // Appends e, links its child to this node and widens the node rectangle.
    // Throws Vb::Error -1111 (no description) when the node already holds more
    // than its capacity (a node holding exactly its capacity takes one more);
    // then nothing changes and e stays with the caller.
    void AddEntry(std::unique_ptr<R2TreeEntry>&& e);
    bool IsLeaf() const;
    bool IsRoot() const;
    // ParentNode steps up to the root; the root is 0.
    std::int16_t Level() const;
    // Error 6 "Overflow" when a side leaves the Long range.
    double Area() const;

    // A number that identifies this node while it exists (the text dump's).
    std::int32_t number() const { return number_; }

private:
    std::int32_t number_;
};
