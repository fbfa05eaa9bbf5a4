#pragma once
#include <QDate>
#include <QDateTime>
#include <QVariant>

// Two kinds of day numbers meet in this program:
//
// 1. Date values as the Windows versions kept them ("TDateTime"): days since
//    30.12.1899 00:00 as a double, the time of day as the fraction (30.12.1899 is
//    0, 01.01.1900 is 2, 01.07.2020 12:00 is 44013.5). Dates before 30.12.1899 are
//    negative; the fraction then still counts forward from
//    midnight: -1.25 is 29.12.1899 06:00. Such values are stored in settings and
//    as whole day numbers in integer columns of the configuration database.
//
// 2. Julian day numbers, as the date columns of the configuration database hold
//    them: the astronomical Julian day that SQLite's julianday() gives, which
//    starts at noon, so midnight is x.5: 2023-01-01 00:00 is 2459945.5 and
//    2020-07-01 is 2459031.5. It is the date value plus 2415018.5.
//    (QDate::toJulianDay() counts whole days from noon: 2459946 for 2023-01-01.
//    That is not the stored value and is not used for storage.)
//
// Times are wall-clock times; a QDateTime made here is in local time.

// Julian day of 30.12.1899 00:00, the difference between both day numbers.
constexpr double JulianDayOffset = 2415018.5;
// Values above this (the Julian day of 01.01.0000) are Julian days when a stored
// date is read, smaller ones are date values.
constexpr double JulianDayThreshold = 1721059.5;

// ---- date values (days since 30.12.1899) ------------------------------------

// An invalid QDateTime gives 0.
double DateTimeToDays(const QDateTime& dateTime);
// Rounds to the millisecond; outside 01.01.0001 .. 31.12.9999, or for NaN, the
// result is an invalid QDateTime.
QDateTime DaysToDateTime(double days);
// Whole days since 30.12.1899; an invalid date gives 0.
int DateToDays(const QDate& date);
QDate DaysToDate(int days);

// ---- Julian day numbers of the configuration database --------------------------

// The stored value of a date (midnight): 2020-07-01 -> 2459031.5.
// An invalid date gives 0; store NULL for a missing date.
double DateToJulianDay(const QDate& date);
double DateTimeToJulianDay(const QDateTime& dateTime);

// A stored number back to a date, the way the date columns are read: above
// JulianDayThreshold a Julian day, otherwise a date value (days since 30.12.1899).
// NaN or a value out of range gives an invalid date.
QDate JulianDayToDate(double value);
QDateTime JulianDayToDateTime(double value);

// A stored date column as the database returns it: a number (as above), an ISO
// text "YYYY-MM-DD" (optionally followed by a time), or NULL (invalid date).
QDate StoredDateToDate(const QVariant& value);
