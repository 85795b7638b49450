#pragma once

// A prescription grid opened from its file, the common ground of the PRE and
// VRT grids: every cell drawn as a square in the colour of its dose for the
// current channel, one colour scale per channel for the legend, a summary, the
// dose of a cell for the info tool, and the cells for the exporters as
// polygons, points and data rows. It is at the same time the file's entry in
// the open-file list and its only graphic. Each format reads its own file and
// says where its cells lie; everything else is shared here.

#include "model/display/ColorScale.h"
#include "model/display/Exportable.h"
#include "model/files/File.h"
#include "model/files/MultiChannel.h"
#include "model/numbers/SetList.h"
#include "model/files/StillGph.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class BoundingBox;
class FileProperties;

class GridGraphic : public StillGph,
                    public file,
                    public ExportablePolygon,
                    public ExportableData,
                    public ExportablePoint,
                    public MultiChannel,
                    public std::enable_shared_from_this<GridGraphic> {
public:
    // The colour scale of the current channel, shown in the legend; changed
    // through setCurrentChannel, which also makes the grid follow its edits.
    ColorScalePtr currentEscala;

    // MultiChannel: a channel outside 0 to channelsCnt() - 1 is ignored.
    void setCurrentChannel(int ch) override;
    int channelsCnt() override;

    // Gph
    long count() override;
    std::shared_ptr<BoundingBox> bound() override;
    void plot() override;
    long mouseOver(double x, double y, long startOn) override;
    std::string getInfo(long index) override;

    // file (icon is the format's own)
    std::string name() override;
    std::string path() override;
    bool visible() override;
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
    // whole numbers even where the cells hold Singles; one row per cell; an
    // empty text outside the grid.
    long getDataCount() override;
    int getColumnCount() override;
    std::string getColumnNname(int index) override;
    long getColumnNtype(int index) override;
    Cell getCell(long row, int col) override;

    // ExportablePoint: the corner each cell is placed by.
    long pointCount() override;
    void pointN(long index, double& x, double& y) override;

protected:
    // Which corner of its cell corner() gives: the square reaches south of a
    // north-west corner and north of a south-west one.
    enum class CellAnchor { NorthWest, SouthWest };

    static constexpr double MetresPerDegreeLat = 111320;

    // className names the errors this grid raises ("GphPRE.pointN"); whole
    // doses are shown and exported as whole numbers, the others as Singles.
    GridGraphic(std::string className, CellAnchor anchor, bool wholeDoses);

    // A grid's doses as read: cell k, channel ch at k * channels + ch, with
    // each channel's doses gathered and its count of cells not at zero.
    struct GridDoses {
        std::vector<float> doses;
        std::vector<SetListPtr> sets;
        std::vector<long> nonZero;
    };

    // Reads cells * channels 16-bit doses from offset on, cell after cell with
    // the channels of a cell together, each divided by divisor to a Single.
    // The caller has made sure that all holds them.
    static GridDoses readDoses(std::string_view all, std::size_t offset, std::size_t cells, int channels,
                               double divisor);

    // The map background, white when no drawing settings are at hand.
    static long backgroundColor();

    // One colour scale per channel from its doses, with the class starting at
    // zero in the background colour; adds "Cant. de Canales" and each
    // channel's area (its non-zero cells of cellSide metres) to summary.
    static std::vector<ColorScalePtr> channelScales(const GridDoses& doses, double cellSide, FileProperties& summary);

    // Takes a freshly read grid and shows its first channel.
    void adoptGrid(long cols, long rows, int channels, GridDoses doses, std::vector<ColorScalePtr> scales,
                   std::shared_ptr<BoundingBox> box, std::shared_ptr<FileProperties> summary, const std::string& path);

    // The anchoring corner of cell k, worked out from its row and column.
    virtual void corner(long k, double& lon, double& lat) const = 0;
    // Degrees of longitude and of latitude a cell spans.
    virtual double cellWidth() const = 0;
    virtual double cellHeight() const = 0;

    long cellCount_ = 0;
    long cols_ = 0;
    long rows_ = 0;
    std::shared_ptr<BoundingBox> box_;

private:
    float dose(long k, int ch) const;
    void currentEscala_changed();

    std::string className_;
    CellAnchor anchor_;
    bool wholeDoses_;
    int channels_ = 0;
    int currentChannel_ = 0;
    std::vector<float> doses_;
    std::vector<SetListPtr> doseSets_;
    std::vector<ColorScalePtr> scales_;
    std::string name_;
    std::string path_;
    std::shared_ptr<FileProperties> summary_;
    ColorScale::Connection escalaConnection_;
};
