/*
 * Converts between calendar dates and month indices, and keeps the widening month range of a
 * TAbrechZeitraum.
 */
#include "settings/AbrechZeitraum.h"

#include <algorithm>

bool IsLeapYear(int year)
{
    // 1900 is not a leap year; 2000 is.
    return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && IsLeapYear(year))
        return 29;
    return days[month - 1];
}

int MonthIndex(const QDate& date)
{
    if (!date.isValid())
        return 0;
    // July 2020 gives 2020 * 12 + 6 = 24246.
    return date.year() * 12 + date.month() - 1;
}

int MonthIndex(const QDateTime& dateTime)
{
    return MonthIndex(dateTime.date());
}

int MonthIndexYear(int index)
{
    // For 24246: 24246 / 12 = 2020, and 24246 % 12 + 1 = 7.
    return index / 12;
}

int MonthIndexMonth(int index)
{
    return index % 12 + 1;
}

QDate MonthIndexToDate(int index)
{
    // Index 0 gives QDate(0, 1, 1), which Qt treats as invalid because it has no year 0.
    return QDate(MonthIndexYear(index), MonthIndexMonth(index), 1);
}

QString MonthIndexToText(int index, bool dashForm)
{
    const int year = MonthIndexYear(index);
    const int month = MonthIndexMonth(index);
    if (dashForm)
        return QString::asprintf("%4.4d-%2.2d", year, month);
    return QString::asprintf("%2.2d/%4.4d", month, year);
}

TAbrechZeitraum::TAbrechZeitraum()
{
    // ResetMonths replaces the in-class zeros of the month pair.
    ResetMonths();
    ResetDates();
}

void TAbrechZeitraum::ResetMonths()
{
    LowMonth = 36000;
    HighMonth = 0;
}

void TAbrechZeitraum::ResetDates()
{
    FromDate = QDateTime(QDate(2099, 1, 1), QTime(0, 0));
    ToDate = QDateTime(QDate(1970, 1, 1), QTime(0, 0));
}

void TAbrechZeitraum::AddMonth(int monthIndex)
{
    LowMonth = std::min(LowMonth, monthIndex);
    HighMonth = std::max(HighMonth, monthIndex);
}

QString TAbrechZeitraum::MonthText(int monthIndex) const
{
    return MonthIndexToText(monthIndex, false);
}
