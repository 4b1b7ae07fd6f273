#include "RouteAddress.h"

#include "Windows1251.h"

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

std::optional<std::string> refusal(const protocol::Address& selected, const std::optional<protocol::Address>& listedFor)
{
    if (listedFor && listedFor->region == selected.region && listedFor->settlement == selected.settlement &&
        listedFor->street == selected.street)
        return std::nullopt;
    const QString listed = listedFor ? QStringLiteral("В списке дома улицы ") + named(*listedFor)
                                     : QStringLiteral("Список домов пришёл без запроса");
    return cp1251::encode(listed + QStringLiteral(", а выбрана улица ") + named(selected) +
                          QStringLiteral(": адрес в запрос маршрута не добавлен"));
}

} // namespace routeaddress
