#pragma once

// The open-file list entry of everything that is not a prescription or a grid:
// a work record, a text log, an aerial-tracker log, a field boundary, a
// picture. It holds the graphics in the order they were added, their common
// extent and the file's summary.

#include "model/files/File.h"
#include "model/display/Gph.h"

#include <memory>
#include <string>
#include <vector>

class BoundingBox;
class FileProperties;

class FileGphGroup : public file {
public:
    std::string iconName; // picture key in the file list, e.g. "rptfile"
    std::string filePath; // the file the group was read from, in its real case
    std::string FileName; // display name
    std::string fileId;   // identity of the work; "" for none
    long filePriority = 0;

    // Appends a graphic and widens the group's bound by it.
    void addGph(const GphPtr& newOne);
    // Rebuilds the bound from every graphic (after a boundary changed).
    void recalcBound();
    // Sets the summary row "Hectareas Error": the hectares of the tracks worked
    // beyond the error threshold while the error map is on, blank otherwise. A
    // group without tracks gets no figure: its summary stays as it was while
    // the error map is on.
    void calcErrorArea();
    // Wipes the alarm bits of every console point of the group's tracks: the
    // reader found the file's alarm field to be the console's running counter.
    void clearAlarmas();
    // The most dose channels one of its tracks records; 0 for a boundary or
    // a picture.
    int channelCount() const;

    // file
    std::string name() override;
    // filePath as it stands: deleting or copying a file needs its real case;
    // those who compare paths fold the case themselves.
    std::string path() override;
    bool visible() override;
    std::string icon() override;
    // nullptr: the entry is coloured with the main window's default scale.
    std::shared_ptr<ColorScale> escalaColores() override;
    std::shared_ptr<FileProperties> resumen() override;
    std::shared_ptr<BoundingBox> bound() override;
    std::vector<GphPtr> gphList() override;
    const std::vector<GphPtr>* heldGphList() const override { return &graphics_; }
    std::string id() override;
    long priority() override;

private:
    std::vector<GphPtr> graphics_;
    std::shared_ptr<BoundingBox> box_;
    std::shared_ptr<FileProperties> summary_;
};

using FileGphGroupPtr = std::shared_ptr<FileGphGroup>;
