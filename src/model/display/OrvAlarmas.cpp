/*
 * Fills two tables of 32 alarm texts and looks one up by console kind and bit. Entries start as
 * empty strings, so until the tables are filled every lookup gives "".
 */
#include "model/display/OrvAlarmas.h"

namespace OrvAlarmas {

std::array<std::string, 32> g_korvelAlarmTexts;
std::array<std::string, 32> g_lundeAlarmTexts;

void initAlarmTexts()
{
    initKorvelAlarms();
    initLundeAlarms();
}

void initKorvelAlarms()
{
    auto& t = g_korvelAlarmTexts;
    t[0] = "Falla de siembra";
    t[1] = "Falla de fertilizante";
    t[4] = "Falla de eje";
    t[5] = "Falla de densidad";
    t[8] = "Alarma de velocidad";
    t[9] = "Alarma de nodo apagado";
    // Motor n's alarms start at bit 8 + 4n: motor 3 has 20, 21 and 22, while 23 stays blank.
    t[12] = "Motor 1 no responde";
    t[13] = "Motor 1 alcanzo las maximas RPM";
    t[14] = "Motor 1 no llega a las RPM pedidas";
    t[16] = "Motor 2 no responde";
    t[17] = "Motor 2 alcanzo las maximas RPM";
    t[18] = "Motor 2 no llega a las RPM pedidas";
    t[20] = "Motor 3 no responde";
    t[21] = "Motor 3 alcanzo las maximas RPM";
    t[22] = "Motor 3 no llega a las RPM pedidas";
    t[24] = "Motor 4 no responde";
    t[25] = "Motor 4 alcanzo las maximas RPM";
    t[26] = "Motor 4 no llega a las RPM pedidas";
    t[28] = "Alarma baja tensión";
    t[29] = "Alta tensión";
}

void initLundeAlarms()
{
    auto& t = g_lundeAlarmTexts;
    t[0] = "Presión Máxima";
    t[1] = "Presión Mínima";
    t[8] = "Alarma de velocidad";
    t[9] = "Alarma de nodo apagado";
    t[10] = "Alarma de Verificar Fusibles";
}

std::string alarmText(long tipo, std::uint8_t bit)
{
    // The bit is unsigned, so this one test guards the index: 31 reads the last entry, 32 gives
    // "".
    if (bit >= 32)
        return {};
    // Bit 0 gives "Presión Máxima" for tipo 1 and "Falla de siembra" for tipo 0 or 2.
    return tipo == 1 ? g_lundeAlarmTexts[bit] : g_korvelAlarmTexts[bit];
}

} // namespace OrvAlarmas
