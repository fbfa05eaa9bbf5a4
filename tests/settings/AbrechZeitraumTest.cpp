/*
 * Tests the calendar helpers and the accounting period type. It covers leap years and month
 * lengths, and a month index that packs year and month into one integer, along with its text and
 * date forms. It also checks how TAbrechZeitraum widens its month range through AddMonth, and how
 * months and dates are reset separately.
 */
#include "settings/AbrechZeitraum.h"

#include <gtest/gtest.h>

TEST(Dates, LeapYearsAndDaysInMonth)
{
    struct Case { int year; int month; int days; };
    // Century years are leap years only when divisible by 400. So 1900 and 2100 give February 28
    // days, while 2000 and 2400 give 29.
    const Case cases[] = {
        {1900, 2, 28}, {2000, 2, 29}, {2020, 2, 29}, {2021, 2, 28}, {2100, 2, 28}, {2400, 2, 29},
        {2021, 1, 31}, {2021, 4, 30}, {2021, 6, 30}, {2021, 7, 31}, {2021, 8, 31}, {2021, 9, 30},
        {2021, 11, 30}, {2021, 12, 31},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(2023));
    // A month outside 1..12 does not crash.
    EXPECT_EQ(DaysInMonth(2021, 0), 0);
    EXPECT_EQ(DaysInMonth(2021, 13), 0);
}

TEST(Dates, MonthIndexAndItsTexts)
{
    struct Case { QDateTime moment; int index; const char* dash; const char* slash; };
    // The index is year*12 + month-1, so December 2020 is 2020*12 + 11 = 24251 and January 2021 is
    // 24252. The time of day plays no part. Year 999 is printed zero-padded to four digits.
    const Case cases[] = {
        {QDateTime(QDate(2020, 12, 31), QTime(23, 59, 59)), 24251, "2020-12", "12/2020"},
        {QDateTime(QDate(2021, 1, 1), QTime(0, 0)), 24252, "2021-01", "01/2021"},
        {QDateTime(QDate(2020, 1, 15), QTime(12, 0)), 24240, "2020-01", "01/2020"},
        {QDateTime(QDate(2020, 7, 1), QTime(0, 0)), 24246, "2020-07", "07/2020"},
        {QDateTime(QDate(999, 3, 1), QTime(0, 0)), 11990, "0999-03", "03/0999"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MonthIndex(c.moment), c.index) << c.dash;
        EXPECT_EQ(MonthIndex(c.moment.date()), c.index) << c.dash;
        EXPECT_EQ(MonthIndexToText(c.index, true), c.dash);
        EXPECT_EQ(MonthIndexToText(c.index, false), c.slash);
        EXPECT_EQ(MonthIndexToDate(c.index), QDate(c.moment.date().year(), c.moment.date().month(), 1));
    }
    EXPECT_EQ(MonthIndexYear(24251), 2020);
    EXPECT_EQ(MonthIndexMonth(24251), 12);
    // An invalid date maps to index 0.
    EXPECT_EQ(MonthIndex(QDate()), 0);
}

TEST(Dates, AccountingPeriodWidensWithMonths)
{
    // A fresh period starts with an empty range. LowMonth lies above any real index and HighMonth
    // is 0, and FromDate lies after ToDate, so the first AddMonth sets both month bounds.
    TAbrechZeitraum period;
    EXPECT_EQ(period.LowMonth, 36000);
    EXPECT_EQ(period.HighMonth, 0);
    EXPECT_EQ(period.FromDate, QDateTime(QDate(2099, 1, 1), QTime(0, 0)));
    EXPECT_EQ(period.ToDate, QDateTime(QDate(1970, 1, 1), QTime(0, 0)));

    // 24245 = 2020*12 + 5, which is June 2020, as MonthText shows below.
    period.AddMonth(24245);
    EXPECT_EQ(period.LowMonth, 24245);
    EXPECT_EQ(period.HighMonth, 24245);
    period.AddMonth(24240);
    EXPECT_EQ(period.LowMonth, 24240);
    EXPECT_EQ(period.HighMonth, 24245);
    period.AddMonth(24242);  // inside: no change
    EXPECT_EQ(period.LowMonth, 24240);
    EXPECT_EQ(period.HighMonth, 24245);
    EXPECT_EQ(period.MonthText(period.LowMonth), "01/2020");
    EXPECT_EQ(period.MonthText(period.HighMonth), "06/2020");

    // Resetting the months leaves the dates the caller set alone, and the other way round.
    period.FromDate = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
    period.ResetMonths();
    EXPECT_EQ(period.LowMonth, 36000);
    EXPECT_EQ(period.HighMonth, 0);
    EXPECT_EQ(period.FromDate, QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    period.AddMonth(24250);
    period.ResetDates();
    EXPECT_EQ(period.FromDate, QDateTime(QDate(2099, 1, 1), QTime(0, 0)));
    // ResetDates left the month range set by AddMonth(24250) untouched.
    EXPECT_EQ(period.LowMonth, 24250);
    EXPECT_EQ(period.HighMonth, 24250);
}
