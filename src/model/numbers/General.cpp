/*
 * Serves locale, waiting, field splitting, paths, rounding, times of day, distances and
 * hexadecimal texts as free functions whose one piece of shared state is the program's folder.
 * Locale and waiting go through systemServices(), so the services installed there decide them.
 * getField and countFields share one walk over the line, forEachField, which asks isInQuotes about
 * the separators it finds. distanceMeters holds its cosine within -1 to 1 before it calls arcCos,
 * which raises an error beyond them.
 */
#include "model/numbers/General.h"

#include "model/numbers/PlainText.h"
#include "model/numbers/SystemServices.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace General {

std::string g_appFolder = ".";

namespace {

// Primary language numbers of the languages a farm office is likely to run in.
const std::pair<const char*, std::int32_t> kLanguageNumbers[] = {
    {"ar", 1},  {"bg", 2},  {"ca", 3},  {"zh", 4},  {"cs", 5},  {"da", 6},  {"de", 7},  {"el", 8},
    {"en", 9},  {"es", 10}, {"fi", 11}, {"fr", 12}, {"he", 13}, {"hu", 14}, {"is", 15}, {"it", 16},
    {"ja", 17}, {"ko", 18}, {"nl", 19}, {"nb", 20}, {"no", 20}, {"nn", 20}, {"pl", 21}, {"pt", 22},
    {"ro", 24}, {"ru", 25}, {"hr", 26}, {"sk", 27}, {"sq", 28}, {"sv", 29}, {"th", 30}, {"tr", 31},
    {"uk", 34}, {"sl", 36}, {"et", 37}, {"lv", 38}, {"lt", 39}, {"vi", 42}, {"eu", 45}, {"gl", 86},
};

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

std::int32_t getSystemLanguage()
{
    std::string code = systemServices().languageCode();
    // Only the language part is looked up: "pt_BR.UTF-8" and "pt-BR" both become "pt", and a code
    // without such a mark stays whole.
    code = code.substr(0, code.find_first_of("_-.@"));
    code = PlainText::lowerAscii(code);
    for (const auto& [iso, number] : kLanguageNumbers)
        if (code == iso)
            return number;
    return 0;
}

std::int32_t langIdFromHex(const std::string& s)
{
    if (s.size() != 4)
        return 0;
    // "0C0A" gives "0A", which is 10, the number the table above has for Spanish.
    return static_cast<std::int32_t>(Vb::Val("&h" + s.substr(2, 2)));
}

std::string getDecimalSeparator()
{
    return systemServices().decimalSeparator();
}

void pause(std::int32_t ms)
{
    SystemServices& services = systemServices();
    const std::uint32_t start = services.tickCount();
    // Unsigned difference: the wait ends right also when the counter wraps.
    auto elapsed = [&] { return static_cast<std::int64_t>(static_cast<std::uint32_t>(services.tickCount() - start)); };
    // A wait of 0 or less returns here, without a yield or a sleep.
    if (elapsed() >= ms)
        return;
    // The wait is cut into eighths so that events are handled between sleeps: 1000 ms sleeps 125
    // at a time. The time is tested only after a slice, so the wait can run over by part of one.
    const auto slice = static_cast<std::uint32_t>(Vb::CLng(ms / 8.0));
    do {
        services.yield();
        services.sleep(slice);
    } while (elapsed() < ms);
}

bool isInQuotes(const std::string& s, std::size_t pos, const std::string& q)
{
    // An empty q would be found at every position, so it is taken as no quoting at all.
    if (q.empty())
        return false;
    std::size_t from = 0;
    for (;;) {
        // Quotes are paired from the start of s. In a"b;c" the pair is 1 and 5: index 3 is inside,
        // the opening quote at 1 counts as inside, the closing one at 5 as outside.
        std::size_t open = s.find(q, from);
        if (open == std::string::npos || open > pos)
            return false;
        std::size_t close = s.find(q, open + 1);
        if (close == std::string::npos || close > pos)
            return true;
        from = close + 1;
    }
}

namespace {

// Calls closed(start, end) for every field of the line, in order; stops early
// when closed answers false.
template <class F>
void forEachField(std::string line, const std::string& sep, const std::string& q, F closed)
{
    // An empty separator would match everywhere without moving on; the whole line is one field
    // instead.
    if (sep.empty()) {
        closed(line, std::size_t(0), line.size());
        return;
    }
    // A closing separator ends the last field like the others, so "a;b" and "a;b;" both have two
    // fields and an empty line has one, empty. The line is a copy, so the caller's text stays as
    // it was.
    if (line.size() < sep.size() || line.compare(line.size() - sep.size(), sep.size(), sep) != 0)
        line += sep;
    std::size_t fieldStart = 0;
    std::size_t from = 0;
    for (;;) {
        std::size_t at = line.find(sep, from);
        if (at == std::string::npos)
            return;
        from = at + sep.size();
        // fieldStart stays where it is, so a quoted separator remains part of the field.
        if (isInQuotes(line, at, q))
            continue;
        if (!closed(line, fieldStart, at))
            return;
        fieldStart = from;
    }
}

} // namespace

std::string getField(const std::string& line, int n, const std::string& sep, const std::string& q)
{
    if (n < 1)
        return {};
    std::string field;
    int index = 0;
    forEachField(line, sep, q, [&](const std::string& text, std::size_t start, std::size_t end) {
        // Fields before the nth only move the count; the nth is copied and false ends the walk.
        if (++index < n)
            return true;
        field = text.substr(start, end - start);
        return false;
    });
    return field;
}

int countFields(const std::string& line, const std::string& sep, const std::string& q)
{
    int count = 0;
    forEachField(line, sep, q, [&](const std::string&, std::size_t, std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string getFileName(const std::string& path)
{
    std::size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string getFolder(const std::string& path)
{
    std::size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string addBackslash(const std::string& path)
{
    if (!path.empty() && isSeparator(path.back()))
        return path;
    // An empty path becomes "/".
    return path + "/";
}

double roundSignificant(double x)
{
    // Zero has no logarithm, so it is answered first.
    if (x == 0)
        return 0;
    double a = std::fabs(x);
    // d is the number of decimals to keep, negative for large values. For 4567 the logarithm 3.66
    // rounds to 4, d is -2, f is 0.01, and 45.67 rounds to 46, giving 4600.
    double d = 2 - Vb::roundHalfEven(std::log(a) / std::log(10.0));
    double f = std::pow(10.0, d);
    double r = Vb::roundHalfEven(a * f) / f;
    return x < 0 ? -r : r;
}

int minutesBetween(int h1, int m1, int h2, int m2)
{
    int minutes = (h2 * 60 + m2) - (h1 * 60 + m1);
    // From 23:50 to 0:10 the difference is 10 - 1430 = -1420, and a day of 1440 minutes makes it
    // 20. Equal times give 0.
    return minutes < 0 ? minutes + 1440 : minutes;
}

std::int32_t secondsBetween(int h1, int m1, int s1, int h2, int m2, int s2)
{
    std::int32_t seconds = (h2 * 3600 + m2 * 60 + s2) - (h1 * 3600 + m1 * 60 + s1);
    return seconds < 0 ? seconds + 86400 : seconds;
}

namespace {
constexpr std::string_view DecimalPointPattern = "##.##########";
} // namespace

std::string formatDecimalPoint(double x)
{
    return Vb::format(x, DecimalPointPattern, ".");
}

void appendDecimalPoint(std::string& out, double x)
{
    Vb::appendFormat(out, x, DecimalPointPattern, ".");
}

double degToRad(double x)
{
    return x * (Pi / 180);
}

double arcCos(double x)
{
    // At -1 and 1 the square root below is zero and would be a divisor, so both ends are answered
    // directly.
    if (x == -1)
        return Pi;
    if (x == 1)
        return 0;
    // Written as a negated comparison so that NaN raises the error too.
    if (!(std::fabs(x) < 1))
        throw Vb::Error(5, "General", "Invalid procedure call or argument");
    return HalfPi - std::atan(x / std::sqrt(1 - x * x));
}

double distanceMeters(double lat1, double lon1, double lat2, double lon2)
{
    // a and b are the angles from the pole, the two sides that the spherical law of cosines needs,
    // with delta the angle between them.
    double a = (90 - lat1) * Pi / 180;
    double b = (90 - lat2) * Pi / 180;
    double delta = (lon1 - lon2) * Pi / 180;
    double c = std::cos(a) * std::cos(b) + std::sin(a) * std::sin(b) * std::cos(delta);
    // Rounding can push the cosine just past either end for points that are
    // the same or opposite.
    c = std::clamp(c, -1.0, 1.0);
    return arcCos(c) * (180 / Pi) * MetersPerDegree;
}

namespace {

double hexPair(const std::string& s, std::size_t index)
{
    return Vb::Val("&h0" + s.substr(index * 2, 2));
}

std::string padded(const std::string& s, std::size_t width)
{
    // "1F" at width 6 becomes "00001F"; a text longer than width loses its leading characters.
    std::string text = std::string(width, '0') + s;
    return text.substr(text.size() - width);
}

} // namespace

std::int32_t hexToLong(std::string& s)
{
    s = padded(s, 6);
    // The first pair weighs most: "000102" is 0 + 1 * 256 + 2 = 258.
    return Vb::CLng(hexPair(s, 0) * 65536 + hexPair(s, 1) * 256 + hexPair(s, 2));
}

std::int32_t hex8ToLong(std::string& s)
{
    s = padded(s, 8);
    return Vb::CLng(hexPair(s, 0) * 16777216 + hexPair(s, 1) * 65536 + hexPair(s, 2) * 256 + hexPair(s, 3));
}

std::string appFilePath(const std::string& name)
{
    return addBackslash(g_appFolder) + name;
}

} // namespace General
