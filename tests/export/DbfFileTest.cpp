/*
 * Writes tables with dbfFile into fresh temporary folders and compares the bytes on disk with the
 * layout and cell texts expected. The usual path is addField for each column, createDBF, then
 * recordField or recordFieldText with writeRecord for each row, and last closeDBF and commit,
 * after which the file is read back. Fields are addressed from 1, and their texts live in a record
 * that carries over from one writeRecord to the next. Other tests stop before commit, or pass
 * fields, values or folders that must be refused, and check what is left behind.
 */
#include "export/DbfFile.h"

#include "model/numbers/Vb.h"

#include "FakeSystemServices.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <shapefil.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps bytes such as 0x0D from being translated on platforms that treat text files
// specially. A file that cannot be opened gives an empty string, so a missing table shows up in
// the size checks.
std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned byteAt(const std::string& bytes, std::size_t i)
{
    // Going through unsigned char keeps bytes from 0x80 up positive where char is signed: 0xF1
    // gives 241, not a huge unsigned number. at() throws on an index past the end, so a short file
    // fails the test instead of being read out of bounds.
    return static_cast<unsigned char>(bytes.at(i));
}

// Low byte first, as a dbf header stores its numbers: the bytes 0x81 0x00 give 129.
unsigned little16(const std::string& bytes, std::size_t i)
{
    return byteAt(bytes, i) | (byteAt(bytes, i + 1) << 8);
}

// Joins two 16-bit halves, the low half first, so bytes i to i + 3 must all exist.
std::uint32_t little32(const std::string& bytes, std::size_t i)
{
    return little16(bytes, i) | (std::uint32_t(little16(bytes, i + 2)) << 16);
}

TEST(DbfFileTest, HeaderAndDescriptorsAreLaidOutByteForByte)
{
    const fs::path dir = TestEnvironment::makeTempFolder("dbf-header");
    const std::string base = (dir / "swaths").string();
    {
        dbfFile table;
        // addField returns the number of the new field, counted from 1; recordField takes the same
        // number below.
        EXPECT_EQ(table.addField("Velocidad", dbfFile::NumericField, 4, 0), 1);
        EXPECT_EQ(table.addField("Caudal", dbfFile::NumericField, 4, 0), 2);
        EXPECT_EQ(table.addField("LitroHect", dbfFile::NumericField, 6, 2), 3);
        table.createDBF(base);
        table.recordField(1, std::string(" 150"));
        table.recordField(2, std::string(" 20"));
        table.recordField(3, std::string("4,00"));
        table.writeRecord();
        // No field is set between the two calls, so the second record must repeat the first byte
        // for byte.
        table.writeRecord();
        table.closeDBF();
        table.commit();
    }
    const std::string b = readBytes(base + ".dbf");
    // The header takes 32 bytes, 32 for each of three descriptors and one terminator: 32 + 96 + 1
    // = 129. A record takes a leading deletion mark, blank here, and the field lengths: 1 + 4 + 4
    // + 6 = 15. The assertion ends the test on a wrong size, before the substr calls below could
    // run past the end.
    ASSERT_EQ(b.size(), 129u + 2 * 15);
    EXPECT_EQ(byteAt(b, 0), 3u);
    // The date of last change is fixed, never today's.
    EXPECT_EQ(byteAt(b, 1), 99u);
    EXPECT_EQ(byteAt(b, 2), 1u);
    EXPECT_EQ(byteAt(b, 3), 30u);
    EXPECT_EQ(little32(b, 4), 2u);
    EXPECT_EQ(little16(b, 8), 129u);
    EXPECT_EQ(little16(b, 10), 15u);
    EXPECT_EQ(b.substr(12, 20), std::string(20, '\0'));

    struct Descriptor {
        const char* name;
        unsigned length, decimals;
    };
    const Descriptor expected[] = {{"Velocidad", 4, 0}, {"Caudal", 4, 0}, {"LitroHect", 6, 2}};
    for (std::size_t f = 0; f < 3; ++f) {
        // Descriptor f starts at 32 + 32 * f, so the third covers bytes 96 to 127 and the
        // terminator comes right after it at 128.
        const std::string d = b.substr(32 + 32 * f, 32);
        std::string name = expected[f].name;
        name.resize(11, '\0'); // padded with zero bytes, not blanks
        EXPECT_EQ(d.substr(0, 11), name) << f;
        EXPECT_EQ(d[11], 'N') << f;
        EXPECT_EQ(d.substr(12, 4), std::string(4, '\0')) << f;
        EXPECT_EQ(byteAt(d, 16), expected[f].length) << f;
        EXPECT_EQ(byteAt(d, 17), expected[f].decimals) << f;
        EXPECT_EQ(d.substr(18), std::string(14, '\0')) << f;
    }
    EXPECT_EQ(byteAt(b, 128), 0x0Du);
    // Numbers are left-aligned like texts, and no end-of-file byte follows.
    EXPECT_EQ(b.substr(129, 15), "  150 20 4.00  ");
    // The record splits into the blank mark, " 150", " 20 " and "4.00  ": leading blanks of the
    // given text are kept, the rest is padded on the right, and the comma becomes a point.
    EXPECT_EQ(b.substr(144, 15), "  150 20 4.00  ");

    // Shapelib reads the table as an independent check. It counts records and fields from 0, so
    // record 1, field 2 is LitroHect in the second record.
    DBFHandle h = DBFOpen((base + ".dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DBFGetFieldCount(h), 3);
    EXPECT_EQ(DBFGetRecordCount(h), 2);
    EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(h, 1, 2), 4.0);
    EXPECT_EQ(DBFReadIntegerAttribute(h, 1, 0), 150);
    DBFClose(h);
}

TEST(DbfFileTest, FieldTypesStoreTheirLengthAndDecimalCount)
{
    const fs::path dir = TestEnvironment::makeTempFolder("dbf-types");
    const std::string base = (dir / "t").string();
    {
        dbfFile table;
        table.addField("AVeryLongFieldName", dbfFile::CharacterField, 10, 0);
        // The length asked for a date field does not count: 3 is passed here, and 8 is stored, the
        // width of a date as yyyymmdd.
        table.addField("Fecha", dbfFile::DateField, 3, 0);
        // 7 is none of the field types used here. The field still gets a descriptor, with a zero
        // type byte and zero length and decimals, and adds nothing to the record.
        table.addField("odd", 7, 5, 2);
        table.addField("n", dbfFile::NumericField, 15, 3);
        // The leading 1 is the deletion mark; the total of 34 must also appear in the header at
        // offset 10.
        EXPECT_EQ(table.recordLength(), 1 + 10 + 8 + 0 + 15);
        table.createDBF(base);
        table.closeDBF();
        table.commit();
    }
    const std::string b = readBytes(base + ".dbf");
    // A table without records ends with the terminator.
    ASSERT_EQ(b.size(), 33u + 32 * 4);
    EXPECT_EQ(byteAt(b, b.size() - 1), 0x0Du);
    EXPECT_EQ(little32(b, 4), 0u);
    EXPECT_EQ(little16(b, 10), 34u);

    // The names are compared over all 11 bytes, so those with zero padding are built with an
    // explicit length; a plain literal would stop at its first zero. The long name is cut to 11
    // characters and leaves no room for a closing zero.
    struct Expected {
        std::string name;
        char type;
        unsigned length, decimals;
    };
    // Character and date fields carry no decimals: readers that take a long
    // character field's length from both bytes would see 2570 bytes.
    const Expected expected[] = {{"AVeryLongFi", 'C', 10, 0},
                                 {std::string("Fecha\0\0\0\0\0\0", 11), 'D', 8, 0},
                                 {std::string("odd\0\0\0\0\0\0\0\0", 11), '\0', 0, 0},
                                 {std::string("n\0\0\0\0\0\0\0\0\0\0", 11), 'N', 15, 3}};
    for (std::size_t f = 0; f < 4; ++f) {
        const std::string d = b.substr(32 + 32 * f, 32);
        EXPECT_EQ(d.substr(0, 11), expected[f].name) << f;
        EXPECT_EQ(d[11], expected[f].type) << f;
        EXPECT_EQ(byteAt(d, 16), expected[f].length) << f;
        EXPECT_EQ(byteAt(d, 17), expected[f].decimals) << f;
    }
}

TEST(DbfFileTest, TableWithoutFieldsHasOneBlankPerRecord)
{
    const fs::path dir = TestEnvironment::makeTempFolder("dbf-empty");
    const std::string base = (dir / "e").string();
    {
        dbfFile table;
        EXPECT_EQ(table.recordLength(), 1);
        table.createDBF(base);
        table.writeRecord();
        table.writeRecord();
        table.closeDBF();
        table.commit();
    }
    const std::string b = readBytes(base + ".dbf");
    // 32 header bytes, no descriptors, the terminator at offset 32, and two records of one
    // deletion mark each: 32 + 1 + 2 = 35.
    ASSERT_EQ(b.size(), 35u);
    EXPECT_EQ(little32(b, 4), 2u);
    EXPECT_EQ(little16(b, 8), 33u);
    EXPECT_EQ(little16(b, 10), 1u);
    EXPECT_EQ(byteAt(b, 32), 0x0Du);
    EXPECT_EQ(b.substr(33), "  ");
}

TEST(DbfFileTest, ValuesAreStoredByTheRulesOfTheirField)
{
    ScopedFakeSystemServices services;
    // Makes the comma the decimal separator for the whole loop, so texts like "12,5" are read as
    // numbers and the Double 1.5 has to come out with a point all the same.
    services.fake.separator = ",";
    struct Case {
        long type;
        int length;
        Cell value;
        std::string stored;
    };
    // Rounding gives up only the decimals that do not fit: 1234.56 needs seven characters and
    // becomes "1234.6" in six, while 99999.7 in five rounds to 100000, which needs six, and is
    // marked as an overflow. Dates drop their time of day, so a serial ending in .75 keeps its
    // day. The accented text is shown as single bytes, and its literal is split because a hex
    // escape would otherwise take the following "a" as another digit.
    const Case cases[] = {
        {dbfFile::NumericField, 6, std::string("12,5"), "12.5  "},
        // A number too long for its field is marked as an overflow, never cut
        // into another number; decimals that do not fit are rounded away.
        {dbfFile::NumericField, 6, std::string("1234567"), "******"},
        {dbfFile::NumericField, 4, std::string(" 1200"), "1200"},
        {dbfFile::NumericField, 4, std::string(" 12000"), "****"},
        {dbfFile::NumericField, 6, std::string("12,3456"), "12.346"},
        {dbfFile::NumericField, 6, 1234.56, "1234.6"},
        {dbfFile::NumericField, 6, std::string("-12345.6"), "-12346"},
        {dbfFile::NumericField, 5, std::string("99999.7"), "*****"},
        // A text that is no number leaves a numeric field blank, dBase's "no
        // value", where readers would take the text for a broken number.
        {dbfFile::NumericField, 4, std::string("abcdef"), "    "},
        {dbfFile::NumericField, 8, std::string("08:15:00"), "        "},
        {dbfFile::NumericField, 8, std::string(" 12,5 "), " 12.5   "},
        {dbfFile::NumericField, 6, std::int32_t(-42), "-42   "},
        // A number in a comma locale goes out with a point.
        {dbfFile::NumericField, 15, 1.5, "1.5            "},
        {dbfFile::CharacterField, 10, std::string("ab"), "ab        "},
        {dbfFile::CharacterField, 3, std::string("1,5"), "1.5"},
        // A text shorter than its field is only padded, so its comma stays.
        {dbfFile::CharacterField, 10, std::string("a,b"), "a,b       "},
        {dbfFile::CharacterField, 4, std::string("abcdef"), "abcd"},
        {dbfFile::CharacterField, 6, std::string("ñandú"),
         "\xF1"
         "and\xFA "},
        {dbfFile::CharacterField, 4, std::monostate{}, "    "},
        {dbfFile::DateField, 0, DateCell{Vb::DateSerial(2011, 9, 6)}, "20110906"},
        {dbfFile::DateField, 0, DateCell{Vb::DateSerial(1999, 12, 31) + 0.75}, "19991231"},
        {dbfFile::DateField, 0, std::monostate{}, "        "},
        {dbfFile::DateField, 0, DateCell{Vb::DateSerial(9999, 12, 31)}, "99991231"},
        {dbfFile::DateField, 0, DateCell{Vb::DateSerial(100, 1, 2)}, "01000102"},
        // Years beyond four digits keep their first eight characters.
        {dbfFile::DateField, 0, DateCell{3000000}, "10113091"},
        {dbfFile::DateField, 0, DateCell{-700000}, "-0170618"},
    };
    const fs::path dir = TestEnvironment::makeTempFolder("dbf-values");
    int n = 0;
    for (const Case& c : cases) {
        const std::string base = (dir / ("v" + std::to_string(n++))).string();
        dbfFile table;
        // The decimal count is 0 for every case, yet "12.346" is stored with its decimals: the
        // count in the descriptor does not round the values.
        table.addField("f", c.type, c.length, 0);
        table.createDBF(base);
        table.recordField(1, c.value);
        table.writeRecord();
        table.closeDBF();
        table.commit();
        const std::string b = readBytes(base + ".dbf");
        // With one field the header ends at 32 + 32 + 1 = 65, and the blank put before the
        // expected text is the deletion mark. n was already raised above, so a message with 1
        // belongs to the first case, in file v0.
        EXPECT_EQ(b.substr(65), " " + c.stored) << n;
    }
}

TEST(DbfFileTest, TextsGivenAsTheyStandAreCutOrPaddedOnly)
{
    const fs::path dir = TestEnvironment::makeTempFolder("dbf-texts");
    const std::string base = (dir / "t").string();
    {
        dbfFile table;
        table.addField("n", dbfFile::NumericField, 6, 3);
        table.addField("c", dbfFile::CharacterField, 4, 0);
        table.createDBF(base);
        table.recordFieldText(1, "1,5");
        table.recordFieldText(2, "abcdef");
        // Field 0 is passed over without an error, whereas field 3, one past the last, throws
        // below.
        table.recordFieldText(0, "ignored");
        table.writeRecord();
        table.recordFieldText(1, "12345678");
        table.writeRecord(); // the character field keeps its text
        EXPECT_THROW(table.recordFieldText(3, "x"), Vb::Error);
        table.closeDBF();
        table.commit();
    }
    const std::string b = readBytes(base + ".dbf");
    const std::size_t start = 32 + 2 * 32 + 1;
    ASSERT_EQ(b.size(), start + 2 * 11);
    // recordFieldText does none of the number handling of recordField: the comma stays in a
    // numeric field, and "12345678" is cut to "123456" in the next record where recordField would
    // have stored asterisks.
    EXPECT_EQ(b.substr(start, 11), " 1,5   abcd");
    EXPECT_EQ(b.substr(start + 11, 11), " 123456abcd");
}

// Tens of megabytes, handed to the disk in stretches while the table grows,
// read back whole.
TEST(DbfFileTest, LargeTableGoesOutWhole)
{
    const fs::path dir = TestEnvironment::makeTempFolder("dbf-large");
    const std::string base = (dir / "l").string();
    constexpr std::uint32_t records = 120'000;
    {
        dbfFile table;
        table.addField("c", dbfFile::CharacterField, 200, 0);
        table.addField("n", dbfFile::NumericField, 8, 0);
        table.createDBF(base);
        for (std::uint32_t r = 0; r < records; ++r) {
            // Length and letter change from record to record, so a record written at the wrong
            // place or left over from another one is noticed.
            table.recordField(1, std::string(r % 7 + 1, static_cast<char>('a' + r % 26)));
            table.recordField(2, static_cast<std::int32_t>(r));
            table.writeRecord();
        }
        table.closeDBF();
        table.commit();
    }
    const std::string b = readBytes(base + ".dbf");
    // A record is 1 + 200 + 8 = 209 bytes, which makes about 25 million bytes for the 120,000
    // records.
    const std::size_t start = 32 + 2 * 32 + 1, length = 209;
    ASSERT_EQ(b.size(), start + std::size_t(records) * length);
    EXPECT_EQ(little32(b, 4), records);
    // The first two, one from the middle and the last. For 77,777 the remainders by 7 and 26 are 0
    // and 11, so the text is a single "l".
    for (std::uint32_t r : {0u, 1u, 77'777u, records - 1}) {
        const std::string expected = " " + std::string(r % 7 + 1, static_cast<char>('a' + r % 26));
        const std::string record = b.substr(start + std::size_t(r) * length, length);
        EXPECT_EQ(record.substr(0, expected.size()), expected) << r;
        // The number starts after the deletion mark and the 200 characters of the first field, at
        // offset 201, and is padded to its eight places.
        EXPECT_EQ(record.substr(201), std::to_string(r) + std::string(8 - std::to_string(r).size(), ' ')) << r;
    }
}

TEST(DbfFileTest, FieldsKeepTheirTextUntilSetAgain)
{
    const fs::path dir = TestEnvironment::makeTempFolder("dbf-repeat");
    const std::string base = (dir / "r").string();
    {
        dbfFile table;
        table.addField("a", dbfFile::CharacterField, 3, 0);
        table.addField("d", dbfFile::DateField, 8, 0);
        table.createDBF(base);
        table.writeRecord(); // nothing set yet: blanks
        table.recordField(1, std::string("x"));
        table.recordField(2, DateCell{Vb::DateSerial(2020, 2, 29)});
        // Number 0 is ignored here as well; neither field changes.
        table.recordField(0, std::string("ignored"));
        table.writeRecord();
        // A text is no date: the field keeps its date and the next record repeats it.
        EXPECT_THROW(table.recordField(2, std::string("mañana")), Vb::Error);
        EXPECT_THROW(table.recordField(3, std::string("no such field")), Vb::Error);
        // A character without a byte of the table's code page cannot be stored.
        EXPECT_THROW(table.recordField(1, std::string("\xE2\x82\xAC\xE2\x88\x9A")), Vb::Error);
        table.writeRecord();
        table.closeDBF();
        table.commit();
    }
    const std::string b = readBytes(base + ".dbf");
    const std::size_t start = 32 + 2 * 32 + 1;
    ASSERT_EQ(b.size(), start + 3 * 12);
    EXPECT_EQ(b.substr(start, 12), std::string(12, ' '));
    EXPECT_EQ(b.substr(start + 12, 12), " x  20200229");
    // The same bytes as the record before: the three refused calls left both "x" and the date as
    // they were.
    EXPECT_EQ(b.substr(start + 24, 12), " x  20200229");
}

TEST(DbfFileTest, TableStaysBesideItsTargetUntilCommitted)
{
    const fs::path dir = TestEnvironment::makeTempFolder("dbf-commit");
    const std::string base = (dir / "c").string();
    // An existing table under the target name shows whether anything touches it before commit.
    TestEnvironment::writeFile(base + ".dbf", "old table");
    {
        dbfFile table;
        table.addField("a", dbfFile::NumericField, 2, 0);
        table.createDBF(base);
        table.writeRecord();
        table.closeDBF();
        // After closeDBF the records are in the temporary file only; the target must still hold
        // its old bytes.
        EXPECT_TRUE(fs::exists(table.temporaryPath()));
        EXPECT_EQ(readBytes(base + ".dbf"), "old table");
        // Destroyed without commit: the temporary file goes, the old table stays.
    }
    EXPECT_EQ(readBytes(base + ".dbf"), "old table");
    // Counts the entries of the folder: only the old table may remain, so a leftover temporary
    // file under any name would fail this.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    dbfFile table;
    table.addField("a", dbfFile::NumericField, 2, 0);
    table.createDBF(base);
    table.closeDBF();
    table.commit();
    // 65 bytes are the header, one descriptor and the terminator with no records, so the new table
    // has replaced the old one.
    EXPECT_EQ(readBytes(base + ".dbf").size(), 65u);
    EXPECT_FALSE(fs::exists(table.temporaryPath()));
}

TEST(DbfFileTest, TableInAMissingFolderCannotBeCreated)
{
    const fs::path dir = TestEnvironment::makeTempFolder("dbf-missing");
    dbfFile table;
    table.addField("a", dbfFile::NumericField, 2, 0);
    EXPECT_THROW(table.createDBF((dir / "no" / "t").string()), std::runtime_error);
    // After the failed createDBF the table has no file to write to, and writeRecord must say so by
    // throwing instead of losing the record silently.
    EXPECT_THROW(table.writeRecord(), std::runtime_error);
    // Neither the missing folder "no" nor a temporary file may have been made by the failed
    // attempt.
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST(DbfFileTest, FieldLengthAboveAByteIsRefused)
{
    dbfFile table;
    // The descriptor holds the length in a single byte, at offset 16, so 255 is the largest it can
    // express; 256 would wrap to 0.
    EXPECT_THROW(table.addField("a", dbfFile::CharacterField, 256, 0), Vb::Error);
}

} // namespace
