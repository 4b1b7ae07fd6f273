#pragma once
// Dispatch of a complete answer by its keyword, and the logic of the answer handlers
// that show a list or a caption.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

enum class Keyword { None, RCT, RCTH, ROUTE, IMGFRGPS };

// Line `index` of the answer by the line list's rules; empty when it has no such line.
std::string_view answerLine(std::string_view answer, std::size_t index);

// Line 1 of the answer, upper-cased (not trimmed), against the known keywords.
// Throws EListError(1) when the answer has fewer than 2 lines.
Keyword keywordOf(std::string_view answer);

// The houses of a street, as views into the answer they came in, which the list
// keeps: a street of a hundred thousand houses costs its answer and an offset each.
class HouseList {
public:
    std::size_t size() const { return begin_.size(); }
    bool empty() const { return begin_.empty(); }
    std::string_view operator[](std::size_t i) const;

private:
    friend HouseList parseRCTH(std::string answer);
    std::string bytes_;
    std::vector<std::uint32_t> begin_; // a house runs from here to the next line break
};

// The houses of an "RCTH" answer: every line after the identifier, the keyword and
// three skipped lines, up to the closing identifier. Throws EListError(0) for fewer
// than 5 lines and EListError(-1) for exactly 5.
HouseList parseRCTH(std::string answer);

// The route length caption of a "ROUTE" answer: "Длина маршрута " and line 10 for
// exactly 12 lines, otherwise "Ошибка".
std::string parseROUTE(std::string_view answer);

} // namespace protocol
