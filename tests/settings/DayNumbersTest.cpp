/*
 * Tests the conversions between moments and day numbers in two scales: date values, which count
 * days from 30 December 1899 with the time of day as a fraction, and Julian days as the
 * configuration database stores them. Each test pins fixed values, then checks that the
 * conversions undo each other. One test compares results with SQLite's julianday() and date() on
 * an in-memory connection. The last feeds StoredDateToDate every form a stored date column may
 * take.
 */
#include "base/DayNumbers.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <cmath>
#include <gtest/gtest.h>

// 1900-03-01 gives 61: 1 January is day 2, January adds 31 and February 28. Noon adds 0.5, so
// 2020-07-01 12:00 is 44013.5.
TEST(DayNumbers, DateValuesCountFrom30December1899)
{
    struct Case { QDateTime moment; double days; };
    const Case cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0},
        {QDateTime(QDate(1899, 12, 31), QTime(0, 0)), 1},
        {QDateTime(QDate(1900, 1, 1), QTime(0, 0)), 2},
        {QDateTime(QDate(1900, 3, 1), QTime(0, 0)), 61},  // 1900 has no 29 February
        {QDateTime(QDate(2020, 7, 1), QTime(12, 0)), 44013.5},
        {QDateTime(QDate(2020, 7, 1), QTime(18, 0)), 44013.75},
        // Before the epoch the fraction still counts forward from midnight.
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
        {QDateTime(QDate(1899, 12, 28), QTime(0, 0)), -2},
    };
    for (const Case& c : cases) {
        // Each case is checked in both directions, so the two conversions must be exact inverses
        // for these values.
        EXPECT_DOUBLE_EQ(DateTimeToDays(c.moment), c.days) << c.days;
        EXPECT_EQ(DaysToDateTime(c.days), c.moment) << c.days;
    }
    EXPECT_EQ(DateToDays(QDate(1899, 12, 30)), 0);
    EXPECT_EQ(DateToDays(QDate(1900, 1, 1)), 2);
    EXPECT_EQ(DateToDays(QDate(2020, 7, 1)), 44013);
    EXPECT_EQ(DaysToDate(44013), QDate(2020, 7, 1));
    EXPECT_EQ(DaysToDate(-2), QDate(1899, 12, 28));
}

TEST(DayNumbers, RoundTripToTheMillisecond)
{
    // The dates reach year 1, year 9999, a leap day and days before the epoch. The times include
    // the first and the last millisecond of a day.
    const QDate dates[] = {QDate(1899, 12, 30), QDate(1950, 6, 15), QDate(2020, 2, 29), QDate(2099, 12, 31),
                           QDate(1899, 1, 1), QDate(1, 1, 1), QDate(9999, 12, 31)};
    const QTime times[] = {QTime(0, 0), QTime(0, 0, 0, 1), QTime(12, 0), QTime(13, 37, 42, 123),
                           QTime(23, 59, 59, 999)};
    for (const QDate& d : dates) {
        EXPECT_EQ(DaysToDate(DateToDays(d)), d) << d.toString().toStdString();
        EXPECT_EQ(JulianDayToDate(DateToJulianDay(d)), d) << d.toString().toStdString();
        for (const QTime& t : times) {
            const QDateTime moment(d, t);
            EXPECT_EQ(DaysToDateTime(DateTimeToDays(moment)), moment) << moment.toString().toStdString();
            EXPECT_EQ(JulianDayToDateTime(DateTimeToJulianDay(moment)), moment)
                << moment.toString().toStdString();
        }
    }
    // A value a hair below the next midnight belongs to the next day, not to 23:59:59.999.
    EXPECT_EQ(DaysToDateTime(44013.9999999999), QDateTime(QDate(2020, 7, 2), QTime(0, 0)));
    // A NaN or a far out-of-range value must yield an invalid QDateTime rather than some clamped
    // date.
    EXPECT_FALSE(DaysToDateTime(std::nan("")).isValid());
    EXPECT_FALSE(DaysToDateTime(1e12).isValid());
}

TEST(DayNumbers, JulianDaysAsTheConfigurationDatabaseStoresThem)
{
    // A Julian day begins at noon, so a midnight ends in .5.
    EXPECT_DOUBLE_EQ(DateToJulianDay(QDate(2020, 7, 1)), 2459031.5);
    EXPECT_DOUBLE_EQ(DateToJulianDay(QDate(2023, 1, 1)), 2459945.5);
    EXPECT_DOUBLE_EQ(DateTimeToJulianDay(QDateTime(QDate(2023, 1, 1), QTime(12, 0))), 2459946.0);
    EXPECT_EQ(JulianDayToDate(2459031.5), QDate(2020, 7, 1));
    // The value is 0.9 day past that midnight, which is still 1 July.
    EXPECT_EQ(JulianDayToDate(2459032.4), QDate(2020, 7, 1));  // 2020-07-01 21:36
    EXPECT_EQ(JulianDayToDate(2459032.5), QDate(2020, 7, 2));
    // Small values are date values (days since 30.12.1899).
    EXPECT_EQ(JulianDayToDate(44013), QDate(2020, 7, 1));
    // The value is still read as a date value, so the switch to reading Julian days lies above
    // 1721059.5.
    EXPECT_EQ(JulianDayToDate(1721059.5), DaysToDate(1721059));

    // SQLite's julianday() agrees, in both directions.
    {
        // A named connection leaves the default connection alone. The inner block destroys db and
        // q before removeDatabase runs, since removing a connection still in use is not allowed.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "daynumbers");
        db.setDatabaseName(":memory:");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("select julianday('2023-01-01'), julianday('2020-07-01 18:00:00'), "
                           "date(2459031.5)"));
        ASSERT_TRUE(q.next());
        EXPECT_DOUBLE_EQ(q.value(0).toDouble(), DateToJulianDay(QDate(2023, 1, 1)));
        EXPECT_DOUBLE_EQ(q.value(1).toDouble(), DateTimeToJulianDay(QDateTime(QDate(2020, 7, 1), QTime(18, 0))));
        EXPECT_EQ(q.value(2).toString(), "2020-07-01");
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("daynumbers");
}

TEST(DayNumbers, StoredDateColumnsInEveryForm)
{
    struct Case { QVariant stored; QDate expected; };
    // Julian days, date values, ISO text and QDate all give the date. Null values, other
    // notations, impossible dates and empty text all give a null QDate.
    const Case cases[] = {
        {QVariant(2459031.5), QDate(2020, 7, 1)},
        {QVariant(44013.0), QDate(2020, 7, 1)},
        {QVariant(qint64(44013)), QDate(2020, 7, 1)},
        {QVariant(QStringLiteral("2021-12-31")), QDate(2021, 12, 31)},
        {QVariant(QStringLiteral("2021-12-31 00:00:00")), QDate(2021, 12, 31)},
        {QVariant(QStringLiteral("2459031.5")), QDate(2020, 7, 1)},
        {QVariant(QDate(2022, 3, 4)), QDate(2022, 3, 4)},
        {QVariant(), QDate()},
        {QVariant(QMetaType(QMetaType::Double)), QDate()},  // NULL
        {QVariant(QStringLiteral("31.12.2021")), QDate()},
        {QVariant(QStringLiteral("2021-02-30")), QDate()},
        {QVariant(QStringLiteral("")), QDate()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoredDateToDate(c.stored), c.expected) << c.stored.toString().toStdString();
}
