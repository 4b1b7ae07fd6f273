#include "ReadLog.h"

#include "protocol/StringList.h"

namespace {

bool isBreak(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

void ReadLog::append(std::string_view slice, bool readEnds)
{
    if (!cut_) {
        const std::string_view text = protocol::cutAtNul(slice);
        cut_ = text.size() < slice.size();
        slice = text;
    } else {
        slice = {};
    }
    const bool last = readEnds || cut_;
    if (slice.empty() && !last)
        return;
    std::size_t from = 0;
    if (!held_.empty()) {
        // The held line ends in this slice, or goes on past it.
        if (held_.back() == '\r') {
            if (!slice.empty() && slice[0] == '\n') {
                held_ += '\n';
                from = 1;
            }
            appendText_(held_);
            held_.clear();
        } else {
            std::size_t end = 0;
            while (end < slice.size() && !isBreak(slice[end]))
                ++end;
            if (!last && (end == slice.size() || (slice[end] == '\r' && end + 1 == slice.size()))) {
                // Still unfinished, or its CR may yet be followed by its LF.
                held_.append(slice);
                return;
            }
            if (end < slice.size())
                end += (slice[end] == '\r' && end + 1 < slice.size() && slice[end + 1] == '\n') ? 2 : 1;
            held_.append(slice.substr(0, end));
            appendText_(held_);
            held_.clear();
            from = end;
        }
    }
    std::string_view rest = slice.substr(from);
    if (!last) {
        // Whole lines go now; the unfinished last one, or one whose CR may yet be
        // followed by its LF, waits.
        std::size_t keep = rest.size();
        if (keep > 0 && rest[keep - 1] == '\r')
            --keep;
        while (keep > 0 && !isBreak(rest[keep - 1]))
            --keep;
        held_.assign(rest.substr(keep));
        rest = rest.substr(0, keep);
    }
    if (!rest.empty())
        appendText_(rest);
    if (last && readEnds) {
        appendText_("\r\n");
        cut_ = false;
    }
}
