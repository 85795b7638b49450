#include "GridFileWriter.h"

#include <bit>
#include <cstring>
#include <filesystem>
#include <system_error>

GridFileWriter::GridFileWriter(std::string target) : target_(std::move(target)), temp_(target_ + ".tmp")
{
    out_.open(std::filesystem::path(temp_), std::ios::binary | std::ios::trunc);
    failed_ = !out_.is_open();
}

GridFileWriter::~GridFileWriter()
{
    if (!done_)
        abandon();
}

bool GridFileWriter::ok() const
{
    return !failed_ && !out_.fail();
}

void GridFileWriter::writeBytes(const std::string& bytes)
{
    if (!failed_)
        out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void GridFileWriter::writeByte(std::uint8_t v)
{
    writeBytes(std::string(1, static_cast<char>(v)));
}

void GridFileWriter::writeInt16(std::int16_t v)
{
    const auto u = static_cast<std::uint16_t>(v);
    const char b[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    if (!failed_)
        out_.write(b, 2);
}

void GridFileWriter::writeInt32(std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                       static_cast<char>((u >> 16) & 0xFF), static_cast<char>(u >> 24)};
    if (!failed_)
        out_.write(b, 4);
}

void GridFileWriter::writeSingle(float v)
{
    writeInt32(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(v)));
}

void GridFileWriter::writeZeros(std::uint64_t count)
{
    static const std::string block(65536, '\0');
    while (count > 0 && ok()) {
        const std::uint64_t n = count < block.size() ? count : block.size();
        out_.write(block.data(), static_cast<std::streamsize>(n));
        count -= n;
    }
}

bool GridFileWriter::commit()
{
    if (done_)
        return false;
    out_.close();
    if (failed_ || out_.fail()) {
        abandon();
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(temp_), std::filesystem::path(target_), ec);
    if (ec) {
        abandon();
        return false;
    }
    done_ = true;
    return true;
}

void GridFileWriter::abandon()
{
    if (out_.is_open())
        out_.close();
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(temp_), ec);
    failed_ = true;
    done_ = true;
}
