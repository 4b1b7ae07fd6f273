/*
 * Searches bytes with letter case folded through one 256-entry table. assign() upper-cases the
 * pattern and works out both case forms of its first and last bytes. The two searches test 16
 * starts at once against those forms, compare the candidates whole with matchesAt(), and try the
 * starts left over one at a time.
 */
#include "FoldedSearch.h"

#include "Text.h"

#include "platform/Simd.h"

#include <bit>

namespace protocol {

namespace {

const std::array<unsigned char, 256>& upperCaseTable = UpperCaseTable();

// For a byte that upper-cases to itself: the one other byte that upper-cases to it,
// its small letter, or the byte itself when there is none.
const std::array<unsigned char, 256>& smallLetters()
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[c] = static_cast<unsigned char>(c);
        // Runs after the identity fill, so a byte without a small letter keeps itself: 'a'
        // upper-cases to 'A', so t['A'] becomes 'a', while t['1'] stays '1'.
        for (int c = 0; c < 256; ++c) {
            if (upperCaseTable[c] != c)
                t[upperCaseTable[c]] = static_cast<unsigned char>(c);
        }
        return t;
    }();
    return table;
}

inline unsigned char byte(char c)
{
    return static_cast<unsigned char>(c);
}

using Either = platform::simd::AnyOf<2>;

// Bit i set when the start p + i has the pattern's first and last bytes (at
// p + lastOffset), in either case.
inline unsigned candidates(const char* p, std::size_t lastOffset, const Either& first, const Either& last)
{
    return first.mask16(p) & last.mask16(p + lastOffset);
}

} // namespace

void FoldedPattern::assign(std::string_view pattern)
{
    upper_.assign(pattern);
    for (char& c : upper_)
        c = static_cast<char>(upperCaseTable[byte(c)]);
    // An empty pattern has no front or back to read, and both searches return before they use
    // first_ and last_.
    if (upper_.empty())
        return;
    const auto& small = smallLetters();
    first_ = {upper_.front(), static_cast<char>(small[byte(upper_.front())])};
    last_ = {upper_.back(), static_cast<char>(small[byte(upper_.back())])};
}

bool FoldedPattern::matchesAt(const char* p) const
{
    for (std::size_t k = 0; k < upper_.size(); ++k) {
        if (upperCaseTable[byte(p[k])] != byte(upper_[k]))
            return false;
    }
    return true;
}

const char* FoldedPattern::findFirst(const char* begin, const char* end) const
{
    const std::size_t m = upper_.size();
    if (m == 0)
        return begin <= end ? begin : nullptr;
    if (begin > end || static_cast<std::size_t>(end - begin) < m)
        return nullptr;
    const char* const lastStart = end - m;
    const char* p = begin;
    const Either first(first_[0], first_[1]), last(last_[0], last_[1]);
    // A block covers starts p to p + 15, so lastStart must be at least p + 15, which also keeps
    // the load at the last byte inside the text. With 20 bytes and m = 3, lastStart is 17: one
    // block takes starts 0 to 15, the loop below 16 and 17.
    for (; lastStart - p >= 15; p += 16) {
        for (unsigned mask = candidates(p, m - 1, first, last); mask != 0; mask &= mask - 1) {
            const char* candidate = p + std::countr_zero(mask);
            if (matchesAt(candidate))
                return candidate;
        }
    }
    for (; p <= lastStart; ++p) {
        if (matchesAt(p))
            return p;
    }
    return nullptr;
}

const char* FoldedPattern::findLast(const char* begin, const char* end) const
{
    const std::size_t m = upper_.size();
    if (m == 0)
        return begin <= end ? end : nullptr;
    if (begin > end || static_cast<std::size_t>(end - begin) < m)
        return nullptr;
    const char* limit = end - m + 1; // starts at limit and after are left
    const Either first(first_[0], first_[1]), last(last_[0], last_[1]);
    // Blocks are taken from the back: 20 bytes and m = 3 put limit at 18, so starts 2 to 17 go
    // first, then 1 and 0 below.
    for (; limit - begin >= 16; limit -= 16) {
        for (unsigned mask = candidates(limit - 16, m - 1, first, last); mask != 0;) {
            // The highest set bit is the latest start, so the first match met is the last in the
            // text.
            const unsigned j = static_cast<unsigned>(std::bit_width(mask)) - 1u;
            if (matchesAt(limit - 16 + j))
                return limit - 16 + j;
            mask &= ~(1u << j);
        }
    }
    while (limit > begin) {
        --limit;
        if (matchesAt(limit))
            return limit;
    }
    return nullptr;
}

} // namespace protocol
