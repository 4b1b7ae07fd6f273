/*
 * Converts between UTF-8 and Windows-1251 by way of QString, with a new codec object on each call
 * so that no state passes from one text to the next.
 */
#include "Cp1251.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace demo {

std::string toCp1251(std::string_view utf8, bool* ok)
{
    QStringEncoder encoder("windows-1251");
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const QByteArray bytes = encoder.encode(text);
    // Asked after encoding, as hasError reports on a conversion already run. isValid is false
    // where Qt offers no such codec.
    if (ok)
        *ok = encoder.isValid() && !encoder.hasError();
    return bytes.toStdString();
}

std::string fromCp1251(std::string_view cp1251)
{
    QStringDecoder decoder("windows-1251");
    const QString text = decoder.decode(QByteArrayView(cp1251.data(), static_cast<qsizetype>(cp1251.size())));
    return text.toUtf8().toStdString();
}

} // namespace demo
