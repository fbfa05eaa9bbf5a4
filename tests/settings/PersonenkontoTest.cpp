/*
 * Tests ResolvePersonalAccount, which turns an account template with a %MONAT%, %MAIL% or %NAME%
 * placeholder into a number. It also tests LetterIndex, which maps a text's first non-blank letter
 * to its place in the alphabet. The table pins the precedence among placeholders, what is written
 * when no placeholder resolves, and when the call reports success.
 */
#include "settings/Personenkonto.h"

#include <gtest/gtest.h>

TEST(PersonalAccount, ResolvesTheTemplate)
{
    struct Case {
        const char* templ;
        int month;
        const char* email;
        const char* name;
        qint64 account;
        bool result;
    };
    const qint64 collective = 6500000; // collective debtor account with extension 2
    // Placeholders expand to two digits. Example: 1%MONAT%00 with month 3 becomes 1, 03, 00, that
    // is 10300, and month 12 gives 11200. 5%NAME% with a name starting with B gives 5, 02, that is
    // 502. %MAIL% alone with a leading blank before B gives 02, that is 2.
    const Case cases[] = {
        {"1%MONAT%00", 3, "", "", 10300, true},
        {"1%monat%00", 12, "", "", 11200, true},
        {"%mail%", 0, "zora@example.com", "", 26, true},
        {"%MAIL%", 0, " Berta@x.de", "", 2, true},
        {"9%NAME%", 0, "", "Müller GmbH", 913, true},
        // The month wins over the mail, which wins over the name.
        {"%MAIL%%MONAT%", 4, "a@x.de", "", -1, false},
        {"%MONAT%%MAIL%", 0, "c@x.de", "", -1, false},
        {"5%MAIL%", 0, "", "Bäcker", collective, false},
        {"5%NAME%", 0, "", "Bäcker", 502, true},
        // A placeholder without its value, a second placeholder left, a text that is no number.
        {"%NAME%", 0, "", "", collective, false},
        {"12%MONAT%%MAIL%", 5, "a@x.de", "", -1, false},
        {"%MONAT%99999999999", 1, "", "", -1, false},
        // Without a placeholder.
        {"70000", 0, "", "", 70000, false},
        {"ABC", 3, "a@x.de", "Name", collective, false},
        {"", 3, "", "", collective, false},
    };
    for (const Case& c : cases) {
        // Each case seeds account with 42, so the expected value shows whether the call wrote the
        // collective account, the fallback -1 or a resolved number.
        qint64 account = 42;
        const bool result = ResolvePersonalAccount(account, c.templ, c.month, QString::fromUtf8(c.email),
                                                   QString::fromUtf8(c.name), collective, -1);
        EXPECT_EQ(result, c.result) << c.templ;
        EXPECT_EQ(account, c.account) << c.templ;
    }
}

TEST(PersonalAccount, FallbackDefaultsToZero)
{
    qint64 account = 42;
    // With the last argument omitted, a failed template leaves account at 0 rather than -1.
    EXPECT_FALSE(ResolvePersonalAccount(account, "12%MONAT%%MAIL%", 5, "a@x.de", "", 65000));
    EXPECT_EQ(account, 0);
}

TEST(PersonalAccount, LetterIndex)
{
    // Only ASCII letters count, in either case, after leading blanks or tabs. Umlauts, a leading
    // digit or underscore, and blank or empty text all give 0.
    const std::pair<const char*, int> cases[] = {
        {"a", 1},  {"Z", 26}, {" b", 2}, {"\tc@x", 3}, {"ärger", 0}, {"Ölwerk", 0},
        {"9abc", 0}, {"", 0},  {"   ", 0}, {"_x", 0},
    };
    for (const auto& [text, index] : cases)
        EXPECT_EQ(LetterIndex(QString::fromUtf8(text)), index) << text;
}
