/*
 * Tests the map picture by drawing on small images and reading single pixels or pixel counts back.
 * A helper starts each picture with a white ground, black lines and red solid fills, so a test
 * sets just the state it is about. Besides shapes, lines, text, loaded pictures and saved bitmaps,
 * the tests cover coordinates far beyond the image and the installing of a picture as the shared
 * map canvas. The last part draws the same polygons on two pictures, one with shape stamps
 * switched off, and demands equal pixels after each polygon.
 */
#include "platform/MapPicture.h"
#include "MissingServices.h"

#include "support/FileSizeLimit.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Colours are numbers with red in the lowest byte, then green, then blue, so 255 is red and
// 0xFF0000 is blue.
constexpr long White = 0xFFFFFF;
constexpr long Black = 0;
constexpr long Red = 255;
constexpr long Green = 0x00FF00;
constexpr long Blue = 0xFF0000;

// Converts the pixel back to the number form, so it can be compared directly with the constants
// above. The position must lie inside the image.
long at(MapPicture& picture, int x, int y)
{
    return MapPicture::fromQColor(picture.image().pixelColor(x, y));
}

// A picture of the given size cleared to white, drawing black lines and red
// solid fills at pen width 1.
struct Picture {
    // The back colour has to be set before clear, which paints with it. Tests that want another
    // ground set the colour and clear again.
    explicit Picture(int w = 40, int h = 40) : map(w, h)
    {
        map.setBackColor(White);
        map.clear();
        map.setForeColor(Black);
        map.setFillColor(Red);
        map.setFillStyle(FillStyle::Solid);
    }
    // Both corners are included: 6 to 33 in each direction looks at 28 x 28 pixels. The range must
    // stay inside the image.
    long count(long color, int x0, int y0, int x1, int y1)
    {
        long n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += at(map, x, y) == color;
        return n;
    }
    MapPicture map;
};

// The corners run clockwise on the screen from the top left, and the first is not repeated at the
// end, so closing the ring is left to the picture.
std::vector<CanvasPoint> square(long left, long top, long right, long bottom)
{
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

} // namespace

TEST(MapPictureTest, ColoursArriveAsWindowsValues)
{
    struct Case {
        long value;
        int r, g, b;
    };
    // The last value has three different bytes, which shows up any swap: 0x408020 is red 0x20,
    // green 0x80 and blue 0x40.
    const Case cases[] = {{255, 255, 0, 0}, {65280, 0, 255, 0}, {16711680, 0, 0, 255}, {0x408020, 0x20, 0x80, 0x40}};
    for (const auto& c : cases) {
        EXPECT_EQ(MapPicture::toQColor(c.value), QColor(c.r, c.g, c.b)) << c.value;
        EXPECT_EQ(MapPicture::fromQColor(QColor(c.r, c.g, c.b)), c.value) << c.value;
    }
    Picture p;
    p.map.setForeColor(255);
    p.map.setPixel(3, 4);
    EXPECT_EQ(p.map.image().pixelColor(3, 4), QColor(Qt::red));
}

TEST(MapPictureTest, PolygonFillsInsideOutlinesInForeColourAndLeavesOutside)
{
    Picture p;
    const auto ring = square(5, 5, 30, 30);
    p.map.polygon(ring);
    // The ring's left side is x = 5, so (5, 15) lies on the outline and (15, 15) in the fill,
    // while x = 2 and x = 35 are outside.
    EXPECT_EQ(at(p.map, 15, 15), Red);
    EXPECT_EQ(at(p.map, 5, 15), Black);
    EXPECT_EQ(at(p.map, 35, 35), White);
    EXPECT_EQ(at(p.map, 2, 15), White);
}

TEST(MapPictureTest, TransparentFillDrawsOnlyTheOutline)
{
    Picture p;
    p.map.setFillStyle(FillStyle::Transparent);
    p.map.polygon(square(5, 5, 30, 30));
    EXPECT_EQ(at(p.map, 15, 15), White);
    EXPECT_EQ(at(p.map, 5, 15), Black);
}

TEST(MapPictureTest, CrossHatchLeavesWhatLayUnderBetweenItsLines)
{
    Picture p;
    p.map.setBackColor(Green);
    p.map.clear();
    p.map.setFillStyle(FillStyle::Cross);
    p.map.setFillColor(Blue);
    p.map.polygon(square(2, 2, 37, 37));
    // The counted area starts four pixels inside the ring, which keeps the black outline out of
    // both counts.
    const long hatched = p.count(Blue, 6, 6, 33, 33);
    const long between = p.count(Green, 6, 6, 33, 33);
    EXPECT_GT(hatched, 0);
    EXPECT_GT(between, hatched);
    // The two counts must add up to the whole area of 784 pixels, so no third colour may appear. A
    // hatch that filled its gaps with white would fail here, because the ground is green.
    EXPECT_EQ(hatched + between, 28 * 28);
}

// Whether the outer ring lies on the picture or reaches far beyond it, the
// inner ring stays open.
TEST(MapPictureTest, TwoRingPolygonCutsAnEvenOddHole)
{
    for (const long reach : {5L, 1000000000L}) {
        SCOPED_TRACE(reach);
        Picture p;
        p.map.setBackColor(Green);
        p.map.clear();
        p.map.setFillColor(Blue);
        // With the outline in the fill colour, pixels on the outer ring's border count as filled.
        p.map.setForeColor(Blue);
        std::vector<CanvasPoint> points = reach == 5 ? square(5, 5, 35, 35) : square(-reach, -reach, reach, reach);
        const auto hole = square(15, 15, 25, 25);
        points.insert(points.end(), hole.begin(), hole.end());
        // The counts cut the single list of points into rings: the first four points are the outer
        // square, the next four the hole.
        const std::vector<long> counts{4, 4};
        p.map.polyPolygon(points, counts);
        EXPECT_EQ(at(p.map, 10, 10), Blue);
        EXPECT_EQ(at(p.map, 30, 20), Blue);
        // Columns and rows 17 to 23 lie two pixels inside the hole's corners at 15 and 25, clear
        // of its blue outline.
        EXPECT_EQ(p.count(Green, 17, 17, 23, 23), 7 * 7);
        if (reach == 5) {
            EXPECT_EQ(at(p.map, 38, 38), Green);
        } else {
            // The outer ring's sides are far off the image here, so the fill must reach its edges:
            // rows 0 to 12 above the hole, and columns 28 to 39 to the right of it.
            EXPECT_EQ(p.count(Blue, 0, 0, 39, 12), 40 * 13);
            EXPECT_EQ(p.count(Blue, 28, 0, 39, 39), 12 * 40);
        }
    }
}

TEST(MapPictureTest, RingCountsBeyondThePointsAreNotRead)
{
    Picture p;
    const auto points = square(5, 5, 30, 30);
    // The first ring uses up the four points there are, so the second count asks for 1000 points
    // where none remain. The first ring must still be drawn.
    const std::vector<long> counts{4, 1000};
    p.map.polyPolygon(points, counts);
    EXPECT_EQ(at(p.map, 15, 15), Red);
}

TEST(MapPictureTest, DottedLineLeavesGapsWhereSolidLineDoesNot)
{
    struct Case {
        DrawStyle style;
        long width;
        bool gaps;
    };
    // A dotted pen leaves gaps at width 1 alone: at width 2 the line comes out solid in spite of
    // the style.
    const Case cases[] = {{DrawStyle::Solid, 1, false}, {DrawStyle::Dotted, 1, true}, {DrawStyle::Dotted, 2, false}};
    for (const auto& c : cases) {
        Picture p;
        p.map.setDrawStyle(c.style);
        p.map.setDrawWidth(c.width);
        p.map.line(2, 10, 38, 10);
        // Columns 4 to 35 are 32 pixels, well inside the line from 2 to 38, so its ends cannot be
        // taken for gaps. Fewer than 32 black pixels means there are gaps.
        const long drawn = p.count(Black, 4, 10, 35, 10);
        EXPECT_GT(drawn, 0) << int(c.style) << " " << c.width;
        EXPECT_EQ(drawn < 32, c.gaps) << int(c.style) << " " << c.width;
    }
}

TEST(MapPictureTest, PenWidthWidensLines)
{
    struct Case {
        long width;
        bool besideDrawn;
    };
    // Width 3 covers rows 19 to 21 around the line at row 20. Row 23 stays white for both widths.
    const Case cases[] = {{1, false}, {3, true}};
    for (const auto& c : cases) {
        Picture p;
        p.map.setDrawWidth(c.width);
        p.map.line(5, 20, 35, 20);
        EXPECT_EQ(at(p.map, 20, 20), Black) << c.width;
        EXPECT_EQ(at(p.map, 20, 19) == Black, c.besideDrawn) << c.width;
        EXPECT_EQ(at(p.map, 20, 21) == Black, c.besideDrawn) << c.width;
        EXPECT_EQ(at(p.map, 20, 23), White) << c.width;
    }
}

TEST(MapPictureTest, ThinLineLeavesOutItsEndPixel)
{
    Picture p;
    // The line colours x = 5 to 9. The pixel at its end point, 10, is left to whatever is drawn
    // from there.
    p.map.line(5, 5, 10, 5);
    EXPECT_EQ(at(p.map, 5, 5), Black);
    EXPECT_EQ(at(p.map, 9, 5), Black);
    EXPECT_EQ(at(p.map, 10, 5), White);
}

TEST(MapPictureTest, RectangleStopsShortOfRightAndBottom)
{
    Picture p;
    // The shape covers 10 to 19 both ways, outline included, so the black pixel at (19, 19) is its
    // lower right corner.
    p.map.rectangle(10, 10, 20, 20);
    EXPECT_EQ(at(p.map, 10, 10), Black);
    EXPECT_EQ(at(p.map, 19, 19), Black);
    EXPECT_EQ(at(p.map, 15, 15), Red);
    EXPECT_EQ(at(p.map, 20, 15), White);
    EXPECT_EQ(at(p.map, 15, 20), White);
}

TEST(MapPictureTest, EllipseIsADiscWithARim)
{
    Picture p;
    p.map.setFillColor(Blue);
    p.map.setForeColor(White);
    p.map.setBackColor(Black);
    p.map.clear();
    p.map.ellipse(15, 15, 25, 25);
    EXPECT_EQ(at(p.map, 20, 20), Blue);
    // The box runs from 15 to 25 with its centre at 20. (15, 20) is the leftmost point of the rim,
    // while the box's own corner (15, 15) lies outside the curve and keeps the ground colour.
    EXPECT_EQ(at(p.map, 15, 20), White);
    EXPECT_EQ(at(p.map, 15, 15), Black);
    EXPECT_EQ(at(p.map, 27, 20), Black);
}

TEST(MapPictureTest, EllipseFarLargerThanThePictureCoversIt)
{
    Picture p;
    // The rim is a billion pixels away, so what shows is fill; the fore colour matches it, and one
    // count can cover the whole image.
    p.map.setForeColor(Red);
    p.map.ellipse(-1000000000, -1000000000, 1000000000, 1000000000);
    EXPECT_EQ(p.count(Red, 0, 0, 39, 39), 40 * 40);
    Picture q;
    // This box ends far to the upper left and must leave no mark. Cut to 32 bits, -3000000000
    // would become 1294967296, and a box from there to -1000000000 would lie across the picture.
    q.map.ellipse(-3000000000L, -3000000000L, -1000000000, -1000000000);
    EXPECT_EQ(q.count(White, 0, 0, 39, 39), 40 * 40);
}

TEST(MapPictureTest, ClearPaintsTheBackColourAndResetsThePrintPosition)
{
    Picture p;
    p.map.polygon(square(0, 0, 39, 39));
    // The print position is moved away from 0 first; otherwise the checks below would pass even if
    // clear left it alone.
    p.map.setCurrentX(12);
    p.map.setCurrentY(7);
    p.map.setBackColor(Green);
    p.map.clear();
    EXPECT_EQ(p.count(Green, 0, 0, 39, 39), 40 * 40);
    EXPECT_EQ(p.map.currentX(), 0);
    EXPECT_EQ(p.map.currentY(), 0);
}

TEST(MapPictureTest, FarAwayEndsStillDrawTheVisiblePart)
{
    Picture p;
    // The visible part must keep the slope of the full line: it passes through (25, 25) and (38,
    // 38) and leaves the neighbour (25, 24) white. Moving the far end to the nearest edge without
    // care would bend it.
    p.map.line(20, 20, 1000000000, 1000000000);
    EXPECT_EQ(at(p.map, 25, 25), Black);
    EXPECT_EQ(at(p.map, 38, 38), Black);
    EXPECT_EQ(at(p.map, 25, 24), White);
    p.map.line(-1000000000, 10, 1000000000, 10);
    EXPECT_EQ(p.count(Black, 0, 10, 39, 10), 40);
    // This line points at (0, 0) but ends 999999000 pixels before it in each direction. Clipping
    // that treated it as endless would colour that corner.
    p.map.line(-1000000000, -1000000000, -999999000, -999999000);
    EXPECT_EQ(at(p.map, 0, 0), White);
}

TEST(MapPictureTest, PolygonWithAFarVertexFillsWhatLiesOnThePicture)
{
    Picture p;
    p.map.setForeColor(Red);
    // The long side is where x + y = 2000000000, so the whole image lies inside the triangle. Its
    // short sides run along the image's top and left edges in the same red as the fill.
    const std::vector<CanvasPoint> triangle{{0, 0}, {2000000000, 0}, {0, 2000000000}};
    p.map.polygon(triangle);
    EXPECT_EQ(p.count(Red, 1, 1, 38, 38), 38 * 38);
    Picture q;
    // This triangle lies wholly to the left of and above the picture, so nothing may be painted.
    const std::vector<CanvasPoint> offPicture{{-3000000000L, -5}, {-2000000000L, -5}, {-2000000000L, -900}};
    q.map.polygon(offPicture);
    EXPECT_EQ(q.count(White, 0, 0, 39, 39), 40 * 40);
}

TEST(MapPictureTest, PictureIsStretchedAndMirroredByNegativeSizes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage source(2, 2, QImage::Format_RGB32);
    source.setPixelColor(0, 0, Qt::red);   // top-left
    source.setPixelColor(1, 0, Qt::blue);  // top-right
    source.setPixelColor(0, 1, Qt::green); // bottom-left
    source.setPixelColor(1, 1, Qt::black); // bottom-right
    const QString path = dir.filePath("corners.png");
    ASSERT_TRUE(source.save(path));

    struct Case {
        long x, y, w, h;
        long topLeft, topRight, bottomLeft;
    };
    // Each case spans 10 to 30 in both directions: a start at 30 with size -20 reaches back to 10.
    // Every source pixel becomes a block of about 10 x 10, so samples at 12 and 27 fall well
    // inside the blocks.
    const Case cases[] = {
        {10, 10, 20, 20, Red, Blue, Green},
        {30, 10, -20, 20, Blue, Red, Black},  // mirrored left to right
        {10, 30, 20, -20, Green, Black, Red}, // upside down
    };
    for (const auto& c : cases) {
        Picture p;
        const CanvasPicturePtr picture = p.map.loadPicture(path.toStdString());
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->width(), 2);
        p.map.drawPicture(picture, c.x, c.y, c.w, c.h);
        EXPECT_EQ(at(p.map, 12, 12), c.topLeft) << c.w << "x" << c.h;
        EXPECT_EQ(at(p.map, 27, 12), c.topRight) << c.w << "x" << c.h;
        EXPECT_EQ(at(p.map, 12, 27), c.bottomLeft) << c.w << "x" << c.h;
        EXPECT_EQ(at(p.map, 5, 5), White);
        EXPECT_EQ(at(p.map, 32, 32), White);
    }

    // Centred 100 pixels right of and below the picture's corner: the picture
    // shows a small part of the top-left quarter.
    Picture huge;
    // Half of 2000000200 is 1000000100, and added to -1000000000 that puts the centre at 100. The
    // image ends at 39, so it shows just the red top-left source pixel.
    huge.map.drawPicture(huge.map.loadPicture(path.toStdString()), -1000000000, -1000000000, 2000000200, 2000000200);
    EXPECT_EQ(huge.count(Red, 0, 0, 39, 39), 40 * 40);
}

TEST(MapPictureTest, LoadingAFileThatIsNoPictureGivesNothing)
{
    QTemporaryDir dir;
    // The name ends in .png but the content is text, so the extension alone must not be enough to
    // give a picture.
    QFile text(dir.filePath("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    Picture p;
    EXPECT_EQ(p.map.loadPicture(text.fileName().toStdString()), nullptr);
    EXPECT_EQ(p.map.loadPicture(dir.filePath("missing.png").toStdString()), nullptr);
}

TEST(MapPictureTest, TextAdvancesThePrintPositionLikeAPictureBox)
{
    Picture p(200, 60);
    const long width = p.map.textWidth("12");
    const long height = p.map.textHeight("12");
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    // A carriage return with a line feed counts as one line break. Counted separately they would
    // make three lines.
    EXPECT_EQ(p.map.textHeight("a\r\nb"), 2 * height);

    p.map.setCurrentX(20);
    p.map.setCurrentY(5);
    // With false the position stays on the line and moves right by the measured width. The call
    // further down leaves the argument out and ends the line: x goes to 0, not back to 20, and y
    // moves down one text height.
    p.map.printText("12", false);
    EXPECT_EQ(p.map.currentX(), 20 + width);
    EXPECT_EQ(p.map.currentY(), 5);
    p.map.printText("12");
    EXPECT_EQ(p.map.currentX(), 0);
    EXPECT_EQ(p.map.currentY(), 5 + height);
    EXPECT_GT(p.count(Black, 20, 5, 20 + 2 * width, 5 + height), 0);
    EXPECT_EQ(p.count(Black, 0, 0, 19, 59), 0);
    EXPECT_EQ(p.count(Black, 0, 0, 199, 4), 0); // the top edge of the text is at the print position

    p.map.setFontBold(true);
    EXPECT_GE(p.map.textWidth("Scale 250m"), p.map.textWidth("Scale") + 1);
}

TEST(MapPictureTest, CentredTextStandsAroundThePrintPosition)
{
    struct Case {
        TextAlign align;
        int firstColumn, lastColumn;
    };
    Picture probe(200, 40);
    // The width is measured on a picture with the same font settings as the ones drawn below, so
    // the limits do not depend on the fonts of the machine.
    const int width = static_cast<int>(probe.map.textWidth("250m"));
    // The centred range allows one more pixel on each side, since halving rounds down: a width of
    // 25 gives 100 - 12 - 1 = 87 to 100 + 12 + 1 = 113.
    const Case cases[] = {{TextAlign::Left, 100, 100 + width},
                          {TextAlign::Center, 100 - width / 2 - 1, 100 + width / 2 + 1}};
    for (const auto& c : cases) {
        Picture p(200, 40);
        p.map.setTextAlign(c.align);
        p.map.setCurrentX(100);
        p.map.setCurrentY(10);
        p.map.printText("250m");
        // Both start outside the image, so the first column holding black replaces them; after
        // that first stays and last moves on.
        int first = 200, last = -1;
        for (int x = 0; x < 200; ++x)
            if (p.count(Black, x, 0, x, 39) > 0) {
                first = std::min(first, x);
                last = x;
            }
        EXPECT_GE(first, c.firstColumn) << int(c.align);
        EXPECT_LE(last, c.lastColumn) << int(c.align);
        if (c.align == TextAlign::Center) {
            // Text that starts left of the print position tells centring from left alignment.
            EXPECT_LT(first, 100);
        }
    }
}

TEST(MapPictureTest, ResizeKeepsStateAndTheTopLeftOfTheImage)
{
    Picture p;
    p.map.setForeColor(Blue);
    p.map.setDrawWidth(2);
    p.map.rectangle(0, 0, 10, 10);
    // The picture gets wider and lower at once. The rectangle near the top left survives, and the
    // new columns from 40 on are white, like the back colour.
    p.map.resize(60, 30);
    EXPECT_EQ(p.map.scaleWidth(), 60);
    EXPECT_EQ(p.map.scaleHeight(), 30);
    EXPECT_EQ(p.map.foreColor(), Blue);
    EXPECT_EQ(p.map.drawWidth(), 2);
    EXPECT_EQ(at(p.map, 5, 5), Red);
    EXPECT_EQ(at(p.map, 55, 5), White);
}

TEST(MapPictureTest, SavedBitmapReadsBackWithTheSamePixels)
{
    QTemporaryDir dir;
    Picture p;
    p.map.polygon(square(5, 5, 30, 30));
    const QString path = dir.filePath("map.bmp");
    QString error;
    ASSERT_TRUE(p.map.saveBitmap(path, &error)) << error.toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The two letters open every bitmap file of this kind, so this shows the format really
    // written, whatever the file is called.
    EXPECT_EQ(file.read(2), QByteArray("BM"));
    file.close();
    QImage back(path, "BMP");
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(40, 40));
    // One point each from the fill, the outline and the ground, compared with the picture still in
    // memory.
    for (const QPoint pt : {QPoint(15, 15), QPoint(5, 15), QPoint(35, 35)})
        EXPECT_EQ(MapPicture::fromQColor(back.pixelColor(pt)), at(p.map, pt.x(), pt.y())) << pt.x() << "," << pt.y();
}

TEST(MapPictureTest, FailedBitmapSaveIsReportedAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    Picture p;
    QString error;
    // The folder does not exist, so the file cannot be created, and the reason must arrive in the
    // error text.
    EXPECT_FALSE(p.map.saveBitmap(dir.filePath("no-such-folder/map.bmp"), &error));
    EXPECT_FALSE(error.isEmpty());

    // A picture of size 0 writes nothing over a good file.
    const QString path = dir.filePath("good.bmp");
    ASSERT_TRUE(p.map.saveBitmap(path));
    const qint64 size = QFile(path).size();
    MapPicture empty(0, 0);
    EXPECT_FALSE(empty.saveBitmap(path, &error));
    EXPECT_EQ(QFile(path).size(), size);
}

TEST(MapPictureTest, ABitmapOnAFullDiskSaysWhatTheSystemSaid)
{
    QTemporaryDir dir;
    Picture p;
    const QString path = dir.filePath("map.bmp");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the bitmap of yesterday");
    old.close();
    QString error;
    {
        // A 40 x 40 bitmap needs more than 100 bytes, so the save cannot finish under the limit.
        // The block ends before the old file is read back and the folder is listed.
        const FileSizeLimit::Scope fullDisk(100);
        EXPECT_FALSE(p.map.saveBitmap(path, &error));
    }
    // In the window's words, not the system's.
    EXPECT_EQ(error.toStdString(), "el archivo es demasiado grande");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the bitmap of yesterday"));
    // The old bitmap must be the sole name in the folder: a partly written file left beside it
    // would fail here.
    EXPECT_EQ(FileSizeLimit::namesIn(dir.path().toStdString()), std::vector<std::string>{"map.bmp"});
}

TEST(MapPictureTest, InstalledPictureIsTheModelsMapPicture)
{
    // With none installed, what a release build does.
    ScopedMissingServices missing;
    EXPECT_EQ(mapCanvas().scaleHeight(), 0);
    mapCanvas().polygon(square(1, 1, 5, 5)); // nothing installed: draws nowhere
    Picture p(30, 20);
    // The canvas is installed by address, so p has to stay alive until setMapCanvas(nullptr) takes
    // it out again.
    setMapCanvas(&p.map);
    EXPECT_EQ(mapCanvas().scaleHeight(), 20);
    int refreshed = 0;
    p.map.setRefreshHandler([&] { ++refreshed; });
    mapCanvas().refresh();
    EXPECT_EQ(refreshed, 1);
    setMapCanvas(nullptr);
    EXPECT_EQ(mapCanvas().scaleWidth(), 0);
    // Three calls find no picture installed: scaleHeight and polygon before the install, and
    // scaleWidth after the removal. The calls in between reach p and are not counted.
    EXPECT_EQ(missing.used.size(), 3u);
}

namespace {

// Two pictures drawn alike, one painting every polygon with the painter.
struct PainterAndStamps {
    PainterAndStamps(int w, int h) : stamped(w, h), painted(w, h) { painted.map.setShapeStamps(false); }
    // Runs f twice, first on the stamped picture and then on the painted one. Random values must
    // be drawn before the call: drawn inside f, they would differ between the two pictures.
    void each(auto&& f)
    {
        f(stamped.map);
        f(painted.map);
    }
    // Empty text when both pictures hold the same pixels.
    std::string difference()
    {
        const QImage& a = stamped.map.image();
        const QImage& b = painted.map.image();
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) {
                    std::ostringstream text;
                    text << "pixel " << x << "," << y << std::hex << " stamped " << a.pixel(x, y) << " painted "
                         << b.pixel(x, y);
                    return text.str();
                }
        return {};
    }
    Picture stamped;
    Picture painted;
};

std::string describe(const std::vector<CanvasPoint>& points, FillStyle style)
{
    std::ostringstream text;
    text << (style == FillStyle::Solid ? "solid" : style == FillStyle::Transparent ? "outline" : "cross");
    for (const CanvasPoint& c : points)
        text << " (" << c.x << "," << c.y << ")";
    return text.str();
}

} // namespace

TEST(MapPictureTest, StampedPolygonsMatchThePainterOnEveryTinyShape)
{
    // Every polygon of two to four corners on a 3 x 3 grid of pixels: convex,
    // crossed, both windings, repeated and collinear corners; each placed
    // twice, at positions that reach the picture's edges and beyond, with the
    // outline in its own colour or in the fill colour.
    constexpr int W = 24, H = 20;
    PainterAndStamps p(W, H);
    long compared = 0;
    std::mt19937 random(7);
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t corners = 2; corners <= 4; ++corners) {
            // There are 9 places for each corner, so 2, 3 and 4 corners give 81, 729 and 6561
            // polygons.
            long total = 1;
            for (std::size_t k = 0; k < corners; ++k)
                total *= 9;
            for (long code = 0; code < total; ++code) {
                std::vector<CanvasPoint> points;
                // The offsets run from -4 to 25 across and from -4 to 21 down, so some shapes are
                // cut by an edge and some miss the 24 x 20 picture altogether.
                const long dx = static_cast<long>(random() % (W + 6)) - 4;
                const long dy = static_cast<long>(random() % (H + 6)) - 4;
                // The code is read as a number in base 9, one digit per corner: the remainder by 3
                // is the column, the quotient the row. With two corners, code 14 gives digit 5,
                // place (2, 1), and then digit 1, place (1, 0).
                for (long c = code, k = 0; k < static_cast<long>(corners); ++k, c /= 9)
                    points.push_back({dx + c % 9 % 3, dy + c % 9 / 3});
                // The style follows from the code, so a polygon has the same style in both passes;
                // what may change is its position and its outline colour.
                const FillStyle style = code % 2 == 0 ? FillStyle::Solid : FillStyle::Transparent;
                const long fore = random() % 3 == 0 ? Red : Blue;
                p.each([&](MapPicture& map) {
                    // Clearing before each polygon keeps earlier shapes from hiding a difference
                    // or being blamed for one.
                    map.clear();
                    map.setFillStyle(style);
                    map.setForeColor(fore);
                    map.polygon(points);
                });
                const std::string difference = p.difference();
                ASSERT_EQ(difference, "") << describe(points, style);
                ++compared;
            }
        }
    // The total of 14742 proves that the loops really went through every polygon.
    EXPECT_EQ(compared, 2 * (81 + 729 + 6561));
}

TEST(MapPictureTest, StampedPolygonsMatchThePainterOnRandomShapes)
{
    // Random polygons of two to six corners up to 40 pixels across, anywhere
    // on and around the picture, drawn over one another in changing states;
    // the pictures are compared after every polygon.
    constexpr int W = 64, H = 48;
    PainterAndStamps p(W, H);
    std::mt19937 random(11);
    auto below = [&](long n) { return static_cast<long>(random() % static_cast<unsigned long>(n)); };
    for (int k = 0; k < 6000; ++k) {
        const std::size_t corners = 2 + static_cast<std::size_t>(below(5));
        // A quarter of the polygons reach up to 40 pixels; the rest are split evenly between 12
        // and 4.
        const long reach = below(4) == 0 ? 40 : below(2) == 0 ? 12 : 4;
        const long x0 = below(W + 20) - 10, y0 = below(H + 20) - 10;
        std::vector<CanvasPoint> points;
        for (std::size_t c = 0; c < corners; ++c)
            points.push_back({x0 + below(reach + 1), y0 + below(reach + 1)});
        // Solid is listed twice, so that half of the polygons on average are solid and a quarter
        // each outlined or hatched.
        const FillStyle styles[] = {FillStyle::Solid, FillStyle::Solid, FillStyle::Transparent, FillStyle::Cross};
        const FillStyle style = styles[below(4)];
        const long fill = below(0x1000000);
        const long fore = below(2) == 0 ? fill : below(0x1000000);
        // Mostly width 1, with one in eight at width 2 and about one in nine at width 0.
        const long width = below(8) == 0 ? 2 : below(8) == 0 ? 0 : 1;
        const DrawStyle line = below(8) == 0 ? DrawStyle::Dotted : DrawStyle::Solid;
        // Between these clears up to 500 polygons lie over one another, so fills and hatches also
        // meet pixels already painted.
        if (k % 500 == 0)
            p.each([](MapPicture& map) { map.clear(); });
        p.each([&](MapPicture& map) {
            map.setFillStyle(style);
            map.setFillColor(fill);
            map.setForeColor(fore);
            map.setDrawWidth(width);
            map.setDrawStyle(line);
            map.polygon(points);
        });
        const std::string difference = p.difference();
        // Stops at the first mismatch, as a wrong pixel would stay in the picture and be reported
        // again for later polygons.
        ASSERT_EQ(difference, "") << "polygon " << k << ": " << describe(points, style) << " width " << width;
    }
}
