#pragma once

// The reader of the consoles' binary RPT work records: the current layout with
// its 32-byte header (one to four channels) and the two older headerless
// layouts of 8 and 4 columns. A file becomes a FileGphGroup of GphTrack
// graphics, cut wherever the machine jumped or turned sharply, with one
// TrackDataRPT record per accepted point and the file's summary rows.

#include "model/files/File.h"
#include "model/readers/ReadResult.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

class ReaderHost;

namespace RptReader {

// Reads the work record open as f (from its start), named path. Interactive
// is the window's road (File > Open, the command line, the open dialog): it
// also widens the window's dose ranges and set-dose sets and puts the group
// into the open-file list; otherwise only the group is built (and the days of
// dated points are still recorded). A load is all or nothing: the group enters
// the list and the statistics change only when the whole file was read. A
// file that ends inside its header or inside a record is read up to its last
// whole record, and the host is told (ReaderHost::fileEndsEarly), in either
// road. Records that no console writes (rptFormat::consoleRecord: a failing
// card, a broken copy) are left out before anything of them is used, as
// though they were not in the file, and the host is told how many
// (ReaderHost::damagedRecordsLeftOut), in either road; doses of 5000 and more
// are no damage and only stay out of the dose figures. Answers the group, or
// why it was not read: a channel count out of range (TooManyChannels), the
// width prompt cancelled (Cancelled), bytes that cannot be read (CannotRead),
// no step to show (NothingToShow) or an error while reading (Failed). It shows
// no message of its own.
ReadResult readRpt(ReaderHost& host, std::FILE* f, const std::string& path, bool interactive);

// The same for the work record at path, opened for the read: the group, or
// nullptr when it was not read, for whatever reason.
FilePtr readRpt(ReaderHost& host, const std::string& path, bool interactive);

// Why the work record open as f, of size bytes, is refused, judged on its
// bytes before it is read: NotAWorkRecord for a file that cannot be a work
// record (formsTrack), its header alone, with no record to read, one whose
// records are mostly no console's (holdsConsoleRecords), and a header
// followed only by records without a fix (or damaged ones), which read through
// show nothing. Nothing when it may be read.
std::optional<ReadReason> refusal(std::FILE* f, std::uintmax_t size, const std::string& path);

// Whether the file can be a work record, judged without building one: a file
// of the current layout carries its signature; one of the headerless layouts
// needs points that form a track, two steps in a row short enough not to be
// jumps. False also when the file cannot be read.
bool formsTrack(const std::string& path);

// Whether the file's whole records are mostly what a console writes: more than
// half of them pass rptFormat::consoleRecord, the rule the reader leaves the
// damaged ones out by. Small files are judged whole, large ones by evenly
// spread runs of records. True for a file with no whole record and for a
// header the reader refuses itself (a channel count out of range); false when
// the file cannot be read.
bool holdsConsoleRecords(const std::string& path);

// The working width of a layout that records none, asked in the window's
// prompt with 16 m proposed; answers above 200 are taken as 200. False when the
// user cancels.
bool askWorkingWidth(ReaderHost& host, float& width);

} // namespace RptReader
