#pragma once
// The one scan for line breaks over Windows-1251 bytes: the log, the line list and
// the tree's parser all find their lines with it.
//
// Answers of tens of megabytes pass through here once on their way to the screen, so
// the scanner looks at 64 bytes a step and keeps their break positions as one mask
// between calls: lines of a few dozen bytes cost one look for several of them.
#include "platform/Simd.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace protocol {

class BreakScanner {
public:
    // Whether a NUL stops the scan as a break does. Text for the line rules ends at
    // its first NUL; the log keeps NULs as they came.
    enum class Nul { Stops, IsText };

    BreakScanner(const char* begin, const char* end, Nul nul)
        : end_(std::max(begin, end)), third_(nul == Nul::Stops ? '\0' : '\r')
    {}
    explicit BreakScanner(std::string_view text, Nul nul) : BreakScanner(text.data(), text.data() + text.size(), nul) {}

    // The first CR, LF (or NUL, when it stops) at or after p, or end; p in [begin, end].
    // Calls that move forward reuse what the last one looked at.
    const char* next(const char* p)
    {
        for (;;) {
            if (p >= base_ && p < base_ + length_) {
                const std::uint64_t mask = mask_ >> static_cast<unsigned>(p - base_);
                if (mask != 0)
                    return p + std::countr_zero(mask);
                p = base_ + length_;
            }
            if (p >= end_)
                return end_;
            look(p);
        }
    }

private:
    // Looks at up to 64 bytes from p. Inline, so that a scanner kept in a caller's
    // locals stays there: called out of line, it would be read back from memory after
    // every store the caller makes through a byte pointer.
    void look(const char* p)
    {
        base_ = p;
        length_ = std::min<std::size_t>(64, static_cast<std::size_t>(end_ - p));
        // Where a NUL is text, two bytes are looked for, not the CR twice.
        mask_ = third_ == '\r' ? breaksIn(p, length_, platform::simd::lineBreaks(), third_)
                               : breaksIn(p, length_, platform::simd::lineBreaksAnd(third_), third_);
    }
    template <class Breaks>
    static std::uint64_t breaksIn(const char* p, std::size_t length, const Breaks& breaks, char third)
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

    const char* end_;
    char third_; // NUL when it stops, else CR again
    const char* base_ = nullptr;
    std::size_t length_ = 0; // bytes from base_ that mask_ covers
    std::uint64_t mask_ = 0;
};

// Walks the lines that end among the 64 bytes at p, whose CRs and LFs `m` marks: p is
// a line's start and p[64] is readable, for a CR at the 64th to pair with. For each
// line, line(begin, end, width) is given its start and its break in the 64 bytes and
// the break's width (2 for a CR LF), until it returns false for the line it does not
// take. Gives where the line after the last one taken starts, from p (64 or 65 once
// the 64 bytes are walked). No byte of the text is read again: a line costs a few bit
// operations.
template <class Line>
unsigned walkLines64(const char* p, const platform::simd::BreakMasks& m, Line&& line)
{
    std::uint64_t bits = m.cr | m.lf;
    unsigned at = 0;
    while (bits != 0) {
        const auto i = static_cast<unsigned>(std::countr_zero(bits));
        unsigned width = 1;
        if ((m.cr >> i) & 1)
            width += i < 63 ? unsigned((m.lf >> (i + 1)) & 1) : unsigned(p[64] == '\n');
        if (!line(at, i, width))
            return at;
        at = i + width;
        bits = at >= 64 ? 0 : bits & (~std::uint64_t{0} << at);
    }
    return at;
}

// The length of the text up to its first NUL, and how many LFs are in it: what the
// line rules need of a text before reading its lines, in one look at each byte.
struct TextExtent {
    std::size_t length;
    std::size_t lineFeeds;
};
TextExtent measureText(std::string_view text);

} // namespace protocol
