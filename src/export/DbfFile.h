#pragma once

// The attribute table that goes with a shapefile: a dBase III table (".dbf")
// of numeric ("N"), character ("C") and date ("D") fields, one record per shape.
//
// Order of use: addField for every field, createDBF, then per record
// recordField for the fields that change and writeRecord, then closeDBF. One
// object writes exactly one table.
//
// The table is written to a temporary file of its own beside its target;
// commit() puts it in place, so that a failed export never leaves a half-written
// table where a good one stood. An object destroyed before commit() removes its
// temporary file. Every failure is thrown to the caller (ExportFault with the
// system's error for the file, Vb::Error for a value that does not fit).

#include "model/display/Cell.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class dbfFile;

namespace shpExport {
class ShapeFiles;
bool commitSet(ShapeFiles& shapes, dbfFile& table);
} // namespace shpExport

class dbfFile {
public:
    // Codes of addField's type.
    static constexpr long NumericField = 0;
    static constexpr long CharacterField = 1;
    static constexpr long DateField = 2;

    dbfFile() = default;
    ~dbfFile();
    dbfFile(const dbfFile&) = delete;
    dbfFile& operator=(const dbfFile&) = delete;

    // Appends a field (name cut to 11 characters) and empties every field's
    // value; the result is the field's number, 1 for the first. A date field is
    // 8 long whatever length says; an unknown type code gives a field of no type
    // and no length. Fields are declared before createDBF (std::logic_error after).
    int addField(const std::string& name, long type, int length, int decimals);
    // Opens the temporary table of basePath & ".dbf" and writes the header with
    // zero counts, the descriptors of the fields added so far and the terminator.
    void createDBF(const std::string& basePath);
    // Sets the text of field index for the next record; index 0 or less is
    // ignored. A field keeps its text from record to record until it is set again.
    // A number too long for its field loses decimals, then becomes the overflow
    // mark (the field full of "*"); an empty value in a date field is blank.
    void recordField(int index, const Cell& value);
    // Sets field index to text as it stands, for a caller that has the bytes
    // to store already (code page bytes; a number that fits its field): none
    // of recordField's conversions, a longer text is cut.
    void recordFieldText(int index, std::string_view text);
    // recordField(index, std::string(text)), without a Cell for a short text
    // that goes in as it stands.
    void recordText(int index, std::string_view text);
    // The eight digits YYYYMMDD a date field stores for the day serial, as
    // recordField writes them; false when a part of the date does not fit
    // its digits, and recordField is left to write the date.
    static bool dateDigits(double serial, char* digits);
    // Writes one record from the current texts.
    void writeRecord();
    // Writes the record count and the header and record lengths into the
    // header, syncs the temporary file to the disk and closes it.
    void closeDBF();

    // Renames the closed temporary table onto basePath & ".dbf".
    void commit();
    // Closes and removes the temporary table, if any.
    void discard();

    std::string targetPath() const { return target_; }
    std::string temporaryPath() const { return temporary_; }
    std::uint32_t recordCount() const { return recordCount_; }
    // 1 + the sum of the field lengths.
    long recordLength() const;

private:
    friend bool shpExport::commitSet(shpExport::ShapeFiles& shapes, dbfFile& table);

    struct Field {
        std::string name; // the stored bytes, at most 11
        char type = 0;    // 'N', 'C', 'D' or 0
        std::uint8_t length = 0;
        std::uint8_t decimals = 0;
        std::size_t offset = 0; // of the field's bytes in a record
    };

    void write(const void* data, std::size_t size);
    void flushBlock();
    const Field& fieldAt(int index) const;
    void store(const Field& f, std::string_view text);
    static bool storedAsItStands(const Field& f, std::string_view text);

    // Records gather in a block of about this size before they go to the file.
    static constexpr std::size_t BlockSize = 1 << 18;

    std::FILE* file_ = nullptr;
    std::string target_;
    std::string temporary_;
    bool closed_ = false;
    bool committed_ = false;
    std::uint32_t recordCount_ = 0;
    std::vector<Field> fields_;
    // The next record as it will be stored: the deletion mark, then each
    // field's text, cut or filled with blanks to the field's length.
    std::string record_ = " ";
    std::string block_;           // records not yet in the file
    std::int64_t written_ = 0;    // bytes in the file
    std::int64_t handedOver_ = 0; // of them, those the disk was set to write
};
