/*
 * Trims, upper-cases and reads integers from Windows-1251 text one byte at a time, independent of
 * the process locale. Upper-casing goes through one constant 256-entry table, which is also handed
 * out by reference so that other code can fold letters by the same rules. Integer parsing reports
 * failure as an empty optional, and only the public StrToInt turns that into an exception carrying
 * the rejected text.
 */
#include "Text.h"

#include <array>
#include <cstdint>
#include <optional>

namespace protocol {

std::string_view Trim(std::string_view text)
{
    // The casts to unsigned matter: where char is signed, Cyrillic bytes from 0x80 up would
    // compare as negative and be trimmed as blanks. The result points into the caller's bytes,
    // which rctBody relies on to compute offsets; text that is all blanks gives an empty view at
    // its end.
    std::size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.substr(begin, end - begin);
}

namespace {

// Small letter -> capital in Windows-1251. Besides a-z and а-я, the code page has
// Ё and the Serbian, Macedonian, Ukrainian and Belarusian letters, scattered.
constexpr std::array<unsigned char, 256> upperTable()
{
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<unsigned char>(c);
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = static_cast<unsigned char>(c - 32);
    for (int c = 0xE0; c <= 0xFF; ++c)
        t[c] = static_cast<unsigned char>(c - 32);
    constexpr unsigned char pairs[][2] = {
        {0x90, 0x80}, // ђ Ђ
        {0x83, 0x81}, // ѓ Ѓ
        {0x9A, 0x8A}, // љ Љ
        {0x9C, 0x8C}, // њ Њ
        {0x9D, 0x8D}, // ќ Ќ
        {0x9E, 0x8E}, // ћ Ћ
        {0x9F, 0x8F}, // џ Џ
        {0xA2, 0xA1}, // ў Ў
        {0xBC, 0xA3}, // ј Ј
        {0xB4, 0xA5}, // ґ Ґ
        {0xB8, 0xA8}, // ё Ё
        {0xBA, 0xAA}, // є Є
        {0xBF, 0xAF}, // ї Ї
        {0xB3, 0xB2}, // і І
        {0xBE, 0xBD}, // ѕ Ѕ
    };
    for (const auto& p : pairs)
        t[p[0]] = p[1];
    return t;
}

constexpr auto kUpper = upperTable();

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<int> parseInt(std::string_view text)
{
    std::size_t i = 0;
    // Only spaces are skipped here, so a tab before the number, or any blank after it, makes the
    // parse fail.
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string_view rest = text.substr(i);
    std::uint32_t magnitude = 0;
    if (!rest.empty() &&
        (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X' || rest.starts_with("0x") || rest.starts_with("0X"))) {
        // Leading zeros count towards the eight digits, so the shifts below cannot push a bit out
        // of magnitude.
        const std::string_view digits = rest.substr(rest[0] == '0' ? 2 : 1);
        if (digits.empty() || digits.size() > 8)
            return std::nullopt;
        for (char c : digits) {
            const int d = hexDigit(c);
            if (d < 0)
                return std::nullopt;
            magnitude = magnitude << 4 | static_cast<std::uint32_t>(d);
        }
        // Eight digits fill all 32 bits, sign bit included: $FFFFFFFF is -1.
        return static_cast<int>(negative ? 0u - magnitude : magnitude);
    }
    if (rest.empty())
        return std::nullopt;
    const std::uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    for (char c : rest) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto d = static_cast<std::uint32_t>(c - '0');
        // Tested before multiplying, so magnitude never passes limit. For 2147483648, the last
        // step has magnitude 214748364 and d 8: unsigned (2147483647 - 8) / 10 is 214748363, so it
        // is refused; with a minus sign the limit is one higher, the quotient 214748364, and it
        // passes.
        if (magnitude > (limit - d) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + d;
    }
    // Negating as unsigned avoids signed overflow for -2147483648, whose magnitude does not fit in
    // an int.
    return static_cast<int>(negative ? 0u - magnitude : magnitude);
}

} // namespace

const std::array<unsigned char, 256>& UpperCaseTable()
{
    return kUpper;
}

std::string UpperCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(kUpper[static_cast<unsigned char>(c)]);
    return out;
}

int StrToInt(std::string_view text)
{
    if (const auto value = parseInt(text))
        return *value;
    throw EConvertError("''" + std::string(text) +
                        std::string("'' is not a valid integer value / неверное целое значение"_cp1251));
}

} // namespace protocol
