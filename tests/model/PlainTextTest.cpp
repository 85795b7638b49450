#include "model/numbers/PlainText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PlainTextTest, LowerAsciiChangesOnlyAToZ)
{
    // "ÑANDÚ.SHP" in UTF-8: the bytes of Ñ and Ú stay, as in any locale.
    EXPECT_EQ(PlainText::lowerAscii("\xC3\x91"
                                    "AND\xC3\x9A.SHP"),
              "\xC3\x91"
              "and\xC3\x9A.shp");
    EXPECT_EQ(PlainText::lowerAscii("@[`{ Az09\xC0\xDE\xFF"), "@[`{ az09\xC0\xDE\xFF");
}

TEST(PlainTextTest, EndsWithNoCase)
{
    struct Case {
        const char* s;
        const char* ending;
        bool ends;
    };
    const Case cases[] = {
        {"lote.SHP", ".shp", true},
        {"lote.shp", ".SHP", true},
        {"lote.ShP", ".sHp", true},
        {".shp", ".shp", true},
        {"shp", ".shp", false},
        {"lote.shx", ".shp", false},
        {"lote.shp.bak", ".shp", false},
        {"", "", true},
        {"lote", "", true},
        // Only A to Z have a case here: an accented letter matches itself.
        {"lote.\xC3\x91", ".\xC3\x91", true},
        {"lote.\xC3\xB1", ".\xC3\x91", false},
        {"lote.@", ".`", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlainText::endsWithNoCase(c.s, c.ending), c.ends) << c.s << " " << c.ending;
}

} // namespace
