// GCC 12 at -O2 takes the string assignment that the shared fixture's
// TearDown inlines here for an overlapping copy (a false -Wrestrict report).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include "FrmMapFixture.h"

#include "mainwindow/MapImageList.h"
#include "mainwindow/MapPictureBox.h"

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <string>
#include <vector>

// Each test gets one window with its toolbar and judges the tools from two independent sides:
// which buttons are checked, and which cursor the map carries. The clicks go through the real tool
// buttons, so Qt's own change of the checked state and the window's answer to it are tested
// together.
class FrmMapToolbar : public FrmMapFixture {
protected:
    // The window pointer is null until this has run, and the helpers below dereference it without
    // a check.
    void SetUp() override
    {
        FrmMapFixture::SetUp();
        window = &loadedWindow();
        window->active(true, true);
    }

    // widgetForAction() gives null for an action that is not on the toolbar, and qobject_cast
    // passes null on, so a caller has to test the result, as click() does.
    QToolButton* toolButton(const char* key)
    {
        return qobject_cast<QToolButton*>(window->Toolbar1->widgetForAction(window->button(QLatin1String(key))));
    }
    // A click of the button as the user makes it: a tool button changes its
    // state first, then the toolbar hears of the click.
    void click(const char* key)
    {
        // ASSERT_TRUE leaves only this helper. A missing button is recorded as a failure, but the
        // calling test carries on with its next line.
        QToolButton* b = toolButton(key);
        ASSERT_TRUE(b) << key;
        b->click();
    }

    // Gathers every checked tool instead of the first one, so two tools pressed at once show up as
    // a mismatch. The keys come in the fixed order of the list, not in the order of the clicks.
    std::vector<std::string> pressedTools()
    {
        std::vector<std::string> keys;
        for (const char* key : {"ZoomSelect", "ruler", "info", "prescDosis"})
            if (window->button(QLatin1String(key))->isChecked())
                keys.push_back(key);
        return keys;
    }

    // "arrow", "crosshair", "ZoomSelect" or "other": the map's pointer.
    std::string pointer()
    {
        const QCursor c = window->map->cursor();
        if (c.shape() == Qt::ArrowCursor)
            return "arrow";
        // Only a bitmap cursor has a pixmap to compare, so the other shapes are sorted out before
        // the loop.
        if (c.shape() != Qt::BitmapCursor)
            return "other";
        // Both tool cursors have the same shape, Qt::BitmapCursor, so only their pixels tell them
        // apart. QImage's == compares the contents, not the identity.
        for (const char* key : {"crosshair", "ZoomSelect"})
            if (c.pixmap().toImage() == MapImageList::picture(QLatin1String(key)).toImage())
                return key;
        return "other";
    }

    FrmMap* window = nullptr;
};

TEST_F(FrmMapToolbar, HoldsTheButtonsInOrderWithNoToolPressed)
{
    std::vector<std::string> keys;
    for (QAction* b : window->toolbarButtons)
        keys.push_back(FrmMap::buttonKey(b).toStdString());
    // The empty strings are toolbar entries without a key. They count as positions, so adding or
    // moving one breaks the comparison just as a button would.
    const std::vector<std::string> expected = {"open",       "save",  "export",     "copy",   "",        "preview",
                                               "print",      "",      "ZoomSelect", "ZoomIn", "ZoomOut", "ZoomUno",
                                               "",           "ruler", "lote",       "sep4",   "trocha",  "info",
                                               "prescDosis", "",      "alarms"};
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(pressedTools().empty());
    EXPECT_FALSE(window->button(QStringLiteral("lote"))->isVisible());
    EXPECT_FALSE(window->button(QStringLiteral("sep4"))->isVisible());
    for (const char* tool : {"ZoomSelect", "ruler", "info", "prescDosis"})
        EXPECT_TRUE(window->button(QLatin1String(tool))->isCheckable()) << tool;
}

TEST_F(FrmMapToolbar, OneToolAtATimeEachWithItsPointer)
{
    struct Step {
        const char* click;
        std::vector<std::string> pressed;
        const char* pointer;
    };
    // The rows run on one window without a reset, so each starts from the state the row before
    // left. The second row, for example, finds "info" pressed and expects "ruler" alone
    // afterwards. Reordering rows changes what they test.
    const Step steps[] = {
        {"info", {"info"}, "crosshair"},
        {"ruler", {"ruler"}, "crosshair"},
        {"ZoomSelect", {"ZoomSelect"}, "ZoomSelect"},
        {"ZoomSelect", {}, "arrow"}, // a second click releases it
        {"ruler", {"ruler"}, "crosshair"},
        {"ZoomIn", {"ruler"}, "crosshair"}, // push buttons keep the tool
        {"ruler", {}, "arrow"},
    };
    for (const Step& s : steps) {
        click(s.click);
        EXPECT_EQ(pressedTools(), s.pressed) << s.click;
        EXPECT_EQ(pointer(), s.pointer) << s.click;
    }
}

TEST_F(FrmMapToolbar, AnyClickHidesTheInfoBox)
{
    for (const char* key : {"ZoomIn", "ZoomOut", "ZoomUno", "info"}) {
        // Shown again in each round, because the click of the round before has hidden it.
        window->picInfo->show();
        click(key);
        // isVisibleTo(window) leaves out whether the window itself is on screen, so the check sees
        // only the box's own state.
        EXPECT_FALSE(window->picInfo->isVisibleTo(window)) << key;
    }
}

TEST_F(FrmMapToolbar, DoseToolIsOnlyOfferedWithAPrescription)
{
    EXPECT_FALSE(window->button(QStringLiteral("prescDosis"))->isEnabled());
    // QAbstractButton::click() does nothing on a disabled button, so no tool may end up pressed.
    click("prescDosis");
    EXPECT_TRUE(pressedTools().empty());
}

TEST_F(FrmMapToolbar, AlarmButtonSwitchesTheAlarmMapAndItsArrowOpensTheFilter)
{
    EXPECT_FALSE(window->mnuAlarmsPaint->isChecked());
    click("alarms");
    EXPECT_TRUE(window->mnuAlarmsPaint->isChecked());
    click("alarms");
    EXPECT_FALSE(window->mnuAlarmsPaint->isChecked());

    QToolButton* alarms = toolButton("alarms");
    EXPECT_EQ(alarms->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(alarms->defaultAction()->menu(), window->mnuAlarms);
    // The drop-down handler is called directly, so no mouse press on the narrow arrow has to be
    // simulated.
    window->Toolbar1_ButtonDropDown(window->button(QStringLiteral("alarms")));
    EXPECT_TRUE(window->mnuAlarms->isVisible());
    EXPECT_EQ(window->mnuAlarms->defaultAction(), window->mnuAlarmsPaint);
    // Closed first, or the last check would find the menu still open from the call for "alarms"
    // and say nothing about "ZoomIn".
    window->mnuAlarms->hide();
    window->Toolbar1_ButtonDropDown(window->button(QStringLiteral("ZoomIn")));
    EXPECT_FALSE(window->mnuAlarms->isVisible());
}
