/*
 * Builds the connection's exceptions around fixed Windows-1251 wording, into which the system's
 * description goes unconverted.
 */
#include "SocketErrors.h"

#include "net/SocketProbes.h"
#include "protocol/Windows1251Literal.h"

namespace net {

using namespace protocol::literals;

std::string socketErrorText(const std::string& description, int code, const char* api)
{
    // With code 111 and api "connect" the text ends in " (111), on API ''connect''"; the doubled
    // quotes are part of it.
    return std::string("Windows socket error / Ошибка сокета Windows: "_cp1251) + description + " (" +
           std::to_string(code) + "), on API ''" + api + "''";
}

ESocketError systemError(int code, const char* api)
{
    return ESocketError(socketErrorText(probe::systemDescription(code), code, api));
}

ESocketError cantCreateSocket()
{
    return ESocketError(std::string("Can't create new socket / Не могу создать новый сокет"_cp1251));
}

} // namespace net
