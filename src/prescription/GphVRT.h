#pragma once

// A VRT prescription grid opened from its file, the twin of the PRE grid
// graphic: cells drawn in the colour of their dose (in hundredths in the file)
// for the current channel, a colour scale per channel, a summary, the info
// text and the cells for the exporters. Rows count from the south, and each
// cell is placed by its south-west corner.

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

class GphVRT : public Gph,
               public file,
               public ExportablePolygon,
               public ExportableData,
               public ExportablePoint,
               public MultiChannel,
               public std::enable_shared_from_this<GphVRT> {
public:
    // The colour scale of the current channel, shown in the legend; changed
    // through setCurrentChannel, which also makes the grid follow its edits.
    ColorScalePtr currentEscala;

    GphVRT();

    // Reads the VRT grid at path. False, with this object unchanged, when the
    // file cannot be read, its magic number is wrong, it has no channel or no
    // cell, or it is too short for the grid its header announces.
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

    // ExportableData: one column "Dosis1", "Dosis2"... per channel, typed as
    // whole numbers although the cells hold Singles; one row per cell; an
    // empty text outside the grid.
    long getDataCount() override;
    int getColumnCount() override;
    std::string getColumnNname(int index) override;
    long getColumnNtype(int index) override;
    Cell getCell(long row, int col) override;

    // ExportablePoint: the south-west corner of each cell.
    long pointCount() override;
    void pointN(long index, double& x, double& y) override;

private:
    // The south-west corner of cell k, worked out from its row and column.
    void corner(long k, double& lon, double& lat) const;
    void currentEscala_changed();

    long cellCount_ = 0;
    long cols_ = 0;
    long rows_ = 0;
    int channels_ = 0;
    int currentChannel_ = 0;
    float west_ = 0;
    float south_ = 0;
    float resolution_ = 0;
    double dx_ = 0; // degrees of longitude per cell
    double dy_ = 0; // degrees of latitude per cell
    std::string nameBytes_;
    std::string descriptionBytes_;
    std::vector<float> doses_; // cell k, channel ch at k * channels + ch
    std::vector<SetListPtr> doseSets_;
    std::vector<ColorScalePtr> scales_;
    std::shared_ptr<BoundingBox> box_;
    std::string name_;
    std::string path_;
    std::shared_ptr<FileProperties> summary_;
    ColorScale::Connection escalaConnection_;
};

using GphVRTPtr = std::shared_ptr<GphVRT>;
