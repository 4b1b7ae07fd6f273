#pragma once
// The one conversion between the Windows-1251 bytes the protocol works in and the
// Unicode text the widgets show. Nothing outside this unit converts text.
#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

namespace cp1251 {

// Whether Qt provides the code page with every byte value mapped to a character and
// back. Checked once at start-up: without it no name could be shown or sent back.
bool available();

// Every byte maps to one character; nothing is dropped or replaced.
QString decode(std::string_view bytes);
// One byte's character, exactly as decode() gives it; for reading a text one
// character at a time without a conversion per character.
QChar decodeByte(char byte);

// Server text as one piece of the screen shows it: at most `max` characters of it,
// the last of them "…" where it was cut. A label or box shapes its whole text to size
// itself, so a name of megabytes would freeze the window; only the prefix is decoded.
QString decodeBounded(std::string_view bytes, std::size_t max);
// How much of one server text each kind of place shows.
inline constexpr std::size_t boundInBox = 300;   // an error box, a caption
inline constexpr std::size_t boundInRow = 1000;  // a row of the tree or the house list
inline constexpr std::size_t boundInStatus = 40; // an identifier or name in the status line

// Every character the code page has becomes its byte; any other character (a code
// point beyond it, a lone surrogate) becomes "?".
std::string encode(QStringView text);

} // namespace cp1251
