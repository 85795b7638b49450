#include "ProgramRun.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string sampleBytes(const char* name)
{
    return TestEnvironment::readFile(fs::path(FIELDORA_SOURCE_DIR) / "samples" / name);
}

ProgramRun::Run summaryOf(const fs::path& file)
{
    return ProgramRun::runProgram(FIELDORA_RPT_SUMMARY, "", {file.string()});
}

} // namespace

// The tool reads as the text export does: what loading refuses, random bytes
// after a sound header, it refuses with loading's message; a real file, also
// cut short, gives its summary, and the note of the cut.
TEST(RptSummaryTest, RefusesWhatLoadingRefusesAndSummarisesRealRecords)
{
    const fs::path folder = TestEnvironment::makeTempFolder("rpt-summary");
    std::mt19937 random(35);
    std::string noise(64 * 1024 + 5, '\0');
    for (char& c : noise)
        c = char(random() & 0xFF);
    const fs::path noisy = folder / "noisy.rpt";
    TestEnvironment::writeFile(noisy, sampleBytes("seeding.rpt").substr(0, 32) + noise);
    const ProgramRun::Run refused = summaryOf(noisy);
    ASSERT_TRUE(refused.started) << refused.failure;
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.output, "rpt-summary: El archivo no es un registro de trabajo: " + noisy.string() + "\n");

    const fs::path cut = folder / "cut.rpt";
    TestEnvironment::writeFile(cut, sampleBytes("seeding.rpt").substr(0, 1000));
    const ProgramRun::Run summary = summaryOf(cut);
    ASSERT_TRUE(summary.started) << summary.failure;
    EXPECT_EQ(summary.exitCode, 0) << summary.output;
    EXPECT_NE(summary.output.find("rpt-summary: " + cut.string() + " ends inside a record; 30 records were read\n"),
              std::string::npos)
        << summary.output;
    EXPECT_NE(summary.output.find("Nombre Archivo:\tcut.rpt\t\n"), std::string::npos) << summary.output;
}
