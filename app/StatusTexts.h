#pragma once
// Every sentence of the status line, in one place: what the window says happened,
// in Russian, one short sentence each. Server text in them (an identifier, a
// street, a route length) is cut to what the line shows (cp1251::boundInStatus);
// the texts take it as the Windows-1251 bytes it came in.
#include "net/ClientSocket.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace statustext {

// A connection event with its host and port: the words of the status label's tooltip.
QString connection(const net::TConnectionProgress& progress);

// A connect click whose port lies outside 1..65535: nothing was opened.
QString portOutOfRange(int port);

// A request that was not sent because there was no connection.
enum class Request { list, houses, route };
QString notSent(Request request);
// The houses button with no street selected (region or settlement, or nothing).
QString chooseStreet();

// An answer still arriving: its identifier, the bytes and lines so far.
QString receiving(std::string_view id, std::uint64_t bytes, std::uint64_t lines);
// The connection ended while an answer was arriving: the answer is lost.
QString cutShort(std::string_view id, std::uint64_t bytes, std::uint64_t lines);

// The outcome of an answer that was handled. `milliseconds` runs from its first
// byte to the tree on screen.
QString treeShown(std::string_view id, std::size_t regions, std::size_t nodes, std::int64_t milliseconds);
QString housesShown(std::string_view id, std::size_t houses, std::string_view street);
// `caption` is the route length caption the answer gave, "Ошибка" when it held none.
QString routeShown(std::string_view id, std::string_view caption);
// An answer of a keyword the window does not show.
QString notShown(std::string_view id);
// An answer whose handling failed; the error box says why.
QString answerFailed(std::string_view id);

// F2 on a node whose text is longer than a row shows: no editor was opened.
QString tooLongToRename(std::size_t bound);

// An answer the assembly dropped; the notice names why.
QString dropped(std::string_view notice);

// "1 строка", "2 строки", "5 строк": the noun in the form its number asks for.
QString countOf(std::uint64_t n, const char16_t* one, const char16_t* few, const char16_t* many);
// A size in bytes as the line shows it: "512 байт", "12,4 КБ", "3,1 МБ".
QString size(std::uint64_t bytes);

} // namespace statustext
