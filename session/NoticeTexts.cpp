/*
 * Turns a notice into one Russian sentence: its kind picks a pattern, and the identifier, size or
 * limit is filled in. Server bytes go through serverText() first, which decodes them as
 * Windows-1251 and bounds them. countOf() and sizeText() write numbers in the shared Russian
 * locale, whereas limits are formatted by QString::arg() directly.
 */
#include "NoticeTexts.h"

#include "RussianPlural.h"
#include "codepage/Windows1251.h"

#include <QLocale>

namespace session {
const QLocale& russian()
{
    // Built on the first call and kept until the program exits, so the returned reference can be
    // held.
    static const QLocale locale(QLocale::Russian, QLocale::Russia);
    return locale;
}

QString serverText(std::string_view text)
{
    return cp1251::decodeBounded(text, cp1251::boundInStatus);
}

QString fill(const char16_t* pattern, const QString& a, const QString& b)
{
    return QString::fromUtf16(pattern).arg(a, b);
}

QString countOf(std::uint64_t n, const char16_t* one, const char16_t* few, const char16_t* many)
{
    // The noun follows the last digits, not the size: 21 takes `one`, 11 takes `many`.
    return russian().toString(static_cast<qulonglong>(n)) + QLatin1Char(' ') +
           QString::fromUtf16(russianPlural(n, one, few, many));
}

QString sizeText(std::uint64_t bytes)
{
    if (bytes < 1024)
        return countOf(bytes, u"байт", u"байта", u"байт");
    // The unit is chosen before rounding: 12700 bytes give 12.4 in КБ, and 1048575 bytes, one
    // short of the next unit, still give 1024.0 in КБ.
    const bool mebibytes = bytes >= std::uint64_t(1) << 20;
    const double value = double(bytes) / double(mebibytes ? 1 << 20 : 1 << 10);
    return russian().toString(value, 'f', 1) + QString::fromUtf16(mebibytes ? u" МБ" : u" КБ");
}

QString outOfMemoryText(std::uint64_t received)
{
    return QString::fromUtf16(u"Ответ сервера пропущен: не хватило памяти (принято %1)").arg(sizeText(received));
}

QString noticeText(const protocol::AnswerAssembler::Notice& notice)
{
    using Kind = protocol::AnswerAssembler::Notice::Kind;
    switch (notice.kind) {
    case Kind::TooLarge: {
        // A limit is told in МБ only when it divides evenly, so the shift loses nothing: 8388608
        // becomes 8, while 1500000 stays in bytes.
        const bool mebibytes = notice.limit % (std::size_t(1) << 20) == 0;
        return QString::fromUtf16(mebibytes ? u"Ответ сервера превысил %1 МБ и пропущен до следующего ответа"
                                            : u"Ответ сервера превысил %1 байт и пропущен до следующего ответа")
            .arg(static_cast<qulonglong>(mebibytes ? notice.limit >> 20 : notice.limit));
    }
    case Kind::CutShort:
        return fill(u"Ответ сервера «%1» прерван строкой «%2» и пропущен", serverText(notice.id),
                    serverText(notice.by));
    case Kind::LongIdentifier:
        return QString::fromUtf16(u"Ответ сервера пропущен: его идентификатор длиннее %1 байт")
            .arg(static_cast<qulonglong>(notice.limit));
    case Kind::Continued:
        return QString::fromUtf16(u"Ответ сервера «%1» завершён после паузы, но его последняя строка продолжилась; "
                                  u"ответ мог быть неполным")
            .arg(serverText(notice.id));
    case Kind::BeforePause:
        // With nothing to quote, a separate wording avoids a pair of empty quotation marks.
        if (notice.by.empty())
            return QString::fromUtf16(u"Ответ сервера «%1» принят без начала его строки, пришедшего до паузы")
                .arg(serverText(notice.id));
        return fill(u"Ответ сервера «%1» принят без «%2», пришедшего до паузы", serverText(notice.id),
                    serverText(notice.by));
    case Kind::OutOfMemory: return outOfMemoryText(notice.received);
    }
    return {};
}

} // namespace session
