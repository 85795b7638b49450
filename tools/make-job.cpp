// make-job OUTFILE POINTS CHANNELS [LAYOUT [SEED]]: writes a large synthetic job
// for benchmarks, a series of fields near Pergamino. LAYOUT is header (default),
// old8, old4, text8 or text4; old layouts and text logs hold one channel.

#include "JobGenerator.h"

#include <charconv>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// The whole text must be a number: from_chars stops at the first character it cannot use, so
// "100k" parses as 100 but leaves ptr short of the end and is refused. A value out of range for T
// is refused through ec.
template <class T>
bool parseNumber(std::string_view text, T& value)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Leaves format untouched when no name matches.
bool parseLayout(std::string_view text, JobGen::Format& format)
{
    struct Name {
        const char* text;
        JobGen::Format format;
    };
    const Name names[] = {{"header", JobGen::Format::RptHeader},
                          {"old8", JobGen::Format::RptOld8},
                          {"old4", JobGen::Format::RptOld4},
                          {"text8", JobGen::Format::TextLog8},
                          {"text4", JobGen::Format::TextLog4}};
    for (const auto& name : names) {
        if (text == name.text) {
            format = name.format;
            return true;
        }
    }
    return false;
}

int usage()
{
    std::cerr << "usage: make-job OUTFILE POINTS CHANNELS [header|old8|old4|text8|text4 [SEED]]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 6)
        return usage();
    std::int64_t points = 0;
    int channels = 0;
    std::uint64_t seed = 1;
    JobGen::Format format = JobGen::Format::RptHeader;
    // The checks run left to right and stop at the first failure, so argv[4] and argv[5] are read
    // only when argc says they are there. Without them the header layout and seed 1 stand.
    if (!parseNumber(argv[2], points) || points < 1 || !parseNumber(argv[3], channels) || channels < 1 ||
        channels > 4 || (argc >= 5 && !parseLayout(argv[4], format)) || (argc == 6 && !parseNumber(argv[5], seed)))
        return usage();
    if (format != JobGen::Format::RptHeader && channels != 1) {
        std::cerr << "make-job: old layouts and text logs hold one channel\n";
        return 2;
    }
    JobGen::Parameters p = JobGen::makeJobParameters(points, channels);
    // makeJobParameters takes no seed, so it is set here, before the generator is built from p.
    p.seed = seed;
    try {
        JobGen::JobGenerator job(p);
        std::string error;
        // A failed write comes back as false with its text in error, other failures as exceptions;
        // both exit with 1, while wrong arguments exit with 2.
        if (!job.writeFile(argv[1], format, error)) {
            std::cerr << "make-job: " << error << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "make-job: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
