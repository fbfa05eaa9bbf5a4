/*
 * Checks the dataset sorting of a memory table over date, text, float, amount and integer fields,
 * the swap of two records, the sort key text of each field type, the token functions and the
 * locale-free float formatting. The Sorting fixture builds a five-field table, Add appends and
 * posts one row, and Numbers reads the Nr column in record order, so each sort is judged by the
 * order of Nr values it leaves.
 */
#include "base/SortAndText.h"
#include "base/MemTable.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

struct Sorting : ::testing::Test {
    TMemTable t{"TASort"};
    void SetUp() override
    {
        t.AddField("Datum", TFieldType::Date);
        t.AddField("Name", TFieldType::String, 30);
        t.AddField("Betrag", TFieldType::Float);
        t.AddField("Summe", TFieldType::Amount, 2);
        t.AddField("Nr", TFieldType::Integer);
        t.CreateTable();
        // After each post the hook sets Tag to 1 unless Tag is -1; a test resets Tag to 0 before
        // sorting, so a 1 afterwards shows the sort posted the rows it moved.
        t.OnAfterPost = [](TMemTable& table) {
            if (table.Tag() != -1)
                table.SetTag(1);
        };
    }
    void Add(const QString& date, const QString& name, const QString& amount, int nr)
    {
        t.Append();
        t.FieldByName("Datum").SetAsString(date);
        t.FieldByName("Name").SetAsString(name);
        t.FieldByName("Betrag").SetAsString(amount);
        t.FieldByName("Summe").SetAsString(amount);
        t.FieldByName("Nr").SetAsInteger(nr);
        t.Post();
    }
    QList<int> Numbers()
    {
        QList<int> nrs;
        for (int i = 0; i < t.RecordCount(); ++i)
            nrs << int(t.RecordAt(i).AsLargeInt("Nr"));
        return nrs;
    }
};

} // namespace

TEST_F(Sorting, ByDateThenNameComparesDatesAsDates)
{
    Add("15.01.2023", "Meier", "1", 1);
    Add("01.02.2023", "Anton", "1", 2);
    Add("15.01.2023", "Adler", "1", 3);
    Add("", "Zuletzt", "1", 4);
    Add("01.02.2022", "Berta", "1", 5);
    t.SetTag(0);
    // Fields are joined by ';' and the range is inclusive. The empty date sorts first, then
    // 01.02.2022, then both 15.01.2023 rows with Adler before Meier from the second field, then
    // 01.02.2023; compared as text, 01.02.2023 would come before 15.01.2023.
    SortDatasetAscending(t, "Datum;Name", 0, t.RecordCount() - 1);
    EXPECT_EQ(Numbers(), QList<int>({4, 5, 3, 1, 2})); // an empty date first
    EXPECT_EQ(t.Tag(), 1);                               // moved rows count as posted
    SortDatasetDescending(t, "Datum;Name", 0, t.RecordCount() - 1);
    EXPECT_EQ(Numbers(), QList<int>({2, 1, 3, 5, 4}));
    // Names are compared byte-wise: capitals before small letters.
    t.First();
    // After the descending sort the first row is Anton (Nr 2); written in small letters it sorts
    // behind every capitalised name.
    t.FieldByName("Name").SetAsString("anton");
    t.Post();
    SortDatasetAscending(t, "Name", 0, t.RecordCount() - 1);
    EXPECT_EQ(t.RecordAt(t.RecordCount() - 1).AsString("Name"), "anton");
}

TEST_F(Sorting, NegativeAmountsSortBeforePositiveOnes)
{
    Add("", "", "5", 1);
    Add("", "", "-2", 2);
    Add("", "", "0,5", 3);
    Add("", "", "-10", 4);
    Add("", "", "-2,5", 5);
    for (const char* field : {"Betrag", "Summe"}) {
        // The amounts use a decimal comma: -10, -2,5, -2, 0,5, 5 gives Nr 4, 5, 2, 3, 1 for both
        // the float and the amount field.
        SortDatasetAscending(t, field, 0, 4);
        EXPECT_EQ(Numbers(), QList<int>({4, 5, 2, 3, 1})) << field;
        SortDatasetDescending(t, field, 0, 4);
        EXPECT_EQ(Numbers(), QList<int>({1, 3, 2, 5, 4})) << field;
    }
    SortDatasetAscending(t, "Nr", 0, 4);
    EXPECT_EQ(Numbers(), QList<int>({1, 2, 3, 4, 5}));
}

TEST_F(Sorting, OnlyTheGivenRangeMovesAndSwapRecords)
{
    for (int nr : {5, 4, 3, 2, 1})
        Add("", "", "0", nr);
    // Only positions 1 to 3 (Nr 4, 3, 2) are sorted; the rows at 0 and 4 keep their places.
    SortDatasetAscending(t, "Nr", 1, 3);
    EXPECT_EQ(Numbers(), QList<int>({5, 2, 3, 4, 1}));
    SortDatasetAscending(t, "Nr", 3, 3); // one row: nothing to do
    // An unknown field name leaves the order as it is.
    SortDatasetAscending(t, "Gibtsnicht", 0, 4);
    EXPECT_EQ(Numbers(), QList<int>({5, 2, 3, 4, 1}));
    SwapRecords(t, 0, 4);
    EXPECT_EQ(Numbers(), QList<int>({1, 2, 3, 4, 5}));
    SwapRecords(t, 3, 1);
    EXPECT_EQ(Numbers(), QList<int>({1, 4, 3, 2, 5}));
}

TEST_F(Sorting, LargeSortedInput)
{
    // Tag -1 keeps the post hook from changing it. The rows go in already ordered by name and Nr,
    // then are sorted descending twice, the second time on input already in that order.
    t.SetTag(-1);
    for (int i = 0; i < 20000; ++i)
        Add("", QString::asprintf("N%05d", i), "0", i);
    SortDatasetAscending(t, "Name", 0, t.RecordCount() - 1);
    SortDatasetDescending(t, "Nr", 0, t.RecordCount() - 1);
    SortDatasetDescending(t, "Nr", 0, t.RecordCount() - 1);
    const QList<int> nrs = Numbers();
    ASSERT_EQ(nrs.size(), 20000);
    EXPECT_EQ(nrs.first(), 19999);
    EXPECT_TRUE(std::is_sorted(nrs.rbegin(), nrs.rend()));
}

TEST_F(Sorting, SortKeyText)
{
    TMemTable k("K");
    k.AddField("S", TFieldType::SmallInt);
    k.AddField("I", TFieldType::Integer);
    k.AddField("F", TFieldType::Float);
    k.AddField("T", TFieldType::String);
    k.AddField("D", TFieldType::Date);
    k.CreateTable();
    k.Append();
    k.FieldByName("S").SetAsInteger(42);
    k.FieldByName("I").SetAsInteger(-7);
    k.FieldByName("F").SetAsFloat(12.345);
    k.FieldByName("T").SetAsString("abc");
    k.FieldByName("D").SetAsDate(QDate(2023, 2, 28));
    k.Post();
    // Keys are padded to fixed widths: a small integer to five digits, an integer to a sign and
    // ten digits, a float to thirteen characters with a comma and two decimals, so 12.345 becomes
    // 12,35.
    EXPECT_EQ(SortKeyText(k, "S"), "00042");
    EXPECT_EQ(SortKeyText(k, "I"), "-0000000007");
    EXPECT_EQ(SortKeyText(k, "F"), "0000000012,35");
    EXPECT_EQ(SortKeyText(k, "T"), "abc");
    EXPECT_EQ(SortKeyText(k, "D"), "28.02.2023");
}

TEST(TextFunctions, Tokens)
{
    struct Case {
        QString text;
        QString sep;
        int count;
        QStringList parts;
    };
    // A trailing separator adds an empty last token, empty text has none, and an empty separator
    // still splits "x,y" at the comma; tokens count from 1, so 0 and count+1 give empty text.
    const Case cases[] = {
        {"a;b;", ";", 3, {"a", "b", ""}},
        {"", ";", 0, {}},
        {"abc", ";", 1, {"abc"}},
        {"x,y", "", 2, {"x", "y"}},
        {"1::2::3", "::", 3, {"1", "2", "3"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TokenCount(c.text, c.sep), c.count) << c.text.toStdString();
        for (int n = 1; n <= c.parts.size(); ++n)
            EXPECT_EQ(GetToken(c.text, c.sep, n), c.parts[n - 1]) << c.text.toStdString() << " " << n;
        EXPECT_EQ(GetToken(c.text, c.sep, 0), "");
        EXPECT_EQ(GetToken(c.text, c.sep, c.count + 1), "");
    }
}

TEST(TextFunctions, FormatFloatDotIgnoresTheLocale)
{
    // The default locale is saved first and set back at the end, so later tests do not run with
    // German number formats.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatFloatDot(1234.5, 2), "1234.50");
    EXPECT_EQ(FormatFloatDot(-0.5, 1), "-0.5");
    EXPECT_EQ(FormatFloatDot(1234567.891, 2), "1234567.89");
    EXPECT_EQ(FormatFloatDot(19.0, 0), "19");
    // Neither the German decimal comma nor digit grouping appears, and 2.675 at two decimals comes
    // out as 2.68.
    EXPECT_EQ(FormatFloatDot(2.675, 2), "2.68");
    QLocale::setDefault(previous);
}
