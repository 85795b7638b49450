#pragma once

// The readers that FrmMap::loadFile tries, in their order: work records (RPT
// files, text logs), polygon shapefiles, which open as a prescription, and PRE
// grids, which take every name the others leave. Each brings the window up to
// date for what it read. One set serves one load: a work record or a grid
// opened to judge its content is the one that loads. The readers answer their
// reasons; the window tells them here, in its words.

#include "model/readers/FileReader.h"
#include "model/numbers/Vb.h"
#include "model/readers/WorkRecordReaders.h"

#include <array>
#include <memory>
#include <span>
#include <string>

class FrmMap;
class GphPRE;

// Raises why a file is refused to the caller of loadFile, in the window's
// words: "No se encuentra el archivo: " (error 53) or the string table's "No
// se puede leer el archivo: " (292; error 75) and the path, its refusal of a
// work record (288) or of a grid (289) and the path (321). An error met while judging the
// file is raised as it was met.
[[noreturn]] void raiseRefusal(const ReadReason& reason);

// Tells why a file that was not refused was not read, where the window tells
// it: a work record of more channels than the program reads. A cancelled
// prompt, a file with nothing to show and an error while reading are told by
// nothing.
void tellUnread(const ReadReason& reason);

// A work-record reader for the window: after a read, the graduated colours,
// the legend and the title of the file read; when it is not read, the reason
// told.
class WindowWorkRecords : public FileReader {
public:
    WindowWorkRecords(FrmMap& window, FileReader& records) : window_(window), records_(records) {}

    bool takes(const std::string& path) const override { return records_.takes(path); }
    std::optional<ReadReason> refusal(const std::string& path) override { return records_.refusal(path); }
    ReadResult read(const std::string& path) override;

private:
    FrmMap& window_;
    FileReader& records_;
};

// Takes ".shp": the prescription command's dialog opens with the file in its
// first row, and an accepted prescription takes the place of the one open
// before. Without the prescription services nothing is read.
class ShapefilePrescriptions : public FileReader {
public:
    explicit ShapefilePrescriptions(FrmMap& window) : window_(window) {}

    bool takes(const std::string& path) const override;
    std::optional<ReadReason> refusal(const std::string& path) override;
    ReadResult read(const std::string& path) override;

private:
    FrmMap& window_;
};

// Takes every name; refuses a ".pre" file that is no grid. A file that cannot
// be opened when it is read without being judged raises its error.
class PreGrids : public FileReader {
public:
    explicit PreGrids(FrmMap& window) : window_(window) {}

    bool takes(const std::string& path) const override;
    std::optional<ReadReason> refusal(const std::string& path) override;
    ReadResult read(const std::string& path) override;

private:
    FrmMap& window_;
    // The grid read by refusal, and its path.
    std::shared_ptr<GphPRE> judged_;
    std::string judgedPath_;
};

class WindowReaders {
public:
    explicit WindowReaders(FrmMap& window);

    std::span<FileReader* const> chain() const { return chain_; }

private:
    RptFileReader rpt_;
    TextLogFileReader log_;
    WindowWorkRecords rptShown_;
    WindowWorkRecords logShown_;
    ShapefilePrescriptions shapefiles_;
    PreGrids grids_;
    std::array<FileReader*, 4> chain_;
};
