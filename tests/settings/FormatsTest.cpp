/*
 * Tests the German text helpers: doubles and fixed-point integers formatted with a decimal comma
 * and point thousands groups, two rounding rules for each, German number text read back, and
 * German dates and times. A fixed amount is an integer scaled by ten to its precision, so 123456
 * at precision 4 stands for 12,3456. One test switches LC_NUMERIC to a comma locale to show the
 * results do not depend on it. The date test fixes the current time through TAppEnv before it
 * parses two-digit years.
 */
#include "base/AppEnv.h"
#include "base/Formats.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(Formats, GermanFloatText)
{
    // 999.995 to two decimals carries into a new group, giving 1.000,00. 0.5 and -0.5 with no
    // decimals go away from zero, to 1 and -1.
    struct Case { double value; int decimals; bool thousands; const char* text; };
    const Case cases[] = {
        {1234567.891, 2, true, "1.234.567,89"},
        {1234567.891, 2, false, "1234567,89"},
        {-1234567.891, 2, true, "-1.234.567,89"},
        {0, 2, true, "0,00"},
        {0.5, 0, true, "1"},
        {-0.5, 0, true, "-1"},
        {2.675, 2, true, "2,68"},  // binary 2.67499999... is still the 2.675 typed
        {1.005, 2, true, "1,01"},
        {-2.675, 2, true, "-2,68"},
        {-0.004, 2, true, "0,00"},  // no "-0,00"
        {999.995, 2, true, "1.000,00"},
        {999999.5, 0, true, "1.000.000"},
        {123, 0, true, "123"},
        {1234, 3, true, "1.234,000"},
        {0.1 + 0.2, 2, true, "0,30"},
        {1e-7, 4, true, "0,0000"},
        {19.0, 1, true, "19,0"},
        {-100, 2, true, "-100,00"},
        {0.285 * 100, 0, true, "29"},  // 28.499999999999996 stands for 28.5
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloatDE(c.value, c.decimals, c.thousands), c.text) << c.value;
    // Plain text uses a point and no grouping, and rounds 0.125 half away from zero to 0.13.
    EXPECT_EQ(FloatToPlainText(-1234.5678, 2), "-1234.57");
    EXPECT_EQ(FloatToPlainText(0.125, 2), "0.13");
}

TEST(Formats, IndependentOfTheCLocale)
{
    // Even when some library switches the C locale to one with a decimal comma,
    // the texts stay the same.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    bool switched = false;
    // A name only counts if setting it works and its decimal point really is a comma, since
    // installed locales differ.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name) && std::string(std::localeconv()->decimal_point) == ",") {
            switched = true;
            break;
        }
    }
    // The old locale is restored before skipping. It was copied into a std::string because
    // setlocale may reuse the buffer it returned.
    if (!switched) {
        std::setlocale(LC_NUMERIC, previous.c_str());
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    EXPECT_EQ(FormatFloatDE(1234.5, 2), "1.234,50");
    EXPECT_EQ(FloatToPlainText(1234.5, 2), "1234.50");
    EXPECT_DOUBLE_EQ(StrToFloatDE("1.234,5"), 1234.5);
    EXPECT_DOUBLE_EQ(RoundHalfAwayFromZero(2.675, 2), 2.68);
    EXPECT_EQ(FloatToFixed(2.675, 2), 268);
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(Formats, RoundingRulesOnDoubles)
{
    // The two rules differ only on an exact half: 2.5 gives 3 and 2, and 0.125 gives 0.13 and
    // 0.12. For 1.5 and -3.5 the result away from zero is already even, so both rules agree.
    struct Case { double value; int decimals; double awayFromZero; double toEven; };
    const Case cases[] = {
        {0.5, 0, 1, 0},
        {1.5, 0, 2, 2},
        {2.5, 0, 3, 2},
        {-0.5, 0, -1, -0.0},
        {-2.5, 0, -3, -2},
        {-3.5, 0, -4, -4},
        {2.675, 2, 2.68, 2.68},  // 7 is odd: half to even also goes up
        {2.665, 2, 2.67, 2.66},
        {-2.665, 2, -2.67, -2.66},
        {1.2345, 3, 1.235, 1.234},
        {1.23451, 3, 1.235, 1.235},  // above half: both go up
        {1.2344999, 3, 1.234, 1.234},
        {0.125, 2, 0.13, 0.12},
        {12345.675, 2, 12345.68, 12345.68},
        {7, 2, 7, 7},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(RoundHalfAwayFromZero(c.value, c.decimals), c.awayFromZero) << c.value;
        EXPECT_DOUBLE_EQ(RoundHalfToEven(c.value, c.decimals), c.toEven) << c.value;
    }
    // NaN passes through the rounding, and infinity formats as INF.
    EXPECT_TRUE(std::isnan(RoundHalfAwayFromZero(std::nan(""), 2)));
    EXPECT_EQ(FormatFloatDE(std::numeric_limits<double>::infinity(), 2), "INF");
}

TEST(Formats, RoundingRulesOnFixedPoint)
{
    // Rounds an amount with from decimals to one with to decimals. For 26650, from 4 to 2,
    // division by 100 leaves 266 and an exact half, so away from zero gives 267 and to even gives
    // 266. A larger to multiplies exactly. A product beyond the range stays at the qint64 limit of
    // its sign.
    struct Case { qint64 amount; int from; int to; qint64 awayFromZero; qint64 toEven; };
    const Case cases[] = {
        {26750, 4, 2, 268, 268},   // 2,6750 -> 2,68 (8 is even)
        {26650, 4, 2, 267, 266},   // 2,6650
        {-26650, 4, 2, -267, -266},
        {-26750, 4, 2, -268, -268},
        {26651, 4, 2, 267, 267},   // above half
        {26649, 4, 2, 266, 266},   // below half
        {-26649, 4, 2, -266, -266},
        {50, 2, 0, 1, 0},
        {150, 2, 0, 2, 2},
        {-50, 2, 0, -1, 0},
        {0, 4, 2, 0, 0},
        {123, 2, 4, 12300, 12300}, // more decimals: exact
        {12345, 4, 4, 12345, 12345},
        {5, 4, 0, 0, 0},
        {std::numeric_limits<qint64>::max(), 4, 2, 92233720368547758LL, 92233720368547758LL},
        {std::numeric_limits<qint64>::min(), 4, 2, -92233720368547758LL, -92233720368547758LL},
        {std::numeric_limits<qint64>::min(), 30, 0, 0, 0},
        {1000000000000000000LL, 2, 4, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()},
        {-1000000000000000000LL, 2, 4, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundHalfAwayFromZero(c.amount, c.from, c.to), c.awayFromZero) << c.amount;
        EXPECT_EQ(RoundHalfToEven(c.amount, c.from, c.to), c.toEven) << c.amount;
    }
}

TEST(Formats, FixedPointConversionAndText)
{
    // Rounding is half away from zero at the precision, so 0.00005 at 4 gives 1 and 0.00004 gives
    // 0. 1e30 and -1e30 stay at the qint64 limits.
    struct FloatCase { double value; int precision; qint64 fixed; };
    const FloatCase toFixed[] = {
        {12.3456, 4, 123456},
        {2.675, 2, 268},
        {-2.675, 2, -268},
        {0.00005, 4, 1},
        {-0.00005, 4, -1},
        {0.00004, 4, 0},
        {1.1 * 3, 4, 33000},
        {19.99, 4, 199900},
        // Whole numbers of units with at most 15 digits take a short way; the rest the decimal text.
        {0.1 + 0.2, 2, 30},
        {-0.0, 2, 0},
        {99999999999.9999, 4, 999999999999999LL},
        {123456789012.34567, 4, 1234567890123460LL},  // 15 significant digits
        {1e30, 4, std::numeric_limits<qint64>::max()},
        {-1e30, 4, std::numeric_limits<qint64>::min()},
    };
    for (const FloatCase& c : toFixed)
        EXPECT_EQ(FloatToFixed(c.value, c.precision), c.fixed) << c.value;
    EXPECT_EQ(FloatToFixed(12.3456), 123456);  // precision 4 by default
    EXPECT_DOUBLE_EQ(FixedToFloat(123456), 12.3456);
    EXPECT_DOUBLE_EQ(FixedToFloat(-268, 2), -2.68);
    // Amounts of up to 15 digits come back unchanged through a double.
    for (qint64 amount : {0LL, 1LL, -1LL, 199900LL, 123456789LL, -987654321LL, 999999999999999LL, -999999999999999LL})
        EXPECT_EQ(FloatToFixed(FixedToFloat(amount)), amount) << amount;

    // -49 at precision 4 is -0,0049 and prints 0,00 with no minus. -50 is -0,005 and rounds away
    // to -0,01. Extra decimals pad with zeros.
    struct TextCase { qint64 amount; int precision; int decimals; bool thousands; const char* text; };
    const TextCase texts[] = {
        {12345678, 4, 2, true, "1.234,57"},
        {-12345678, 4, 2, true, "-1.234,57"},
        {12345678, 4, 4, false, "1234,5678"},
        {12345678, 4, 6, true, "1.234,567800"},
        {-49, 4, 2, true, "0,00"},
        {-50, 4, 2, true, "-0,01"},
        {123456789012LL, 2, 2, true, "1.234.567.890,12"},
        {std::numeric_limits<qint64>::min(), 4, 4, false, "-922337203685477,5808"},
        {5, 0, 2, true, "5,00"},
    };
    for (const TextCase& c : texts)
        EXPECT_EQ(FormatFixedDE(c.amount, c.precision, c.decimals, c.thousands), c.text) << c.amount;
    EXPECT_EQ(FormatFixedDE(1234500), "123,45");  // precision 4, 2 decimals by default
}

TEST(Formats, ReadingGermanNumberText)
{
    // Each text is read as a double and as a fixed amount at precision 4, and a rejected text
    // gives 0 with ok false. A point is only a thousands separator before groups of three, so
    // 1.234 is 1234, while 1.5 and 1.2345,6 fail.
    struct Case { const char* text; bool ok; double value; qint64 fixed4; };
    const Case cases[] = {
        {"1.234,56", true, 1234.56, 12345600},
        {"1234,56", true, 1234.56, 12345600},
        {"-1.234.567,891", true, -1234567.891, -12345678910},
        {"+12", true, 12, 120000},
        {"  7,5  ", true, 7.5, 75000},
        {",5", true, 0.5, 5000},
        {"12,", true, 12, 120000},
        {"1.234", true, 1234, 12340000},
        {"0,00005", true, 0.00005, 1},
        {"-0,00005", true, -0.00005, -1},
        {"1.5", false, 0, 0},        // not a German number: a point is no decimal separator
        {"12.34,5", false, 0, 0},
        {"1.2345,6", false, 0, 0},
        {"1,234.5", false, 0, 0},
        {"1,2,3", false, 0, 0},
        {"12a", false, 0, 0},
        {"", false, 0, 0},
        {"-", false, 0, 0},
        {",", false, 0, 0},
        {"1e3", false, 0, 0},
        {"\u0661\u0662", false, 0, 0},  // Arabic-Indic digits are not ours
    };
    for (const Case& c : cases) {
        // ok starts opposite to the expected value, so each case shows the flag is written.
        bool ok = !c.ok;
        EXPECT_DOUBLE_EQ(StrToFloatDE(QString::fromUtf8(c.text), &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
        ok = !c.ok;
        EXPECT_EQ(StrToFixedDE(QString::fromUtf8(c.text), 4, &ok), c.fixed4) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    // Our own texts read back.
    for (double v : {0.0, 1234567.89, -0.01, 99.5})
        EXPECT_DOUBLE_EQ(StrToFloatDE(FormatFloatDE(v, 2)), v) << v;
    // Beyond the precision: half away from zero, exactly on the text.
    EXPECT_EQ(StrToFixedDE("2,675", 2), 268);
    // Read at four decimals, this is about 10^21 against a qint64 limit of about 9.2 * 10^18.
    // Reading fails with 0 rather than the limit FloatToFixed gives.
    bool ok = true;
    EXPECT_EQ(StrToFixedDE("99.999.999.999.999.999,99", 4, &ok), 0);
    EXPECT_FALSE(ok);
}

TEST(Formats, GermanDatesAndTimes)
{
    // An invalid QDate or QTime prints as empty text.
    EXPECT_EQ(FormatDateDE(QDate(2021, 3, 7)), "07.03.2021");
    EXPECT_EQ(FormatDateDE(QDateTime(QDate(2021, 12, 31), QTime(23, 5, 9))), "31.12.2021");
    EXPECT_EQ(FormatTimeDE(QTime(7, 5, 9)), "07:05:09");
    EXPECT_EQ(FormatTimeDE(QDateTime(QDate(2021, 12, 31), QTime(23, 5, 9))), "23:05:09");
    EXPECT_EQ(FormatDateTimeDE(QDateTime(QDate(2021, 12, 31), QTime(23, 5, 9))), "31.12.2021 23:05:09");
    EXPECT_EQ(FormatDateDE(QDate()), "");
    EXPECT_EQ(FormatTimeDE(QTime()), "");

    // A current time in 2023 sets the two-digit year window to 1973..2072. Impossible dates, ISO
    // order, and a missing or three-digit year give an invalid QDate.
    TAppEnv::SetNow(QDateTime(QDate(2023, 6, 1), QTime(10, 0)));
    struct Case { const char* text; QDate date; };
    const Case cases[] = {
        {"07.03.2021", QDate(2021, 3, 7)},
        {"7.3.2021", QDate(2021, 3, 7)},
        {" 29.02.2020 ", QDate(2020, 2, 29)},
        {"01.01.21", QDate(2021, 1, 1)},
        {"01.01.72", QDate(2072, 1, 1)},  // window 1973..2072 in 2023
        {"01.01.73", QDate(1973, 1, 1)},
        {"29.02.2021", QDate()},
        {"31.04.2021", QDate()},
        {"2021-03-07", QDate()},
        {"07.03.", QDate()},
        {"07.03.202", QDate()},
        {"", QDate()},
    };
    for (const Case& c : cases) {
        bool ok = !c.date.isValid();
        EXPECT_EQ(ParseDateDE(c.text, &ok), c.date) << c.text;
        EXPECT_EQ(ok, c.date.isValid()) << c.text;
    }
    TAppEnv::Reset();
}
