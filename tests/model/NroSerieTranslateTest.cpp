/*
 * Checks the table of serial numbers and their texts that loadMatriculas reads from matriculas.txt
 * in the program folder. Each test points General::g_appFolder at a folder, loads the file found
 * there, if there is one, and looks serials up with translate. The folder and the table are both
 * globals, so the fixture restores the one and empties the other after each test.
 */
#include "model/numbers/General.h"
#include "model/tracks/NroSerieTranslate.h"

#include "ScriptedMessageSink.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

class NroSerieTranslateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedFolder = General::g_appFolder;
        General::g_appFolder = TestEnvironment::makeTempFolder("program").string();
    }
    void TearDown() override
    {
        General::g_appFolder = savedFolder;
        // The table outlives the fixture, so entries left here would still answer in a later test
        // of the same process.
        nroSerieTranslate::g_matriculas.clear();
    }
    // Writes the bytes as given, line ends included. The path follows g_appFolder, so the folder
    // must be set before the call.
    void writeTable(const std::string& bytes)
    {
        TestEnvironment::writeFile(General::appFilePath("matriculas.txt"), bytes);
    }

    std::string savedFolder;
};

TEST_F(NroSerieTranslateTest, EntriesAreFoundWhateverTheBlanksAndCase)
{
    // The second pass loads the same three serials over a table still filled by the first. It must
    // again hold 3 entries and report no repeats.
    for (const char* end : {"\n", "\r\n"}) {
        SCOPED_TRACE(end[0] == '\r' ? "CR LF" : "LF");
        std::string e = end;
        writeTable("  0001A3 :  LV-TST  " + e + "0001B7:LV-DEM" + e + "00c411: PP-XMP" + e);
        ScriptedMessageSink box; // blank lines, the empty piece after the last LF too, say nothing
        nroSerieTranslate::loadMatriculas();
        EXPECT_EQ(nroSerieTranslate::g_matriculas.size(), 3u);
        EXPECT_EQ(nroSerieTranslate::translate("0001a3"), "LV-TST");
        EXPECT_EQ(nroSerieTranslate::translate("  0001A3 "), "LV-TST");
        EXPECT_EQ(nroSerieTranslate::translate("0001B7"), "LV-DEM");
        EXPECT_EQ(nroSerieTranslate::translate("00C411"), "PP-XMP");
        EXPECT_EQ(nroSerieTranslate::translate("0001A4"), "");
        EXPECT_EQ(nroSerieTranslate::translate(""), "");
    }
}

TEST_F(NroSerieTranslateTest, BadLinesAndRepeatedSerialsAreReportedAndSkipped)
{
    writeTable("0001A3: LV-TST\n"
               "\n"
               "   \n"
               "0001a3: LV-OTRO\n"
               "sin separador\n"
               "00A0F2: CX:EJM\n"
               "0001B7: LV-DEM\n");
    ScriptedMessageSink box;
    box.expect(MessageAnswer::Ok, "Error en matriculas.txt, linea 4");
    box.expect(MessageAnswer::Ok, "Error en matriculas.txt, linea 5");
    box.expect(MessageAnswer::Ok, "Error en matriculas.txt, linea 6");
    nroSerieTranslate::loadMatriculas();
    // Stops the test here on a wrong count, since shown[0] is read next.
    ASSERT_EQ(box.shown.size(), 3u);
    EXPECT_EQ(box.shown[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(box.shown[0].title, "");
    // The first entry of a serial stays, and the lines after the faults are read.
    EXPECT_EQ(nroSerieTranslate::translate("0001A3"), "LV-TST");
    EXPECT_EQ(nroSerieTranslate::translate("00A0F2"), "");
    EXPECT_EQ(nroSerieTranslate::translate("0001B7"), "LV-DEM");
}

TEST_F(NroSerieTranslateTest, WithoutTheFileTheTableIsEmpty)
{
    writeTable("0001A3: LV-TST\n");
    nroSerieTranslate::loadMatriculas();
    ASSERT_EQ(nroSerieTranslate::translate("0001A3"), "LV-TST");

    // The new folder holds no matriculas.txt, so this load must drop the entry read from the first
    // one.
    General::g_appFolder = TestEnvironment::makeTempFolder("elsewhere").string();
    nroSerieTranslate::loadMatriculas();
    EXPECT_TRUE(nroSerieTranslate::g_matriculas.empty());
    EXPECT_EQ(nroSerieTranslate::translate("0001A3"), "");
}

TEST_F(NroSerieTranslateTest, TheShippedExampleLoadsCleanly)
{
    General::g_appFolder = std::string(FIELDORA_SOURCE_DIR) + "/resources";
    ScriptedMessageSink box;
    nroSerieTranslate::loadMatriculas();
    EXPECT_FALSE(nroSerieTranslate::g_matriculas.empty());
    EXPECT_EQ(nroSerieTranslate::translate("0001a3"), "LV-TST");
}

} // namespace
