/*
 * Checks that a batch of drawing commands painted in several bands gives the same pixels as the
 * batch painted call by call. A seeded generator builds the batch, one helper paints it on a fresh
 * white picture, and another counts the pixels in which two results differ. For each case the
 * picture painted with one band is the reference, and the same batch, pen, fill and stamp setting
 * are used again for larger numbers of bands. The thread count of the worker pool is set before
 * the first picture is painted.
 */
#include "platform/MapPicture.h"

#include "model/WorkerPool.h"

#include <QImage>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr long White = 0xFFFFFF;

// Shapes of every kind a batch carries, in a picture of width x height:
// small pieces all over it (many on the band edges), pieces that reach over
// the picture's edge, shapes taller than several bands, shapes with corners
// far away, and dotted lines short, long and slanted.
std::vector<CanvasCommand> mixedBatch(long width, long height, unsigned seed, std::size_t count)
{
    std::mt19937 random(seed);
    const auto within = [&](long low, long high) { return std::uniform_int_distribution<long>(low, high)(random); };
    const long palette[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0x808080, 0x123456};
    std::vector<CanvasCommand> batch;
    for (std::size_t k = 0; k < count; ++k) {
        CanvasCommand c;
        c.fillColor = palette[within(0, 5)];
        // One command in four, on average, has a black outline; the others are outlined in their
        // own fill colour.
        c.foreColor = within(0, 3) == 0 ? 0 : c.fillColor;
        const long kind = within(0, 19);
        if (kind < 3) {
            c.dottedLine = true;
            c.count = 2;
            const long reach = kind == 0 ? 6 : kind == 1 ? height : 5000;
            c.points[0] = {within(-20, width + 20), within(-20, height + 20)};
            c.points[1] = {c.points[0].x + within(-reach, reach), c.points[0].y + within(-reach, reach)};
        } else {
            // Kinds 3 to 13 of 0 to 19 are small shapes, 14 to 16 medium, 17 and 18 as tall as the
            // picture, and 19 has corners up to 100000 away.
            const long reach = kind < 14 ? 9 : kind < 17 ? 40 : kind < 19 ? height : 100000;
            const CanvasPoint centre{within(-10, width + 10), within(-10, height + 10)};
            c.count = static_cast<std::uint8_t>(within(3, 4));
            for (std::size_t i = 0; i < c.count; ++i)
                c.points[i] = {centre.x + within(-reach, reach), centre.y + within(-reach, reach)};
        }
        batch.push_back(c);
    }
    return batch;
}

// A picture cleared to white at pen width and fill style, then the batch
// painted in bands (1: call by call).
QImage painted(long width, long height, const std::vector<CanvasCommand>& batch, int bands, long drawWidth,
               FillStyle fill, bool stamps)
{
    MapPicture map(static_cast<int>(width), static_cast<int>(height));
    map.setShapeStamps(stamps);
    map.setPaintBands(bands);
    map.setBackColor(White);
    map.clear();
    map.setDrawWidth(drawWidth);
    map.setFillStyle(fill);
    map.paintBatch(batch);
    // After a batch the picture must hold the state that single calls would have left: the colours
    // of the last command, and a solid pen even if dotted lines were drawn. The batch must not be
    // empty, as back() needs an element.
    EXPECT_EQ(map.fillColor(), batch.back().fillColor);
    EXPECT_EQ(map.foreColor(), batch.back().foreColor);
    EXPECT_EQ(map.drawStyle(), DrawStyle::Solid);
    // The copy has its own pixels, so it outlives the map, which ends here.
    return map.image().copy();
}

long differing(const QImage& a, const QImage& b)
{
    long n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace

TEST(MapPictureBandsTest, BandsPaintThePixelsOfPaintingCallByCall)
{
    WorkerPool::setThreads(4);
    struct Case {
        long width, height;
        long drawWidth;
        FillStyle fill;
        bool stamps;
    };
    const Case cases[] = {
        {237, 161, 1, FillStyle::Solid, true},       {237, 161, 1, FillStyle::Solid, false},
        {200, 97, 1, FillStyle::Transparent, true},  {131, 203, 2, FillStyle::Solid, true},
        {131, 203, 3, FillStyle::Transparent, true}, {180, 120, 1, FillStyle::Cross, true},
        {64, 31, 1, FillStyle::Solid, true},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        // The batch is built once per case and shared by the reference and the banded runs; a new
        // batch for each run would make the comparison meaningless.
        const std::vector<CanvasCommand> batch = mixedBatch(c.width, c.height, seed++, 3000);
        const QImage plain = painted(c.width, c.height, batch, 1, c.drawWidth, c.fill, c.stamps);
        // The last count equals the number of rows. Uneven splits occur too: 31 rows do not divide
        // by 2, 3, 7 or 16.
        for (int bands : {2, 3, 7, 16, static_cast<int>(c.height)}) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", pen " +
                         std::to_string(c.drawWidth) + ", fill " + std::to_string(int(c.fill)) +
                         (c.stamps ? ", stamps" : "") + ", bands " + std::to_string(bands));
            EXPECT_EQ(differing(plain, painted(c.width, c.height, batch, bands, c.drawWidth, c.fill, c.stamps)), 0);
        }
    }
    WorkerPool::setThreads(0);
}
