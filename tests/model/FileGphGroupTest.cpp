/*
 * Runs a file group against graphics whose extent, error area and alarm values are known, and
 * checks what the group makes of them. Each test adds tracks and boundaries with addGph, then
 * reads the joined bound, the summary rows, the cleared alarms or the channel count. The error
 * map's switch and threshold reach the group through the pointer given to setMapState, so a
 * ScopedMapState has to be alive while calcErrorArea runs. FakeTrack notes the calls it receives;
 * the tests that need genuine point handling use GphTrack instead.
 */
#include "model/geometry/BoundingBox.h"
#include "model/display/ColorScale.h"
#include "model/files/FileGphGroup.h"
#include "model/files/FileProperties.h"
#include "model/files/GphLote.h"
#include "model/tracks/GphTrack.h"
#include "model/display/MapState.h"
#include "model/tracks/TrackDataRPT.h"
#include "model/tracks/TrackOps.h"

#include "FakeSystemServices.h"

#include <gtest/gtest.h>

namespace {

// The main window's colour mode as far as a file group reads it.
class ErrorMapState : public MapState {
public:
    bool errorMap = false;
    float threshold = 5;

    // Fixed answers keep the other modes off, so a change in the error area row can come only from
    // errorMap and threshold.
    bool alarmMapOn() override { return false; }
    bool dateMapOn() override { return false; }
    bool errorMapOn() override { return errorMap; }
    bool colorScaleShown() override { return false; }
    bool graduatedByLitresPerHectare() override { return false; }
    bool isAlarmChecked(long, std::uint8_t) override { return false; }
    int selectedChannel() override { return 0; }
    float errorMapMin() override { return threshold; }
    std::shared_ptr<ColorScale> defaultColorScale() override { return nullptr; }
    long errorColor() override { return 255; }
};

// Registers its own state member for the length of a test. The destructor body runs before that
// member is destroyed, so the registered pointer is back to null before it could dangle. Use one
// at a time: the end of an inner one would unregister the outer one too.
class ScopedMapState {
public:
    ScopedMapState() { setMapState(&state); }
    ~ScopedMapState() { setMapState(nullptr); }
    ErrorMapState state;
};

// A track as the group sees it: points with their records, an error area and
// an extent.
class FakeTrack : public Gph, public TrackOps {
public:
    // The extent is a box of 0.01 degrees from the given corner and does not depend on the
    // records. With the defaults it runs from -60 to -59.99 and from -34 to -33.99.
    FakeTrack(std::vector<TrackDataPtr> records, float errorHectares, double lon = -60, double lat = -34)
        : records_(std::move(records)), errorHectares_(errorHectares), box_(std::make_shared<BoundingBox>())
    {
        box_->addPoint(lon, lat);
        box_->addPoint(lon + 0.01, lat + 0.01);
    }
    // Starts at -1, which no test uses as a threshold, so a track that was never asked cannot pass
    // for one that was.
    float askedThreshold = -1;
    int alarmsCleared = 0;

    // Counts swaths, not points: ten records give 9 and one gives 0. The size test also keeps an
    // empty track at 0 instead of -1. pointCount() gives the full number of records.
    long count() override { return records_.size() < 2 ? 0 : static_cast<long>(records_.size()) - 1; }
    std::shared_ptr<BoundingBox> bound() override { return box_; }
    bool animable() override { return true; }
    void plot() override {}
    bool plotN(long) override { return false; }
    float delayN(long) override { return 1; }
    long mouseOver(double, double, long) override { return -1; }
    std::string getInfo(long) override { return ""; }

    float getHectareasError(float errormin) override
    {
        askedThreshold = errormin;
        return errorHectares_;
    }
    long pointCount() override { return static_cast<long>(records_.size()); }
    // Only counts the call; the records keep their alarm values.
    void clearAlarms() override { ++alarmsCleared; }

private:
    std::vector<TrackDataPtr> records_;
    float errorHectares_;
    std::shared_ptr<BoundingBox> box_;
};

// Gives each record its own alarm value: 10 records from 40 hold 40 to 49. A start above zero
// leaves no record at 0, so a later clearing shows on every one.
std::vector<std::shared_ptr<TrackDataRPT>> consoleRecords(int n, std::int32_t alarms)
{
    std::vector<std::shared_ptr<TrackDataRPT>> records;
    for (int i = 0; i < n; ++i) {
        auto r = std::make_shared<TrackDataRPT>();
        r->setCaudal({100});
        r->setDosis({100});
        r->Alarmas = alarms + i;
        records.push_back(r);
    }
    return records;
}

// A triangle whose extent is one degree each way: from (-61, -35) it reaches (-60, -34).
std::shared_ptr<GphLote> boundary(double lon, double lat)
{
    auto lote = std::make_shared<GphLote>();
    lote->addPoint(lon, lat);
    lote->addPoint(lon + 1, lat);
    lote->addPoint(lon + 1, lat + 1);
    return lote;
}

} // namespace

TEST(FileGphGroup, ANewGroupIsEmptyButNeverNull)
{
    FileGphGroup group;
    EXPECT_TRUE(group.gphList().empty());
    ASSERT_NE(group.bound(), nullptr);
    EXPECT_FALSE(group.bound()->isInitialized());
    ASSERT_NE(group.resumen(), nullptr);
    EXPECT_EQ(group.resumen()->count(), 0);
    // Both calls must give the same object, because rows added through one call have to be there
    // at the next.
    EXPECT_EQ(group.resumen(), group.resumen());
    EXPECT_EQ(group.escalaColores(), nullptr);
    EXPECT_TRUE(group.visible());
    EXPECT_EQ(group.id(), "");
    EXPECT_EQ(group.priority(), 0);
}

TEST(FileGphGroup, FileMembersAnswerThePublicFields)
{
    FileGphGroup group;
    group.iconName = "rptfile";
    group.filePath = "/Datos/Campo Norte/Lote1.RPT";
    group.FileName = "Lote1.RPT";
    group.fileId = "A1B2-7-3";
    group.filePriority = 12;
    EXPECT_EQ(group.icon(), "rptfile");
    // The real case stays: the file must be found on disk by this path.
    EXPECT_EQ(group.path(), "/Datos/Campo Norte/Lote1.RPT");
    EXPECT_EQ(group.name(), "Lote1.RPT");
    EXPECT_EQ(group.id(), "A1B2-7-3");
    EXPECT_EQ(group.priority(), 12);
}

TEST(FileGphGroup, TheBoundCoversEveryGraphicAndIsRebuiltOnRequest)
{
    FileGphGroup group;
    auto lote = boundary(-61, -35);
    group.addGph(std::make_shared<FakeTrack>(std::vector<TrackDataPtr>{}, 0, -60, -34));
    group.addGph(lote);
    EXPECT_EQ(group.gphList().size(), 2u);
    EXPECT_EQ(group.gphList()[1], lote);
    // The minimums come from the boundary and the maximum longitude from the track, whose -60 +
    // 0.01 lies past the boundary's -60. Neither graphic alone gives all three values.
    EXPECT_DOUBLE_EQ(group.bound()->XMin, -61);
    EXPECT_DOUBLE_EQ(group.bound()->YMin, -35);
    EXPECT_DOUBLE_EQ(group.bound()->XMax, -59.99);

    // The editor changes the boundary in place, then asks for a new bound.
    lote->clear();
    lote->addPoint(-59.5, -33.5);
    lote->addPoint(-59, -33);
    lote->addPoint(-59, -33.5);
    group.recalcBound();
    // Now the minimums come from the track and the maximums from the moved boundary. A bound that
    // was merely extended would still hold the old -61 and -35.
    EXPECT_DOUBLE_EQ(group.bound()->XMin, -60);
    EXPECT_DOUBLE_EQ(group.bound()->YMin, -34);
    EXPECT_DOUBLE_EQ(group.bound()->XMax, -59);
    EXPECT_DOUBLE_EQ(group.bound()->YMax, -33);
}

TEST(FileGphGroup, ErrorAreaRowIsAddedOnceAndBlankedWhenTheErrorMapIsOff)
{
    ScopedFakeSystemServices services;
    ScopedMapState map;
    map.state.threshold = 7.5f;
    FileGphGroup group;
    // An earlier row puts the error row at index 1 and shows that calcErrorArea leaves other rows
    // in place.
    group.resumen()->addProperty("Superficie:", "10", "Has");
    // A boundary before the tracks: it is passed over, not the end of the sum.
    group.addGph(boundary(-61, -35));
    auto first = std::make_shared<FakeTrack>(std::vector<TrackDataPtr>{}, 1.5f);
    auto second = std::make_shared<FakeTrack>(std::vector<TrackDataPtr>{}, 2.0f);
    group.addGph(first);
    group.addGph(second);

    struct Step {
        bool errorMap;
        const char* value;
        const char* unit;
    };
    // The sum is 1.5 + 2.0 = 3.5. Switching off blanks value and unit but keeps the row, and the
    // third step must refill that same row, so the count stays at 2.
    const Step steps[] = {{true, "3.5", "Has"}, {false, "", ""}, {true, "3.5", "Has"}};
    for (const Step& s : steps) {
        map.state.errorMap = s.errorMap;
        group.calcErrorArea();
        auto props = group.resumen();
        ASSERT_EQ(props->count(), 2) << s.errorMap;
        EXPECT_EQ(props->property(1), "Hectareas Error");
        EXPECT_EQ(props->value_(1), s.value);
        EXPECT_EQ(props->unit_(1), s.unit);
    }
    EXPECT_EQ(first->askedThreshold, 7.5f);
    EXPECT_EQ(second->askedThreshold, 7.5f);
}

TEST(FileGphGroup, ErrorAreaIsRoundedAndWrittenInTheLocaleForm)
{
    ScopedFakeSystemServices services;
    services.fake.separator = ",";
    ScopedMapState map;
    map.state.errorMap = true;
    FileGphGroup group;
    group.addGph(std::make_shared<FakeTrack>(std::vector<TrackDataPtr>{}, 12.3456f));
    group.calcErrorArea();
    // 12.3456 is cut to one decimal, 12.3, and written with the separator set above.
    EXPECT_EQ(group.resumen()->value_(0), "12,3");

    // A group without tracks has no error area: no row while the error map is
    // on, the blank row once it is off.
    struct Case {
        const char* what;
        std::vector<GphPtr> graphics;
    };
    const Case cases[] = {{"only a boundary", {boundary(-61, -35)}}, {"no graphic", {}}};
    for (const Case& c : cases) {
        FileGphGroup noTracks;
        for (const GphPtr& g : c.graphics)
            noTracks.addGph(g);
        map.state.errorMap = true;
        noTracks.calcErrorArea();
        EXPECT_EQ(noTracks.resumen()->count(), 0) << c.what;
        map.state.errorMap = false;
        noTracks.calcErrorArea();
        ASSERT_EQ(noTracks.resumen()->count(), 1) << c.what;
        // The blank row reads as a single space through value(), while value_() gave an empty
        // string in the test before.
        EXPECT_EQ(noTracks.resumen()->value(0), " ") << c.what;
        // With no track to sum, switching the map on again leaves the row blank and does not write
        // a zero.
        map.state.errorMap = true;
        noTracks.calcErrorArea();
        EXPECT_EQ(noTracks.resumen()->value(0), " ") << c.what;
    }
}

TEST(FileGphGroup, ClearAlarmasAsksEveryTrackOnce)
{
    auto longRecords = consoleRecords(10, 40);
    // One point makes no swath, so count() is 0 for this track, yet it must still be asked to
    // clear.
    auto shortRecords = consoleRecords(1, 7);
    auto longTrack = std::make_shared<FakeTrack>(std::vector<TrackDataPtr>(longRecords.begin(), longRecords.end()), 0);
    auto shortTrack =
        std::make_shared<FakeTrack>(std::vector<TrackDataPtr>(shortRecords.begin(), shortRecords.end()), 0);
    FileGphGroup group;
    group.addGph(boundary(-61, -35));
    group.addGph(longTrack);
    group.addGph(shortTrack);
    group.clearAlarmas();
    EXPECT_EQ(longTrack->alarmsCleared, 1);
    EXPECT_EQ(shortTrack->alarmsCleared, 1);
}

TEST(FileGphGroup, ClearAlarmasReachesTheLastPointOfARealTrack)
{
    // Ten points make nine swaths; the tenth point's counter bits go too.
    auto records = consoleRecords(10, 1);
    auto track = std::make_shared<GphTrack>();
    for (std::size_t i = 0; i < records.size(); ++i)
        track->addPoint(-60 + 0.0001 * double(i), -34, records[i]);
    // A loop that ended at count() would stop after index 8 and leave the last record at 1 + 9 =
    // 10.
    ASSERT_EQ(track->count(), 9);
    FileGphGroup group;
    group.addGph(track);
    group.clearAlarmas();
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i]->Alarmas, 0) << "point " << i;
}

TEST(FileGphGroup, ChannelCountIsTheMostChannelsOfItsTracks)
{
    // A work record's track of one point, and the empty track a reader
    // keeps building in once it handed the points on.
    auto consoleTrack = [](int channels) {
        // The channel number is a template argument of addConsolePoint, so the runtime value has
        // to pick a branch; any value other than 1 takes the three-channel one.
        auto track = std::make_shared<GphTrack>();
        track->startConsolePoints(channels, 1, false);
        ConsolePoint p;
        p.width = 12;
        if (channels == 1)
            track->addConsolePoint<1>(-60, -34, 1, p);
        else
            track->addConsolePoint<3>(-60, -34, 1, p);
        return track;
    };
    auto emptiedTrack = [&](int channels) {
        auto track = consoleTrack(channels);
        // The returned points are dropped; what matters is that the track left behind still
        // reports its channels.
        track->takeFitted();
        return track;
    };
    auto logTrack = [] {
        auto track = std::make_shared<GphTrack>();
        track->addPoint(-60, -34, consoleRecords(1, 0)[0]);
        return track;
    };
    const GphPtr lot = boundary(-60, -34);
    struct Case {
        const char* what;
        std::vector<GphPtr> graphics;
        int channels;
    };
    // The mixed case tells the maximum from a sum, which would be 4, and from the first track's
    // value, 1. In the last case a track with 0 channels comes first and must not hide the 3
    // behind it.
    const Case cases[] = {
        {"nothing", {}, 0},
        {"a boundary", {lot}, 0},
        {"a track without points", {std::make_shared<GphTrack>()}, 0},
        {"a log's track of one-channel records", {logTrack()}, 1},
        {"a one-channel console", {consoleTrack(1)}, 1},
        {"a three-channel console beside a one-channel one", {consoleTrack(1), consoleTrack(3), lot}, 3},
        {"the emptied track of a three-channel console", {std::make_shared<GphTrack>(), emptiedTrack(3)}, 3},
    };
    for (const Case& c : cases) {
        FileGphGroup group;
        for (const GphPtr& g : c.graphics)
            group.addGph(g);
        EXPECT_EQ(group.channelCount(), c.channels) << c.what;
    }
}
