/*
 * Holds one copy of a picture's pixels and drawing state under a key, and hands both back when an
 * equal key is presented. The plain switch is shared by all objects and turns off both keeping and
 * restoring.
 */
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
    // replacePixels stands last because it is the test that paints: when an earlier one fails, the
    // picture is untouched.
    if (g_plain || image_.isNull() || key_.empty() || !(key == key_) || !picture.replacePixels(image_))
        return false;
    picture.setState(state_);
    ++restores_;
    return true;
}

void KeptPicture::keep(DrawingKey key, MapPicture& picture)
{
    if (g_plain) {
        forget();
        return;
    }
    // copy() gives the kept image its own pixels, apart from later drawing.
    image_ = picture.image().copy();
    key_ = image_.isNull() ? DrawingKey() : std::move(key);
    state_ = picture.state();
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
