#pragma once
// The connect command and the connection's status texts, independent of any widget.
#include "net/ClientSocket.h"
#include "protocol/Windows1251Literal.h"

#include <string>
#include <string_view>

namespace net {

// A text that is not an integer.
class EConvertError : public protocol::Exception {
public:
    using protocol::Exception::Exception;
};

// Decimal within the 32-bit range after blanks and one optional sign, or up to eight
// hexadecimal digits after "$", "x", "X", "0x" or "0X" read as a 32-bit value.
// Throws EConvertError "''text'' is not a valid integer value / неверное целое значение".
int StrToInt(std::string_view text);

// What a connect click did after closing any active connection.
enum class ConnectStart { opening, noHost, portOutOfRange };

// Button1Click: closes an active connection, then opens one to host and port unless
// the host is empty or the port is outside 1..65535. Throws EConvertError for a port
// text that is not an integer (after closing).
ConnectStart connectCommand(TClientSocket& socket, std::string_view host, std::string_view portText);

// Status label texts, Windows-1251.
namespace status {
using namespace protocol::literals;

inline constexpr std::string_view initial = "Нет соединения"_cp1251;
inline constexpr std::string_view disconnected = "Нет соедиения"_cp1251; // sic, as the program has always shown it
// "Соединение с " and the peer's name.
std::string connected(std::string_view peerName);
} // namespace status

} // namespace net
