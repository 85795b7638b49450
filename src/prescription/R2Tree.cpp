#include "R2Tree.h"

#include "RTreeFunctions.h"

#include "model/numbers/Vb.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

using RTreeFunctions::maxLong;
using RTreeFunctions::minLong;
using RTreeFunctions::rectArea;

namespace {

constexpr long InvalidCallError = 5;

} // namespace

R2Tree::R2Tree() : RootNode(std::make_unique<R2TreeNode>(this)) {}

R2Tree::~R2Tree() = default;

// ---- Insertion ----

void R2Tree::Insert(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t data)
{
    const std::int32_t xmin = minLong(x1, x2);
    const std::int32_t ymin = minLong(y1, y2);
    const std::int32_t xmax = maxLong(x1, x2);
    const std::int32_t ymax = maxLong(y1, y2);
    AccessCount = 0;
    const bool orientation = (xmin == x2 && ymin == y2) || (xmin == x1 && ymin == y1);

    R2TreeNode* leaf = ChooseLeaf(xmin, xmax, ymin, ymax);
    // Every split this insertion causes is worked out first, so that an
    // overflow or a capacity the splits cannot meet leaves the tree as it was;
    // the splits then follow these plans.
    const std::vector<SplitPlan> plans = planInsert(leaf, Rect{xmin, xmax, ymin, ymax});

    auto entry = std::make_unique<R2TreeEntry>();
    entry->ChildXMin = xmin;
    entry->ChildXMax = xmax;
    entry->ChildYMin = ymin;
    entry->ChildYMax = ymax;
    entry->EntryId = data;
    entry->Orientation = orientation;

    if (leaf->Entries.size() < MaxEntriesLeaf) {
        leaf->AddEntry(std::move(entry));
        AdjustTree(leaf, nullptr, plans);
        return;
    }

    std::unique_ptr<R2TreeNode> splitOff;
    R2TreeNode* replacement = SplitNode(leaf, splitOff, std::move(entry), plans[0]);
    std::unique_ptr<R2TreeNode> rootSibling = AdjustTree(replacement, std::move(splitOff), plans);
    if (rootSibling) {
        auto newRoot = std::make_unique<R2TreeNode>(this);
        ++AccessCount;
        auto first = std::make_unique<R2TreeEntry>();
        first->ChildXMin = RootNode->XMin;
        first->ChildXMax = RootNode->XMax;
        first->ChildYMin = RootNode->YMin;
        first->ChildYMax = RootNode->YMax;
        first->ChildNode = std::move(RootNode);
        auto second = std::make_unique<R2TreeEntry>();
        second->ChildXMin = rootSibling->XMin;
        second->ChildXMax = rootSibling->XMax;
        second->ChildYMin = rootSibling->YMin;
        second->ChildYMax = rootSibling->YMax;
        second->ChildNode = std::move(rootSibling);
        newRoot->AddEntry(std::move(first));
        newRoot->AddEntry(std::move(second));
        RootNode = std::move(newRoot);
        ++AccessCount;
    }
}

R2TreeNode* R2Tree::ChooseLeaf(std::int32_t xmin, std::int32_t xmax, std::int32_t ymin, std::int32_t ymax)
{
    ++AccessCount;
    R2TreeNode* n = RootNode.get();
    while (!n->IsLeaf()) {
        // The enlargement as RTreeFunctions::enlargement works it out, with
        // the entry's own area kept for the tie: the least enlargement wins,
        // and the later entry of equal enlargement and no greater area. Long
        // corners and their differences are exact as doubles.
        const double qMinX = xmin, qMaxX = xmax, qMinY = ymin, qMaxY = ymax;
        const R2TreeEntry* best = nullptr;
        double bestEnlargement = std::numeric_limits<double>::infinity();
        double bestArea = 0;
        for (const auto& e : n->Entries) {
            const double eMinX = e->ChildXMin, eMaxX = e->ChildXMax, eMinY = e->ChildYMin, eMaxY = e->ChildYMax;
            const double area = (eMaxY - eMinY) * (eMaxX - eMinX);
            const double enl =
                (std::max(eMaxY, qMaxY) - std::min(eMinY, qMinY)) * (std::max(eMaxX, qMaxX) - std::min(eMinX, qMinX)) -
                area;
            if (enl < bestEnlargement || (enl == bestEnlargement && area <= bestArea)) {
                best = e.get();
                bestEnlargement = enl;
                bestArea = area;
            }
        }
        n = best->ChildNode.get();
        ++AccessCount;
    }
    return n;
}

std::unique_ptr<R2TreeNode> R2Tree::AdjustTree(R2TreeNode* n, std::unique_ptr<R2TreeNode> nn,
                                               const std::vector<SplitPlan>& plans)
{
    // plans[0] was the leaf's split; the inner splits take the next ones.
    std::size_t nextPlan = 1;
    while (!n->IsRoot()) {
        R2TreeNode* p = n->ParentNode;
        R2TreeEntry* en = n->ParentEntry;
        en->ChildXMax = n->XMax;
        en->ChildXMin = n->XMin;
        en->ChildYMax = n->YMax;
        en->ChildYMin = n->YMin;
        // The parent only ever widens, even when a split left it wider than
        // its entries.
        p->XMax = maxLong(p->XMax, en->ChildXMax);
        p->XMin = minLong(p->XMin, en->ChildXMin);
        p->YMax = maxLong(p->YMax, en->ChildYMax);
        p->YMin = minLong(p->YMin, en->ChildYMin);
        if (nn) {
            auto enn = std::make_unique<R2TreeEntry>();
            enn->ChildXMin = nn->XMin;
            enn->ChildXMax = nn->XMax;
            enn->ChildYMin = nn->YMin;
            enn->ChildYMax = nn->YMax;
            // Only a parent that splits in turn hands a node further up.
            enn->ChildNode = std::exchange(nn, nullptr);
            if (p->Entries.size() < MaxEntriesNode) {
                p->AddEntry(std::move(enn));
            } else {
                std::unique_ptr<R2TreeNode> pp;
                p = SplitNode(p, pp, std::move(enn), plans.at(nextPlan++));
                nn = std::move(pp);
            }
        }
        n = p;
    }
    return nn;
}

R2TreeNode* R2Tree::SplitNode(R2TreeNode* l, std::unique_ptr<R2TreeNode>& nn, std::unique_ptr<R2TreeEntry> e,
                              const SplitPlan& plan)
{
    std::vector<std::unique_ptr<R2TreeEntry>> k = std::move(l->Entries);
    l->Entries.clear();
    k.push_back(std::move(e));

    auto g1 = std::make_unique<R2TreeNode>(this);
    auto g2 = std::make_unique<R2TreeNode>(this);
    // Both halves fill up to the capacity and one more before they split in turn.
    const bool leaf = !k.front()->ChildNode;
    const std::size_t capacity = (leaf ? MaxEntriesLeaf : MaxEntriesNode) + std::size_t(1);
    g1->Entries.reserve(capacity);
    g2->Entries.reserve(capacity);
    g1->ParentNode = l->ParentNode;
    g1->ParentEntry = l->ParentEntry;
    AccessCount += 2;

    g1->AddEntry(std::move(k[plan.seed1]));
    g2->AddEntry(std::move(k[plan.seed2]));
    for (const auto& [position, toSecond] : plan.rest)
        (toSecond ? g2 : g1)->AddEntry(std::move(k[position]));

    R2TreeNode* replacement = g1.get();
    // Taking L's place destroys L, which holds nothing any more.
    if (l->IsRoot())
        RootNode = std::move(g1);
    else
        l->ParentEntry->ChildNode = std::move(g1);
    nn = std::move(g2);
    return replacement;
}

R2Tree::SplitPlan R2Tree::planSplit(const std::vector<Rect>& k, bool leafLevel) const
{
    if (k.size() < 2)
        throw Vb::Error(InvalidCallError, "R2Tree.SplitNode", "Invalid procedure call or argument");

    SplitPlan plan;
    std::tie(plan.seed1, plan.seed2) = QuadraticPickSeeds(k);
    plan.group1 = k[plan.seed1];
    plan.group2 = k[plan.seed2];
    std::size_t count1 = 1;
    std::size_t count2 = 1;

    // The candidates left, in their order, side by side with their corners
    // and their enlargements of the two groups: a candidate given to a group
    // leaves all the lists, so that every pass runs over those left only.
    std::vector<std::size_t> open;
    std::vector<double> minX, maxX, minY, maxY;
    open.reserve(k.size());
    for (std::size_t i = 0; i < k.size(); ++i) {
        if (i == plan.seed1 || i == plan.seed2)
            continue;
        open.push_back(i);
        // Long corners are exact as doubles, and so are their differences.
        minX.push_back(k[i].minX);
        maxX.push_back(k[i].maxX);
        minY.push_back(k[i].minY);
        maxY.push_back(k[i].maxY);
    }
    std::vector<double> enl1(open.size()), enl2(open.size());

    // Whether a group's rectangle grew since its enlargements were worked out.
    bool stale1 = true;
    bool stale2 = true;
    auto widen = [](Rect& g, const Rect& r) {
        const Rect before = g;
        g.minX = minLong(g.minX, r.minX);
        g.maxX = maxLong(g.maxX, r.maxX);
        g.minY = minLong(g.minY, r.minY);
        g.maxY = maxLong(g.maxY, r.maxY);
        return g.minX != before.minX || g.maxX != before.maxX || g.minY != before.minY || g.maxY != before.maxY;
    };
    auto give = [&](std::size_t position, bool toSecond) {
        plan.rest.emplace_back(position, toSecond);
        if (toSecond) {
            stale2 = widen(plan.group2, k[position]) || stale2;
            ++count2;
        } else {
            stale1 = widen(plan.group1, k[position]) || stale1;
            ++count1;
        }
    };
    auto giveAllLeft = [&](bool toSecond) {
        for (std::size_t position : open)
            give(position, toSecond);
        open.clear();
    };
    auto close = [&](std::size_t j) {
        for (std::vector<double>* v : {&minX, &maxX, &minY, &maxY, &enl1, &enl2})
            v->erase(v->begin() + std::ptrdiff_t(j));
        open.erase(open.begin() + std::ptrdiff_t(j));
    };
    // The enlargement of a group by each candidate left, as rectArea works
    // it out; a group that did not grow keeps them, since they depend on
    // nothing else. The group's own area is the same for every candidate.
    auto enlargements = [&](const Rect& g, std::vector<double>& enl) {
        const double area = rectArea(g.minX, g.maxX, g.minY, g.maxY);
        const double gMinX = g.minX, gMaxX = g.maxX, gMinY = g.minY, gMaxY = g.maxY;
        for (std::size_t j = 0; j < open.size(); ++j)
            enl[j] = (std::max(gMaxY, maxY[j]) - std::min(gMinY, minY[j])) *
                         (std::max(gMaxX, maxX[j]) - std::min(gMinX, minX[j])) -
                     area;
    };

    const int limit = leafLevel ? int(MaxEntriesLeaf) - int(MinEntriesLeaf) : int(MaxEntriesNode) - int(MinEntriesNode);
    while (!open.empty()) {
        if (int(count1) == limit) {
            giveAllLeft(true);
            break;
        }
        if (int(count2) == limit) {
            giveAllLeft(false);
            break;
        }
        if (stale1)
            enlargements(plan.group1, enl1);
        if (stale2)
            enlargements(plan.group2, enl2);
        stale1 = stale2 = false;
        const std::size_t j = PickNext(enl1, enl2);
        bool toSecond;
        if (enl1[j] < enl2[j]) {
            toSecond = false;
        } else if (enl1[j] > enl2[j]) {
            toSecond = true;
        } else {
            const double area1 = rectArea(plan.group1.minX, plan.group1.maxX, plan.group1.minY, plan.group1.maxY);
            const double area2 = rectArea(plan.group2.minX, plan.group2.maxX, plan.group2.minY, plan.group2.maxY);
            if (area1 < area2)
                toSecond = false;
            else if (area1 > area2)
                toSecond = true;
            else
                toSecond = count1 >= count2;
        }
        give(open[j], toSecond);
        close(j);
    }

    // The groups take their entries through AddEntry, which refuses a node
    // already holding more than its capacity: a group may end at capacity + 1.
    const std::size_t capacity = leafLevel ? MaxEntriesLeaf : MaxEntriesNode;
    if (count1 > capacity + 1 || count2 > capacity + 1)
        throw Vb::Error(R2TreeNode::OverCapacityError, "R2TreeNode.AddEntry", "");
    return plan;
}

std::vector<R2Tree::SplitPlan> R2Tree::planInsert(const R2TreeNode* leaf, const Rect& added) const
{
    std::vector<SplitPlan> plans;
    if (leaf->Entries.size() < MaxEntriesLeaf)
        return plans;
    std::vector<Rect> k;
    for (const auto& e : leaf->Entries)
        k.push_back(Rect{e->ChildXMin, e->ChildXMax, e->ChildYMin, e->ChildYMax});
    k.push_back(added);
    const R2TreeNode* n = leaf;
    bool leafLevel = true;
    for (;;) {
        plans.push_back(planSplit(k, leafLevel));
        if (n->IsRoot()) {
            // The new root takes the two halves; its second AddEntry finds one
            // entry there, which a node capacity of 0 refuses.
            if (MaxEntriesNode < 1)
                throw Vb::Error(R2TreeNode::OverCapacityError, "R2TreeNode.AddEntry", "");
            return plans;
        }
        const R2TreeNode* p = n->ParentNode;
        if (p->Entries.size() < MaxEntriesNode)
            return plans;
        // The parent splits too: its entry for n then holds the first group's
        // rectangle, and the second group comes in as a new entry.
        const SplitPlan& plan = plans.back();
        k.clear();
        for (const auto& e : p->Entries) {
            if (e.get() == n->ParentEntry)
                k.push_back(plan.group1);
            else
                k.push_back(Rect{e->ChildXMin, e->ChildXMax, e->ChildYMin, e->ChildYMax});
        }
        k.push_back(plan.group2);
        n = p;
        leafLevel = false;
    }
}

std::pair<std::size_t, std::size_t> R2Tree::QuadraticPickSeeds(const std::vector<Rect>& k)
{
    // The pair that would waste the most area together. Where no pair wastes
    // any (equal, nested or collinear rectangles) the first pair of the
    // largest waste still gives two seeds. Each candidate's own area is
    // worked out once rather than once per pair, and the corners are taken
    // as doubles, exact for Long corners and their differences, so that the
    // wastes of one candidate with all after it are worked out in one pass.
    const std::size_t n = k.size();
    std::vector<double> minX(n), maxX(n), minY(n), maxY(n), areas(n), waste(n);
    for (std::size_t i = 0; i < n; ++i) {
        minX[i] = k[i].minX;
        maxX[i] = k[i].maxX;
        minY[i] = k[i].minY;
        maxY[i] = k[i].maxY;
        areas[i] = rectArea(k[i].minX, k[i].maxX, k[i].minY, k[i].maxY);
    }
    double best = -std::numeric_limits<double>::infinity();
    std::pair<std::size_t, std::size_t> seeds{0, 1};
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double aMinX = minX[i], aMaxX = maxX[i], aMinY = minY[i], aMaxY = maxY[i], aArea = areas[i];
        for (std::size_t j = i + 1; j < n; ++j)
            waste[j] = (std::max(aMaxY, maxY[j]) - std::min(aMinY, minY[j])) *
                           (std::max(aMaxX, maxX[j]) - std::min(aMinX, minX[j])) -
                       aArea - areas[j];
        for (std::size_t j = i + 1; j < n; ++j) {
            if (waste[j] > best) {
                best = waste[j];
                seeds = {i, j};
            }
        }
    }
    return seeds;
}

std::size_t R2Tree::PickNext(const std::vector<double>& enl1, const std::vector<double>& enl2)
{
    double best = 0;
    std::size_t p = 0;
    for (std::size_t j = 0; j < enl1.size(); ++j) {
        const double diff = std::fabs(enl1[j] - enl2[j]);
        if (diff >= best) {
            best = diff;
            p = j;
        }
    }
    return p;
}

std::pair<R2TreeEntry*, R2TreeEntry*> R2Tree::LinearPickSeeds(const std::vector<R2TreeEntry*>& k)
{
    if (k.empty())
        return {nullptr, nullptr};
    R2TreeEntry* highMinX = k.front();
    R2TreeEntry* lowMaxX = k.front();
    R2TreeEntry* highMinY = k.front();
    R2TreeEntry* lowMaxY = k.front();
    std::int32_t west = k.front()->ChildXMin;
    std::int32_t east = k.front()->ChildXMax;
    std::int32_t south = k.front()->ChildYMin;
    std::int32_t north = k.front()->ChildYMax;
    for (R2TreeEntry* e : k) {
        if (e->ChildXMin >= highMinX->ChildXMin)
            highMinX = e;
        if (e->ChildXMax <= lowMaxX->ChildXMax)
            lowMaxX = e;
        if (e->ChildYMin >= highMinY->ChildYMin)
            highMinY = e;
        if (e->ChildYMax <= lowMaxY->ChildYMax)
            lowMaxY = e;
        west = minLong(west, e->ChildXMin);
        east = maxLong(east, e->ChildXMax);
        south = minLong(south, e->ChildYMin);
        north = maxLong(north, e->ChildYMax);
    }
    // Long differences, as the rest of the index measures.
    auto difference = [](std::int32_t a, std::int32_t b) {
        const std::int64_t d = std::int64_t(a) - b;
        if (d > std::numeric_limits<std::int32_t>::max() || d < std::numeric_limits<std::int32_t>::min())
            throw Vb::Error(Vb::OverflowError, "R2Tree.LinearPickSeeds", "Overflow");
        return double(d);
    };
    const double normX = difference(lowMaxX->ChildXMax, highMinX->ChildXMin) / difference(east, west);
    const double normY = difference(lowMaxY->ChildYMax, highMinY->ChildYMin) / difference(north, south);
    if (normX > normY)
        return {highMinX, lowMaxX};
    return {highMinY, lowMaxY};
}

// ---- Search ----

void R2Tree::Find(std::int32_t x1, std::int32_t x2, std::int32_t y1, std::int32_t y2, std::int32_t type,
                  FindResult& result)
{
    // The caller's lists are emptied rather than replaced: a caller asking
    // row after row hands the same ones back to keep their room.
    result.isNone = true;
    result.entries.clear();
    result.nodes.clear();
    const Rect q{minLong(x1, x2), maxLong(x1, x2), minLong(y1, y2), maxLong(y1, y2)};
    if (type == 0)
        type = FindInside;
    AccessCount = 0;

    if (type == FindLeaves) {
        SearchLeaves(RootNode.get(), q, result.nodes);
        result.isNone = false;
        return;
    }
    std::vector<R2TreeNode*>& leaves = searchLeaves_;
    leaves.clear();
    SearchLeaves(RootNode.get(), q, leaves);

    if (type == FindInside || type == FindOverlapping) {
        result.isNone = false;
        for (R2TreeNode* leaf : leaves) {
            for (const auto& e : leaf->Entries) {
                const bool hit = type == FindOverlapping
                                     ? RTreeFunctions::rectsOverlap(q.minX, q.maxX, q.minY, q.maxY, e->ChildXMin,
                                                                    e->ChildXMax, e->ChildYMin, e->ChildYMax)
                                     : RTreeFunctions::rectContains(q.minX, q.maxX, q.minY, q.maxY, e->ChildXMin,
                                                                    e->ChildXMax, e->ChildYMin, e->ChildYMax);
                if (hit)
                    result.entries.push_back(e.get());
            }
        }
        return;
    }
    for (R2TreeNode* leaf : leaves) {
        for (const auto& e : leaf->Entries) {
            if (e->ChildXMin == q.minX && e->ChildXMax == q.maxX && e->ChildYMin == q.minY && e->ChildYMax == q.maxY) {
                result.isNone = false;
                result.nodes.push_back(leaf);
                return;
            }
        }
    }
}

void R2Tree::SearchLeaves(R2TreeNode* n, const Rect& q, std::vector<R2TreeNode*>& leaves)
{
    ++AccessCount;
    if (n->IsLeaf()) {
        leaves.push_back(n);
        return;
    }
    for (const auto& e : n->Entries) {
        if (RTreeFunctions::rectsOverlap(q.minX, q.maxX, q.minY, q.maxY, e->ChildXMin, e->ChildXMax, e->ChildYMin,
                                         e->ChildYMax))
            SearchLeaves(e->ChildNode.get(), q, leaves);
    }
}
