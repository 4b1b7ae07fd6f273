#pragma once
// The byte classes the answer assembler's line rules are written in, and the slices
// it scans, shared by the assembler's own files; nothing else includes it.
#include "Answers.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace protocol::assembly {

// A pending answer is appended and scanned a slice at a time, so it outgrows its
// limit by one slice at most before it is dropped.
inline constexpr std::size_t pendingSlice = std::size_t(1) << 20;
// While idle a slice is appended only to be let go again but for its tail; small
// slices keep the buffer small.
inline constexpr std::size_t idleSlice = std::size_t(16) << 10;

inline Keyword keywordOfLine(const char* p, std::size_t n)
{
    if (n < 3 || n > longestKeyword)
        return Keyword::None;
    // Upper-casing by the code page makes a Latin capital of no other byte, so folding
    // the Latin letters matches what dispatch compares.
    char upper[longestKeyword];
    for (std::size_t i = 0; i < n; ++i)
        upper[i] = (p[i] >= 'a' && p[i] <= 'z') ? static_cast<char>(p[i] - ('a' - 'A')) : p[i];
    return keywordNamed(std::string_view(upper, n));
}

inline bool isKeywordLine(const char* p, std::size_t n)
{
    return keywordOfLine(p, n) != Keyword::None;
}

inline bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

inline bool allBlank(const char* begin, const char* end)
{
    return std::all_of(begin, end, isBlank);
}

// What a tree line's level is counted in.
inline bool isIndent(char c)
{
    return c == '\t' || c == ' ';
}

} // namespace protocol::assembly
