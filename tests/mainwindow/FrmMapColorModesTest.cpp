/*
 * Checks how the map window turns its statistics, selected channel and marked colour mode into the
 * classes of the default colour scale, the legend and the colours of points. The tests fill the
 * statistics by hand with readSomeWork or load a sample job, act through a menu item's trigger or
 * the matching _Click method, and compare what is left behind. Points take their colour without
 * being handed the window, so window and file list are shared state: a test that goes through
 * several windows destroys one before asking for the next, and empties the list if it filled it.
 * Scripted prompts and messages have to be set up before the click that opens them. The last part
 * redraws a real job graphic by graphic and compares it with the window's picture pixel by pixel.
 */
#include "FrmMapFixture.h"
#include "QtPrinting.h"
#include "PromptAnswering.h"
#include "ScriptedModalForms.h"

#include "mainwindow/ColorScaleViewer.h"
#include "mainwindow/ColorSwatch.h"
#include "mainwindow/FrmInput.h"
#include "platform/MapPicture.h"
#include "model/geometry/BoundingBox.h"
#include "model/display/DrawingSettings.h"
#include "model/files/FileGphGroup.h"
#include "model/files/FileProperties.h"
#include "model/tracks/GphTrack.h"
#include "model/files/MultiChannel.h"
#include "model/numbers/SetList.h"
#include "model/tracks/TrackDataRPT.h"
#include "model/numbers/Vb.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Classes = std::vector<std::pair<float, float>>;

// The limits of every class, in single precision: the error map's fraction
// is a Single, so its limits are as exact as that.
Classes classesOf(const ColorScale& scale)
{
    Classes out;
    for (int i = 0; i < scale.count(); ++i)
        out.emplace_back(float(scale.getClass(i)->Min), float(scale.getClass(i)->max));
    return out;
}

// A prescription-like entry with its own channels and colour scale.
class ChannelFile : public file, public MultiChannel {
public:
    ChannelFile(std::string name, int channels) : name_(std::move(name)), channels_(channels) {}

    // Keeps the calls in order instead of switching anything, so a test can compare the whole list
    // and notice a call that should not have come, such as one for a channel the file lacks.
    void setCurrentChannel(int ch) override { chosen.push_back(ch); }
    int channelsCnt() override { return channels_; }

    std::string name() override { return name_; }
    std::string path() override { return name_; }
    bool visible() override { return true; }
    std::string icon() override { return "dosis"; }
    std::shared_ptr<ColorScale> escalaColores() override { return scale_; }
    std::shared_ptr<FileProperties> resumen() override { return summary_; }
    std::shared_ptr<BoundingBox> bound() override { return box_; }
    // Without graphics the entry draws nothing of its own; it takes part in the tests through its
    // channels and its scale.
    std::vector<GphPtr> gphList() override { return {}; }
    std::string id() override { return {}; }
    long priority() override { return 0; }

    std::vector<int> chosen;
    // Public so that a test can compare pointers: the legend shows either this very object or the
    // window's default scale.
    ColorScalePtr scale_ = std::make_shared<ColorScale>();

private:
    std::string name_;
    int channels_;
    std::shared_ptr<FileProperties> summary_ = std::make_shared<FileProperties>();
    std::shared_ptr<BoundingBox> box_ = std::make_shared<BoundingBox>();
};

std::string sample(const char* name)
{
    // The path starts at the source tree given by the build, so it holds whatever the working
    // directory is. The samples are shared by the tests and must not be written to.
    return std::string(FIELDORA_SOURCE_DIR) + "/samples/" + name;
}

// Which channel items, "Canal 1" to "Canal 4", are enabled and checked.
std::vector<bool> enabledChannels(FrmMap& w)
{
    // The order is that of the menu items: index 0 is "Canal 1", index 3 is "Canal 4".
    std::vector<bool> on;
    for (QAction* item : w.mnuColorScaleSelCH)
        on.push_back(item->isEnabled());
    return on;
}
std::vector<bool> checkedChannels(FrmMap& w)
{
    std::vector<bool> on;
    for (QAction* item : w.mnuColorScaleSelCH)
        on.push_back(item->isChecked());
    return on;
}

std::shared_ptr<TrackDataRPT> consoleRecord(std::int32_t consola, std::int32_t alarms)
{
    // The alarms are a bit mask, so 1 << 8 (256) raises alarm bit 8 alone. The consola value picks
    // which set of filter items applies: 1 reads the spraying ones, 0 and 2 the seeding ones. The
    // date fields are left as constructed, and a test that wants a dated point fills them in
    // itself.
    auto r = std::make_shared<TrackDataRPT>();
    r->consola = consola;
    r->Alarmas = alarms;
    r->setCaudal({100});
    r->setDosis({100});
    return r;
}

} // namespace

class FrmMapColorModes : public FrmMapFixture, protected PromptAnswering {
protected:
    // Gives the window statistics as if work records had been read: channel
    // 0 applied 10 to 60, channel 1 applied 50 to 300 with the set doses 100
    // and 200, the total 0 to 500, and three days.
    void readSomeWork(FrmMap& w)
    {
        // Channels 2 and 3 stay at 0 and get no set doses below, which gives the tests a channel
        // from which no error map can be built.
        w.stats.channelDoseMin = {10, 50, 0, 0};
        w.stats.channelDoseMax = {60, 300, 0, 0};
        w.stats.channelDoseSets[0]->addDosis(40);
        // 200 goes in before 100, yet the error map is expected to start with the class around
        // 100: the order of the records must not decide the order of the classes.
        w.stats.channelDoseSets[1]->addDosis(200);
        w.stats.channelDoseSets[1]->addDosis(100);
        w.stats.totalDoseMin = 0;
        w.stats.totalDoseMax = 500;
        for (double day : days)
            w.stats.dateSet->addDosis(day);
        w.stats.dateMin = days.front();
        // The last moment read is three quarters into the last day and not its midnight. The date
        // map must still make whole-day classes of it.
        w.stats.dateMax = days.back() + 0.75;
    }

    // The prompt answered with text, or cancelled when text is nothing; what
    // it showed is kept in the arguments.
    void answerPrompt(const std::optional<QString>& text) { answerPromptThrough(forms, text); }

    // The gap from the 3rd to the 9th matters: one class per day read gives 3 classes, whereas one
    // per calendar day of the range would give 8.
    const std::vector<double> days = {Vb::DateSerial(2023, 10, 2), Vb::DateSerial(2023, 10, 3),
                                      Vb::DateSerial(2023, 10, 9)};
    ScriptedModalForms forms;
};

// The window is given a scale of three classes that no mode would build from these statistics,
// then one mode is applied. Classes that are still there afterwards therefore show that
// applyColorMode left the scale alone.
TEST_F(FrmMapColorModes, ApplyColorModeBuildsTheScaleOfTheModeInForce)
{
    enum class Mode { Dose, Error, Date };
    struct Case {
        const char* what;
        Mode mode;
        // An index from 0, so 1 is "Canal 2"; -1 stands for the total of the channels.
        int channel;
        float threshold;
        bool dated;
        Classes classes;
        bool allowChange;
        bool dateValues;
        // Whether the date map's menu mark is still set afterwards. The fallback to the dose map
        // has to clear it, or the menu would claim a mode that is not in force.
        bool dateMarkAfter;
    };
    const double d1 = days[0], d2 = days[1], d3 = days[2];
    // What setClassNumberExt(3, 0, 3) makes below: three classes of width (3 - 0) / 3 = 1.
    const Classes untouched = {{0, 1}, {1, 2}, {2, 3}};
    // A dose map cuts the range into five equal classes: channel 1 with 50 to 300 gives steps of
    // 250 / 5 = 50. An error map gives one class per set dose, the dose plus and minus the
    // threshold: 200 at 10 % gives 180 to 220, at 5 % 190 to 210.
    const Case cases[] = {
        {"dose map, Canal 1: channel 0's applied range, not the total",
         Mode::Dose,
         0,
         5,
         true,
         {{10, 20}, {20, 30}, {30, 40}, {40, 50}, {50, 60}},
         true,
         false,
         false},
        {"dose map, Canal 2",
         Mode::Dose,
         1,
         5,
         true,
         {{50, 100}, {100, 150}, {150, 200}, {200, 250}, {250, 300}},
         true,
         false,
         false},
        {"dose map, total",
         Mode::Dose,
         -1,
         5,
         true,
         {{0, 100}, {100, 200}, {200, 300}, {300, 400}, {400, 500}},
         true,
         false,
         false},
        {"error map 10 %: set dose 100 gives 90 to 110",
         Mode::Error,
         1,
         10,
         true,
         {{90, 110}, {180, 220}},
         false,
         false,
         false},
        {"error map 5 %", Mode::Error, 1, 5, true, {{95, 105}, {190, 210}}, false, false, false},
        {"error map of a channel without set doses keeps the classes", Mode::Error, 2, 10, true, untouched, false,
         false, false},
        {"error map of the total keeps the classes", Mode::Error, -1, 10, true, untouched, true, false, false},
        {"date map: one class per day read",
         Mode::Date,
         0,
         5,
         true,
         {{float(d1), float(d1)}, {float(d2), float(d2)}, {float(d3), float(d3)}},
         false,
         true,
         true},
        {"date map without a dated point falls back to the dose map",
         Mode::Date,
         0,
         5,
         false,
         {{10, 20}, {20, 30}, {30, 40}, {40, 50}, {50, 60}},
         true,
         false,
         false},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrmMap& w = loadedWindow();
        readSomeWork(w);
        if (!c.dated) {
            // A minimum above the maximum is a range that took in no date, which is how the window
            // can tell that there is nothing to colour by day.
            w.stats.dateMin = 99999;
            w.stats.dateMax = 0;
        }
        ColorScale& scale = *w.defaultColorScale();
        // Held while the scale is prepared, so that these changes are not answered with a redraw
        // before the mode under test is set up.
        w.cancelUpdates = true;
        scale.setClassNumberExt(3, 0, 3);
        // Starting from true, a false found afterwards must come from applyColorMode. The two
        // error cases that keep the classes differ here: a channel without set doses ends with
        // false, the total stays at true.
        scale.allowChange = true;
        w.cancelUpdates = false;

        w.setSelectedChannel(c.channel);
        w.setErrorMapMin(c.threshold);
        // Qt's setChecked does not emit triggered, so the marks are set without playing a menu
        // click.
        w.mnuColorErrorMap->setChecked(c.mode == Mode::Error);
        w.mnuColorDateMap->setChecked(c.mode == Mode::Date);
        w.applyColorMode();

        // Fatal on purpose: the loop below indexes both lists by the expected size.
        ASSERT_EQ(classesOf(scale).size(), c.classes.size());
        for (std::size_t i = 0; i < c.classes.size(); ++i) {
            EXPECT_FLOAT_EQ(classesOf(scale)[i].first, c.classes[i].first) << i;
            EXPECT_FLOAT_EQ(classesOf(scale)[i].second, c.classes[i].second) << i;
        }
        EXPECT_EQ(scale.allowChange, c.allowChange);
        EXPECT_EQ(scale.dateValues, c.dateValues);
        EXPECT_EQ(w.mnuColorDateMap->isChecked(), c.dateMarkAfter);
        // The next case must start from a new window, without the statistics and menu marks of
        // this one.
        FrmMap::destroyInstance();
    }
}

TEST_F(FrmMapColorModes, ScaleChangesRedrawUnlessUpdatesAreCancelled)
{
    FrmMap& w = loadedWindow();
    readSomeWork(w);
    EXPECT_TRUE(redraws(w, [&] { w.applyColorMode(); }));
    w.cancelUpdates = true;
    EXPECT_FALSE(redraws(w, [&] { w.applyColorMode(); }));
    // Updates have to be on again before the last check, or it would hold because of the flag and
    // not because the channel lacks set doses.
    w.cancelUpdates = false;
    // An error map on a channel without set doses leaves the scale, and the map, alone.
    w.mnuColorErrorMap->setChecked(true);
    // Channel 3 got no set doses from readSomeWork. The mark and the channel are changed outside
    // redraws, so what is measured is applyColorMode alone.
    w.setSelectedChannel(3);
    EXPECT_FALSE(redraws(w, [&] { w.applyColorMode(); }));
}

TEST_F(FrmMapColorModes, DatedPointsTakeTheColourOfTheirDay)
{
    FrmMap& w = loadedWindow();
    readSomeWork(w);
    w.mnuColorDateMap_Click();
    ASSERT_TRUE(w.dateMapOn());
    const ColorScale& scale = *w.defaultColorScale();
    // Fatal because classes 1 and 2 are read below; one class for each of the three days is
    // expected.
    ASSERT_EQ(scale.count(), 3);

    // color() takes no window, so the point has to find the date map and its scale by itself. The
    // 3rd of October is the second day read and takes class 1, the 9th is the third and takes
    // class 2.
    auto dated = consoleRecord(0, 0);
    dated->tiene_fecha = true;
    dated->t_anio = 2023;
    dated->t_mes = 10;
    dated->t_dia = 3;
    EXPECT_EQ(dated->color(), scale.getClass(1)->color);
    dated->t_dia = 9;
    EXPECT_EQ(dated->color(), scale.getClass(2)->color);
    // If both days had the same colour, the two checks above would also pass for a point that
    // ignored its date.
    EXPECT_NE(scale.getClass(1)->color, scale.getClass(2)->color);
    // Undated points keep the applied colour.
    EXPECT_EQ(consoleRecord(0, 0)->color(), DrawingSettings::colorValue(DrawingSettings::mapDrawcolor));
}

TEST_F(FrmMapColorModes, ModeMarksExcludeEachOtherWhetherClickedOrCalled)
{
    FrmMap& w = loadedWindow();
    readSomeWork(w);
    struct Step {
        const char* what;
        std::function<void()> act;
        bool alarms, dates, errors;
    };
    // The steps share one window and each starts from the marks the step before left, so their
    // order is part of the test. trigger() flips the mark of a checkable action before its handler
    // runs, while a direct _Click call finds it unflipped; both ways must end in the same state.
    const Step steps[] = {
        {"date map clicked", [&] { w.mnuColorDateMap->trigger(); }, false, true, false},
        {"error map clicked", [&] { w.mnuColorErrorMap->trigger(); }, false, false, true},
        {"alarm map from the toolbar", [&] { w.mnuAlarmsPaint_Click(); }, true, false, false},
        {"alarm map clicked off", [&] { w.mnuAlarmsPaint->trigger(); }, false, false, false},
        {"error map called", [&] { w.mnuColorErrorMap_Click(); }, false, false, true},
        {"error map called off", [&] { w.mnuColorErrorMap_Click(); }, false, false, false},
        {"date map called", [&] { w.mnuColorDateMap_Click(); }, false, true, false},
        {"alarm map clicked", [&] { w.mnuAlarmsPaint->trigger(); }, true, false, false},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(w.alarmMapOn(), s.alarms) << s.what;
        EXPECT_EQ(w.dateMapOn(), s.dates) << s.what;
        EXPECT_EQ(w.errorMapOn(), s.errors) << s.what;
        // The legend was put up by the first step and has to stay when a mode is switched off
        // again.
        EXPECT_TRUE(w.colorScaleShown()) << s.what;
    }
    // The error swatch shows only with the error map.
    w.mnuColorErrorMap->trigger();
    EXPECT_FALSE(w.PicError->isHidden());
    w.mnuColorErrorMap->trigger();
    EXPECT_TRUE(w.PicError->isHidden());
}

TEST_F(FrmMapColorModes, AlarmMapOnRebuildsTheDoseScaleAndOffOnlyRedraws)
{
    FrmMap& w = loadedWindow();
    readSomeWork(w);
    // The simple legend first, so that the scale found on show afterwards was brought up by the
    // click.
    w.showSimpleLegend();
    ColorScale& scale = *w.defaultColorScale();

    EXPECT_TRUE(redraws(w, [&] { w.mnuAlarmsPaint_Click(); }));
    EXPECT_TRUE(w.colorScaleShown());
    // Channel 0 applied 10 to 60, hence five classes of 10.
    EXPECT_EQ(classesOf(scale), (Classes{{10, 20}, {20, 30}, {30, 40}, {40, 50}, {50, 60}}));

    w.cancelUpdates = true;
    // Two classes of width 1 that the dose statistics could not give. Finding them unchanged after
    // the alarm map is switched off proves that switching off does not rebuild the scale.
    scale.setClassNumberExt(2, 7, 9);
    w.cancelUpdates = false;
    w.showSimpleLegend();
    EXPECT_TRUE(redraws(w, [&] { w.mnuAlarmsPaint_Click(); }));
    EXPECT_FALSE(w.alarmMapOn());
    EXPECT_EQ(classesOf(scale), (Classes{{7, 8}, {8, 9}}));
    EXPECT_FALSE(w.colorScaleShown());
}

TEST_F(FrmMapColorModes, AlarmFilterDecidesWhichAlarmsColourAPoint)
{
    FrmMap& w = loadedWindow();
    w.mnuAlarmsPaint_Click();
    const long alarm = DrawingSettings::colorValue(DrawingSettings::mapAlarmColor);
    const long normal = DrawingSettings::colorValue(DrawingSettings::mapNoAlarmColor);

    // For a spraying console the filter item is the bit plus 32, so bit 8 is decided by item 40.
    // The seeding console and the old layout use the bit itself, item 8. Unchecking the item of
    // the other kind must leave the colour alone.
    struct Case {
        std::int32_t consola;
        int bit;
        int uncheckedItem; // -1 none
        long colour;
    };
    const Case cases[] = {
        {1, 8, -1, alarm},                     // spraying console, "Alarma de velocidad"
        {1, 8, 40, normal},                    // its filter item is the Lunde one
        {1, 8, 8, alarm},                      // the Korvel item does not concern it
        {0, 8, 8, normal},                     // seeding console: item 8
        {0, 8, 40, alarm},  {2, 8, 8, normal}, // the old layout reads the seeding items
        {0, 0, -1, alarm},                     // "Falla de siembra"
        {0, 2, -1, normal},                    // a bit without a text never marks a point
        {1, 4, -1, normal}, {0, 31, -1, normal},
    };
    for (const Case& c : cases) {
        // mnuAlarmsAlarm_Click inverts an item, so it unchecks for certain only after everything
        // has been checked. This also undoes the item the case before switched off.
        w.mnuAlarmsAll_Click();
        if (c.uncheckedItem >= 0)
            w.mnuAlarmsAlarm_Click(c.uncheckedItem);
        // Shifted as unsigned and then cast because bit 31 is among the cases, which is the sign
        // bit of the 32-bit alarm field.
        EXPECT_EQ(consoleRecord(c.consola, std::int32_t(1u << c.bit))->color(), c.colour)
            << "console " << c.consola << ", bit " << c.bit << ", item " << c.uncheckedItem << " off";
    }

    // Without the alarm map the filter plays no part.
    w.mnuAlarmsPaint_Click();
    // The last case left the filter items checked, so the filter would let bit 8 through. That the
    // point takes the plain drawing colour is due to the alarm map being off.
    w.showSimpleLegend();
    EXPECT_EQ(consoleRecord(1, 1 << 8)->color(), DrawingSettings::colorValue(DrawingSettings::mapDrawcolor));
}

TEST_F(FrmMapColorModes, IsAlarmCheckedReadsTheItemOfTheConsoleKind)
{
    FrmMap& w = loadedWindow();
    // Two blocks of 32 items, one per kind of console. Fatal because items up to 42 are indexed
    // below.
    ASSERT_EQ(w.mnuAlarmsAlarm.size(), 64u);
    struct Case {
        int uncheckedItem;
        bool spraying, seeding, oldLayout; // isAlarmChecked(1, 8), (0, 8), (2, 8)
    };
    // With nothing unchecked the three kinds answer true. Item 40 silences the spraying console
    // alone, item 8 the seeding console and the old layout together.
    const Case cases[] = {{-1, true, true, true}, {40, false, true, true}, {8, true, false, false}};
    for (const Case& c : cases) {
        w.mnuAlarmsAll_Click();
        if (c.uncheckedItem >= 0)
            w.mnuAlarmsAlarm[std::size_t(c.uncheckedItem)]->trigger();
        EXPECT_EQ(w.isAlarmChecked(1, 8), c.spraying) << c.uncheckedItem;
        EXPECT_EQ(w.isAlarmChecked(0, 8), c.seeding) << c.uncheckedItem;
        EXPECT_EQ(w.isAlarmChecked(2, 8), c.oldLayout) << c.uncheckedItem;
    }
    // Items 8 and 40 carry the same alarm under the two prefixes, 32 places apart. Item 42 is in
    // the same way bit 10 of the second block.
    EXPECT_EQ(w.mnuAlarmsAlarm[8]->text(), "Korvel - Alarma de velocidad");
    EXPECT_EQ(w.mnuAlarmsAlarm[40]->text(), "Lunde - Alarma de velocidad");
    EXPECT_EQ(w.mnuAlarmsAlarm[42]->text(), "Lunde - Alarma de Verificar Fusibles");
}

TEST_F(FrmMapColorModes, NoneThenAllChecksTheHiddenItemsToo)
{
    FrmMap& w = loadedWindow();
    // Item 2 belongs to a bit without a text, so the menu hides it and it starts unchecked. It
    // must nevertheless follow the commands for none and all.
    ASSERT_FALSE(w.mnuAlarmsAlarm[2]->isVisible());
    ASSERT_TRUE(w.mnuAlarmsAlarm[0]->isVisible());
    EXPECT_FALSE(w.mnuAlarmsAlarm[2]->isChecked());

    // None comes first so that the items found checked later owe nothing to their starting marks.
    EXPECT_TRUE(redraws(w, [&] { w.mnuAlarmsNone_Click(); }));
    for (QAction* item : w.mnuAlarmsAlarm)
        EXPECT_FALSE(item->isChecked());
    EXPECT_TRUE(redraws(w, [&] { w.mnuAlarmsAll_Click(); }));
    for (QAction* item : w.mnuAlarmsAlarm)
        EXPECT_TRUE(item->isChecked());

    // One item inverted, clicked or called, and the map redrawn.
    EXPECT_TRUE(redraws(w, [&] { w.mnuAlarmsAlarm[5]->trigger(); }));
    // The trigger inverts the checked item to unchecked and the direct call below inverts it back,
    // so both routes flip the mark exactly once.
    EXPECT_FALSE(w.mnuAlarmsAlarm[5]->isChecked());
    w.mnuAlarmsAlarm_Click(5);
    EXPECT_TRUE(w.mnuAlarmsAlarm[5]->isChecked());
}

// Both ends, 0 and 100, are accepted. A number above them is refused with a message, while Cancel
// and an empty answer keep the threshold of 5 without a word.
TEST_F(FrmMapColorModes, ErrorThresholdTakesZeroToOneHundredOnly)
{
    struct Case {
        std::optional<QString> answer; // nothing: Cancel
        bool refused;
        float threshold;
        const char* caption;
        // An accepted threshold also switches the error map on, although it was off before; a
        // refused or cancelled one leaves it off.
        bool errorMap;
    };
    const Case cases[] = {
        {QString("10"), false, 10, "Errores > 10%", true},    {QString("0"), false, 0, "Errores > 0%", true},
        {QString("100"), false, 100, "Errores > 100%", true}, {std::nullopt, false, 5, "Errores > 5%", false},
        {QString(""), false, 5, "Errores > 5%", false},       {QString("101"), true, 5, "Errores > 5%", false},
        {QString("40000"), true, 5, "Errores > 5%", false},
    };
    for (const Case& c : cases) {
        const std::string what = c.answer ? c.answer->toStdString() : "cancel";
        SCOPED_TRACE(what);
        FrmMap& w = loadedWindow();
        readSomeWork(w);
        w.setSelectedChannel(1);
        // The answer, and the expected message below, must be in place first: the prompt and the
        // message box are answered while the click is still running.
        answerPrompt(c.answer);
        if (c.refused)
            messages.expect(MessageAnswer::Ok, "El error permitido debe ser un número entre 0 y 100.");
        w.mnuColorErrorMapMin_Click();

        EXPECT_EQ(promptText, "Error permitido (0%-100%)");
        EXPECT_EQ(promptTitle, "Mapa de Error");
        EXPECT_EQ(promptDefault, "5");
        EXPECT_TRUE(promptNumeric);
        EXPECT_EQ(w.errorMapMin(), c.threshold);
        EXPECT_EQ(w.lblError->text(), c.caption);
        EXPECT_EQ(w.errorMapOn(), c.errorMap);
        if (c.errorMap) {
            // classesOf is compared exactly here, so the expected limits go the same way: a
            // single-precision fraction, a product in double, the result rounded to single. A
            // threshold of 0 gives classes without width, 100 to 100 and 200 to 200; 100 gives 0
            // to 200 and 0 to 400, which overlap.
            const float t = c.threshold / 100;
            EXPECT_EQ(classesOf(*w.defaultColorScale()),
                      (Classes{{float(100 - 100 * double(t)), float(100 + 100 * double(t))},
                               {float(200 - 200 * double(t)), float(200 + 200 * double(t))}}));
        }
        FrmMap::destroyInstance();
    }
}

TEST_F(FrmMapColorModes, ThresholdTypedWithDecimalsKeepsThem)
{
    struct Case {
        const char* separator;
        const char* typed;
    };
    // Either decimal mark must be read as 7.5 whichever one the user's locale has, since a mark
    // misread would give 75 or 7.
    for (const Case& c : {Case{",", "7,5"}, Case{",", "7.5"}, Case{".", "7.5"}, Case{".", "7,5"}}) {
        SCOPED_TRACE(c.typed);
        services.fake.separator = c.separator;
        FrmMap& w = loadedWindow();
        readSomeWork(w);
        w.setSelectedChannel(1);
        typePromptThrough(forms, c.typed);
        w.mnuColorErrorMapMin_Click();
        EXPECT_EQ(w.errorMapMin(), 7.5f);
        // The window keeps the answer as it was typed, with its own mark; the number is derived
        // from it.
        EXPECT_EQ(w.inputResult, c.typed);
        // The limits expected are 100 plus and minus 7.5, so 92.5 to 107.5, and 200 plus and minus
        // 15, so 185 to 215.
        const double t = 7.5f / 100;
        EXPECT_EQ(classesOf(*w.defaultColorScale()), (Classes{{float(100 - 100 * t), float(100 + 100 * t)},
                                                              {float(200 - 200 * t), float(200 + 200 * t)}}));
        FrmMap::destroyInstance();
    }
}

TEST_F(FrmMapColorModes, NewThresholdRebuildsAnErrorMapAlreadyOn)
{
    FrmMap& w = loadedWindow();
    readSomeWork(w);
    w.setSelectedChannel(1);
    w.mnuColorErrorMap_Click();
    answerPrompt(QString("20"));
    EXPECT_TRUE(redraws(w, [&] { w.mnuColorErrorMapMin_Click(); }));
    // The prompt offered the threshold in force when it opened, 5, and not the 20 then answered.
    EXPECT_EQ(promptDefault, "5");
    // An error map already on must not be toggled off by a new threshold, but rebuilt: 20 % around
    // 100 and 200 gives 80 to 120 and 160 to 240.
    EXPECT_TRUE(w.errorMapOn());
    EXPECT_FALSE(w.PicError->isHidden());
    EXPECT_EQ(classesOf(*w.defaultColorScale()), (Classes{{80, 120}, {160, 240}}));
    // This prompt is opened just to read its default, which has become 20, and is then cancelled.
    answerPrompt(std::nullopt);
    w.mnuColorErrorMapMin_Click();
    EXPECT_EQ(promptDefault, "20");
}

TEST_F(FrmMapColorModes, ChannelChoiceReachesTheMultiChannelFilesThatHaveIt)
{
    FrmMap& w = loadedWindow();
    readSomeWork(w);
    auto presc = std::make_shared<ChannelFile>("Prescripción", 2);
    auto work = std::make_shared<FileGphGroup>();
    work->FileName = "siembra.rpt";
    w.addFile(presc, false, false);
    w.addFile(work, false, false);
    // The file added first stays selected, and the legend checks below depend on which file that
    // is.
    ASSERT_EQ(fileFormats::g_selectedFile, presc);

    EXPECT_TRUE(redraws(w, [&] { w.mnuColorScaleSelCH[1]->trigger(); }));
    EXPECT_EQ(presc->chosen, std::vector<int>{1});
    EXPECT_EQ(w.selectedChannel(), 1);
    // The selected prescription brings its own scale to the legend. The default scale is rebuilt
    // for the channel all the same, as the next check shows.
    EXPECT_EQ(w.ColorClass->getScale(), presc->scale_);
    EXPECT_EQ(classesOf(*w.defaultColorScale()), (Classes{{50, 100}, {100, 150}, {150, 200}, {200, 250}, {250, 300}}));

    // Index 2 is "Canal 3", which a file of two channels lacks. The file is warned about and keeps
    // its channel, but the window itself still moves to channel 2.
    messages.expect(MessageAnswer::Ok, "Advertencia: Prescripción no tiene un Canal 3");
    w.mnuColorScaleSelCH_Click(2);
    EXPECT_EQ(messages.shown.back().icon, MessageIcon::Exclamation);
    EXPECT_EQ(presc->chosen, std::vector<int>{1});
    EXPECT_EQ(w.selectedChannel(), 2);
    for (std::size_t i = 0; i < w.mnuColorScaleSelCH.size(); ++i)
        EXPECT_EQ(w.mnuColorScaleSelCH[i]->isChecked(), i == 2) << i;
    EXPECT_FALSE(w.mnuColorScaleSelTotal->isChecked());

    // A work record selected: the legend shows the default scale.
    fileFormats::g_selectedFile = work;
    w.mnuColorScaleSelCH_Click(0);
    // The prescription is told of the channel though another file is selected: the choice goes to
    // the open files and not just to the one in the legend.
    EXPECT_EQ(presc->chosen, (std::vector<int>{1, 0}));
    EXPECT_EQ(w.ColorClass->getScale(), w.defaultColorScale());

    w.mnuColorScaleSelTotal_Click();
    EXPECT_EQ(w.selectedChannel(), -1);
    EXPECT_TRUE(w.mnuColorScaleSelTotal->isChecked());
    for (QAction* item : w.mnuColorScaleSelCH)
        EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(classesOf(*w.defaultColorScale()), (Classes{{0, 100}, {100, 200}, {200, 300}, {300, 400}, {400, 500}}));
}

// An item is enabled when some open file has its channel, so the file with the most channels
// decides: a one-channel seeder beside a three-channel sprayer gives three. "Canal 1" stays
// enabled even with nothing open.
TEST_F(FrmMapColorModes, ChannelItemsOfChannelsNoOpenFileHasAreDisabled)
{
    struct Case {
        const char* what;
        std::vector<const char*> samples; // the first opened alone, the others beside it
        int prescriptionChannels;         // 0: no prescription
        std::vector<bool> enabled;
    };
    const Case cases[] = {
        {"nothing open", {}, 0, {true, false, false, false}},
        {"a three-channel sprayer", {"spraying.rpt"}, 0, {true, true, true, false}},
        {"a one-channel seeder", {"seeding.rpt"}, 0, {true, false, false, false}},
        {"an old work record", {"old8.rpt"}, 0, {true, false, false, false}},
        {"a text log", {"log.txt"}, 0, {true, false, false, false}},
        {"the seeder beside the sprayer", {"seeding.rpt", "spraying.rpt"}, 0, {true, true, true, false}},
        {"a four-channel prescription beside the seeder", {"seeding.rpt"}, 4, {true, true, true, true}},
        {"a two-channel prescription alone", {}, 2, {true, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrmMap& w = loadedWindow();
        for (std::size_t i = 0; i < c.samples.size(); ++i)
            w.loadFile(sample(c.samples[i]), true, i == 0, true);
        if (c.prescriptionChannels > 0)
            w.addFile(std::make_shared<ChannelFile>("Prescripción", c.prescriptionChannels), true, false);
        EXPECT_EQ(enabledChannels(w), c.enabled);
        EXPECT_EQ(checkedChannels(w), (std::vector<bool>{true, false, false, false}));
        FrmMap::destroyInstance();
        // The file list is global and stands outside the window, so it has to be emptied as well,
        // or the next case would count the channels of these files too.
        fileFormats::clearFileList();
    }
}

TEST_F(FrmMapColorModes, TheLegendNeverShowsTheStartingValuesOfTheRanges)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("spraying.rpt"), true, true, true);
    // Kept so that the job can be selected again after the prescription has been added.
    const FilePtr job = fileFormats::g_files[0];
    for (int channel = 0; channel < 3; ++channel) {
        w.mnuColorScaleSelCH[std::size_t(channel)]->trigger();
        ASSERT_EQ(w.selectedChannel(), channel);
        const QStringList rows = legendRows(w);
        ASSERT_EQ(rows.size(), 5) << channel;
        // Each of the sprayer's channels has doses of its own.
        EXPECT_NE(rows.front(), rows.back()) << channel;
        for (const QString& row : rows)
            EXPECT_FALSE(row.contains(QStringLiteral("9999999"))) << channel << " " << row.toStdString();
    }

    // Beside a four-channel prescription "Canal 4" is there to choose; the
    // sprayer, selected, has no dose of it: its legend reads no dose.
    auto presc = std::make_shared<ChannelFile>("Prescripción", 4);
    w.addFile(presc, true, false);
    ASSERT_TRUE(w.mnuColorScaleSelCH[3]->isEnabled());
    // With the prescription selected the legend would show that file's own scale, and the rows
    // checked below would say nothing about the default one.
    fileFormats::g_selectedFile = job;
    w.mnuColorScaleSelCH[3]->trigger();
    EXPECT_EQ(w.selectedChannel(), 3);
    EXPECT_EQ(presc->chosen, std::vector<int>{3});
    EXPECT_EQ(w.ColorClass->getScale(), w.defaultColorScale());
    // A channel without doses has no range to divide, so the five rows read a single 0 each, with
    // the trailing blank that is part of a row's text.
    EXPECT_EQ(legendRows(w), QStringList(5, QStringLiteral("0 ")));
}

TEST_F(FrmMapColorModes, AChannelOfASingleDoseShowsRowsAroundIt)
{
    // The sprayer with its second channel at 6000 in every record, a dose
    // that every figure of the job leaves out as over the limit.
    std::string bytes = [] {
        std::ifstream in(sample("spraying.rpt"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // Byte offsets of the sample's layout: the first dose to change is at 32 + 16 = 48, the next
    // one a record further, at 104.
    constexpr std::size_t Header = 32, Record = 56, SecondApplied = 16;
    // If the file were not a header followed by whole records, the loop would overwrite bytes of
    // other fields.
    ASSERT_EQ((bytes.size() - Header) % Record, 0u);
    for (std::size_t at = Header + SecondApplied; at < bytes.size(); at += Record) {
        const std::uint32_t dose = 6000;
        // Written with the lowest byte first, whatever the byte order of the machine: 6000 is
        // 0x1770, so the bytes are 70, 17, 00, 00.
        for (std::size_t i = 0; i < 4; ++i)
            bytes[at + i] = char((dose >> (8 * i)) & 0xFF);
    }
    const fs::path oneDose = TestEnvironment::makeTempFolder("one-dose") / "spraying.rpt";
    TestEnvironment::writeFile(oneDose, bytes);

    auto channelRows = [&](FrmMap& w, int channel) {
        w.mnuColorScaleSelCH[std::size_t(channel)]->trigger();
        return legendRows(w);
    };
    // The legends of the other two channels from the unchanged sample, to show later that only the
    // changed channel's rows differ.
    QStringList firstRows, thirdRows;
    {
        FrmMap& w = loadedWindow();
        w.loadFile(sample("spraying.rpt"), true, true, true);
        firstRows = channelRows(w, 0);
        thirdRows = channelRows(w, 2);
        FrmMap::destroyInstance();
        fileFormats::clearFileList();
    }

    FrmMap& w = loadedWindow();
    w.loadFile(oneDose.string(), true, true, true);
    // A single dose has no spread to cut into classes, so the range is opened by a quarter on both
    // sides: 6000 - 1500 = 4500 and 6000 + 1500 = 7500, in five steps of 600. That puts 6000
    // inside the third class, 5700 to 6300.
    EXPECT_EQ(channelRows(w, 1),
              (QStringList{"4500 - 5100 ", "5100 - 5700 ", "5700 - 6300 ", "6300 - 6900 ", "6900 - 7500 "}));
    // The dose takes the middle colour, where before it took the last one.
    const ColorScalePtr scale = w.defaultColorScale();
    EXPECT_EQ(scale->getColor(6000), scale->getClass(2)->color);
    // The channels of spread doses keep their legends.
    EXPECT_EQ(channelRows(w, 0), firstRows);
    EXPECT_EQ(channelRows(w, 2), thirdRows);
}

TEST_F(FrmMapColorModes, AChannelNoOpenFileHasFallsBackToCanal1WhenTheFilesChange)
{
    // The legend of the seeder alone on "Canal 1".
    QStringList seederRows;
    {
        FrmMap& fresh = loadedWindow();
        fresh.loadFile(sample("seeding.rpt"), true, true, true);
        seederRows = legendRows(fresh);
        FrmMap::destroyInstance();
        fileFormats::clearFileList();
    }
    ASSERT_EQ(seederRows.size(), 5);

    FrmMap& w = loadedWindow();
    const fs::path folder = TestEnvironment::makeTempFolder("jobs");
    const fs::path otherSprayer = folder / "otro.rpt";
    // A copy under another name, so that the second load opens a different file with the same
    // channels.
    fs::copy_file(sample("spraying.rpt"), otherSprayer);

    // Another sprayer opened in its place has "Canal 3" too: the channel stays.
    w.loadFile(sample("spraying.rpt"), true, true, true);
    w.mnuColorScaleSelCH[2]->trigger();
    const QStringList thirdChannelRows = legendRows(w);
    w.loadFile(otherSprayer.string(), true, true, true);
    EXPECT_EQ(w.selectedChannel(), 2);
    EXPECT_EQ(legendRows(w), thirdChannelRows);

    // A seeder opened in its place has channel 1 alone.
    w.loadFile(sample("seeding.rpt"), true, true, true);
    EXPECT_EQ(w.selectedChannel(), 0);
    EXPECT_EQ(checkedChannels(w), (std::vector<bool>{true, false, false, false}));
    EXPECT_FALSE(w.mnuColorScaleSelTotal->isChecked());
    EXPECT_EQ(w.ColorClass->getScale(), w.defaultColorScale());
    // Equal to the legend of a seeder opened alone: opening a file in place of the others must
    // leave nothing of the sprayer's ranges behind.
    EXPECT_EQ(legendRows(w), seederRows);

    // The sprayer taken out from beside the seeder, with a prescription of
    // two channels: the prescription is brought back to channel 1 as well.
    w.loadFile(sample("spraying.rpt"), true, false, true);
    auto presc = std::make_shared<ChannelFile>("Prescripción", 2);
    w.addFile(presc, true, false);
    // The prescription has two channels, so choosing "Canal 3" warns and leaves its list of chosen
    // channels empty.
    messages.expect(MessageAnswer::Ok, "Advertencia: Prescripción no tiene un Canal 3");
    w.mnuColorScaleSelCH[2]->trigger();
    ASSERT_EQ(w.selectedChannel(), 2);
    // The files stand in the order they were opened: seeder, sprayer, prescription. The pointer
    // keeps the sprayer alive while it is taken out of the list.
    const FilePtr sprayer = fileFormats::g_files[1];
    ASSERT_EQ(sprayer->name(), "spraying.rpt");
    fileFormats::g_selectedFile = fileFormats::g_files[0];
    w.removeFile(sprayer);
    EXPECT_EQ(w.selectedChannel(), 0);
    EXPECT_EQ(checkedChannels(w), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(enabledChannels(w), (std::vector<bool>{true, true, false, false}));
    // Exactly one call: the refused "Canal 3" never reached the file, and the fallback told it to
    // go to channel 0 once.
    EXPECT_EQ(presc->chosen, std::vector<int>{0});
    // The ranges keep what was read, the sprayer's doses too: the legend
    // spans channel 1's range of them.
    const ColorScale& scale = *w.defaultColorScale();
    // Fatal because the first and the last of the five classes are read next.
    ASSERT_EQ(scale.count(), 5);
    EXPECT_FLOAT_EQ(float(scale.getClass(0)->Min), w.stats.channelDoseMin[0]);
    EXPECT_FLOAT_EQ(float(scale.getClass(4)->max), w.stats.channelDoseMax[0]);
}

TEST_F(FrmMapColorModes, GraduatedScaleSwitchesTheLegend)
{
    FrmMap& w = loadedWindow();
    w.showSimpleLegend();
    ASSERT_FALSE(w.mnuEditGraduated->isChecked());

    // The menu item and the direct call each flip the graduated scale once, so the pair brings the
    // window back to the simple legend.
    EXPECT_TRUE(redraws(w, [&] { w.mnuEditGraduated->trigger(); }));
    EXPECT_TRUE(w.mnuEditGraduated->isChecked());
    EXPECT_TRUE(w.colorScaleShown());

    EXPECT_TRUE(redraws(w, [&] { w.mnuEditGraduated_Click(); }));
    EXPECT_FALSE(w.mnuEditGraduated->isChecked());
    EXPECT_FALSE(w.colorScaleShown());

    // The two units exclude each other: choosing one has to clear the other's mark.
    EXPECT_TRUE(redraws(w, [&] { w.mnuEditGraduatedByLtsHect_Click(); }));
    EXPECT_TRUE(w.graduatedByLitresPerHectare());
    EXPECT_FALSE(w.mnuEditGraduatedByLtsMin->isChecked());
    w.mnuEditGraduatedByLtsMin_Click();
    EXPECT_FALSE(w.graduatedByLitresPerHectare());
    EXPECT_TRUE(w.mnuEditGraduatedByLtsMin->isChecked());
}

namespace {

// The plain drawing of what the window shows: the picture as setView
// prepares it, then every graphic in the window's order, each track piece
// decided and computed on its own and painted by the painter, no stamps.
QImage plainDrawing(FrmMap& w)
{
    // This paints over the window's own picture, so a caller must copy what the window drew before
    // calling it.
    MapPicture& picture = w.picture();
    picture.setShapeStamps(false);
    picture.setDrawWidth(1);
    picture.clear();
    picture.setFillStyle(FillStyle::Solid);
    picture.setFillColor(DrawingSettings::colorValue(DrawingSettings::mapDrawcolor));
    picture.setForeColor(DrawingSettings::colorValue(DrawingSettings::mapForecolor));
    // From the last file to the first, so that file 0 is painted last and lies on top. Another
    // order would change the pixels wherever files overlap.
    for (int i = fileFormats::g_fileCount - 1; i >= 0; --i)
        for (const GphPtr& g : fileFormats::g_files[std::size_t(i)]->gphList()) {
            // Tracks need the cast to reach the piece-by-piece path; their ordinary plot() is not
            // what the comparison should rest on.
            if (auto* track = dynamic_cast<GphTrack*>(g.get()))
                track->plotEveryPiece();
            else
                g->plot();
        }
    // A deep copy, since the picture goes on being drawn to for the next mode.
    QImage plain = picture.image().copy();
    // Stamps are switched on again, or the window's following drawings would take the plain path
    // too and the comparison would prove nothing.
    picture.setShapeStamps(true);
    return plain;
}

::testing::AssertionResult samePixels(const QImage& drawn, const QImage& plain)
{
    // The sizes must agree before the loops below, which use the first image's bounds to read
    // both.
    if (drawn.size() != plain.size())
        return ::testing::AssertionFailure() << "the pictures differ in size";
    // Counts the differences to the end instead of stopping at the first, so that a failure tells
    // how far apart the drawings are.
    long differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            differing += drawn.pixel(x, y) != plain.pixel(x, y);
    if (differing)
        return ::testing::AssertionFailure()
               << differing << " of " << drawn.width() * drawn.height() << " pixels differ from the plain drawing";
    return ::testing::AssertionSuccess();
}

bool oneColour(const QImage& image)
{
    // An image without pixels counts as one colour, because the loops then do not run. The caller
    // therefore rejects an empty picture as well.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
    return true;
}

} // namespace

// The window's drawing of a real job in every colour mode (its tracks worked
// out on every core and painted from stamps) is the plain drawing's, pixel
// for pixel.
TEST_F(FrmMapColorModes, EveryModeDrawsThePixelsOfThePlainDrawing)
{
    FrmMap& w = loadedWindow();
    w.resizeToDesignedSize();
    // Lets the new size take effect before the job is loaded and drawn.
    QApplication::processEvents();
    const std::string sample = std::string(FIELDORA_SOURCE_DIR) + "/samples/seeding.rpt";
    w.loadFile(sample, true, true, true);
    ASSERT_GT(fileFormats::g_fileCount, 0);

    // Pending events are handled first so that the window's drawing is finished, then it is
    // copied, and only then does plainDrawing overwrite the picture. ASSERT_FALSE returns from the
    // lambda alone, so the later modes are still checked after a failure.
    const auto check = [&](const char* mode) {
        QApplication::processEvents();
        const QImage drawn = w.picture().image().copy();
        // A picture of one colour would be the same whichever path drew it.
        ASSERT_FALSE(oneColour(drawn)) << mode;
        EXPECT_TRUE(samePixels(drawn, plainDrawing(w))) << mode;
    };
    check("dose");
    // Each click puts its own mode in place of the one before, since the modes exclude each other;
    // none has to be switched off in between.
    w.mnuColorErrorMap_Click();
    check("error");
    w.mnuColorDateMap_Click();
    check("date");
    w.mnuAlarmsPaint_Click();
    check("alarms");
    // The second click takes the alarm map off, and the next line switches off the graduated scale
    // that the modes left on show. What remains is the drawing without classes.
    w.mnuAlarmsPaint_Click();
    w.mnuEditGraduated_Click();
    check("plain");
}
