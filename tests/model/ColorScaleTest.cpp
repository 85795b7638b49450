/*
 * Drives ColorScale through its operations and checks the class limits, the colours and the
 * notices that result. Helpers flatten the classes into plain vectors so that a whole scale
 * compares in one assertion, and EventCounter subscribes to both kinds of notice. Three pieces of
 * state are told apart throughout: the class list, the stored value range and the stored gradient
 * colours, from which later rebuilds take their limits and colours. The last cases cover handlers
 * that alter the subscriptions, the scale or its lifetime while a notice runs, and contents that
 * are saved and restored.
 */
#include "model/display/ColorScale.h"

#include "model/numbers/SetList.h"
#include "model/numbers/Vb.h"

#include "ScriptedMessageSink.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace {

using Rgb = std::array<int, 3>;

// Red sits in the lowest byte and blue in the third, so 65535 (0x00FFFF) unpacks to {255, 255, 0}
// and 16711680 (0xFF0000) to {0, 0, 255}.
Rgb rgb(long c)
{
    return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

std::vector<Rgb> colours(const ColorScale& s)
{
    std::vector<Rgb> out;
    for (int i = 0; i < s.count(); ++i)
        out.push_back(rgb(s.getClass(i)->color));
    return out;
}

struct Limits {
    double lo, hi;
    // Compares the doubles exactly, so the expected limits have to be written to the last digit,
    // as in 16.666666666666668.
    bool operator==(const Limits&) const = default;
};

std::vector<Limits> limits(const ColorScale& s)
{
    std::vector<Limits> out;
    for (int i = 0; i < s.count(); ++i)
        out.push_back({s.getClass(i)->Min, s.getClass(i)->max});
    return out;
}

// Lets the test framework print readable limits when a comparison fails; it is found through the
// namespace of Limits.
std::ostream& operator<<(std::ostream& os, const Limits& l)
{
    return os << "[" << l.lo << ", " << l.hi << "]";
}

// Counts the events of a scale for the life of the object.
struct EventCounter {
    // Both lambdas capture this, so a counter has to stay where it was built; a copied or moved
    // one would leave the handlers counting into the old object.
    explicit EventCounter(ColorScale& s)
        : changed(s.onChanged([this] { ++changedCount; })),
          valueChanged(s.onClassValueChanged([this](int i, double o, double n) {
              ++valueChangedCount;
              last = {i, o, n};
          }))
    {
    }
    int changedCount = 0;
    int valueChangedCount = 0;
    struct Args {
        int index;
        double oldValue, newValue;
    } last{};
    // Declared after the counters, so the handlers are connected once the counts are zero and are
    // disconnected before the counts go away.
    ColorScale::Connection changed, valueChanged;
};

// The values go in as given, unsorted and with repeats; the tests rely on the classes coming out
// ascending and without duplicates.
std::shared_ptr<SetList> setOf(const std::vector<double>& values)
{
    auto s = std::make_shared<SetList>();
    for (double v : values)
        s->addDosis(v);
    return s;
}

const Rgb Yellow{255, 255, 0}, Green{0, 255, 0}, Red{255, 0, 0};

} // namespace

// Six classes over 0 to 100 are each 100/6 wide, and neighbours share a limit. With an even count
// no class carries the pure middle colour.
TEST(ColorScale, CreationStateIsSixClassesOverZeroToHundred)
{
    ColorScale s;
    const std::vector<Limits> expectedLimits = {
        {0, 16.666666666666668}, {16.666666666666668, 33.333333333333336}, {33.333333333333336, 50},
        {50, 66.66666666666667}, {66.66666666666667, 83.33333333333334},   {83.33333333333334, 100}};
    EXPECT_EQ(limits(s), expectedLimits);
    const std::vector<Rgb> expectedColours = {Yellow, {170, 255, 0}, {85, 255, 0}, {85, 170, 0}, {170, 85, 0}, Red};
    EXPECT_EQ(colours(s), expectedColours);
    EXPECT_EQ(s.valueMin(), 0);
    EXPECT_EQ(s.valueMax(), 100);
    EXPECT_EQ(s.colorMin, 65535);
    EXPECT_EQ(s.colorMid, 65280);
    EXPECT_EQ(s.colorMax, 255);
    EXPECT_EQ(s.changeOneValText, "Cambiar valor");
    EXPECT_TRUE(s.allowChange);
    EXPECT_FALSE(s.allowChangeOneValEvent);
    EXPECT_FALSE(s.dateValues);
    EXPECT_EQ(s.unidad, "");
}

// Each half of the gradient is interpolated on its own. Four classes give a half step of 127.5,
// which rounds up to 128. Going from 4 to 5 or from 6 to 7 classes only inserts the pure green in
// the centre, while the other colours stay the same.
TEST(ColorScale, ThreeColourGradientByNumberOfClasses)
{
    const std::vector<std::vector<Rgb>> expected = {
        {Yellow},
        {Yellow, Red},
        {Yellow, Green, Red},
        {Yellow, {128, 255, 0}, {128, 128, 0}, Red},
        {Yellow, {128, 255, 0}, Green, {128, 128, 0}, Red},
        {Yellow, {170, 255, 0}, {85, 255, 0}, {85, 170, 0}, {170, 85, 0}, Red},
        {Yellow, {170, 255, 0}, {85, 255, 0}, Green, {85, 170, 0}, {170, 85, 0}, Red},
    };
    for (std::size_t n = 1; n <= expected.size(); ++n) {
        ColorScale s;
        s.setClassNumber(static_cast<int>(n));
        EXPECT_EQ(colours(s), expected[n - 1]) << n << " classes";
    }
}

TEST(ColorScale, NegativeMiddleColourGivesTwoColourGradient)
{
    // Green falls by 255 / 5 = 51 from one class to the next, straight from yellow to red.
    const std::vector<Rgb> expected = {Yellow, {255, 204, 0}, {255, 153, 0}, {255, 102, 0}, {255, 51, 0}, Red};
    // Any of these negative values switches the middle colour off and is stored as -1. The last
    // one has its low 24 bits all zero, so the sign has to decide and not the colour bytes.
    for (long mid : {-1L, -7L, -16777216L}) {
        ColorScale s;
        EventCounter events(s);
        s.degrade(65535, mid, 255, true);
        EXPECT_EQ(colours(s), expected) << mid;
        EXPECT_EQ(s.colorMid, -1) << mid;
        EXPECT_EQ(s.colorMin, 65535);
        EXPECT_EQ(s.colorMax, 255);
        EXPECT_EQ(events.changedCount, 1);
        // Later rebuilds keep the two-colour gradient.
        s.setClassNumber(2);
        EXPECT_EQ(colours(s), (std::vector<Rgb>{Yellow, Red})) << mid;
    }
}

TEST(ColorScale, GradientOfTheMainWindowKeepsItsStoredColours)
{
    ColorScale s;
    // The quiet call still stores the three colours; the rebuild on the next line takes its
    // gradient from them.
    s.degrade(65535, 16711680, 65280, false);
    s.setClassNumberExt(3, 0, 30);
    EXPECT_EQ(colours(s), (std::vector<Rgb>{Yellow, {0, 0, 255}, Green}));
    EXPECT_EQ(limits(s), (std::vector<Limits>{{0, 10}, {10, 20}, {20, 30}}));
    EXPECT_EQ(s.valueMin(), 0);
    EXPECT_EQ(s.valueMax(), 30);
}

// Only the upper limit is tested and it belongs to its class: 16.666666666666668 ends class 0 and
// starts class 1, yet yields class 0. A value below the scale, such as -5, therefore lands in the
// first class, and one above every limit, such as 1000, falls back to the last.
TEST(ColorScale, LookupTakesTheFirstClassWhoseUpperLimitHoldsTheValue)
{
    ColorScale s;
    struct Case {
        double v;
        int index;
        Rgb colour;
    };
    const Case cases[] = {
        {0, 0, Yellow}, {-5, 0, Yellow}, {16.666666666666668, 0, Yellow}, {17, 1, {170, 255, 0}}, {50, 2, {85, 255, 0}},
        {100, 5, Red},  {1000, 5, Red},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.getClassIndexByValue(c.v), c.index) << c.v;
        EXPECT_EQ(rgb(s.getColor(c.v)), c.colour) << c.v;
        // Compares pointers, so the lookup has to hand out the scale's own class and not an equal
        // copy.
        EXPECT_EQ(s.getClassByValue(c.v), s.getClass(c.index)) << c.v;
    }
}

TEST(ColorScale, AddClassSplitsTheStoredRangeAgainAndRaisesTwice)
{
    auto s = std::make_shared<ColorScale>();
    std::vector<long> lastColourSeen;
    EventCounter events(*s);
    // Records the colour of the last class at each notice, which shows how far addClass had got
    // when it was raised.
    auto watch = s->onChanged([&] { lastColourSeen.push_back(s->getClass(s->count() - 1)->color); });
    s->addClass();
    ASSERT_EQ(s->count(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_DOUBLE_EQ(s->getClass(i)->Min, i * (100.0 / 7));
        EXPECT_DOUBLE_EQ(s->getClass(i)->max, (i + 1) * (100.0 / 7));
    }
    EXPECT_EQ(colours(*s),
              (std::vector<Rgb>{Yellow, {170, 255, 0}, {85, 255, 0}, Green, {85, 170, 0}, {170, 85, 0}, Red}));
    EXPECT_EQ(events.changedCount, 2);
    // The first notice comes while the new class is still uncoloured.
    EXPECT_EQ(lastColourSeen, (std::vector<long>{0, 255}));
}

TEST(ColorScale, QuitClassDownToOneClass)
{
    ColorScale s;
    EventCounter events(s);
    // Five removals take six classes down to one, with two notices each, hence 10.
    for (int i = 0; i < 5; ++i)
        s.quitClass();
    EXPECT_EQ(events.changedCount, 10);
    ASSERT_EQ(s.count(), 1);
    EXPECT_EQ(limits(s), (std::vector<Limits>{{0, 100}}));
    EXPECT_EQ(s.getClass(0)->color, 65535);
    // The last class can't be removed, and the refused call raises nothing.
    s.quitClass();
    EXPECT_EQ(s.count(), 1);
    EXPECT_EQ(events.changedCount, 10);
}

TEST(ColorScale, LoadFromSetListMakesOneClassPerValue)
{
    ColorScale s;
    // Sets a stored range unlike the loaded values, so that the checks below can tell the two
    // apart. It runs before the counter exists and is not counted.
    s.calcRanges(10, 40, false);
    EventCounter events(s);
    s.loadFromSetList(setOf({150, 0, 100, 100}), 0.25f);
    // Each value is widened by a quarter of itself: 100 gives 75 to 125, 150 gives 112.5 to 187.5,
    // and 0 stays a single point.
    EXPECT_EQ(limits(s), (std::vector<Limits>{{0, 0}, {75, 125}, {112.5, 187.5}}));
    EXPECT_EQ(colours(s), (std::vector<Rgb>{Yellow, Green, Red}));
    EXPECT_EQ(events.changedCount, 1);
    EXPECT_EQ(s.getClassIndexByValue(120), 1); // overlapping classes: the first that holds it
    EXPECT_EQ(s.valueMin(), 10);
    EXPECT_EQ(s.valueMax(), 40);
    // A later addClass goes back to an even split of the stored range.
    s.addClass();
    // Four classes over the stored 10 to 40 are 7.5 wide each; the loaded limits are gone.
    EXPECT_EQ(limits(s), (std::vector<Limits>{{10, 17.5}, {17.5, 25}, {25, 32.5}, {32.5, 40}}));
}

// Neither a null set nor an empty one may leave the scale without classes, so the six from
// creation remain and no notice goes out.
TEST(ColorScale, LoadFromAMissingOrEmptySetChangesNothing)
{
    ColorScale s;
    EventCounter events(s);
    s.loadFromSetList(nullptr, 0.1f);
    s.loadFromSetList(std::make_shared<SetList>(), 0.1f);
    EXPECT_EQ(s.count(), 6);
    EXPECT_EQ(events.changedCount, 0);
}

TEST(ColorScale, SetClassValueChangesOnlyOneValueClasses)
{
    ScriptedMessageSink messages;
    ColorScale s;
    // A tolerance of 0 makes Min equal to max in each class, which is what allows setClassValue to
    // move it.
    s.loadFromSetList(setOf({0, 50, 100}), 0);
    EventCounter events(s);
    s.setClassValue(2, 120);
    // The change is reported through the value notice alone, with the index and both the old and
    // the new value; the general notice stays silent.
    EXPECT_EQ(events.valueChangedCount, 1);
    EXPECT_EQ(events.last.index, 2);
    EXPECT_EQ(events.last.oldValue, 100);
    EXPECT_EQ(events.last.newValue, 120);
    EXPECT_EQ(events.changedCount, 0);
    EXPECT_EQ(s.getClass(2)->Min, 120);
    EXPECT_EQ(s.getClass(2)->max, 120);

    s.calcRanges(0, 30, false); // the classes become ranges
    // The expected message and its answer have to be queued before the call that shows it.
    messages.expect(MessageAnswer::Ok, "No se puede cambiar un intervalo");
    s.setClassValue(1, 99);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::Ok);
    // The refused call leaves the middle third of 0 to 30 as it was, and the value count stays at
    // the one from the earlier change.
    EXPECT_EQ(limits(s)[1], (Limits{10, 20}));
    EXPECT_EQ(events.valueChangedCount, 1);
    EXPECT_EQ(events.changedCount, 0);
}

// Pins down how many change notices each operation raises. addClass and quitClass raise two, one
// before and one after recolouring, while setClassNumber gets by with one. addClassManual and
// clearClass raise none, so a caller that builds classes by hand has to refresh its views itself.
TEST(ColorScale, EventsRaisedByEachOperation)
{
    struct Case {
        const char* name;
        std::function<void(ColorScale&)> run;
        int changed;
    };
    const Case cases[] = {
        {"setClassColor", [](ColorScale& s) { s.setClassColor(3, 42); }, 1},
        {"degrade raising", [](ColorScale& s) { s.degrade(1, 2, 3, true); }, 1},
        {"degrade quiet", [](ColorScale& s) { s.degrade(1, 2, 3, false); }, 0},
        {"degrade2 raising", [](ColorScale& s) { s.degrade2(1, 3, true); }, 1},
        {"degrade2 quiet", [](ColorScale& s) { s.degrade2(1, 3, false); }, 0},
        {"calcRanges raising", [](ColorScale& s) { s.calcRanges(5, 6, true); }, 1},
        {"calcRanges quiet", [](ColorScale& s) { s.calcRanges(5, 6, false); }, 0},
        {"addClass", [](ColorScale& s) { s.addClass(); }, 2},
        {"quitClass", [](ColorScale& s) { s.quitClass(); }, 2},
        {"setClassNumber", [](ColorScale& s) { s.setClassNumber(3); }, 1},
        {"setClassNumberExt", [](ColorScale& s) { s.setClassNumberExt(5, 0, 10); }, 1},
        {"loadFromSetList", [](ColorScale& s) { s.loadFromSetList(setOf({4}), 0); }, 1},
        {"addClassManual", [](ColorScale& s) { s.addClassManual(100, 200); }, 0},
        {"clearClass", [](ColorScale& s) { s.clearClass(1, 2); }, 0},
    };
    for (const auto& c : cases) {
        // A fresh scale for each case keeps the operations from influencing each other's counts.
        ColorScale s;
        EventCounter events(s);
        c.run(s);
        EXPECT_EQ(events.changedCount, c.changed) << c.name;
        EXPECT_EQ(events.valueChangedCount, 0) << c.name;
    }
}

// A count of zero or less still leaves one class that spans the whole range and takes the minimum
// colour.
TEST(ColorScale, ClassCountBelowOneIsTakenAsOne)
{
    for (int n : {0, -1, -32768}) {
        ColorScale s;
        s.setClassNumber(n);
        EXPECT_EQ(limits(s), (std::vector<Limits>{{0, 100}})) << n;
        s.setClassNumberExt(n, 10, 20);
        EXPECT_EQ(limits(s), (std::vector<Limits>{{10, 20}})) << n;
        EXPECT_EQ(s.getClass(0)->color, 65535) << n;
    }
}

TEST(ColorScale, ManualClassesAndClearing)
{
    ColorScale s;
    // Drops the six classes from creation and leaves one with the given limits.
    s.clearClass(5, 7);
    EXPECT_EQ(limits(s), (std::vector<Limits>{{5, 7}}));
    s.addClassManual(7, 9);
    EXPECT_EQ(limits(s), (std::vector<Limits>{{5, 7}, {7, 9}}));
    // Adding the second class also recolours the first ones by the gradient: two classes take its
    // two ends.
    EXPECT_EQ(colours(s), (std::vector<Rgb>{Yellow, Red}));
    EXPECT_EQ(s.valueMin(), 0); // the stored range is not theirs to change
    EXPECT_EQ(s.valueMax(), 100);
}

TEST(ColorScale, ClassIndexOutOfRangeRaisesOneErrorAndChangesNothing)
{
    ColorScale s;
    EventCounter events(s);
    // Six classes make 6 the first index past the end; negative indexes have to fail in the same
    // way.
    const std::function<void()> calls[] = {
        [&] { s.getClass(-1); },         [&] { s.getClass(6); },         [&] { s.setClassColor(6, 1); },
        [&] { s.setClassColor(-1, 1); }, [&] { s.setClassValue(6, 1); }, [&] { s.setClassValue(-3, 1); },
    };
    for (const auto& call : calls) {
        try {
            call();
            // Reached only when the call returned without throwing; the loop then goes on with the
            // remaining calls.
            ADD_FAILURE() << "no error";
        } catch (const Vb::Error& e) {
            EXPECT_EQ(e.number(), ColorScale::ClassIndexError);
        }
    }
    EXPECT_EQ(events.changedCount, 0);
    EXPECT_EQ(events.valueChangedCount, 0);
    EXPECT_EQ(colours(s).back(), Red);
}

TEST(ColorScale, HandlersMayChangeTheHandlerListDuringAnEvent)
{
    ColorScale s;
    std::vector<std::string> calls;
    // Declared ahead of the handlers, which capture them by reference and use them once a notice
    // runs.
    ColorScale::Connection first, second, third, added;
    first = s.onChanged([&] {
        calls.push_back("first");
        first.disconnect(); // removes itself while running
        third.disconnect(); // removes one not yet called
        added = s.onChanged([&] { calls.push_back("added"); });
    });
    second = s.onChanged([&] { calls.push_back("second"); });
    third = s.onChanged([&] { calls.push_back("third"); });

    s.setClassColor(0, 1);
    // A handler disconnected during a notice is skipped if its turn has not come, and one added
    // during it waits for the next notice.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    calls.clear();
    s.setClassColor(0, 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"second", "added"}));
    EXPECT_FALSE(first.connected());
    EXPECT_TRUE(second.connected());
}

TEST(ColorScale, HandlerMayChangeTheScaleItRaisedFrom)
{
    ColorScale s;
    int depth = 0, changed = 0;
    auto handler = s.onChanged([&] {
        ++changed;
        // Stops the recursion: setClassNumber raises a notice of its own, which enters this
        // handler again at depth 1 and only counts.
        if (depth++ == 0)
            s.setClassNumber(2); // rebuilds the classes while addClass is under way
        --depth;
    });
    s.addClass();
    // addClass goes on with the classes the handler left: it recolours them and
    // raises its second notice.
    EXPECT_EQ(s.count(), 2);
    EXPECT_EQ(colours(s), (std::vector<Rgb>{Yellow, Red}));
    EXPECT_EQ(changed, 4); // first notice, the handler's rebuild, second notice and its rebuild
}

TEST(ColorScale, HandlerMayDropTheLastReferenceToTheScale)
{
    auto s = std::make_shared<ColorScale>();
    std::weak_ptr<ColorScale> watched = s;
    int calls = 0;
    auto dropper = s->onChanged([&] {
        ++calls;
        // Drops the only outside reference while addClass is still running. On the second notice s
        // is already empty, and resetting it again does nothing.
        s.reset();
    });
    auto other = s->onChanged([&] { ++calls; });
    s->addClass(); // the operation finishes: both notices reach both handlers
    EXPECT_EQ(calls, 4);
    // Whatever kept the scale alive during the call has let go by now, and the two remaining
    // connections don't hold it either.
    EXPECT_TRUE(watched.expired());
}

TEST(ColorScale, ConnectionEndsTheSubscriptionAndMayOutliveTheScale)
{
    int calls = 0;
    ColorScale::Connection kept;
    {
        ColorScale s;
        {
            auto scoped = s.onChanged([&] { ++calls; });
            // Counted, as the connection is in scope; the call after the closing brace is not,
            // because destroying the connection ended the subscription.
            s.setClassColor(0, 1);
        }
        s.setClassColor(0, 2);
        EXPECT_EQ(calls, 1);
        kept = s.onChanged([&] { ++calls; });
        // Moving hands the subscription over without ending it, so the next colour change is still
        // counted, once.
        ColorScale::Connection moved = std::move(kept);
        s.setClassColor(0, 3);
        EXPECT_EQ(calls, 2);
        kept = std::move(moved);
    }
    EXPECT_FALSE(kept.connected());
    // With the scale gone there is nothing left to detach from, and the call has to be harmless.
    kept.disconnect();
}

TEST(ColorScale, RestoredContentsGiveTheScaleBackWithOneChange)
{
    ColorScale s;
    s.setClassNumberExt(3, 10, 40);
    s.degrade2(255, 16711680, true);
    // Four classes now share 10 to 40, each 7.5 wide.
    s.addClass();
    // A colour set by hand that the gradient would not produce, so the restore has to bring back
    // the class colours themselves and not just recompute them.
    s.setClassColor(1, 65280);
    s.unidad = "kg/ha";
    s.allowChange = false;
    s.allowChangeOneValEvent = true;
    s.changeOneValText = "Cambiar Dosis";
    const std::vector<Limits> edited = limits(s);
    const std::vector<Rgb> editedColours = colours(s);
    const ColorScale::Contents kept = s.contents();
    const ClasePtr firstBefore = s.getClass(0);

    // Rebuilt by a colour mode, another range and gradient, date values.
    s.dateValues = true;
    s.allowChange = true;
    s.unidad.clear();
    s.setClassNumberExt(6, 0, 9);
    s.degrade(65535, 65280, 255, false);
    // Moves the stored range as well, which makes the later check for 10 and 40 meaningful.
    s.calcRanges(100, 200, false);

    EventCounter events(s);
    s.restore(kept);
    EXPECT_EQ(events.changedCount, 1);
    EXPECT_EQ(limits(s), edited);
    EXPECT_EQ(colours(s), editedColours);
    EXPECT_EQ(s.valueMin(), 10);
    EXPECT_EQ(s.valueMax(), 40);
    EXPECT_EQ(s.colorMin, 255);
    EXPECT_EQ(s.colorMid, -1);
    EXPECT_EQ(s.colorMax, 16711680);
    EXPECT_EQ(s.unidad, "kg/ha");
    EXPECT_FALSE(s.allowChange);
    EXPECT_TRUE(s.allowChangeOneValEvent);
    EXPECT_EQ(s.changeOneValText, "Cambiar Dosis");
    EXPECT_FALSE(s.dateValues);
    // The classes are the scale's own again: a class handed out before the
    // contents were taken is not one of them.
    EXPECT_NE(s.getClass(0), firstBefore);
    s.getClass(0)->Min = 1;
    // The saved contents hold their own classes: editing a restored class leaves them at 10, so
    // they could be restored again.
    EXPECT_EQ(kept.classes[0].Min, 10);

    // Adding a class after the restore splits the restored range.
    s.addClass();
    EXPECT_EQ(s.count(), 5);
    // Five classes over 10 to 40 are 6 wide, and the last still ends at 40, not at the 200 set
    // before the restore.
    EXPECT_EQ(s.getClass(4)->max, 40);
}
