#include "Windows1251.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QStringEncoder>

namespace cp1251 {
namespace {

constexpr const char* codecName = "windows-1251";
// What Qt's encoder puts in place of a character the code page lacks.
constexpr char qtSubstitute = '\x1A';

// The widgets live on one thread, so one stateless converter each serves every call.
QStringDecoder& decoder()
{
    static QStringDecoder d(codecName, QStringConverter::Flag::Stateless);
    return d;
}

QStringEncoder& encoder()
{
    static QStringEncoder e(codecName, QStringConverter::Flag::Stateless);
    return e;
}

QByteArray encodeRaw(QStringView text)
{
    return encoder().encode(text);
}

} // namespace

bool available()
{
    if (!decoder().isValid() || !encoder().isValid())
        return false;
    std::string all(256, '\0');
    for (int b = 0; b < 256; ++b)
        all[std::size_t(b)] = char(b);
    const QString text = decode(all);
    if (text.size() != 256)
        return false;
    const QByteArray back = encodeRaw(text);
    return back == QByteArrayView(all.data(), qsizetype(all.size()));
}

QString decode(std::string_view bytes)
{
    return decoder().decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

QString decodeBounded(std::string_view bytes, std::size_t max)
{
    if (bytes.size() <= max)
        return decode(bytes);
    if (max == 0)
        return {};
    return decode(bytes.substr(0, max - 1)) + QChar(0x2026);
}

QChar decodeByte(char byte)
{
    static const QString all = [] {
        std::string bytes(256, '\0');
        for (int b = 0; b < 256; ++b)
            bytes[std::size_t(b)] = char(b);
        return decode(bytes);
    }();
    const auto b = static_cast<unsigned char>(byte);
    return b < all.size() ? all[b] : QChar(QChar::ReplacementCharacter);
}

std::string encode(QStringView text)
{
    const QByteArray raw = encodeRaw(text);
    if (!raw.contains(qtSubstitute))
        return std::string(raw.constData(), std::size_t(raw.size()));

    // Qt marks a missing character with the code page's own SUB byte, which a real
    // U+001A also becomes; encoding one code point at a time tells them apart, and a
    // character beyond the code page is sent as "?".
    std::string out;
    out.reserve(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype units =
            (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        const QStringView one = text.mid(i, units);
        const QByteArray b = encodeRaw(one);
        if (b.size() == 1 && (b[0] != qtSubstitute || one[0] == QChar(0x1A)))
            out += b[0];
        else
            out += '?';
        i += units;
    }
    return out;
}

} // namespace cp1251
