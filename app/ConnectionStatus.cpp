/*
 * Turns a connection event into one Russian sentence. The switch picks a template with places for
 * host and port, filled at the common return; only the general failure returns early, because it
 * has a third place for the code.
 */
#include "ConnectionStatus.h"

#include "codepage/Windows1251.h"

namespace connectionstatus {

QString describe(const net::TConnectionProgress& progress, std::size_t hostMax)
{
    using net::TConnectionEvent;
    const QString host = cp1251::decodeBounded(progress.host, hostMax);
    const QString port = QString::number(progress.port);
    // An event outside the listed ones keeps this empty template and so yields an empty string.
    const char16_t* text = u"";
    switch (progress.event) {
    case TConnectionEvent::connecting: text = u"Идёт соединение с сервером %1, порт %2"; break;
    case TConnectionEvent::connected: text = u"Установлено соединение с сервером %1, порт %2"; break;
    case TConnectionEvent::refused: text = u"Сервер %1, порт %2, отказал в соединении"; break;
    case TConnectionEvent::hostNotFound: text = u"Сервер %1 не найден (порт %2)"; break;
    case TConnectionEvent::noAnswer: text = u"Сервер %1, порт %2, не отвечает"; break;
    case TConnectionEvent::closedByServer: text = u"Сервер %1, порт %2, закрыл соединение"; break;
    case TConnectionEvent::resetByServer: text = u"Сервер %1, порт %2, сбросил соединение"; break;
    case TConnectionEvent::closedByClient: text = u"Соединение с сервером %1, порт %2, закрыто"; break;
    case TConnectionEvent::failed:
        // Both placeholders filled at once, so that a "%" in the host stays as it is.
        return QString::fromUtf16(u"Ошибка соединения с сервером %1, порт %2 (код %3)")
            .arg(host, port, QString::number(progress.code));
    }
    // Filled in one call here too: chained calls would turn the host "a%2" with port 80 into
    // "a80".
    return QString::fromUtf16(text).arg(host, port);
}

} // namespace connectionstatus
