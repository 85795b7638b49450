/*
 * Tests the progress window that long loops report to: when its bar moves, when it lets the
 * application paint, and how a cancel reaches the caller. init() sets the range and the caption,
 * then setProgress() is called for each item and yields to the event loop only at whole steps. A
 * fake of the system services counts those yields and can run a hook inside one, which is how a
 * user's click is simulated in the middle of a loop. The window is a single instance, so the tests
 * unload it between uses.
 */
#include "mainwindow/FrmProgress.h"

#include "support/FakeSystemServices.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class FrmProgressTest : public testing::Test {
protected:
    // Unloads the window while mainWindow, which init() makes its parent, still exists; the
    // members are destroyed only after TearDown.
    void TearDown() override { frmProgress::unload(); }
    ScopedFakeSystemServices services;
    QWidget mainWindow;
};

TEST_F(FrmProgressTest, InitShowsTheWindowOverItsOwnerAndPaintsOnce)
{
    frmProgress& p = frmProgress::instance();
    p.init(5000, "Generando Prescripción", true, &mainWindow);
    EXPECT_EQ(p.windowTitle(), "Progreso: Generando Prescripción");
    EXPECT_TRUE(p.isVisible());
    EXPECT_FALSE(p.isModal());
    EXPECT_EQ(p.parentWidget(), &mainWindow);
    EXPECT_FALSE(p.cmdCancel->isHidden());
    EXPECT_EQ(p.bar->maximum(), 5000);
    EXPECT_EQ(p.bar->value(), 0);
    EXPECT_FALSE(p.canceled);
    // One percent of 5000.
    EXPECT_EQ(p.progressStep(), 50);
    EXPECT_EQ(services.fake.yields, 1);
}

TEST_F(FrmProgressTest, BarMovesOnlyAtWholeStepsOfOnePercent)
{
    frmProgress& p = frmProgress::instance();
    p.init(1000, "x", true, &mainWindow);
    struct Case {
        float value;
        int bar;      // the bar afterwards
        bool yielded; // whether the window was let paint
    };
    // The step is 10. The value is rounded first, halves to even, and only then tested against the
    // step: 19.6 becomes 20 and counts, 14.6 becomes 15 and does not. All rows share one bar, so a
    // row without an update expects the position left by the row before.
    const Case cases[] = {
        {5, 0, false},                          // not on a step: no update, no yield
        {10, 10, true},     {14.6f, 10, false}, // rounds to 15
        {19.6f, 20, true},                      // rounds to 20
        {25, 20, false},                        // a whole value off the steps of 10
        {30.5f, 30, true},                      // halves go to the even neighbour: 30
        {1000, 1000, true}, {2500, 1000, true}, // above the maximum: a full bar
    };
    for (const auto& c : cases) {
        // Taken anew for each row, so the yield made by init() and those of earlier rows are left
        // out.
        int before = services.fake.yields;
        p.setProgress(c.value);
        EXPECT_EQ(p.bar->value(), c.bar) << c.value;
        EXPECT_EQ(services.fake.yields - before, c.yielded ? 1 : 0) << c.value;
    }
}

TEST_F(FrmProgressTest, SmallMaximumsStillMoveTheBar)
{
    struct Case {
        float max;
        int step;
        float value;
        int bar;
    };
    // The step is a hundredth of the maximum, rounded with halves to even, but at least 1; a step
    // of 0 could not serve as a divisor. 150 gives 1.5 and so 2, and 14 is a multiple of it. With
    // a maximum of 0, a value of 3 puts the bar at 1.
    const Case cases[] = {
        {30, 1, 7, 7},                                // 0.3 would round to a step of 0
        {50, 1, 13, 13},                              // 0.5 rounds to 0 as well
        {150, 2, 14, 14}, {0, 1, 0, 0}, {0, 1, 3, 1}, // past an empty range: the bar is full
    };
    for (const auto& c : cases) {
        frmProgress& p = frmProgress::instance();
        p.init(c.max, "x", false, &mainWindow);
        EXPECT_EQ(p.progressStep(), c.step) << c.max;
        p.setProgress(c.value);
        EXPECT_EQ(p.bar->value(), c.bar) << c.max << " " << c.value;
        frmProgress::unload();
    }
}

TEST_F(FrmProgressTest, CancelStopsTheCallersLoopAndOnlyHidesTheWindow)
{
    const std::function<void(frmProgress&)> ways[] = {
        [](frmProgress& p) { p.cmdCancel->click(); },
        [](frmProgress& p) {
            // Sent straight to the window, so the test does not depend on which widget has the
            // keyboard focus.
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&p, &esc);
        },
        [](frmProgress& p) { p.close(); }, // the window's close box
    };
    for (const auto& way : ways) {
        frmProgress& p = frmProgress::instance();
        p.init(1000, "Generando Prescripción", true, &mainWindow);
        // The user acts while the window paints at the 30 % step.
        services.fake.onYield = [&] {
            if (p.bar->value() == 300)
                way(p);
        };
        int done = 0;
        for (int cell = 1; cell <= 1000; ++cell) {
            p.setProgress(float(cell));
            if (p.canceled)
                break;
            done = cell;
        }
        // The hook holds references to this round's window and way, so it is removed before the
        // window is unloaded.
        services.fake.onYield = nullptr;
        EXPECT_EQ(done, 299);
        EXPECT_TRUE(p.canceled);
        EXPECT_FALSE(p.isVisible());
        // A cancel only hides the window. The instance has to outlive it, because the caller's
        // loop still reads canceled from it.
        EXPECT_TRUE(frmProgress::isLoaded());
        frmProgress::unload();
        EXPECT_FALSE(frmProgress::isLoaded());
    }
}

TEST_F(FrmProgressTest, WithoutCancelButtonTheWindowCannotBeStopped)
{
    frmProgress& p = frmProgress::instance();
    p.init(100, "Exportando", false, &mainWindow);
    EXPECT_TRUE(p.cmdCancel->isHidden());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&p, &esc);
    // Without the cancel button the close request is refused as well: the window stays visible and
    // canceled stays false.
    p.close();
    EXPECT_FALSE(p.canceled);
    EXPECT_TRUE(p.isVisible());
}

TEST_F(FrmProgressTest, InitAfterACancelStartsAfresh)
{
    frmProgress& p = frmProgress::instance();
    p.init(100, "a", true, &mainWindow);
    // Moves the bar off 0 first, so that the 0 expected after the second init() proves a reset.
    p.setProgress(40);
    p.cmdCancel->click();
    ASSERT_TRUE(p.canceled);
    // Called on the same instance without an unload, so init() itself has to clear the cancel flag
    // and show the hidden window again.
    p.init(200, "b", true, &mainWindow);
    EXPECT_FALSE(p.canceled);
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(p.bar->value(), 0);
    EXPECT_EQ(p.bar->maximum(), 200);
    EXPECT_EQ(p.windowTitle(), "Progreso: b");
}

} // namespace
