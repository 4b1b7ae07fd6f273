#include "BreakScanner.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace protocol {

namespace {

#if defined(__SSE2__)
// Bit i set where p[i] is CR, LF or `third`, for the 16 bytes at p.
inline std::uint64_t mask16(const char* p, __m128i cr, __m128i lf, __m128i third)
{
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, lf)), _mm_cmpeq_epi8(b, third));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hit));
}
#endif

} // namespace

BreakScanner::BreakScanner(const char* begin, const char* end, Nul nul)
    : end_(std::max(begin, end)), third_(nul == Nul::Stops ? '\0' : '\r')
{}

void BreakScanner::look(const char* p)
{
    base_ = p;
    length_ = std::min<std::size_t>(64, static_cast<std::size_t>(end_ - p));
    std::uint64_t mask = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), third = _mm_set1_epi8(third_);
    for (; i + 16 <= length_; i += 16)
        mask |= mask16(p + i, cr, lf, third) << i;
#endif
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
    std::size_t lineFeeds = 0;
#if defined(__SSE2__)
    // The LFs are counted in byte lanes (each compare adds -1 or 0), folded into the
    // total before a lane can wrap.
    const __m128i lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    while (end - p >= 64) {
        __m128i lanes = zero;
        int rounds = 0;
        for (; end - p >= 64 && rounds < 63; p += 64, ++rounds) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
            const __m128i nul = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(b, zero)),
                                             _mm_or_si128(_mm_cmpeq_epi8(c, zero), _mm_cmpeq_epi8(d, zero)));
            if (_mm_movemask_epi8(nul) != 0)
                break; // the bytes up to the NUL are counted one by one below
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(a, lf));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(b, lf));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(c, lf));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(d, lf));
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        lineFeeds += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                     static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
        if (rounds < 63 && end - p >= 64)
            break; // a NUL in the next 64 bytes
    }
#endif
    for (; p < end && *p != '\0'; ++p)
        lineFeeds += *p == '\n';
    return {static_cast<std::size_t>(p - text.data()), lineFeeds};
}

} // namespace protocol
