#include "net/ConnectCommand.h"

#include "protocol/Windows1251Literal.h"

#include <cstdint>
#include <optional>

namespace net {

using namespace protocol::literals;

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<int> parseInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string_view rest = text.substr(i);
    std::uint32_t magnitude = 0;
    if (!rest.empty() &&
        (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X' || rest.starts_with("0x") || rest.starts_with("0X"))) {
        const std::string_view digits = rest.substr(rest[0] == '0' ? 2 : 1);
        if (digits.empty() || digits.size() > 8)
            return std::nullopt;
        for (char c : digits) {
            const int d = hexDigit(c);
            if (d < 0)
                return std::nullopt;
            magnitude = magnitude << 4 | static_cast<std::uint32_t>(d);
        }
        // Eight digits fill all 32 bits, sign bit included: $FFFFFFFF is -1.
        return static_cast<int>(negative ? 0u - magnitude : magnitude);
    }
    if (rest.empty())
        return std::nullopt;
    const std::uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    for (char c : rest) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto d = static_cast<std::uint32_t>(c - '0');
        if (magnitude > (limit - d) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + d;
    }
    return static_cast<int>(negative ? 0u - magnitude : magnitude);
}

} // namespace

int StrToInt(std::string_view text)
{
    if (const auto value = parseInt(text))
        return *value;
    throw EConvertError("''" + std::string(text) +
                        std::string("'' is not a valid integer value / неверное целое значение"_cp1251));
}

ConnectStart connectCommand(TClientSocket& socket, std::string_view host, std::string_view portText)
{
    if (socket.Active())
        socket.Close();
    if (host.empty())
        return ConnectStart::noHost;
    const int port = StrToInt(portText);
    // Above 65535 would wrap to some other port nobody asked for.
    if (port <= 0 || port > 65535)
        return ConnectStart::portOutOfRange;
    socket.SetHost(std::string(host));
    socket.SetPort(port);
    socket.Open();
    return ConnectStart::opening;
}

namespace status {

std::string connected(std::string_view peerName)
{
    return std::string("Соединение с "_cp1251) + std::string(peerName);
}

} // namespace status

} // namespace net
