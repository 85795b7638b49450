/*
 * Drives the print preview form through its layout, dragging, status texts and page rendering. The
 * form is a single instance reached through instance() and dropped by unload(), so its window
 * size, page size and scroll positions last from one call to the next within a test. Sizes and
 * positions are in twips, while the scroll bars count steps of 100 twips. Modal dialogs are
 * answered by callbacks queued in ScriptedModalForms, which have to be registered before the call
 * that opens the dialog.
 */
#include "PrintPageFixture.h"

#include "ScriptedModalForms.h"
#include "mainwindow/PrintPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include <cstdlib>

namespace {

// Built on the FIELDORA_SOURCE_DIR macro, so the sample is found whatever directory the tests run
// from.
std::string sample(const char* name)
{
    return std::string(FIELDORA_SOURCE_DIR) + "/samples/" + name;
}

} // namespace

class FrmPrevTest : public PrintPageFixture {
protected:
    // The preview laid out in a window of the given outer width, with a page
    // that much wider (negative: narrower) and taller than its container.
    FrmPrev& laidOut(int extraWidth, int extraHeight)
    {
        FrmPrev& p = FrmPrev::instance();
        p.setWindowWidthTwips(9000);
        p.setWindowHeightTwips(9000);
        // The first pass derives the container from the window, since the page size below is
        // measured against it. The second pass then places the page and sets the bars for that
        // size.
        p.Form_Resize();
        p.setPageSize(p.containerWidth() + extraWidth, p.containerHeight() + extraHeight);
        p.Form_Resize();
        return p;
    }
};

TEST_F(FrmPrevTest, ThePageIsCentredWhenSmallerAndScrollsInStepsOf100Twips)
{
    loadedWindow();
    struct Case {
        int extra;
        bool shown;
        int maximum;
    };
    // The range is the excess divided by 100 and rounded with halves to even: 2345 gives 23, 2350
    // (23.5) gives 24 and 2250 (22.5) gives 22. A page of exactly the container's size already
    // shows the bars, with nothing to scroll.
    const Case cases[] = {
        {-1000, false, 0}, {0, true, 0}, {2345, true, 23}, {2350, true, 24}, {2250, true, 22},
    };
    for (const Case& c : cases) {
        FrmPrev& p = laidOut(c.extra, c.extra);
        EXPECT_EQ(!p.HScroll->isHidden(), c.shown) << c.extra;
        EXPECT_EQ(!p.VScroll->isHidden(), c.shown) << c.extra;
        if (c.shown) {
            EXPECT_EQ(p.HScroll->maximum(), c.maximum) << c.extra;
            EXPECT_EQ(p.VScroll->maximum(), c.maximum) << c.extra;
        } else {
            // The page is 1000 twips smaller than the container, and half of that is left free on
            // each side.
            EXPECT_FLOAT_EQ(p.pageLeft(), 500);
            EXPECT_FLOAT_EQ(p.pageTop(), 500);
        }
    }
    // The container follows the window: its margins, the scroll bars and the status bar.
    FrmPrev& p = FrmPrev::instance();
    // Still the 9000 by 9000 window of the last case: 8455 twips remain for the width and 7530 for
    // the height.
    EXPECT_EQ(p.containerWidth(), 9000 - 255 - 240 - 50);
    EXPECT_EQ(p.containerHeight(), 9000 - 255 - 480 - 315 - 420);
}

TEST_F(FrmPrevTest, AWindowSmallerThanItsMarginsIsLaidOutWithoutFailing)
{
    loadedWindow();
    FrmPrev& p = FrmPrev::instance();
    p.setPageSize(11906, 16838);
    p.setWindowWidthTwips(300);
    p.setWindowHeightTwips(450);
    p.Form_Resize();
    // With the margins of the test above, 300 - 545 gives -245 and 450 - 1470 gives -1020. The
    // form keeps these negative figures, while the widget itself stops at a width of 0.
    EXPECT_LT(p.containerWidth(), 0);
    EXPECT_LT(p.containerHeight(), 0);
    EXPECT_EQ(p.container->width(), 0);
}

TEST_F(FrmPrevTest, DraggingMovesThePageOnlyInsideItsEdgesAndTheBarsFollow)
{
    loadedWindow();
    // An excess of 3000 twips gives the bars a range of 0 to 30 and the page room to move between
    // 0 and -3000.
    FrmPrev& p = laidOut(3000, 3000);
    // The bars at 0 put the page's corner in the container's.
    p.VScroll_Scroll();
    p.HScroll_Scroll();
    ASSERT_FLOAT_EQ(p.pageTop(), 0);

    // The last two arguments are the grab point. The moves below are measured from it, so a move
    // to 1500 means 500 twips downwards.
    p.prevPicture_MouseDown(1, 0, 1000, 1000);
    EXPECT_TRUE(p.dragging);
    EXPECT_EQ(p.prevPicture->cursor().shape(), Qt::SizeAllCursor);
    // Downwards with the top at 0: refused.
    p.prevPicture_MouseMove(1, 0, 1000, 1500);
    EXPECT_FLOAT_EQ(p.pageTop(), 0);
    EXPECT_FLOAT_EQ(p.pageLeft(), 0);
    // Up and left by 650: the page follows, the bars show 6 (6.5 to even) and
    // do not move the page a second time.
    p.prevPicture_MouseMove(1, 0, 350, 350);
    // 350 - 1000 is -650. Had the bars moved the page in their turn, it would stand at -600, six
    // whole steps.
    EXPECT_FLOAT_EQ(p.pageTop(), -650);
    EXPECT_FLOAT_EQ(p.pageLeft(), -650);
    EXPECT_EQ(p.VScroll->value(), 6);
    EXPECT_EQ(p.HScroll->value(), 6);
    // Beyond the bottom edge: the page stays where it was.
    p.prevPicture_MouseMove(1, 0, 1000, -2000);
    EXPECT_FLOAT_EQ(p.pageTop(), -650);
    p.prevPicture_MouseUp(1, 0, 0, 0);
    EXPECT_FALSE(p.dragging);
    EXPECT_EQ(p.prevPicture->cursor().shape(), Qt::ArrowCursor);

    // Out of a drag the bars move the page by 100 twips a step.
    p.VScroll->setValue(20);
    EXPECT_FLOAT_EQ(p.pageTop(), -2000);
    p.HScroll->setValue(3);
    EXPECT_FLOAT_EQ(p.pageLeft(), -300);
}

TEST_F(FrmPrevTest, StatusNamesThePrinterAndInSpanishItsSheet)
{
    FrmMap& w = loadedWindow();
    usePrinter(w);
    FrmPrev& p = FrmPrev::instance();
    p.Form_Resize();
    EXPECT_EQ(p.statusPanel(1), w.printer->printerName());
    EXPECT_EQ(p.statusPanel(2), QStringLiteral("Hoja: A4, 210 x 297 mm "));
    // The instance is dropped before the language changes, so the English half works on a newly
    // built form and not on one already filled with Spanish texts.
    FrmPrev::unload();

    StringTable::g_langOffset = 600;
    FrmPrev& english = FrmPrev::instance();
    english.Form_Resize();
    EXPECT_EQ(english.statusPanel(2), QString());
    EXPECT_EQ(english.Label1->text(), QStringLiteral("Preliminary Printing"));
}

TEST_F(FrmPrevTest, PaperNamesKeepTheirTrailingBlanksAndUnknownCodesHaveNone)
{
    struct Case {
        int code;
        const char* name;
    };
    // The codes without a name are taken from the edges of the table: 0 lies just before the
    // first, 42 just after 41, and 255 just before 256. The names hold non-ASCII letters, hence
    // fromUtf8().
    const Case cases[] = {
        {1, "Carta, 216 x 279 mm"},
        {9, "A4, 210 x 297 mm "},
        {19, "Sobre Nº 9, 98 x 225 mm"},
        {38, "Sobre, 6 3/4 (92 x165 mm)."},
        {41, "Continuo alemán oficio, 216 x 330 mm"},
        {256, "Definido por el usuario"},
        {0, ""},
        {42, ""},
        {255, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrmPrev::paperSizeName(c.code), QString::fromUtf8(c.name)) << c.code;
}

TEST_F(FrmPrevTest, PreviewShowsTheRenderedPageModalAndStartsAfreshNextTime)
{
    FrmMap& w = loadedWindow();
    usePrinter(w);
    w.loadFile(sample("seeding.rpt"), true, true, true);
    ScriptedModalForms forms;
    // The checks sit in a callback, and one that never ran would fail nothing by itself. The flag,
    // tested after preview() returns, proves that the dialog came up.
    bool checked = false;
    forms.expectDialog<FrmPrev>([&](FrmPrev& p) {
        checked = true;
        EXPECT_TRUE(p.isModal());
        EXPECT_EQ(p.parentWidget(), &w);
        EXPECT_TRUE(p.cmdOptions->isHidden());
        EXPECT_EQ(p.Label1->text(), QStringLiteral("Impresión Preliminar"));
        EXPECT_EQ(p.pageWidth(), FrmPrev::printerPageWidth(*w.printer));
        // Wider than the page by 1000 twips: the page is centred, no horizontal bar.
        EXPECT_EQ(p.windowWidthTwips(), p.pageWidth() + 1000);
        EXPECT_TRUE(p.HScroll->isHidden());
        EXPECT_FALSE(p.VScroll->isHidden());
        // Samples every third pixel in both directions, about one in nine, and counts those that
        // are not pure white. The threshold only tells a drawn page from a blank one; it does not
        // check what is drawn.
        int inked = 0;
        const QImage& page = p.pageImage();
        for (int y = 0; y < page.height(); y += 3)
            for (int x = 0; x < page.width(); x += 3)
                inked += page.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_GT(inked, 500);
        // FIELDORA_PAGE_IMAGE=file.png keeps a picture of the window for a look.
        if (const char* out = std::getenv("FIELDORA_PAGE_IMAGE"))
            p.grab().save(QString::fromLocal8Bit(out).replace(QStringLiteral(".png"), QStringLiteral("-preview.png")));
        // Ends the modal dialog, without which preview() would not return.
        p.reject();
    });
    PrintPage::preview(&w);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(FrmPrev::isLoaded());
}

TEST_F(FrmPrevTest, OptionsRenderThePageAgainWithWhatTheDialogStored)
{
    FrmMap& w = loadedWindow();
    QPrinter& printer = usePrinter(w);
    FrmPrev& p = FrmPrev::instance();
    ScriptedModalForms forms;
    // Queued before cmdOptions_Click(), which opens the options dialog and comes back once the
    // script has accepted it.
    forms.expectDialog<FrmPrintCfg>([](FrmPrintCfg& d) {
        d.chkBorder->click();
        d.cmdAccept->click();
    });
    p.cmdOptions_Click();
    EXPECT_FALSE(FrmPrintCfg::isLoaded());
    EXPECT_TRUE(PrintSettings::printBorder);
    const float SH = float(FrmPrev::printerPageHeight(printer));
    bool frame = false;
    // Looks through the recorded drawing calls for a line that starts at 180, 180 and ends 180
    // above the page's bottom. This tests the geometry apart from the pixels.
    for (const PrintSurface::Drawn& d : p.pageRecord())
        frame = frame || (d.kind == PrintSurface::Drawn::Line && d.x1 == 180 && d.y1 == 180 && d.y2 == SH - 180);
    EXPECT_TRUE(frame);
    // The same line in the rendered image: at 15 twips a pixel, 180 falls in column 12. Row 100,
    // at 1500 twips, lies well below the line's upper end.
    EXPECT_EQ(p.pageImage().pixel(12, 100), qRgb(0, 0, 0));
}
