/*
 * Grows a spatial-index node one entry at a time. AddEntry tests the capacity first, then links
 * the child upward and widens the rectangle that Area measures. Those parent links are what IsRoot
 * tests and Level climbs.
 */
#include "R2TreeNode.h"

#include "R2Tree.h"
#include "RTreeFunctions.h"

#include "model/numbers/Vb.h"

namespace {

// Numbers for the text dump: unique while a node exists, with one thread.
std::int32_t nextNodeNumber = 0;

} // namespace

R2TreeNode::R2TreeNode(R2Tree* parentTree) : ParentR2Tree(parentTree), number_(++nextNodeNumber) {}

R2TreeNode::~R2TreeNode() = default;

void R2TreeNode::AddEntry(std::unique_ptr<R2TreeEntry>&& e)
{
    if (!e)
        return;
    const std::size_t count = Entries.size();
    const bool leaf = IsLeaf();
    const std::size_t leafCapacity = ParentR2Tree ? ParentR2Tree->MaxEntriesLeaf : 50;
    const std::size_t nodeCapacity = ParentR2Tree ? ParentR2Tree->MaxEntriesNode : 50;
    // The count is taken before the append: with a capacity of 50 the 51st entry goes in and the
    // 52nd throws.
    if ((leaf && count > leafCapacity) || (!leaf && count > nodeCapacity))
        throw Vb::Error(OverCapacityError, "R2TreeNode.AddEntry", "");

    if (e->ChildNode) {
        e->ChildNode->ParentEntry = e.get();
        e->ChildNode->ParentNode = this;
    }
    // The move below hands over the pointer, not the entry itself, so this reference stays valid.
    const R2TreeEntry& added = *e;
    Entries.push_back(std::move(e));
    // The first entry replaces the rectangle; widening the initial zeros would stretch it to the
    // origin.
    if (Entries.size() == 1) {
        XMin = added.ChildXMin;
        XMax = added.ChildXMax;
        YMin = added.ChildYMin;
        YMax = added.ChildYMax;
    } else {
        XMin = RTreeFunctions::minLong(XMin, added.ChildXMin);
        XMax = RTreeFunctions::maxLong(XMax, added.ChildXMax);
        YMin = RTreeFunctions::minLong(YMin, added.ChildYMin);
        YMax = RTreeFunctions::maxLong(YMax, added.ChildYMax);
    }
}

bool R2TreeNode::IsLeaf() const
{
    return Entries.empty() || !Entries.front()->ChildNode;
}

bool R2TreeNode::IsRoot() const
{
    return ParentNode == nullptr;
}

std::int16_t R2TreeNode::Level() const
{
    int steps = 0;
    for (const R2TreeNode* n = ParentNode; n; n = n->ParentNode)
        ++steps;
    return Vb::CInt(steps);
}

double R2TreeNode::Area() const
{
    return RTreeFunctions::rectArea(XMin, XMax, YMin, YMax);
}
