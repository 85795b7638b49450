/*
 * Converts the bytes of text files between code page 1252 and UTF-8. decode first has detect
 * choose the encoding from the bytes, then toUtf8 converts or copies them; encode goes the other
 * way through utf8ToCp1252 and falls back to UTF-8 when that reports a loss. UTF-8 is read one
 * character at a time by nextUtf8, so checking, repairing and converting agree on what counts as
 * valid. Nothing is kept between calls.
 */
#include "model/numbers/TextEncoding.h"

#include <array>
#include <cstdint>

namespace TextEncoding {

namespace {

// The characters of the bytes 0x80 to 0x9F; 0 where the code page has none.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The branch follows the size of c: U+20AC is below 0x10000 and becomes E2 82 AC. The value is not
// checked here, so callers must pass no surrogate and nothing past U+10FFFF.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The character at bytes[at] and its length in bytes; length 0 for a sequence
// that is no valid UTF-8 (overlong forms, surrogates and values past U+10FFFF
// included).
std::size_t nextUtf8(std::string_view bytes, std::size_t at, char32_t& c)
{
    const auto lead = static_cast<std::uint8_t>(bytes[at]);
    std::size_t length = 0;
    // The smallest value that needs this many bytes. C0 80 decodes to 0 in two bytes, which is
    // below 0x80 and so is refused as overlong.
    char32_t least = 0;
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        least = 0x80;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        least = 0x800;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        least = 0x10000;
        c = lead & 0x07;
    } else {
        return 0;
    }
    // Callers keep at below bytes.size(), so the subtraction cannot wrap.
    if (bytes.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(bytes[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        // c is built up in place, so after a return of 0 it may hold a partial value and must not
        // be used.
        c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

bool hasNonAscii(std::string_view bytes)
{
    // char may be signed, in which case bytes from 0x80 up would compare as negative without the
    // cast.
    for (char b : bytes)
        if (static_cast<std::uint8_t>(b) >= 0x80)
            return true;
    return false;
}

} // namespace

bool isValidUtf8(std::string_view bytes)
{
    char32_t c = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = nextUtf8(bytes, at, c);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string replaceInvalidUtf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    char32_t c = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = nextUtf8(bytes, at, c);
        if (length == 0) {
            appendUtf8(text, 0xFFFD);
            // Only one byte is skipped, so reading resumes at the very next one and no valid
            // character after a broken sequence is lost: E2 82 41 gives two U+FFFD and then "A".
            ++at;
            continue;
        }
        text.append(bytes.substr(at, length));
        at += length;
    }
    return text;
}

std::string cp1252ToUtf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (char b : bytes) {
        const auto byte = static_cast<std::uint8_t>(b);
        char32_t c = byte;
        // Outside 0x80 to 0x9F the byte is already the code point (0xE9 is U+00E9). Inside, the
        // table decides: 0x80 becomes U+20AC, while 0x81 has a 0 there and stays U+0081.
        if (byte >= 0x80 && byte <= 0x9F && kHigh[byte - 0x80] != 0)
            c = kHigh[byte - 0x80];
        appendUtf8(text, c);
    }
    return text;
}

// text must not be a view of the string passed as bytes, because that string is cleared before
// text is read.
bool utf8ToCp1252(std::string_view text, std::string& bytes)
{
    bytes.clear();
    bytes.reserve(text.size());
    bool exact = true;
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        std::size_t length = nextUtf8(text, at, c);
        if (length == 0) {
            // Not UTF-8 at all: the byte is taken as it stands.
            c = static_cast<std::uint8_t>(text[at]);
            length = 1;
        }
        at += length;
        // The last condition is the reverse of the zero entries in cp1252ToUtf8: U+0081 goes back
        // to byte 0x81. U+0080 does not pass, since byte 0x80 belongs to U+20AC.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF) || (c >= 0x80 && c <= 0x9F && kHigh[c - 0x80] == 0)) {
            bytes += static_cast<char>(c);
            continue;
        }
        // '?' can double as the "not found" mark: a real one is ASCII and was written above, and
        // the table yields only 0x80 to 0x9F. U+2019 is entry 18, so it becomes 0x92.
        char byte = '?';
        for (std::size_t i = 0; i < kHigh.size(); ++i)
            if (kHigh[i] == c)
                byte = static_cast<char>(0x80 + i);
        if (byte == '?')
            exact = false;
        bytes += byte;
    }
    return exact;
}

Encoding detect(std::string_view bytes)
{
    // C3 A9 is taken as one UTF-8 character although it is also two characters of code page 1252;
    // E9 followed by a space is no valid UTF-8 and falls to the code page.
    return hasNonAscii(bytes) && isValidUtf8(bytes) ? Encoding::Utf8 : Encoding::Cp1252;
}

std::string toUtf8(std::string_view bytes, Encoding encoding)
{
    return encoding == Encoding::Utf8 ? std::string(bytes) : cp1252ToUtf8(bytes);
}

DecodedText decode(std::string_view bytes)
{
    const Encoding encoding = detect(bytes);
    return {toUtf8(bytes, encoding), encoding};
}

std::string encode(std::string_view text, Encoding& encoding)
{
    if (encoding == Encoding::Cp1252) {
        std::string bytes;
        if (utf8ToCp1252(text, bytes))
            return bytes;
        // The attempt with '?' in it is dropped, and the caller's variable changes so that it
        // knows which encoding the returned bytes have.
        encoding = Encoding::Utf8;
    }
    return std::string(text);
}

} // namespace TextEncoding
