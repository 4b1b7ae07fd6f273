#pragma once
// The answer log's store written out as a file: each line followed by CR LF, in
// Windows-1251 bytes as kept or in UTF-8. The save dialog around it is the view's
// (LogView::saveAs); this writes with no widget.
#include <QString>

class LogStore;

enum class LogEncoding { Windows1251, Utf8 };

// Writes through QSaveFile, in pieces of about a megabyte, so that a giant log takes
// no second copy of itself: either the whole file is there under `path` afterwards,
// or what was there before. Throws std::runtime_error (a Windows-1251 message naming
// the file and the reason) when it cannot.
void exportLog(const LogStore& store, const QString& path, LogEncoding encoding);
