/*
 * Cuts a byte stream, fed in pieces of any size, into lines and the lines into requests. feed only
 * buffers, cutting lines longer than maxLine; next takes finished lines until their number is what
 * the command on the second line calls for. pos_ marks what has been taken, scan_ what has been
 * searched for a break, and tailStart_ where the open line begins. A request begun in one call is
 * carried over to later ones in lines_.
 */
#include "RequestReader.h"

#include <algorithm>
#include <utility>

namespace demo {

namespace {

std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    // Changes ASCII letters only and ignores the locale, so Windows-1251 letters pass through as
    // they are.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isBreak(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

Command commandOf(std::string_view line)
{
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    const std::string c = lowerAscii(line);
    if (c == "rct")
        return Command::Rct;
    if (c == "rcth")
        return Command::Rcth;
    if (c == "route")
        return Command::Route;
    return Command::Unknown;
}

std::size_t requestLines(Command command)
{
    switch (command) {
    case Command::Rct: return 2;
    case Command::Rcth: return 5;
    case Command::Route: return 10;
    // An unknown command is complete at its own line, so it is handed out at once instead of
    // waiting for lines that may never come.
    case Command::Unknown: return 2;
    }
    return 2;
}

void RequestReader::feed(std::string_view bytes)
{
    // Compact only when the taken prefix outweighs the rest: each byte is moved a
    // bounded number of times however the stream is split.
    if (pos_ > 0 && pos_ >= buf_.size() - pos_) {
        buf_.erase(0, pos_);
        // All offsets move back with the erased bytes. scan_ can lie behind pos_, as next passes
        // breaks without moving it, so the subtraction stops at 0 instead of wrapping.
        tailStart_ -= std::min(tailStart_, pos_);
        scan_ -= std::min(scan_, pos_);
        pos_ = 0;
    }
    while (!bytes.empty()) {
        if (dropping_) {
            const auto brk = std::find_if(bytes.begin(), bytes.end(), isBreak);
            if (brk == bytes.end())
                return;
            dropping_ = false;
            // The break itself is kept, since it has to close the cut line.
            bytes.remove_prefix(static_cast<std::size_t>(brk - bytes.begin()));
        }
        // Append up to where the current line would pass maxLine. A full line stays
        // open, and what follows it is dropped up to its own break.
        std::size_t room = maxLine - (buf_.size() - tailStart_);
        if (room == 0) {
            if (!isBreak(bytes.front())) {
                dropping_ = true;
                // Counted once a line, because dropping_ then stays set until the line's break.
                ++cut_;
                continue;
            }
            // A full line still has to take in its break, or it would never end.
            room = 1;
        }
        const std::size_t take = std::min(room, bytes.size());
        const std::size_t from = buf_.size();
        buf_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        // Searched backwards for the last break taken in; without one the open line goes on and
        // tailStart_ stays.
        for (std::size_t i = buf_.size(); i > from; --i) {
            if (isBreak(buf_[i - 1])) {
                tailStart_ = i;
                break;
            }
        }
    }
}

std::optional<Request> RequestReader::next()
{
    for (;;) {
        // The last line ended in a CR at the very end of the buffer. An LF arriving now belongs to
        // that break and would otherwise count as an empty line.
        if (skipLf_ && pos_ < buf_.size()) {
            if (buf_[pos_] == '\n')
                ++pos_;
            skipLf_ = false;
        }
        const auto begin = buf_.begin() + static_cast<std::ptrdiff_t>(pos_);
        const auto brk =
            std::find_if(buf_.begin() + static_cast<std::ptrdiff_t>(std::max(pos_, scan_)), buf_.end(), isBreak);
        if (brk == buf_.end()) {
            scan_ = buf_.size(); // the open line is not scanned again
            return std::nullopt;
        }
        std::string line(begin, brk);
        pos_ = static_cast<std::size_t>(brk - buf_.begin()) + 1;
        if (*brk == '\r') {
            if (pos_ < buf_.size()) {
                if (buf_[pos_] == '\n')
                    ++pos_;
            } else {
                skipLf_ = true;
            }
        }
        // Blank lines are skipped only before a request; inside one they count as empty fields.
        if (lines_.empty() && line.empty())
            continue;
        lines_.push_back(std::move(line));
        const Command command = lines_.size() >= 2 ? commandOf(lines_[1]) : Command::Unknown;
        if (lines_.size() >= 2 && lines_.size() == requestLines(command)) {
            Request request{std::move(lines_), command};
            lines_.clear();
            return request;
        }
    }
}

bool RequestReader::openLineEndsRequest() const
{
    // True only when next has searched the whole buffer and left an unfinished line behind at
    // least one finished one.
    if (pos_ >= buf_.size() || lines_.empty() || scan_ < buf_.size())
        return false;
    const std::string_view open = std::string_view(buf_).substr(pos_);
    // With one line held, the open line is itself the command. With four lines of an rcth request
    // held, the open one is the fifth and completes it.
    const Command command = commandOf(lines_.size() >= 2 ? std::string_view(lines_[1]) : open);
    return lines_.size() + 1 == requestLines(command);
}

std::size_t RequestReader::takeCutLines()
{
    return std::exchange(cut_, 0);
}

} // namespace demo
