#pragma once
// The connect command, independent of any widget.
#include "net/ClientSocket.h"

#include <string_view>

namespace net {

// What a connect click did after closing any active connection.
enum class ConnectStart { opening, noHost, portOutOfRange };

// Button1Click: closes an active connection, then opens one to host and port unless
// the host is empty or the port is outside 1..65535. Throws protocol::EConvertError
// for a port text that is not an integer (after closing).
ConnectStart connectCommand(TClientSocket& socket, std::string_view host, std::string_view portText);

} // namespace net
