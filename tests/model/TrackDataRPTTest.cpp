/*
 * Checks how a TrackDataRPT record turns its dose arrays, alarm bits, date and time into a map
 * colour, an error percentage, an information text and export cells. A typical test builds a
 * record from a few values, sets the shared fake map state where the display mode matters, and
 * compares what the record answers. Drawing colours, the date pattern and the captured day are
 * process-wide, so a test that changes one restores it or bounds it with a scope object.
 */
#include "model/tracks/TrackDataRPT.h"

#include "model/display/ColorScale.h"
#include "model/display/DrawingSettings.h"
#include "model/display/ExportState.h"
#include "model/display/OrvAlarmas.h"
#include "model/numbers/SetList.h"
#include "model/numbers/Vb.h"

#include "FakeMapState.h"
#include "FakeSystemServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Rows are written as brace lists, so the member order is part of the tables: {{150}, {100}, 1, 1}
// means applied 150, specified 100, alarm bit 0 and consola 1. Members left off the end give an
// undated record without alarms.
struct Fields {
    std::vector<std::int32_t> applied;
    std::vector<std::int32_t> specified;
    std::int32_t alarms = 0;
    std::int32_t consola = 0;
    bool dated = false;
};

// The date is fixed at 15 March 2024 because expected texts, serials and the first class of the
// date scale are built on that day.
TrackDataRPT record(const Fields& f)
{
    TrackDataRPT r;
    r.setCaudal(f.applied);
    r.setDosis(f.specified);
    r.Alarmas = f.alarms;
    r.consola = f.consola;
    if (f.dated) {
        r.tiene_fecha = true;
        r.t_anio = 2024;
        r.t_mes = 3;
        r.t_dia = 15;
    }
    return r;
}

class TrackDataRPTTest : public testing::Test {
protected:
    // An alarm bit counts only if it has a text, so the texts must be loaded before a record is
    // asked for its alarm colour or list.
    void SetUp() override { OrvAlarmas::initAlarmTexts(); }

    ScopedFakeSystemServices system;
    FakeMapState state;
};

const long DrawColour = 16744576, NoDrawColour = 4259584, AlarmColour = 255, NoAlarmColour = 65280;
// The colour test hands these to the scales and the fake state. As they all differ, a failing row
// shows which rule answered.
const long ErrorColour = 777, LowClass = 1000, HighClass = 2000, DayClass = 3000, LaterDayClass = 4000;

} // namespace

// The rows fix the order of the rules: alarm map or date map first, then the legend, where the
// error map replaces the class colour once the error reaches the threshold, and last the plain
// draw and no-draw colours. A point without a date, or a channel the record lacks, falls back to
// the plain colours.
TEST_F(TrackDataRPTTest, ColourFollowsModeChannelThresholdAndAlarmFilter)
{
    // Dose classes (0, 100] and (100, 200]; date classes of one day each.
    auto doseScale = std::make_shared<ColorScale>();
    doseScale->setClassNumberExt(2, 0, 200);
    doseScale->setClassColor(0, LowClass);
    doseScale->setClassColor(1, HighClass);
    auto days = std::make_shared<SetList>();
    days->addDosis(Vb::DateSerial(2024, 3, 15));
    days->addDosis(Vb::DateSerial(2024, 3, 16));
    auto dateScale = std::make_shared<ColorScale>();
    dateScale->loadFromSetList(days, 0);
    dateScale->setClassColor(0, DayClass);
    dateScale->setClassColor(1, LaterDayClass);
    state.errorColour = ErrorColour;

    enum Mode { Plain, Legend, ErrorMap, DateMap, DateMapAndLegend, AlarmMap, AlarmMapAndLegend };
    struct Case {
        const char* name;
        Mode mode;
        int channel;
        float threshold;
        Fields point;
        long colour;
        // Filter item to untick; -1 leaves them all ticked. With consola 1 the items start at 32,
        // so its bit 0 is item 32 and not item 0.
        int uncheckedItem = -1;
    };
    const Fields oneChannel{{150}, {100}}; // error 50 %
    const Fields exactError{{105}, {100}}; // error 5 % exactly
    const Fields unapplied{{0}, {100}};
    // Channel 0 applied nothing of 100, channel 1 its full 80. Together that is 80 of 180, an
    // error of 100 / 180 = 55.6 %, which passes the threshold of 50 but not that of 60 in the
    // total rows.
    const Fields firstChannelIdle{{0, 80}, {100, 80}};
    // The alarm table depends on consola: 1 takes the spraying table, 0 and 2 the seeding one.
    // Value 16 is bit 4, so it raises an alarm with consola 2 and none with consola 1. Value
    // 0x80000004 sets bits 2 and 31.
    const Case cases[] = {
        {"plain applied", Plain, 0, 5, oneChannel, DrawColour},
        {"plain unapplied", Plain, 0, 5, unapplied, NoDrawColour},
        {"plain: only channel 0 decides", Plain, 1, 5, firstChannelIdle, NoDrawColour},
        {"legend by applied dose", Legend, 0, 5, oneChannel, HighClass},
        {"legend: a limit belongs to the lower class", Legend, 0, 5, Fields{{100}, {100}}, LowClass},
        {"legend: second channel", Legend, 1, 5, firstChannelIdle, LowClass},
        {"legend: channel the record lacks", Legend, 2, 5, oneChannel, DrawColour},
        {"legend: error map off ignores the error", Legend, 0, 5, oneChannel, HighClass},
        {"legend: total of the channels", Legend, -1, 5, firstChannelIdle, LowClass},
        {"error map: error equal to the threshold", ErrorMap, 0, 5, exactError, ErrorColour},
        {"error map: error below the threshold", ErrorMap, 0, 5.5f, exactError, HighClass},
        {"error map: channel the record lacks", ErrorMap, 2, 0, oneChannel, DrawColour},
        {"error map: total error 55 %", ErrorMap, -1, 50, firstChannelIdle, ErrorColour},
        {"error map: total error below", ErrorMap, -1, 60, firstChannelIdle, LowClass},
        {"error map: no specified dose is no error", ErrorMap, 0, 5, Fields{{50}, {0}}, LowClass},
        {"error map: threshold 0 takes every point", ErrorMap, 0, 0, Fields{{50}, {0}}, ErrorColour},
        {"date map: dated point", DateMap, 0, 5, Fields{{150}, {100}, 0, 0, true}, DayClass},
        {"date map: undated applied", DateMap, 0, 5, oneChannel, DrawColour},
        {"date map: undated unapplied", DateMap, 0, 5, unapplied, NoDrawColour},
        {"date map before the legend", DateMapAndLegend, 0, 5, oneChannel, DrawColour},
        {"alarm map: seeding bit 0", AlarmMap, 0, 5, Fields{{150}, {100}, 1}, AlarmColour},
        {"alarm map: filter item unchecked", AlarmMap, 0, 5, Fields{{150}, {100}, 1}, NoAlarmColour, 0},
        {"alarm map: bits without a text", AlarmMap, 0, 5, Fields{{150}, {100}, std::int32_t(0x80000004u)},
         NoAlarmColour},
        {"alarm map: spraying bit 0 reads item 32", AlarmMap, 0, 5, Fields{{150}, {100}, 1, 1}, NoAlarmColour, 32},
        {"alarm map: spraying bit 0 ignores item 0", AlarmMap, 0, 5, Fields{{150}, {100}, 1, 1}, AlarmColour, 0},
        {"alarm map: spraying table lacks bit 4", AlarmMap, 0, 5, Fields{{150}, {100}, 16, 1}, NoAlarmColour},
        {"alarm map: old layout uses the seeding table", AlarmMap, 0, 5, Fields{{150}, {100}, 16, 2}, AlarmColour},
        {"alarm map: no alarms", AlarmMap, 0, 5, oneChannel, NoAlarmColour},
        {"alarm map before the legend", AlarmMapAndLegend, 0, 5, oneChannel, NoAlarmColour},
    };
    for (const auto& c : cases) {
        state.alarmMap = c.mode == AlarmMap || c.mode == AlarmMapAndLegend;
        state.dateMap = c.mode == DateMap || c.mode == DateMapAndLegend;
        state.errorMap = c.mode == ErrorMap;
        // Error-map mode needs the legend on as well, because a point under the threshold falls
        // through to the colour of its dose class.
        state.scaleShown =
            c.mode == Legend || c.mode == ErrorMap || c.mode == DateMapAndLegend || c.mode == AlarmMapAndLegend;
        state.scale = state.dateMap ? dateScale : doseScale;
        state.channel = c.channel;
        state.threshold = c.threshold;
        // The fake state lives through the whole loop, so the ticks are renewed here; an item
        // cleared for one row would otherwise stay cleared in later ones.
        state.checkAllAlarms(true);
        if (c.uncheckedItem >= 0)
            state.alarmChecked[static_cast<std::size_t>(c.uncheckedItem)] = false;
        TrackDataRPT r = record(c.point);
        EXPECT_EQ(r.color(), c.colour) << c.name;
    }
}

TEST_F(TrackDataRPTTest, ColoursComeFromTheDrawingSettingsAtEachCall)
{
    TrackDataRPT r = record({{150}, {100}});
    // The setting is static and shared with other tests. The check before the restoring line is an
    // EXPECT, not an ASSERT, so a failure still reaches that line.
    const std::string saved = DrawingSettings::mapDrawcolor;
    DrawingSettings::mapDrawcolor = "123";
    EXPECT_EQ(r.color(), 123);
    DrawingSettings::mapDrawcolor = saved;
    EXPECT_EQ(r.color(), DrawColour);
}

// The error is |applied - specified| / specified * 100 for the selected channel, or the same on
// the channel sums when the channel is -1. Channel 1 in the fifth row gives |90 - 60| / 60 = 50 %.
// A specified dose of zero or less yields 0 instead of a division.
TEST_F(TrackDataRPTTest, ErrorOfTheSelectedChannel)
{
    struct Case {
        int channel;
        Fields point;
        float error;
    };
    // The last row outgrows 32 bits: (2147483647 - 1) * 100 = 214748364600, so the product can't
    // be formed in a 32-bit integer.
    const Case cases[] = {
        {0, {{150}, {100}}, 50},
        {0, {{95}, {100}}, 5},
        {0, {{500}, {0}}, 0}, // nothing specified: no error, whatever was applied
        {0, {{500}, {-10}}, 0},
        {1, {{0, 90}, {100, 60}}, 50},
        {2, {{150}, {100}}, 0},             // a channel the record lacks
        {-1, {{0, 90}, {100, 60}}, 43.75f}, // |90 - 160| / 160
        {-1, {{30, 20}, {-5, 5}}, 0},       // specified doses adding up to 0
        {0, {{2147483647}, {1}}, 214748364600.0f},
    };
    for (const auto& c : cases) {
        state.channel = c.channel;
        TrackDataRPT r = record(c.point);
        EXPECT_FLOAT_EQ(r.getError(), c.error) << c.channel << ", applied " << c.point.applied.front();
    }
}

// The flow of such a record is derived: caudal() adds up the applied doses, 10 + 20 + 30 + 45 =
// 105, and dosisTotal() the specified ones, 1 + 2 + 3 + 4 = 10.
TEST_F(TrackDataRPTTest, SumsOfTheChannels)
{
    TrackDataRPT r = record({{10, 20, 30, 45}, {1, 2, 3, 4}});
    EXPECT_EQ(r.caudal(), 105);
    EXPECT_EQ(r.TrackData_caudal(), 105);
    EXPECT_EQ(r.dosisTotal(), 10);
    TrackData& point = r;
    point.setCaudal(999.0f); // the rate is the channels' sum: writing it changes nothing
    EXPECT_EQ(r.caudal(), 105);
    r.setCaudal({7}); // a braced list is the dose array
    EXPECT_EQ(r.getCaudal(), (std::vector<std::int32_t>{7}));
    std::vector<std::int32_t> doses{1, 2};
    r.setDosis(doses);
    doses[0] = 50; // the record keeps a copy
    EXPECT_EQ(r.getDosis(), (std::vector<std::int32_t>{1, 2}));
}

// A single channel gets no heading or indent, and an undated record no date line. The speed is
// rounded to one decimal, and the error is |103 - 100| / 100 = 3 %.
TEST_F(TrackDataRPTTest, InfoTextOfAOneChannelPoint)
{
    TrackDataRPT r = record({{103}, {100}});
    r.velocidad = 12.34f;
    r.setTrocha(12.5f);
    r.t_hora = 8;
    r.t_minutos = 5;
    r.t_segundos = 9;
    EXPECT_EQ(r.resumen(), "Velocidad = 12.3 km/h\r\n"
                           "Ancho de labor = 12.5 mts\r\n"
                           "Hora = 08:05:09\r\n"
                           "Dosis especificada = 100\r\n"
                           "Dosis real = 103\r\n"
                           "Error = 3%\r\n"
                           "\r\n");
}

// With several channels each gets an indented block, numbered from 1 while the arrays start at 0.
// Errors keep up to two decimals, so 1 / 300 reads 0,33; channel 2 has nothing specified and reads
// 0 although 40 was applied.
TEST_F(TrackDataRPTTest, InfoTextOfADatedTwoChannelPointInTheUsersNumberFormat)
{
    system.fake.separator = ",";
    TrackDataRPT r = record({{301, 40}, {300, 0}, 0, 0, true});
    r.velocidad = 7.25f; // 72.5 rounds to the even 72
    r.setTrocha(20);
    r.t_hora = 23;
    r.t_minutos = 59;
    r.t_segundos = 0;
    EXPECT_EQ(r.resumen(), "Velocidad = 7,2 km/h\r\n"
                           "Ancho de labor = 20 mts\r\n"
                           "Fecha = 15/03/2024\r\n"
                           "Hora = 23:59:00\r\n"
                           "Canal 1\r\n"
                           "  Dosis especificada = 300\r\n"
                           "  Dosis real = 301\r\n"
                           "  Error = 0,33%\r\n"
                           "Canal 2\r\n"
                           "  Dosis especificada = 0\r\n"
                           "  Dosis real = 40\r\n"
                           "  Error = 0%\r\n"
                           "\r\n");
}

// Alarm lines depend on the alarm map being on. The first name starts at the margin and the second
// is indented by two spaces, as with 0x11, which is bits 0 and 4.
TEST_F(TrackDataRPTTest, InfoTextListsAlarmsWhileTheAlarmMapIsOn)
{
    const std::string head = "Velocidad = 0 km/h\r\n"
                             "Ancho de labor = 0 mts\r\n"
                             "Hora = 00:00:00\r\n"
                             "Dosis especificada = 80\r\n"
                             "Dosis real = 80\r\n"
                             "Error = 0%\r\n";
    struct Case {
        bool alarmMap;
        std::int32_t alarms;
        std::int32_t consola;
        std::string tail;
    };
    // The same bit has another name per table: bit 0 is the sowing failure with consola 0 or 2 and
    // the maximum pressure with 1. Value 0x300 is bits 8 and 9.
    const Case cases[] = {
        {true, 0x11, 0, "Alarmas:\r\nFalla de siembra\r\n  Falla de eje\r\n\r\n"},
        {true, 0x01, 1, "Alarmas:\r\nPresión Máxima\r\n\r\n"},
        {true, 0x01, 2, "Alarmas:\r\nFalla de siembra\r\n\r\n"},
        {true, 0x300, 1, "Alarmas:\r\nAlarma de velocidad\r\n  Alarma de nodo apagado\r\n\r\n"},
        {true, 0, 0, "Sin alarmas\r\n\r\n"},
        {true, std::int32_t(0x80000004u), 0, "Sin alarmas\r\n\r\n"}, // bits without a text
        {false, 0x11, 0, "\r\n"},
    };
    // The filter plays no part in the text.
    state.checkAllAlarms(false);
    for (const auto& c : cases) {
        state.alarmMap = c.alarmMap;
        TrackDataRPT r = record({{80}, {80}, c.alarms, c.consola});
        EXPECT_EQ(r.resumen(), head + c.tail) << c.alarms << "/" << c.consola;
    }
}

// Column numbers shift with the record. Each channel puts an applied and a specified column in
// front, four fixed columns follow, and a date column comes last if the record is dated. One
// undated channel gives 2 + 4 = 6 columns, four dated channels 8 + 4 + 1 = 13.
TEST_F(TrackDataRPTTest, ExportColumnsByChannelsAndDate)
{
    struct Case {
        Fields point;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {{{10}, {11}}, {"D_Real1", "D_Espec1", "Velocidad", "Alarmas", "AnchoLabor", "Hora"}},
        {{{10}, {11}, 0, 0, true}, {"D_Real1", "D_Espec1", "Velocidad", "Alarmas", "AnchoLabor", "Hora", "Fecha"}},
        {{{1, 2, 3, 4}, {5, 6, 7, 8}, 0, 0, true},
         {"D_Real1", "D_Espec1", "D_Real2", "D_Espec2", "D_Real3", "D_Espec3", "D_Real4", "D_Espec4", "Velocidad",
          "Alarmas", "AnchoLabor", "Hora", "Fecha"}},
    };
    for (const auto& c : cases) {
        TrackDataRPT r = record(c.point);
        const int count = r.getColumnCount();
        // The names are indexed up to the record's own count below, so a mismatch has to stop the
        // test before it reads past the vector.
        ASSERT_EQ(count, static_cast<int>(c.names.size()));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(r.getColumnNname(i), c.names[static_cast<std::size_t>(i)]) << i;
            const long type = c.names[static_cast<std::size_t>(i)] == "Hora"    ? ColumnType::Text
                              : c.names[static_cast<std::size_t>(i)] == "Fecha" ? ColumnType::Date
                                                                                : ColumnType::Decimal;
            EXPECT_EQ(r.getColumnNtype(i), type) << i;
        }
        // A position outside the columns must answer with empty values, not throw.
        for (int outside : {-1, count, count + 3}) {
            EXPECT_EQ(r.getColumnNname(outside), "") << outside;
            EXPECT_EQ(r.getColumnNtype(outside), 0) << outside;
            EXPECT_TRUE(std::holds_alternative<std::monostate>(r.getCell(outside))) << outside;
        }
    }
}

// Cells compare as variants, so the stored type counts as well as the value: doses and alarm bits
// are 32-bit integers, speed and width floats, and the date a DateCell.
TEST_F(TrackDataRPTTest, ExportCellsWithAndWithoutTextExport)
{
    TrackDataRPT r = record({{120, 7}, {100, 8}, 0x11, 0, true});
    r.velocidad = 9.5f;
    r.setTrocha(12.5f);
    r.t_hora = 14;
    r.t_minutos = 3;
    r.t_segundos = 59;
    const std::vector<Cell> expected = {std::int32_t(120),
                                        std::int32_t(100),
                                        std::int32_t(7),
                                        std::int32_t(8),
                                        9.5f,
                                        std::int32_t(0x11),
                                        12.5f,
                                        std::string("14:03:59"),
                                        DateCell{Vb::DateSerial(2024, 3, 15)}};
    ASSERT_EQ(r.getColumnCount(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(r.getCell(static_cast<int>(i)), expected[i]) << i;
    {
        // With two channels, columns 0 to 3 are doses, 4 the speed, 5 the alarms and 6 the width.
        // While the scope lives the width comes out multiplied by 100, 12.5 as 1250.
        ExportState::ExportingTextScope exporting;
        EXPECT_EQ(r.getCell(6), Cell(1250.0f));
        {
            // Leaving the inner scope must bring back the value it found. Resetting to false would
            // end the scaling halfway through the outer export.
            ExportState::ExportingTextScope nested;
        }
        EXPECT_TRUE(ExportState::g_exportingText);
    }
    EXPECT_FALSE(ExportState::g_exportingText);
    EXPECT_EQ(r.getCell(6), Cell(12.5f));
}

TEST_F(TrackDataRPTTest, TextExportFlagIsClearedWhenTheExportFails)
{
    try {
        ExportState::ExportingTextScope exporting;
        // The scope's destructor runs while the exception unwinds, so the flag is already cleared
        // when the handler is entered.
        throw std::runtime_error("disk full");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(ExportState::g_exportingText);
}

// The date is worked out by carrying whatever exceeds a field. Month 0 of 2024 is December 2023,
// and its day 0 is 30 November. Month 255 lies 254 months after January, which is 21 years and 2
// months, so March 2045; day 255 then adds 254 days to the first.
TEST_F(TrackDataRPTTest, DatesFromOutOfRangeFieldsRollOver)
{
    struct Case {
        int year, month, day;
        double serial;
    };
    // Years 0 and 24 count as 2000 and 2024, so {0, 0, 0} steps back from January 2000 to 30
    // November 1999. Year -32768 is the lowest a 16-bit field holds.
    const Case cases[] = {
        {2024, 3, 15, Vb::DateSerial(2024, 3, 15)},         {2023, 13, 1, Vb::DateSerial(2024, 1, 1)},
        {2024, 0, 0, Vb::DateSerial(2023, 11, 30)},         {2023, 2, 31, Vb::DateSerial(2023, 3, 3)},
        {2024, 255, 255, Vb::DateSerial(2045, 3, 1) + 254}, {0, 0, 0, Vb::DateSerial(1999, 11, 30)},
        {24, 3, 15, Vb::DateSerial(2024, 3, 15)},           {-32768, 1, 1, Vb::DateSerial(-32768, 1, 1)},
    };
    for (const auto& c : cases) {
        TrackDataRPT r;
        r.tiene_fecha = true;
        r.t_anio = static_cast<std::int16_t>(c.year);
        r.t_mes = static_cast<std::uint8_t>(c.month);
        r.t_dia = static_cast<std::uint8_t>(c.day);
        EXPECT_NO_THROW(r.fecha());
        EXPECT_EQ(r.fecha(), c.serial) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_NO_THROW(r.fechaHoraStr());
        EXPECT_NO_THROW(r.resumen());
    }
}

// Unlike the date, the time isn't carried over: its fields are printed as they stand, padded to
// two digits. A dated record puts its date and a dash in front.
TEST_F(TrackDataRPTTest, TimeTexts)
{
    struct Case {
        int h, m, s;
        bool dated;
        const char* hora;
        const char* fechaHoraStr;
    };
    const Case cases[] = {
        {8, 5, 9, false, "08:05:09", "08:05:09"},
        {23, 59, 59, true, "23:59:59", "15/03/2024 - 23:59:59"},
        {0, 0, 0, true, "00:00:00", "15/03/2024 - 00:00:00"},
        {255, 60, 99, false, "255:60:99", "255:60:99"}, // what a damaged record holds, unchanged
    };
    for (const auto& c : cases) {
        TrackDataRPT r = record({{1}, {1}, 0, 0, c.dated});
        r.t_hora = static_cast<std::uint8_t>(c.h);
        r.t_minutos = static_cast<std::uint8_t>(c.m);
        r.t_segundos = static_cast<std::uint8_t>(c.s);
        EXPECT_EQ(r.hora(), c.hora);
        EXPECT_EQ(r.fechaHoraStr(), c.fechaHoraStr);
    }
    // a copy: the pattern is changed below and this puts it back
    const std::string saved = Vb::shortDatePattern(); // NOLINT(performance-unnecessary-copy-initialization)
    Vb::setShortDatePattern("M/d/yy");
    TrackDataRPT r = record({{1}, {1}, 0, 0, true});
    r.t_mes = 7;
    r.t_dia = 4;
    EXPECT_EQ(r.fechaHoraStr(), "7/4/24 - 00:00:00");
    Vb::setShortDatePattern(saved);
}

// An undated record holds just a time of day, so fechaHora() adds a day from outside: that of the
// innermost TodayCapture alive, or the clock's if there is none. A dated record uses its own date.
TEST_F(TrackDataRPTTest, UndatedPointsFallOnTheDayCapturedForTheRead)
{
    // The fraction 0.9 must be dropped when the day is taken, so that noon becomes day + 0.5 and
    // not day + 1.4.
    system.fake.clock = Vb::DateSerial(2025, 6, 1) + 0.9;
    TrackDataRPT undated = record({{1}, {1}});
    undated.t_hora = 12;
    TrackDataRPT dated = record({{1}, {1}, 0, 0, true});
    dated.t_hora = 6;
    dated.t_minutos = 30;
    EXPECT_DOUBLE_EQ(dated.fechaHora(), Vb::DateSerial(2024, 3, 15) + 0.25 + 30.0 / 1440);

    EXPECT_DOUBLE_EQ(undated.fechaHora(), Vb::DateSerial(2025, 6, 1) + 0.5); // no read: the clock's day
    {
        // The day is taken once, when the read starts, so the points of one file stay together
        // although the clock moves on.
        TrackDataRPT::TodayCapture read;
        system.fake.clock += 1; // midnight passes while the file is read
        EXPECT_DOUBLE_EQ(undated.fechaHora(), Vb::DateSerial(2025, 6, 1) + 0.5);
        {
            TrackDataRPT::TodayCapture preview(Vb::DateSerial(2020, 1, 1) + 0.7);
            EXPECT_DOUBLE_EQ(undated.fechaHora(), Vb::DateSerial(2020, 1, 1) + 0.5);
        }
        EXPECT_DOUBLE_EQ(TrackDataRPT::today(), Vb::DateSerial(2025, 6, 1));
    }
    EXPECT_DOUBLE_EQ(undated.fechaHora(), Vb::DateSerial(2025, 6, 2) + 0.5);
}

// The days are written when this point is dated and falls on a later day than the other. From 13
// March 10:00 to 15 March 10:30 they are 2, with 30 minutes after them. An undated point has no
// days, and an earlier time of day counts as past midnight: 23:50 to 00:10 gives 20.
TEST_F(TrackDataRPTTest, TimeDifferenceText)
{
    struct Case {
        bool dated;
        int otherDay;
        int otherH, otherM, h, m;
        const char* text;
    };
    const Case cases[] = {
        {true, 13, 10, 0, 10, 30, "2 Días30"}, {true, 15, 10, 0, 10, 30, "30"},
        {true, 16, 10, 0, 10, 30, "30"}, // the other point is later: no days
        {false, 1, 23, 50, 0, 10, "20"}, // across midnight
        {false, 1, 9, 0, 9, 0, "0"},
    };
    for (const auto& c : cases) {
        TrackDataRPT r = record({{1}, {1}, 0, 0, c.dated});
        r.t_hora = static_cast<std::uint8_t>(c.h);
        r.t_minutos = static_cast<std::uint8_t>(c.m);
        TrackDataRPT other = record({{1}, {1}, 0, 0, true});
        other.t_dia = static_cast<std::uint8_t>(c.otherDay);
        other.t_hora = static_cast<std::uint8_t>(c.otherH);
        other.t_minutos = static_cast<std::uint8_t>(c.otherM);
        EXPECT_EQ(r.getTimeDifStr(other), c.text);
    }
}

// Runs without the fixture, so mapState() must hand out a fallback with a channel and a scale.
// GoogleTest doesn't allow TEST and TEST_F in one suite, hence the separate suite name.
TEST(TrackDataRPTWindowless, DrawsInTheDefaultColoursWithoutAWindow)
{
    TrackDataRPT applied;
    applied.setCaudal({5});
    applied.setDosis({5});
    TrackDataRPT idle;
    idle.setCaudal({0});
    idle.setDosis({5});
    EXPECT_EQ(applied.color(), DrawColour);
    EXPECT_EQ(idle.color(), NoDrawColour);
    EXPECT_EQ(mapState().selectedChannel(), 0);
    EXPECT_FALSE(mapState().isAlarmChecked(0, 0));
    EXPECT_NE(mapState().defaultColorScale(), nullptr);
}
