#include "Windows1251.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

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

namespace {

// One code point at a time, for the rare text that Qt's encoder marked: its byte, or
// none when the code page lacks it.
std::optional<char> encodeOne(QStringView one)
{
    const QByteArray b = encodeRaw(one);
    if (b.size() == 1 && (b[0] != qtSubstitute || one[0] == QChar(0x1A)))
        return b[0];
    return std::nullopt;
}

qsizetype unitsAt(QStringView text, qsizetype i)
{
    return (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
}

} // namespace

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
        const qsizetype units = unitsAt(text, i);
        out += encodeOne(text.mid(i, units)).value_or('?');
        i += units;
    }
    return out;
}

Strict encodeStrict(QStringView text)
{
    Strict result;
    const QByteArray raw = encodeRaw(text);
    // Qt's encoder drops nothing, so a text it could encode whole has one byte a unit.
    if (!raw.contains(qtSubstitute) && raw.size() == text.size()) {
        result.bytes.assign(raw.constData(), std::size_t(raw.size()));
        return result;
    }
    std::string out;
    out.reserve(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype units = unitsAt(text, i);
        const QStringView one = text.mid(i, units);
        const std::optional<char> b = encodeOne(one);
        if (!b) {
            const char32_t code =
                units == 2 ? char32_t(QChar::surrogateToUcs4(one[0], one[1])) : char32_t(one[0].unicode());
            result.missing = Unencodable{i, code};
            return result;
        }
        out += *b;
        i += units;
    }
    result.bytes = std::move(out);
    return result;
}

} // namespace cp1251

namespace cp1251 {
namespace {

// The codec's own mapping, taken once from Qt: each byte's character as UTF-8, and
// each character of the Basic Multilingual Plane's byte (or -1).
struct Tables {
    std::array<std::string, 256> utf8;
    std::vector<std::int16_t> byteOf = std::vector<std::int16_t>(0x10000, -1);
    Tables()
    {
        for (int b = 0; b < 256; ++b) {
            const QChar c = decodeByte(char(b));
            utf8[std::size_t(b)] = QString(c).toStdString();
            byteOf[c.unicode()] = std::int16_t(b);
        }
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

// One character of UTF-8 at text[i]: its code point and length, or length 0 where
// the bytes are not UTF-8 (overlong forms, surrogates and code points past U+10FFFF
// included, as Qt's decoder has it).
std::pair<char32_t, std::size_t> utf8At(std::string_view text, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80)
        return {b0, 1};
    std::size_t length = 0;
    char32_t c = 0, min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, c = b0 & 0x1Fu, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, c = b0 & 0x0Fu, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, c = b0 & 0x07u, min = 0x10000;
    } else {
        return {0, 0};
    }
    if (i + length > text.size())
        return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0u) != 0x80u)
            return {0, 0};
        c = (c << 6) | (b & 0x3Fu);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {0, 0};
    return {c, length};
}

} // namespace

Utf8Strict appendFromUtf8Strict(std::string& out, std::string_view utf8)
{
    static const Tables& t = tables();
    const std::size_t n = utf8.size();
    const auto* const p = reinterpret_cast<const unsigned char*>(utf8.data());
    // A character takes at least as many bytes of UTF-8 as of the code page.
    const std::size_t base = out.size();
    out.resize(base + n);
    char* w = out.data() + base;
    for (std::size_t i = 0; i < n;) {
        const unsigned char b0 = p[i];
        if (b0 < 0x80) {
            *w++ = char(b0);
            ++i;
            continue;
        }
        char32_t c = 0;
        std::size_t length = 2;
        // Two bytes, Cyrillic among them, are most of what is not ASCII.
        if (b0 >= 0xC2 && b0 <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0u) == 0x80u) {
            c = (char32_t(b0 & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
        } else {
            const auto [code, size] = utf8At(utf8, i);
            if (size == 0) {
                out.resize(base);
                return Utf8Strict{{}, Utf8Strict::notUtf8, i, 0};
            }
            c = code;
            length = size;
        }
        const int b = c < 0x10000 ? t.byteOf[c] : -1;
        if (b < 0) {
            // Text that is not UTF-8 further on is reported as that, before any character.
            out.resize(base);
            for (std::size_t k = i + length; k < n;) {
                const std::size_t size = p[k] < 0x80 ? 1 : utf8At(utf8, k).second;
                if (size == 0)
                    return Utf8Strict{{}, Utf8Strict::notUtf8, k, 0};
                k += size;
            }
            return Utf8Strict{{}, Utf8Strict::missing, i, c};
        }
        *w++ = char(b);
        i += length;
    }
    out.resize(std::size_t(w - out.data()));
    return {};
}

Utf8Strict fromUtf8Strict(std::string_view utf8)
{
    std::string bytes;
    bytes.reserve(utf8.size());
    Utf8Strict out = appendFromUtf8Strict(bytes, utf8);
    if (out.failure == Utf8Strict::none)
        out.bytes = std::move(bytes);
    return out;
}

std::string toUtf8(std::string_view bytes)
{
    const Tables& t = tables();
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char b : bytes)
        out += t.utf8[static_cast<unsigned char>(b)];
    return out;
}

} // namespace cp1251
