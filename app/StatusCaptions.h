#pragma once
// The connection status label's captions, as Windows-1251 bytes: the window decodes
// them with the peer's name, which arrives in the same code page.
#include "protocol/Windows1251Literal.h"

#include <string>
#include <string_view>

namespace statuscaption {
using namespace protocol::literals;

inline constexpr std::string_view initial = "Нет соединения"_cp1251;
inline constexpr std::string_view disconnected = "Нет соедиения"_cp1251; // sic, as the program has always shown it
// "Соединение с " and the peer's name.
inline std::string connected(std::string_view peerName)
{
    return std::string("Соединение с "_cp1251) + std::string(peerName);
}

} // namespace statuscaption
