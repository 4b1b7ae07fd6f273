#include "TreeFind.h"

#include "StringList.h"
#include "Text.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace protocol {

namespace {

const std::array<unsigned char, 256>& upperCaseTable = UpperCaseTable();

// For a capital (or any byte that upper-cases to itself): the one other byte that
// upper-cases to it, its small letter, or the byte itself when there is none. The
// code page pairs every small letter with one capital, so no byte has more than two.
const std::array<unsigned char, 256>& smallLetters()
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[c] = static_cast<unsigned char>(c);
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

// Whether text[0, n) upper-cases to upper[0, n).
inline bool equalUpperCased(const char* text, const char* upper, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (upperCaseTable[byte(text[i])] != byte(upper[i]))
            return false;
    }
    return true;
}

// The last node whose text begins at or before `pos`, found forward from `from`,
// whose text begins at or before it: a step that doubles, then a binary search, so
// finding the next match costs the logarithm of how far it is.
std::size_t nodeAt(const std::uint32_t* begins, std::size_t n, std::size_t from, std::size_t pos)
{
    std::size_t lo = from, step = 1;
    while (lo + step < n && begins[lo + step] <= pos) {
        lo += step;
        step *= 2;
    }
    const std::size_t hi = std::min(lo + step, n);
    return static_cast<std::size_t>(std::upper_bound(begins + lo + 1, begins + hi, pos) - begins) - 1;
}

} // namespace

const char* findUpperCased(const char* begin, const char* end, std::string_view upperPattern)
{
    const std::size_t m = upperPattern.size();
    if (m == 0 || begin > end || static_cast<std::size_t>(end - begin) < m)
        return m == 0 ? begin : nullptr;
    const char* const lastStart = end - m;
    const char* p = begin;
    const unsigned char first = byte(upperPattern.front()), last = byte(upperPattern.back());
    // Between its first and its last byte; a one-byte pattern has none.
    const char* const middle = upperPattern.data() + 1;
    const std::size_t middleSize = m >= 2 ? m - 2 : 0;
#if defined(__SSE2__)
    // Candidates are where the first and the last byte of the pattern both match, in
    // either case; only those are compared in full.
    const std::array<unsigned char, 256>& small = smallLetters();
    const __m128i first1 = _mm_set1_epi8(static_cast<char>(first)),
                  first2 = _mm_set1_epi8(static_cast<char>(small[first]));
    const __m128i last1 = _mm_set1_epi8(static_cast<char>(last)), last2 = _mm_set1_epi8(static_cast<char>(small[last]));
    for (; lastStart - p >= 15; p += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + m - 1));
        const __m128i firstMatch = _mm_or_si128(_mm_cmpeq_epi8(a, first1), _mm_cmpeq_epi8(a, first2));
        const __m128i lastMatch = _mm_or_si128(_mm_cmpeq_epi8(b, last1), _mm_cmpeq_epi8(b, last2));
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(firstMatch, lastMatch))); mask != 0;
             mask &= mask - 1) {
            const char* candidate = p + __builtin_ctz(mask);
            if (equalUpperCased(candidate + 1, middle, middleSize))
                return candidate;
        }
    }
#endif
    for (; p <= lastStart; ++p) {
        if (upperCaseTable[byte(*p)] == first && upperCaseTable[byte(p[m - 1])] == last &&
            equalUpperCased(p + 1, middle, middleSize))
            return p;
    }
    return nullptr;
}

void TreeFind::search(const AddressTree& tree, std::string_view pattern)
{
    matches_.clear();
    upper_.assign(pattern);
    for (char& c : upper_)
        c = static_cast<char>(upperCaseTable[byte(c)]);
    if (upper_.empty() || tree.empty() || upper_.find_first_of("\r\n") != std::string::npos)
        return;

    const char* const base = tree.bytes_.data();
    const char* const end = base + tree.textsEnd_;
    const std::uint32_t* const begins = tree.textBegin_.data();
    const std::size_t n = tree.size();
    // Only a pattern that starts with a blank can match in the indentation before a
    // node's text; every other match lies within one node's text, since no pattern
    // here spans a line break.
    const bool startsBlank = upper_.front() == ' ' || upper_.front() == '\t';
    const bool anyEdited = !tree.edited_.empty();

    std::size_t node = 0;
    const char* p = base + begins[0];
    while (const char* hit = findUpperCased(p, end, upper_)) {
        node = nodeAt(begins, n, node, static_cast<std::size_t>(hit - base));
        const bool inText = !startsBlank || findLineBreak(base + begins[node], hit) == hit;
        // An edited node's bytes here are the text it had: it is looked at below.
        if (inText && !(anyEdited && tree.edited_.count(static_cast<NodeId>(node))))
            matches_.push_back(static_cast<NodeId>(node));
        // One match a node is enough: go on at the next node's text.
        if (++node >= n)
            break;
        p = base + begins[node];
    }

    if (anyEdited) {
        editedMatches_.clear();
        for (const auto& [id, text] : tree.edited_) {
            if (findUpperCased(text.data(), text.data() + text.size(), upper_))
                editedMatches_.push_back(id);
        }
        std::sort(editedMatches_.begin(), editedMatches_.end());
        for (NodeId id : editedMatches_)
            matches_.insert(std::lower_bound(matches_.begin(), matches_.end(), id), id);
    }
}

std::size_t TreeFind::atOrAfter(NodeId node) const
{
    if (matches_.empty())
        return npos;
    if (node == noNode)
        return 0;
    const auto it = std::lower_bound(matches_.begin(), matches_.end(), node);
    return it == matches_.end() ? 0 : static_cast<std::size_t>(it - matches_.begin());
}

std::size_t TreeFind::after(NodeId node) const
{
    if (matches_.empty())
        return npos;
    if (node == noNode)
        return 0;
    const auto it = std::upper_bound(matches_.begin(), matches_.end(), node);
    return it == matches_.end() ? 0 : static_cast<std::size_t>(it - matches_.begin());
}

std::size_t TreeFind::before(NodeId node) const
{
    if (matches_.empty())
        return npos;
    const auto it = node == noNode ? matches_.end() : std::lower_bound(matches_.begin(), matches_.end(), node);
    return it == matches_.begin() ? matches_.size() - 1 : static_cast<std::size_t>(it - matches_.begin()) - 1;
}

} // namespace protocol
