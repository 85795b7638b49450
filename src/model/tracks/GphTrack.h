#pragma once

// One continuous stretch of a machine's track: the positions in recording
// order, each with the record of what the machine did there, shown on the map
// as a swath of the working width centred on the path. Segment k runs from
// point k to point k + 1 and takes the record of point k. The records are
// kept in one store (TrackRecords), a record per point or a work record's
// console columns, held as one of the two kinds: every member reads and
// changes them through it, a redraw or a reader's append on the kind itself.

#include "model/geometry/BoundingBox.h"
#include "model/tracks/ConsoleColumns.h"
#include "model/display/Exportable.h"
#include "model/geometry/GeoPoint.h"
#include "model/display/MapCanvas.h"
#include "model/display/Gph.h"
#include "model/tracks/RecordList.h"
#include "model/display/TrackColors.h"
#include "model/tracks/TrackData.h"
#include "model/tracks/TrackPoints.h"
#include "model/tracks/TrackOps.h"
#include "model/tracks/TrackRecords.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

class DrawingKey;

// The two swath edge points at one track point: a half a working width to the
// left of the direction of travel, b half a width to the right.
struct EdgePair {
    GeoPoint a;
    GeoPoint b;
};

class GphTrack : public Gph, public ExportablePolygon, public ExportableData, public ExportablePoint, public TrackOps {
public:
    // Points per chunk of the drawing's coarse visibility boxes.
    static constexpr std::size_t ChunkSize = 256;

    // x longitude, y latitude. An exact repeat of the last point only replaces
    // its record; otherwise the point is appended and the bound widened.
    void addPoint(double x, double y, TrackDataPtr pinfo) { append(x, y, std::move(pinfo), nullptr); }
    // The same, for a reader that knows cosY, the cosine of y as
    // std::cos(General::degToRad(y)) gives it.
    void addPoint(double x, double y, TrackDataPtr pinfo, double cosY) { append(x, y, std::move(pinfo), &cosY); }
    // Room for n points without regrowing, for readers that know their size.
    void reserve(std::size_t n);

    // The console points of the work-record reader, kept in columns (see
    // ConsoleColumns): startConsolePoints on an empty track, then
    // addConsolePoint for each point, which treats an exact repeat of the
    // last position as addPoint does. N is the channel count given at the
    // start. A general addPoint afterwards turns the columns into a record per
    // point.
    void startConsolePoints(int channels, std::int32_t console, bool dated);
    template <std::size_t N>
    [[gnu::always_inline]] void addConsolePoint(double x, double y, double cosY, const ConsolePoint& p)
    {
        ConsoleColumns& columns = consoleColumns();
        if (!points_.empty() && points_.back().lon == x && points_.back().lat == y) {
            clearColors();
            columns.replaceLast<N>(p);
            return;
        }
        if (points_.size() >= ConsoleColumns::MaxPoints)
            throw std::length_error("a track holds too many points");
        addPosition(x, y, &cosY);
        columns.append<N>(p);
    }
    // A track with the same points in storage of their exact size, leaving
    // this one empty with its room kept: a reader builds every track of a file
    // in the same roomy storage, and the tracks it keeps hold no slack.
    std::shared_ptr<GphTrack> takeFitted();
    // The console columns of a track started with startConsolePoints take
    // the room for their runs (see ConsoleColumns::RunRoom).
    void borrowRuns(ConsoleColumns::RunRoom& room);
    // For a track reserved to the points it holds, whose points and console
    // values then have their exact room: the runs of equal values take
    // theirs, and the room borrowed goes back. After takeFitted() it only
    // goes back.
    void fitRuns(ConsoleColumns::RunRoom& room);

    // Sets the working width of every point.
    void trocha(float w);
    // Wipes the alarm bits of every console point.
    void clearAlarms() override;
    // Sets the speed of point i, km/h, where its record has one; nothing
    // outside the track.
    void setSpeed(long i, float kmh);
    // The record of point i as it stands, to read; nullptr outside the track.
    // The track's own members above change it.
    ConstTrackDataPtr pointInfo(long i) const;

    // The dose channels its points record: the console's channels, one for a
    // tracker's flow, none for a track that holds no records.
    int channelCount() const;

    // The points and their records, same index, as pointInfo gives them.
    const TrackPoints& points() const { return points_; }
    std::vector<ConstTrackDataPtr> records() const;

    // Swath edges at point i for width w in metres.
    EdgePair swathEdges(long i, float w) const;

    // Hectares worked with a dose error strictly above errormin percent; every
    // record must be a console record (std::bad_cast otherwise).
    float getHectareasError(float errormin) override;

    // Binary track export: 8 bytes per point, latitude then longitude.
    bool exporttotzl(const std::string& destino);
    // Radians x 2^23 rounded, sign in the top bit.
    static std::int32_t toTZLCoordType(double latlon);

    // Gph
    long count() override;
    std::shared_ptr<BoundingBox> bound() override;
    bool animable() override { return true; }
    void plot() override;
    bool plotN(long i) override;
    float delayN(long i) override;
    long mouseOver(double x, double y, long startOn) override;
    std::string getInfo(long i) override;

    // ExportablePolygon: one four-cornered swath per segment.
    long polygonCount() override;
    long polygonNCount(long n) override;
    // Throws Vb::Error 12223 for n past the last segment, 1233 for an unapplied
    // segment while unapplied ones are hidden or a corner outside 0 to 3.
    void polygonNpoint(long n, long i, double& x, double& y) override;

    // ExportableData: one row per point, the columns of the first record.
    long getDataCount() override;
    int getColumnCount() override;
    std::string getColumnNname(int n) override;
    long getColumnNtype(int n) override;
    Cell getCell(long row, int col) override;
    // The values the cells of row are made from, for the exports; false, with
    // out as it was, when the row is no console point of the track.
    bool consoleRow(long row, ConsoleRow& out) const;

    // ExportablePoint, and TrackOps' number of points.
    long pointCount() override;
    void pointN(long n, double& x, double& y) override;

    // Drawing steps.
    // The point stride for the current map scale.
    static int scaleStep();
    // A dotted polyline in the fore colour through pts.
    static void drawDottedLine(std::span<const GeoPoint> pts);
    // Fills the polygon a(0..U), b(U..0) of edges; edges is emptied afterwards.
    static void fillSwathPolygon(std::vector<EdgePair>& edges);

    // The drawing without its shortcuts, each piece decided and computed on
    // its own; kept to check that plot draws exactly the same.
    void plotEveryPiece();

    // plot() of each track in turn, their pieces worked out on the machine's
    // cores (WorkerPool) and painted in the order plot() paints them: the
    // same picture, the same drawing calls.
    static void plotTracks(std::span<GphTrack* const> tracks);
    // Piece starts that one thread works out at a time; tests make it small.
    static inline std::size_t g_piecesPerPart = 2048;
    // Pieces that one thread takes at least at a time, of the parts of as
    // many tracks as it needs: few enough that a round's pieces are still
    // at hand when they are painted.
    static inline std::size_t g_piecesPerJob = 256;
    // Adds to key everything that plotTracks(tracks) reads besides the
    // picture: the view, the drawing settings, the colour mode and the
    // tracks' points and records. False when a track's records could change
    // without the track seeing it (records shared with whoever handed them
    // in), and no key stands for its drawing.
    static bool addDrawingKey(std::span<GphTrack* const> tracks, DrawingKey& key);

private:
    // Extent of the points of one chunk, for passing over the chunks that lie
    // wholly beyond one side of the view.
    struct ChunkBox {
        double lonMin, latMin, lonMax, latMax;
    };

    // The fast redraw's running state along a track, its pieces worked out
    // ahead of their painting, and what a redraw reads of a track before
    // that; defined with the drawing.
    struct Sweep;
    struct PieceOp;
    struct PiecePlan;
    struct PiecePainter;
    struct PlotScratch;

    // Everything outside the record that a console or tracker record reads
    // when it chooses its colour. The colours worked out for the pieces hold
    // while these stay equal; the alarm filter and the scale's classes are
    // taken only in the modes that read them.
    struct ColorInputs {
        struct ScaleClass {
            long color;
            double min, max;
            bool operator==(const ScaleClass&) const = default;
        };
        const void* state = nullptr;
        bool alarmMap = false, dateMap = false, errorMap = false, scaleShown = false, litresPerHectare = false;
        int channel = 0;
        float errorMin = 0;
        long errorColor = 0;
        // The alarm bits that colour a point, seeding consoles then spraying ones.
        std::array<std::uint32_t, 2> alarms{};
        bool hasScale = false;
        std::vector<ScaleClass> scale;
        std::array<std::string, 4> settings; // applied, unapplied, alarm and no-alarm colours
        std::array<long, 4> colors{};        // their values
        bool operator==(const ColorInputs&) const = default;
    };
    static ColorInputs currentColorInputs();
    // TrackDataRPT::color of console point i, from the columns and
    // the drawing's colour inputs alone.
    long consoleColor(std::size_t i, ConsoleColumns::Hints& hints) const;

    // Colours are 24-bit RGB values, so a point's colour is kept in 32 bits;
    // this one no record gives: not yet worked out.
    static constexpr std::uint32_t NoColor = std::numeric_limits<std::uint32_t>::max();

    // Inline, and the record moved in: a reader hands over a million records.
    void append(double x, double y, TrackDataPtr&& pinfo, const double* cosY)
    {
        auto* held = std::get_if<std::unique_ptr<RecordList>>(&store_);
        RecordList& list = held ? **held : makeRecords();
        if (!points_.empty() && points_.back().lon == x && points_.back().lat == y) {
            clearColors();
            list.replaceLast(std::move(pinfo));
            return;
        }
        addPosition(x, y, cosY);
        list.append(std::move(pinfo));
    }

    // A new last point, its chunk box and the bound widened.
    [[gnu::always_inline]] void addPosition(double x, double y, const double* cosY)
    {
        const std::size_t index = points_.size();
        points_.push_back({x, y});
        if (index % ChunkSize == 0) {
            chunks_.push_back({x, y, x, y});
        } else {
            ChunkBox& c = chunks_.back();
            c.lonMin = x < c.lonMin ? x : c.lonMin;
            c.lonMax = x > c.lonMax ? x : c.lonMax;
            c.latMin = y < c.latMin ? y : c.latMin;
            c.latMax = y > c.latMax ? y : c.latMax;
        }
        BoundingBox::ensure(box_);
        if (cosY)
            box_->addPoint(x, y, *cosY);
        else
            box_->addPoint(x, y);
    }

    // The console columns turned into a record per point, for a general addPoint.
    RecordList& makeRecords();

    // f called with the store as the kind it is, whose members then run
    // straight: once for a whole redraw or read, or for one point.
    template <class F>
    decltype(auto) withStore(F&& f) const
    {
        return std::visit(
            [&f](const auto& held) -> decltype(auto) {
                assert(held);
                return f(std::as_const(*held));
            },
            store_);
    }
    template <class F>
    decltype(auto) withStore(F&& f)
    {
        return std::visit(
            [&f](auto& held) -> decltype(auto) {
                assert(held);
                return f(*held);
            },
            store_);
    }
    bool holdsColumns() const { return std::holds_alternative<std::unique_ptr<ConsoleColumns>>(store_); }
    // The store of a track that holds console columns: the work-record
    // reader's appends, and the colours worked out from the columns.
    ConsoleColumns& consoleColumns()
    {
        auto* held = std::get_if<std::unique_ptr<ConsoleColumns>>(&store_);
        assert(held && *held);
        return **held;
    }
    const ConsoleColumns& consoleColumns() const
    {
        const auto* held = std::get_if<std::unique_ptr<ConsoleColumns>>(&store_);
        assert(held && *held);
        return **held;
    }

    // What the drawing and the swath geometry read of point i's record.
    float rateAt(std::size_t i) const
    {
        return withStore([i](const auto& store) { return store.rate(i); });
    }
    float widthAt(std::size_t i) const
    {
        return withStore([i](const auto& store) { return store.width(i); });
    }
    long recordColor(std::size_t i) const
    {
        return withStore([i](const auto& store) { return store.color(i); });
    }

    // swathEdges, also giving the cosine of point i's latitude it used.
    EdgePair swathEdges(long i, float w, double& cosLat) const;
    // swathEdges for a point inside the track whose cosine of latitude is known.
    EdgePair swathEdgesAt(long i, float w, double cosLat) const;

    // The colour of point i's record, worked out once while the colour inputs stay.
    long cachedColor(std::size_t i, ConsoleColumns::Hints& hints) const;

    bool isShown(std::size_t k) const;
    // Each piece decided and computed on its own.
    void drawPiece(std::size_t i, std::size_t s, long foreColor) const;
    // The fast redraw: what it reads of the track and the window first, then
    // the pieces from piece start firstPiece to endPiece worked out from the
    // running state of a redraw (which may run on another thread) and added
    // to ops, then painted. The colour inputs are read once for a whole
    // drawing, into inputs, by the first track that needs them.
    PiecePlan planPieces(std::size_t s, const std::shared_ptr<const ColorInputs>& inputs);
    void preparePieces(const PiecePlan& plan, std::size_t s, std::size_t firstPiece, std::size_t endPiece,
                       std::vector<PieceOp>& ops) const;
    // The same with the store's own type, whose members a redraw then calls
    // straight for each of a million points.
    template <class Store>
    void preparePieces(const Store& store, const PiecePlan& plan, std::size_t s, std::size_t firstPiece,
                       std::size_t endPiece, std::vector<PieceOp>& ops) const;
    template <class Store>
    void preparePiece(const Store& store, std::size_t i, std::size_t s, float rate, Sweep& sweep,
                      std::vector<PieceOp>& ops) const;
    // Paints ops in their order, their colours first where the records give them.
    void paintPieces(std::span<PieceOp> ops, PiecePainter& painter) const;

    TrackPoints points_;
    // The records, same index as the points: a record per point until a work
    // record's reader starts console columns. The reader appends to the
    // columns inline, and the drawing works the colours out from them on any
    // thread. The pointer held is never null.
    std::variant<std::unique_ptr<RecordList>, std::unique_ptr<ConsoleColumns>> store_ = std::make_unique<RecordList>();
    std::vector<ChunkBox> chunks_;
    std::shared_ptr<BoundingBox> box_;
    // What the drawing keeps of the track, made when the drawing first reads
    // it: the thousands of tracks a reader makes hold none of it till then.
    struct Drawing {
        // The drawing's memory, beside the points, same index; filled as
        // pieces are drawn by a fast redraw.
        TrackColors colors;
        // Shared by the tracks of a drawing: a copy in each of a season's
        // tracks held more than the colours themselves.
        std::shared_ptr<const ColorInputs> colorInputs;
        // The stride of the pieces the colours are kept for, one colour a
        // piece start.
        std::size_t colorStride = 0;
        // Whether the colours come from consoleColor, which any thread may
        // call; otherwise the records give them on the window's thread as the
        // pieces are painted.
        bool pureColors = false;
    };
    Drawing& drawing() const
    {
        if (!drawing_)
            drawing_ = std::make_unique<Drawing>();
        return *drawing_;
    }
    // Every change of the records forgets the colours worked out from them.
    void clearColors()
    {
        if (drawing_)
            drawing_->colors.clear();
    }
    // Written on the pool's threads while a drawing runs: planPieces makes and
    // sets it in the one job that plans the track (plotTracks asserts that no
    // track is drawn twice at once), then preparePieces fills the kept
    // colour of each piece start in the one job that holds that piece; the
    // key's walk only reads it, in a drawing's absence.
    mutable std::unique_ptr<Drawing> drawing_;
};

using GphTrackPtr = std::shared_ptr<GphTrack>;

// The graphic g as a track, or null: told by its exact type first, since the
// cast searches a track's several bases, once for each of a season's tracks.
inline const GphTrack* asTrack(const Gph* g)
{
    return g && typeid(*g) == typeid(GphTrack) ? static_cast<const GphTrack*>(g) : dynamic_cast<const GphTrack*>(g);
}
inline GphTrack* asTrack(Gph* g)
{
    return const_cast<GphTrack*>(asTrack(static_cast<const Gph*>(g)));
}
