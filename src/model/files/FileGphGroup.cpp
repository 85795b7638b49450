#include "model/files/FileGphGroup.h"

#include "model/geometry/BoundingBox.h"
#include "model/files/FileProperties.h"
#include "model/numbers/General.h"
#include "model/tracks/GphTrack.h"
#include "model/display/MapState.h"
#include "model/tracks/TrackOps.h"
#include "model/numbers/Vb.h"

#include <algorithm>

void FileGphGroup::addGph(const GphPtr& newOne)
{
    graphics_.push_back(newOne);
    bound()->addGph(newOne);
}

void FileGphGroup::recalcBound()
{
    std::shared_ptr<BoundingBox> box = bound();
    box->clear();
    for (const GphPtr& g : graphics_)
        box->addGph(g);
}

void FileGphGroup::calcErrorArea()
{
    if (!mapState().errorMapOn()) {
        resumen()->setProperty("Hectareas Error", "", "");
        return;
    }
    float threshold = mapState().errorMapMin();
    double total = 0;
    bool anyTrack = false;
    // Boundaries and pictures share the group with the tracks and have no error.
    for (const GphPtr& g : graphics_) {
        if (auto track = std::dynamic_pointer_cast<TrackOps>(g)) {
            total += track->getHectareasError(threshold);
            anyTrack = true;
        }
    }
    // A boundary or picture file has no dose to miss: it gets no error area,
    // not an area of 0.
    if (!anyTrack)
        return;
    resumen()->setProperty("Hectareas Error", Vb::CStr(General::roundSignificant(total)), "Has");
}

void FileGphGroup::clearAlarmas()
{
    for (const GphPtr& g : graphics_)
        if (auto track = std::dynamic_pointer_cast<TrackOps>(g))
            track->clearAlarms();
}

int FileGphGroup::channelCount() const
{
    int most = 0;
    // No count of owners taken and dropped: a season's file holds tens of
    // thousands of tracks.
    for (const GphPtr& g : graphics_)
        if (const GphTrack* track = asTrack(g.get()))
            most = std::max(most, track->channelCount());
    return most;
}

std::string FileGphGroup::name()
{
    return FileName;
}

std::string FileGphGroup::path()
{
    return filePath;
}

bool FileGphGroup::visible()
{
    return true;
}

std::string FileGphGroup::icon()
{
    return iconName;
}

std::shared_ptr<ColorScale> FileGphGroup::escalaColores()
{
    return nullptr;
}

std::shared_ptr<FileProperties> FileGphGroup::resumen()
{
    return FileProperties::ensure(summary_);
}

std::shared_ptr<BoundingBox> FileGphGroup::bound()
{
    return BoundingBox::ensure(box_);
}

std::vector<GphPtr> FileGphGroup::gphList()
{
    return graphics_;
}

std::string FileGphGroup::id()
{
    return fileId;
}

long FileGphGroup::priority()
{
    return filePriority;
}
