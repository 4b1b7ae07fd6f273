#include "app/Windows1251.h"
#include "protocol/Windows1251Literal.h"
#include "tests/common/NamedRow.h"
#include "tests/common/Windows1251Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace protocol::literals;
using testsupport::PrintTo;

TEST(Windows1251, IsAvailableAndMapsEveryByteBothWays)
{
    ASSERT_TRUE(cp1251::available());
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const QString text = cp1251::decode(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(cp1251::encode(text), all);
}

struct DecodeRow {
    const char* name;
    const char* bytes;
    char16_t expected;
};

class DecodesTheCodePagesLetters : public testing::TestWithParam<DecodeRow> {};

TEST_P(DecodesTheCodePagesLetters, AsTheCodecDoes)
{
    EXPECT_EQ(cp1251::decode(GetParam().bytes), QString(QChar(GetParam().expected)));
}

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

// The literals of the sources are converted while compiling; these would not build if
// the conversion went wrong for them.
static_assert("Ошибка"_cp1251 == "\xCE\xF8\xE8\xE1\xEA\xE0");
static_assert("Ёё№€ ‚—™"_cp1251 == "\xA8\xB8\xB9\x88 \x82\x97\x99");
static_assert(std::string_view("a\0b"_cp1251).size() == 3);

// The conversion's table against Qt's codec, every byte of the code page: Qt's
// character for the byte converts back to that byte, and no character Qt does not give
// for some byte converts at all.
TEST(Windows1251Literal, AgreesWithTheCodecOnTheWholeCodePage)
{
    std::u32string decoded;
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        const QString text = testsupport::fromW1251(QByteArrayView(&byte, 1));
        ASSERT_EQ(text.size(), 1) << b;
        const char32_t c = text.at(0).unicode();
        decoded += c;
        EXPECT_EQ(protocol::cp1251Byte(c), static_cast<unsigned char>(b)) << "byte " << b;
    }
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (protocol::cp1251Byte(c) && decoded.find(c) == std::u32string::npos)
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " has a byte Qt's codec does not give";
    }
}

TEST(Windows1251Literal, GivesTheCodecsBytesForItsLetters)
{
    const char* const alphabet = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя"
                                 "ЂЃЉЊЌЋЏђѓљњќћџЎўЈҐЄЇІіґєїјЅѕ €‰‹›‘’“”•–—™ ¤¦§©«¬®°±µ¶·»";
    EXPECT_EQ(std::string("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя"
                          "ЂЃЉЊЌЋЏђѓљњќћџЎўЈҐЄЇІіґєїјЅѕ €‰‹›‘’“”•–—™ ¤¦§©«¬®°±µ¶·»"_cp1251),
              testsupport::w1251FromUtf8(alphabet));
}

} // namespace
