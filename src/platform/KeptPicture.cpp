#include "KeptPicture.h"

#include "MapPicture.h"

#include <utility>

namespace {

bool g_plain = false;

} // namespace

void KeptPicture::setPlain(bool plain)
{
    g_plain = plain;
}

bool KeptPicture::plain()
{
    return g_plain;
}

bool KeptPicture::restore(const DrawingKey& key, MapPicture& picture)
{
    if (g_plain || image_.isNull() || key_.empty() || !(key == key_) || !picture.replacePixels(image_))
        return false;
    picture.setForeColor(foreColor_);
    picture.setFillColor(fillColor_);
    picture.setBackColor(backColor_);
    picture.setDrawWidth(drawWidth_);
    picture.setFillStyle(fillStyle_);
    picture.setDrawStyle(drawStyle_);
    picture.setFontBold(fontBold_);
    picture.setTextAlign(textAlign_);
    picture.setCurrentX(currentX_);
    picture.setCurrentY(currentY_);
    ++restores_;
    return true;
}

void KeptPicture::keep(DrawingKey key, MapPicture& picture)
{
    if (g_plain) {
        forget();
        return;
    }
    image_ = picture.image().copy();
    key_ = image_.isNull() ? DrawingKey() : std::move(key);
    foreColor_ = picture.foreColor();
    fillColor_ = picture.fillColor();
    backColor_ = picture.backColor();
    drawWidth_ = picture.drawWidth();
    fillStyle_ = picture.fillStyle();
    drawStyle_ = picture.drawStyle();
    fontBold_ = picture.fontBold();
    textAlign_ = picture.textAlign();
    currentX_ = picture.currentX();
    currentY_ = picture.currentY();
}

void KeptPicture::addPicture(const MapPicture& picture, DrawingKey& key)
{
    key.addNumber(picture.scaleWidth());
    key.addNumber(picture.scaleHeight());
    key.addNumber(picture.foreColor());
    key.addNumber(picture.fillColor());
    key.addNumber(picture.backColor());
    key.addNumber(picture.drawWidth());
    key.addNumber(static_cast<int>(picture.fillStyle()));
    key.addNumber(static_cast<int>(picture.drawStyle()));
    key.addFlag(picture.fontBold());
    key.addNumber(static_cast<int>(picture.textAlign()));
    key.addNumber(picture.currentX());
    key.addNumber(picture.currentY());
    key.addFlag(picture.shapeStamps());
}

void KeptPicture::forget()
{
    key_ = DrawingKey();
    image_ = QImage();
}
