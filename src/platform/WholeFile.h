#pragma once

// The window's saves of a whole file (a summary, a field boundary, a bitmap, a
// copy, the desktop's file-type entries) go through the same replacing writer
// as the exports (ReplacingFile): one behaviour on every disk, a stopped save
// finished or undone later, the system's own reason when the disk refuses.

#include <system_error>

class QByteArray;
class QString;

// Writes bytes as the whole new content of path; on failure the file keeps
// what it held and reason (when given) says why in the user's language.
bool saveWhole(const QString& path, const QByteArray& bytes, QString* reason = nullptr);

// Why a save failed, in the window's language: the string table's words for
// the replacement's own reasons and for the system's that saves meet, else
// the system's own.
QString saveFailureText(const std::error_code& error);
