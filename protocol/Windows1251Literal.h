#pragma once
// Windows-1251 text written as UTF-8 in the source: "Ошибка"_cp1251 is a string_view
// of that text's code-page bytes, converted while compiling. Text with a character the
// code page has no byte for, or that is not UTF-8, does not compile.
#include <cstddef>
#include <optional>
#include <string_view>

namespace protocol {

// The Windows-1251 byte of a Unicode code point, or nothing when the code page has no
// such character. Codes below 0x80 are themselves; 0x98, which the code page leaves
// undefined, stands for U+0098, as the converter the window decodes with has it.
constexpr std::optional<unsigned char> cp1251Byte(char32_t c)
{
    if (c < 0x80)
        return static_cast<unsigned char>(c);
    if (c >= 0x0410 && c <= 0x044F) // А to я, in alphabetical order from 0xC0
        return static_cast<unsigned char>(c - 0x0410 + 0xC0);
    // The characters of bytes 0x80 to 0xBF.
    constexpr char16_t high[64] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // Ђ Ѓ ‚ ѓ „ … † ‡
        0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // € ‰ Љ ‹ Њ Ќ Ћ Џ
        0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // ђ ‘ ’ “ ” • – —
        0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, //   ™ љ › њ ќ ћ џ
        0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, //   Ў ў Ј ¤ Ґ ¦ §
        0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // Ё © Є « ¬ - ® Ї
        0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // ° ± І і ґ µ ¶ ·
        0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // ё № є » ј Ѕ ѕ ї
    };
    for (std::size_t i = 0; i < 64; ++i)
        if (high[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

namespace detail {

// A string literal as a template argument: its bytes without the closing zero.
template <std::size_t N>
struct Utf8Literal {
    char bytes[N]{};
    std::size_t size = N - 1;

    consteval Utf8Literal(const char (&text)[N]) // NOLINT(google-explicit-constructor): made from a literal
    {
        for (std::size_t i = 0; i < N; ++i)
            bytes[i] = text[i];
    }
};

// Neither is usable in a constant expression: reaching one stops the compilation, and
// the compiler's message names it.
inline void textIsNotUtf8() {}
inline void characterIsNotInWindows1251() {}

// The code page's bytes, never more than the UTF-8 ones.
template <std::size_t N>
struct Cp1251Bytes {
    char bytes[N]{};
    std::size_t size = 0;
};

template <std::size_t N>
consteval Cp1251Bytes<N> toCp1251(const Utf8Literal<N>& utf8)
{
    Cp1251Bytes<N> out;
    for (std::size_t i = 0; i < utf8.size;) {
        const auto lead = static_cast<unsigned char>(utf8.bytes[i]);
        const std::size_t more = lead < 0x80             ? 0
                                 : (lead & 0xE0) == 0xC0 ? 1
                                 : (lead & 0xF0) == 0xE0 ? 2
                                 : (lead & 0xF8) == 0xF0 ? 3
                                                         : 4; // a continuation byte first, or no UTF-8 lead
        if (more == 4 || i + more >= utf8.size)
            textIsNotUtf8();
        char32_t c = more == 0 ? lead : lead & (0x3Fu >> more);
        for (std::size_t k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(utf8.bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                textIsNotUtf8();
            c = (c << 6) | (next & 0x3Fu);
        }
        const std::optional<unsigned char> byte = cp1251Byte(c);
        if (!byte)
            characterIsNotInWindows1251();
        out.bytes[out.size++] = static_cast<char>(*byte);
        i += more + 1;
    }
    return out;
}

// One object per text, alive for the whole program, for the string_view to point into.
template <Utf8Literal S>
inline constexpr Cp1251Bytes<sizeof S.bytes> cp1251Of = toCp1251(S);
// The literal hands out a named view rather than a new one: clang 14 crashes on a
// variable's initializer that copies a view made by an immediate call.
template <Utf8Literal S>
inline constexpr std::string_view cp1251View{cp1251Of<S>.bytes, cp1251Of<S>.size};

} // namespace detail

// Brought in with `using namespace protocol::literals;`.
inline namespace literals {

template <detail::Utf8Literal S>
consteval const std::string_view& operator""_cp1251()
{
    return detail::cp1251View<S>;
}

} // namespace literals

} // namespace protocol
