#pragma once

// Small cuts and changes of text that many readers, writers and forms share.
// The ends of a text are cut the way the stored files and the fields of the
// forms have always been cut: blanks only, so that a tab or a line end stays
// part of the text, unless a reader asks for more.

#include <string>
#include <string_view>

namespace PlainText {

// s without the characters of set at either end.
constexpr std::string_view trimmedOf(std::string_view s, std::string_view set)
{
    const std::size_t begin = s.find_first_not_of(set);
    if (begin == std::string_view::npos)
        return {};
    return s.substr(begin, s.find_last_not_of(set) - begin + 1);
}

// A view into s without the blanks (spaces) at its ends, for readers that
// only look; it lives as long as s.
constexpr std::string_view blanksTrimmed(std::string_view s)
{
    return trimmedOf(s, " ");
}

inline std::string trimBlanks(std::string_view s)
{
    return std::string(blanksTrimmed(s));
}

// A to Z become a to z; every other byte, those of a longer UTF-8 character
// too, stays as it is, whatever the user's locale.
constexpr char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

inline std::string lowerAscii(std::string s)
{
    for (char& c : s)
        c = lowerAscii(c);
    return s;
}

// Whether s ends in ending, A to Z taken as a to z (a file's extension as
// the user typed it).
constexpr bool endsWithNoCase(std::string_view s, std::string_view ending)
{
    if (s.size() < ending.size())
        return false;
    const std::string_view tail = s.substr(s.size() - ending.size());
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (lowerAscii(tail[i]) != lowerAscii(ending[i]))
            return false;
    return true;
}

} // namespace PlainText
