#include "app/Windows1251.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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

TEST(Windows1251, DecodesTheCodePagesLetters)
{
    struct Case {
        const char* bytes;
        char16_t expected;
    } const cases[] = {
        {"\xC0", u'А'}, {"\xFF", u'я'},      {"\xA8", u'Ё'},      {"\xB8", u'ё'}, {"\xB9", u'№'},
        {"\x88", u'€'}, {"\xA0", u'\u00A0'}, {"\x98", u'\u0098'}, // the one byte the code page leaves undefined
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(cp1251::decode(c.bytes), QString(QChar(c.expected)));
    }
}

TEST(Windows1251, SendsACharacterTheCodePageLacksAsQuestionMark)
{
    struct Case {
        const char* name;
        QString text;
        std::string expected;
    } const cases[] = {
        {"empty", QString(), ""},
        {"plain", QStringLiteral("Улица 1"), "\xD3\xEB\xE8\xF6\xE0 1"},
        {"CJK", QStringLiteral("a中b"), "a?b"},
        {"beyond the BMP is one character", QStringLiteral("x😀y"), "x?y"},
        {"lone surrogate", QString(QChar(0xD800)) + "z", "?z"},
        {"SUB itself is a character of the code page",
         QStringLiteral("a\x1A"
                        "b"),
         "a\x1A"
         "b"},
        {"SUB beside a missing character", QStringLiteral("\x1A中"), "\x1A?"},
        {"Greek", QStringLiteral("αβ"), "??"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cp1251::encode(c.text), c.expected);
    }
}

} // namespace
