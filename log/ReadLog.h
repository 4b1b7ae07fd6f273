#pragma once
// What one read of the connection delivered goes to the log as that read, though it
// is handed on in slices: the log lays out each read by its own lines (appendRead),
// so a line cut by a slice's end, or a CR LF split there, is held back and written
// whole with the next slice, and the read's end adds its empty line.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

class ReadLog {
public:
    // `appendText` appends text to the log by its line rules (LogView::appendText,
    // LogStore::append).
    explicit ReadLog(std::function<void(std::string_view)> appendText) : appendText_(std::move(appendText)) {}

    // The next bytes of the read in progress; with readEnds, its last. Once a NUL
    // has come, the rest of the read is not logged, as appendRead is given a read cut
    // at its first NUL.
    void append(std::string_view slice, bool readEnds);

private:
    std::function<void(std::string_view)> appendText_;
    std::string held_; // the read's last line so far, unfinished, or ended by a CR
    bool cut_ = false; // a NUL has come in this read
};
