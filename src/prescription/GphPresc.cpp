#include "GphPresc.h"

#include "R2Tree.h"
#include "RTreeFunctions.h"
#include "ShapefileReader.h"

#include "model/geometry/BoundingBox.h"
#include "model/display/DrawingSettings.h"
#include "model/numbers/General.h"
#include "model/display/MapCanvas.h"
#include "model/display/MessageSink.h"
#include "model/numbers/SystemServices.h"
#include "model/numbers/Vb.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

namespace {

const char* const kCrLf = "\r\n";
// The event loop runs every so many records of a load, and at its start and
// end; the progress handler itself may let it run more often.
constexpr long YieldEveryRecords = 256;

// A colour setting that is not a number paints black rather than stopping the drawing.
long colorOf(const std::string& text)
{
    try {
        return DrawingSettings::colorValue(text);
    } catch (const Vb::Error&) {
        return 0;
    }
}

// A number, or a text that reads as one; an empty value or a date is not
// numeric. The programs that write shapefiles write "." whatever their
// user's locale, and a table typed by hand may carry this user's mark: both
// are taken, so that one file gives the same doses in every locale.
bool numericValue(const Cell& cell, double& value)
{
    if (const auto* d = std::get_if<double>(&cell)) {
        value = *d;
        return true;
    }
    if (const auto* f = std::get_if<float>(&cell)) {
        value = *f;
        return true;
    }
    if (const auto* i = std::get_if<std::int32_t>(&cell)) {
        value = *i;
        return true;
    }
    if (const auto* s = std::get_if<std::string>(&cell))
        return Vb::tryParseEitherMark(*s, value);
    return false;
}

std::string cellText(const Cell& cell)
{
    if (const auto* d = std::get_if<double>(&cell))
        return Vb::CStr(*d);
    if (const auto* f = std::get_if<float>(&cell))
        return Vb::CStr(*f);
    if (const auto* i = std::get_if<std::int32_t>(&cell))
        return Vb::CStr(*i);
    if (const auto* s = std::get_if<std::string>(&cell))
        return *s;
    if (const auto* date = std::get_if<DateCell>(&cell))
        return Vb::shortDate(date->serial);
    return "";
}

int percentOf(long done, long total)
{
    return static_cast<int>(Vb::roundHalfEven(static_cast<double>(done) * 100.0 / static_cast<double>(total)));
}

void showLoadError(long number, const std::string& description)
{
    if (number == ShapefileReader::IncompatibleError) {
        messageSink().show(std::string("Error al intentar abrir el archivo Shape. ") + kCrLf +
                               "Es probable que haya una incompatibilidad en el mismo. " + kCrLf +
                               "Intente guardarlo o editarlo con otro sistema GIS",
                           MessageButtons::Ok, MessageIcon::Exclamation);
    } else {
        messageSink().show("Error al intentar abrir el archivo Shape: " + description, MessageButtons::Ok,
                           MessageIcon::None);
    }
}

} // namespace

GphPresc::GphPresc()
{
    auto scale = std::make_shared<ColorScale>();
    // The legend may not rebuild the classes of a dose column; it may only move
    // every polygon of one dose to another dose.
    scale->allowChange = false;
    scale->allowChangeOneValEvent = true;
    scale->changeOneValText = "Cambiar Dosis";
    setEscalaColor(scale);
}

GphPresc::~GphPresc() = default;

void GphPresc::setEscalaColor(const ColorScalePtr& scale)
{
    if (!scale)
        return;
    escalaColor_ = scale;
    changed_ = escalaColor_->onChanged([this] { onScaleChanged(); });
    classValueChanged_ = escalaColor_->onClassValueChanged(
        [this](int, double oldValue, double newValue) { onClassValueChanged(oldValue, newValue); });
}

void GphPresc::raiseProgress(int percent, bool yield)
{
    if (progress)
        progress(percent);
    if (yield)
        systemServices().yield();
}

GphPolygonMultiPtr GphPresc::getPolygonAtPoint(double x, double y)
{
    const long index = mouseOver(x, y, 0);
    return index == -1 ? nullptr : polygons_[static_cast<std::size_t>(index)];
}

void GphPresc::getPolygonsAlongRow(double y, const std::vector<double>& xs, std::vector<GphPolygonMulti*>& found)
{
    found.assign(xs.size(), nullptr);
    if (!tree_ || xs.empty())
        return;
    std::int32_t iy = 0, west = 0, east = 0;
    try {
        iy = RTreeFunctions::indexCoordinate(y);
        west = RTreeFunctions::indexCoordinate(xs.front());
        east = RTreeFunctions::indexCoordinate(xs.back());
    } catch (const Vb::Error&) {
        // A row reaching off the globe: its points answer one by one.
        for (std::size_t i = 0; i < xs.size(); ++i)
            found[i] = getPolygonAtPoint(xs[i], y).get();
        return;
    }
    R2Tree::FindResult row;
    row.entries = std::move(rowEntries_);
    tree_->Find(west, east, iy, iy, R2Tree::FindOverlapping, row);
    rowEntries_ = std::move(row.entries);

    // A point search gives the entries holding the point in the tree's
    // order, which the row search keeps too. Walking the row eastwards, the
    // entries whose west edge was passed and whose east edge was not are
    // those a point search would find; they are kept in the tree's order so
    // that the last one holding the point wins, as in mouseOver.
    const std::vector<R2TreeEntry*>& entries = rowEntries_;
    rowByWest_.resize(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k)
        rowByWest_[k] = k;
    std::stable_sort(rowByWest_.begin(), rowByWest_.end(), [&entries](std::size_t a, std::size_t b) {
        return entries[a]->ChildXMin < entries[b]->ChildXMin;
    });
    rowActive_.clear();
    std::size_t next = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const std::int32_t ix = RTreeFunctions::indexCoordinate(xs[i]);
        for (; next < rowByWest_.size() && entries[rowByWest_[next]]->ChildXMin <= ix; ++next)
            rowActive_.insert(std::lower_bound(rowActive_.begin(), rowActive_.end(), rowByWest_[next]),
                              rowByWest_[next]);
        std::erase_if(rowActive_, [&entries, ix](std::size_t k) { return entries[k]->ChildXMax < ix; });
        long hit = -1;
        for (std::size_t k : rowActive_) {
            const long id = entries[k]->EntryId;
            if (id >= 0 && id < static_cast<long>(polygons_.size()) &&
                polygons_[static_cast<std::size_t>(id)]->mouseOver(xs[i], y, 0) > -1)
                hit = id;
        }
        if (hit >= 0)
            found[i] = polygons_[static_cast<std::size_t>(hit)].get();
    }
}

void GphPresc::loadFromFile(const std::string& path)
{
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec) || std::filesystem::is_directory(path, ec))
        return;
    FileName = General::getFileName(path);
    dosisNames.emplace();
    try {
        if (!reader_)
            reader_ = std::make_unique<ShapefileReader>();
        reader_->open(path);

        const int columns = reader_->fieldCount();
        doseSets_.assign(static_cast<std::size_t>(columns), nullptr);
        for (int c = 1; c <= columns; ++c) {
            dosisNames->push_back(reader_->fieldName(c));
            auto set = std::make_shared<SetList>();
            set->addDosis(0);
            doseSets_[static_cast<std::size_t>(c - 1)] = set;
        }

        raiseProgress(0);
        const long records = reader_->recordCount();
        // The reader checked the count against the files' sizes.
        polygons_.reserve(polygons_.size() + static_cast<std::size_t>(records));
        recordIds_.reserve(recordIds_.size() + static_cast<std::size_t>(records));
        // The record's values in the columns still numeric, read at its first ring.
        std::vector<double> values(static_cast<std::size_t>(columns));
        std::vector<std::uint8_t> numeric(static_cast<std::size_t>(columns));
        for (long r = 1; r <= records; ++r) {
            raiseProgress(percentOf(r, records), r % YieldEveryRecords == 0);
            // Going to the record by number keeps the walk right even when an
            // event handled during the progress moved the reader.
            reader_->gotoRecord(r);
            auto multi = std::make_shared<GphPolygonMulti>();
            const long parts = reader_->partCount();
            multi->reserveRings(static_cast<int>(parts));
            for (long j = 1; j <= parts; ++j) {
                const ShapefilePart part = reader_->part(j);
                auto ring = std::make_shared<GphPolygon>();
                ring->reservePoints(part.lastVertex - part.firstVertex + 1);
                for (long v = part.firstVertex; v <= part.lastVertex; ++v) {
                    const GeoPoint p = reader_->vertex(v);
                    ring->addPoint(p.lon, p.lat);
                }
                // The values count again for every ring, so a record of
                // several rings counts several times in the running sums.
                for (int c = 1; c <= columns; ++c) {
                    const auto at = static_cast<std::size_t>(c - 1);
                    SetListPtr& set = doseSets_[at];
                    if (!set)
                        continue;
                    if (j == 1)
                        numeric[at] = numericValue(reader_->fieldValue(c), values[at]) ? 1 : 0;
                    if (numeric[at])
                        set->addDosis(values[at]);
                    else
                        set = nullptr;
                }
                if (parts > 1 && part.isHole)
                    ring->isHole = true;
                ring->repeats = part.repeats;
                multi->addPolygon(ring);
            }
            addShape(multi, r);
        }
        raiseProgress(100);
    } catch (const Vb::Error& e) {
        refuseLoad();
        showLoadError(e.number(), e.what());
    } catch (const std::bad_alloc&) {
        refuseLoad();
        showLoadError(7, "memoria insuficiente");
    } catch (const std::exception& e) {
        refuseLoad();
        showLoadError(0, e.what());
    }
}

void GphPresc::refuseLoad()
{
    // Half a map would give the backup dose where its missing polygons lie,
    // so nothing of a file that could not be read whole is kept.
    loadFailed_ = true;
    dosisNames.emplace();
    doseSets_.clear();
    polygons_.clear();
    recordIds_.clear();
    tree_.reset();
    boundBox_.reset();
}

void GphPresc::addShape(const GphPolygonMultiPtr& m, long record)
{
    const long k = static_cast<long>(polygons_.size());
    const BoundingBox& box = m->box();
    // A record without rings has no extent to index; it is never hit anyway.
    // The index goes first: a box off the Long range of the index (a file in
    // metres rather than degrees) stops the load before the polygon is kept.
    if (box.isInitialized()) {
        const std::int32_t x1 = RTreeFunctions::indexCoordinate(box.XMin);
        const std::int32_t y1 = RTreeFunctions::indexCoordinate(box.YMin);
        const std::int32_t x2 = RTreeFunctions::indexCoordinate(box.XMax);
        const std::int32_t y2 = RTreeFunctions::indexCoordinate(box.YMax);
        if (!tree_)
            tree_ = std::make_unique<R2Tree>();
        tree_->Insert(x1, y1, x2, y2, static_cast<std::int32_t>(k));
    }
    polygons_.push_back(m);
    recordIds_.push_back(record);
    BoundingBox::ensure(boundBox_)->addBoundingBox(box);
}

SetListPtr GphPresc::doseSet(int col) const
{
    if (col < 1 || col > static_cast<int>(doseSets_.size()))
        return nullptr;
    return doseSets_[static_cast<std::size_t>(col - 1)];
}

void GphPresc::columnaDosis(int col)
{
    const SetListPtr set = doseSet(col);
    if (!set)
        return;
    columnaDosis_ = col;
    escalaColor_->loadFromSetList(set, 0);

    raiseProgress(0);
    if (reader_ && reader_->isOpen())
        reader_->moveFirst();
    const long total = static_cast<long>(polygons_.size());
    for (long k = 0; k < total; ++k) {
        raiseProgress(percentOf(k, total), k % YieldEveryRecords == YieldEveryRecords - 1);
        double v = 0;
        try {
            reader_->gotoRecord(recordIds_[static_cast<std::size_t>(k)]);
            if (!numericValue(reader_->fieldValue(col), v))
                v = 0; // a blank on a record without rings, never read while loading
        } catch (const std::exception&) {
            v = 0;
        }
        const GphPolygonMultiPtr& p = polygons_[static_cast<std::size_t>(k)];
        p->value = static_cast<float>(v);
        // Coloured by the dose it keeps: the scale's classes hold Single values,
        // and a Double just above its Single would fall into the next class.
        p->color = escalaColor_->getColor(p->value);
    }
    raiseProgress(100);
}

void GphPresc::recalculateColorScale()
{
    if (!doseSet(columnaDosis_))
        return;
    auto set = std::make_shared<SetList>();
    set->addDosis(0);
    for (const GphPolygonMultiPtr& p : polygons_)
        set->addDosis(p->value);
    doseSets_[static_cast<std::size_t>(columnaDosis_ - 1)] = set;
    escalaColor_->loadFromSetList(set, 0);
}

bool GphPresc::columnaNumeric(int col) const
{
    return doseSet(col) != nullptr;
}

std::vector<double> GphPresc::dosisCollection(int col) const
{
    const SetListPtr set = doseSet(col);
    return set ? set->getSet() : std::vector<double>{};
}

SetListPtr GphPresc::currentDosisSet() const
{
    return doseSet(columnaDosis_);
}

GphPolygonMultiPtr GphPresc::polygon(long i) const
{
    if (i < 0 || i >= static_cast<long>(polygons_.size()))
        return nullptr;
    return polygons_[static_cast<std::size_t>(i)];
}

void GphPresc::onScaleChanged()
{
    for (const GphPolygonMultiPtr& p : polygons_)
        p->color = escalaColor_->getColor(p->value);
    plot();
    mapCanvas().refresh();
}

void GphPresc::onClassValueChanged(double oldValue, double newValue)
{
    const float from = static_cast<float>(oldValue);
    const float to = static_cast<float>(newValue);
    for (const GphPolygonMultiPtr& p : polygons_)
        if (p->value == from)
            p->value = to;
    recalculateColorScale();
}

long GphPresc::count()
{
    return static_cast<long>(polygons_.size());
}

std::shared_ptr<BoundingBox> GphPresc::bound()
{
    return BoundingBox::ensure(boundBox_);
}

void GphPresc::plot()
{
    mapCanvas().setForeColor(colorOf(DrawingSettings::mapForecolor));
    for (const GphPolygonMultiPtr& p : polygons_)
        p->plot();
}

long GphPresc::mouseOver(double x, double y, long)
{
    if (!tree_)
        return -1;
    std::int32_t ix = 0, iy = 0;
    try {
        ix = RTreeFunctions::indexCoordinate(x);
        iy = RTreeFunctions::indexCoordinate(y);
    } catch (const Vb::Error&) {
        return -1; // a point off the globe lies under no polygon
    }
    R2Tree::FindResult result;
    tree_->Find(ix, ix, iy, iy, R2Tree::FindOverlapping, result);
    long found = -1;
    for (const R2TreeEntry* e : result.entries) {
        const long id = e->EntryId;
        if (id >= 0 && id < static_cast<long>(polygons_.size()) &&
            polygons_[static_cast<std::size_t>(id)]->mouseOver(x, y, 0) > -1)
            found = id;
    }
    return found;
}

std::string GphPresc::getInfo(long index)
{
    if (index < 0 || index >= static_cast<long>(polygons_.size()))
        return "";
    std::string info;
    if (reader_ && reader_->isOpen()) {
        bool onRecord = true;
        try {
            reader_->gotoRecord(recordIds_[static_cast<std::size_t>(index)]);
        } catch (const std::exception&) {
            onRecord = false;
        }
        for (int c = 1; c <= reader_->fieldCount(); ++c) {
            info += reader_->fieldName(c) + ": ";
            if (onRecord) {
                try {
                    info += cellText(reader_->fieldValue(c));
                } catch (const std::exception&) {
                    // a value the table cannot give shows as empty
                }
            }
            info += kCrLf;
        }
    }
    const float hectares = polygons_[static_cast<std::size_t>(index)]->Area() / 10000.0f;
    info += "Area calculada: " + Vb::CStr(General::roundSignificant(hectares)) + " Has" + kCrLf;
    return info;
}
