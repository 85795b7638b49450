// GCC 12 at -O2 takes the string assignment that the shared fixture's
// TearDown inlines here for an overlapping copy (a false -Wrestrict report).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include "FrmMapFixture.h"
#include "mainwindow/ReplaySlider.h"

#include "model/geometry/BoundingBox.h"
#include "model/files/FileGphGroup.h"
#include "model/display/MapCanvas.h"
#include "PlainGph.h"

#include <QApplication>
#include <QFrame>
#include <QMouseEvent>
#include <QSlider>
#include <QToolButton>

#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

// A graphic that records how the replay draws it: the segments asked of
// plotN in order, with the clock and the slider at each call, and the whole
// drawings. Each drawn segment leaves a black pixel in row 10 of the map.
class RecordingTrack : public PlainGph {
public:
    RecordingTrack(long segments, bool canAnimate = true) : segments_(segments), canAnimate_(canAnimate) {}

    struct Call {
        long index;
        std::uint32_t ticks;
        int slider;
    };

    long count() override { return segments_; }
    std::shared_ptr<BoundingBox> bound() override { return box_; }
    bool animable() override { return canAnimate_; }
    void plot() override { ++wholeDrawings; }
    bool plotN(long index) override
    {
        calls.push_back({index, systemServices().tickCount(), FrmMap::instance().animation->value()});
        if (hidden.count(index))
            return false;
        mapCanvas().setForeColor(0);
        mapCanvas().setPixel(20 + index, 10);
        return true;
    }

    std::vector<long> indexes() const
    {
        std::vector<long> out;
        for (const Call& c : calls)
            out.push_back(c.index);
        return out;
    }

    std::vector<Call> calls;
    int wholeDrawings = 0;
    // Segments that lie outside the view: plotN draws nothing and says so.
    std::set<long> hidden;

private:
    long segments_;
    bool canAnimate_;
    std::shared_ptr<BoundingBox> box_ = std::make_shared<BoundingBox>();
};

std::vector<long> range(long from, long to)
{
    std::vector<long> out;
    for (long i = from; i <= to; ++i)
        out.push_back(i);
    return out;
}

std::vector<long> joined(std::vector<long> a, const std::vector<long>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr long White = 16777215;

} // namespace

class FrmMapReplay : public FrmMapFixture {
protected:
    void SetUp() override
    {
        FrmMapFixture::SetUp();
        window = &loadedWindow();
        window->picture().setBackColor(White);
        window->picture().clear();
        window->Speed->setValue(12); // 48 ms a segment
    }

    void TearDown() override
    {
        services.fake.onYield = nullptr;
        FrmMapFixture::TearDown();
    }

    // Opens a file of the graphics given, as a reader would.
    void open(const std::vector<GphPtr>& graphics)
    {
        auto group = std::make_shared<FileGphGroup>();
        group->FileName = "job" + std::to_string(fileFormats::g_fileCount) + ".rpt";
        for (const GphPtr& g : graphics)
            group->addGph(g);
        window->addFile(group, true, false);
    }

    std::shared_ptr<RecordingTrack> openTrack(long segments)
    {
        auto track = std::make_shared<RecordingTrack>(segments);
        open({track});
        return track;
    }

    // Runs action once, at the first yield where ready() holds.
    void onceWhen(std::function<bool()> ready, std::function<void()> action)
    {
        services.fake.onYield = [ready = std::move(ready), action = std::move(action), done = false]() mutable {
            if (!done && ready()) {
                done = true;
                action();
            }
        };
    }

    // Milliseconds the fake clock moved since the start of the test.
    std::uint32_t waited() const { return services.fake.ticks - startTicks; }

    // A pixel of the picture that no graphic draws on, to tell whether the
    // replay cleared the picture.
    void markPicture()
    {
        window->picture().setForeColor(0);
        window->picture().setPixel(5, 5);
    }
    bool markStillThere() { return window->picture().image().pixelColor(5, 5) == QColor(Qt::black); }
    bool segmentShown(long index)
    {
        return window->picture().image().pixelColor(int(20 + index), 10) == QColor(Qt::black);
    }

    FrmMap* window = nullptr;
    std::uint32_t startTicks = 1000;
};

TEST_F(FrmMapReplay, PlaysEverySegmentWaitingAfterEachDrawnOneBeyondThePosition)
{
    auto background = std::make_shared<RecordingTrack>(1, false);
    auto first = std::make_shared<RecordingTrack>(4);
    auto second = std::make_shared<RecordingTrack>(3);
    second->hidden = {1};
    open({background, first});
    open({second});
    ASSERT_EQ(window->animation->maximum(), 7);

    window->CmdPlay_Click();

    EXPECT_EQ(background->wholeDrawings, 1);
    EXPECT_EQ(first->indexes(), range(0, 3));
    EXPECT_EQ(second->indexes(), range(0, 2));
    // Each call sees the slider at the last segment that was waited for: the
    // first segment of each graphic and the hidden one cost no wait.
    const std::vector<std::pair<std::uint32_t, int>> seen = {
        {first->calls[0].ticks - startTicks, first->calls[0].slider},
        {first->calls[1].ticks - startTicks, first->calls[1].slider},
        {first->calls[2].ticks - startTicks, first->calls[2].slider},
        {first->calls[3].ticks - startTicks, first->calls[3].slider},
        {second->calls[0].ticks - startTicks, second->calls[0].slider},
        {second->calls[1].ticks - startTicks, second->calls[1].slider},
        {second->calls[2].ticks - startTicks, second->calls[2].slider},
    };
    const std::vector<std::pair<std::uint32_t, int>> expected = {
        {0, 0}, {0, 0}, {48, 1}, {96, 2}, {144, 3}, {144, 3}, {144, 3},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(waited(), 192u); // segments 1, 2 and 3 of the first, 2 of the second
    EXPECT_EQ(window->animation->value(), 0);
    EXPECT_EQ(window->animState, 0);
    EXPECT_EQ(window->CmdPlayPicture, "play");
    EXPECT_FALSE(window->replayBusy);
}

TEST_F(FrmMapReplay, SpeedIsReadAtEverySegment)
{
    auto track = openTrack(4);
    onceWhen([&] { return track->calls.size() == 2; }, [&] { window->Speed->setValue(1000); });

    window->CmdPlay_Click();

    // Segment 1 waits 48 ms, then segments 2 and 3 the 4 s of "realtime".
    EXPECT_EQ(track->calls[2].ticks - startTicks, 48u);
    EXPECT_EQ(waited(), 48u + 4000u + 4000u);
}

TEST_F(FrmMapReplay, PauseAtTheSecondWaitThenResumeFromTheSlider)
{
    auto track = openTrack(10);

    // The first yield after segment 2 is drawn lies inside its wait, the second
    // wait of the replay.
    onceWhen([&] { return track->calls.size() == 3; }, [&] { window->CmdPlay_Click(); });
    window->CmdPlay_Click();

    EXPECT_EQ(track->indexes(), range(0, 2));
    EXPECT_EQ(window->animState, 2);
    EXPECT_EQ(window->animation->value(), 2);
    EXPECT_EQ(window->CmdPlayPicture, "play");
    EXPECT_FALSE(window->replayBusy);
    EXPECT_TRUE(segmentShown(2));
    EXPECT_FALSE(segmentShown(3));
    EXPECT_EQ(waited(), 96u);

    markPicture();
    track->calls.clear();
    window->CmdPlay_Click();

    // Segment 2 is drawn again without a wait; the picture is not cleared.
    EXPECT_EQ(track->indexes(), range(2, 9));
    EXPECT_EQ(track->calls[1].ticks - track->calls[0].ticks, 0u);
    EXPECT_TRUE(markStillThere());
    EXPECT_EQ(waited(), 96u + 7 * 48u);
    EXPECT_EQ(window->animState, 0);
    EXPECT_EQ(window->animation->value(), 0);
    EXPECT_EQ(window->CmdPlayPicture, "play");
}

TEST_F(FrmMapReplay, MovingTheSliderJumpsAndEndsPausedOneSegmentPast)
{
    auto track = openTrack(10);
    markPicture();

    window->animation->setValue(5);

    // Everything up to the position at once, then one segment with one wait.
    EXPECT_FALSE(markStillThere());
    EXPECT_EQ(track->indexes(), range(0, 6));
    EXPECT_EQ(waited(), 48u);
    EXPECT_EQ(window->animState, 2);
    EXPECT_EQ(window->animation->value(), 6);
    EXPECT_FALSE(window->replayBusy);

    track->calls.clear();
    window->CmdPlay_Click();
    EXPECT_EQ(track->indexes(), range(6, 9));
    EXPECT_EQ(window->animState, 0);
}

TEST_F(FrmMapReplay, AClickOnTheSliderTrackMovesItOnceAndTheReplayWaitsForPlay)
{
    openTrack(100);
    window->active(true, true);
    auto* slider = dynamic_cast<ReplaySlider*>(window->animation);
    ASSERT_TRUE(slider);
    ASSERT_TRUE(slider->isEnabled());
    const QPoint groove(slider->width() - 3, slider->height() / 2);
    auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(groove), slider->mapToGlobal(QPointF(groove)), Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(slider, &event);
    };
    // A short click: the button is up while the jump still draws.
    onceWhen([] { return true; }, [&] { send(QEvent::MouseButtonRelease, Qt::NoButton); });
    send(QEvent::MouseButtonPress, Qt::LeftButton);

    // One page on, and paused one segment past it.
    EXPECT_EQ(window->animState, 2);
    EXPECT_EQ(slider->value(), slider->pageStep() + 1);
    EXPECT_FALSE(slider->repeating());
    window->CmdStop_Click();
    EXPECT_EQ(slider->value(), 0);
    EXPECT_FALSE(slider->repeating());
}

TEST_F(FrmMapReplay, RepeatStartsAgainAtTheEndUntilStop)
{
    auto track = openTrack(4);
    window->repeatPlay = true;
    bool clearedBetweenPasses = false;
    services.fake.onYield = [&, step = 0]() mutable {
        if (step == 0 && track->calls.size() == 4) {
            markPicture(); // the last yield of the first pass
            ++step;
        } else if (step == 1 && track->calls.size() == 5) {
            clearedBetweenPasses = !markStillThere();
            ++step;
        } else if (step == 2 && track->calls.size() == 7) {
            window->CmdStop_Click();
            ++step;
        }
    };

    window->CmdPlay_Click();

    EXPECT_EQ(track->indexes(), joined(range(0, 3), range(0, 2)));
    EXPECT_TRUE(clearedBetweenPasses);
    // The second pass starts at 0 without a wait for segment 0.
    EXPECT_EQ(track->calls[5].ticks - track->calls[4].ticks, 0u);
    EXPECT_EQ(window->animState, 0);
    EXPECT_EQ(window->animation->value(), 0);
    EXPECT_EQ(window->CmdPlayPicture, "play");
    EXPECT_FALSE(window->replayBusy);
}

TEST_F(FrmMapReplay, StopEndsTheReplayAndPutsTheSliderBack)
{
    auto track = openTrack(10);
    onceWhen([&] { return track->calls.size() == 5; }, [&] { window->CmdStop_Click(); });

    window->CmdPlay_Click();

    EXPECT_EQ(track->indexes(), range(0, 4));
    EXPECT_EQ(window->animState, 0);
    EXPECT_EQ(window->animation->value(), 0);
    EXPECT_EQ(window->CmdPlayPicture, "play");
    EXPECT_FALSE(window->replayBusy);
}

TEST_F(FrmMapReplay, AFullRedrawStopsTheReplay)
{
    auto track = openTrack(10);
    onceWhen([&] { return track->calls.size() == 4; }, [&] { window->plotAll(); });

    window->CmdPlay_Click();

    EXPECT_EQ(track->indexes(), range(0, 3));
    EXPECT_EQ(track->wholeDrawings, 1); // the redraw's
    EXPECT_EQ(window->animState, 0);
    EXPECT_EQ(window->animation->value(), 0);
    EXPECT_FALSE(window->replayBusy);
}

TEST_F(FrmMapReplay, PlayAtTheSliderEndDrawsEverythingAndShowsPlay)
{
    auto track = openTrack(5);
    window->animState = 1; // the slider's own move starts no jump
    window->animation->setValue(window->animation->maximum());
    window->animState = 0;
    markPicture();

    window->CmdPlay_Click();

    EXPECT_TRUE(track->calls.empty());
    EXPECT_EQ(track->wholeDrawings, 1);
    EXPECT_FALSE(markStillThere());
    EXPECT_EQ(waited(), 0u);
    EXPECT_EQ(window->animState, 0);
    EXPECT_EQ(window->CmdPlayPicture, "play");
    EXPECT_FALSE(window->replayBusy);
}

TEST_F(FrmMapReplay, PositionsBeyond32767SegmentsResume)
{
    auto track = openTrack(40000);
    ASSERT_EQ(window->animation->maximum(), 40000);
    window->animState = 1;
    window->animation->setValue(39995);
    window->animState = 2; // paused there

    window->CmdPlay_Click();

    EXPECT_EQ(track->indexes(), range(39995, 39999));
    EXPECT_EQ(waited(), 4 * 48u);
    EXPECT_EQ(window->animState, 0);
}

TEST_F(FrmMapReplay, ClosingTheWindowLetsTheLoopEndFirst)
{
    auto track = openTrack(10);
    onceWhen([&] { return track->calls.size() == 3; }, [&] { window->close(); });

    window->CmdPlay_Click();

    // The close stopped the replay; the loop drew nothing more and let go.
    EXPECT_EQ(track->indexes(), range(0, 2));
    EXPECT_EQ(window->animState, 0);
    EXPECT_FALSE(window->replayBusy);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(FrmMapReplay, NoAnimableGraphicDisablesTheReplayControls)
{
    window->CmdPlay->setEnabled(true);
    window->CmdStop->setEnabled(true);
    window->animation->setEnabled(true);
    open({std::make_shared<RecordingTrack>(3, false)});

    EXPECT_FALSE(window->CmdPlay->isEnabled());
    EXPECT_FALSE(window->CmdStop->isEnabled());
    EXPECT_FALSE(window->animation->isEnabled());
}
