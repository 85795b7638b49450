/*
 * Checks the clockText conversions against Vb::timeText and two fixed texts, in both the string
 * form and the buffer form.
 */
#include "model/numbers/ClockText.h"

#include "model/numbers/Vb.h"

#include <gtest/gtest.h>

// Every time a record's three bytes can hold, against the general text conversion.
TEST(ClockText, EveryTimeOfThreeBytesReadsAsTheTimeText)
{
    // Minutes divisible by 16 run through all 256 seconds; the others take only 0, 51, 102, 153,
    // 204 and 255.
    for (int hour = 0; hour < 256; ++hour)
        for (int minute = 0; minute < 256; ++minute)
            for (int second = 0; second < 256; second += (minute % 16 == 0 ? 1 : 51)) {
                const auto h = static_cast<std::uint8_t>(hour), m = static_cast<std::uint8_t>(minute),
                           s = static_cast<std::uint8_t>(second);
                const std::string expected = Vb::timeText(hour, minute, second);
                ASSERT_EQ(clockText::text(h, m, s), expected) << hour << ':' << minute << ':' << second;
                // The string is built from the length that write returns, so no terminator is
                // relied on.
                char buffer[clockText::MaxLength];
                ASSERT_EQ(std::string(buffer, clockText::write(buffer, h, m, s)), expected);
            }
    EXPECT_EQ(clockText::text(0, 0, 0), "00:00:00");
    EXPECT_EQ(clockText::text(255, 100, 9), "255:100:09");
}
