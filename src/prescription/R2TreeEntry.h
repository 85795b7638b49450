#pragma once

// One entry of an index node: a rectangle with either the caller's id (leaf
// entries) or the child node it covers (inner entries).

#include <cstdint>
#include <memory>

class R2TreeNode;

class R2TreeEntry {
public:
    R2TreeEntry();
    ~R2TreeEntry();
    R2TreeEntry(const R2TreeEntry&) = delete;
    R2TreeEntry& operator=(const R2TreeEntry&) = delete;

    std::int32_t ChildXMin = 0;
    std::int32_t ChildXMax = 0;
    std::int32_t ChildYMin = 0;
    std::int32_t ChildYMax = 0;
    // Owned; null in a leaf entry.
    std::unique_ptr<R2TreeNode> ChildNode;
    // The caller's id in leaf entries; 0 in inner entries.
    std::int32_t EntryId = 0;
    // Whether the rectangle was given by its south-west and north-east corners
    // (or has no width or height); kept and saved, read by no search.
    bool Orientation = false;

    // Error 6 "Overflow" when a side leaves the Long range.
    double Area() const;
};
