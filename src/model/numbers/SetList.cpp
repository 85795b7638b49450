#include "model/numbers/SetList.h"

#include "model/numbers/Vb.h"

#include <algorithm>
#include <cmath>

namespace {

// Below this every partial sum of whole numbers is a whole number that a
// Double holds exactly.
constexpr double ExactWholeNumbers = 4503599627370496.0; // 2^52

} // namespace

void SetList::addDosis(double dosis)
{
    sum_ += dosis;
    ++n_;
    insert(dosis);
}

void SetList::addDosisRepeated(double dosis, std::int64_t times)
{
    if (times <= 0)
        return;
    // With whole numbers below 2^52 one product adds what the single additions
    // would; anything else is added one by one, rounding as they round.
    const double total = dosis * static_cast<double>(times);
    if (dosis == std::trunc(dosis) && sum_ == std::trunc(sum_) && std::fabs(total) < ExactWholeNumbers &&
        std::fabs(sum_) < ExactWholeNumbers) {
        sum_ += total;
    } else {
        for (std::int64_t i = 0; i < times; ++i)
            sum_ += dosis;
    }
    n_ += static_cast<std::int32_t>(times);
    insert(dosis);
}

bool SetList::sumsWholeNumbersInAnyOrder(double size) const
{
    return sum_ == std::trunc(sum_) && std::fabs(sum_) + size < ExactWholeNumbers;
}

void SetList::insert(double dosis)
{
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
