#include "StringList.h"

#include "Exception.h"
#include "Windows1251Literal.h"

#include <cstring>

namespace protocol {

EListError::EListError(long long index)
    : Exception(std::string("List index out of bounds / Индекс списка вышел за границы ("_cp1251) +
                std::to_string(index) + ")")
{}

std::string_view cutAtNul(std::string_view text)
{
    const void* nul = std::memchr(text.data(), '\0', text.size());
    return nul ? text.substr(0, static_cast<const char*>(nul) - text.data()) : text;
}

std::size_t countByte(std::string_view text, char c)
{
    std::size_t count = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
#if defined(__SSE2__)
    // Each compare adds 1 to the byte lanes that match; the lanes are added up
    // before any of them can pass 255.
    const __m128i wanted = _mm_set1_epi8(c), zero = _mm_setzero_si128();
    while (end - p >= 64) {
        __m128i lanes = zero;
        for (int rounds = 0; end - p >= 64 && rounds < 63; p += 64, ++rounds) {
            for (int k = 0; k < 64; k += 16) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
                lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(block, wanted));
            }
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; p < end; ++p)
        count += *p == c;
    return count;
}

std::size_t lineCount(std::string_view text)
{
    std::size_t n = 0;
    forEachLine(text, [&](std::string_view) { ++n; });
    return n;
}

void TStringList::SetText(std::string_view text)
{
    lines_.clear();
    forEachLine(text, [&](std::string_view line) { lines_.emplace_back(line); });
}

std::string TStringList::Text() const
{
    std::size_t size = 0;
    for (const auto& line : lines_)
        size += line.size() + 2;
    std::string out;
    out.reserve(size);
    for (const auto& line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

void TStringList::check(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(index);
}

const std::string& TStringList::Get(int index) const
{
    check(index);
    return lines_[static_cast<std::size_t>(index)];
}

void TStringList::Delete(int index)
{
    check(index);
    lines_.erase(lines_.begin() + index);
}

} // namespace protocol
