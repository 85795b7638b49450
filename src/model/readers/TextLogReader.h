#pragma once

// The reader of tab-separated text work logs of 4 columns (latitude,
// longitude, applied dose, speed) or 8 columns (latitude, longitude, applied
// and specified dose, speed, sections, working width in centimetres, time of
// day), the 8-column form being what the text export writes for a one-channel
// track. A log becomes a FileGphGroup of GphTrack graphics with one-channel
// TrackDataRPT records, cut like an RPT file, and its summary rows.

#include "model/readers/ReadResult.h"

#include <cstdio>
#include <string>

class ReaderHost;

namespace TextLogReader {

// Reads the log open as f (from its start), named path: line 1 is a title,
// line 2 decides the layout by its number of fields (asking when it is neither
// 4 nor 8), data from line 3 on. Answers the group, built and handed to the
// window's addFile, or why it was not read: a prompt cancelled or answered
// with no layout (Cancelled), a log with no step to show (NothingToShow), a
// line that does not read (Failed); then the open-file list and the window's
// dose range stay as they were, and nothing is shown. A last line that lacks
// its line break and is short of the layout's fields, has a field in another
// form than the same field of the line before, or does not read, was cut with
// the file: it is left out, and the host is told (ReaderHost::fileEndsEarly).
ReadResult readTxtLog(ReaderHost& host, std::FILE* f, const std::string& path);

// The same for the log at path, opened for the read: ok becomes true only when
// the group was handed to the window.
void readTxtLog(ReaderHost& host, const std::string& path, bool& ok);

} // namespace TextLogReader
