#pragma once

// The field-boundary editor: a modeless tool window beside the main window in
// which the user draws or edits one field boundary ("lote") on the map. The
// vertices come from clicks on the map (the main window's mouse tools reach
// the editor through BoundaryEditorHook while it is loaded) or from the
// coordinate dialog; they are moved by dragging them on the map or up and down
// the vertex list, and deleted. The boundary gets a description, a colour and a
// transparency, can be saved as a ".lot" file and looked at in Google Earth.
//
// From its first change on, the boundary is a live entry of the open-file
// list: a FileGphGroup holding the one GphLote, which the editor rebuilds from
// its own copy of the ring and redraws after every change.
//
// A single global instance, created on first use (`instance()`, `isLoaded()`,
// `unload()`, as frmInput describes); unloading hides the main window's vertex
// marker, and the next instance() starts from the designed window.

#include "mainwindow/BoundaryEditorHook.h"
#include "model/files/File.h"
#include "model/geometry/GeoPoint.h"
#include "platform/SingleInstance.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ColorSwatch;
class FileGphGroup;
class GphLote;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class FrmCreateLote : public QDialog, public SingleInstance<FrmCreateLote> {
    Q_OBJECT

public:
    // Also unhooks the editor from the map and takes the vertex mark away.
    static void unload();
    // The editor on the boundary of f, or on a new boundary for nullptr.
    static void loadGraficFor(const FilePtr& f);

    ~FrmCreateLote() override;

    // Most vertices a boundary can have: the drawing counts them in 16 bits.
    static constexpr std::int32_t MaxVertices = 32767;
    // The name of the Google Earth preview, in the current folder.
    static constexpr const char* PreviewFileName = "temp-lote.kml";

    // The coordinate dialog's answer: valid only when it closed on a valid
    // coordinate; the dialog clears it each time it opens.
    double coordResultLat = 0;
    double coordResultLon = 0;
    bool coordResultValid = false;

    // Opens the editor beside the main window: nullptr starts a new boundary
    // (the controls keep what they show until the next change), a boundary's
    // file opens its boundary. A file whose first graphic is no boundary is
    // refused.
    void loadGrafic(const FilePtr& f);
    // Appends a vertex (x longitude, y latitude).
    void addPoint(double x, double y);
    void selectLastPoint();
    void deleteLastPoint();
    // Deletes vertex i (from 0); an index past the last does nothing at all.
    void deletePoint(std::int32_t& i);
    // The first vertex whose picture point lies closer than 3 pixels on both
    // axes to the map picture point (x, y): marked on the map, its row
    // selected, idx its index; with none the marker is hidden and idx is -1.
    void highlightVertex(double x, double y, std::int16_t& idx);
    // Vertex i follows the pointer to (x longitude, y latitude) during a drag;
    // the list waits for endMovingVertex.
    void moveVertex(std::int32_t i, double x, double y);
    void endMovingVertex();

    // The ring as the editor holds it.
    std::int32_t vertexCount() const { return std::int32_t(points_.size()); }
    const std::vector<GeoPoint>& points() const { return points_; }
    // The graphic and file entry of the boundary; nullptr before the first
    // change of a new boundary.
    const std::shared_ptr<GphLote>& lote() const { return lote_; }
    const std::shared_ptr<FileGphGroup>& loteFile() const { return loteFile_; }
    // The description as the boundary keeps it, lines separated by CR LF.
    std::string description() const;

    // Controls, as designed.
    QPlainTextEdit* txtDesc;
    QCheckBox* chkTransp;
    ColorSwatch* picColor;
    QPushButton* cmdGoogleEarth;
    QPushButton* cmdSave;
    QGroupBox* Frame1;
    QTreeWidget* pointList;
    QPushButton* cmdUp;
    QPushButton* cmdDown;
    QPushButton* cmdNew;
    QPushButton* cmdDel;
    QLabel* Label1;
    QLabel* lblHect;
    QPushButton* cmdAcept;
    QPushButton* CmdCancel;

    // Handlers.
    void chkTransp_Click();
    void picColor_Click();
    void cmdNew_Click();
    void cmdDel_Click();
    void cmdUp_Click();
    void cmdDown_Click();
    void cmdSave_Click();
    void cmdGoogleEarth_Click();
    void cmdAcept_Click();
    void CmdCancel_Click();
    void pointList_ItemClick(QTreeWidgetItem* item);

    // Escape answers the Cancel button.
    void reject() override;

    // The ".lot" file of the boundary: the description lines (at most ten, a
    // line that reads as a number marked with "_"), then one line per vertex,
    // south latitude and west longitude as positive numbers. Written beside
    // the target and put in its place once complete; false when it could not be.
    bool writeLotFile(const QString& path);

protected:
    // The close box closes the editor and keeps the boundary as it stands.
    void closeEvent(QCloseEvent* event) override;

private:
    friend class SingleInstance<FrmCreateLote>;
    FrmCreateLote();

    // What the map's mouse tools ask of the editor while it is loaded.
    class MapHook : public BoundaryEditorHook {
    public:
        explicit MapHook(FrmCreateLote& editor) : editor_(editor) {}
        bool shown() override;
        void highlightVertex(double x, double y, std::int16_t& idx) override;
        void moveVertex(std::int32_t i, double x, double y) override;
        void endMovingVertex() override;
        void addPoint(double x, double y) override;
        void deletePoint(std::int32_t& i) override;
        void deleteLastPoint() override;
        void selectLastPoint() override;
        void unload() override;

    private:
        FrmCreateLote& editor_;
    };

    std::string getLotName() const;
    void createLoteIfMissing();
    void rebuildLote();
    void refreshPointList();
    // The vertex list's columns as wide as their headings and coordinates,
    // once it is filled; the list scrolls sideways when they are wider.
    void fitPointColumns();
    void selectRow(int row);
    // The row (from 1) of the selected item, 0 when none is shown selected.
    int selectedRow() const;
    void placeBesideMainWindow();

    MapHook hook_;
    std::vector<GeoPoint> points_;
    std::shared_ptr<GphLote> lote_;
    std::shared_ptr<FileGphGroup> loteFile_;
};
