#include "model/files/GphRenderMap.h"

#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"

#include <cstdint>

bool GphRenderMap::loadPic(const std::string& path, double nwX, double nwY, double seX, double seY)
{
    CanvasPicturePtr loaded = mapCanvas().loadPicture(path);
    if (!loaded)
        return false;
    picture = std::move(loaded);
    NW_x = nwX;
    NW_y = nwY;
    SE_x = seX;
    SE_y = seY;
    BoundingBox::ensure(box)->addPoint(NW_x, NW_y);
    box->addPoint(SE_x, SE_y);
    return true;
}

std::shared_ptr<BoundingBox> GphRenderMap::bound()
{
    return BoundingBox::ensure(box);
}

void GphRenderMap::plot()
{
    // Drawn before a picture was loaded it would paint nothing at all.
    if (!picture)
        return;
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    CoordFunctions::worldToScreen(NW_x, NW_y, x1, y1);
    CoordFunctions::worldToScreen(SE_x, SE_y, x2, y2);
    // Corners given the wrong way round give a negative size, which mirrors.
    mapCanvas().drawPicture(picture, x1, y1, static_cast<long>(x2) - x1, static_cast<long>(y2) - y1);
}
