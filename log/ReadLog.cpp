/*
 * Regroups the slices of a read into whole lines before passing them on. Each append first
 * completes and emits the held line, then sends the finished lines, and holds the remainder unless
 * the read ends or is cut. At most one of the two held stores has content, and emitting empties
 * both.
 */
#include "ReadLog.h"

#include "protocol/StringList.h"

namespace {

bool isBreak(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

void ReadLog::hold(const protocol::SharedText& more)
{
    if (more.empty())
        return;
    // Adjoining bytes only widen the view: 10 held and 5 more become one view of 15. Once a copy
    // exists, later bytes join it until it is emitted.
    if (held_.empty() && more.owned() && (heldShared_.empty() || heldShared_.continuedBy(more))) {
        heldShared_ = heldShared_.empty()
                          ? more
                          : protocol::SharedText(more.owner(), {heldShared_.data(), heldShared_.size() + more.size()});
        return;
    }
    if (!heldShared_.empty()) {
        held_.assign(heldShared_.view());
        heldShared_ = {};
    }
    held_.append(more.view());
}

void ReadLog::emitHeld()
{
    if (!heldShared_.empty())
        appendText_(heldShared_);
    else
        appendText_(protocol::SharedText::borrowed(held_));
    heldShared_ = {};
    held_.clear();
}

void ReadLog::append(const protocol::SharedText& whole, bool readEnds)
{
    protocol::SharedText slice;
    if (!cut_) {
        const std::string_view text = protocol::cutAtNul(whole);
        cut_ = text.size() < whole.size();
        slice = whole.substr(0, text.size());
    }
    const bool last = readEnds || cut_;
    // Without this return, an empty slice would release a held CR before its LF could arrive.
    if (slice.empty() && !last)
        return;
    std::size_t from = 0;
    if (holding()) {
        // The held line ends in this slice, or goes on past it.
        if (heldBack() == '\r') {
            if (!slice.empty() && slice[0] == '\n') {
                hold(slice.substr(0, 1));
                from = 1;
            }
            emitHeld();
        } else {
            std::size_t end = 0;
            while (end < slice.size() && !isBreak(slice[end]))
                ++end;
            if (!last && (end == slice.size() || (slice[end] == '\r' && end + 1 == slice.size()))) {
                // Still unfinished, or its CR may yet be followed by its LF.
                hold(slice);
                return;
            }
            // Takes the break along: holding "ab", a slice "cd\r\nef" completes "abcd\r\n" and
            // leaves "ef".
            if (end < slice.size())
                end += (slice[end] == '\r' && end + 1 < slice.size() && slice[end + 1] == '\n') ? 2 : 1;
            hold(slice.substr(0, end));
            emitHeld();
            from = end;
        }
    }
    protocol::SharedText rest = slice.substr(from);
    if (!last) {
        // Whole lines go now; the unfinished last one, or one whose CR may yet be
        // followed by its LF, waits.
        std::size_t keep = rest.size();
        // For "a\nb\r" keep drops from 4 to 2: "a\n" goes out, "b\r" waits.
        if (keep > 0 && rest[keep - 1] == '\r')
            --keep;
        while (keep > 0 && !isBreak(rest[keep - 1]))
            --keep;
        hold(rest.substr(keep));
        rest = rest.substr(0, keep);
    }
    if (!rest.empty())
        appendText_(rest);
    if (last && readEnds) {
        appendText_(protocol::SharedText::borrowed("\r\n"));
        // Cleared only at the read's end, so the next read is logged again.
        cut_ = false;
    }
}
