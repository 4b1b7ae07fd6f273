#pragma once
// Text helpers over Windows-1251 bytes, and the protocol's own texts.
#include "Exception.h"
#include "Windows1251Literal.h"

#include <array>
#include <string>
#include <string_view>

namespace protocol {

// Without every byte of code 0 to 32 at the start and at the end.
std::string_view Trim(std::string_view text);

// Letters to capitals by the Windows-1251 locale rules: Latin, Cyrillic (Ё included)
// and the other Cyrillic letters of the code page; every other byte unchanged.
std::string UpperCase(std::string_view text);
// The same rules as a table: entry b is the capital of byte b.
const std::array<unsigned char, 256>& UpperCaseTable();

// A text that is not an integer.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Decimal within the 32-bit range after blanks and one optional sign, or up to eight
// hexadecimal digits after "$", "x", "X", "0x" or "0X" read as a 32-bit value.
// Throws EConvertError "''text'' is not a valid integer value / неверное целое значение".
int StrToInt(std::string_view text);

// Shown texts, as Windows-1251 bytes.
namespace texts {
inline constexpr std::string_view routeLengthPrefix = "Длина маршрута "_cp1251;
inline constexpr std::string_view routeError = "Ошибка"_cp1251;
// The first line of the route editor's help text.
inline constexpr std::string_view routeHelpFirstLine = "Формат запроса"_cp1251;
} // namespace texts

} // namespace protocol
