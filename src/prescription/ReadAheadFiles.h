#pragma once

// File access for shapelib that reads each file through a window of it kept
// in memory. shapelib seeks before every record it reads, and a seek on its
// own buffered files throws the buffer away: a table of 100,000 rows read row
// by row costs as many system calls as rows. Here a seek only moves a
// position, and the file is read again only when a read leaves the window,
// which for records read in file order is once per window.
//
// The files open for reading only: a mode that writes or appends is refused.

#include <shapefil.h>

namespace ReadAheadFiles {

// Bytes each open file keeps in memory.
constexpr unsigned long WindowSize = 256UL * 1024;

// shapelib's default hooks with its file operations replaced by these and
// its error messages passed to error.
SAHooks hooks(void (*error)(const char* message));

} // namespace ReadAheadFiles
