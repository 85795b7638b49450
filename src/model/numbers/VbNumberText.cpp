#include "model/numbers/Vb.h"

#include "model/numbers/DecimalText.h"
#include "model/numbers/SystemServices.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Vb {

namespace {

bool appendPlainPlaces(std::string& out, double x, int forcedWhole, int decimals, int forcedDecimals, bool point,
                       std::string_view decimalSeparator)
{
    const std::string localeMark = point && decimalSeparator.empty() ? localeDecimalSeparator() : std::string();
    decimalText::PlainPlaces f{forcedWhole, decimals, forcedDecimals, {}};
    if (point)
        f.mark = decimalSeparator.empty() ? std::string_view(localeMark) : decimalSeparator;
    char text[decimalText::PlainPlacesRoom];
    const char* end = decimalText::writePlainPlaces(text, x, f);
    if (!end)
        return false;
    out.append(text, static_cast<std::size_t>(end - text));
    return true;
}

// The Double nearest to a decimal of 15 significant digits, the first at
// 10^exponent.
double nearestDouble(const char* mantissa, int exponent)
{
    char text[32];
    text[0] = mantissa[0];
    text[1] = '.';
    std::memcpy(text + 2, mantissa + 1, 14);
    text[16] = 'e';
    const char* end = std::to_chars(text + 17, text + sizeof text, exponent).ptr;
    return decimalValue(std::string_view(text, static_cast<std::size_t>(end - text)));
}

// The text "%.*f" gives, at `places` decimals, for the Double nearest to a
// decimal of 15 significant digits (`mantissa`, the first at 10^exponent),
// written from the digits alone. That Double lies within a tenth of a unit of
// the 15th digit from the decimal; so while the last place is no finer than
// that digit, rounding the Double there gives what rounding the decimal
// gives, unless the digits beyond the place are exactly a half. False then,
// for a finer last place, for subnormal Doubles, and when rounding carries out
// of the first digit: the caller reads the Double and writes it instead.
bool fixedFromDigits(const char* mantissa, int exponent, int places, char* out, char*& end)
{
    if (exponent <= -300 || exponent + places > 14)
        return false;
    auto digitAt = [&](int index) { return index >= 0 && index < 15 ? mantissa[index] : '0'; };
    char* p = out;
    if (exponent >= 0)
        for (int k = 0; k <= exponent; ++k)
            *p++ = digitAt(k);
    else
        *p++ = '0';
    if (places > 0) {
        *p++ = '.';
        for (int k = 1; k <= places; ++k)
            *p++ = digitAt(exponent + k);
    }
    end = p;
    const int first = exponent + places + 1; // index of the first digit beyond the last place
    if (first >= 15 || first < 0)
        return true; // nothing beyond, or only zeros down to the first digit beyond
    bool rest = false;
    for (int k = first + 1; k < 15; ++k)
        rest |= mantissa[k] != '0';
    if (mantissa[first] < '5')
        return true;
    if (mantissa[first] == '5' && !rest)
        return false;
    for (char* c = end; c != out;) {
        --c;
        if (*c == '.')
            continue;
        if (*c != '9') {
            ++*c;
            return true;
        }
        *c = '0';
    }
    return false;
}

// Where the placeholders of a pattern are: before and after the decimal mark.
struct PatternLayout {
    std::size_t point = std::string_view::npos;
    int forcedWhole = 0, decimals = 0, forcedDecimals = 0;
    bool grouping = false, percent = false, plainPlaces = false;
};

PatternLayout readPattern(std::string_view pattern)
{
    PatternLayout layout;
    layout.plainPlaces = !pattern.empty();
    bool seenDigit = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '.' && layout.point == std::string_view::npos) {
            layout.point = i;
            continue;
        }
        const bool place = c == '0' || c == '#';
        layout.plainPlaces &= place;
        layout.percent |= c == '%';
        if (layout.point == std::string_view::npos) {
            layout.forcedWhole += c == '0';
            seenDigit |= place;
            layout.grouping |= c == ',' && seenDigit;
        } else if (place) {
            ++layout.decimals;
            if (c == '0')
                layout.forcedDecimals = layout.decimals;
        }
    }
    return layout;
}

// The exports format every value of a file with one pattern: the layout of
// the last pattern is kept rather than read again each time.
PatternLayout patternLayout(std::string_view pattern)
{
    thread_local std::string lastPattern;
    thread_local PatternLayout lastLayout = readPattern({});
    if (pattern != lastPattern) {
        lastLayout = readPattern(pattern);
        lastPattern.assign(pattern);
    }
    return lastLayout;
}

std::string numberText(double x, int digits, std::string_view separator)
{
    const std::string localeMark = separator.empty() ? localeDecimalSeparator() : std::string();
    std::string out;
    decimalText::appendNumber(out, x, digits, separator.empty() ? std::string_view(localeMark) : separator);
    return out;
}

} // namespace

std::string CStr(double x, std::string_view decimalSeparator)
{
    return numberText(x, 15, decimalSeparator);
}

std::string CStr(float x, std::string_view decimalSeparator)
{
    return numberText(static_cast<double>(x), 7, decimalSeparator);
}

std::string CStr(std::int64_t x)
{
    return std::to_string(x);
}

std::string format(double x, std::string_view pattern, std::string_view decimalSeparator,
                   std::string_view groupSeparator)
{
    std::string out;
    appendFormat(out, x, pattern, decimalSeparator, groupSeparator);
    return out;
}

void appendFormat(std::string& out, double x, std::string_view pattern, std::string_view decimalSeparator,
                  std::string_view groupSeparator)
{
    const PatternLayout layout = patternLayout(pattern);
    const std::size_t point = layout.point;
    const int forcedWhole = layout.forcedWhole, decimals = layout.decimals, forcedDecimals = layout.forcedDecimals;
    const bool grouping = layout.grouping, percent = layout.percent, plainPlaces = layout.plainPlaces;
    if (plainPlaces && appendPlainPlaces(out, x, forcedWhole, decimals, forcedDecimals, point != std::string_view::npos,
                                         decimalSeparator))
        return;
    if (percent)
        x *= 100;

    // Take the value to 15 significant digits, then write it with three digits
    // beyond the last shown one: the rounding below looks at the first of them
    // only, as the text of the original conversion did. The widest fixed text
    // is 309 whole digits, the mark and the decimals, behind one place kept
    // for a carry out of the first digit.
    const std::size_t fixedSize = 1 + 320 + static_cast<std::size_t>(decimals) + 3;
    char stackDigits[400];
    std::string heapDigits;
    char* digits = stackDigits;
    if (fixedSize > sizeof stackDigits) {
        heapDigits.resize(fixedSize);
        digits = heapDigits.data();
    }
    digits[0] = '0';
    char* digitsEnd = nullptr;
    char mantissa[15];
    int exponent = 0;
    const bool finite = std::isfinite(x);
    if (finite) {
        const decimalText::Significand r = decimalText::significand(std::fabs(x), 15);
        decimalText::writeDigits(r.digits, 15, mantissa);
        exponent = r.exponent;
    }
    if (!finite || !fixedFromDigits(mantissa, exponent, decimals + 3, digits + 1, digitsEnd)) {
        // Beyond the range of a Double once rounded (the largest ones) this is
        // infinity, as the original conversion's reading gave.
        const double rounded = finite ? nearestDouble(mantissa, exponent) : std::fabs(x);
        digitsEnd = std::to_chars(digits + 1, digits + fixedSize, rounded, std::chars_format::fixed, decimals + 3).ptr;
    }

    // Whole digits and at most `decimals` decimal digits, side by side, so
    // that a carry runs from the fraction into the whole part.
    char* dot = std::find(digits + 1, digitsEnd, '.');
    const std::size_t wholeCount = static_cast<std::size_t>(dot - digits - 1);
    std::size_t fractionCount = dot == digitsEnd ? 0 : static_cast<std::size_t>(digitsEnd - dot - 1);
    bool roundUp = false;
    if (fractionCount > static_cast<std::size_t>(decimals)) {
        roundUp = dot[1 + decimals] >= '5';
        fractionCount = static_cast<std::size_t>(decimals);
    }
    if (fractionCount)
        std::memmove(dot, dot + 1, fractionCount);
    bool carriedOut = false;
    if (roundUp) {
        std::size_t i = 1 + wholeCount + fractionCount;
        while (i > 1 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i > 1)
            ++digits[i - 1];
        else
            carriedOut = true;
    }
    if (carriedOut)
        digits[0] = '1';
    std::string_view whole(digits + (carriedOut ? 0 : 1), wholeCount + (carriedOut ? 1 : 0));
    std::string_view fraction(whole.data() + whole.size(), fractionCount);
    while (static_cast<int>(fraction.size()) > forcedDecimals && !fraction.empty() && fraction.back() == '0')
        fraction.remove_suffix(1);
    // Leading zeros of the whole part only as far as "0" places force them.
    const std::size_t firstNonZero = whole.find_first_not_of('0');
    whole = firstNonZero == std::string_view::npos ? std::string_view{} : whole.substr(firstNonZero);
    const bool isZero = whole.empty() && fraction.find_first_not_of('0') == std::string_view::npos;

    const std::size_t firstPlace = pattern.find_first_of("0#.");
    const std::size_t lastPlace = pattern.find_last_of("0#.");
    if (x < 0 && !isZero)
        out += '-';
    if (firstPlace == std::string_view::npos) {
        out += pattern;
        return;
    }
    out.reserve(out.size() + pattern.size() + whole.size() + fraction.size() + 8);
    // Literal characters before the first and after the last placeholder stay
    // where they are.
    for (std::size_t i = 0; i < firstPlace; ++i)
        if (pattern[i] != ',')
            out += pattern[i];
    const std::size_t padding =
        static_cast<int>(whole.size()) < forcedWhole ? static_cast<std::size_t>(forcedWhole) - whole.size() : 0;
    const std::size_t shown = padding + whole.size();
    for (std::size_t i = 0; i < shown; ++i) {
        if (grouping && shown > 3 && i && (shown - i) % 3 == 0)
            out += groupSeparator;
        out += i < padding ? '0' : whole[i - padding];
    }
    if (point != std::string_view::npos) {
        if (decimalSeparator.empty())
            out += localeDecimalSeparator();
        else
            out += decimalSeparator;
        out += fraction;
    }
    for (std::size_t i = lastPlace + 1; i < pattern.size(); ++i)
        out += pattern[i];
}

NumberFormat::NumberFormat(std::string_view pattern, std::string_view decimalSeparator, std::string_view groupSeparator)
    : pattern_(pattern),
      decimalSeparator_(decimalSeparator.empty() ? localeDecimalSeparator() : std::string(decimalSeparator)),
      groupSeparator_(groupSeparator)
{
    const PatternLayout layout = readPattern(pattern_);
    plainPlaces_ = layout.plainPlaces;
    point_ = layout.point != std::string_view::npos;
    forcedWhole_ = layout.forcedWhole;
    decimals_ = layout.decimals;
    forcedDecimals_ = layout.forcedDecimals;
}

char* NumberFormat::write(char* out, double x) const
{
    static_assert(WriteRoom >= decimalText::PlainPlacesRoom);
    if (!plainPlaces_)
        return nullptr;
    return decimalText::writePlainPlaces(
        out, x,
        {forcedWhole_, decimals_, forcedDecimals_, point_ ? std::string_view(decimalSeparator_) : std::string_view()});
}

void NumberFormat::append(std::string& out, double x) const
{
    char text[WriteRoom];
    if (const char* end = write(text, x))
        out.append(text, static_cast<std::size_t>(end - text));
    else
        appendFormat(out, x, pattern_, decimalSeparator_, groupSeparator_);
}

std::string localeDecimalSeparator()
{
    std::string sep = systemServices().decimalSeparator();
    return sep.empty() ? "." : sep;
}

} // namespace Vb
