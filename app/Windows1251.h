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

// Every character the code page has becomes its byte; any other character (a code
// point beyond it, a lone surrogate) becomes "?".
std::string encode(QStringView text);

} // namespace cp1251
