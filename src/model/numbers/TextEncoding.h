#pragma once

// The text files that the consoles and the editors share (work summaries,
// ".lot" boundaries) come in the Windows code page 1252, as the consoles and
// the older program write them, or in UTF-8 once another program has been at
// them. The program keeps text in UTF-8; these helpers turn the bytes of such
// a file into that text and back into the bytes of the file's own encoding.

#include <string>
#include <string_view>

namespace TextEncoding {

enum class Encoding { Cp1252, Utf8 };

struct DecodedText {
    std::string text; // UTF-8
    Encoding encoding = Encoding::Cp1252;
};

bool isValidUtf8(std::string_view bytes);
// The bytes as valid UTF-8: each byte that begins no UTF-8 sequence (a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate, a
// value past U+10FFFF) becomes U+FFFD, and valid text stays as it is.
std::string replaceInvalidUtf8(std::string_view bytes);
// Every byte has a character: the five bytes code page 1252 leaves unassigned
// become the control characters of the same number, so they survive a round trip.
std::string cp1252ToUtf8(std::string_view bytes);
// False when text holds a character that code page 1252 cannot write; bytes
// then holds '?' in its place.
bool utf8ToCp1252(std::string_view text, std::string& bytes);

// UTF-8 when the bytes hold a character beyond ASCII and are valid UTF-8;
// code page 1252 otherwise, plain ASCII included.
Encoding detect(std::string_view bytes);
std::string toUtf8(std::string_view bytes, Encoding encoding);
DecodedText decode(std::string_view bytes);
// The bytes of text in encoding. Text that code page 1252 cannot hold is
// written in UTF-8, which decode reads back as written; encoding then says so.
std::string encode(std::string_view text, Encoding& encoding);

} // namespace TextEncoding
