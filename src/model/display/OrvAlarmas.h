#pragma once

// The texts of the console alarms, by alarm bit: one table for the seeding
// consoles (Korvel) and one for the spraying consoles (Lunde). The same in
// every language. An entry without a text is "", and such a bit never counts
// as an alarm.

#include <array>
#include <cstdint>
#include <string>

namespace OrvAlarmas {

extern std::array<std::string, 32> g_korvelAlarmTexts;
extern std::array<std::string, 32> g_lundeAlarmTexts;

// Fills both tables; the main window calls it once at start, before it builds
// its alarm filter menu.
void initAlarmTexts();
// Write their table's texts; entries without a text are not touched.
void initKorvelAlarms();
void initLundeAlarms();

// The text of alarm bit `bit` (0 to 31) of a console kind: the spraying table
// for tipo 1, the seeding table for any other (the old file layout included);
// "" beyond bit 31.
std::string alarmText(long tipo, std::uint8_t bit);

} // namespace OrvAlarmas
