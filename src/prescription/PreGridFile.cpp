/*
 * Encodes the PRE header and decodes little-endian values from a byte buffer. headerBytes()
 * appends labels and values in a fixed order, turning the two corner angles into the file's form
 * with cornerValue(). The reading helpers index the buffer without a bounds check, and singleAt()
 * reuses the bits that int32At() gathers.
 */
#include "PreGridFile.h"

#include "model/numbers/Vb.h"

#include <bit>
#include <cmath>

namespace PreGridFile {

namespace {

void appendInt16(std::string& out, std::int16_t v)
{
    const auto u = static_cast<std::uint16_t>(v);
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
}

void appendSingle(std::string& out, float v)
{
    const auto u = std::bit_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

} // namespace

// -34.5 is negated to 34.5 and split into 34 degrees and 30 minutes, giving 3430 and then 3430000.
// For 34.25 the floor of -34.25 is -35, which leaves 0.75 of a degree or 45 minutes: -3500 + 45 =
// -3455, so -3455000.
float cornerValue(double degrees)
{
    const double t = -degrees;
    const double whole = std::floor(t);
    const float fraction = Vb::CSng(t - whole);
    const float minutes = Vb::CSng(Vb::roundHalfEven(static_cast<double>(fraction) * 60 * 1000) / 1000);
    const float value = Vb::CSng(whole * 100 + minutes);
    return Vb::CSng(static_cast<double>(value) * 1000);
}

std::string headerBytes(const Header& h)
{
    std::string out;
    out.reserve(HeaderSize);
    out += LatitudLabel;
    appendSingle(out, cornerValue(h.north));
    out += LongitudLabel;
    appendSingle(out, cornerValue(h.west));
    out += AnchoLabel;
    appendInt16(out, h.cols);
    out += AltoLabel;
    appendInt16(out, h.rows);
    out += CuadradoLabel;
    appendInt16(out, h.width);
    out += LatLabel;
    appendInt16(out, MetresPerMinuteLat);
    out += LongLabel;
    appendInt16(out, h.metresPerMinuteLon);
    // Labels and values fill 92 bytes; three zeros bring the channel byte to offset 95 and the
    // total to 96.
    out.append(3, '\0');
    out.push_back(static_cast<char>(h.channelByte));
    return out;
}

std::string companionPath(const std::string& prePath)
{
    const std::size_t slash = prePath.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // Only a dot inside the file's own name starts an extension ("sub.dir/ab"
    // has none), and a leading dot marks a hidden file.
    const std::size_t dot = prePath.find_last_of('.');
    // "maps/a.pre" gives "maps/a.rpt", while ".pre" counts as having no extension and gives
    // ".pre.rpt".
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    return (hasExtension ? prePath.substr(0, dot) : prePath) + ".rpt";
}

std::int16_t int16At(std::string_view bytes, std::size_t offset)
{
    const auto lo = static_cast<std::uint8_t>(bytes[offset]);
    const auto hi = static_cast<std::uint8_t>(bytes[offset + 1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

std::int32_t int32At(std::string_view bytes, std::size_t offset)
{
    std::uint32_t u = 0;
    // Goes from the highest byte down: 78 56 34 12 gives 0x12345678. The unsigned cast keeps a
    // byte above 0x7F from spreading its sign over the higher bits.
    for (int i = 3; i >= 0; --i)
        u = (u << 8) | static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(u);
}

float singleAt(std::string_view bytes, std::size_t offset)
{
    return std::bit_cast<float>(static_cast<std::uint32_t>(int32At(bytes, offset)));
}

} // namespace PreGridFile
