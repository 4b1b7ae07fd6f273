#include "Answers.h"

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

std::vector<std::string> parseRCTH(std::string_view answer)
{
    // The identifier, the keyword and three lines are dropped from the front, then
    // the closing identifier: the errors are those of deleting from a list that short.
    std::vector<std::string_view> lines;
    forEachLine(answer, [&](std::string_view line) { lines.push_back(line); });
    if (lines.size() < 5)
        throw EListError(0);
    if (lines.size() == 5)
        throw EListError(-1);
    return std::vector<std::string>(lines.begin() + 5, lines.end() - 1);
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
