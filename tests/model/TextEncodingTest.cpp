/*
 * Checks the choice between UTF-8 and the Windows-1252 code page in both directions. decode()
 * returns UTF-8 text with the encoding it settled on; encode() takes that encoding by reference
 * and changes it to Utf8 when the code page lacks a character.
 */
#include "model/numbers/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using TextEncoding::Encoding;

TEST(TextEncoding, DecodesUtf8OnlyWhenTheBytesAreUtf8)
{
    struct Case {
        const char* bytes;
        const char* text;
        Encoding encoding;
    };
    const Case cases[] = {
        {"Area", "Area", Encoding::Cp1252}, // nothing beyond ASCII: the code page, as new files get
        {"Ca\xF1o \x80", "Ca\xC3\xB1o \xE2\x82\xAC", Encoding::Cp1252},
        {"Ca\xC3\xB1o \xE2\x82\xAC", "Ca\xC3\xB1o \xE2\x82\xAC", Encoding::Utf8},
        {"\xC3\xB1 y \xF1", "\xC3\x83\xC2\xB1 y \xC3\xB1", Encoding::Cp1252}, // one stray byte: all code page
        {"\xC0\xAF", "\xC3\x80\xC2\xAF", Encoding::Cp1252},                   // overlong form
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", Encoding::Cp1252},   // surrogate
        {"\x81\x8D", "\xC2\x81\xC2\x8D", Encoding::Cp1252},                   // unassigned bytes
    };
    for (const Case& c : cases) {
        const TextEncoding::DecodedText decoded = TextEncoding::decode(c.bytes);
        EXPECT_EQ(decoded.text, c.text) << c.bytes;
        EXPECT_EQ(decoded.encoding, c.encoding) << c.bytes;
    }
}

TEST(TextEncoding, EveryCodePageByteComesBackAsItWas)
{
    // Starts at 1, so NUL is left out. The run is not UTF-8, as 0x80 follows 0x7F with no lead
    // byte, and so all of it decodes as code page.
    std::string bytes;
    for (int b = 1; b < 256; ++b)
        bytes += static_cast<char>(b);
    const TextEncoding::DecodedText decoded = TextEncoding::decode(bytes);
    ASSERT_EQ(decoded.encoding, Encoding::Cp1252);
    Encoding encoding = decoded.encoding;
    EXPECT_EQ(TextEncoding::encode(decoded.text, encoding), bytes);
    EXPECT_EQ(encoding, Encoding::Cp1252);
}

TEST(TextEncoding, TextTheCodePageCannotHoldIsWrittenInUtf8)
{
    // Split in two because \xB3d would be read as one hex escape.
    const std::string text = "\xC5\x81\xC3\xB3"
                             "d\xC5\xBA"; // Łódź
    Encoding encoding = Encoding::Cp1252;
    EXPECT_EQ(TextEncoding::encode(text, encoding), text);
    EXPECT_EQ(encoding, Encoding::Utf8);
    EXPECT_EQ(TextEncoding::decode(text).text, text);

    std::string bytes;
    // The conversion returns false yet still fills the output, with a ? for each letter the code
    // page lacks.
    EXPECT_FALSE(TextEncoding::utf8ToCp1252(text, bytes));
    EXPECT_EQ(bytes, "?\xF3"
                     "d?");

    // This text would fit the code page, but an encoding that is already Utf8 stays so.
    encoding = Encoding::Utf8;
    EXPECT_EQ(TextEncoding::encode("Ca\xC3\xB1o", encoding), "Ca\xC3\xB1o");
    EXPECT_EQ(encoding, Encoding::Utf8);
}

} // namespace
