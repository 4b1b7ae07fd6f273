#include "RouteAddress.h"

#include "codepage/Windows1251.h"

#include <QString>

namespace routeaddress {

namespace {

// Three names in one sentence of one box: each cut so that the sentence fits what a box shows.
QString named(const protocol::Address& a)
{
    constexpr std::size_t each = cp1251::boundInBox / 8;
    return QStringLiteral("«%1», %2, %3")
        .arg(cp1251::decodeBounded(a.street, each), cp1251::decodeBounded(a.settlement, each),
             cp1251::decodeBounded(a.region, each));
}

} // namespace

std::optional<std::string> refusal(protocol::NodeId selected, const protocol::Address& selectedNames,
                                   const std::optional<Listed>& listedFor)
{
    if (!listedFor || listedFor->node == protocol::noNode || listedFor->node == selected)
        return std::nullopt;
    return cp1251::encode(QStringLiteral("В списке дома улицы ") + named(listedFor->asked) +
                          QStringLiteral(", а выбрана улица ") + named(selectedNames) +
                          QStringLiteral(": адрес в запрос маршрута не добавлен"));
}

} // namespace routeaddress
