/*
 * Counts LFs in blocks first, then byte by byte, so the length stops exactly at the first NUL or
 * the end.
 */
#include "BreakScanner.h"

#include "platform/Simd.h"

#include <algorithm>

namespace protocol {

TextExtent measureText(std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    std::size_t lineFeeds = platform::simd::countBeforeNulBlock(p, end, '\n');
    for (; p < end && *p != '\0'; ++p)
        lineFeeds += *p == '\n';
    return {static_cast<std::size_t>(p - text.data()), lineFeeds};
}

} // namespace protocol
