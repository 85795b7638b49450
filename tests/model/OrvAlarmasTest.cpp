/*
 * Checks the two tables of alarm texts, indexed by bit, and alarmText, which picks one of them by
 * console type. The expected texts stand here as maps holding just the bits that have a text. The
 * tables are globals filled by initAlarmTexts, so each test calls it before checking them.
 */
#include "model/display/OrvAlarmas.h"

#include <gtest/gtest.h>

#include <map>

namespace {

const std::map<int, std::string> korvel = {
    {0, "Falla de siembra"},
    {1, "Falla de fertilizante"},
    {4, "Falla de eje"},
    {5, "Falla de densidad"},
    {8, "Alarma de velocidad"},
    {9, "Alarma de nodo apagado"},
    {12, "Motor 1 no responde"},
    {13, "Motor 1 alcanzo las maximas RPM"},
    {14, "Motor 1 no llega a las RPM pedidas"},
    {16, "Motor 2 no responde"},
    {17, "Motor 2 alcanzo las maximas RPM"},
    {18, "Motor 2 no llega a las RPM pedidas"},
    {20, "Motor 3 no responde"},
    {21, "Motor 3 alcanzo las maximas RPM"},
    {22, "Motor 3 no llega a las RPM pedidas"},
    {24, "Motor 4 no responde"},
    {25, "Motor 4 alcanzo las maximas RPM"},
    {26, "Motor 4 no llega a las RPM pedidas"},
    {28, "Alarma baja tensión"},
    {29, "Alta tensión"},
};

const std::map<int, std::string> lunde = {
    {0, "Presión Máxima"},
    {1, "Presión Mínima"},
    {8, "Alarma de velocidad"},
    {9, "Alarma de nodo apagado"},
    {10, "Alarma de Verificar Fusibles"},
};

// A bit missing from the map gives an empty text, which is what the tables must hold there.
std::string expected(const std::map<int, std::string>& table, int bit)
{
    auto it = table.find(bit);
    return it == table.end() ? "" : it->second;
}

} // namespace

TEST(OrvAlarmas, TablesHoldTheConsoleTextsByBit)
{
    OrvAlarmas::initAlarmTexts();
    // Goes through all 32 bits, so a text placed at a wrong bit fails too: bit 2, for one, must be
    // empty in both tables.
    for (int bit = 0; bit < 32; ++bit) {
        EXPECT_EQ(OrvAlarmas::g_korvelAlarmTexts[bit], expected(korvel, bit)) << bit;
        EXPECT_EQ(OrvAlarmas::g_lundeAlarmTexts[bit], expected(lunde, bit)) << bit;
    }
}

TEST(OrvAlarmas, SprayingConsolesUseTheirOwnTableAndAllOthersTheSeedingOne)
{
    OrvAlarmas::initAlarmTexts();
    struct Case {
        long tipo;
        int bit;
        const char* text;
    };
    // Bit 0 tells the tables apart: type 1 gives "Presión Máxima", while types 0, 2 and 7 give
    // "Falla de siembra". Bit 32 is the first past the end and must give an empty text.
    const Case cases[] = {
        {0, 0, "Falla de siembra"},
        {1, 0, "Presión Máxima"},
        {2, 0, "Falla de siembra"},
        {7, 4, "Falla de eje"},
        {1, 4, ""},
        {1, 10, "Alarma de Verificar Fusibles"},
        {0, 10, ""},
        {0, 31, ""},
        {1, 31, ""},
        {0, 32, ""},
        {1, 255, ""}, // beyond the 32 bits of a record
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrvAlarmas::alarmText(c.tipo, static_cast<std::uint8_t>(c.bit)), c.text) << c.tipo << "/" << c.bit;
}

TEST(OrvAlarmas, FillingLeavesEntriesWithoutATextAlone)
{
    OrvAlarmas::g_korvelAlarmTexts[2] = "kept";
    OrvAlarmas::g_lundeAlarmTexts[2] = "kept too";
    OrvAlarmas::initAlarmTexts();
    EXPECT_EQ(OrvAlarmas::g_korvelAlarmTexts[2], "kept");
    EXPECT_EQ(OrvAlarmas::g_lundeAlarmTexts[2], "kept too");
    // Filling leaves these entries alone, so without clearing them "kept" would stay and fail the
    // table test if that ran later in the same process.
    OrvAlarmas::g_korvelAlarmTexts[2].clear();
    OrvAlarmas::g_lundeAlarmTexts[2].clear();
}
