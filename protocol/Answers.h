#pragma once
// The keywords that tell answers apart, and how a houses answer and a route answer
// are read: the list and the caption their handlers show. Dispatch.h makes a whole
// answer into the value of its kind.
#include "SharedText.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

enum class Keyword { None, RCT, RCTH, ROUTE, IMGFRGPS };

// The keywords an answer's line 1 names its kind by, in capitals: the one list that
// framing and dispatch both compare with.
struct KeywordName {
    std::string_view name;
    Keyword keyword;
};
inline constexpr std::array<KeywordName, 4> keywordNames{
    {{"RCT", Keyword::RCT}, {"RCTH", Keyword::RCTH}, {"ROUTE", Keyword::ROUTE}, {"IMGFRGPS", Keyword::IMGFRGPS}}};
inline constexpr std::size_t longestKeyword = 8;

// The keyword a line names once upper-cased; None for any other line.
constexpr Keyword keywordNamed(std::string_view upperCased)
{
    for (const KeywordName& k : keywordNames)
        if (k.name == upperCased)
            return k.keyword;
    return Keyword::None;
}

// Line `index` of the answer by the line list's rules; empty when it has no such line.
std::string_view answerLine(std::string_view answer, std::size_t index);

// Line 1 of the answer, upper-cased (not trimmed), against the known keywords.
// Throws EListError(1) when the answer has fewer than 2 lines.
Keyword keywordOf(std::string_view answer);

// The houses of a street, as views into the answer they came in, which the list
// keeps: a street of a million houses costs its answer and an offset every 64
// houses. A house is found from the offset before it, and the next one from the last
// found, so a view that reads the list in order reads each line once.
class HouseList {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view operator[](std::size_t i) const;
    // Line 4 of the answer, the last skipped: the street the houses are of, as the
    // answer repeats the request's.
    std::string_view street() const { return std::string_view(bytes_).substr(streetBegin_, streetSize_); }

private:
    friend HouseList parseRCTH(const SharedText& answer);
    static constexpr std::size_t kGroup = 64;
    SharedText bytes_;
    std::size_t size_ = 0;
    std::vector<std::uint32_t> groupBegin_; // where houses 0, 64, 128... begin
    std::uint32_t streetBegin_ = 0, streetSize_ = 0;
    mutable std::size_t lastIndex_ = SIZE_MAX; // the house found last, and where it begins
    mutable std::uint32_t lastBegin_ = 0;
};

// The houses of an "RCTH" answer: every line after the identifier, the keyword and
// three skipped lines, up to the closing identifier. Throws EListError(0) for fewer
// than 5 lines and EListError(-1) for exactly 5.
HouseList parseRCTH(const SharedText& answer);

// The route length caption of a "ROUTE" answer: "Длина маршрута " and line 10 for
// exactly 12 lines, otherwise "Ошибка".
std::string parseROUTE(std::string_view answer);

// What a route answer without a length says instead: its lines after the keyword and
// before the closing line, joined by " / ", the first `atMost` bytes of that; an
// answer of megabytes is read no further than they need.
std::string routeReason(std::string_view answer, std::size_t atMost);

} // namespace protocol
