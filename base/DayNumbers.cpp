/*
 * Converts between date values (days since 30.12.1899) and the Julian day numbers of the
 * configuration database, and reads stored date columns. Compose turns whole days plus
 * milliseconds into a QDateTime. Negative values are read two ways: date values take the fraction
 * as time after midnight (DaysToDateTime), while Julian days minus the offset count straight on
 * (LinearDaysToDateTime).
 */
#include "base/DayNumbers.h"

#include <cmath>

namespace {

constexpr qint64 kMsecsPerDay = 86400000;
// Range of date values: 01.01.0001 .. 31.12.9999.
constexpr double kMinDays = -693593;
constexpr double kMaxDays = 2958466;

QDate Epoch()
{
    return QDate(1899, 12, 30);
}

// Whole day number plus milliseconds into the day (may be a full day after rounding).
QDateTime Compose(qint64 wholeDays, qint64 msecs)
{
    QDate date = Epoch().addDays(wholeDays);
    // Rounding can reach a full day: 0.9999999999 gives llround 86400000 ms, so the result becomes
    // the next day at 00:00.
    if (msecs >= kMsecsPerDay) {
        date = date.addDays(1);
        msecs -= kMsecsPerDay;
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

// Days since 30.12.1899 counted straight on (no special rule for negative values),
// as a Julian day minus the offset is.
QDateTime LinearDaysToDateTime(double days)
{
    if (!std::isfinite(days) || std::floor(days) < kMinDays || days >= kMaxDays)
        return QDateTime();
    const double whole = std::floor(days);
    // floor keeps the count linear: Julian day 2415018.0 minus the offset is -0.5, giving day -1
    // plus 0.5, so 29.12.1899 12:00.
    return Compose(qint64(whole), std::llround((days - whole) * kMsecsPerDay));
}

double LinearDays(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return 0;
    return DateToDays(dateTime.date()) + double(dateTime.time().msecsSinceStartOfDay()) / kMsecsPerDay;
}

}  // namespace

int DateToDays(const QDate& date)
{
    if (!date.isValid())
        return 0;
    return int(date.toJulianDay() - Epoch().toJulianDay());
}

QDate DaysToDate(int days)
{
    return Epoch().addDays(days);
}

double DateTimeToDays(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return 0;
    const int days = DateToDays(dateTime.date());
    const double fraction = double(dateTime.time().msecsSinceStartOfDay()) / kMsecsPerDay;
    // A negative day keeps the forward-counting fraction by subtracting it: 29.12.1899 06:00 gives
    // -1 - 0.25 = -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime DaysToDateTime(double days)
{
    if (!std::isfinite(days) || std::trunc(days) < kMinDays || days >= kMaxDays)
        return QDateTime();
    const double whole = std::trunc(days);
    // trunc and fabs undo the encoding above: -1.25 gives day -1 and fraction 0.25, so 06:00.
    return Compose(qint64(whole), std::llround(std::fabs(days - whole) * kMsecsPerDay));
}

double DateToJulianDay(const QDate& date)
{
    if (!date.isValid())
        return 0;
    return DateToDays(date) + JulianDayOffset;
}

double DateTimeToJulianDay(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return 0;
    // Uses the linear count, not DateTimeToDays, because Julian days carry no special rule for
    // negative values.
    return LinearDays(dateTime) + JulianDayOffset;
}

QDateTime JulianDayToDateTime(double value)
{
    if (std::isnan(value))
        return QDateTime();
    if (value > JulianDayThreshold)
        return LinearDaysToDateTime(value - JulianDayOffset);
    return DaysToDateTime(value);
}

QDate JulianDayToDate(double value)
{
    return JulianDayToDateTime(value).date();
}

QDate StoredDateToDate(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QDate();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QDateTime:
        return value.toDateTime().date();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString text = value.toString().trimmed();
        bool isNumber = false;
        // A numeric text such as "2459945.5" is read like a stored number.
        const double number = text.toDouble(&isNumber);
        if (isNumber)
            return JulianDayToDate(number);
        // Ten characters exactly, or a space or "T" after them, as in "2023-01-01 12:00"; anything
        // else gives an invalid date.
        if (text.size() < 10 || (text.size() > 10 && text[10] != QLatin1Char(' ') && text[10] != QLatin1Char('T')))
            return QDate();
        return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    }
    default: {
        bool isNumber = false;
        const double number = value.toDouble(&isNumber);
        return isNumber ? JulianDayToDate(number) : QDate();
    }
    }
}
