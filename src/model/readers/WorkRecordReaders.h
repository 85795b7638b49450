#pragma once

// The work-record readers behind the readers' face: RPT files (RptReader) and
// text logs (TextLogReader), read for a host. Each opens its file once, in
// refusal, judges the bytes of that open file, and reads the same open file.

#include "model/files/File.h"
#include "model/readers/FileReader.h"

class ReaderHost;

// Takes ".rpt". Refuses a file that cannot be read, one that cannot be a work
// record (RptReader::refusal: no track, a header alone with no record to read
// or followed only by records without a fix, records mostly no console's). Interactive is the window's road, as
// RptReader::readRpt says. Every error of a read comes back as its reason.
class RptFileReader : public FileReader {
public:
    RptFileReader(ReaderHost& host, bool interactive) : host_(host), interactive_(interactive) {}

    bool takes(const std::string& path) const override;
    std::optional<ReadReason> refusal(const std::string& path) override;
    ReadResult read(const std::string& path) override;

private:
    ReaderHost& host_;
    bool interactive_;
    fileReaders::OpenFile open_;
};

// Takes ".txt"; refuses only a file that cannot be read, as its content is
// judged by reading it.
class TextLogFileReader : public FileReader {
public:
    explicit TextLogFileReader(ReaderHost& host) : host_(host) {}

    bool takes(const std::string& path) const override;
    std::optional<ReadReason> refusal(const std::string& path) override;
    ReadResult read(const std::string& path) override;

private:
    ReaderHost& host_;
    fileReaders::OpenFile open_;
};
