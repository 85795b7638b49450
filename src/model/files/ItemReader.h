#pragma once

// A text read item by item, as the programs of the consoles and the summary
// editor write their item files: items end at a comma or a line end (a CR LF
// counts as one), a quoted item runs to its closing quote and what stands
// between that quote and the separator is dropped, blanks and tabs around an
// unquoted item are dropped, and an empty line is an empty item.

#include <cstddef>
#include <string>
#include <utility>

class ItemReader {
public:
    explicit ItemReader(std::string text) : text_(std::move(text)) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    // Passes over the blanks and tabs before the next item.
    void skipBlanks();
    // The next item; at the end of the text an empty one.
    std::string take();

private:
    static bool isSeparator(char c) { return c == ',' || c == '\r' || c == '\n'; }
    void skipSeparator();

    std::string text_;
    std::size_t pos_ = 0;
};
