/*
 * Keeps summary rows in a vector beside a separate count, since the storage can hold one blank row
 * that does not count.
 */
#include "model/files/FileProperties.h"

#include "model/numbers/Vb.h"

int FileProperties::count() const
{
    return count_;
}

const FileProperties::Row& FileProperties::row(int line) const
{
    // Checked against the storage, not count_: row 0 throws on a new object but passes after
    // clear().
    if (line < 0 || static_cast<std::size_t>(line) >= rows_.size())
        throw Vb::Error(9, "FileProperties", "Subscript out of range");
    return rows_[static_cast<std::size_t>(line)];
}

std::string FileProperties::property(int line) const
{
    return row(line).name;
}

std::string FileProperties::value(int line) const
{
    const Row& r = row(line);
    return r.value + " " + r.unit;
}

std::string FileProperties::value_(int line) const
{
    return row(line).value;
}

std::string FileProperties::unit_(int line) const
{
    return row(line).unit;
}

void FileProperties::addProperty(const std::string& name, const std::string& value, const std::string& unit)
{
    // After clear() this resizes 1 row to 1, so the blank row is overwritten, not kept ahead of
    // the new one.
    rows_.resize(static_cast<std::size_t>(count_) + 1);
    rows_[static_cast<std::size_t>(count_)] = {name, value, unit};
    ++count_;
}

void FileProperties::setProperty(const std::string& name, const std::string& value, const std::string& unit)
{
    // Stopping at count_ keeps an empty name from matching the blank row.
    for (int i = 0; i < count_; ++i) {
        Row& r = rows_[static_cast<std::size_t>(i)];
        if (r.name == name) {
            r.value = value;
            r.unit = unit;
            return;
        }
    }
    addProperty(name, value, unit);
}

void FileProperties::clear()
{
    rows_.assign(1, Row{});
    count_ = 0;
}
