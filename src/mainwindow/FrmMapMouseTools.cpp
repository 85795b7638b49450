// The mouse on the map: dragging pans, the pressed tool button zooms to a
// rectangle, measures with the ruler or hands the click to the info and dose
// tools, and the status bar follows the pointer. While the field-boundary
// editor is shown the mouse edits the boundary's vertices instead. The
// rubber-band rectangle, the ruler line and the vertex marker lie over the
// map (MapPictureBox); only a finished ruler is burnt into the picture.

#include "FrmMap.h"

#include "BoundaryEditorHook.h"
#include "MapPictureBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingSettings.h"
#include "model/numbers/Vb.h"
#include "platform/StringTable.h"

#include <QAction>
#include <QFrame>

#include <algorithm>
#include <cmath>

namespace {

// The finest scale the zoom tools reach, metres per pixel.
constexpr float FinestScale = 0.1f;
// Pointer movement, in pixels, that turns a press into a drag.
constexpr float DragThreshold = 3;

bool toolPressed(const FrmMap& window, const char* key)
{
    QAction* b = window.button(QLatin1String(key));
    return b && b->isChecked();
}

// The rubber band's start and length along one axis, whichever way the
// pointer went from where it was pressed.
void spanBetween(float pressed, float now, float& start, float& length)
{
    const bool forward = pressed < now;
    start = forward ? pressed : now;
    length = forward ? now - pressed : pressed - now;
}

// "Dist:150 m": the ruler's ground length to the centimetre, in the user's
// number format without trailing zeros.
QString rulerText(const MapPictureBox::LineShape& ruler)
{
    const double dy = float(std::abs(ruler.y2 - ruler.y1)) * CoordFunctions::g_scaleY;
    const double dx = float(std::abs(ruler.x2 - ruler.x1)) * CoordFunctions::g_scaleX;
    const double d = std::sqrt(dy * dy + dx * dx);
    return StringTable::text(191) + QString::fromStdString(Vb::CStr(Vb::roundHalfEven(d * 100) / 100)) +
           QStringLiteral(" m");
}

} // namespace

void FrmMap::map_MouseDown(int button, int, float x, float y)
{
    if (button != 2 && boundaryEditorShown()) {
        std::int16_t idx = -1;
        boundaryEditorHook()->highlightVertex(x, y, idx);
        if (idx > -1) {
            movingVertex = idx;
            return;
        }
    }

    if (toolPressed(*this, "ZoomSelect")) {
        map->selector.rect = QRect(Vb::CLng(x), Vb::CLng(y), 1, 1);
        map->selector.visible = true;
        map->update();
    } else if (toolPressed(*this, "ruler")) {
        setStatusPanel(3, QString());
        const int px = Vb::CLng(x), py = Vb::CLng(y);
        map->Ruler.x1 = map->Ruler.x2 = px;
        map->Ruler.y1 = map->Ruler.y2 = py;
        map->Ruler.visible = true;
        map->update();
    } else if (toolPressed(*this, "info") || toolPressed(*this, "prescDosis")) {
        // Both act on the release.
    } else {
        beginDrag();
    }

    offsetAtDownX = float(g_offsetX);
    offsetAtDownY = float(g_offsetY);
    mouseDownX = x;
    mouseDownY = y;
}

void FrmMap::beginDrag()
{
    dragMoved = false;
    dragging = true;
    savedMousePointer = map->cursor();
    map->setCursor(Qt::SizeAllCursor);
    // The map is not redrawn while it is dragged: the screen shows copies of
    // the picture as it was, and the picture itself stays untouched.
    dragSnapshot = picture_.image().copy();
    map->setPersistent(false);
    map->clearScreen();
    map->paintOnScreen(dragSnapshot, QPoint(0, 0));
}

void FrmMap::map_MouseMove(int button, int, float x, float y)
{
    const GeoPoint p = CoordFunctions::screenToWorld(x, y);
    const auto format = std::int32_t(DrawingSettings::g_coordType);
    setStatusPanel(1, StringTable::text(175) + QString::fromStdString(CoordFunctions::formatCoord(p.lon, format)));
    setStatusPanel(2, StringTable::text(176) + QString::fromStdString(CoordFunctions::formatCoord(p.lat, format)));

    if (movingVertex > -1) {
        if (BoundaryEditorHook* editor = boundaryEditorHook())
            editor->moveVertex(std::int32_t(movingVertex), p.lon, p.lat);
        showVertex(x, y);
    } else if (boundaryEditorShown()) {
        std::int16_t idx = -1;
        boundaryEditorHook()->highlightVertex(x, y, idx);
    }

    // The info tool pans too, once the pointer has gone sideways far enough;
    // only the horizontal distance counts.
    if (toolPressed(*this, "info") && !dragging && button == 1 && std::abs(mouseDownX - x) > DragThreshold) {
        beginDrag();
        dragMoved = true;
    }

    if (map->selector.visible) {
        x = std::clamp(x, 0.0f, float(map->width()));
        y = std::clamp(y, 0.0f, float(map->height()));
        float left, width, top, height;
        spanBetween(mouseDownX, x, left, width);
        spanBetween(mouseDownY, y, top, height);
        map->selector.rect = QRect(Vb::CLng(left), Vb::CLng(top), Vb::CLng(width), Vb::CLng(height));
        map->update();
    }

    if (map->Ruler.visible) {
        map->Ruler.x2 = Vb::CLng(x);
        map->Ruler.y2 = Vb::CLng(y);
        setStatusPanel(3, rulerText(map->Ruler));
        map->update();
    }

    if (dragging) {
        if (std::abs(mouseDownX - x) > DragThreshold)
            dragMoved = true;
        const float scaleX = CoordFunctions::g_scaleX;
        const float scaleY = CoordFunctions::g_scaleY;
        g_offsetX = Vb::CLng((mouseDownX - x) * scaleX + offsetAtDownX);
        g_offsetY = Vb::CLng(offsetAtDownY - (mouseDownY - y) * scaleY);
        clampOffsets();
        // The copy follows the pointer even where the offsets stop at an edge.
        map->paintOnScreen(dragSnapshot, QPoint(0, 0));
        map->paintOnScreen(dragSnapshot, QPoint(Vb::CLng(x - mouseDownX), Vb::CLng(y - mouseDownY)));
        updateScrollBars();
    }
}

void FrmMap::map_MouseUp(int button, int, float x, float y)
{
    if (movingVertex > -1) {
        movingVertex = -1;
        if (BoundaryEditorHook* editor = boundaryEditorHook())
            editor->endMovingVertex();
        return;
    }

    if (button == 2) {
        for (const char* key : {"info", "prescDosis", "ruler", "ZoomSelect"})
            if (QAction* b = this->button(QLatin1String(key)))
                b->setChecked(false);
        picInfo->hide();
        map->setCursor(Qt::ArrowCursor);
    }

    if (map->selector.visible) {
        const QRect r = map->selector.rect;
        const float left = float(r.left()), top = float(r.top());
        const float width = float(r.width()), height = float(r.height());
        const float w = float(map->width()), h = float(map->height());
        map->selector.visible = false;
        map->update();
        float& scaleX = CoordFunctions::g_scaleX;
        float& scaleY = CoordFunctions::g_scaleY;
        // The rectangle's lower-left corner becomes the view's, measured with
        // the scales before the zoom.
        g_offsetX = Vb::CLng(double(left * scaleX) + g_offsetX);
        g_offsetY = Vb::CLng(double((h - top - height) * scaleY) + g_offsetY);
        scaleX = width * scaleX / w;
        scaleY = height * scaleY / h;
        equalizeScale();
        if (scaleX < FinestScale) {
            scaleX = FinestScale;
            scaleY = FinestScale;
        }
        computeViewWindow();
        clampOffsets();
        setView(scaleX, scaleY, g_offsetX, g_offsetY);
        updateScrollBars();
        // The zoom tool acts once.
        if (QAction* b = this->button(QStringLiteral("ZoomSelect")))
            b->setChecked(false);
        map->setCursor(Qt::ArrowCursor);
        return;
    }

    if (map->Ruler.visible) {
        const MapPictureBox::LineShape ruler = map->Ruler;
        map->Ruler.visible = false;
        // The measure stays on the map until the next redraw.
        const long color = DrawingSettings::colorValue(DrawingSettings::mapForecolor);
        picture_.setForeColor(color);
        picture_.setDrawWidth(1);
        picture_.line(ruler.x1, ruler.y1, ruler.x2, ruler.y2);
        picture_.setTextAlign(TextAlign::Left);
        picture_.setCurrentX(float(ruler.x2 - ruler.x1) / 2 + float(ruler.x1));
        picture_.setCurrentY(float(ruler.y2 - ruler.y1) / 2 + float(ruler.y1));
        picture_.printText(statusPanel(3).toStdString());
        picture_.refresh();
    }

    map->setPersistent(true);

    if (dragging) {
        setView(CoordFunctions::g_scaleX, CoordFunctions::g_scaleY, g_offsetX, g_offsetY);
        map->setCursor(savedMousePointer);
        dragging = false;
        // A drag is no click.
        if (dragMoved)
            return;
    }

    if (boundaryEditorShown()) {
        BoundaryEditorHook& editor = *boundaryEditorHook();
        if (button == 2) {
            std::int16_t idx = -1;
            editor.highlightVertex(x, y, idx);
            if (idx != -1) {
                std::int32_t vertexIndex = idx;
                editor.deletePoint(vertexIndex);
            } else {
                editor.deleteLastPoint();
            }
        } else {
            const GeoPoint p = CoordFunctions::screenToWorld(x, y);
            editor.addPoint(p.lon, p.lat);
        }
        editor.selectLastPoint();
        return;
    }

    if (toolPressed(*this, "info"))
        showInfoAt(x, y);
    else if (toolPressed(*this, "prescDosis"))
        editPrescDosisAt(x, y);
}

void FrmMap::showVertex(float x, float y)
{
    QRect& marker = map->vertex.rect;
    marker.moveTo(Vb::CLng(x - float(marker.width()) / 2), Vb::CLng(y - float(marker.height()) / 2));
    map->vertex.visible = true;
    map->update();
}

void FrmMap::hideVertex()
{
    map->vertex.visible = false;
    map->update();
}

bool FrmMap::boundaryEditorShown()
{
    BoundaryEditorHook* editor = boundaryEditorHook();
    return editor && editor->shown();
}

void FrmMap::unloadBoundaryEditor()
{
    if (BoundaryEditorHook* editor = boundaryEditorHook())
        editor->unload();
}
