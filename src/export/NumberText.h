#pragma once

// The texts Vb::CStr gives for a Double and a Single, appended to a line being
// built in place: an export writes millions of them, and a string of its own
// for each costs more than the digits. The characters are the very ones CStr
// writes with the same decimal mark.

#include "model/numbers/DecimalText.h"

#include <string>
#include <string_view>

namespace numberText {

// decimalMark is the mark itself, never "" (CStr's "the locale's"): the
// exports look the locale's mark up once.
inline void append(std::string& out, double x, std::string_view decimalMark)
{
    decimalText::appendNumber(out, x, 15, decimalMark);
}

inline void append(std::string& out, float x, std::string_view decimalMark)
{
    decimalText::appendNumber(out, static_cast<double>(x), 7, decimalMark);
}

// The room write() needs besides the mark, which a text holds once at most:
// more than the longest text, for copies of fixed size.
constexpr std::size_t Room = decimalText::NumberRoom;

// The text written at p, which has room for Room characters and the mark (of
// at most decimalText::LongestNumberMark); answers the end of the text.
inline char* write(char* p, double x, std::string_view decimalMark)
{
    return decimalText::writeNumber(p, x, 15, decimalMark);
}

inline char* write(char* p, float x, std::string_view decimalMark)
{
    return decimalText::writeNumber(p, static_cast<double>(x), 7, decimalMark);
}

} // namespace numberText
