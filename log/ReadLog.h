#pragma once
// What one read of the connection delivered goes to the log as that read, though it
// is handed on in slices: the log lays out each read by its own lines (appendRead),
// so a line cut by a slice's end, or a CR LF split there, is held back and written
// whole with the next slice, and the read's end adds its empty line.
//
// A slice whose bytes are shared (they lie in an answer's buffer) goes on shared, so
// that the log can point into them rather than copy them; a held line stays shared
// where the next slice's bytes follow it in the same memory, and is copied where not.
#include "protocol/SharedText.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>

class ReadLog {
public:
    // `appendText` appends text to the log by its line rules (LogView::appendShared,
    // LogStore::appendShared): shared text it may keep, borrowed text it must copy.
    explicit ReadLog(std::function<void(const protocol::SharedText&)> appendText) : appendText_(std::move(appendText))
    {}

    // The next bytes of the read in progress; with readEnds, its last. Once a NUL
    // has come, the rest of the read is not logged, as appendRead is given a read cut
    // at its first NUL.
    void append(const protocol::SharedText& slice, bool readEnds);
    void append(std::string_view slice, bool readEnds) { append(protocol::SharedText::borrowed(slice), readEnds); }

private:
    // The held line grows by the bytes that continue it.
    void hold(const protocol::SharedText& more);
    void emitHeld();
    bool holding() const { return !heldShared_.empty() || !held_.empty(); }
    char heldBack() const { return held_.empty() ? heldShared_.view().back() : held_.back(); }

    std::function<void(const protocol::SharedText&)> appendText_;
    // The read's last line so far, unfinished, or ended by a CR: shared while its
    // bytes lie together in shared memory, else a copy.
    protocol::SharedText heldShared_;
    std::string held_;
    bool cut_ = false; // a NUL has come in this read
};
