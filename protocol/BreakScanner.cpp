#include "BreakScanner.h"

#include "platform/Simd.h"

#include <algorithm>

namespace protocol {

BreakScanner::BreakScanner(const char* begin, const char* end, Nul nul)
    : end_(std::max(begin, end)), third_(nul == Nul::Stops ? '\0' : '\r')
{}

void BreakScanner::look(const char* p)
{
    base_ = p;
    length_ = std::min<std::size_t>(64, static_cast<std::size_t>(end_ - p));
    std::uint64_t mask = 0;
    std::size_t i = 0;
    const auto breaks = platform::simd::lineBreaksAnd(third_);
    for (; i + 16 <= length_; i += 16)
        mask |= std::uint64_t{breaks.mask16(p + i)} << i;
    for (; i < length_; ++i) {
        const char c = p[i];
        if (c == '\r' || c == '\n' || c == third_)
            mask |= std::uint64_t(1) << i;
    }
    mask_ = mask;
}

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
