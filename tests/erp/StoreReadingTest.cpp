#include "erp/store/StoreReading.h"
#include "support/MemoryDatabaseTest.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// SetUp runs before each test, so every test starts from the same three TORDER rows. R1 and R3
// share month 24289, and R2 has 24290.
class StoreReadingTest : public TMemoryDatabaseTest
{
protected:
    void SetUp() override
    {
        TMemoryDatabaseTest::SetUp();
        Exec("CREATE TABLE \"TORDER\" (\"OID\" TEXT, \"ABRZEITR\" INTEGER, \"KURS\" REAL, \"FIRMA\" TEXT, \"BILD\" BLOB)");
        // The rows mix non-ASCII text, an empty string, NULLs, a two-byte blob, a large negative
        // real and, in R3, text in the BLOB column.
        Exec("INSERT INTO \"TORDER\" VALUES ('R1', 24289, 1.5, 'Müßig & Łódź', x'00ff')");
        Exec("INSERT INTO \"TORDER\" VALUES ('R2', 24290, NULL, '', NULL)");
        Exec("INSERT INTO \"TORDER\" VALUES ('R3', 24289, -1e20, NULL, 'Text')");
    }
};

// The cursor reads the store itself; every column must come out as the store's
// query would give it.
TEST_F(StoreReadingTest, CursorValuesAreThoseOfTheStoresQuery)
{
    // rowid comes first so that column 0 can be checked with AtDocument.
    const QString sql = QStringLiteral("SELECT rowid, OID, ABRZEITR, KURS, FIRMA, BILD FROM TORDER ORDER BY rowid");
    QSqlQuery q(m_db);
    ASSERT_TRUE(q.exec(sql));
    TDetailCursor cursor(m_db);
    ASSERT_TRUE(cursor.Exec(sql)) << qPrintable(cursor.Error());
    int rows = 0;
    for (; cursor.Valid(); cursor.Next(), ++rows) {
        ASSERT_TRUE(q.next());
        EXPECT_TRUE(cursor.AtDocument(q.value(0).toLongLong()));
        for (int i = 0; i < q.record().count(); ++i) {
            // Each cell is compared four ways (null, string, double and bytes), so the blob
            // x'00ff' must also match byte for byte.
            EXPECT_EQ(cursor.Value(i).isNull(), q.value(i).isNull()) << rows << "/" << i;
            EXPECT_EQ(cursor.Value(i).toString(), q.value(i).toString()) << rows << "/" << i;
            EXPECT_EQ(cursor.Value(i).toDouble(), q.value(i).toDouble()) << rows << "/" << i;
            EXPECT_EQ(cursor.Value(i).toByteArray(), q.value(i).toByteArray()) << rows << "/" << i;
            EXPECT_EQ(cursor.Text(i), q.value(i).toString()) << rows << "/" << i;
        }
    }
    EXPECT_EQ(rows, 3);
    EXPECT_FALSE(q.next());
    // The loop has moved the cursor past its last row, so even rowid 3, the last one read, is not
    // reported as current.
    EXPECT_FALSE(cursor.AtDocument(3));
}

// The typed reads give what the writers made of the store's query values:
// toLongLong, toDouble, StoredBool and StoredDate, whatever a column holds.
TEST_F(StoreReadingTest, TypedValuesAreThoseOfTheStoresQueryConverted)
{
    Exec("CREATE TABLE \"TODD\" (\"V\")");
    // The 25 values mix integers, reals, numeric-looking and boolean-looking text, valid and
    // invalid dates, a blob, and text with quotes, emoji and CRLF.
    for (const char* value : {"NULL", "0", "1", "-7", "9007199254740993", "2.5", "-2.5", "1e300", "'12'", "'12,5'",
                              "' 0 '", "'false'", "'FALSE'", "'x'", "''", "'2024-02-29T13:14:15.000'", "'2024-02-29'",
                              "'2024-02-30'", "'24-2-29'", "'+024-02-29'", "'2024-0x-29'", "'0000-01-01'", "'2024-13-01 kein Tag'",
                              "x'00ff'", "'Müßig \"&\" ''Łódź'' 😀\r\n'"})
        Exec(QStringLiteral("INSERT INTO \"TODD\" VALUES (%1)").arg(QLatin1String(value)).toUtf8().constData());
    const QString sql = QStringLiteral("SELECT rowid, V FROM TODD ORDER BY rowid");
    QSqlQuery q(m_db);
    ASSERT_TRUE(q.exec(sql));
    TDetailCursor cursor(m_db);
    ASSERT_TRUE(cursor.Exec(sql)) << qPrintable(cursor.Error());
    int rows = 0;
    for (; cursor.Valid(); cursor.Next(), ++rows) {
        ASSERT_TRUE(q.next());
        const QVariant v = q.value(1);
        const QString shown = v.toString();
        EXPECT_EQ(cursor.IsNull(1), v.isNull()) << qPrintable(shown);
        EXPECT_EQ(cursor.Integer(1), v.toLongLong()) << qPrintable(shown);
        EXPECT_EQ(cursor.Text(1), v.toString()) << qPrintable(shown);
        // The same into a field, with NULL told apart.
        QString text = QStringLiteral("vorher");
        qint64 integer = 5;
        double real = 5;
        bool boolean = true;
        QDate day(2000, 1, 1);
        // All five reads run before any check, and each must return false exactly for NULL. The
        // fields start with non-default values, so a NULL read must still overwrite them: text
        // becomes a null QString, and integer and real go from 5 to 0.
        for (const bool read : {cursor.Read(1, text), cursor.Read(1, integer), cursor.Read(1, real),
                                cursor.Read(1, boolean), cursor.Read(1, day)})
            EXPECT_EQ(read, !v.isNull()) << qPrintable(shown);
        EXPECT_EQ(text, v.toString()) << qPrintable(shown);
        EXPECT_EQ(text.isNull(), v.isNull()) << qPrintable(shown);
        EXPECT_EQ(integer, v.toLongLong()) << qPrintable(shown);
        EXPECT_EQ(real, v.toDouble()) << qPrintable(shown);
        EXPECT_EQ(boolean, StoredBool(v)) << qPrintable(shown);
        EXPECT_EQ(day, StoredDate(v)) << qPrintable(shown);
    }
    // One row for each value in the list.
    EXPECT_EQ(rows, 25);
    // Past the last row every value reads as NULL.
    EXPECT_TRUE(cursor.IsNull(1));
    EXPECT_EQ(cursor.Integer(1), 0);
    QDate day(2000, 1, 1);
    EXPECT_FALSE(cursor.Read(1, day));
    EXPECT_FALSE(day.isValid());
}

TEST_F(StoreReadingTest, BoundStatementRunsAgainAndErrorsAreReported)
{
    TDetailCursor cursor(m_db);
    ASSERT_TRUE(cursor.Prepare(QStringLiteral("SELECT rowid, OID FROM TORDER WHERE ABRZEITR = :month ORDER BY rowid")));
    // The lambda rebinds :month on the one prepared cursor and runs it again. If Run fails, the
    // lambda returns an empty list.
    const auto oids = [&cursor](qint64 month) {
        cursor.Bind(":month", month);
        QStringList out;
        if (cursor.Run())
            for (; cursor.Valid(); cursor.Next())
                out << cursor.Text(1);
        return out;
    };
    EXPECT_EQ(oids(24289), QStringList({"R1", "R3"}));
    EXPECT_EQ(oids(24290), QStringList({"R2"}));
    // Month 1 matches no row, so the rerun must end cleanly with an empty list.
    EXPECT_EQ(oids(1), QStringList());

    TDetailCursor broken(m_db);
    // An unknown column makes Exec fail. The cursor is then not valid, and Error names the column.
    EXPECT_FALSE(broken.Exec(QStringLiteral("SELECT NOSUCH FROM TORDER")));
    EXPECT_FALSE(broken.Valid());
    EXPECT_TRUE(broken.Error().contains(QLatin1String("NOSUCH"))) << qPrintable(broken.Error());
}

TEST_F(StoreReadingTest, MonthIndexIsMadeOnceAndOnlyWhereTheColumnIs)
{
    const auto indexes = [this] {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"));
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        return names;
    };
    EnsureMonthIndex(m_db);
    // The second call must neither fail nor add a second index.
    EnsureMonthIndex(m_db);
    EXPECT_EQ(indexes(), QStringList({"ORDER_Month"}));

    // Dropping the table also drops ORDER_Month. The new table lacks the ABRZEITR column, so
    // EnsureMonthIndex makes no index.
    Exec("DROP TABLE TORDER");
    Exec("CREATE TABLE \"TORDER\" (\"OID\" TEXT)");
    EnsureMonthIndex(m_db);
    EXPECT_EQ(indexes(), QStringList());
}

}  // namespace
