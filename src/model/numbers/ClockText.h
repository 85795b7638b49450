#pragma once

// The time of day of a point record as text, "hh:mm:ss" as Vb::timeText
// writes it, written into a buffer: the exports write one per point, and the
// general text conversion costs more than the eight characters. The parts are
// the record's bytes, so each takes two digits, or three from 100 on.

#include <cstddef>
#include <cstdint>
#include <string>

namespace clockText {

// The longest text: three digits a part.
constexpr std::size_t MaxLength = 11;

namespace detail {

inline char* writePart(char* p, std::uint8_t v)
{
    if (v >= 100) {
        *p++ = static_cast<char>('0' + v / 100);
        v = static_cast<std::uint8_t>(v % 100);
    }
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
    return p + 2;
}

} // namespace detail

// Writes the text at p, which has room for MaxLength characters; answers its end.
inline char* write(char* p, std::uint8_t hour, std::uint8_t minute, std::uint8_t second)
{
    p = detail::writePart(p, hour);
    *p++ = ':';
    p = detail::writePart(p, minute);
    *p++ = ':';
    return detail::writePart(p, second);
}

inline std::string text(std::uint8_t hour, std::uint8_t minute, std::uint8_t second)
{
    char buffer[MaxLength];
    return {buffer, write(buffer, hour, minute, second)};
}

} // namespace clockText
