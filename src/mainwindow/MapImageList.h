#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The main window's pictures by key: the toolbar buttons, the replay buttons,
// the file list's icons, the map pointers and the direction arrows. They are
// drawn here, small and plain, so the program needs no picture files.
namespace MapImageList {

// The picture of key; a null pixmap for a key that has none.
QPixmap picture(const QString& key);
QIcon icon(const QString& key);
bool hasPicture(const QString& key);
QStringList keys();

} // namespace MapImageList
