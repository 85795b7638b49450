#pragma once

// Writes a grid file beside its target under a temporary name and puts it in
// place only when it is complete, so that a failed or cancelled run never
// leaves a half-written file where a good one stood. Values are little-endian.

#include "model/saving/ReplacingFile.h"

#include <cstdint>
#include <string>

class GridFileWriter {
public:
    // Creates the temporary file beside target; ok() tells whether that worked.
    explicit GridFileWriter(std::string target);
    GridFileWriter(const GridFileWriter&) = delete;
    GridFileWriter& operator=(const GridFileWriter&) = delete;
    // The temporary file is removed unless commit() put it in place.
    ~GridFileWriter() = default;

    // False once anything failed since construction.
    bool ok() const { return file_.ok(); }
    // Why it failed: the system's error, or the replacement's.
    std::error_code error() const { return file_.error(); }
    const std::string& target() const { return file_.target(); }

    void writeBytes(const std::string& bytes);
    void writeByte(std::uint8_t v);
    void writeInt16(std::int16_t v);
    void writeInt32(std::int32_t v);
    void writeSingle(float v);
    void writeZeros(std::uint64_t count);

    // Closes the temporary file and renames it over the target; false (and
    // the target untouched) when writing or renaming failed.
    bool commit();
    // Puts a grid and its companion in place together: both or neither.
    static bool commitTogether(GridFileWriter& first, GridFileWriter& second);
    // Closes and removes the temporary file; the target stays as it was.
    void abandon();

private:
    ReplacingFile file_;
};
