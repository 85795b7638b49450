#pragma once

#include <memory>
#include <string>
#include <vector>

// The summary of one loaded file: rows of name, value and unit in the order
// they were added, shown in the summary list, edited by the summary editor and
// filled by the readers or from a work summary file.
class FileProperties {
public:
    // The work summary file the rows were read from; "" when a reader built them.
    std::string FileName;

    int count() const;
    // Row accessors; an index outside the row storage throws Vb::Error 9
    // "Subscript out of range". After clear() index 0 answers empty texts.
    std::string property(int line) const;
    // The value, a blank and the unit (the blank also when the unit is empty),
    // as the summary list shows it.
    std::string value(int line) const;
    std::string value_(int line) const;
    std::string unit_(int line) const;

    void addProperty(const std::string& name, const std::string& value, const std::string& unit);
    // Changes the first row named exactly `name`, or appends one when none is.
    void setProperty(const std::string& name, const std::string& value, const std::string& unit);
    void clear();

    // The summary summary holds, made there empty first when it holds none: a
    // file's summary is never null.
    static const std::shared_ptr<FileProperties>& ensure(std::shared_ptr<FileProperties>& summary)
    {
        if (!summary)
            summary = std::make_shared<FileProperties>();
        return summary;
    }

private:
    struct Row {
        std::string name;
        std::string value;
        std::string unit;
    };
    const Row& row(int line) const;

    std::vector<Row> rows_;
    int count_ = 0;
};

using FilePropertiesPtr = std::shared_ptr<FileProperties>;
