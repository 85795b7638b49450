#pragma once

// Everything a redraw read, as one value: two keys are equal only when every
// value that went into them was, in the same order. A picture drawn under one
// key is what a redraw under an equal key would paint, as long as every value
// the drawing reads went into the key.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class DrawingKey {
public:
    // That many more words, zero, for the caller to fill in, on any threads
    // (a key of a word for each of a season's tracks).
    std::span<std::uint64_t> addWords(std::size_t count)
    {
        words_.resize(words_.size() + count);
        return std::span<std::uint64_t>(words_).last(count);
    }
    void addWord(std::uint64_t v) { words_.push_back(v); }
    // The number's bits: 0 and -0 count as different, as any doubt counts.
    void addNumber(double v) { words_.push_back(std::bit_cast<std::uint64_t>(v)); }
    void addNumber(float v) { words_.push_back(std::bit_cast<std::uint32_t>(v)); }
    void addNumber(long v) { words_.push_back(static_cast<std::uint64_t>(v)); }
    void addNumber(int v) { words_.push_back(static_cast<std::uint64_t>(static_cast<long>(v))); }
    void addFlag(bool v) { words_.push_back(v ? 1 : 0); }
    void addAddress(const void* p) { words_.push_back(reinterpret_cast<std::uintptr_t>(p)); }
    void addText(const std::string& text)
    {
        words_.push_back(text.size());
        texts_ += text;
    }

    bool empty() const { return words_.empty(); }
    friend bool operator==(const DrawingKey&, const DrawingKey&) = default;

private:
    std::vector<std::uint64_t> words_;
    std::string texts_;
};
