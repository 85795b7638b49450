#pragma once

// Writes a grid file beside its target under a temporary name and puts it in
// place only when it is complete, so that a failed or cancelled run never
// leaves a half-written file where a good one stood. Values are little-endian.

#include <cstdint>
#include <fstream>
#include <string>

class GridFileWriter {
public:
    // Creates target + ".tmp"; ok() tells whether that worked.
    explicit GridFileWriter(std::string target);
    GridFileWriter(const GridFileWriter&) = delete;
    GridFileWriter& operator=(const GridFileWriter&) = delete;
    // Removes the temporary file unless commit() put it in place.
    ~GridFileWriter();

    // False once anything failed since construction.
    bool ok() const;
    const std::string& target() const { return target_; }

    void writeBytes(const std::string& bytes);
    void writeByte(std::uint8_t v);
    void writeInt16(std::int16_t v);
    void writeInt32(std::int32_t v);
    void writeSingle(float v);
    void writeZeros(std::uint64_t count);

    // Closes the temporary file and renames it over the target; false (and
    // the target untouched) when writing or renaming failed.
    bool commit();
    // Closes and removes the temporary file; the target stays as it was.
    void abandon();

private:
    std::string target_;
    std::string temp_;
    std::ofstream out_;
    bool failed_ = false;
    bool done_ = false;
};
