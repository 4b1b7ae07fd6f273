#pragma once
// The processor's vector kernels, 16 bytes a step: the one place that knows the
// instruction set (SSE2 where the compiler targets it). Where there is none, each
// kernel is the same loop over the bytes, so the code that uses them keeps no
// second version of its own.
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::simd {

// N bytes (one to three) looked for at once, spread over a register each when made:
// make one before a loop.
template <int N>
class AnyOf {
    static_assert(N >= 1 && N <= 3);

public:
    template <class... Bytes>
    requires(sizeof...(Bytes) == N) explicit AnyOf(Bytes... bytes) noexcept
    {
        int i = 0;
        ((set_[i++] = spread(static_cast<char>(bytes))), ...);
    }

    // Bit i set where p[i] is one of the bytes, for the 16 bytes at p.
    unsigned mask16(const char* p) const noexcept
    {
#if defined(__SSE2__)
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_cmpeq_epi8(block, set_[0]);
        for (int i = 1; i < N; ++i)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, set_[i]));
        return static_cast<unsigned>(_mm_movemask_epi8(hit));
#else
        unsigned mask = 0;
        for (unsigned k = 0; k < 16; ++k)
            for (int i = 0; i < N; ++i)
                if (p[k] == set_[i])
                    mask |= 1u << k;
        return mask;
#endif
    }

private:
#if defined(__SSE2__)
    using Lane = __m128i;
    static Lane spread(char c) noexcept
    {
        return _mm_set1_epi8(c);
    }
#else
    using Lane = char;
    static Lane spread(char c) noexcept
    {
        return c;
    }
#endif
    Lane set_[N];
};

// The breaks of the line rules, CR and LF: the one break scan every line reader is
// built on.
inline AnyOf<2> lineBreaks() noexcept
{
    return AnyOf<2>('\r', '\n');
}
// The same and a third byte that ends a text as a break does (NUL where the first NUL
// ends the text; CR again where a NUL is text).
inline AnyOf<3> lineBreaksAnd(char third) noexcept
{
    return AnyOf<3>('\r', '\n', third);
}

// Where the CRs, LFs and NULs are among the 64 bytes at p: bit i for p[i].
struct BreakMasks {
    std::uint64_t cr, lf, nul;
};
inline BreakMasks breakMasks64(const char* p) noexcept
{
    const AnyOf<1> cr('\r'), lf('\n'), nul('\0');
    BreakMasks m{0, 0, 0};
    for (unsigned i = 0; i < 64; i += 16) {
        m.cr |= std::uint64_t{cr.mask16(p + i)} << i;
        m.lf |= std::uint64_t{lf.mask16(p + i)} << i;
        m.nul |= std::uint64_t{nul.mask16(p + i)} << i;
    }
    return m;
}

// How many `byte`s [p, end) holds in whole 64-byte blocks before the first block with
// a NUL in it; p is moved past the blocks counted, and the caller counts the rest.
inline std::size_t countBeforeNulBlock(const char*& p, const char* end, char byte) noexcept
{
    std::size_t count = 0;
#if defined(__SSE2__)
    // Counted in byte lanes (each compare adds -1 or 0), folded into the total before
    // a lane can wrap.
    const __m128i wanted = _mm_set1_epi8(byte), zero = _mm_setzero_si128();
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
                break;
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(a, wanted));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(b, wanted));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(c, wanted));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(d, wanted));
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
        if (rounds < 63 && end - p >= 64)
            break; // a NUL in the next 64 bytes
    }
#else
    (void)end;
    (void)byte;
#endif
    return count;
}

} // namespace platform::simd
