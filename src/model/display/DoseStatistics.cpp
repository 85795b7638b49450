/*
 * Keeps ranges and sets of doses and days, and turns the ranges into the ends of a legend. An
 * empty range is written as low above high, so a reader can widen it with plain comparisons and
 * legendRange can recognise it. The sets are shared objects, so copying the struct shares them;
 * deepCopy separates them, and assignFrom writes the results back into the existing ones.
 */
#include "model/display/DoseStatistics.h"

#include <cmath>

namespace {

constexpr float NoDoseYet = 9999999;
constexpr double NoDayYet = 99999;

} // namespace

DoseStatistics::DoseStatistics()
{
    renewSets();
}

void DoseStatistics::resetRanges()
{
    totalDoseMin = NoDoseYet;
    totalDoseMax = 0;
    dateMin = NoDayYet;
    dateMax = 0;
    channelDoseMin.fill(NoDoseYet);
    channelDoseMax.fill(0);
    totalOverLimitMin = NoDose;
    totalOverLimitMax = -NoDose;
    channelOverLimitMin.fill(NoDose);
    channelOverLimitMax.fill(-NoDose);
}

// Replaces the objects instead of clearing them, so whoever holds an old set keeps its old
// contents.
void DoseStatistics::renewSets()
{
    for (auto& set : channelDoseSets)
        set = std::make_shared<SetList>();
    dateSet = std::make_shared<SetList>();
}

DoseStatistics DoseStatistics::deepCopy() const
{
    // The member-wise copy still shares the sets with this one until the lines below replace each;
    // a null set becomes an empty one.
    DoseStatistics copy(*this);
    for (std::size_t k = 0; k < copy.channelDoseSets.size(); ++k)
        copy.channelDoseSets[k] = std::make_shared<SetList>(channelDoseSets[k] ? *channelDoseSets[k] : SetList());
    copy.dateSet = std::make_shared<SetList>(dateSet ? *dateSet : SetList());
    return copy;
}

void DoseStatistics::assignFrom(const DoseStatistics& other)
{
    if (this == &other)
        return;
    totalDoseMin = other.totalDoseMin;
    totalDoseMax = other.totalDoseMax;
    channelDoseMin = other.channelDoseMin;
    channelDoseMax = other.channelDoseMax;
    totalOverLimitMin = other.totalOverLimitMin;
    totalOverLimitMax = other.totalOverLimitMax;
    channelOverLimitMin = other.channelOverLimitMin;
    channelOverLimitMax = other.channelOverLimitMax;
    for (std::size_t k = 0; k < channelDoseSets.size(); ++k) {
        // Copied out by value first, then written into the existing object, so holders of that
        // pointer see the new days and doses.
        const SetList contents = other.channelDoseSets[k] ? *other.channelDoseSets[k] : SetList();
        if (channelDoseSets[k])
            *channelDoseSets[k] = contents;
        else
            channelDoseSets[k] = std::make_shared<SetList>(contents);
    }
    const SetList days = other.dateSet ? *other.dateSet : SetList();
    if (dateSet)
        *dateSet = days;
    else
        dateSet = std::make_shared<SetList>(days);
    dateMin = other.dateMin;
    dateMax = other.dateMax;
    sprayFound = other.sprayFound;
    litrosHMin = other.litrosHMin;
    litrosHMax = other.litrosHMax;
}

std::pair<double, double> DoseStatistics::legendRange(int channel) const
{
    // A channel outside 0 to 3 means the total; k is then 0 merely to stay a valid index.
    const bool total = channel < 0 || channel >= int(channelDoseMin.size());
    const std::size_t k = total ? 0 : std::size_t(channel);
    double low = total ? totalDoseMin : channelDoseMin[k];
    double high = total ? totalDoseMax : channelDoseMax[k];
    if (low > high) {
        low = total ? totalOverLimitMin : channelOverLimitMin[k];
        high = total ? totalOverLimitMax : channelOverLimitMax[k];
    }
    if (low > high)
        return {0, 0};
    // A single dose of 200 gives 150 to 250, whose middle fifth is 190 to 210. The absolute value
    // keeps low below high for a negative figure, and 0 is left out because its spread would be 0.
    if (low == high && low != 0) {
        const double spread = std::fabs(low) / 4;
        return {low - spread, low + spread};
    }
    return {low, high};
}
