#pragma once

// A value of an export column or of a delimited field: empty, a whole number,
// a Single, a Double, a text or a date (a day serial, see Vb.h). The type code of
// a column (0 whole number, 1 number with decimals, 2 text, 3 date) tells which
// alternative its cells hold.

#include <cstdint>
#include <string>
#include <variant>

struct DateCell {
    double serial = 0;
    bool operator==(const DateCell&) const = default;
};

using Cell = std::variant<std::monostate, std::int32_t, float, double, std::string, DateCell>;

namespace ColumnType {
constexpr long WholeNumber = 0;
constexpr long Decimal = 1;
constexpr long Text = 2;
constexpr long Date = 3;
} // namespace ColumnType
