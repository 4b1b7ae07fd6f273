#include "BreakScanner.h"

#include "platform/Simd.h"

#include <algorithm>

namespace protocol {

BreakScanner::BreakScanner(const char* begin, const char* end, Nul nul)
    : end_(std::max(begin, end)), third_(nul == Nul::Stops ? '\0' : '\r')
{}

namespace {

template <class Breaks>
std::uint64_t breaksIn(const char* p, std::size_t length, const Breaks& breaks, char third)
{
    if (length == 64) {
        // The common case, unrolled: four looks and no loop.
        return std::uint64_t{breaks.mask16(p)} | std::uint64_t{breaks.mask16(p + 16)} << 16 |
               std::uint64_t{breaks.mask16(p + 32)} << 32 | std::uint64_t{breaks.mask16(p + 48)} << 48;
    }
    std::uint64_t mask = 0;
    std::size_t i = 0;
    for (; i + 16 <= length; i += 16)
        mask |= std::uint64_t{breaks.mask16(p + i)} << i;
    for (; i < length; ++i) {
        const char c = p[i];
        if (c == '\r' || c == '\n' || c == third)
            mask |= std::uint64_t(1) << i;
    }
    return mask;
}

} // namespace

void BreakScanner::look(const char* p)
{
    base_ = p;
    length_ = std::min<std::size_t>(64, static_cast<std::size_t>(end_ - p));
    // Where a NUL is text, two bytes are looked for, not the CR twice.
    mask_ = third_ == '\r' ? breaksIn(p, length_, platform::simd::lineBreaks(), third_)
                           : breaksIn(p, length_, platform::simd::lineBreaksAnd(third_), third_);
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
