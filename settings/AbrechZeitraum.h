#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>

// Calendar helpers shared by the whole program and the accounting period of a run.
//
// A month index is one integer per calendar month: year * 12 + month - 1
// (January 2020 = 24240). Periods, monthly exchange rates, export file names and
// the service-date checks all compare months by their index.

// Gregorian rule: divisible by 4, except centuries not divisible by 400.
bool IsLeapYear(int year);

// Number of days of a month (month 1..12); February has 29 days in a leap year.
// A month outside 1..12 is a caller's mistake; it gives 0 instead of a crash.
int DaysInMonth(int year, int month);

// year * 12 + month - 1 of the date; the time of day does not matter.
// An invalid date gives 0, the index that means "no period".
int MonthIndex(const QDate& date);
int MonthIndex(const QDateTime& dateTime);

// Year and month of a month index (index div 12, index mod 12 + 1).
int MonthIndexYear(int index);
int MonthIndexMonth(int index);
// The first day of the month of an index.
QDate MonthIndexToDate(int index);

// DashForm: "2020-07" (year-month, used in file names); otherwise "07/2020".
QString MonthIndexToText(int index, bool dashForm);

// The accounting period of an export batch: the lowest and the highest month index
// of the documents a read stored. The read counts its months in its own result and
// hands them on as one of these (TSalesReadResult::Months); the DATEV writers walk
// the month pair and the main window shows it. The date pair is independent of the
// month pair: it keeps its reset values unless the owner sets it.
class TAbrechZeitraum
{
public:
    TAbrechZeitraum();

    // Lowest 36000, highest 0, so that the first month added sets both.
    void ResetMonths();
    // From 01.01.2099, to 01.01.1970.
    void ResetDates();
    // Widens the month pair so that it holds the index.
    void AddMonth(int monthIndex);
    // "%2.2d/%4.4d" of month and year ("07/2020").
    QString MonthText(int monthIndex) const;

    QDateTime FromDate;
    QDateTime ToDate;
    int LowMonth = 0;
    int HighMonth = 0;
};
