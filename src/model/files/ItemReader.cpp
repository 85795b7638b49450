/*
 * Walks the text with one position that only moves forward: take() skips leading blanks, copies an
 * item and steps over one separator, so calling it until atEnd() reads everything.
 */
#include "model/files/ItemReader.h"

void ItemReader::skipBlanks()
{
    while (!atEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
        ++pos_;
}

std::string ItemReader::take()
{
    skipBlanks();
    std::string item;
    if (!atEnd() && text_[pos_] == '"') {
        const std::size_t close = text_.find('"', pos_ + 1);
        // An unclosed quote takes the rest of the text, commas and line ends included.
        const std::size_t end = close == std::string::npos ? text_.size() : close;
        item = text_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end < text_.size() ? end + 1 : end;
        while (!atEnd() && !isSeparator(text_[pos_]))
            ++pos_;
    } else {
        const std::size_t start = pos_;
        while (!atEnd() && !isSeparator(text_[pos_]))
            ++pos_;
        item = text_.substr(start, pos_ - start);
        const std::size_t last = item.find_last_not_of(" \t");
        item.erase(last == std::string::npos ? 0 : last + 1);
    }
    skipSeparator();
    return item;
}

void ItemReader::skipSeparator()
{
    if (atEnd())
        return;
    // Without this step the LF would produce an extra empty item.
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n')
        ++pos_;
    ++pos_;
}
