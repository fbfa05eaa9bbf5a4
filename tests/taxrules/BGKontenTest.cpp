/*
 * Tests the table that collects booking lines. Built with 4, it stores each double amount as an
 * integer in ten-thousandths. With the second constructor argument true, it merges an amount into
 * a stored line with the same keys, and in these cases AddLine returns true only for such a merge.
 * GetSingleLine and the 1-based GetLine hand amounts back in hundredths, rounded half away from
 * zero. They fill in cleared values when there is no single line or no line at that index.
 */
#include "taxrules/BGKonten.h"

#include <gtest/gtest.h>

namespace {

// Adds an amount to the line with the given cost units; the other keys are fixed.
bool Add(TBGKonten& t, double amount, const QString& kost1 = QStringLiteral("0"), int vat = 190,
         const QString& account = QStringLiteral("8400"))
{
    // Only Kost1, Vat and Account vary, so two calls with equal arguments share every key.
    return t.AddLine({.LineText = QStringLiteral("Linie"), .TaxRateId = 3, .Account = account,
                      .ContraAccount = QStringLiteral("10000"), .Kost1 = kost1, .Kost2 = QStringLiteral("0"),
                      .DocField = QStringLiteral("RE-1"), .BookText = QStringLiteral("Text"), .Vat = vat},
                     amount);
}

} // namespace

TEST(BGKonten, ScalesAndHandsBackHundredthsRoundedHalfAwayFromZero)
{
    struct Case {
        double Amount;
        qint64 Stored;
        qint64 Hundredths;
    };
    // 2.675 shows why the amount is scaled first: as a double it lies just below 2.675, yet it
    // becomes 26750 and then 267.5 hundredths, which rounds to 268. 0.00005 keeps 1 ten-thousandth
    // but hands back 0 hundredths.
    const Case cases[] = {
        {12.345, 123450, 1235},
        {-12.345, -123450, -1235},
        {0.00005, 1, 0},
        {2.675, 26750, 268},
        {100.0, 1000000, 10000},
    };
    for (const Case& c : cases) {
        TBGKonten t(4, true);
        Add(t, c.Amount);
        ASSERT_EQ(t.Count, 1) << c.Amount;
        EXPECT_EQ(t.StoredLine(1).Amount, c.Stored) << c.Amount;
        TBGLine line;
        EXPECT_EQ(t.GetSingleLine(line), 1);
        EXPECT_EQ(line.Amount, c.Hundredths) << c.Amount;
    }
}

TEST(BGKonten, AmountRoundingToZeroAddsNoLine)
{
    TBGKonten t(4, true);
    // 0.00004 scales to 0 ten-thousandths, so no line is made and false comes back, as it does for
    // 0.0.
    EXPECT_FALSE(Add(t, 0.00004));
    EXPECT_FALSE(Add(t, 0.0));
    EXPECT_EQ(t.Count, 0);
}

TEST(BGKonten, CumulateMergesEqualLinesAndKeepsAZeroLine)
{
    TBGKonten t(4, true);
    // The first add makes a new line and returns false; the second merges into it and returns
    // true, and the resulting line of 0 stays in the table.
    EXPECT_FALSE(Add(t, 10.00));
    EXPECT_TRUE(Add(t, -10.00));
    ASSERT_EQ(t.Count, 1);
    TBGLine line;
    EXPECT_EQ(t.GetSingleLine(line), 1);
    EXPECT_EQ(line.Amount, 0);
    EXPECT_EQ(line.Account, QStringLiteral("8400"));
}

TEST(BGKonten, WithoutCumulateEveryAmountGetsItsOwnLine)
{
    TBGKonten t(4, false);
    Add(t, 10.00);
    Add(t, 10.00);
    EXPECT_EQ(t.Count, 2);
}

TEST(BGKonten, DifferentKeysGiveDifferentLines)
{
    TBGKonten t(4, true);
    Add(t, 1.0);
    // A different Vat or Account is a different key, so each of these adds starts its own line.
    Add(t, 1.0, QStringLiteral("0"), 70);
    Add(t, 1.0, QStringLiteral("0"), 190, QStringLiteral("8300"));
    EXPECT_EQ(t.Count, 3);
}

TEST(BGKonten, CostUnitsAreStoredAndComparedTrimmed)
{
    TBGKonten t(4, true);
    Add(t, 1.0, QStringLiteral(" 100"));
    EXPECT_EQ(t.StoredLine(1).Kost1, QStringLiteral("100"));
    // Both forms of the same cost unit go into the stored line.
    EXPECT_TRUE(Add(t, 2.0, QStringLiteral(" 100")));
    EXPECT_TRUE(Add(t, 3.0, QStringLiteral("100 ")));
    EXPECT_TRUE(Add(t, 4.0, QStringLiteral("100")));
    ASSERT_EQ(t.Count, 1);
    // 1 + 2 + 3 + 4 = 10, which in ten-thousandths is 100000.
    EXPECT_EQ(t.StoredLine(1).Amount, 100000);
}

TEST(BGKonten, NoAmountIsDroppedBeyondFiveThousandLines)
{
    TBGKonten t(2, true);
    qint64 expected = 0;
    // Each i is a new cost unit, so the table has to grow past InitialCapacity lines; each 1.0
    // comes back as 100 hundredths.
    for (int i = 0; i < TBGKonten::InitialCapacity + 10; ++i) {
        Add(t, 1.0, QString::number(i));
        expected += 100;
    }
    ASSERT_EQ(t.Count, TBGKonten::InitialCapacity + 10);
    // Merging into a line beyond the first 5000 still works.
    EXPECT_TRUE(Add(t, 1.0, QString::number(TBGKonten::InitialCapacity + 5)));
    expected += 100;
    qint64 sum = 0;
    TBGLine line;
    for (int n = 1; n <= t.Count; ++n) {
        t.GetLine(n, line);
        sum += line.Amount;
    }
    EXPECT_EQ(sum, expected);
}

TEST(BGKonten, GetSingleLineWithSeveralLinesGivesTheCount)
{
    TBGKonten t(4, true);
    Add(t, 1.0);
    Add(t, 2.0, QStringLiteral("7"));
    TBGLine line;
    // With two lines, GetSingleLine returns the count and gives a cleared line: amount 0, Kost1
    // "0", TaxRateId -1 and an empty account.
    EXPECT_EQ(t.GetSingleLine(line), 2);
    EXPECT_EQ(line.Amount, 0);
    EXPECT_EQ(line.Kost1, QStringLiteral("0"));
    EXPECT_EQ(line.TaxRateId, -1);
    EXPECT_TRUE(line.Account.isEmpty());

    // GetLine returns 0 for a line it finds and fills every field; the 2.0 comes back as 200.
    EXPECT_EQ(t.GetLine(2, line), 0);
    EXPECT_EQ(line.Kost1, QStringLiteral("7"));
    EXPECT_EQ(line.Amount, 200);
    EXPECT_EQ(line.Vat, 190);
    EXPECT_EQ(line.TaxRateId, 3);
    EXPECT_EQ(line.LineText, QStringLiteral("Linie"));
}

TEST(BGKonten, GetLineOutsideTheTableGivesClearedValues)
{
    TBGKonten t(4, true);
    Add(t, 1.0);
    TBGLine line;
    // Index 2 is past Count and index 0 is below the first index, and both give cleared values.
    t.GetLine(2, line);
    EXPECT_EQ(line.Amount, 0);
    EXPECT_TRUE(line.Account.isEmpty());
    t.GetLine(0, line);
    EXPECT_TRUE(line.Account.isEmpty());
}

TEST(BGKonten, ClearEmptiesTheTable)
{
    TBGKonten t(4, true);
    Add(t, 1.0);
    // After Clear, the next add starts a fresh single line, with 5.0 giving 500.
    t.Clear();
    EXPECT_EQ(t.Count, 0);
    Add(t, 5.0);
    TBGLine line;
    EXPECT_EQ(t.GetSingleLine(line), 1);
    EXPECT_EQ(line.Amount, 500);
}

TEST(BGKonten, ScaledAmountsGoInUnchanged)
{
    TBGKonten t(4, true);
    // AddLineScaled takes the amount already in ten-thousandths, so 123455 is stored as given and
    // only the hand-back rounds it.
    t.AddLineScaled({.Amount = 123455, .TaxRateId = 1, .Account = QStringLiteral("8400"), .Kost1 = QStringLiteral("0"),
                     .Kost2 = QStringLiteral("0"), .Vat = 190});
    TBGLine line;
    t.GetSingleLine(line);
    EXPECT_EQ(line.Amount, 1235); // 12,3455 -> 12,35
}
