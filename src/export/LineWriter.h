#pragma once

// Lines of a text export on their way into a ReplacingFile, so that a failed
// export never leaves a half-written file where a good one stood. Lines
// gather in a block that goes to the file whole: a write per line costs more
// than the line's text. Every flush checks the file and throws its failure
// (ReplacingFile::throwOnFailure).

#include "model/saving/ReplacingFile.h"

#include <string>
#include <string_view>

class LineWriter {
public:
    explicit LineWriter(ReplacingFile& out) : out_(out) { block_.reserve(BlockSize + 4096); }

    void line(std::string_view text)
    {
        block_ += text;
        endLine();
    }

    // The block itself, for a line built in place; endLine() closes it.
    std::string& block() { return block_; }

    void endLine()
    {
        block_ += "\r\n";
        if (block_.size() >= BlockSize)
            flush();
    }

    // Text of whole lines, their ends included, as it stands.
    void lines(std::string_view text)
    {
        block_ += text;
        if (block_.size() >= BlockSize)
            flush();
    }

    void flush()
    {
        out_.write(block_);
        block_.clear();
        out_.throwOnFailure();
    }

private:
    static constexpr std::size_t BlockSize = 1 << 18;
    ReplacingFile& out_;
    std::string block_;
};
