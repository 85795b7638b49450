#pragma once

// A PRE prescription grid opened from its file: every cell drawn as a square
// in the colour of its dose for the current channel, one colour scale per
// channel for the legend, a summary, the dose of a cell for the info tool, and
// the cells for the exporters as polygons, points and data rows. It is at the
// same time the file's entry in the open-file list and its only graphic.

#include "model/ColorScale.h"
#include "model/Exportable.h"
#include "model/File.h"
#include "model/Gph.h"
#include "model/MultiChannel.h"
#include "model/SetList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BoundingBox;
class FileProperties;

class GphPRE : public Gph,
               public file,
               public ExportablePolygon,
               public ExportableData,
               public ExportablePoint,
               public MultiChannel,
               public std::enable_shared_from_this<GphPRE> {
public:
    // Cell side in metres, from the file's "[CUADRADO] = " field.
    std::int16_t anchoLabor = 0;
    // The colour scale of the current channel, shown in the legend; changed
    // through setCurrentChannel, which also makes the grid follow its edits.
    ColorScalePtr currentEscala;

    GphPRE();

    // Reads the PRE grid at path. False, with this object unchanged, when the
    // first four header labels do not match or the file is too short for the
    // grid its header announces (or announces no cell at all). A file that
    // cannot be opened throws Vb::Error 53 to the caller.
    bool loadFromFile(const std::string& path);

    // MultiChannel: a channel outside 0 to channelsCnt() - 1 is ignored.
    void setCurrentChannel(int ch) override;
    int channelsCnt() override;

    // Gph
    long count() override;
    std::shared_ptr<BoundingBox> bound() override;
    bool animable() override;
    void plot() override;
    bool plotN(long index) override;
    float delayN(long index) override;
    long mouseOver(double x, double y, long startOn) override;
    std::string getInfo(long index) override;

    // file
    std::string name() override;
    std::string path() override;
    bool visible() override;
    std::string icon() override;
    std::shared_ptr<ColorScale> escalaColores() override;
    std::shared_ptr<FileProperties> resumen() override;
    std::vector<GphPtr> gphList() override;
    std::string id() override;
    long priority() override;

    // ExportablePolygon: each cell as its square, corners clockwise from the
    // north-west one. Throws Vb::Error 12223 for a cell and 1233 for a corner
    // out of range.
    long polygonCount() override;
    long polygonNCount(long index) override;
    void polygonNpoint(long index, long p, double& x, double& y) override;

    // ExportableData: one whole-number column "Dosis1", "Dosis2"... per
    // channel, one row per cell; an empty text outside the grid.
    long getDataCount() override;
    int getColumnCount() override;
    std::string getColumnNname(int index) override;
    long getColumnNtype(int index) override;
    Cell getCell(long row, int col) override;

    // ExportablePoint: the north-west corner of each cell.
    long pointCount() override;
    void pointN(long index, double& x, double& y) override;

private:
    // Degrees of a stored corner value in either of its forms (the caller
    // negates the result).
    static float ddmmToDegrees(float v);
    // The north-west corner of cell k, worked out from its row and column.
    void corner(long k, double& lon, double& lat) const;
    double cellWidthDegrees() const;
    void currentEscala_changed();

    long cellCount_ = 0;
    long cols_ = 0;
    long rows_ = 0;
    int channels_ = 0;
    int currentChannel_ = 0;
    double lat_ = 0; // north edge
    double lon_ = 0; // west edge
    double mPerDegLon_ = 0;
    std::vector<std::int16_t> doses_; // cell k, channel ch at k * channels + ch
    std::vector<SetListPtr> doseSets_;
    std::vector<ColorScalePtr> scales_;
    std::shared_ptr<BoundingBox> box_;
    std::string name_;
    std::string path_;
    std::shared_ptr<FileProperties> summary_;
    ColorScale::Connection escalaConnection_;
};

using GphPREPtr = std::shared_ptr<GphPRE>;
