#include "Answers.h"

#include "BreakScanner.h"
#include "Exception.h"
#include "StringList.h"
#include "Text.h"

namespace protocol {

Keyword keywordOf(std::string_view answer)
{
    LineCursor cursor(answer);
    std::string_view line;
    if (!cursor.next(line) || !cursor.next(line))
        throw EListError(1);
    const std::string keyword = UpperCase(line);
    if (keyword == "RCT")
        return Keyword::RCT;
    if (keyword == "RCTH")
        return Keyword::RCTH;
    if (keyword == "ROUTE")
        return Keyword::ROUTE;
    if (keyword == "IMGFRGPS")
        return Keyword::IMGFRGPS;
    return Keyword::None;
}

std::string_view HouseList::operator[](std::size_t i) const
{
    const char* begin = bytes_.data() + begin_[i];
    return std::string_view(begin,
                            static_cast<std::size_t>(findLineBreak(begin, bytes_.data() + bytes_.size()) - begin));
}

HouseList parseRCTH(std::string answer)
{
    // The identifier, the keyword and three lines are dropped from the front, then
    // the closing identifier: the errors are those of deleting from a list that short.
    const TextExtent extent = measureText(answer);
    answer.resize(extent.length);
    if (answer.size() > UINT32_MAX)
        throw Exception("Answer too large");
    HouseList houses;
    houses.bytes_ = std::move(answer);
    // Counted ahead, so the offsets are allocated once.
    houses.begin_.reserve(extent.lineFeeds);
    LineCursor cursor(houses.bytes_);
    std::string_view line;
    std::size_t count = 0;
    while (cursor.next(line)) {
        if (count++ >= 5)
            houses.begin_.push_back(static_cast<std::uint32_t>(line.data() - houses.bytes_.data()));
    }
    if (count < 5)
        throw EListError(0);
    if (count == 5)
        throw EListError(-1);
    houses.begin_.pop_back(); // the closing identifier
    return houses;
}

std::string parseROUTE(std::string_view answer)
{
    LineCursor cursor(answer);
    std::string_view line, length;
    std::size_t count = 0;
    while (cursor.next(line)) {
        if (count == 10)
            length = line;
        if (++count > 12)
            break;
    }
    if (count != 12)
        return std::string(texts::routeError);
    std::string caption(texts::routeLengthPrefix);
    caption += length;
    return caption;
}

} // namespace protocol
