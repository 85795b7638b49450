#pragma once

// The prescription the user is building: one prescription shapefile map per
// channel, in channel order, standing in the open-file list as a single entry
// that shows the map of its current channel. It writes the prescription for
// the consoles as a PRE grid with its all-zero companion RPT file, or as a
// VRT grid.

#include "GphPresc.h"

#include "model/files/File.h"
#include "model/files/MultiChannel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BoundingBox;
class FileProperties;

class GphPrescOrv : public file, public MultiChannel {
public:
    // Appends presc as the next channel, widens the bound by it and adds its
    // file and dose-column rows to the summary.
    void addChannel(const GphPrescPtr& presc);
    // The map of channel i (from 0); throws Vb::Error 9 outside the channels.
    GphPrescPtr channel(int i) const;

    // Writes the PRE grid at path for cells of width metres, and its companion
    // RPT file, asking the backup doses and, for a grid of more than 480 cells
    // on a side, whether to change the width. True when both files were
    // written. False when the user cancelled or the grid cannot be written (a
    // message says why); a file that stood at path is then kept as it was.
    bool generatePRE(const std::string& path, std::int16_t width);
    // Writes the companion RPT file of the PRE file at path: 32 zero bytes
    // per cell, no header. False when it could not be written.
    bool generateRPT(const std::string& path, long rows, long cols);
    // Writes the VRT grid at path with cells of resolution metres; name and
    // description are cut to 16 and 64 characters, also in the caller's
    // variables. True when written, false when cancelled or not writable.
    bool generateVRT(const std::string& path, float resolution, std::string& name, std::string& description);

    // MultiChannel: any channel is stored; one outside the channels shows channel 0.
    void setCurrentChannel(int ch) override;
    int channelsCnt() override;

    // file
    std::string name() override;
    std::string path() override;
    bool visible() override;
    std::string icon() override;
    std::shared_ptr<ColorScale> escalaColores() override;
    std::shared_ptr<FileProperties> resumen() override;
    std::shared_ptr<BoundingBox> bound() override;
    std::vector<GphPtr> gphList() override;
    std::string id() override;
    long priority() override;

private:
    // The ANSI code of each character of s into b from index 0; s is first cut
    // to b's size (the caller's text too); when s is shorter, the element
    // after its last character becomes 0 and the rest stay as they are.
    static void strToBytes(std::string& s, std::vector<std::uint8_t>& b);
    // The channel the file members show.
    GphPrescPtr shownChannel() const;

    std::vector<GphPrescPtr> channels_;
    int currentChannel_ = 0;
    std::shared_ptr<BoundingBox> box_;
    std::shared_ptr<FileProperties> summary_;
};

using GphPrescOrvPtr = std::shared_ptr<GphPrescOrv>;
