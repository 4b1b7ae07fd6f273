#pragma once
// The one conversion between the Windows-1251 bytes the protocol works in and the
// Unicode text that the widgets show and the command line reads and writes. Nothing
// outside this unit converts text.
#include <QString>
#include <QStringView>

#include <optional>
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

// A character the code page cannot hold: where it stands in the text (in UTF-16
// units) and its code point (a lone surrogate's own value).
struct Unencodable {
    qsizetype index = 0;
    char32_t codePoint = 0;
};
struct Strict {
    std::string bytes;                  // the whole text, when nothing is missing
    std::optional<Unencodable> missing; // otherwise the first character that is
};
// Every character the code page has becomes its byte; the first that it lacks is
// reported instead of being replaced, and then bytes is empty. What goes on the wire
// must be what was typed, or nothing.
Strict encodeStrict(QStringView text);

// The same straight from UTF-8 and back, a table lookup a character with the codec's
// own mapping, for text that never needs to be a QString (a file of thousands of
// rows). Text that is not UTF-8 is reported so, by the first byte that is not,
// whatever characters come before it; otherwise the first character the code page
// lacks.
struct Utf8Strict {
    enum Failure { none, notUtf8, missing };
    std::string bytes; // the whole text when nothing failed, else empty
    Failure failure = none;
    std::size_t at = 0;     // the failing byte offset in the UTF-8 text
    char32_t codePoint = 0; // missing: the character the code page lacks
};
Utf8Strict fromUtf8Strict(std::string_view utf8);
// The same appended to `out`, the result's bytes left empty: what was appended when
// something failed is unspecified.
Utf8Strict appendFromUtf8Strict(std::string& out, std::string_view utf8);
// Every byte becomes its character, in UTF-8: decode() without a QString between.
std::string toUtf8(std::string_view bytes);

} // namespace cp1251
