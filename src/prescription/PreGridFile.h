#pragma once

// The PRE prescription grid that the consoles load: a labelled header that
// places a grid of square cells on the ground, then one 16-bit dose per cell
// and channel, rows from north to south, in each row the cells from west to
// east, in each cell the channels in order. Shared by the writer of the
// prescription generator and the reader of the grid graphic, together with the
// little-endian helpers both grid formats use.

#include <cstdint>
#include <string>
#include <string_view>

namespace PreGridFile {

// The labels stand in the file as their bare characters, blanks included.
inline constexpr std::string_view LatitudLabel = "[LATITUD] = ";
inline constexpr std::string_view LongitudLabel = "[LONGITUD] = ";
inline constexpr std::string_view AnchoLabel = "[ANCHO] = ";
inline constexpr std::string_view AltoLabel = "[ALTO] = ";
inline constexpr std::string_view CuadradoLabel = "[CUADRADO] = ";
inline constexpr std::string_view LatLabel = "[LAT] = ";
inline constexpr std::string_view LongLabel = "[LONG] = ";

inline constexpr std::size_t HeaderSize = 96;
inline constexpr std::size_t ChannelByteOffset = 95;
// Metres per minute of latitude, nearest(111320 / 60).
inline constexpr std::int16_t MetresPerMinuteLat = 1855;

struct Header {
    double north = 0; // decimal degrees, north positive
    double west = 0;  // decimal degrees, east positive
    std::int16_t cols = 0;
    std::int16_t rows = 0;
    std::int16_t width = 0; // cell side, metres
    std::int16_t metresPerMinuteLon = 0;
    std::uint8_t channelByte = 0; // 0 for one channel, else the channel count
};

// The corner value the file holds for an angle: degrees and minutes of its
// negation (ddmm.mmm for south and west, the floor form for north and east),
// times 1000, as a Single.
float cornerValue(double degrees);
// The 96 header bytes.
std::string headerBytes(const Header& h);
// The all-zero companion RPT file beside a PRE file: the PRE file's name with
// its extension, if it has one, replaced by ".rpt", in the same folder.
std::string companionPath(const std::string& prePath);

// Little-endian values at an offset of a byte buffer; the caller has checked
// that the bytes are there.
std::int16_t int16At(std::string_view bytes, std::size_t offset);
std::int32_t int32At(std::string_view bytes, std::size_t offset);
float singleAt(std::string_view bytes, std::size_t offset);

} // namespace PreGridFile
