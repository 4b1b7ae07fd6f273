#include "StatusTexts.h"

#include "ConnectionStatus.h"
#include "RussianPlural.h"
#include "Windows1251.h"
#include "protocol/Text.h"

#include <QLocale>

namespace statustext {

namespace {

const QLocale& russian()
{
    static const QLocale locale(QLocale::Russian, QLocale::Russia);
    return locale;
}

QString server(std::string_view text)
{
    return cp1251::decodeBounded(text, cp1251::boundInStatus);
}

QString lines(std::uint64_t n)
{
    return countOf(n, u"строка", u"строки", u"строк");
}

// Several placeholders filled at once, so that a "%" in server text stays as it is.
QString fill(const char16_t* pattern, const QString& a, const QString& b)
{
    return QString::fromUtf16(pattern).arg(a, b);
}

QString fill(const char16_t* pattern, const QString& a, const QString& b, const QString& c)
{
    return QString::fromUtf16(pattern).arg(a, b, c);
}

} // namespace

QString countOf(std::uint64_t n, const char16_t* one, const char16_t* few, const char16_t* many)
{
    return russian().toString(static_cast<qulonglong>(n)) + QLatin1Char(' ') +
           QString::fromUtf16(russianPlural(n, one, few, many));
}

QString size(std::uint64_t bytes)
{
    if (bytes < 1024)
        return countOf(bytes, u"байт", u"байта", u"байт");
    const bool mebibytes = bytes >= std::uint64_t(1) << 20;
    const double value = double(bytes) / double(mebibytes ? 1 << 20 : 1 << 10);
    return russian().toString(value, 'f', 1) + QString::fromUtf16(mebibytes ? u" МБ" : u" КБ");
}

QString connection(const net::TConnectionProgress& progress)
{
    return connectionstatus::describe(progress, cp1251::boundInStatus);
}

QString portOutOfRange(int port)
{
    return QString::fromUtf16(u"Порт %1 вне диапазона 1–65535: соединение не открыто").arg(port);
}

QString notSent(Request request)
{
    switch (request) {
    case Request::list: return QString::fromUtf16(u"Список населённых пунктов не запрошен: нет соединения с сервером");
    case Request::houses: return QString::fromUtf16(u"Дома не запрошены: нет соединения с сервером");
    case Request::route: return QString::fromUtf16(u"Длина маршрута не запрошена: нет соединения с сервером");
    }
    return {};
}

QString chooseStreet()
{
    return QString::fromUtf16(u"Дома не запрошены: выберите улицу в дереве");
}

QString receiving(std::string_view id, std::uint64_t bytes, std::uint64_t lineCount)
{
    return fill(u"Идёт приём ответа %1: %2, %3", server(id), size(bytes), lines(lineCount));
}

QString cutShort(std::string_view id, std::uint64_t bytes, std::uint64_t lineCount)
{
    return fill(u"Ответ %1 оборван, соединение закончилось: принято %2, %3", server(id), size(bytes), lines(lineCount));
}

QString treeShown(std::string_view id, std::size_t regions, std::size_t nodes, std::int64_t milliseconds)
{
    const QString seconds = russian().toString(double(milliseconds) / 1000.0, 'f', 1);
    return QString::fromUtf16(u"Ответ %1: дерево показано за %2 с — %3, %4")
        .arg(server(id), seconds, countOf(regions, u"регион", u"региона", u"регионов"),
             countOf(nodes, u"узел", u"узла", u"узлов"));
}

QString housesShown(std::string_view id, std::size_t houses, std::string_view street)
{
    return fill(u"Ответ %1: %2, улица «%3»", server(id), countOf(houses, u"дом", u"дома", u"домов"), server(street));
}

QString routeShown(std::string_view id, std::string_view caption)
{
    // The caption is "Длина маршрута " and the length, or the error word alone.
    constexpr std::string_view prefix = protocol::texts::routeLengthPrefix;
    if (!caption.starts_with(prefix))
        return QString::fromUtf16(u"Ответ %1: длины маршрута в ответе нет").arg(server(id));
    return fill(u"Ответ %1: длина маршрута %2", server(id), server(caption.substr(prefix.size())));
}

QString notShown(std::string_view id)
{
    return QString::fromUtf16(u"Ответ %1 принят; окно такие ответы не показывает").arg(server(id));
}

QString answerFailed(std::string_view id)
{
    return QString::fromUtf16(u"Ответ %1 не показан: ошибка, причина в окне сообщения").arg(server(id));
}

QString tooLongToRename(std::size_t bound)
{
    return QString::fromUtf16(u"Название длиннее %1 знаков здесь не изменить").arg(bound);
}

QString dropped(std::string_view notice)
{
    return cp1251::decodeBounded(notice, cp1251::boundInBox);
}

} // namespace statustext
