/*
 * Turns numbers into little-endian bytes and passes them to a ReplacingFile, which holds the
 * target and the error state. The bytes are split by shifts, so the result does not depend on the
 * machine's byte order. After the last write, commit() or commitTogether() puts the file in place.
 */
#include "GridFileWriter.h"

#include <bit>

GridFileWriter::GridFileWriter(std::string target) : file_(std::move(target)) {}

void GridFileWriter::writeBytes(const std::string& bytes)
{
    file_.write(bytes);
}

void GridFileWriter::writeByte(std::uint8_t v)
{
    const char b = static_cast<char>(v);
    file_.write(&b, 1);
}

void GridFileWriter::writeInt16(std::int16_t v)
{
    // Shifting the unsigned form keeps the sign out of it: -2 is 0xFFFE and goes out as FE FF.
    const auto u = static_cast<std::uint16_t>(v);
    const char b[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    file_.write(b, 2);
}

void GridFileWriter::writeInt32(std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                       static_cast<char>((u >> 16) & 0xFF), static_cast<char>(u >> 24)};
    file_.write(b, 4);
}

void GridFileWriter::writeSingle(float v)
{
    writeInt32(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(v)));
}

void GridFileWriter::writeZeros(std::uint64_t count)
{
    static const std::string block(65536, '\0');
    // 70000 zeros go out as 65536 and then 4464; the ok() test ends the loop after a failed write.
    while (count > 0 && ok()) {
        const std::uint64_t n = count < block.size() ? count : block.size();
        file_.write(block.data(), static_cast<std::size_t>(n));
        count -= n;
    }
}

bool GridFileWriter::commit()
{
    return file_.commit();
}

bool GridFileWriter::commitTogether(GridFileWriter& first, GridFileWriter& second)
{
    return ReplacingFile::commitAll({&first.file_, &second.file_});
}

void GridFileWriter::abandon()
{
    file_.abandon();
}
