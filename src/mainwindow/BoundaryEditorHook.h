#pragma once

#include <cstdint>

// What the map's mouse tools ask of the field-boundary editor (FrmCreateLote)
// while it is shown: picking, dragging, adding and deleting the vertices of
// the boundary under the pointer. The editor installs itself here when it is
// created and removes itself when it goes; until then no editor is shown.
class BoundaryEditorHook {
public:
    virtual ~BoundaryEditorHook() = default;

    // Whether the editor is on the screen; asking never loads or shows it.
    virtual bool shown() = 0;
    // The first vertex, in list order, closer than 3 pixels on both axes to
    // the map picture point (x, y): it gets the window's vertex marker and its
    // row is selected, and idx becomes its index; with none, the marker is
    // hidden and idx is -1.
    virtual void highlightVertex(double x, double y, std::int16_t& idx) = 0;
    // Vertex i to longitude x, latitude y; the vertex list is refreshed only by
    // endMovingVertex.
    virtual void moveVertex(std::int32_t i, double x, double y) = 0;
    virtual void endMovingVertex() = 0;
    // A new last vertex at longitude x, latitude y.
    virtual void addPoint(double x, double y) = 0;
    virtual void deletePoint(std::int32_t& i) = 0;
    virtual void deleteLastPoint() = 0;
    virtual void selectLastPoint() = 0;
    // The main window's unload takes the editor with it.
    virtual void unload() = 0;
};

// The editor in force, nullptr while there is none.
BoundaryEditorHook* boundaryEditorHook();
// The caller keeps ownership; nullptr removes it.
void setBoundaryEditorHook(BoundaryEditorHook* editor);
