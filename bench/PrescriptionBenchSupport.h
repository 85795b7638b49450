#pragma once

// What the prescription benchmarks share: services that answer without
// asking anyone, the grid the generator lays over a bound, and the bytes of
// its cells.

#include "prescription/InputPrompt.h"
#include "prescription/Progress.h"

#include "model/geometry/BoundingBox.h"
#include "model/display/MessageSink.h"
#include "model/numbers/Vb.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace PrescriptionBenchSupport {

constexpr double MetresPerDegreeLat = 111320;
constexpr std::size_t PreHeaderSize = 96;

// Every backup dose 0.
class QuietPrompt : public InputPrompt {
public:
    std::string showInput(const std::string&, const std::string&, const std::string&, bool) override { return "0"; }
    std::string text(int) override { return ""; }
};

class QuietProgress : public Progress {
public:
    void init(float, const std::string&, bool) override {}
    void setProgress(float) override {}
    bool canceled() override { return false; }
    void unload() override {}
};

// A message means the run went wrong: it is printed and counted.
class CountingSink : public MessageSink {
public:
    MessageAnswer show(const std::string& text, MessageButtons, MessageIcon, const std::string&) override
    {
        std::cerr << "message: " << text << '\n';
        ++shown;
        return MessageAnswer::Ok;
    }
    int shown = 0;
};

// The three installed for the life of a benchmark program.
struct QuietServices {
    QuietServices()
    {
        setInputPrompt(&prompt);
        setProgressWindow(&progress);
        setMessageSink(&sink);
    }
    ~QuietServices()
    {
        setInputPrompt(nullptr);
        setProgressWindow(nullptr);
        setMessageSink(nullptr);
    }
    QuietServices(const QuietServices&) = delete;
    QuietServices& operator=(const QuietServices&) = delete;

    QuietPrompt prompt;
    QuietProgress progress;
    CountingSink sink;
};

// The grid the generator lays over the prescription's bound, cells of width metres.
struct Grid {
    double north = 0, west = 0, mPerDegLon = 0;
    long rows = 0, cols = 0;
    std::int16_t width = 0;
    double x(long c) const { return west + (double(width) * c + width / 2.0) / mPerDegLon; }
    double y(long r) const { return north - (double(width) * r + width / 2.0) / MetresPerDegreeLat; }
};

inline Grid gridOf(const BoundingBox& box, std::int16_t width)
{
    Grid g;
    g.width = width;
    g.mPerDegLon = Vb::roundHalfEven(MetresPerDegreeLat * std::cos(box.YMax * 3.14159265358979323846 / 180));
    g.north = box.YMax + (width * 2.0) / MetresPerDegreeLat;
    g.west = box.XMin - (width * 2.0) / g.mPerDegLon;
    g.rows = long(std::floor(box.Height / width) + 4);
    g.cols = long(std::floor(box.Width / width) + 4);
    return g;
}

inline void putInt16(std::string& out, std::int16_t v)
{
    out.push_back(char(std::uint16_t(v) & 0xFF));
    out.push_back(char(std::uint16_t(v) >> 8));
}

// A PRE file of the given cells after a header of zeros.
inline void writeBody(const std::string& path, const std::string& body)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(std::string(PreHeaderSize, '\0').data(), PreHeaderSize);
    out.write(body.data(), std::streamsize(body.size()));
}

inline std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the PRE file at path holds exactly the cells of body after its header.
inline bool sameCells(const std::string& path, const std::string& body)
{
    const std::string file = readAll(path);
    return file.size() > PreHeaderSize && file.substr(PreHeaderSize) == body;
}

} // namespace PrescriptionBenchSupport
