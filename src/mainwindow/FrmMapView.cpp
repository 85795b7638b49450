// The map view: the scale in metres per pixel, the offsets of the view inside
// the extent of the open files padded by its margins, the view window the
// coordinate functions project with, and the scroll bars, scale caption and
// direction arrows that follow the view.

#include "FrmMap.h"

#include "MapPictureBox.h"
#include "MapViewMath.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingSettings.h"
#include "model/files/FileFormats.h"
#include "model/numbers/General.h"
#include "model/numbers/Vb.h"

#include <QLabel>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double MetresPerDegree = 111320;

// The picture's size as the view measures it; never 0, so that no step of
// the view divides by it while the window is being laid out.
long pictureWidth(const MapPictureBox* map)
{
    return std::max(1, map->width());
}

long pictureHeight(const MapPictureBox* map)
{
    return std::max(1, map->height());
}

// While no file is open the view keeps the scale of an empty extent, 0; with
// files open the scale is never below the finest one (see MapViewMath).
bool filesOpen()
{
    return fileFormats::g_fileCount > 0;
}

} // namespace

void FrmMap::fitScale()
{
    BoundingBox::ensure(g_bound);
    const MapViewMath::Fit fit =
        MapViewMath::fitExtent(g_bound->Width, g_bound->Height, pictureWidth(map), pictureHeight(map), filesOpen());
    CoordFunctions::g_scaleX = fit.scaleX;
    CoordFunctions::g_scaleY = fit.scaleY;
    g_marginX = fit.marginX;
    g_marginY = fit.marginY;
}

void FrmMap::ZoomUno()
{
    BoundingBox::ensure(g_bound);
    CoordFunctions::g_scaleX = MapViewMath::fitAllScaleX(g_bound->Width, g_marginX, pictureWidth(map));
    CoordFunctions::g_scaleY = MapViewMath::fitAllScaleY(g_bound->Height, g_marginY, pictureHeight(map));
    equalizeScale();
    if (filesOpen() && CoordFunctions::g_scaleX < MapViewMath::FinestScale) {
        // Margins from before a resize may no longer centre so small an extent.
        fitScale();
        CoordFunctions::g_scaleX = CoordFunctions::g_scaleY = MapViewMath::FinestScale;
    }
    fitAllScale = CoordFunctions::g_scaleX;
    setView(CoordFunctions::g_scaleX, CoordFunctions::g_scaleY, 0, 0);
    updateScrollBars();
}

void FrmMap::zoomToBound(BoundingBox& b)
{
    BoundingBox::ensure(g_bound);
    if (g_bound->equals(b)) {
        ZoomUno();
        return;
    }
    const long w = pictureWidth(map);
    const long h = pictureHeight(map);
    const MapViewMath::Fit fit = MapViewMath::fitBox(b.Width, b.Height, w, h, true);
    g_offsetX = Vb::CLng((b.XMin - g_bound->XMin) * std::cos(General::degToRad(b.YMin)) * MetresPerDegree + g_marginX -
                         fit.marginX);
    g_offsetY = Vb::CLng((b.YMin - g_bound->YMin) * MetresPerDegree + g_marginY - fit.marginY);
    setView(fit.scaleX, fit.scaleY, g_offsetX, g_offsetY);
    updateScrollBars();
}

void FrmMap::zoomIn()
{
    const float sx = CoordFunctions::g_scaleX;
    const float sy = CoordFunctions::g_scaleY;
    if (!MapViewMath::canZoomIn(sx))
        return;
    g_offsetX = MapViewMath::centredOffset(g_offsetX, sx, double(sx) / MapViewMath::ZoomStep, pictureWidth(map));
    g_offsetY = MapViewMath::centredOffset(g_offsetY, sy, double(sy) / MapViewMath::ZoomStep, pictureHeight(map));
    setView(Vb::CSng(double(sx) / MapViewMath::ZoomStep), Vb::CSng(double(sy) / MapViewMath::ZoomStep), g_offsetX,
            g_offsetY);
    updateScrollBars();
}

void FrmMap::zoomOut()
{
    const float sx = CoordFunctions::g_scaleX;
    const float sy = CoordFunctions::g_scaleY;
    const double f = MapViewMath::zoomOutFactor(sx, fitAllScale);
    g_offsetX = MapViewMath::centredOffset(g_offsetX, sx, double(sx) * f, pictureWidth(map));
    g_offsetY = MapViewMath::centredOffset(g_offsetY, sy, double(sy) * f, pictureHeight(map));
    clampOffsets();
    setView(Vb::CSng(double(sx) * f), Vb::CSng(double(sy) * f), g_offsetX, g_offsetY);
    updateScrollBars();
}

void FrmMap::equalizeScale()
{
    if (CoordFunctions::g_scaleX < CoordFunctions::g_scaleY)
        CoordFunctions::g_scaleX = CoordFunctions::g_scaleY;
    else
        CoordFunctions::g_scaleY = CoordFunctions::g_scaleX;
}

void FrmMap::setView(float sx, float sy, std::int32_t ox, std::int32_t oy)
{
    CoordFunctions::g_scaleX = sx;
    CoordFunctions::g_scaleY = sy;
    g_offsetX = ox;
    g_offsetY = oy;

    // The picture is drawn at the size the map shows, whether or not the
    // widget has been told of its size yet (a hidden window hears of it only
    // when shown).
    const int w = int(pictureWidth(map));
    const int h = int(pictureHeight(map));
    if (picture_.scaleWidth() != w || picture_.scaleHeight() != h)
        picture_.resize(w, h);
    CoordFunctions::g_pictureHeight = h;

    picture_.setDrawWidth(1);
    picture_.clear();
    picture_.setFillStyle(FillStyle::Solid);
    picture_.setFillColor(DrawingSettings::colorValue(DrawingSettings::mapDrawcolor));
    picture_.setForeColor(DrawingSettings::colorValue(DrawingSettings::mapForecolor));
    computeViewWindow();
    plotAll(true);
    picture_.refresh();
}

void FrmMap::computeViewWindow()
{
    BoundingBox::ensure(g_bound);
    const std::int32_t south = Vb::CLng(double(g_offsetY) - double(g_marginY));
    const std::int32_t west = Vb::CLng(double(g_offsetX) - double(g_marginX));
    CoordFunctions::g_viewSouthLat = double(south) / MetresPerDegree + g_bound->YMin;
    CoordFunctions::g_viewWestLon =
        double(west) / (std::cos(General::degToRad(CoordFunctions::g_viewSouthLat)) * MetresPerDegree) + g_bound->XMin;
    CoordFunctions::g_viewWidthM = Vb::CSng(double(CoordFunctions::g_scaleX) * double(pictureWidth(map)));
    CoordFunctions::g_viewHeightM = Vb::CSng(double(CoordFunctions::g_scaleY) * double(pictureHeight(map)));
}

void FrmMap::clampOffsets()
{
    BoundingBox::ensure(g_bound);
    const std::int32_t maxX =
        std::max(0, MapViewMath::scrollExcess(g_marginX, g_bound->Width, CoordFunctions::g_viewWidthM));
    const std::int32_t maxY =
        std::max(0, MapViewMath::scrollExcess(g_marginY, g_bound->Height, CoordFunctions::g_viewHeightM));
    if (g_offsetX < 0)
        g_offsetX = 0;
    if (g_offsetY < 0)
        g_offsetY = 0;
    if (g_offsetY > maxY)
        g_offsetY = maxY;
    if (g_offsetX > maxX)
        g_offsetX = maxX;
}

void FrmMap::updateScrollBars()
{
    BoundingBox::ensure(g_bound);
    const std::int32_t maxX = MapViewMath::scrollExcess(g_marginX, g_bound->Width, CoordFunctions::g_viewWidthM);
    const std::int32_t maxY = MapViewMath::scrollExcess(g_marginY, g_bound->Height, CoordFunctions::g_viewHeightM);

    scrollBarsReady = false;
    auto place = [](QScrollBar* bar, std::int32_t excess, std::int32_t& offset, float& factor) {
        const MapViewMath::ScrollRange range = MapViewMath::scrollRange(excess);
        bar->setMinimum(0);
        bar->setMaximum(range.maximum);
        if (!range.shown) {
            bar->hide();
            offset = 0;
            return;
        }
        factor = range.factor;
        bar->show();
    };
    place(HScroll1, maxX, g_offsetX, scrollFactorX);
    place(VScroll1, maxY, g_offsetY, scrollFactorY);
    scrollBarsReady = true;

    const MapPictureBox::LineShape& bar = map->EscalaShow;
    LabelEscala->setText(QString::fromStdString(MapViewMath::scaleCaption(bar.x2 - bar.x1, CoordFunctions::g_scaleX)));

    ImgArrow[3]->setVisible(maxX - g_offsetX > 0);
    ImgArrow[1]->setVisible(maxY - g_offsetY > 0);
    ImgArrow[4]->setVisible(g_offsetX > 0);
    ImgArrow[2]->setVisible(g_offsetY > 0);

    syncScrollBars();
}

void FrmMap::syncScrollBars()
{
    scrollBarsReady = false;
    // A position outside a bar's range (after a zoom that does not clamp)
    // leaves that bar where it was.
    auto setIfInRange = [](QScrollBar* bar, double value) {
        if (!std::isfinite(value) || value < bar->minimum() || value > bar->maximum())
            return;
        bar->setValue(int(value));
    };
    try {
        if (!HScroll1->isHidden())
            setIfInRange(HScroll1, Vb::CLng(double(g_offsetX) / double(scrollFactorX)));
    } catch (const Vb::Error&) {
    }
    try {
        if (!VScroll1->isHidden())
            setIfInRange(VScroll1, double(VScroll1->maximum()) - Vb::CLng(double(g_offsetY) / double(scrollFactorY)));
    } catch (const Vb::Error&) {
    }
    scrollBarsReady = true;
}

void FrmMap::HScroll1_Change()
{
    if (!scrollBarsReady)
        return;
    g_offsetX = Vb::CLng(double(HScroll1->value()) * double(scrollFactorX));
    g_offsetY = Vb::CLng(double(VScroll1->maximum() - VScroll1->value()) * double(scrollFactorY));
    setView(CoordFunctions::g_scaleX, CoordFunctions::g_scaleY, g_offsetX, g_offsetY);
    updateScrollBars();
}

void FrmMap::VScroll1_Change()
{
    HScroll1_Change();
}

void FrmMap::map_Resize()
{
    const int w = map->width();
    const int h = map->height();
    QLabel* east = ImgArrow[3];
    QLabel* north = ImgArrow[1];
    QLabel* south = ImgArrow[2];
    QLabel* west = ImgArrow[4];
    east->move(w - east->width() - 5, east->y());
    north->move(east->x() - north->width(), north->y());
    south->move(south->x(), h - south->height() - 5);
    // The west arrow stands as high as the east one.
    west->move(west->x(), h - east->height() - 5);
}
