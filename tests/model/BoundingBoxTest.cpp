#include "model/geometry/BoundingBox.h"

#include "model/numbers/General.h"
#include "model/display/Gph.h"
#include "PlainGph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr double M = 111320;

double cosDeg(double v)
{
    return std::cos(v * 3.14159265358979 / 180);
}

BoundingBox boxOf(std::initializer_list<std::pair<double, double>> points)
{
    BoundingBox b;
    for (auto [x, y] : points)
        b.addPoint(x, y);
    return b;
}

class GphWithBound : public PlainGph {
public:
    explicit GphWithBound(std::shared_ptr<BoundingBox> b) : box(std::move(b)) {}
    std::shared_ptr<BoundingBox> bound() override { return box; }
    std::shared_ptr<BoundingBox> box;
};

} // namespace

TEST(BoundingBox, FirstPointSetsTheCorners)
{
    BoundingBox b;
    EXPECT_FALSE(b.isInitialized());
    b.addPoint(-58.5, -34.25);
    EXPECT_TRUE(b.isInitialized());
    EXPECT_EQ(b.XMin, -58.5);
    EXPECT_EQ(b.XMax, -58.5);
    EXPECT_EQ(b.YMin, -34.25);
    EXPECT_EQ(b.YMax, -34.25);
    EXPECT_EQ(b.Width, 0);
    EXPECT_EQ(b.Height, 0);
}

TEST(BoundingBox, MetresGrowInTheOrderOfThePoints)
{
    struct Case {
        const char* what;
        std::initializer_list<std::pair<double, double>> points;
        double width, height;
    };
    const Case cases[] = {
        {"west to east on the equator", {{0, 0}, {1, 0}}, M, 0},
        {"east to west on the equator", {{1, 0}, {0, 0}}, M, 0},
        // a west step is measured at the south edge as it stood, not at the point
        {"west step at the old south edge", {{1, 0}, {0, 60}}, M, 60 * M},
        {"west step along 60 degrees", {{1, 60}, {0, 60}}, M * cosDeg(60), 0},
        {"the same step after a point further south", {{1, 60}, {1, 0}, {0, 60}}, M, 60 * M},
        {"an east point measured at its own latitude", {{0, 0}, {2, 2}}, 2 * M * cosDeg(2), 2 * M},
    };
    for (const auto& c : cases) {
        BoundingBox b = boxOf(c.points);
        EXPECT_NEAR(b.Width, c.width, 1e-6) << c.what;
        EXPECT_NEAR(b.Height, c.height, 1e-6) << c.what;
    }
}

TEST(BoundingBox, AddingBoxes)
{
    // Keeping the west and south edges rounds the candidate to whole metres.
    BoundingBox b = boxOf({{0, 0}, {2, 2}});
    BoundingBox inside = boxOf({{1, 1}, {2, 1}});
    b.addBoundingBox(inside);
    EXPECT_EQ(b.XMin, 0);
    EXPECT_EQ(b.YMin, 0);
    EXPECT_EQ(b.XMax, 2);
    EXPECT_EQ(b.YMax, 2);
    EXPECT_EQ(b.Width, 222623); // 111320 + 111303.05 from the west edge, above 222504.37
    EXPECT_EQ(b.Height, 2 * M);

    // Moving the edges adds exactly, with the cosine of the new south edge.
    BoundingBox c = boxOf({{0, 0}, {1, 1}});
    c.addBoundingBox(boxOf({{-1, -1}}));
    EXPECT_EQ(c.XMin, -1);
    EXPECT_EQ(c.YMin, -1);
    EXPECT_DOUBLE_EQ(c.Height, 2 * M);
    EXPECT_DOUBLE_EQ(c.Width, M * cosDeg(1) + M * cosDeg(-1));

    // An empty box takes the added one as it is.
    BoundingBox empty;
    empty.addBoundingBox(inside);
    EXPECT_TRUE(empty.isInitialized());
    EXPECT_TRUE(empty.equals(inside));
}

TEST(BoundingBox, NeverFilledBoxAddsNothing)
{
    const BoundingBox field = boxOf({{-58.5, -34.5}, {-58.4, -34.4}});
    BoundingBox b = field;
    b.addBoundingBox(BoundingBox());
    EXPECT_TRUE(b.equals(field)); // the east and north edges stay south-west of 0, 0
    EXPECT_EQ(b.XMax, -58.4);

    BoundingBox empty;
    empty.addBoundingBox(BoundingBox());
    EXPECT_FALSE(empty.isInitialized());
    empty.addPoint(-60, -30);
    EXPECT_EQ(empty.XMax, -60);
    EXPECT_EQ(empty.YMax, -30);

    BoundingBox cleared = field;
    cleared.clear();
    b = boxOf({{-58.45, -34.45}});
    b.addBoundingBox(cleared);
    EXPECT_EQ(b.XMin, -58.45);
    EXPECT_EQ(b.Width, 0);
}

TEST(BoundingBox, ClearKeepsTheFieldsUntilTheNextAdd)
{
    BoundingBox b = boxOf({{-58.5, -34.5}, {-58.4, -34.4}});
    const BoundingBox copy = b;
    b.clear();
    EXPECT_FALSE(b.isInitialized());
    EXPECT_TRUE(b.equals(copy));
    b.addPoint(10, 20);
    EXPECT_EQ(b.XMin, 10);
    EXPECT_EQ(b.Width, 0);
    EXPECT_FALSE(b.equals(copy));
}

TEST(BoundingBox, EqualsComparesAllSixFields)
{
    const BoundingBox a = boxOf({{1, 1}, {2, 2}});
    double BoundingBox::*fields[] = {&BoundingBox::XMin, &BoundingBox::YMin,  &BoundingBox::XMax,
                                     &BoundingBox::YMax, &BoundingBox::Width, &BoundingBox::Height};
    EXPECT_TRUE(a.equals(a));
    for (auto field : fields) {
        BoundingBox b = a;
        b.*field += 1e-9;
        EXPECT_FALSE(a.equals(b));
    }
}

TEST(BoundingBox, AddGphTakesItsBound)
{
    auto bound = std::make_shared<BoundingBox>(boxOf({{-58.5, -34.5}, {-58.4, -34.4}}));
    BoundingBox b;
    b.addGph(std::make_shared<GphWithBound>(bound));
    EXPECT_TRUE(b.equals(*bound));
    b.addGph(std::make_shared<GphWithBound>(nullptr));
    b.addGph(nullptr);
    EXPECT_TRUE(b.equals(*bound));
}

TEST(BoundingBox, DistanceBetweenCentres)
{
    const BoundingBox a = boxOf({{-58.5, -34.5}, {-58.3, -34.3}});
    const BoundingBox sameCentre = boxOf({{-58.45, -34.45}, {-58.35, -34.35}});
    const BoundingBox north = boxOf({{-58.5, -33.5}, {-58.3, -33.3}});
    EXPECT_EQ(a.distanceTo(sameCentre), 0);
    EXPECT_EQ(a.distanceTo(north), 111320);
    EXPECT_EQ(north.distanceTo(a), 111320);
}

TEST(BoundingBox, WidthTakesTheCosineOfEachPointsOwnLatitude)
{
    // Latitudes that differ only in high bits of their mantissa, and
    // latitudes that come back again, each widen by their own cosine.
    double south = -34.0;
    std::uint64_t bits;
    std::memcpy(&bits, &south, sizeof bits);
    bits ^= std::uint64_t(1) << 45;
    double other;
    std::memcpy(&other, &bits, sizeof other);
    ASSERT_NE(other, south);
    struct Step {
        double x, y;
    };
    const Step steps[] = {{-60.0, south}, {-59.99, other}, {-59.98, south}, {-59.97, other}, {-59.96, south}};
    BoundingBox b;
    for (const Step& s : steps) {
        b.addPoint(s.x, s.y);
        EXPECT_DOUBLE_EQ(b.Width, (s.x - -60.0) * M * cosDeg(s.y)) << s.x;
    }
}

// A reader that knows each latitude's cosine hands it over; the box must come
// out as it does when it works every cosine out itself, to the last bit, also
// when the south edge moves under a run of west steps or through another box.
TEST(BoundingBox, AGivenCosineGivesTheSameBox)
{
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> points;
    };
    std::vector<std::pair<double, double>> southWest, wander;
    for (int i = 0; i < 400; ++i) {
        southWest.push_back({-60.1 - i * 1e-5, -33.2 - i * 7e-6});
        wander.push_back({-60.1 + 1e-4 * std::sin(i * 0.37) * i, -33.2 + 1e-4 * std::cos(i * 0.11) * (i % 37)});
    }
    const Case cases[] = {
        {"heading south-west: every point a new west and south edge", southWest},
        {"wandering to and fro across the box", wander},
        {"across the equator", {{10, 0.5}, {9.5, -0.5}, {9, 0.25}, {11, -1}}},
        {"northern hemisphere going west", {{5, 45}, {4.9, 45.1}, {4.8, 45.05}, {4.7, 44.9}}},
    };
    for (const auto& c : cases) {
        BoundingBox worked, given;
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            const auto [x, y] = c.points[i];
            worked.addPoint(x, y);
            given.addPoint(x, y, std::cos(General::degToRad(y)));
            if (i == c.points.size() / 2) {
                // another box moves the south edge behind the kept cosine's back
                BoundingBox south = boxOf({{x + 0.01, y - 0.02}, {x + 0.02, y - 0.01}});
                worked.addBoundingBox(south);
                given.addBoundingBox(south);
            }
        }
        EXPECT_TRUE(given.equals(worked)) << c.what;
        EXPECT_EQ(given.Width, worked.Width) << c.what;
    }
}
