#pragma once

// The VRT prescription grid: a header of fixed fields with a magic number, the
// grid's south-west corner in decimal degrees, the cell size, a name and a
// description, then one 16-bit dose in hundredths per cell and channel, rows
// from south to north, in each row the cells from west to east.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VrtGridFile {

inline constexpr std::int32_t Magic = 0x016F1A9B;
inline constexpr std::size_t FixedHeaderSize = 25; // magic to the channel byte
inline constexpr std::size_t NameSize = 16;
inline constexpr std::size_t DescriptionSize = 64;
inline constexpr std::size_t HeaderSize = 109;
inline constexpr std::size_t ChannelByteOffset = 24;
inline constexpr std::size_t NameOffset = 25;
inline constexpr std::size_t DescriptionOffset = 41;

// The text of a name or description field: one character per byte (Windows
// Latin-1 code page) up to the first 0 byte or the end of the field, as UTF-8.
std::string ansiText(std::string_view field);
// The characters of a UTF-8 text, one per element; a malformed byte counts
// as one character.
std::vector<std::string> characters(const std::string& text);
// The one-byte code of one UTF-8 character in the Windows Latin-1 code page;
// '?' for a character the code page cannot hold.
std::uint8_t ansiCode(const std::string& character);

} // namespace VrtGridFile
