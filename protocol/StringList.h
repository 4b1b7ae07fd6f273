#pragma once
// The line list: the one tool with which every message is cut into lines and put
// together again. Text is bytes (Windows-1251), never converted.
//
// Splitting rules, shared by everything that cuts text into lines:
// a line ends at CR, at LF, or at CR LF (one break); LF CR is two breaks; a break at
// the very end starts no further line; empty text gives no lines; the first NUL ends
// the text; lines are not trimmed.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

// The text up to its first NUL.
std::string_view cutAtNul(std::string_view text);

// Reads the lines of a text one at a time, by the rules above.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(cutAtNul(text)) {}

    // The next line into `line`; false when there is none.
    bool next(std::string_view& line)
    {
        const std::size_t n = text_.size();
        if (pos_ >= n)
            return false;
        std::size_t end = pos_;
        while (end < n && text_[end] != '\r' && text_[end] != '\n')
            ++end;
        line = text_.substr(pos_, end - pos_);
        if (end == n)
            pos_ = n;
        else
            pos_ = end + ((text_[end] == '\r' && end + 1 < n && text_[end + 1] == '\n') ? 2 : 1);
        return true;
    }
    // Where the next line starts.
    std::size_t position() const { return pos_; }

private:
    std::string_view text_;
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
