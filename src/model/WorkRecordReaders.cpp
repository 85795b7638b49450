#include "WorkRecordReaders.h"

#include "RptReader.h"
#include "TextLogReader.h"

#include <exception>

bool RptFileReader::takes(const std::string& path) const
{
    return fileReaders::hasExtension(path, ".rpt");
}

std::optional<Vb::Error> RptFileReader::refusal(const std::string& path)
{
    // A header alone carries the signature but holds no point to show; a
    // sound header can also lead bytes that are no console's records.
    if (!RptReader::formsTrack(path) || RptReader::headerAlone(path) || !RptReader::holdsConsoleRecords(path))
        return fileReaders::notAWorkRecord(path);
    return std::nullopt;
}

bool RptFileReader::read(const std::string& path)
{
    group_ = nullptr;
    try {
        group_ = RptReader::readRpt(host_, path, interactive_);
    } catch (const std::exception&) {
        group_ = nullptr;
    }
    return group_ != nullptr;
}

bool TextLogFileReader::takes(const std::string& path) const
{
    return fileReaders::hasExtension(path, ".txt");
}

std::optional<Vb::Error> TextLogFileReader::refusal(const std::string&)
{
    return std::nullopt;
}

bool TextLogFileReader::read(const std::string& path)
{
    bool ok = false;
    try {
        TextLogReader::readTxtLog(host_, path, ok);
    } catch (const std::exception&) {
        ok = false;
    }
    return ok;
}
