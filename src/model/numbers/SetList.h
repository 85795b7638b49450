#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The distinct dose values met while a file is read, ascending, with the running
// sum and count of every value added (repetitions included). The main window
// keeps one per channel for the set doses; prescription layers and grids keep
// one per dose column.
class SetList {
public:
    // Counts dosis and inserts it unless an equal value is already there.
    void addDosis(double dosis);
    // The same with a linear search; kept for completeness, the readers use addDosis.
    void addDosisOld(double dosis);
    // The same as that many addDosis calls of dosis, sum included to the last
    // bit; nothing for times of 0 or less. A reader hands over each set dose
    // once with the number of records that had it.
    void addDosisRepeated(double dosis, std::int64_t times);
    // Whether whole numbers whose sizes add up to at most size leave the same
    // sum in whatever order they are added: the sum so far is a whole number,
    // and with them it stays within the whole numbers a Double holds exactly.
    bool sumsWholeNumbersInAnyOrder(double size) const;
    // The distinct values themselves, ascending, from index 0.
    const std::vector<double>& getSet() const { return set_; }
    // Number of distinct values.
    int count() const { return static_cast<int>(set_.size()); }
    // The running sum and count of every value added, repetitions included.
    double sum() const { return sum_; }
    std::int32_t added() const { return n_; }
    // Average of every value added, repetitions included; 0 when nothing was added
    // (the prescription generator asks it of dose columns that may be empty).
    float getRealAverage() const;
    // Average of the distinct values, the running sum rounded to a whole number
    // after each addition; 0 for an empty set.
    float getAverage() const;

private:
    // Puts dosis into the set unless an equal value is already there.
    void insert(double dosis);

    std::vector<double> set_;
    double sum_ = 0;
    std::int32_t n_ = 0;
};

using SetListPtr = std::shared_ptr<SetList>;
