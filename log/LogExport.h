#pragma once
// The answer log's store written out as a file: each line followed by CR LF, in
// Windows-1251 bytes as kept or in UTF-8. The save dialog around it is the view's
// (LogView::saveAs); this writes with no widget.
#include <QString>

#include <stdexcept>
#include <string>
#include <utility>

class LogStore;

// A log that could not be written: what() is the whole Windows-1251 message naming
// the file and the reason, reason() the reason alone, as the system gave it.
class LogExportError : public std::runtime_error {
public:
    LogExportError(const std::string& message, QString reason) : std::runtime_error(message), reason_(std::move(reason))
    {}
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

enum class LogEncoding { Windows1251, Utf8 };

// Writes through QSaveFile, in pieces of about a megabyte, so that a giant log takes
// no second copy of itself: either the whole file is there under `path` afterwards,
// or what was there before. Throws LogExportError when it cannot.
void exportLog(const LogStore& store, const QString& path, LogEncoding encoding);
