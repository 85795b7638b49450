#pragma once

// A prescription or grid that holds one dose layer per channel. The main window
// asks how many channels an open file has and chooses the one it shows.
class MultiChannel {
public:
    virtual ~MultiChannel() = default;

    // Makes channel ch (from 0) the one the object shows: drawing, colour scale,
    // info text and export column. Callers pass only a ch below channelsCnt().
    virtual void setCurrentChannel(int ch) = 0;
    virtual int channelsCnt() = 0;
};
