#pragma once
// The form of a Russian noun that a number asks for: 1, 21, 31 ... "ошибка";
// 2-4, 22-24 ... "ошибки"; 0, 5-20, 25-30 ... "ошибок".
#include <cstdint>

inline const char16_t* russianPlural(std::uint64_t n, const char16_t* one, const char16_t* few, const char16_t* many)
{
    const std::uint64_t lastTwo = n % 100, last = n % 10;
    if (last == 1 && lastTwo != 11)
        return one;
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return few;
    return many;
}
