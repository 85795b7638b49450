#pragma once

// The texts Vb::CStr gives for a Double and a Single, appended to a line being
// built in place: an export writes millions of them, and a string of its own
// for each costs more than the digits. The characters are the very ones CStr
// writes with the same decimal mark.

#include <string>
#include <string_view>

namespace numberText {

// decimalMark is the mark itself, never "" (CStr's "the locale's"): the
// exports look the locale's mark up once.
void append(std::string& out, double x, std::string_view decimalMark);
void append(std::string& out, float x, std::string_view decimalMark);

// The room write() needs besides the mark, which a text holds once at most:
// more than the longest text, for copies of fixed size.
constexpr std::size_t Room = 40;
// The text written at p, which has room for Room characters and the mark;
// answers the end of the text.
char* write(char* p, double x, std::string_view decimalMark);
char* write(char* p, float x, std::string_view decimalMark);

} // namespace numberText
