/*
 * Builds the Russian sentences the status line shows, plus two pieces other sentences are made of,
 * countOf() and size(). The functions keep no state and may be called in any order: each takes the
 * facts of one event and returns a finished string for the caller to show. Bytes that came from
 * the server pass through server() before they enter a pattern, and amounts through size() and
 * lines(), which bring their own nouns. Some functions only forward to the session texts, so
 * wording is changed there for those.
 */
#include "StatusTexts.h"

#include "ConnectionStatus.h"
#include "codepage/Windows1251.h"
#include "protocol/Text.h"
#include "session/NoticeTexts.h"
#include "session/RussianPlural.h"

#include <QLocale>

namespace statustext {

namespace {

using session::fill;
using session::russian;

QString server(std::string_view text)
{
    return session::serverText(text);
}

// The unqualified countOf() is the public one declared in the header and defined further down.
QString lines(std::uint64_t n)
{
    return countOf(n, u"строка", u"строки", u"строк");
}

// Three placeholders filled at once, so that a "%" in server text stays as it is.
QString fill(const char16_t* pattern, const QString& a, const QString& b, const QString& c)
{
    return QString::fromUtf16(pattern).arg(a, b, c);
}

} // namespace

QString countOf(std::uint64_t n, const char16_t* one, const char16_t* few, const char16_t* many)
{
    // The qualification is needed: a bare countOf() would find this function again and recurse
    // without end.
    return session::countOf(n, one, few, many);
}

QString size(std::uint64_t bytes)
{
    return session::sizeText(bytes);
}

QString connection(const net::TConnectionProgress& progress)
{
    // The same description the window puts in the status label's tooltip, but with the bound
    // boundInStatus where the tooltip uses boundInBox.
    return connectionstatus::describe(progress, cp1251::boundInStatus);
}

QString portOutOfRange(int port)
{
    // A plain %1 prints the number without digit grouping, so 70000 reads as 70000; a negative
    // port keeps its sign.
    return QString::fromUtf16(u"Порт %1 вне диапазона 1–65535: соединение не открыто").arg(port);
}

QString notSent(Request request)
{
    switch (request) {
    case Request::list: return QString::fromUtf16(u"Список населённых пунктов не запрошен: нет соединения с сервером");
    case Request::houses: return QString::fromUtf16(u"Дома не запрошены: нет соединения с сервером");
    case Request::route: return QString::fromUtf16(u"Длина маршрута не запрошена: нет соединения с сервером");
    }
    // Reached only by a value outside the enumerators, and gives a null string. With no default in
    // the switch, a compiler can warn when a new enumerator has no case.
    return {};
}

QString chooseStreet()
{
    return QString::fromUtf16(u"Дома не запрошены: выберите улицу в дереве");
}

QString requestSent(std::string_view id, std::string_view command)
{
    // An empty command leaves the identifier alone, with no trailing space inside the quotes: "7"
    // and "RCT" give «7 RCT», "7" and nothing gives «7».
    const QString named = command.empty() ? server(id) : server(id) + QLatin1Char(' ') + server(command);
    return QString::fromUtf16(u"Запрос «%1» отправлен").arg(named);
}

QString requestWaiting(std::string_view id, std::string_view command, int seconds)
{
    return QString::fromUtf16(u"%1, ответа нет %2 с").arg(requestSent(id, command)).arg(seconds);
}

// The count is called lineCount here, not lines as in the header: a parameter of that name would
// hide the helper lines() that the body calls. The same holds for the other functions that take a
// line count.
QString receiving(std::string_view id, std::uint64_t bytes, std::uint64_t lineCount)
{
    return fill(u"Идёт приём ответа %1: %2, %3", server(id), size(bytes), lines(lineCount));
}

QString cancelled(std::string_view id, std::uint64_t bytes, std::uint64_t lineCount)
{
    return fill(u"Приём ответа %1 отменён: принято %2, %3", server(id), size(bytes), lines(lineCount));
}

QString treeDiscarded()
{
    return QString::fromUtf16(u"Построение дерева отменено: показано прежнее дерево");
}

QString cutShort(std::string_view id, std::uint64_t bytes, std::uint64_t lineCount)
{
    return fill(u"Ответ %1 оборван, соединение закончилось: принято %2, %3", server(id), size(bytes), lines(lineCount));
}

QString treeShown(std::string_view id, std::size_t regions, std::size_t nodes, std::int64_t milliseconds)
{
    // One decimal is kept: 2340 ms gives 2.3 and 40 ms gives 0.0, written with the decimal mark of
    // russian().
    const QString seconds = russian().toString(double(milliseconds) / 1000.0, 'f', 1);
    // All four values go into one arg() call, so a "%1" inside the identifier is not taken for a
    // placeholder.
    return QString::fromUtf16(u"Ответ %1: дерево показано за %2 с — %3, %4")
        .arg(server(id), seconds, countOf(regions, u"регион", u"региона", u"регионов"),
             countOf(nodes, u"узел", u"узла", u"узлов"));
}

QString housesShown(std::string_view id, std::size_t houses, std::string_view street)
{
    return fill(u"Ответ %1: %2, улица «%3»", server(id), countOf(houses, u"дом", u"дома", u"домов"), server(street));
}

QString routeShown(std::string_view id, std::string_view caption, std::string_view reason)
{
    // The caption is "Длина маршрута " and the length, or the error word alone.
    constexpr std::string_view prefix = protocol::texts::routeLengthPrefix;
    // With the prefix present, what follows it is the length and `reason` is ignored; any other
    // caption counts as no length, whatever it says.
    if (caption.starts_with(prefix))
        return fill(u"Ответ %1: длина маршрута %2", server(id), server(caption.substr(prefix.size())));
    const QString none = QString::fromUtf16(u"Ответ %1: длины маршрута в ответе нет").arg(server(id));
    // The sentence without a reason becomes the first part of the longer one, so both cases share
    // its wording.
    return reason.empty() ? none : fill(u"%1 — «%2»", none, server(reason));
}

QString notShown(std::string_view id)
{
    return QString::fromUtf16(u"Ответ %1 принят; окно такие ответы не показывает").arg(server(id));
}

QString answerFailed(std::string_view id)
{
    return QString::fromUtf16(u"Ответ %1 не показан: ошибка, причина в окне сообщения").arg(server(id));
}

QString routeAdded(std::size_t linesBefore)
{
    // The command starts afresh below 2 lines and above 6; an empty editor, or one
    // with its help text, held no request to drop.
    if (linesBefore == 1 || linesBefore > 6)
        return QString::fromUtf16(u"Запрос маршрута начат заново: адрес 1 из 2 добавлен");
    // Six lines are a request that holds its first address, so this one completes it.
    if (linesBefore == 6)
        return QString::fromUtf16(u"Адрес 2 из 2 добавлен: запрос маршрута готов");
    // What is left is 0 and 2 to 5 lines: the first address goes in and nothing is reported as
    // dropped.
    return QString::fromUtf16(u"Адрес 1 из 2 добавлен в запрос маршрута");
}

QString routeNotAdded(RouteRefusal why)
{
    switch (why) {
    case RouteRefusal::noHouse: return QString::fromUtf16(u"Адрес не добавлен: выберите дом");
    case RouteRefusal::noStreet: return QString::fromUtf16(u"Адрес не добавлен: выберите улицу в дереве");
    case RouteRefusal::noConnection: return QString::fromUtf16(u"Адрес не добавлен: нет соединения с сервером");
    }
    return {};
}

QString logSaved(const QString& file, std::uint64_t lineCount)
{
    return fill(u"Журнал сохранён: %1, %2", file, lines(lineCount));
}

// Both arguments are already QString and local to this machine, so they do not go through server()
// and are not cut here.
QString logNotSaved(const QString& file, const QString& reason)
{
    return fill(u"Журнал не сохранён: %1 — %2", file, reason);
}

QString tooLongToRename(std::size_t bound)
{
    return QString::fromUtf16(u"Название длиннее %1 знаков здесь не изменить").arg(bound);
}

QString dropped(const protocol::AnswerAssembler::Notice& notice)
{
    return session::noticeText(notice);
}

QString outOfMemory(std::uint64_t received)
{
    return session::outOfMemoryText(received);
}

QString readSummary(std::size_t messages, std::size_t shown, std::size_t dropped)
{
    // Each pattern part puts its number after a colon, so no noun has to agree with it and
    // countOf() is not needed.
    const QLocale& l = russian();
    return fill(u"Ответов за одно чтение: %1 — показано %2, пропущено %3", l.toString(qulonglong(messages)),
                l.toString(qulonglong(shown)), l.toString(qulonglong(dropped)));
}

} // namespace statustext
