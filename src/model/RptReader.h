#pragma once

// The reader of the consoles' binary RPT work records: the current layout with
// its 32-byte header (one to four channels) and the two older headerless
// layouts of 8 and 4 columns. A file becomes a FileGphGroup of GphTrack
// graphics, cut wherever the machine jumped or turned sharply, with one
// TrackDataRPT record per accepted point and the file's summary rows.

#include "File.h"

#include <string>

class ReaderHost;

namespace RptReader {

// Reads the work record at path. Interactive is the window's road (File > Open,
// the command line, the open dialog): it also widens the window's dose ranges
// and set-dose sets and puts the group into the open-file list; otherwise only
// the group is built (and the days of dated points are still recorded). A load
// is all or nothing: the group enters the list and the statistics change only
// when the whole file was read. A file that ends inside its header or inside
// a record is read up to its last whole record, and the host is told
// (ReaderHost::fileEndsEarly), in either road. Answers the group, or nullptr
// when the file was not read: no such file, a channel count out of range (with
// a message), the width prompt cancelled, or a file that cannot be read or has
// no step.
FilePtr readRpt(ReaderHost& host, const std::string& path, bool interactive);

// Whether the file can be a work record, judged without building one: a file
// of the current layout carries its signature; one of the headerless layouts
// needs points that form a track, two steps in a row short enough not to be
// jumps. False also when the file cannot be read.
bool formsTrack(const std::string& path);

// Whether the file's whole records are mostly what a console writes: more than
// half of them hold a position on the Earth (0 where there was no fix), no
// negative dose on the file's channels and a time of day up to 23:59:59.
// Small files are judged whole, large ones by evenly spread runs of records.
// True for a file with no whole record and for a header the reader refuses
// itself (a channel count out of range); false when the file cannot be read.
bool holdsConsoleRecords(const std::string& path);

// Whether the file is the header of the current layout and nothing after it:
// no record, not even one cut short.
bool headerAlone(const std::string& path);

// The working width of a layout that records none, asked in the window's
// prompt with 16 m proposed; answers above 200 are taken as 200. False when the
// user cancels.
bool askWorkingWidth(ReaderHost& host, float& width);

} // namespace RptReader
