#include "base/CodePage.h"

#include <gtest/gtest.h>

namespace {
QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}
}

TEST(CodePage, TextToWindows1252)
{
    struct Case { const char* text; QByteArray bytes; };
    const Case cases[] = {
        {"Müller €", Hex("4dfc6c6c65722080")},
        {"Straße „Ölweg“ – 5 ‰", Hex("53747261df652084d66c77656793209620352089")},
        {"Łódź", "L\xf3" "dz"},            // Ł has no decomposition, ó is in the code page
        {"Őrség", "Ors\xe9g"},
        {"ŁÓDŹ", "L\xd3" "DZ"},
        {"Dvořák", "Dvor\xe1k"},
        {"İstanbul Đakovo ħ", "Istanbul Dakovo h"},
        {"漢", "?"},
        {"a漢b", "a?b"},
        {"😀", "?"},                       // one character, one "?"
        {"Ωmega", "?mega"},
        {"e\u0301", "\xe9"},               // accent written apart from its letter
        {"q\u0301", "q"},                  // an accent no code-page letter takes
        {"\u0301", ""},
        {"Tab\tCR\r\n", "Tab\tCR\r\n"},
        {"\x1a", "?"},
        {"\u0080\u0081", "??"},            // C1 controls are no text
        {"", ""},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = ToWindows1252(QString::fromUtf8(c.text));
        EXPECT_EQ(bytes.toHex().toStdString(), c.bytes.toHex().toStdString()) << c.text;
        EXPECT_FALSE(bytes.contains('\x1a')) << c.text;
    }
}

TEST(CodePage, EveryCodePageCharacterKeepsItsByteAndNothingGivesTheSubstitute)
{
    // All 251 defined bytes (0x1A aside) survive the trip through text.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        if (b != 0x1A && b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)
            all.append(char(b));
    const QString text = FromWindows1252(all);
    EXPECT_EQ(text.size(), all.size());
    EXPECT_EQ(ToWindows1252(text), all);
    EXPECT_EQ(FromWindows1252(Hex("80849f")), QString::fromUtf8("€„Ÿ"));

    // A walk through the Basic Multilingual Plane never produces 0x1A and always one byte per character.
    for (char32_t cp = 0x20; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const QString one = QChar(char16_t(cp));
        if (QChar::isMark(cp))
            continue;  // dropped, tested above
        const QByteArray bytes = ToWindows1252(one);
        ASSERT_FALSE(bytes.contains('\x1a')) << std::hex << uint32_t(cp);
        ASSERT_GE(bytes.size(), 1) << std::hex << uint32_t(cp);
        EXPECT_EQ(IsWindows1252Char(cp), bytes.size() == 1 && FromWindows1252(bytes) == one) << std::hex << uint32_t(cp);
    }
}
