#pragma once

// The reader of the aerial tracker's track files: a "Log" .skv file of a
// spraying aircraft's flight, read with the "Wrk" .txt summary file beside it,
// becomes a FileGphGroup of GphTrack graphics whose points carry TrackDataSkv
// records. Tracks are cut at blank lines and wherever the aircraft jumped more
// than 500 metres between two points.

#include <string>

class ReaderHost;

namespace TrackerLogReader {

// Reads the pair that path belongs to (the track file or its summary file)
// and hands the group to the window's addFile, in front of the list and
// widening the map bound. While reading it widens the window's total dose
// range with the litres per minute and the litres-per-hectare range, and
// records whether any point sprayed; these reach the window only with the
// group. ok is true when the group was handed over. A file that is no
// tracker log (the header check has shown its message), a file without
// points ("Archivo sin puntos: " and the path) or any failure to read leaves
// ok false and the window as it was.
void readSkv(ReaderHost& host, const std::string& path, bool& ok);

} // namespace TrackerLogReader
