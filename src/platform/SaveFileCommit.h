#pragma once

class QSaveFile;
class QString;

// Puts a QSaveFile in place only when every byte is on the disk. commit()
// alone is not enough: with Qt 6.4 it answers true although its last flush
// failed, and a full disk then replaces the good file with an empty one.
// On failure the target keeps its old file, the temporary file is removed and
// reason (when given) says why.
bool commitWhole(QSaveFile& file, QString* reason = nullptr);
