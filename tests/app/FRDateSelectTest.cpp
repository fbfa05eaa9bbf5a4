#include "app/FRDateSelect.h"
#include "settings/base/AppEnv.h"
#include "tests/support/FindChild.h"

#include <QDateEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
struct TArrowCase {
    const char* Name;
    int Mode;
    QDate From, To;
    bool Up;
    QDate ExpFrom, ExpTo;
};
}

TEST(PeriodFrame, ArrowsMoveWholeMonthsOrYears)
{
    TAppEnv::SetNow(QDateTime(QDate(2024, 3, 18), QTime(10, 0)));
    const TArrowCase cases[] = {
        {"back into a leap February", 1, {2024, 3, 15}, {2024, 3, 20}, false, {2024, 2, 1}, {2024, 2, 29}},
        {"back into a common February", 1, {2023, 3, 15}, {2023, 3, 20}, false, {2023, 2, 1}, {2023, 2, 28}},
        {"back from January", 1, {2024, 1, 10}, {2024, 1, 31}, false, {2023, 12, 1}, {2023, 12, 31}},
        {"forward from December", 1, {2023, 12, 5}, {2023, 12, 31}, true, {2024, 1, 1}, {2024, 1, 31}},
        {"mode 0 first click gives a whole month", 0, {2024, 3, 1}, {2024, 3, 18}, true, {2024, 4, 1}, {2024, 4, 30}},
        {"year mode back", 2, {2024, 1, 1}, {2024, 12, 31}, false, {2023, 1, 1}, {2023, 12, 31}},
        {"year mode forward", 2, {2024, 6, 1}, {2024, 12, 31}, true, {2025, 1, 1}, {2025, 12, 31}},
    };
    for (const TArrowCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFRDateSelect frame;
        frame.Init(QString(), c.From.year(), c.From.month(), c.Mode);
        frame.SetToDate(c.To);
        frame.SetFromDate(c.From);
        QTest::mouseClick(c.Up ? Child<QToolButton>(frame, "SBOneMonthUp") : Child<QToolButton>(frame, "SBOneMonthDown"), Qt::LeftButton);
        EXPECT_EQ(frame.FromDate(), c.ExpFrom);
        EXPECT_EQ(frame.ToDate(), c.ExpTo);
    }
    TAppEnv::Reset();
}

TEST(PeriodFrame, InitByModeAndCaption)
{
    TAppEnv::SetNow(QDateTime(QDate(2024, 3, 18), QTime(10, 0)));
    TFRDateSelect frame;
    EXPECT_EQ(frame.Caption(), "VK-Beleg auslesen");
    frame.Init(QString(), 2024, 2, 1);
    EXPECT_EQ(frame.FromDate(), QDate(2024, 2, 1));
    EXPECT_EQ(frame.ToDate(), QDate(2024, 2, 29));
    EXPECT_EQ(Child<QToolButton>(frame, "SBOneMonthDown")->toolTip(), "einen Monat zurück");

    frame.Init(QStringLiteral("OSS Quartal"), 2024, 3, 0);
    EXPECT_EQ(frame.Caption(), "OSS Quartal");
    EXPECT_EQ(frame.ToDate(), QDate(2024, 3, 18));

    frame.Init(QString(), 2022, 1, 2);
    EXPECT_EQ(frame.Caption(), "OSS Quartal");
    EXPECT_EQ(frame.FromDate(), QDate(2022, 1, 1));
    EXPECT_EQ(frame.ToDate(), QDate(2022, 12, 31));
    EXPECT_EQ(Child<QToolButton>(frame, "SBOneMonthUp")->toolTip(), "ein Jahr vor");
    EXPECT_EQ(Child<QToolButton>(frame, "SBOneMonthDown")->toolTip(), "ein Jahr zurück");
    TAppEnv::Reset();
}

TEST(PeriodFrame, FromDateChangeAndStrips)
{
    TFRDateSelect frame;
    frame.Init(QString(), 2024, 6, 1);
    frame.SetToDate(QDate(2024, 6, 5));
    frame.SetFromDate(QDate(2024, 6, 10));
    EXPECT_EQ(frame.ToDate(), QDate(2024, 6, 30)) << "a to date before the new from date moves to the month's end";

    frame.SetToDate(QDate(2024, 7, 20));
    frame.SetFromDate(QDate(2024, 6, 10));
    EXPECT_EQ(frame.ToDate(), QDate(2024, 7, 20)) << "a later to date stays";

    QTest::mouseDClick(Child<TDoubleClickStrip>(frame, "PSameDay"), Qt::LeftButton);
    EXPECT_EQ(frame.ToDate(), QDate(2024, 6, 10));
    QTest::mouseDClick(Child<TDoubleClickStrip>(frame, "PSameMonth"), Qt::LeftButton);
    EXPECT_EQ(frame.ToDate(), QDate(2024, 6, 30));
}
