/*
 * Turns text into Doubles in two manners: Val reads as much of the start as makes a number, while
 * the tryParse functions accept the whole text or refuse it. Both settle the form of the number
 * first and leave the conversion to decimalValue. The parsers that accept several decimal marks
 * rewrite them to points and hand the result to tryParseNumber; the strings of marks list what
 * these parsers accept.
 */
#include "model/numbers/Vb.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace Vb {

// The sign is taken off first because from_chars accepts no leading plus; it is put back at the
// end, on an infinity or a zero too.
double decimalValue(std::string_view text)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        ++i;
    const char* begin = text.data() + i;
    const char* end = text.data() + text.size();
    double value = 0;
    const std::errc ec = std::from_chars(begin, end, value, std::chars_format::general).ec;
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a Double: which, by the place of the first
        // significant digit against the point, moved by the exponent.
        long long place = 0;
        // from_chars leaves value untouched when out of range, so the text is read again here.
        // place becomes the power of ten of the first significant digit: 2 for 123.4, -3 for
        // 0.001.
        bool seenPoint = false, significant = false;
        const char* p = begin;
        for (; p != end && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.'); ++p) {
            if (*p == '.') {
                seenPoint = true;
            } else if (!significant && *p != '0') {
                significant = true;
                place = seenPoint ? place - 1 : 0;
            } else if (!significant && seenPoint) {
                --place;
            } else if (significant && !seenPoint) {
                ++place;
            }
        }
        long long exponent = 0;
        if (p != end && (*p == 'e' || *p == 'E')) {
            ++p;
            const bool exponentNegative = p != end && *p == '-';
            if (p != end && (*p == '-' || *p == '+'))
                ++p;
            // The cap keeps an exponent of many digits from overflowing the long long.
            for (; p != end && std::isdigit(static_cast<unsigned char>(*p)); ++p)
                exponent = std::min(exponent * 10 + (*p - '0'), 1'000'000'000LL);
            if (exponentNegative)
                exponent = -exponent;
        }
        // 1e400 has place 0 and exponent 400 and becomes infinity; 0.001e-400 comes to -403 and
        // becomes 0.
        value = place + exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc()) {
        value = 0;
    }
    return negative ? -value : value;
}

// Reading stops without an error at the first character that does not fit: 12abc gives 12, and
// text with no digit gives 0.
double Val(std::string_view text)
{
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
    };
    skipBlanks();
    if (i + 1 < text.size() && text[i] == '&') {
        char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
        int base = kind == 'H' ? 16 : kind == 'O' ? 8 : 0;
        if (base) {
            i += 2;
            // Beyond 15 hex or 21 octal digits the value leaves a signed 64-bit
            // whole number; leading zeros add nothing.
            const int maxDigits = base == 16 ? 15 : 21;
            int digits = 0;
            long long value = 0;
            while (i < text.size()) {
                int digit = std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0'
                            : (base == 16 && std::isxdigit(static_cast<unsigned char>(text[i])))
                                ? std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 10
                                : -1;
                if (digit < 0 || digit >= base)
                    break;
                // Counting starts at the first digit that is not 0. 15 hex digits stay below 2^60
                // and 21 octal digits reach at most 2^63 - 1, so value cannot overflow before the
                // throw.
                if ((value != 0 || digit != 0) && ++digits > maxDigits)
                    throw Error(OverflowError, "", "Overflow");
                value = value * base + digit;
                ++i;
            }
            return static_cast<double>(value);
        }
    }
    // Val ignores blanks inside the number too.
    std::string number;
    bool seenPoint = false, seenExponent = false, seenDigit = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        number += text[i++];
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == ' ' || c == '\t')
            continue;
        if (std::isdigit(static_cast<unsigned char>(c))) {
            number += c;
            seenDigit = true;
        } else if (c == '.' && !seenPoint && !seenExponent) {
            number += c;
            seenPoint = true;
        } else if ((c == 'e' || c == 'E' || c == 'd' || c == 'D') && seenDigit && !seenExponent) {
            // The letter belongs to the number only if a digit follows, directly or after a sign:
            // 1.5D3 is gathered as 1.5e3, but 12e stays 12.
            std::size_t j = i + 1;
            std::string exponent = "e";
            if (j < text.size() && (text[j] == '-' || text[j] == '+'))
                exponent += text[j++];
            if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
                number += exponent;
                seenExponent = true;
                i = j - 1;
            } else {
                break;
            }
        } else {
            break;
        }
    }
    if (!seenDigit)
        return 0;
    return decimalValue(number);
}

// A wrong form leaves value alone, but 1e999 stores infinity there before the answer is false.
// 1e-999 is accepted as 0.
bool tryParseNumber(std::string_view text, std::string_view decimalSeparator, double& value)
{
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    std::size_t end = text.find_last_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return false;
    std::string body(text.substr(begin, end - begin + 1));
    std::string sep = decimalSeparator.empty() ? "." : std::string(decimalSeparator);
    if (sep != ".") {
        if (body.find('.') != std::string::npos)
            return false;
        // Only the first mark becomes a point; a second one, as in 1,2,3, stops the scan below
        // early and the text is refused.
        auto at = body.find(sep);
        if (at != std::string::npos)
            body = body.substr(0, at) + '.' + body.substr(at + sep.size());
    }
    std::size_t i = 0;
    if (i < body.size() && (body[i] == '-' || body[i] == '+'))
        ++i;
    bool digits = false;
    for (; i < body.size() && (std::isdigit(static_cast<unsigned char>(body[i])) || body[i] == '.'); ++i)
        digits |= body[i] != '.';
    if (!digits)
        return false;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '-' || body[i] == '+'))
            ++i;
        bool exponentDigits = false;
        for (; i < body.size() && std::isdigit(static_cast<unsigned char>(body[i])); ++i)
            exponentDigits = true;
        if (!exponentDigits)
            return false;
    }
    // The scan passes over several points, hence the count: from_chars would stop at the second
    // one and read 1.2.3 as 1.2.
    if (i != body.size() || std::count(body.begin(), body.end(), '.') > 1)
        return false;
    value = decimalValue(body);
    return std::isfinite(value);
}

std::string decimalMarks()
{
    const std::string mark = localeDecimalSeparator();
    return mark == "." ? mark : "." + mark;
}

// With a comma as the locale's mark, 1,5 and 1.5 both give 1.5, while 1,234.5 ends up with two
// points and is refused.
bool tryParseEitherMark(std::string_view text, double& value)
{
    const std::string mark = localeDecimalSeparator();
    if (mark == ".")
        return tryParseNumber(text, ".", value);
    std::string pointed(text);
    for (std::size_t at = pointed.find(mark); at != std::string::npos; at = pointed.find(mark, at + 1))
        pointed.replace(at, mark.size(), ".");
    return tryParseNumber(pointed, ".", value);
}

std::string typedDecimalMarks()
{
    const std::string mark = localeDecimalSeparator();
    return mark == "." || mark == "," ? std::string(".,") : ".," + mark;
}

// The comma is a decimal mark here whatever the locale, so 1,234 is read as 1.234.
bool tryParseTypedNumber(std::string_view text, double& value)
{
    std::string pointed(text);
    const std::string mark = localeDecimalSeparator();
    for (const std::string& other : {std::string(","), mark}) {
        if (other.empty() || other == ".")
            continue;
        for (std::size_t at = pointed.find(other); at != std::string::npos; at = pointed.find(other, at + 1))
            pointed.replace(at, other.size(), ".");
    }
    return tryParseNumber(pointed, ".", value);
}

} // namespace Vb
