#pragma once

// The prescription map of one channel: a polygon shapefile whose records become
// multi-polygons with a dose taken from one numeric column of the attribute
// table (the dose column). It keeps the distinct values of every column,
// colours its polygons from a colour scale built from the chosen column,
// indexes the polygons' bounding boxes in an R-tree for the point queries of
// the grid writers and the dose tool, and follows the dose changes made in the
// legend or on single polygons.

#include "GphPolygonMulti.h"

#include "model/display/ColorScale.h"
#include "model/numbers/SetList.h"
#include "model/files/StillGph.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BoundingBox;
class R2Tree;
class R2TreeEntry;
class ShapefileReader;

class GphPresc : public StillGph {
public:
    GphPresc();
    ~GphPresc() override;
    GphPresc(const GphPresc&) = delete;
    GphPresc& operator=(const GphPresc&) = delete;

    // Names of the attribute columns in column order (column c is element
    // c - 1); none until loadFromFile found its file.
    std::optional<std::vector<std::string>> dosisNames;
    // The loaded file's name without its folder.
    std::string FileName;
    // Percent (0 to 100) of the load or of applying a dose column, raised as
    // the work goes on; the caller's handler runs before the work goes on.
    std::function<void(int percent)> progress;

    // The colour scale of the dose column; the map follows its changes. Setting
    // another scale moves the map's handlers to it (nullptr is refused).
    const ColorScalePtr& escalaColor() const { return escalaColor_; }
    void setEscalaColor(const ColorScalePtr& scale);

    // The polygon under the map point (x longitude, y latitude), or nullptr.
    GphPolygonMultiPtr getPolygonAtPoint(double x, double y);
    // The polygons under the points (xs[i], y) of one grid row, xs ascending,
    // as getPolygonAtPoint answers each: one tree search for the whole row.
    // found gets one element per point (nullptr where no polygon lies).
    void getPolygonsAlongRow(double y, const std::vector<double>& xs, std::vector<GphPolygonMulti*>& found);
    // Reads the shapefile at path. A missing file changes nothing; one that
    // cannot be read whole shows a message and leaves the map empty, without
    // columns, and loadFailed() true.
    void loadFromFile(const std::string& path);
    bool loadFailed() const { return loadFailed_; }
    // Chooses the dose column col (from 1) and gives every polygon its dose and
    // colour; a column that is not numeric changes nothing.
    void columnaDosis(int col);
    // The chosen column; -1 before any choice.
    int columnaDosis() const { return columnaDosis_; }
    // Rebuilds the chosen column's set from the polygons' current doses and
    // reloads the scale, which recolours and redraws the map.
    void recalculateColorScale();
    // Whether every value read from column col was a number.
    bool columnaNumeric(int col) const;
    // The ascending distinct values of numeric column col, 0 included; empty
    // for a column that is not numeric.
    std::vector<double> dosisCollection(int col) const;
    // The set of the chosen column; nullptr before a column was chosen.
    SetListPtr currentDosisSet() const;

    // The polygon at index i (0 to count() - 1), for inspection; nullptr outside.
    GphPolygonMultiPtr polygon(long i) const;

    // Gph
    long count() override;
    std::shared_ptr<BoundingBox> bound() override;
    void plot() override;
    // Index of the polygon under the point (the last of the tree's candidates
    // that holds it), or -1; startOn is not read.
    long mouseOver(double x, double y, long startOn) override;
    // The record's attribute lines and the polygon's area in hectares.
    std::string getInfo(long index) override;

private:
    void raiseProgress(int percent, bool yield = true);
    void refuseLoad();
    void addShape(const GphPolygonMultiPtr& m, long record);
    SetListPtr doseSet(int col) const;
    void onScaleChanged();
    void onClassValueChanged(double oldValue, double newValue);

    std::vector<long> recordIds_;
    std::vector<GphPolygonMultiPtr> polygons_;
    std::shared_ptr<BoundingBox> boundBox_;
    std::unique_ptr<ShapefileReader> reader_;
    std::vector<SetListPtr> doseSets_; // nullptr for a column found not numeric
    int columnaDosis_ = -1;
    bool loadFailed_ = false;
    std::unique_ptr<R2Tree> tree_;
    // Buffers of getPolygonsAlongRow, kept between rows.
    std::vector<R2TreeEntry*> rowEntries_;
    std::vector<std::size_t> rowByWest_;
    std::vector<std::size_t> rowActive_;
    ColorScalePtr escalaColor_;
    ColorScale::Connection changed_;
    ColorScale::Connection classValueChanged_;
};

using GphPrescPtr = std::shared_ptr<GphPresc>;
