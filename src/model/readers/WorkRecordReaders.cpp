#include "model/readers/WorkRecordReaders.h"

#include "model/readers/RptReader.h"
#include "model/readers/TextLogReader.h"

namespace {

// Reads the file at path with read, on the file that refusal opened for it or
// on one opened now, and lets the file go once it is read. Whatever goes wrong
// on the way comes back as the reason.
template <class Read>
ReadResult readOpen(fileReaders::OpenFile& open, const std::string& path, Read read)
{
    try {
        if (!open.holds(path))
            if (std::optional<ReadReason> unopened = open.open(path))
                return *unopened;
        ReadResult result = read(open.file());
        open.close();
        return result;
    } catch (...) {
        open.close();
        return ReadReason::failedWith(path);
    }
}

// Opens the file at path for the reads to come and judges it with judge; lets
// it go when it is refused.
template <class Judge>
std::optional<ReadReason> judgeOpen(fileReaders::OpenFile& open, const std::string& path, Judge judge)
{
    try {
        std::optional<ReadReason> refused = open.open(path);
        if (!refused)
            refused = judge(open);
        if (refused)
            open.close();
        return refused;
    } catch (...) {
        open.close();
        return ReadReason::failedWith(path);
    }
}

} // namespace

bool RptFileReader::takes(const std::string& path) const
{
    return fileReaders::hasExtension(path, ".rpt");
}

std::optional<ReadReason> RptFileReader::refusal(const std::string& path)
{
    return judgeOpen(open_, path, [&](const fileReaders::OpenFile& file) {
        return RptReader::refusal(file.file(), file.size(), path);
    });
}

ReadResult RptFileReader::read(const std::string& path)
{
    return readOpen(open_, path, [&](std::FILE* f) { return RptReader::readRpt(host_, f, path, interactive_); });
}

bool TextLogFileReader::takes(const std::string& path) const
{
    return fileReaders::hasExtension(path, ".txt");
}

std::optional<ReadReason> TextLogFileReader::refusal(const std::string& path)
{
    return judgeOpen(open_, path, [](const fileReaders::OpenFile&) { return std::optional<ReadReason>(); });
}

ReadResult TextLogFileReader::read(const std::string& path)
{
    return readOpen(open_, path, [&](std::FILE* f) { return TextLogReader::readTxtLog(host_, f, path); });
}
