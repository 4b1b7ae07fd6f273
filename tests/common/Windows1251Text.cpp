/*
 * Converts between QString and Windows-1251 bytes through Qt's codec. Both std::string forms end
 * in w1251, and each call makes its own converter, so no state carries over.
 */
#include "Windows1251Text.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace testsupport {

QByteArray w1251(const QString& text)
{
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}

std::string w1251s(const QString& text)
{
    return w1251(text).toStdString();
}

std::string w1251FromUtf8(std::string_view utf8)
{
    return w1251s(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

QString fromW1251(QByteArrayView bytes)
{
    QStringDecoder decoder("windows-1251");
    return decoder.decode(bytes);
}

} // namespace testsupport
