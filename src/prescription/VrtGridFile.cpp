/*
 * Converts text between single bytes of the Windows Latin-1 code page and UTF-8. Reading goes
 * through ansiText, which maps a byte to its code point and encodes that with appendUtf8. Writing
 * takes two steps: characters cuts a UTF-8 text into characters, and ansiCode turns one of them
 * into its byte. Both directions use the HighControls table, so a change to it alters reading and
 * writing together.
 */
#include "VrtGridFile.h"

#include <array>

namespace VrtGridFile {

namespace {

// Code points of bytes 0x80 to 0x9F of the Windows Latin-1 code page (0 where
// the code page leaves the byte unassigned); every other byte is its own code point.
constexpr std::array<char32_t, 32> HighControls = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes at most three bytes, so cp must stay below 0x10000; the largest table value is 0x2122.
// For example 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

} // namespace

std::string ansiText(std::string_view field)
{
    std::string out;
    for (char ch : field) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == 0)
            break;
        char32_t cp = b;
        // A table entry of 0 lets the byte stand for itself, so 0x81 becomes code point 0x81.
        if (b >= 0x80 && b < 0xA0)
            cp = HighControls[b - 0x80] != 0 ? HighControls[b - 0x80] : b;
        appendUtf8(out, cp);
    }
    return out;
}

std::vector<std::string> characters(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = sequenceLength(static_cast<unsigned char>(text[i]));
        if (i + n > text.size())
            n = 1;
        // A wrong continuation byte sets n to 1, which also ends this loop; the lead then stands
        // alone and the byte after it is read as a new lead.
        for (std::size_t j = 1; j < n; ++j)
            if ((static_cast<unsigned char>(text[i + j]) & 0xC0) != 0x80)
                n = 1;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

std::uint8_t ansiCode(const std::string& character)
{
    if (character.empty())
        return 0;
    const auto lead = static_cast<unsigned char>(character[0]);
    // A lone byte from 0x80 up is a malformed piece, not a character.
    if (character.size() == 1)
        return lead < 0x80 ? lead : static_cast<std::uint8_t>('?');
    char32_t cp = 0;
    if (character.size() == 2)
        cp = ((lead & 0x1F) << 6) | (static_cast<unsigned char>(character[1]) & 0x3F);
    else if (character.size() == 3)
        cp = ((lead & 0x0F) << 12) | ((static_cast<unsigned char>(character[1]) & 0x3F) << 6) |
             (static_cast<unsigned char>(character[2]) & 0x3F);
    else
        return static_cast<std::uint8_t>('?');
    if (cp >= 0xA0 && cp <= 0xFF)
        return static_cast<std::uint8_t>(cp);
    // The index gives the byte: 0x20AC sits at 0 and becomes 0x80.
    for (std::size_t i = 0; i < HighControls.size(); ++i)
        if (HighControls[i] != 0 && HighControls[i] == cp)
            return static_cast<std::uint8_t>(0x80 + i);
    return static_cast<std::uint8_t>('?');
}

} // namespace VrtGridFile
