#pragma once
// The line list: the one tool with which every message is cut into lines and put
// together again. Text is bytes (Windows-1251), never converted.
//
// Splitting rules, shared by everything that cuts text into lines:
// a line ends at CR, at LF, or at CR LF (one break); LF CR is two breaks; a break at
// the very end starts no further line; empty text gives no lines; the first NUL ends
// the text; lines are not trimmed.
#include "BreakScanner.h"
#include "platform/Simd.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

// The text up to its first NUL.
std::string_view cutAtNul(std::string_view text);

// The first CR or LF in [p, end), or end, 16 bytes a step: for one search, such as
// the end of one node's text. Lines read one after another go through BreakScanner,
// which keeps what it looked at between calls.
inline const char* findLineBreak(const char* p, const char* end)
{
    const auto breaks = platform::simd::lineBreaks();
    for (; end - p >= 16; p += 16) {
        if (const unsigned mask = breaks.mask16(p))
            return p + std::countr_zero(mask);
    }
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

// The last CR or LF in [begin, end), or null.
inline const char* findLastLineBreak(const char* begin, const char* end)
{
    const auto breaks = platform::simd::lineBreaks();
    for (; end - begin >= 16; end -= 16) {
        if (const unsigned mask = breaks.mask16(end - 16))
            return end - 16 + (std::bit_width(mask) - 1);
    }
    while (end > begin) {
        --end;
        if (*end == '\r' || *end == '\n')
            return end;
    }
    return nullptr;
}

// Every line followed by CR LF, the last one included, in one string sized once: a
// list's text, and a request's.
template <class Lines>
std::string joinedLines(const Lines& lines)
{
    std::size_t size = 0;
    for (const std::string_view line : lines)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string_view line : lines)
        text.append(line).append("\r\n");
    return text;
}

// Reads the lines of a text one at a time, by the rules above, in one scan of its
// bytes: the NUL that ends the text is found by the same look that finds the breaks.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text), scanner_(text, BreakScanner::Nul::Stops) {}

    // The next line into `line`; false when there is none.
    bool next(std::string_view& line)
    {
        const std::size_t n = text_.size();
        if (pos_ >= n)
            return false;
        const char* const base = text_.data();
        const auto end = static_cast<std::size_t>(scanner_.next(base + pos_) - base);
        if (end < n && base[end] == '\0') {
            text_ = text_.substr(0, end);
            if (end == pos_)
                return false;
        }
        line = text_.substr(pos_, end - pos_);
        if (end == text_.size())
            pos_ = end;
        else
            pos_ = end + ((base[end] == '\r' && end + 1 < n && base[end + 1] == '\n') ? 2 : 1);
        return true;
    }
    // Where the next line starts.
    std::size_t position() const { return pos_; }

private:
    std::string_view text_; // cut at its NUL once the scan has met it
    BreakScanner scanner_;
    std::size_t pos_ = 0;
};

// Calls f(std::string_view line) for every line of text, in order.
template <class F>
void forEachLine(std::string_view text, F&& f)
{
    LineCursor cursor(text);
    std::string_view line;
    while (cursor.next(line))
        f(line);
}

std::size_t lineCount(std::string_view text);

class TStringList {
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string> lines) : lines_(lines) {}

    // Replaces the lines with those of text.
    void SetText(std::string_view text);
    // Every line followed by CR LF, the last one included; "" for no lines.
    std::string Text() const;

    int Count() const { return static_cast<int>(lines_.size()); }
    // Throws EListError(index) outside 0..Count()-1.
    const std::string& Get(int index) const;
    void Delete(int index);
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    void Clear() { lines_.clear(); }

    const std::vector<std::string>& lines() const { return lines_; }

private:
    void check(int index) const;
    std::vector<std::string> lines_;
};

} // namespace protocol
