/*
 * Implements an entry's lifetime and area.
 */
#include "R2TreeEntry.h"

#include "R2TreeNode.h"
#include "RTreeFunctions.h"

R2TreeEntry::R2TreeEntry() = default;
// Defined here because unique_ptr needs R2TreeNode complete to delete it.
R2TreeEntry::~R2TreeEntry() = default;

double R2TreeEntry::Area() const
{
    return RTreeFunctions::rectArea(ChildXMin, ChildXMax, ChildYMin, ChildYMax);
}
