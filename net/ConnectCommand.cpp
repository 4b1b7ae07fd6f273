#include "net/ConnectCommand.h"

#include "protocol/Text.h"

namespace net {

ConnectStart connectCommand(TClientSocket& socket, std::string_view host, std::string_view portText)
{
    if (socket.Active())
        socket.Close();
    if (host.empty())
        return ConnectStart::noHost;
    const int port = protocol::StrToInt(portText);
    // Above 65535 would wrap to some other port nobody asked for.
    if (port <= 0 || port > 65535)
        return ConnectStart::portOutOfRange;
    socket.SetHost(std::string(host));
    socket.SetPort(port);
    socket.Open();
    return ConnectStart::opening;
}

} // namespace net
