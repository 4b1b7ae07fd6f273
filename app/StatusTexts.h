#pragma once
// Every sentence of the status line, in one place: what the window says happened,
// in Russian, one short sentence each. Server text in them (an identifier, a
// street, a route length) is cut to what the line shows (cp1251::boundInStatus);
// the texts take it as the Windows-1251 bytes it came in.
#include "codepage/Windows1251.h"
#include "net/ClientSocket.h"
#include "protocol/AnswerAssembler.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace statustext {

// Server text held for a sentence to come (an identifier, a street, a route's
// reason): the bytes the line shows and one more, so that the line marks the cut.
inline constexpr std::size_t heldBytes = cp1251::boundInStatus + 1;
inline std::string held(std::string_view text)
{
    return std::string(text.substr(0, heldBytes));
}

// A connection event with its host and port: the words of the status label's tooltip.
QString connection(const net::TConnectionProgress& progress);

// A connect click whose port lies outside 1..65535: nothing was opened.
QString portOutOfRange(int port);

// A request that was not sent because there was no connection.
enum class Request { list, houses, route };
QString notSent(Request request);
// The houses button with no street selected (region or settlement, or nothing).
QString chooseStreet();

// A request written to the connection, named by its identifier and command
// (lines 0 and 1); and the same while no byte has come back for `seconds`.
QString requestSent(std::string_view id, std::string_view command);
QString requestWaiting(std::string_view id, std::string_view command, int seconds);

// An answer still arriving: its identifier, the bytes and lines so far.
QString receiving(std::string_view id, std::uint64_t bytes, std::uint64_t lines);
// The operator cancelled the answer arriving, of which so much had come.
QString cancelled(std::string_view id, std::uint64_t bytes, std::uint64_t lines);
// The operator cancelled the building of a large tree that had come: the tree shown
// before stays.
QString treeDiscarded();
// The connection ended while an answer was arriving: the answer is lost.
QString cutShort(std::string_view id, std::uint64_t bytes, std::uint64_t lines);

// The outcome of an answer that was handled. `milliseconds` runs from its first
// byte to the tree on screen.
QString treeShown(std::string_view id, std::size_t regions, std::size_t nodes, std::int64_t milliseconds);
QString housesShown(std::string_view id, std::size_t houses, std::string_view street);
// `caption` is the route length caption the answer gave, "Ошибка" when it held none;
// then `reason` is what the server said instead (protocol::routeReason()), quoted
// when not empty.
QString routeShown(std::string_view id, std::string_view caption, std::string_view reason = {});
// An answer of a keyword the window does not show.
QString notShown(std::string_view id);
// An answer whose handling failed; the error box says why.
QString answerFailed(std::string_view id);

// The add-to-route command added an address to the request the editor held, of
// `linesBefore` lines as the command counts them (protocol::routeLines): the first of
// two, or the second, or the first of a request begun afresh over one it dropped.
QString routeAdded(std::size_t linesBefore);
// No address was added: no house chosen, no street selected, no connection.
enum class RouteRefusal { noHouse, noStreet, noConnection };
QString routeNotAdded(RouteRefusal why);

// The log saved to `file` with its `lines`, or not, for `reason`.
QString logSaved(const QString& file, std::uint64_t lines);
QString logNotSaved(const QString& file, const QString& reason);

// F2 on a node whose text is longer than a row shows: no editor was opened.
QString tooLongToRename(std::size_t bound);

// An answer the assembly dropped or may have cut short, as its notice tells it.
QString dropped(const protocol::AnswerAssembler::Notice& notice);
// An answer dropped because memory ran out while it was kept (in the assembly, the
// tree's arrays, the log): `received` of it had arrived.
QString outOfMemory(std::uint64_t received);
// One read that gave several things to tell: `messages` of them (each answer handed
// over and each notice), `shown` answers shown, `dropped` answers dropped. The rest
// were of a kind the window does not show, failed, or are notices of an answer shown
// that may have been cut.
QString readSummary(std::size_t messages, std::size_t shown, std::size_t dropped);

// "1 строка", "2 строки", "5 строк": the noun in the form its number asks for.
QString countOf(std::uint64_t n, const char16_t* one, const char16_t* few, const char16_t* many);
// A size in bytes as the line shows it: "512 байт", "12,4 КБ", "3,1 МБ".
QString size(std::uint64_t bytes);

} // namespace statustext
