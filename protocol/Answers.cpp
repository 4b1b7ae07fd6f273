#include "Answers.h"

#include "BreakScanner.h"
#include "Exception.h"
#include "StringList.h"
#include "Text.h"

#include <utility>

namespace protocol {

std::string_view answerLine(std::string_view answer, std::size_t index)
{
    LineCursor cursor(answer);
    std::string_view line;
    for (std::size_t i = 0; cursor.next(line); ++i)
        if (i == index)
            return line;
    return {};
}

Keyword keywordOf(std::string_view answer)
{
    LineCursor cursor(answer);
    std::string_view line;
    if (!cursor.next(line) || !cursor.next(line))
        throw EListError(1);
    return keywordNamed(UpperCase(line));
}

std::string_view HouseList::operator[](std::size_t i) const
{
    std::size_t at = i - i % kGroup;
    std::uint32_t begin = groupBegin_[i / kGroup];
    if (lastIndex_ <= i && lastIndex_ >= at) {
        at = lastIndex_;
        begin = lastBegin_;
    }
    const char* const base = bytes_.data();
    const char* const end = base + bytes_.size();
    // Every house's line ends in a break: the closing identifier follows the last.
    BreakScanner breaks(base + begin, end, BreakScanner::Nul::IsText);
    const char* p = base + begin;
    for (; at < i; ++at) {
        const char* e = breaks.next(p);
        p = e + (e[0] == '\r' && e + 1 < end && e[1] == '\n' ? 2 : 1);
    }
    lastIndex_ = i;
    lastBegin_ = static_cast<std::uint32_t>(p - base);
    return std::string_view(p, static_cast<std::size_t>(breaks.next(p) - p));
}

HouseList parseRCTH(const SharedText& answer)
{
    // The identifier, the keyword and three lines are dropped from the front, then
    // the closing identifier: the errors are those of deleting from a list that short.
    const TextExtent extent = measureText(answer);
    if (extent.length > UINT32_MAX)
        throw Exception("Answer too large");
    HouseList houses;
    // Bytes that no one keeps alive are copied: the list outlives the call.
    houses.bytes_ = answer.substr(0, extent.length).kept();
    // Counted ahead, so the offsets are allocated once.
    houses.groupBegin_.reserve(extent.lineFeeds / HouseList::kGroup + 1);
    LineCursor cursor(houses.bytes_);
    std::string_view line;
    std::size_t count = 0;
    while (cursor.next(line)) {
        if (count == 4) {
            houses.streetBegin_ = static_cast<std::uint32_t>(line.data() - houses.bytes_.data());
            houses.streetSize_ = static_cast<std::uint32_t>(line.size());
        }
        if (count >= 5 && (count - 5) % HouseList::kGroup == 0)
            houses.groupBegin_.push_back(static_cast<std::uint32_t>(line.data() - houses.bytes_.data()));
        ++count;
    }
    if (count < 5)
        throw EListError(0);
    if (count == 5)
        throw EListError(-1);
    houses.size_ = count - 6; // less the closing identifier
    if (houses.size_ % HouseList::kGroup == 0)
        houses.groupBegin_.pop_back(); // the closing identifier's group holds no house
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

std::string routeReason(std::string_view answer, std::size_t atMost)
{
    LineCursor cursor(answer);
    std::string_view line;
    // The identifier, the keyword, and the first line after them.
    for (int read = 0; read < 3; ++read)
        if (!cursor.next(line))
            return {};
    // A line is the closing one when none follows it: each is taken once the next
    // has been found.
    std::string reason;
    bool joined = false;
    for (std::string_view next; reason.size() < atMost && cursor.next(next); line = next) {
        if (std::exchange(joined, true))
            reason += " / ";
        reason.append(line.substr(0, atMost));
    }
    if (reason.size() > atMost)
        reason.resize(atMost);
    return reason;
}

} // namespace protocol
