// The readers keep their points in packed columns and their records in
// blocks only to be faster and smaller: a job read the plain way (every
// column a vector's way, every record on its own) must export to the very
// same bytes.

#include "export/ShpExport.h"
#include "export/TxtExport.h"
#include "model/files/File.h"
#include "model/tracks/PackedColumn.h"
#include "model/tracks/RecordBlocks.h"
#include "model/readers/RptReader.h"
#include "model/readers/TextLogReader.h"

#include "JobGenerator.h"

#include "FakeReaderHost.h"
#include "FakeSystemServices.h"
#include "TestEnvironment.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The graphics of the file as its reader reads it.
std::vector<GphPtr> readJob(const fs::path& path, bool textLog)
{
    FakeReaderHost host;
    if (textLog) {
        bool ok = false;
        TextLogReader::readTxtLog(host, path.string(), ok);
        if (!ok || host.files.empty())
            return {};
        return host.files.back()->gphList();
    }
    const FilePtr file = RptReader::readRpt(host, path.string(), false);
    return file ? file->gphList() : std::vector<GphPtr>{};
}

// The text export and the polygon shapefile of the job, file by file.
std::vector<std::string> exported(const std::vector<GphPtr>& job, const fs::path& folder)
{
    const std::string base = (folder / "trabajo").string();
    std::vector<std::string> bytes;
    if (!txtExport::exportTxt(job, base + ".txt", -1, "\t", ".") || !shpExport::exportPolygons(job, base))
        return bytes;
    for (const char* extension : {".txt", ".shp", ".shx", ".dbf"})
        bytes.push_back(readFile(base + extension));
    return bytes;
}

class PlainPath {
public:
    explicit PlainPath(bool& on) : on_(on) { on_ = true; }
    ~PlainPath() { on_ = false; }
    PlainPath(const PlainPath&) = delete;
    PlainPath& operator=(const PlainPath&) = delete;

private:
    bool& on_;
};

} // namespace

TEST(ReaderPlainPathsTest, PlainColumnsAndRecordsExportTheSameBytes)
{
    ScopedFakeSystemServices services;
    const fs::path dir = TestEnvironment::makeTempFolder("reader-plain-paths");
    struct Case {
        const char* what;
        int channels;
        JobGen::Format format;
        bool* plain;
    };
    const Case cases[] = {
        {"four channels, packed columns", 4, JobGen::Format::RptHeader, &g_plainPackedColumns},
        {"one channel, packed columns", 1, JobGen::Format::RptHeader, &g_plainPackedColumns},
        {"text log, record blocks", 1, JobGen::Format::TextLog8, &g_plainRecordBlocks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Some fields' passes, a jump between fields and a few alarms.
        JobGen::JobGenerator generator(JobGen::makeJobParameters(9000, c.channels));
        const fs::path file = dir / (c.format == JobGen::Format::TextLog8 ? "trabajo.txt" : "trabajo.rpt");
        std::string error;
        ASSERT_TRUE(generator.writeFile(file.string(), c.format, error)) << error;
        const bool textLog = c.format == JobGen::Format::TextLog8;
        const std::vector<GphPtr> fast = readJob(file, textLog);
        ASSERT_GT(fast.size(), 10u) << "the reader cuts the job at every turn";
        std::vector<GphPtr> plain;
        {
            PlainPath plainPath(*c.plain);
            plain = readJob(file, textLog);
        }
        fs::create_directories(dir / "fast");
        fs::create_directories(dir / "plain");
        const std::vector<std::string> fastBytes = exported(fast, dir / "fast");
        const std::vector<std::string> plainBytes = exported(plain, dir / "plain");
        ASSERT_EQ(fastBytes.size(), 4u);
        ASSERT_EQ(plainBytes.size(), 4u);
        for (std::size_t k = 0; k < fastBytes.size(); ++k) {
            EXPECT_GT(fastBytes[k].size(), 1000u) << k;
            EXPECT_TRUE(fastBytes[k] == plainBytes[k]) << "file " << k << " differs";
        }
    }
}
