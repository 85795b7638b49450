/*
 * Answers what the map, the exporters and the track readers ask of a recorded track: swath
 * corners, worked hectares, playback delays, hit tests and table cells. Positions come from
 * points_ and everything recorded comes through withStore, so the same code serves a list of
 * records and console columns. Both are read by one shared index, which public calls check against
 * points_ before the store is touched. Changes to the records also drop the colours kept for
 * drawing. Swath geometry funnels into swathEdgesAt, which both the hit test and the polygon
 * export end up using.
 */
#include "model/tracks/GphTrack.h"

#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingSettings.h"
#include "model/numbers/General.h"
#include "model/tracks/RecordBlocks.h"
#include "model/saving/ReplacingFile.h"
#include "model/geometry/SwathGeometry.h"
#include "model/tracks/TrackDataRPT.h"
#include "model/numbers/Vb.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <typeinfo>

namespace {

constexpr double MetersPerDegree = General::MetersPerDegree;
constexpr const char* PolygonSource = "GphTrack.polygonNpoint";
constexpr long SubscriptOutOfRange = 9;
constexpr long ObjectNotSet = 91;

// Point i's console record: the one held, or made into made; nullptr when the
// point holds another kind of record.
const TrackDataRPT* consoleRecordOf(const RecordList& list, std::size_t i, TrackDataRPT&)
{
    return dynamic_cast<const TrackDataRPT*>(list.recordAt(i));
}

// The columns hold no record objects, so one is built in made and the result points at it. It
// lives only as long as made does, and a second call with the same made overwrites the first
// record.
const TrackDataRPT* consoleRecordOf(const ConsoleColumns& columns, std::size_t i, TrackDataRPT& made)
{
    made = columns.record(i);
    return &made;
}

} // namespace

void GphTrack::reserve(std::size_t n)
{
    points_.reserve(n);
    withStore([n](auto& store) { store.reserve(n); });
    // Rounded up, so that a part-filled last chunk has its box too: 256 points need 1 and 257 need
    // (257 + 255) / 256 = 2.
    chunks_.reserve((n + ChunkSize - 1) / ChunkSize);
}

void GphTrack::startConsolePoints(int channels, std::int32_t console, bool dated)
{
    // Replaces the whole store but leaves points_ and chunks_ alone. On a track that already had
    // points the two would no longer share an index, hence the need for an empty track.
    store_ = std::make_unique<ConsoleColumns>(channels, console, dated);
}

std::shared_ptr<GphTrack> GphTrack::takeFitted()
{
    auto fitted = std::make_shared<GphTrack>();
    fitted->points_ = points_.fitted();
    // Copied by range rather than moved: a move would hand over the roomy buffer, which this track
    // is to keep for the next points.
    fitted->chunks_ = std::vector<ChunkBox>(chunks_.begin(), chunks_.end());
    // The return type is spelled out because the visit needs one type for both kinds of store, and
    // the variant can hold either.
    fitted->store_ = withStore([](auto& store) -> decltype(store_) { return store.takeFitted(); });
    // The box goes over whole, not as a copy. This track must then be without one, or its next
    // points would widen the box of the track just handed out.
    fitted->box_ = std::move(box_);
    points_.clear();
    chunks_.clear();
    box_.reset();
    clearColors();
    return fitted;
}

void GphTrack::borrowRuns(ConsoleColumns::RunRoom& room)
{
    if (holdsColumns())
        consoleColumns().borrowRuns(room);
}

void GphTrack::fitRuns(ConsoleColumns::RunRoom& room)
{
    if (holdsColumns())
        consoleColumns().fitRuns(room);
}

// Builds the full list beside the columns and swaps it in at the end, so the index of each point
// stays the same. The track must hold columns when this is called.
RecordList& GphTrack::makeRecords()
{
    const ConsoleColumns& columns = consoleColumns();
    RecordBlocks<TrackDataRPT> blocks;
    auto list = std::make_unique<RecordList>();
    list->reserve(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::shared_ptr<TrackDataRPT> r = blocks.make();
        *r = columns.record(i);
        list->append(std::move(r));
    }
    // Taken before the move: the list itself stays where it is while its owner changes. The
    // assignment below destroys the old store, so columns must not be used after it.
    RecordList& made = *list;
    store_ = std::move(list);
    return made;
}

void GphTrack::trocha(float w)
{
    withStore([w](auto& store) { store.setWidth(w); });
    clearColors(); // a tracker record's litres per hectare follow the width
}

void GphTrack::clearAlarms()
{
    withStore([](auto& store) { store.clearAlarms(); });
    // Alarm bits can decide a point's colour, so the colours already worked out no longer hold.
    clearColors();
}

void GphTrack::setSpeed(long i, float kmh)
{
    if (i < 0 || static_cast<std::size_t>(i) >= points_.size())
        return;
    withStore([&](auto& store) { store.setSpeed(static_cast<std::size_t>(i), kmh); });
    clearColors(); // a tracker record's litres per hectare follow the speed too
}

int GphTrack::channelCount() const
{
    return withStore([](const auto& store) { return store.channels(); });
}

ConstTrackDataPtr GphTrack::pointInfo(long i) const
{
    if (i < 0 || static_cast<std::size_t>(i) >= points_.size())
        return nullptr;
    return withStore([i](const auto& store) { return store.pointRecord(static_cast<std::size_t>(i)); });
}

std::vector<ConstTrackDataPtr> GphTrack::records() const
{
    return withStore([](const auto& store) { return store.records(); });
}

EdgePair GphTrack::swathEdges(long i, float w) const
{
    double cosLat = 0;
    return swathEdges(i, w, cosLat);
}

EdgePair GphTrack::swathEdges(long i, float w, double& cosLat) const
{
    // Gives the caller a defined cosine even when i is outside the track and default edges are
    // returned.
    cosLat = 1;
    if (i < 0 || i >= static_cast<long>(points_.size()))
        return {};
    cosLat = CoordFunctions::cosLatitude(points_[static_cast<std::size_t>(i)].lat);
    return swathEdgesAt(i, w, cosLat);
}

// Offsets the point by a joint of the segments that meet there, so neighbouring pieces with the
// same width share an edge. The index is not checked here; i must lie inside the track.
EdgePair GphTrack::swathEdgesAt(long i, float w, double cosLat) const
{
    using namespace SwathGeometry;
    const long n = static_cast<long>(points_.size());
    const auto at = [this](long k) { return points_[static_cast<std::size_t>(k)]; };
    const double h = halfWidth(w);
    Offset before, after;
    if (i > 0)
        before = segmentOffset(at(i - 1), at(i), h);
    if (i < n - 1)
        after = segmentOffset(at(i), at(i + 1), h);
    // The first point has no segment before it and the last none after. The missing side is passed
    // as nullptr, and a track of one point passes two.
    const Offset m = jointOffset(i > 0 ? &before : nullptr, i < n - 1 ? &after : nullptr, h);
    EdgePair e;
    edges(at(i), m, cosLat, e.a, e.b);
    return e;
}

float GphTrack::getHectareasError(float errormin)
{
    return withStore([&](const auto& store) {
        double sum = 0;
        // Written as k + 1 < size because size() - 1 would wrap round on an empty track. The last
        // point starts no segment, so its record is not looked at.
        for (std::size_t k = 0; k + 1 < points_.size(); ++k) {
            TrackDataRPT made;
            const TrackDataRPT* console = consoleRecordOf(store, k, made);
            if (!console)
                throw std::bad_cast();
            // The negated test also passes over a record whose error is not a number, which a
            // plain <= would let through.
            if (!(console->getError() > errormin))
                continue;
            const GeoPoint p0 = points_[k];
            const GeoPoint p1 = points_[k + 1];
            // A degree of longitude shrinks with the cosine of latitude, while one of latitude
            // does not; hence only dx takes c.
            const double c = std::cos(General::degToRad(p1.lat));
            const double dx = (p1.lon - p0.lon) * MetersPerDegree * c;
            const double dy = (p1.lat - p0.lat) * MetersPerDegree;
            sum += console->trocha() * std::sqrt(dx * dx + dy * dy);
        }
        return static_cast<float>(sum / 10000);
    });
}

std::int32_t GphTrack::toTZLCoordType(double latlon)
{
    // The size is converted without its sign. Even 180 degrees gives about 26353589, below 2^25,
    // so the top bit is free for the sign.
    std::int32_t v = Vb::CLng(8388608.0 * (std::fabs(latlon) * Vb::Pi / 180));
    // Sign and magnitude, not two's complement: -90 gives 13176795, the same as 90, with the top
    // bit set. The work is done unsigned so that setting that bit is well defined.
    if (latlon < 0)
        v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) | 0x80000000u);
    return v;
}

bool GphTrack::exporttotzl(const std::string& destino)
{
    // Written beside the target and renamed, so that a failed export leaves no
    // half-written file in place of a good one.
    ReplacingFile out(destino);
    for (const GeoPoint p : points_) {
        unsigned char bytes[8];
        const std::uint32_t lat = static_cast<std::uint32_t>(toTZLCoordType(p.lat));
        const std::uint32_t lon = static_cast<std::uint32_t>(toTZLCoordType(p.lon));
        // Lowest byte first by shifting, so the file is the same whatever the byte order of the
        // machine: 0x01020304 is written as 04 03 02 01.
        for (int b = 0; b < 4; ++b) {
            bytes[b] = static_cast<unsigned char>(lat >> (8 * b));
            bytes[4 + b] = static_cast<unsigned char>(lon >> (8 * b));
        }
        out.write(bytes, sizeof bytes);
    }
    return out.commit();
}

long GphTrack::count()
{
    // Segments, one fewer than the points. The test keeps an empty track from giving -1.
    return points_.size() < 2 ? 0 : static_cast<long>(points_.size()) - 1;
}

std::shared_ptr<BoundingBox> GphTrack::bound()
{
    return BoundingBox::ensure(box_);
}

// Seconds from point i to the next, taken from the clock times of their records. It falls back to
// 1 at the last point, outside the track, for records of another kind and for two points in the
// same second, so the result is never 0.
float GphTrack::delayN(long i)
{
    const long n = static_cast<long>(points_.size());
    if (i < 0 || i >= n - 1)
        return 1;
    return withStore([i](const auto& store) {
        // One holder for each record: with columns, a shared one would leave both pointers on the
        // later record and every difference at 0.
        TrackDataRPT made0, made1;
        const TrackDataRPT* r0 = consoleRecordOf(store, static_cast<std::size_t>(i), made0);
        const TrackDataRPT* r1 = consoleRecordOf(store, static_cast<std::size_t>(i) + 1, made1);
        if (!r0 || !r1)
            return 1.0f;
        const std::int32_t s = General::secondsBetween(r0->t_hora, r0->t_minutos, r0->t_segundos, r1->t_hora,
                                                       r1->t_minutos, r1->t_segundos);
        return s == 0 ? 1.0f : static_cast<float>(s);
    });
}

// Returns the first segment at or after startOn whose swath contains the position, or -1. Starting
// again at the result plus 1 finds the next swath lying over the same place.
long GphTrack::mouseOver(double x, double y, long startOn)
{
    const long n = static_cast<long>(points_.size());
    if (n < 2)
        return -1;
    std::vector<GeoPoint> quad(4);
    for (long k = std::max(startOn, 0L); k <= n - 2; ++k) {
        const auto index = static_cast<std::size_t>(k);
        if (!CoordFunctions::isSegmentInView(points_[index], points_[index + 1]))
            continue;
        // Segments hidden on the map because nothing was applied cannot be hit either.
        if (!(rateAt(index) > 0 || DrawingSettings::g_drawAll))
            continue;
        // Both ends use the width of point k, since the segment takes that point's record.
        const float w = widthAt(index);
        const EdgePair e0 = swathEdges(k, w);
        const EdgePair e1 = swathEdges(k + 1, w);
        // Goes round the outline: along side a, then back along side b. Taking e0.b before e1.b
        // would make the polygon cross itself.
        quad[0] = e0.a;
        quad[1] = e1.a;
        quad[2] = e1.b;
        quad[3] = e0.b;
        if (CoordFunctions::pointInPolygon(x, y, quad))
            return k;
    }
    return -1;
}

std::string GphTrack::getInfo(long i)
{
    const ConstTrackDataPtr r = pointInfo(i);
    return r ? r->resumen() : std::string();
}

long GphTrack::polygonCount()
{
    return count();
}

long GphTrack::polygonNCount(long n)
{
    if (n < 0 || n >= static_cast<long>(points_.size()))
        throw Vb::Error(SubscriptOutOfRange, "GphTrack.polygonNCount", "Subscript out of range");
    // A hidden segment reports 0 corners instead of being left out, so the numbers of the others
    // do not shift.
    return rateAt(static_cast<std::size_t>(n)) > 0 || DrawingSettings::g_drawAll ? 4 : 0;
}

void GphTrack::polygonNpoint(long n, long i, double& x, double& y)
{
    const long last = static_cast<long>(points_.size()) - 1;
    // An empty track has last = -1 and a single point has last = 0, so both refuse every n. This
    // comes before the rate is read, which needs a valid index.
    if (n < 0 || n >= last)
        throw Vb::Error(12223, PolygonSource, "Numero de polygono fuera de rango");
    const auto index = static_cast<std::size_t>(n);
    if (!(rateAt(index) > 0 || DrawingSettings::g_drawAll) || i < 0 || i > 3)
        throw Vb::Error(1233, PolygonSource, "Punto del polygono fuera de rango");
    const float w = widthAt(index);

    // An export asks for the four corners of each piece in turn, and a piece
    // starts on the edge the one before ended on. The edges worked out last
    // are kept, one for each parity of the point, together with everything
    // they follow from (the track, its length, the width and the bits of the
    // point and its neighbours), so that any change works them out afresh.
    struct KeptEdges {
        const GphTrack* track = nullptr;
        long point = -1;
        long length = 0;
        std::uint32_t width = 0;
        std::array<GeoPoint, 3> around{};
        EdgePair edges;
    };
    // Separate for each thread, so exports running side by side need no lock.
    thread_local std::array<KeptEdges, 2> kept;
    const auto edgesAt = [&](long k) -> const EdgePair& {
        // Collects the point and the neighbours it has. With 10 points, last is 9: k = 0 takes
        // points 0 and 1, k = 5 takes 4 to 6, and k = 9 takes 8 and 9.
        const long from = std::max(k - 1, 0L);
        const auto count = static_cast<std::size_t>(std::min(k + 1, last) - from + 1);
        std::array<GeoPoint, 3> around{};
        for (std::size_t j = 0; j < count; ++j)
            around[j] = points_[static_cast<std::size_t>(from) + j];
        // The two ends of a piece differ in parity, so they never push each other out. Going from
        // piece 4 to piece 5, point 5 is still kept and only point 6 replaces point 4.
        KeptEdges& e = kept[static_cast<std::size_t>(k) & 1];
        const std::uint32_t width = std::bit_cast<std::uint32_t>(w);
        // Bits rather than values: 0.0 and -0.0 count as different, and a coordinate that is not a
        // number still matches itself instead of forcing new edges each time.
        const auto sameBits = [](const GeoPoint& a, const GeoPoint& b) {
            return std::bit_cast<std::uint64_t>(a.lon) == std::bit_cast<std::uint64_t>(b.lon) &&
                   std::bit_cast<std::uint64_t>(a.lat) == std::bit_cast<std::uint64_t>(b.lat);
        };
        // The length matters because a former last point gains a neighbour when the track grows.
        // Equal lengths also mean that both arrays hold the same count of points.
        bool same = e.track == this && e.point == k && e.length == last + 1 && e.width == width;
        for (std::size_t j = 0; same && j < count; ++j)
            same = sameBits(e.around[j], around[j]);
        if (!same) {
            e.track = this;
            e.point = k;
            e.length = last + 1;
            e.width = width;
            e.around = around;
            e.edges = swathEdges(k, w);
        }
        return e.edges;
    };
    GeoPoint p;
    // Same round as in mouseOver: a at the start, a at the end, b at the end, b at the start. Only
    // 3 can reach the default, as other corners were refused above.
    switch (i) {
    case 0: p = edgesAt(n).a; break;
    case 1: p = edgesAt(n + 1).a; break;
    case 2: p = edgesAt(n + 1).b; break;
    default: p = edgesAt(n).b; break;
    }
    x = p.lon;
    y = p.lat;
}

long GphTrack::getDataCount()
{
    return static_cast<long>(points_.size());
}

int GphTrack::getColumnCount()
{
    // The first point's record stands for the whole table, so an empty track has no columns.
    const ConstTrackDataPtr r = pointInfo(0);
    return r ? r->getColumnCount() : 0;
}

std::string GphTrack::getColumnNname(int n)
{
    const ConstTrackDataPtr r = pointInfo(0);
    return r ? r->getColumnNname(n) : std::string();
}

long GphTrack::getColumnNtype(int n)
{
    const ConstTrackDataPtr r = pointInfo(0);
    // Unlike the count and the name, a column type has no empty value to return, so a track
    // without a first record raises an error.
    if (!r)
        throw Vb::Error(ObjectNotSet, "GphTrack.getColumnNtype", "Object variable or With block variable not set");
    return r->getColumnNtype(n);
}

Cell GphTrack::getCell(long row, int col)
{
    // The record looked at in place: an export asks a million rows a dozen
    // cells each, and a counted copy of the pointer per cell shows.
    if (row < 0 || static_cast<std::size_t>(row) >= points_.size())
        return std::string();
    return withStore([&](const auto& store) { return store.cell(static_cast<std::size_t>(row), col); });
}

bool GphTrack::consoleRow(long row, ConsoleRow& out) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= points_.size())
        return false;
    return withStore([&](const auto& store) { return store.consoleRow(static_cast<std::size_t>(row), out); });
}

long GphTrack::pointCount()
{
    return static_cast<long>(points_.size());
}

void GphTrack::pointN(long n, double& x, double& y)
{
    if (n < 0 || static_cast<std::size_t>(n) >= points_.size())
        throw Vb::Error(SubscriptOutOfRange, "GphTrack.pointN", "Subscript out of range");
    x = points_[static_cast<std::size_t>(n)].lon;
    y = points_[static_cast<std::size_t>(n)].lat;
}
