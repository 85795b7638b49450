#pragma once

#include "model/display/Gph.h"

#include <memory>
#include <string>
#include <vector>

class BoundingBox;
class ColorScale;
class FileProperties;

// One entry of the open-file list.
class file {
public:
    virtual ~file() = default;

    virtual std::string name() = 0;
    virtual std::string path() = 0;
    virtual bool visible() = 0;
    // Key of the entry's picture in the file list.
    virtual std::string icon() = 0;
    // The entry's own colour scale, or null when the main window's default scale colours it.
    virtual std::shared_ptr<ColorScale> escalaColores() = 0;
    // Summary rows; created empty on first request, never null.
    virtual std::shared_ptr<FileProperties> resumen() = 0;
    // Extent of all its graphics; created empty on first request, never null.
    virtual std::shared_ptr<BoundingBox> bound() = 0;
    // A copy of the list of its graphics.
    virtual std::vector<GphPtr> gphList() = 0;
    // The list itself, for a walk that ends before the list can change; null
    // for an entry that makes its list when asked. A season's files hold
    // hundreds of thousands of tracks, whose copy every redraw would pay.
    virtual const std::vector<GphPtr>* heldGphList() const { return nullptr; }
    // Identity of the work shown; "" for none. Entries with the same non-empty id are the same work.
    virtual std::string id() = 0;
    // Of two entries with the same id, the higher priority stays open.
    virtual long priority() = 0;
};

using FilePtr = std::shared_ptr<file>;

// An entry's graphics for a walk that leaves the entries as they are: the
// list the entry holds, or its copy in copy.
inline const std::vector<GphPtr>& graphicsOf(file& entry, std::vector<GphPtr>& copy)
{
    if (const std::vector<GphPtr>* held = entry.heldGphList())
        return *held;
    copy = entry.gphList();
    return copy;
}
