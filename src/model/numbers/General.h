#pragma once

// Free helpers every part of the program shares: locale, a pause that keeps the
// window alive, delimited fields, paths, rounding for display, time-of-day
// differences, great-circle distance, hexadecimal texts.

#include "model/numbers/Vb.h"

#include <cstdint>
#include <string>
#include <vector>

namespace General {

constexpr double Pi = Vb::Pi;
constexpr double HalfPi = Vb::HalfPi;
constexpr double MetersPerDegree = 111320;

// The program's folder; the application sets it at start from its own path.
// "." until then.
extern std::string g_appFolder;

// Primary language number of the user locale (10 Spanish, 9 English, 22
// Portuguese, ...); 0 when unknown.
std::int32_t getSystemLanguage();
// For a 4-character locale language code ("0C0A"), its last two characters read
// as hexadecimal; 0 for any other length.
std::int32_t langIdFromHex(const std::string& s);
// Decimal mark of the user locale, "" when it cannot be read.
std::string getDecimalSeparator();

// Waits ms milliseconds, letting the user interface handle its events meanwhile.
void pause(std::int32_t ms);

// Whether index pos (from 0) of s lies inside a part quoted with q; an opening
// quote never closed runs to the end of s.
bool isInQuotes(const std::string& s, std::size_t pos, const std::string& q);
// Field n (from 1) of a line split at sep, separators inside q-quotes skipped;
// the quotes stay in the text. "" when there is no such field.
std::string getField(const std::string& line, int n, const std::string& sep, const std::string& q);
int countFields(const std::string& line, const std::string& sep, const std::string& q);

// Paths split at "/" as well as "\".
std::string getFileName(const std::string& path);
// The folder with its final separator; "" when the path has none.
std::string getFolder(const std::string& path);
// path with "/" appended unless it already ends in "\" or "/".
std::string addBackslash(const std::string& path);

// About three significant digits (two when the leading digits pass the square
// root of 10): 123.45 -> 123, 3.17 -> 3.2, 0.012345 -> 0.0123.
double roundSignificant(double x);

// A second time earlier in the day than the first is on the next day.
int minutesBetween(int h1, int m1, int h2, int m2);
std::int32_t secondsBetween(int h1, int m1, int s1, int h2, int m2, int s2);

// x as text with "." as the decimal mark whatever the locale: up to ten
// decimals, no digit forced before the mark, the mark always written
// (0.25 -> ".25", 5 -> "5.").
std::string formatDecimalPoint(double x);
// The same text appended to out.
void appendDecimalPoint(std::string& out, double x);

double degToRad(double x);
// Arc cosine in radians; |x| > 1 raises error 5.
double arcCos(double x);
// Great-circle distance in metres between two points given in degrees.
double distanceMeters(double lat1, double lon1, double lat2, double lon2);

// Value of up to 6 (8) hexadecimal digits; s is rewritten padded with zeros
// to 6 (8) characters.
std::int32_t hexToLong(std::string& s);
std::int32_t hex8ToLong(std::string& s);

// Full path of a file in the program's folder.
std::string appFilePath(const std::string& name);

} // namespace General

// Error number of UBoundEx's raises.
constexpr long UBoundExError = -2147211504; // 0x80042710

// Upper index of a list, -1 when it is empty; dimension 2 and above of a
// one-dimensional list is -1 too, dimension below 1 of a filled list raises
// "Invalid Dimension".
template <class T, class A>
long UBoundEx(const std::vector<T, A>& list, long dimension = 1)
{
    if (list.empty())
        return -1;
    if (dimension < 1)
        throw Vb::Error(UBoundExError, "UBoundEx", "Invalid Dimension");
    if (dimension > 1)
        return -1;
    return static_cast<long>(list.size()) - 1;
}
