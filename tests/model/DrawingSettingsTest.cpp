#include "model/display/DrawingSettings.h"

#include "model/numbers/Vb.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Puts the colour texts back as the settings' defaults left them.
class DrawingSettingsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const auto& setting : DrawingSettings::colorSettings())
            *setting.value = setting.defaultText;
    }
};

} // namespace

TEST_F(DrawingSettingsTest, ColourTextsGiveTheirValues)
{
    struct Case {
        const char* text;
        long value;
    };
    const Case cases[] = {
        {"16744576", 16744576}, {"0", 0},      {" 255 ", 255}, {"65280.5", 65280}, // halves to even
        {"65281.5", 65282},     {"1e3", 1000}, {"-1", -1},     {"4259584", 4259584},
    };
    // Twice round, so that the second answers come from what the first kept.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases)
            EXPECT_EQ(DrawingSettings::colorValue(c.text), c.value) << c.text << " round " << round;
}

TEST_F(DrawingSettingsTest, ChangedTextIsReadAfresh)
{
    // A colour setting changed in place by a command, more often than there
    // are texts kept, and changed back: every answer is the current text's.
    std::string& colour = DrawingSettings::mapDrawcolor;
    for (int k = 0; k < 40; ++k) {
        const long expected = (k * 7919L) % 0x1000000;
        colour = std::to_string(expected);
        EXPECT_EQ(DrawingSettings::colorValue(colour), expected) << k;
        EXPECT_EQ(DrawingSettings::colorValue(DrawingSettings::mapNoDrawcolor), 4259584) << k;
        colour = "255";
        EXPECT_EQ(DrawingSettings::colorValue(colour), 255) << k;
    }
}

TEST_F(DrawingSettingsTest, TextThatIsNoNumberFailsEveryTime)
{
    for (const char* text : {"", "red", "12a", "1.2.3"})
        for (int round = 0; round < 2; ++round) {
            try {
                DrawingSettings::colorValue(text);
                ADD_FAILURE() << "no error for '" << text << "'";
            } catch (const Vb::Error& e) {
                EXPECT_EQ(e.number(), DrawingSettings::TypeMismatchError) << text;
            }
        }
    // A text past 32 bits overflows, again on the second reading.
    for (int round = 0; round < 2; ++round)
        EXPECT_THROW(DrawingSettings::colorValue("99999999999"), Vb::Error);
    EXPECT_EQ(DrawingSettings::colorValue("12"), 12);
}
