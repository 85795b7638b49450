#include "DbfFile.h"
#include "ExportFailure.h"
#include "model/saving/Writeback.h"

#include "model/saving/FileReplacement.h"
#include "model/numbers/Vb.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

constexpr long SubscriptOutOfRange = 9;
constexpr long TypeMismatch = 13;
constexpr long InvalidProcedureCall = 5;

constexpr std::uint8_t Version = 3;
// The date of last change is always written as 30 January 1999: readers of the
// tables never relied on it, and a fixed date keeps two exports of the same
// data byte for byte equal.
constexpr std::uint8_t ChangeYear = 99, ChangeMonth = 1, ChangeDay = 30;
constexpr std::size_t HeaderSize = 32;
constexpr std::size_t DescriptorSize = 32;
constexpr std::uint8_t Terminator = 0x0D;

// The code page 1252 byte of a character, -1 when it has none.
int ansiCode(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    static const char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (int i = 0; i < 32; ++i)
        if (high[i] != 0 && high[i] == c)
            return 0x80 + i;
    return -1;
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The last decimal digit of a number of 0 or more.
char digit(int value)
{
    return static_cast<char>('0' + value % 10);
}

// The program's texts are UTF-8; the table stores one byte per character. A
// byte that does not start a valid UTF-8 sequence is taken as it stands.
std::string toAnsi(std::string text)
{
    // Plain ASCII, as every number and most names are, is its own code.
    if (isAscii(text))
        return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        char32_t c = b0;
        std::size_t n = 1;
        if (b0 >= 0xC0 && b0 < 0xF8) {
            n = b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
            c = b0 & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
            bool valid = i + n <= text.size();
            for (std::size_t k = 1; valid && k < n; ++k) {
                const auto b = static_cast<unsigned char>(text[i + k]);
                valid = (b & 0xC0) == 0x80;
                c = (c << 6) | (b & 0x3F);
            }
            if (!valid) {
                c = b0;
                n = 1;
            }
        }
        if (n == 1 && b0 >= 0x80) {
            out += static_cast<char>(b0);
        } else {
            int code = ansiCode(c);
            if (code < 0)
                throw Vb::Error(InvalidProcedureCall, "dbfFile", "Invalid procedure call or argument");
            out += static_cast<char>(code);
        }
        i += n;
    }
    return out;
}

// A value as text, the way the conversion to String gives it.
std::string cellText(const Cell& value)
{
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(std::int32_t v) const { return Vb::CStr(v); }
        std::string operator()(float v) const { return Vb::CStr(v); }
        std::string operator()(double v) const { return Vb::CStr(v); }
        std::string operator()(const std::string& v) const { return v; }
        std::string operator()(const DateCell& v) const { return Vb::shortDate(v.serial); }
    };
    return std::visit(Visitor{}, value);
}

// A value as a date serial; a text is no date.
double cellDate(const Cell& value)
{
    struct Visitor {
        double operator()(std::monostate) const { return 0; }
        double operator()(std::int32_t v) const { return v; }
        double operator()(float v) const { return v; }
        double operator()(double v) const { return v; }
        double operator()(const std::string&) const { throw Vb::Error(TypeMismatch, "dbfFile", "Type mismatch"); }
        double operator()(const DateCell& v) const { return v.serial; }
    };
    return std::visit(Visitor{}, value);
}

// A number's text made to fit a numeric field of length bytes: blanks around
// it go first, then decimals, rounded away; a whole part that is still too
// long fills the field with "*", as dBase marks an overflow, because cut
// digits would read as another number. A text that is no number (a time of
// day under the column of a dose, when the graphics of an export lay out
// their columns apart) leaves the field blank, which every reader takes for
// no value, where the text would be no number to them.
std::string fitNumber(std::string text, std::size_t length)
{
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    std::string trimmed = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    double value = 0;
    if (trimmed.empty())
        return text;
    if (!Vb::tryParseNumber(trimmed, ".", value) || !std::isfinite(value))
        return {};
    if (text.size() <= length)
        return text;
    if (trimmed.size() <= length)
        return trimmed;
    for (int decimals = static_cast<int>(std::min<std::size_t>(length, 20)); decimals >= 0; --decimals) {
        char digits[400];
        const char* end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals).ptr;
        if (static_cast<std::size_t>(end - digits) <= length)
            return std::string(digits, static_cast<std::size_t>(end - digits));
    }
    return std::string(length, '*');
}

void putLittle16(std::uint8_t* at, long v)
{
    at[0] = static_cast<std::uint8_t>(v % 256);
    at[1] = static_cast<std::uint8_t>(v / 256);
}

} // namespace

dbfFile::~dbfFile()
{
    if (!committed_)
        discard();
}

int dbfFile::addField(const std::string& name, long type, int length, int decimals)
{
    if (file_ || closed_)
        throw std::logic_error("dbfFile: fields are declared before the table is created");
    Field f;
    f.name = toAnsi(name).substr(0, 11);
    switch (type) {
    case NumericField:
        f.type = 'N';
        f.length = Vb::CByte(length);
        f.decimals = Vb::CByte(decimals);
        break;
    case CharacterField:
        f.type = 'C';
        f.length = Vb::CByte(length);
        break;
    case DateField:
        f.type = 'D';
        f.length = 8;
        break;
    default: break;
    }
    f.offset = static_cast<std::size_t>(recordLength());
    fields_.push_back(f);
    record_.assign(static_cast<std::size_t>(recordLength()), ' ');
    return static_cast<int>(fields_.size());
}

long dbfFile::recordLength() const
{
    long length = 1;
    for (const Field& f : fields_)
        length += f.length;
    return length;
}

void dbfFile::write(const void* data, std::size_t size)
{
    if (!file_)
        throw std::runtime_error("dbfFile: the table is not open");
    errno = 0;
    if (std::fwrite(data, 1, size, file_) != size)
        throw ExportFault(lastSystemError(), target_);
    written_ += static_cast<std::int64_t>(size);
}

void dbfFile::createDBF(const std::string& basePath)
{
    if (file_ || closed_)
        throw std::logic_error("dbfFile: one object writes one table");
    target_ = basePath + ".dbf";
    std::error_code error;
    file_ = FileReplacement::openBeside(target_, temporary_, error);
    if (!file_)
        throw ExportFault(error, target_);

    std::array<std::uint8_t, HeaderSize> header{};
    header[0] = Version;
    header[1] = ChangeYear;
    header[2] = ChangeMonth;
    header[3] = ChangeDay;
    write(header.data(), header.size());
    for (const Field& f : fields_) {
        std::array<std::uint8_t, DescriptorSize> d{};
        for (std::size_t i = 0; i < f.name.size(); ++i)
            d[i] = static_cast<std::uint8_t>(f.name[i]);
        d[11] = static_cast<std::uint8_t>(f.type);
        d[16] = f.length;
        d[17] = f.decimals;
        write(d.data(), d.size());
    }
    write(&Terminator, 1);
    block_.reserve(BlockSize + 65536);
}

const dbfFile::Field& dbfFile::fieldAt(int index) const
{
    if (static_cast<std::size_t>(index) > fields_.size())
        throw Vb::Error(SubscriptOutOfRange, "dbfFile.recordField", "Subscript out of range");
    return fields_[static_cast<std::size_t>(index - 1)];
}

void dbfFile::store(const Field& f, std::string_view text)
{
    const std::size_t n = std::min<std::size_t>(text.size(), f.length);
    char* at = record_.data() + f.offset;
    // Fields are a few bytes long, too few for the string instructions a
    // copy of variable length turns into to pay for their start: the text
    // and the blanks go eight bytes at a time, the last few one by one.
    static constexpr char blanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        std::memcpy(at + i, text.data() + i, 8);
    for (; i < n; ++i)
        at[i] = text[i];
    for (; i + 8 <= f.length; i += 8)
        std::memcpy(at + i, blanks, 8);
    for (; i < f.length; ++i)
        at[i] = ' ';
}

void dbfFile::recordFieldText(int index, std::string_view text)
{
    if (index <= 0)
        return;
    store(fieldAt(index), text);
}

bool dbfFile::storedAsItStands(const Field& f, std::string_view text)
{
    // A short plain text, as the time of day of each console record.
    return f.type == 'C' && text.size() < f.length && isAscii(text);
}

void dbfFile::recordText(int index, std::string_view text)
{
    if (index <= 0)
        return;
    if (const Field& f = fieldAt(index); storedAsItStands(f, text)) {
        store(f, text);
        return;
    }
    recordField(index, std::string(text));
}

bool dbfFile::dateDigits(double serial, char* digits)
{
    const Vb::DateParts d = Vb::splitDate(serial);
    if (d.year < 0 || d.year > 9999 || d.month < 0 || d.month > 99 || d.day < 0 || d.day > 99)
        return false;
    const char parts[8] = {digit(d.year / 1000), digit(d.year / 100), digit(d.year / 10), digit(d.year),
                           digit(d.month / 10),  digit(d.month),      digit(d.day / 10),  digit(d.day)};
    std::memcpy(digits, parts, sizeof parts);
    return true;
}

void dbfFile::recordField(int index, const Cell& value)
{
    if (index <= 0)
        return;
    const Field& f = fieldAt(index);
    if (const auto* shortText = std::get_if<std::string>(&value); shortText && storedAsItStands(f, *shortText)) {
        store(f, *shortText);
        return;
    }
    std::string text;
    if (f.type == 'D' && std::holds_alternative<std::monostate>(value)) {
        // A record without a date, not day 0 of the calendar (30 December 1899).
        text.clear();
    } else if (f.type == 'D') {
        const double serial = cellDate(value);
        char digits[8];
        if (dateDigits(serial, digits)) {
            store(f, {digits, sizeof digits});
            return;
        }
        const Vb::DateParts d = Vb::splitDate(serial);
        Vb::appendPadded(text, d.year, 4);
        Vb::appendPadded(text, d.month, 2);
        Vb::appendPadded(text, d.day, 2);
    } else {
        text = toAnsi(cellText(value));
        if (f.type == 'C' && text.size() < f.length) {
            text.resize(f.length, ' ');
        } else {
            // Numbers formatted with a comma as decimal mark are stored with a point.
            for (char& c : text)
                if (c == ',')
                    c = '.';
            if (f.type == 'N')
                text = fitNumber(std::move(text), f.length);
        }
    }
    store(f, text);
}

void dbfFile::writeRecord()
{
    if (!file_)
        throw std::runtime_error("dbfFile: the table is not open");
    block_.append(record_);
    ++recordCount_;
    if (block_.size() >= BlockSize)
        flushBlock();
}

void dbfFile::flushBlock()
{
    write(block_.data(), block_.size());
    block_.clear();
    errno = 0;
    if (!writeback::start(file_, handedOver_, written_))
        throw ExportFault(lastSystemError(), target_);
}

void dbfFile::closeDBF()
{
    if (!file_)
        throw std::runtime_error("dbfFile: the table is not open");
    const long headerLength = static_cast<long>(DescriptorSize * fields_.size() + HeaderSize + 1);
    const long length = recordLength();
    if (headerLength > 65535 || length > 65535)
        throw Vb::Error(Vb::OverflowError, "dbfFile.closeDBF", "Overflow");
    flushBlock();
    std::array<std::uint8_t, 8> counts{};
    for (int i = 0; i < 4; ++i)
        counts[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(recordCount_ >> (8 * i));
    putLittle16(&counts[4], headerLength);
    putLittle16(&counts[6], length);
    errno = 0;
    if (std::fseek(file_, 4, SEEK_SET) != 0)
        throw ExportFault(lastSystemError(), target_);
    write(counts.data(), counts.size());
    std::FILE* f = file_;
    file_ = nullptr;
    errno = 0;
    if (!FileReplacement::syncAndClose(f))
        throw ExportFault(lastSystemError(), target_);
    closed_ = true;
}

void dbfFile::commit()
{
    if (!closed_ || committed_)
        throw std::logic_error("dbfFile: only a closed table is put in place");
    FileReplacement::Refusal refusal;
    if (!FileReplacement::replaceAll({{temporary_, target_}}, &refusal)) {
        temporary_.clear();
        throw ExportFault(refusal.error, target_);
    }
    committed_ = true;
}

void dbfFile::discard()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!committed_)
        FileReplacement::removeTemporary(temporary_);
}
