#pragma once
// Conversions between the UTF-8 of the server's own files and messages and the
// Windows-1251 bytes it speaks on the wire.
#include <string>
#include <string_view>

namespace demo {

// The text in Windows-1251. Sets *ok to false (if given) when a character has no
// Windows-1251 byte; such characters become '?'.
std::string toCp1251(std::string_view utf8, bool* ok = nullptr);

// Windows-1251 bytes as UTF-8, for the standard error log.
std::string fromCp1251(std::string_view cp1251);

} // namespace demo
