/*
 * Tests the text helpers IsDigitsOnly, KeepDigits and KeepAlphanumerics, and the ISO date text
 * from TCOMObj::DateToSQL.
 */
#include "base/COMObj.h"

#include <gtest/gtest.h>

TEST(COMObj, IsDigitsOnly)
{
    struct Case {
        QString Text;
        bool Expected;
    };
    // Surrounding whitespace is ignored, but inner blanks, signs, decimal points and non-ASCII
    // digits make the check fail. Empty or blank-only text also fails.
    const Case cases[] = {
        {" 123 ", true},
        {"\t0815\r\n", true},
        {"12 3", false},
        {"", false},
        {"   ", false},
        {"-12", false},
        {"+12", false},
        {"12.5", false},
        {QString::fromUtf8("１２"), false}, // full-width digits are not ASCII digits
        {QString::fromUtf8("12²"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDigitsOnly(c.Text), c.Expected) << c.Text.toStdString();
}

TEST(COMObj, KeepDigitsAndAlphanumerics)
{
    struct Case {
        QString Text;
        bool Stop;
        QString Digits;
        QString Alphanumerics;
    };
    // With Stop false, every matching character is kept. With Stop true, the scan skips leading
    // blanks and ends at the first character that does not match, so "A1234" keeps no digits. Only
    // ASCII letters count as alphanumeric, so an umlaut is dropped or stops the scan.
    const Case cases[] = {
        {"35-106 Rzeszow", false, "35106", "35106Rzeszow"},
        {"35-106 Rzeszow", true, "35", "35"},
        {"A1234", true, "", "A1234"},
        {"A1234", false, "1234", "A1234"},
        {"AB-12/c", false, "12", "AB12c"},
        {"AB-12/c", true, "", "AB"},
        {"  42  ", true, "42", "42"},
        {QString::fromUtf8("Mü5ller"), false, "5", "M5ller"},
        {QString::fromUtf8("Mü5ller"), true, "", "M"},
        {"", false, "", ""},
        {"---", false, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeepDigits(c.Text, c.Stop), c.Digits) << c.Text.toStdString() << " stop=" << c.Stop;
        EXPECT_EQ(KeepAlphanumerics(c.Text, c.Stop), c.Alphanumerics) << c.Text.toStdString() << " stop=" << c.Stop;
    }
}

TEST(COMObj, DateToSQL)
{
    EXPECT_EQ(TCOMObj::DateToSQL(QDate(2021, 3, 5)), "2021-03-05");
    EXPECT_EQ(TCOMObj::DateToSQL(QDateTime(QDate(2021, 3, 5), QTime(14, 30)).date()), "2021-03-05");
    // Years below 1000 are zero-padded to four digits.
    EXPECT_EQ(TCOMObj::DateToSQL(QDate(999, 12, 31)), "0999-12-31");
    EXPECT_EQ(TCOMObj::DateToSQL(QDate(42, 1, 2)), "0042-01-02");
}
