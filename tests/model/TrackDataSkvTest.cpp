/*
 * Checks what a TrackDataSkv point derives from its flow, speed and working width: litres per
 * hectare, export cells, information text and map colour. The litres per hectare feed the other
 * three, so a change in that calculation shows in several tests. The colour test installs its own
 * map state, while the text test replaces the system services and fills the global registration
 * table.
 */
#include "model/display/ColorScale.h"
#include "model/display/DrawingSettings.h"
#include "model/numbers/General.h"
#include "model/display/MapState.h"
#include "model/tracks/NroSerieTranslate.h"
#include "model/tracks/TrackDataSkv.h"

#include "FakeSystemServices.h"

#include <gtest/gtest.h>

namespace {

// Alarm, date and error maps are fixed off, so the two switches left, the legend and the
// graduation by litres per hectare, decide the colour alone.
class GraduationState : public MapState {
public:
    bool scaleShown = false;
    bool byLitresPerHectare = false;
    std::shared_ptr<ColorScale> scale = std::make_shared<ColorScale>();

    bool alarmMapOn() override { return false; }
    bool dateMapOn() override { return false; }
    bool errorMapOn() override { return false; }
    bool colorScaleShown() override { return scaleShown; }
    bool graduatedByLitresPerHectare() override { return byLitresPerHectare; }
    bool isAlarmChecked(long, std::uint8_t) override { return false; }
    int selectedChannel() override { return 0; }
    float errorMapMin() override { return 5; }
    std::shared_ptr<ColorScale> defaultColorScale() override { return scale; }
    long errorColor() override { return 255; }
};

// The global map state points at the member of this object, so the destructor has to unset it
// before that member is gone.
class ScopedState {
public:
    ScopedState() { setMapState(&state); }
    ~ScopedState() { setMapState(nullptr); }
    GraduationState state;
};

TrackDataSkv point(float caudal, float velocidad, float trocha)
{
    TrackDataSkv p;
    p.setCaudal(caudal);
    p.velocidad = velocidad;
    p.setTrocha(trocha);
    return p;
}

} // namespace

// The rate is the flow divided by the hectares covered in a minute, with the speed first rounded
// to a whole km/h. At 2 km/h a minute covers 33.3 m, over 24 m that is 0.08 ha, and 10 / 0.08 =
// 125. If flow, speed or width is zero the result is 0.
TEST(TrackDataSkv, LitresPerHectare)
{
    struct Case {
        float caudal, velocidad, trocha, litros;
    };
    const Case cases[] = {
        {30, 180, 20, 5},  // 3000 m a minute over 20 m: 6 ha a minute
        {45, 150, 18, 10}, // 2500 m x 18 m = 4.5 ha a minute
        {0, 180, 20, 0},       {30, 0, 20, 0}, {30, 180, 0, 0}, {30, 0.4f, 20, 0}, // the speed rounds to 0: no division
        {10, 2.5f, 24, 125},   // 2.5 km/h rounds to 2 (halves to even)
        {10, 3.5f, 24, 62.5f}, // and 3.5 to 4
    };
    for (const Case& c : cases) {
        TrackDataSkv p = point(c.caudal, c.velocidad, c.trocha);
        EXPECT_FLOAT_EQ(p.litrosH(), c.litros) << c.caudal << " " << c.velocidad << " " << c.trocha;
    }
}

TEST(TrackDataSkv, ExportColumns)
{
    TrackDataSkv p = point(30, 180, 20);
    ASSERT_EQ(p.getColumnCount(), 4);
    struct Case {
        int col;
        const char* name;
        long type;
        Cell cell;
    };
    // The last two rows lie just outside the columns and must give an empty name, type 0 and an
    // empty cell.
    const Case cases[] = {
        {0, "Caudal", 1, 30.0f},        {1, "Velocidad", 0, 180.0f},  {2, "AnchoLabor", 1, 20.0f},
        {3, "LitrosHectarea", 1, 5.0f}, {4, "", 0, std::monostate{}}, {-1, "", 0, std::monostate{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p.getColumnNname(c.col), c.name) << c.col;
        EXPECT_EQ(p.getColumnNtype(c.col), c.type) << c.col;
        EXPECT_EQ(p.getCell(c.col), c.cell) << c.col;
    }
}

// The Lt/Hect line is dropped when the rate is 0, as with speed 0. The aircraft line needs a
// serial found in the table; case and a leading blank don't matter, so " 0001A3" matches "0001a3".
TEST(TrackDataSkv, InfoText)
{
    ScopedFakeSystemServices services;
    nroSerieTranslate::g_matriculas = {{"0001a3", "LV-TST"}};
    struct Case {
        float caudal, velocidad, trocha;
        const char* serial;
        const char* text;
    };
    const Case cases[] = {
        {30, 180, 20, "", "Velocidad: 180 km/h\r\nCaudal: 30 lts/min\r\nAncho de labor: 20 mts\r\nLt/Hect: 5\r\n"},
        {12.34f, 0, 18.5f, "0002FF", "Velocidad: 0 km/h\r\nCaudal: 12.3 lts/min\r\nAncho de labor: 18.5 mts\r\n"},
        {30, 180, 20, " 0001A3",
         "Velocidad: 180 km/h\r\nCaudal: 30 lts/min\r\nAncho de labor: 20 mts\r\nLt/Hect: 5\r\nAvion: LV-TST\r\n"},
    };
    for (const Case& c : cases) {
        TrackDataSkv p = point(c.caudal, c.velocidad, c.trocha);
        p.nroSerieSKV = c.serial;
        EXPECT_EQ(p.resumen(), c.text);
    }
    services.fake.separator = ",";
    EXPECT_EQ(point(12.34f, 0, 18.5f).resumen(),
              "Velocidad: 0 km/h\r\nCaudal: 12,3 lts/min\r\nAncho de labor: 18,5 mts\r\n");
    // The registration table is global, so entries left here would reach later tests.
    nroSerieTranslate::g_matriculas.clear();
}

// Without the legend the flow picks the draw or no-draw colour. With it the scale is asked for the
// flow, 30, or for the litres per hectare, 5, according to the graduation switch.
TEST(TrackDataSkv, ColourFollowsTheLegendAndTheGraduation)
{
    ScopedState map;
    const std::string drawSaved = DrawingSettings::mapDrawcolor, noDrawSaved = DrawingSettings::mapNoDrawcolor;
    DrawingSettings::mapDrawcolor = "16744576";
    DrawingSettings::mapNoDrawcolor = "4259584";
    // 30 litres a minute are 5 litres a hectare: two classes apart on the 0 to 100 scale.
    TrackDataSkv p = point(30, 180, 20);
    ASSERT_NE(map.state.scale->getColor(30), map.state.scale->getColor(5));

    EXPECT_EQ(p.color(), 16744576);
    EXPECT_EQ(point(0, 180, 20).color(), 4259584);
    map.state.scaleShown = true;
    EXPECT_EQ(p.color(), map.state.scale->getColor(30));
    map.state.byLitresPerHectare = true;
    EXPECT_EQ(p.color(), map.state.scale->getColor(5));

    DrawingSettings::mapDrawcolor = drawSaved;
    DrawingSettings::mapNoDrawcolor = noDrawSaved;
}
