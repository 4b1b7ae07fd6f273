/*
 * Checks the conversions between Windows-1251 bytes and text: the lenient encoder, which puts a
 * question mark for what has no byte, the strict ones, which report the first such character, and
 * the literal converted while compiling. Fixed expectations stand in tables of named rows, each
 * run through one parameterised body. The remaining tests sweep every byte or random text and
 * compare two independent ways to the same result, with Qt's decoding as the yardstick.
 */
#include "codepage/Windows1251.h"
#include "protocol/Windows1251Literal.h"
#include "tests/common/NamedRow.h"
#include "tests/common/Windows1251Text.h"

#include <gtest/gtest.h>

#include <QStringDecoder>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace protocol::literals;
using testsupport::PrintTo;

TEST(Windows1251, IsAvailableAndMapsEveryByteBothWays)
{
    // An ASSERT, so the mapping is not judged at all when the conversion cannot be had.
    ASSERT_TRUE(cp1251::available());
    std::string all;
    // The counter is an int because a char could never reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const QString text = cp1251::decode(all);
    // The size is in UTF-16 units, so 256 means that no byte was dropped or became a surrogate
    // pair.
    ASSERT_EQ(text.size(), 256);
    // Equality here also shows that no two bytes share a character: one of them would come back as
    // the other.
    EXPECT_EQ(cp1251::encode(text), all);
}

struct DecodeRow {
    const char* name;
    const char* bytes;
    // One UTF-16 unit is enough, since every character of the code page lies in the BMP.
    char16_t expected;
};

class DecodesTheCodePagesLetters : public testing::TestWithParam<DecodeRow> {};

TEST_P(DecodesTheCodePagesLetters, AsTheCodecDoes)
{
    EXPECT_EQ(cp1251::decode(GetParam().bytes), QString(QChar(GetParam().expected)));
}

// The rows take both ends of the unbroken run of letters, 0xC0 to 0xFF, and characters placed
// outside it, such as Ё at 0xA8. Byte 0x98 is expected as U+0098, the control character of the
// same number; without some character of its own it could not survive the round trip of all 256
// bytes.
INSTANTIATE_TEST_SUITE_P(Windows1251, DecodesTheCodePagesLetters,
                         testing::Values(DecodeRow{"FirstCapital", "\xC0", u'А'}, DecodeRow{"LastSmall", "\xFF", u'я'},
                                         DecodeRow{"CapitalYo", "\xA8", u'Ё'}, DecodeRow{"SmallYo", "\xB8", u'ё'},
                                         DecodeRow{"Numero", "\xB9", u'№'}, DecodeRow{"Euro", "\x88", u'€'},
                                         DecodeRow{"NoBreakSpace", "\xA0", u'\u00A0'},
                                         // the one byte the code page leaves undefined
                                         DecodeRow{"Undefined", "\x98", u'\u0098'}),
                         testsupport::rowName);

struct EncodeRow {
    const char* name;
    QString text;
    std::string expected;
};

class SendsACharacterTheCodePageLacksAsQuestionMark : public testing::TestWithParam<EncodeRow> {};

TEST_P(SendsACharacterTheCodePageLacksAsQuestionMark, Encoded)
{
    EXPECT_EQ(cp1251::encode(GetParam().text), GetParam().expected);
}

// The emoji is two UTF-16 units but must give one question mark, while half a pair standing alone
// gives one too. The SUB rows keep 0x1A apart from a failure: "\x1A中" must become 0x1A and then a
// question mark, so SUB cannot simply be taken as the sign of a missing character. The literal is
// split after \x1A because a hex escape would otherwise take the following b as another digit.
INSTANTIATE_TEST_SUITE_P(Windows1251, SendsACharacterTheCodePageLacksAsQuestionMark,
                         testing::Values(EncodeRow{"empty", QString(), ""},
                                         EncodeRow{"plain", QStringLiteral("Улица 1"), std::string("Улица 1"_cp1251)},
                                         EncodeRow{"CJK", QStringLiteral("a中b"), "a?b"},
                                         EncodeRow{"beyond the BMP is one character", QStringLiteral("x😀y"), "x?y"},
                                         EncodeRow{"lone surrogate", QString(QChar(0xD800)) + "z", "?z"},
                                         EncodeRow{"SUB itself is a character of the code page",
                                                   QStringLiteral("a\x1A"
                                                                  "b"),
                                                   "a\x1A"
                                                   "b"},
                                         EncodeRow{"SUB beside a missing character", QStringLiteral("\x1A中"), "\x1A?"},
                                         EncodeRow{"Greek", QStringLiteral("αβ"), "??"}),
                         testsupport::rowName);

struct StrictRow {
    const char* name;
    QString text;
    std::string bytes;    // when every character has its byte
    // A negative index marks a row that converts completely; only then is bytes compared with the
    // result.
    qsizetype index = -1; // else where the first missing one stands
    // Wide enough for a character beyond the BMP, such as 0x1F600. Not read when index is
    // negative.
    char32_t codePoint = 0;
};

class ReportsTheFirstCharacterTheCodePageLacks : public testing::TestWithParam<StrictRow> {};

TEST_P(ReportsTheFirstCharacterTheCodePageLacks, InsteadOfReplacingIt)
{
    const StrictRow& r = GetParam();
    const cp1251::Strict got = cp1251::encodeStrict(r.text);
    if (r.index < 0) {
        EXPECT_FALSE(got.missing.has_value());
        EXPECT_EQ(got.bytes, r.bytes);
        // Where nothing is missing, the strict and the lenient encoder agree.
        EXPECT_EQ(got.bytes, cp1251::encode(r.text));
        return;
    }
    // Must be an ASSERT: the lines below dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(got.missing.has_value());
    EXPECT_EQ(got.missing->index, r.index);
    EXPECT_EQ(got.missing->codePoint, r.codePoint);
    // No partial result is handed out: in "Улица中b" five letters could be converted, yet bytes has
    // to stay empty.
    EXPECT_TRUE(got.bytes.empty());
}

// The row with the bytes of the code page gives its length, 9, because it begins with a zero byte
// and would otherwise end there. A lone surrogate is reported by its own value, 0xD800 or 0xDC00.
// U+FFFD in the input counts as an ordinary character without a byte, here at index 2.
INSTANTIATE_TEST_SUITE_P(
    Windows1251, ReportsTheFirstCharacterTheCodePageLacks,
    testing::Values(StrictRow{"empty", QString(), ""},
                    StrictRow{"every byte of the code page",
                              testsupport::fromW1251(QByteArray("\x00\x1A\x7F\x88\x98\xA8\xB9\xC0\xFF", 9)),
                              std::string("\x00\x1A\x7F\x88\x98\xA8\xB9\xC0\xFF", 9)},
                    StrictRow{"CJK after letters", QStringLiteral("Улица中b"), "", 5, 0x4E2D},
                    StrictRow{"the first of two", QStringLiteral("a αβ"), "", 2, 0x3B1},
                    StrictRow{"beyond the BMP, one character", QStringLiteral("x😀y"), "", 1, 0x1F600},
                    StrictRow{"lone high surrogate", QString(QChar(0xD800)) + "z", "", 0, 0xD800},
                    StrictRow{"lone low surrogate at the end", QStringLiteral("z") + QChar(0xDC00), "", 1, 0xDC00},
                    StrictRow{"SUB beside a missing character", QStringLiteral("\x1A中"), "", 1, 0x4E2D},
                    StrictRow{"replacement character", QStringLiteral("ab\uFFFD"), "", 2, 0xFFFD}),
    testsupport::rowName);

// Straight from UTF-8 and back, by the codec's own mapping: every byte round-trips, and
// on any text the straight encoder agrees with the one through QString.
TEST(Windows1251, Utf8ConversionsAgreeWithTheCodec)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    // All 256 bytes go through at once, so the result mixes UTF-8 sequences of different lengths,
    // from one byte for ASCII to three for the likes of €.
    const std::string utf8 = cp1251::toUtf8(all);
    EXPECT_EQ(utf8, cp1251::decode(all).toStdString());
    const cp1251::Utf8Strict back = cp1251::fromUtf8Strict(utf8);
    EXPECT_EQ(back.failure, cp1251::Utf8Strict::none);
    EXPECT_EQ(back.bytes, all);

    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(1251);
    // Three kinds of piece are mixed: characters with a byte, characters without one, and
    // malformed UTF-8 such as cut sequences, an encoded surrogate, an overlong form and a value
    // past U+10FFFF.
    const std::vector<std::string> pieces = {"a",        "Ё",
                                             "я",        "№",
                                             "€",        "中",
                                             "😀",        "\xC3(",
                                             "\xE2\x82", "\xED\xA0\x80",
                                             "\xC0\xAF", "\xF4\x90\x80\x80",
                                             "\x00",     "\x1A",
                                             "\xC2\x98"};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        // Zero to five pieces; zero leaves the text empty, which must convert without a failure.
        for (auto n = random() % 6; n > 0; --n)
            text += pieces[random() % pieces.size()];
        const cp1251::Utf8Strict got = cp1251::fromUtf8Strict(text);
        // Stateless makes a sequence cut off at the end of the text an error, instead of something
        // kept for a next call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        // The type has to be QString and not auto: decode() returns a proxy, and the decoding
        // happens when that is converted. Before then hasError() would have nothing to tell.
        const QString decoded = decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
        // Malformed text is settled first, so notUtf8 is expected even where a character without a
        // byte stands earlier.
        if (decoder.hasError()) {
            EXPECT_EQ(got.failure, cp1251::Utf8Strict::notUtf8) << testing::PrintToString(text);
            continue;
        }
        const cp1251::Strict viaQt = cp1251::encodeStrict(decoded);
        // Only the code point is compared, not the place: one result counts bytes of UTF-8, the
        // other positions in the QString.
        if (viaQt.missing) {
            EXPECT_EQ(got.failure, cp1251::Utf8Strict::missing) << testing::PrintToString(text);
            EXPECT_EQ(got.codePoint, viaQt.missing->codePoint);
        } else {
            EXPECT_EQ(got.failure, cp1251::Utf8Strict::none) << testing::PrintToString(text);
            EXPECT_EQ(got.bytes, viaQt.bytes);
        }
    }
}

struct Utf8FailureRow {
    const char* name;
    std::string text;
    cp1251::Utf8Strict::Failure failure;
    // Counted in bytes, not characters: in "Ул中" each Cyrillic letter takes two, so 中 stands at 4.
    std::size_t at;
};

class TellsWhereUtf8Fails : public testing::TestWithParam<Utf8FailureRow> {};

TEST_P(TellsWhereUtf8Fails, ByTheByteOffset)
{
    const cp1251::Utf8Strict got = cp1251::fromUtf8Strict(GetParam().text);
    EXPECT_EQ(got.failure, GetParam().failure);
    EXPECT_EQ(got.at, GetParam().at);
    EXPECT_TRUE(got.bytes.empty());
}

// A malformed sequence is placed at its first byte, so "x" before an encoded surrogate gives 1.
// The last row fixes which failure wins: 中 at offset 0 has no byte, but the broken sequence at 4
// is reported, so the whole text must be examined before missing is returned.
INSTANTIATE_TEST_SUITE_P(
    Windows1251, TellsWhereUtf8Fails,
    testing::Values(Utf8FailureRow{"a lone continuation byte", "ab\x80", cp1251::Utf8Strict::notUtf8, 2},
                    Utf8FailureRow{"cut at the end", "Я\xD0", cp1251::Utf8Strict::notUtf8, 2},
                    Utf8FailureRow{"an overlong slash", "\xC0\xAF", cp1251::Utf8Strict::notUtf8, 0},
                    Utf8FailureRow{"a surrogate", "x\xED\xA0\x80", cp1251::Utf8Strict::notUtf8, 1},
                    Utf8FailureRow{"past U+10FFFF", "\xF4\x90\x80\x80", cp1251::Utf8Strict::notUtf8, 0},
                    Utf8FailureRow{"a character the code page lacks", "Ул中", cp1251::Utf8Strict::missing, 4},
                    Utf8FailureRow{"not UTF-8 after a character the code page lacks", "中a\xC3(",
                                   cp1251::Utf8Strict::notUtf8, 4}),
    testsupport::rowName);

// The literals of the sources are converted while compiling; these would not build if
// the conversion went wrong for them.
static_assert("Ошибка"_cp1251 == "\xCE\xF8\xE8\xE1\xEA\xE0");
// These lie outside the run of letters that starts at 0xC0, so a fixed offset from the code point
// would not do for them.
static_assert("Ёё№€ ‚—™"_cp1251 == "\xA8\xB8\xB9\x88 \x82\x97\x99");
// A zero byte inside the literal is kept; a length found by searching for the terminator would be
// 1.
static_assert(std::string_view("a\0b"_cp1251).size() == 3);

// The conversion's table against Qt's codec, every byte of the code page: Qt's
// character for the byte converts back to that byte, and no character Qt does not give
// for some byte converts at all.
TEST(Windows1251Literal, AgreesWithTheCodecOnTheWholeCodePage)
{
    // Gathers Qt's character for each byte; the second loop takes it as the full set of characters
    // allowed to convert.
    std::u32string decoded;
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        const QString text = testsupport::fromW1251(QByteArrayView(&byte, 1));
        // An ASSERT, because text.at(0) below needs a character to be there.
        ASSERT_EQ(text.size(), 1) << b;
        const char32_t c = text.at(0).unicode();
        decoded += c;
        EXPECT_EQ(protocol::cp1251Byte(c), static_cast<unsigned char>(b)) << "byte " << b;
    }
    // Goes through every code point, surrogates included. The search in decoded comes second in
    // the condition, so it runs only for the few characters that convert and not a million times.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (protocol::cp1251Byte(c) && decoded.find(c) == std::u32string::npos)
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " has a byte Qt's codec does not give";
    }
}

TEST(Windows1251Literal, GivesTheCodecsBytesForItsLetters)
{
    // The letters are written out twice because the suffix works only on a literal, while the
    // run-time conversion takes a pointer. A change to one copy has to be made in the other.
    const char* const alphabet = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя"
                                 "ЂЃЉЊЌЋЏђѓљњќћџЎўЈҐЄЇІіґєїјЅѕ €‰‹›‘’“”•–—™ ¤¦§©«¬®°±µ¶·»";
    EXPECT_EQ(std::string("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя"
                          "ЂЃЉЊЌЋЏђѓљњќћџЎўЈҐЄЇІіґєїјЅѕ €‰‹›‘’“”•–—™ ¤¦§©«¬®°±µ¶·»"_cp1251),
              testsupport::w1251FromUtf8(alphabet));
}

} // namespace
