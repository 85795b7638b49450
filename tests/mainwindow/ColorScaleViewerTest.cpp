#include "mainwindow/ColorScaleViewer.h"

#include "PromptAnswering.h"

#include "mainwindow/FrmInput.h"
#include "model/numbers/Vb.h"
#include "platform/MapPicture.h"
#include "support/FakeClipboard.h"
#include "support/FakeSystemServices.h"
#include "support/ScriptedCommonDialogs.h"
#include "support/ScriptedMessageSink.h"
#include "support/ScriptedModalForms.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

constexpr int Pitch = 25;
constexpr int Top = 8;

void mouseUp(ColorScaleViewer& viewer, int y, Qt::MouseButton button = Qt::LeftButton, QWidget* target = nullptr)
{
    QWidget* on = target ? target : viewer.pic;
    const QPointF at(target ? 5 : 60, y);
    QMouseEvent down(QEvent::MouseButtonPress, at, on->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(on, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, on->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(on, &up);
}

// A click in the middle of row i, with the rows not scrolled.
void clickRow(ColorScaleViewer& viewer, int i)
{
    mouseUp(viewer, Top + Pitch * i + 8);
}

void key(ColorScaleViewer& viewer, int code)
{
    QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(viewer.pic, &down);
}

// Counts the emissions of a signal for the life of the object.
struct SignalCount {
    template <class Signal>
    SignalCount(ColorScaleViewer* viewer, Signal signal) : connection(QObject::connect(viewer, signal, [this] { ++n; }))
    {
    }
    ~SignalCount() { QObject::disconnect(connection); }
    int count() const { return n; }
    int n = 0;
    QMetaObject::Connection connection;
};

// Counts the events of a scale for the life of the object.
struct ScaleEvents {
    explicit ScaleEvents(ColorScale& scale)
        : changed(scale.onChanged([this] { ++changes; })),
          valueChanged(scale.onClassValueChanged([this](int i, double before, double after) {
              values.push_back({i, before, after});
          }))
    {
    }
    struct Value {
        int index;
        double before;
        double after;
    };
    int changes = 0;
    std::vector<Value> values;
    ColorScale::Connection changed;
    ColorScale::Connection valueChanged;
};

// A scale of one-value classes, as a prescription's doses make it.
ColorScalePtr doseScale(std::initializer_list<double> doses)
{
    auto scale = std::make_shared<ColorScale>();
    bool first = true;
    for (double d : doses) {
        if (first)
            scale->clearClass(d, d);
        else
            scale->addClassManual(d, d);
        first = false;
    }
    scale->allowChangeOneValEvent = true;
    scale->changeOneValText = "Cambiar Dosis";
    return scale;
}

class ColorScaleViewerTest : public testing::Test, public PromptAnswering {
protected:
    void SetUp() override
    {
        viewer.resize(185, 200);
        viewer.show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        viewer.mnuMenu->hide();
        frmInput::unload();
    }
    int barWidth() const { return viewer.VScroll->sizeHint().width(); }

    ScopedFakeSystemServices services;
    ColorScaleViewer viewer;
};

TEST(ColorScaleViewerFormat, RoundsToAboutThreeSignificantDigitsKeepingTheSign)
{
    struct Case {
        double v;
        double shown;
    };
    const Case cases[] = {
        {0, 0},
        {16.666666666666668, 16.7},
        {33.333333333333336, 33},
        {123.45, 123},
        {3.16, 3.16},
        {3.17, 3.2},
        {0.012345, 0.0123},
        {31.7, 32},
        {-16.6666, -16.7},
        {-3.17, -3.2},
        {-0.012345, -0.0123},
        {-1234.5, -1234},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ColorScaleViewer::formateo(c.v), c.shown) << c.v;
}

TEST_F(ColorScaleViewerTest, RowsReadTheRoundedLimitsInTheLocaleWithTheUnit)
{
    const char* point[] = {"0 - 16.7 ", "16.7 - 33 ", "33 - 50 ", "50 - 67 ", "67 - 83 ", "83 - 100 "};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(viewer.rowText(i), point[i]);
    services.fake.separator = ",";
    EXPECT_EQ(viewer.rowText(0), "0 - 16,7 ");
    viewer.setUnit("kg/ha");
    EXPECT_EQ(viewer.unit(), "kg/ha");
    EXPECT_EQ(viewer.rowText(1), "16,7 - 33 kg/ha");

    auto doses = doseScale({-12.345, 80});
    viewer.setScale(doses);
    services.fake.separator = ".";
    EXPECT_EQ(viewer.rowText(0), "-12.3 ");
    EXPECT_EQ(viewer.rowText(1), "80 ");
}

TEST_F(ColorScaleViewerTest, DateRowsReadTheShortDatesOfTheDaysWithoutUnit)
{
    // a copy: the pattern is changed below and this puts it back
    const std::string savedPattern = Vb::shortDatePattern(); // NOLINT(performance-unnecessary-copy-initialization)
    Vb::setShortDatePattern("dd/MM/yyyy");
    auto dates = std::make_shared<ColorScale>();
    dates->dateValues = true;
    dates->unidad = "x";
    dates->clearClass(Vb::DateSerial(2024, 3, 5) + 0.75, Vb::DateSerial(2024, 3, 7) + 0.25);
    dates->addClassManual(Vb::DateSerial(2024, 3, 8) + 0.5, Vb::DateSerial(2024, 3, 8) + 0.5);
    viewer.setScale(dates);
    EXPECT_EQ(viewer.rowText(0), "05/03/2024 - 07/03/2024");
    EXPECT_EQ(viewer.rowText(1), "08/03/2024");
    Vb::setShortDatePattern(savedPattern);
}

TEST_F(ColorScaleViewerTest, DrawsOneSwatchPerClassInItsColour)
{
    const QImage& image = viewer.image();
    ASSERT_FALSE(image.isNull());
    for (int i = 0; i < 6; ++i) {
        const QColor inside = image.pixelColor(16, Top + Pitch * i + 8);
        EXPECT_EQ(MapPicture::fromQColor(inside), viewer.getScale()->getClass(i)->color) << i;
    }
    const QColor outline = image.pixelColor(8, Top);
    EXPECT_EQ(outline, viewer.pic->palette().color(QPalette::Text));
    const QColor gap = image.pixelColor(16, Top + 17 + 3);
    EXPECT_EQ(gap, viewer.pic->palette().color(QPalette::Base));
}

TEST_F(ColorScaleViewerTest, ScrollBarShowsWhenTheRowsDoNotFitAndOnAnExactFit)
{
    struct Case {
        int height;
        bool bar;
    };
    // Six rows take 6 * 25 + 8 = 158 pixels.
    const Case cases[] = {{157, true}, {158, true}, {159, false}, {300, false}};
    for (const auto& c : cases) {
        viewer.resize(185, c.height);
        QApplication::processEvents();
        EXPECT_EQ(!viewer.VScroll->isHidden(), c.bar) << c.height;
        EXPECT_EQ(viewer.pic->width(), c.bar ? 185 - barWidth() : 185) << c.height;
        EXPECT_EQ(viewer.selector->width(), viewer.pic->width() - 11) << c.height;
        if (c.bar) {
            EXPECT_EQ(viewer.VScroll->x(), 185 - barWidth());
        }
    }
}

TEST_F(ColorScaleViewerTest, ClicksSelectRowsAndRaiseSelectionChangedOnlyForANewRow)
{
    SignalCount selections(&viewer, &ColorScaleViewer::SelectionChanged);
    clickRow(viewer, 2);
    EXPECT_EQ(viewer.selectedClase(), viewer.getScale()->getClass(2));
    EXPECT_EQ(selections.count(), 1);
    EXPECT_FALSE(viewer.selector->isHidden());
    EXPECT_EQ(viewer.selector->geometry(), QRect(3, 2 * Pitch + 3, viewer.pic->width() - 11, 27));

    clickRow(viewer, 2);
    EXPECT_EQ(selections.count(), 1);

    mouseUp(viewer, 3); // the top margin
    EXPECT_EQ(viewer.selectedClase(), viewer.getScale()->getClass(2));

    clickRow(viewer, 6); // below the last row
    EXPECT_EQ(viewer.selectedClase(), nullptr);
    EXPECT_TRUE(viewer.selector->isHidden());
    EXPECT_EQ(selections.count(), 1);
}

TEST_F(ColorScaleViewerTest, ArrowKeysMoveTheSelectionWithinTheRows)
{
    SignalCount selections(&viewer, &ColorScaleViewer::SelectionChanged);
    key(viewer, Qt::Key_Up);
    EXPECT_EQ(viewer.selectedClase(), nullptr);
    key(viewer, Qt::Key_Down);
    EXPECT_EQ(viewer.selectedClase(), viewer.getScale()->getClass(0));
    key(viewer, Qt::Key_Up);
    EXPECT_EQ(viewer.selectedClase(), viewer.getScale()->getClass(0));
    for (int i = 0; i < 8; ++i)
        key(viewer, Qt::Key_Down);
    EXPECT_EQ(viewer.selectedClase(), viewer.getScale()->getClass(5));
    EXPECT_EQ(selections.count(), 6);
}

TEST_F(ColorScaleViewerTest, SelectingBelowTheVisibleRowsScrollsTheRowIntoView)
{
    viewer.resize(185, 100);
    viewer.getScale()->setClassNumberExt(20, 0, 100);
    QApplication::processEvents();
    for (int i = 0; i < 5; ++i)
        key(viewer, Qt::Key_Down);
    EXPECT_EQ(viewer.VScroll->value(), 0) << "row 4 starts at the bottom edge and needs no scrolling";
    key(viewer, Qt::Key_Down);
    // Row 5 lay below the visible rows: the jump to the end scrolled it out
    // at the top, and the second pass brought it back as the first row.
    EXPECT_EQ(viewer.selectedClase(), viewer.getScale()->getClass(5));
    EXPECT_EQ(viewer.VScroll->value(), 8192);
    EXPECT_EQ(viewer.selector->y(), 5 * Pitch - 102 + 3);
    EXPECT_EQ(MapPicture::fromQColor(viewer.image().pixelColor(16, 5 * Pitch + Top - 102 + 8)),
              viewer.getScale()->getClass(5)->color);
}

TEST_F(ColorScaleViewerTest, SelectFromValueSelectsTheClassHoldingTheValue)
{
    viewer.selectFromValue(40);
    EXPECT_EQ(viewer.selectedClase(), viewer.getScale()->getClass(2));
    viewer.selectFromValue(1000);
    EXPECT_EQ(viewer.selectedClase(), viewer.getScale()->getClass(5));
}

TEST_F(ColorScaleViewerTest, AnyChangeOfTheScaleDropsTheSelectionAndIsPassedOnOnce)
{
    SignalCount changes(&viewer, &ColorScaleViewer::Changed);
    clickRow(viewer, 2);
    viewer.getScale()->calcRanges(0, 50, true);
    EXPECT_EQ(viewer.selectedClase(), nullptr);
    EXPECT_TRUE(viewer.selector->isHidden());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(viewer.rowText(5), "42 - 50 ");
    viewer.addClass(); // the scale raises Changed twice for one class more
    EXPECT_EQ(viewer.getScale()->count(), 7);
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(ColorScaleViewerTest, ANewScaleKeepsTheSelectionOnlyWhereItHasThatClass)
{
    SignalCount changes(&viewer, &ColorScaleViewer::Changed);
    clickRow(viewer, 1);
    auto six = std::make_shared<ColorScale>();
    viewer.setScale(six);
    EXPECT_EQ(viewer.getScale(), six);
    EXPECT_EQ(viewer.selectedClase(), six->getClass(1));

    clickRow(viewer, 4);
    auto three = doseScale({10, 20, 30});
    viewer.setScale(three);
    EXPECT_EQ(viewer.selectedClase(), nullptr);
    EXPECT_TRUE(viewer.selector->isHidden());
    EXPECT_EQ(changes.count(), 0);

    // The old scale is no longer followed.
    six->calcRanges(0, 10, true);
    EXPECT_EQ(changes.count(), 0);
    three->setClassColor(0, 255);
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(ColorScaleViewerTest, ContextMenuOffersWhatTheScaleAllows)
{
    struct Case {
        bool allowChange;
        bool oneValue;
        bool selected;
        std::vector<bool> shown; // Add, Quit, separator, one value, colour, graded, range, copy
    };
    const Case cases[] = {
        {true, false, false, {true, true, true, false, false, true, true, true}},
        {true, false, true, {true, true, true, false, true, true, true, true}},
        {false, false, true, {false, false, false, false, true, true, false, true}},
        {false, true, true, {false, false, false, true, true, true, false, true}},
        {false, true, false, {false, false, false, false, false, true, false, true}},
    };
    for (const auto& c : cases) {
        auto scale = doseScale({10, 20});
        scale->allowChange = c.allowChange;
        scale->allowChangeOneValEvent = c.oneValue;
        viewer.setScale(scale);
        if (c.selected)
            clickRow(viewer, 1);
        else
            clickRow(viewer, 5);
        mouseUp(viewer, 20, Qt::RightButton);
        EXPECT_TRUE(viewer.mnuMenu->isVisible());
        const QAction* items[] = {viewer.mnuAdd,
                                  viewer.mnuQuit,
                                  viewer.mnuSep,
                                  viewer.mnuChangeOneValue,
                                  viewer.mnuChangeOne,
                                  viewer.mnuChangeColors,
                                  viewer.mnuChangeExtremes,
                                  viewer.mnuCopy};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(items[i]->isVisible(), c.shown[i])
                << "item " << i << " allowChange " << c.allowChange << " oneValue " << c.oneValue;
        EXPECT_EQ(viewer.mnuChangeOneValue->text(), "Cambiar Dosis");
        // The right button leaves the selection.
        EXPECT_EQ(viewer.selectedClase() != nullptr, c.selected);
        viewer.mnuMenu->hide();
    }
}

TEST_F(ColorScaleViewerTest, OnlySelectionLeavesTheRightButtonWithoutMenu)
{
    viewer.onlySelection = true;
    mouseUp(viewer, 20, Qt::RightButton);
    EXPECT_FALSE(viewer.mnuMenu->isVisible());
}

TEST_F(ColorScaleViewerTest, ChangingAColourRecoloursTheSelectedClass)
{
    ScriptedCommonDialogs dialogs;
    SignalCount changes(&viewer, &ColorScaleViewer::Changed);
    auto scale = viewer.getScale();
    const long before = scale->getClass(1)->color;

    clickRow(viewer, 1);
    dialogs.expectCancel(ScriptedCommonDialogs::Kind::Color);
    viewer.mnuChangeOne->trigger();
    EXPECT_EQ(scale->getClass(1)->color, before);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(viewer.selectedClase(), scale->getClass(1));

    dialogs.expectColor(QColor(0, 0, 255));
    viewer.mnuChangeOne->trigger();
    EXPECT_EQ(scale->getClass(1)->color, 16711680);
    EXPECT_EQ(changes.count(), 2); // the scale's Changed and the command's own
    EXPECT_EQ(viewer.selectedClase(), nullptr);
}

TEST_F(ColorScaleViewerTest, ChangingAValueRaisesTheScalesValueEventOnce)
{
    ScriptedModalForms forms;
    SignalCount changes(&viewer, &ColorScaleViewer::Changed);
    auto doses = doseScale({100, 150});
    ScaleEvents events(*doses);
    viewer.setScale(doses);
    clickRow(viewer, 0);
    forms.expectDialog<frmInput>([&](frmInput& f) {
        EXPECT_EQ(f.lblTitle->text(), "Nuevo Valor");
        EXPECT_EQ(f.windowTitle(), "Escala");
        EXPECT_EQ(f.txt->text(), "100");
        EXPECT_TRUE(f.numeric());
        EXPECT_TRUE(f.txtM->isHidden());
        f.txt->setText("120");
        f.cmdAccept->click();
    });
    viewer.mnuChangeOneValue->trigger();
    ASSERT_EQ(events.values.size(), 1u);
    EXPECT_EQ(events.values[0].index, 0);
    EXPECT_EQ(events.values[0].before, 100);
    EXPECT_EQ(events.values[0].after, 120);
    EXPECT_EQ(events.changes, 0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(doses->getClass(0)->Min, 120);
    EXPECT_EQ(viewer.selectedClase(), doses->getClass(0));
}

TEST_F(ColorScaleViewerTest, AValueAnswerThatIsCancelledOrNoNumberChangesNothing)
{
    ScriptedModalForms forms;
    auto doses = doseScale({-5, 150});
    ScaleEvents events(*doses);
    viewer.setScale(doses);
    clickRow(viewer, 0);
    forms.expectDialog<frmInput>([](frmInput& f) { f.cmdCancel->click(); });
    viewer.mnuChangeOneValue->trigger();
    // The digits-only box still lets the default "-5" be cut down to "-".
    forms.expectDialog<frmInput>([](frmInput& f) {
        EXPECT_EQ(f.txt->text(), "-5");
        f.txt->end(false);
        f.txt->backspace();
        f.cmdAccept->click();
    });
    viewer.mnuChangeOneValue->trigger();
    EXPECT_TRUE(events.values.empty());
    EXPECT_EQ(events.changes, 0);
    EXPECT_EQ(doses->getClass(0)->Min, -5);
}

TEST_F(ColorScaleViewerTest, AValueForARangeClassIsRefusedByTheScale)
{
    ScriptedModalForms forms;
    ScriptedMessageSink messages;
    auto scale = viewer.getScale();
    scale->allowChangeOneValEvent = true;
    ScaleEvents events(*scale);
    clickRow(viewer, 1);
    forms.expectDialog<frmInput>([](frmInput& f) {
        EXPECT_EQ(f.txt->text(), "16.6666666666667");
        f.txt->setText("20");
        f.cmdAccept->click();
    });
    messages.expect(MessageAnswer::Ok, "No se puede cambiar un intervalo");
    viewer.mnuChangeOneValue->trigger();
    EXPECT_TRUE(events.values.empty());
    EXPECT_EQ(events.changes, 0);
}

TEST_F(ColorScaleViewerTest, ChangingTheRangeAsksMinimumThenMaximum)
{
    ScriptedModalForms forms;
    auto scale = viewer.getScale();
    ScaleEvents events(*scale);
    const long firstColour = scale->getClass(0)->color;

    struct Step {
        const char* prompt;
        const char* defaultText;
        const char* answer; // nullptr: Cancel
    };
    struct Case {
        std::vector<Step> steps;
        double min;
        double max;
    };
    const Case cases[] = {
        {{{"Minimo", "0", nullptr}}, 0, 100},
        {{{"Minimo", "0", "10"}, {"Máximo", "100", nullptr}}, 0, 100},
        {{{"Minimo", "0", "10"}, {"Máximo", "100", "70"}}, 10, 70},
        {{{"Minimo", "10", "90"}, {"Máximo", "70", "30"}}, 90, 30}, // a reversed range is taken as it is
    };
    int expectedChanges = 0;
    for (const auto& c : cases) {
        for (const Step& step : c.steps)
            forms.expectDialog<frmInput>([step](frmInput& f) {
                EXPECT_EQ(f.lblTitle->text(), QString::fromUtf8(step.prompt));
                EXPECT_EQ(f.windowTitle(), "Escala");
                EXPECT_EQ(f.txt->text(), step.defaultText);
                EXPECT_TRUE(f.numeric());
                if (step.answer) {
                    f.txt->setText(step.answer);
                    f.cmdAccept->click();
                } else {
                    f.cmdCancel->click();
                }
            });
        viewer.mnuChangeExtremes->trigger();
        if (c.steps.size() == 2 && c.steps[1].answer)
            ++expectedChanges;
        EXPECT_EQ(scale->valueMin(), c.min);
        EXPECT_EQ(scale->valueMax(), c.max);
        EXPECT_EQ(scale->getClass(0)->Min, c.min);
        EXPECT_DOUBLE_EQ(scale->getClass(5)->max, c.max);
        EXPECT_EQ(scale->getClass(0)->color, firstColour);
        EXPECT_EQ(events.changes, expectedChanges);
    }
}

// A value typed with decimals keeps them, written with the user's mark, a
// point or a comma: the prompt lets them through and the answer is read with
// any of them.
TEST_F(ColorScaleViewerTest, TypedValuesKeepTheirDecimalsWithEitherMark)
{
    struct Case {
        const char* separator;
        const char* value;
        const char* low;
        const char* high;
        double dose, min, max;
    };
    const Case cases[] = {
        {",", "12,5", "7,5", "30.25", 12.5, 7.5, 30.25},
        {".", "12.5", "7.5", "30.25", 12.5, 7.5, 30.25},
        {",", "0.75", "0,5", "1", 0.75, 0.5, 1},
        {".", "12,5", "7,5", "30.25", 12.5, 7.5, 30.25}, // a comma in a "." locale too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.separator + std::string(" ") + c.value);
        services.fake.separator = c.separator;
        ScriptedModalForms forms;
        auto doses = doseScale({100, 150});
        viewer.setScale(doses);
        clickRow(viewer, 0);
        typePromptThrough(forms, c.value);
        viewer.mnuChangeOneValue->trigger();
        EXPECT_DOUBLE_EQ(doses->getClass(0)->Min, float(c.dose));

        auto scale = std::make_shared<ColorScale>();
        viewer.setScale(scale);
        typePromptThrough(forms, c.low);
        typePromptThrough(forms, c.high);
        viewer.mnuChangeExtremes->trigger();
        EXPECT_DOUBLE_EQ(scale->valueMin(), float(c.min));
        EXPECT_DOUBLE_EQ(scale->valueMax(), float(c.max));
    }
}

TEST_F(ColorScaleViewerTest, ARangeAnswerThatIsNoNumberChangesNothing)
{
    ScriptedModalForms forms;
    auto scale = viewer.getScale();
    scale->calcRanges(-5, 100, false);
    ScaleEvents events(*scale);
    forms.expectDialog<frmInput>([](frmInput& f) {
        f.txt->end(false);
        f.txt->backspace(); // "-5" becomes "-"
        f.cmdAccept->click();
    });
    forms.expectDialog<frmInput>([](frmInput& f) { f.cmdAccept->click(); });
    viewer.mnuChangeExtremes->trigger();
    EXPECT_EQ(scale->valueMin(), -5);
    EXPECT_EQ(events.changes, 0);
}

TEST_F(ColorScaleViewerTest, PictureHoldsEveryRowFromTheFirstWhateverTheScrolling)
{
    viewer.resize(185, 100);
    auto scale = viewer.getScale();
    scale->setClassNumberExt(20, 0, 100);
    viewer.VScroll->setValue(32767);
    QApplication::processEvents();
    const QImage image = viewer.pict();
    EXPECT_EQ(image.height(), 20 * Pitch + Top);
    EXPECT_EQ(image.width(), 185 - barWidth());
    for (int i : {0, 7, 19})
        EXPECT_EQ(MapPicture::fromQColor(image.pixelColor(16, Top + Pitch * i + 8)), scale->getClass(i)->color) << i;
    EXPECT_EQ(viewer.pic->height(), 100);

    FakeClipboard board;
    board.setText("old");
    viewer.mnuCopy->trigger();
    EXPECT_EQ(board.clears, 1);
    EXPECT_EQ(board.imagesSet, 1);
    EXPECT_EQ(board.heldImage.size(), image.size());
    EXPECT_EQ(board.heldText, "");
}

TEST_F(ColorScaleViewerTest, GradedScalePanelRegradesBetweenTheChosenColours)
{
    ScriptedCommonDialogs dialogs;
    SignalCount changes(&viewer, &ColorScaleViewer::Changed);
    auto scale = viewer.getScale();
    clickRow(viewer, 3);
    viewer.mnuChangeColors->trigger();
    EXPECT_FALSE(viewer.options->isHidden());
    EXPECT_FALSE(viewer.VScroll->isEnabled());
    EXPECT_TRUE(viewer.selector->isHidden());
    EXPECT_EQ(viewer.selectedClase(), scale->getClass(3));
    EXPECT_TRUE(viewer.Option2->isChecked());
    EXPECT_FALSE(viewer.picColor[1]->isHidden());

    viewer.Option1->click();
    EXPECT_TRUE(viewer.picColor[1]->isHidden());
    dialogs.expectColor(QColor(255, 0, 0));
    mouseUp(viewer, 5, Qt::LeftButton, viewer.picColor[0]);
    dialogs.expectCancel(ScriptedCommonDialogs::Kind::Color);
    mouseUp(viewer, 5, Qt::LeftButton, viewer.picColor[2]);
    viewer.cmdAccept->click();

    EXPECT_TRUE(viewer.options->isHidden());
    EXPECT_TRUE(viewer.VScroll->isEnabled());
    EXPECT_EQ(scale->colorMin, 255);
    EXPECT_EQ(scale->colorMid, -1);
    EXPECT_EQ(scale->colorMax, 16711680);
    EXPECT_EQ(scale->getClass(0)->color, 255);
    EXPECT_EQ(scale->getClass(5)->color, 16711680);
    EXPECT_EQ(changes.count(), 1);

    // The panel keeps its boxes and options for the next time.
    viewer.mnuChangeColors->trigger();
    EXPECT_TRUE(viewer.Option1->isChecked());
    EXPECT_TRUE(viewer.picColor[1]->isHidden());
    EXPECT_EQ(viewer.picColor[0]->palette().color(QPalette::Window), QColor(255, 0, 0));
    // Clicks on the panel do not reach the rows behind it.
    ASSERT_EQ(viewer.selectedClase(), nullptr);
    mouseUp(viewer, 40, Qt::LeftButton, viewer.options);
    mouseUp(viewer, 5, Qt::LeftButton, viewer.Label1);
    EXPECT_EQ(viewer.selectedClase(), nullptr);
    viewer.CmdCancel->click();
    EXPECT_TRUE(viewer.options->isHidden());
    EXPECT_EQ(changes.count(), 1);
}

class ColorScaleViewerFocusTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        viewer = new ColorScaleViewer;
        viewer->setMinimumSize(185, 200);
        other = new QLineEdit;
        layout->addWidget(viewer);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        QApplication::processEvents();
        viewer->pic->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(viewer->pic->hasFocus()) << "the offscreen window took no focus";
        clickRow(*viewer, 2);
    }
    void TearDown() override { frmInput::unload(); }
    QWidget window;
    ColorScaleViewer* viewer = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(ColorScaleViewerFocusTest, FocusMovingToAnotherControlDropsTheSelection)
{
    other->setFocus();
    EXPECT_EQ(viewer->selectedClase(), nullptr);
}

TEST_F(ColorScaleViewerFocusTest, WithoutClearSelectionTheSelectionStays)
{
    viewer->clearSelection = false;
    other->setFocus();
    EXPECT_EQ(viewer->selectedClase(), viewer->getScale()->getClass(2));
}

TEST_F(ColorScaleViewerFocusTest, ItsOwnMenuAndPromptKeepTheSelection)
{
    mouseUp(*viewer, 20, Qt::RightButton);
    QApplication::processEvents();
    EXPECT_TRUE(viewer->mnuMenu->isVisible());
    EXPECT_EQ(viewer->selectedClase(), viewer->getScale()->getClass(2));
    viewer->mnuMenu->hide();
    QApplication::processEvents();

    ScriptedModalForms forms;
    ScriptedMessageSink messages;
    viewer->getScale()->allowChangeOneValEvent = true;
    forms.expectDialog<frmInput>([&](frmInput& f) {
        f.activateWindow();
        f.txt->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(viewer->selectedClase(), viewer->getScale()->getClass(2));
        f.cmdAccept->click();
    });
    messages.expect(MessageAnswer::Ok, "No se puede cambiar un intervalo");
    viewer->mnuChangeOneValue->trigger();
    EXPECT_EQ(viewer->selectedClase(), viewer->getScale()->getClass(2));
}

} // namespace
