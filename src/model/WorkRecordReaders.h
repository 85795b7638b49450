#pragma once

// The work-record readers behind the readers' face: RPT files (RptReader) and
// text logs (TextLogReader), read for a host.

#include "File.h"
#include "FileReader.h"

class ReaderHost;

// Takes ".rpt". Refuses a file that cannot be a work record
// (RptReader::formsTrack), one that is a header alone, with no record to
// read, and one whose records are mostly no console's
// (RptReader::holdsConsoleRecords). Interactive is the window's road, as
// RptReader::readRpt says.
class RptFileReader : public FileReader {
public:
    RptFileReader(ReaderHost& host, bool interactive) : host_(host), interactive_(interactive) {}

    bool takes(const std::string& path) const override;
    std::optional<Vb::Error> refusal(const std::string& path) override;
    bool read(const std::string& path) override;

    // The group of the last file read, nullptr when it was not read.
    const FilePtr& group() const { return group_; }

private:
    ReaderHost& host_;
    bool interactive_;
    FilePtr group_;
};

// Takes ".txt"; its content is judged only by reading it.
class TextLogFileReader : public FileReader {
public:
    explicit TextLogFileReader(ReaderHost& host) : host_(host) {}

    bool takes(const std::string& path) const override;
    std::optional<Vb::Error> refusal(const std::string& path) override;
    bool read(const std::string& path) override;

private:
    ReaderHost& host_;
};
