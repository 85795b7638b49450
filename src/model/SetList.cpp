#include "SetList.h"

#include "Vb.h"

#include <algorithm>

void SetList::addDosis(double dosis)
{
    sum_ += dosis;
    ++n_;
    // Readers feed runs of rising values, so the largest is tried first.
    if (set_.empty() || dosis > set_.back()) {
        set_.push_back(dosis);
        return;
    }
    auto at = std::lower_bound(set_.begin(), set_.end(), dosis);
    if (at != set_.end() && *at == dosis)
        return;
    set_.insert(at, dosis);
}

void SetList::addDosisOld(double dosis)
{
    sum_ += dosis;
    ++n_;
    for (auto it = set_.begin(); it != set_.end(); ++it) {
        if (*it == dosis)
            return;
        if (*it > dosis) {
            set_.insert(it, dosis);
            return;
        }
    }
    set_.push_back(dosis);
}

float SetList::getRealAverage() const
{
    if (n_ == 0)
        return 0;
    return Vb::CSng(double(Vb::CSng(sum_)) / n_);
}

float SetList::getAverage() const
{
    if (set_.empty())
        return 0;
    // 64 bits: the distinct doses of a long job can sum beyond 32 bits.
    std::int64_t s = 0;
    for (double value : set_)
        s = static_cast<std::int64_t>(Vb::roundHalfEven(double(s) + value));
    return Vb::CSng(double(s) / double(set_.size()));
}
