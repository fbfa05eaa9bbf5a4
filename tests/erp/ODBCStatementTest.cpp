// The direct ODBC reading of statements must give every value exactly as Qt's
// ODBC driver gives it (type, null flag and value), on the same connection.
#include "tests/support/StandIn.h"

#include "erp/sql/ODBCStatement.h"

#include <QSqlDriver>
#include <QSqlRecord>
#include <gtest/gtest.h>

#include <sql.h>

namespace {

// Row 1 is all NULL. Rows 2 to 4 hold edge values: a four-byte character, fractional timestamps, a
// value beyond 32 bits, a VARCHAR(5) value of 8 characters, quotes, an empty text, -1e300 and
// 19.000000000000004.
const char* kTables = R"(
create table t (k INTEGER PRIMARY KEY, i INTEGER, r REAL, s TEXT COLLATE NOCASE, d TIMESTAMP, b BIGINT,
  sm SMALLINT, u INTEGER UNSIGNED, n NUMERIC, dt DATE, c CHAR(3), v VARCHAR(5), fl FLOAT);
insert into t values (1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
insert into t values (2, 7, 1.5, 'Grüße ✓ 😀', '2024-01-02 03:04:05.678', 5000000000, 3, 4, 1.25, '2024-02-03', 'xy', 'abcdefgh', 2.5);
insert into t values (3, -1, 0.1, '', '2024-12-31 23:59:59.999', -5, -3, 0, 0, '2024-12-31', 'a''b', '', 0.0);
insert into t values (4, 0, 19.000000000000004, 'O''Neil;"x"', '2024-02-29 00:00:00.000', 0, 0, 1, 7, '2024-02-29', '', 'v', -1e300);
)";

class ODBCStatementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Adds row 5, whose text is 9000 characters long and whose other columns are NULL.
        m_db.Exec(QString::fromLatin1(kTables) + QStringLiteral("insert into t (k, s) values (5, '%1');\n")
                                                     .arg(QString(9000, QLatin1Char('L'))));
        // A fixed connection name so that TearDown can find and remove it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("odbc_statement_test"));
        db.setDatabaseName(QStringLiteral("Driver=SQLite3;Database=") + m_db.File());
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        const QVariant handle = db.driver()->handle();
        // The driver's handle is a QVariant holding the ODBC connection handle. data() points at
        // the stored pointer, which is read out as the raw handle.
        m_handle = *static_cast<void* const*>(handle.data());
        // Asked once and handed to every TODBCStatement the fixture builds.
        m_info = TODBCDriverInfo::Ask(m_handle);
    }
    void TearDown() override
    {
        // The connection is fetched without opening it and closed before removeDatabase, so no
        // open connection stays under that name.
        QSqlDatabase::database(QStringLiteral("odbc_statement_test"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("odbc_statement_test"));
    }

    // Runs `sql` with the parameters through both and compares every value of every row.
    void Compare(const QString& sql, const QList<QPair<QString, QVariant>>& params, int expectedRows)
    {
        SCOPED_TRACE(sql.toStdString());
        QSqlQuery qt(QSqlDatabase::database(QStringLiteral("odbc_statement_test")));
        // Forward only, so Qt also reads each row once and in order.
        qt.setForwardOnly(true);
        ASSERT_TRUE(qt.prepare(sql));
        for (const auto& p : params)
            qt.bindValue(p.first, p.second);
        ASSERT_TRUE(qt.exec()) << qt.lastError().text().toStdString();

        // Uses the same handle as Qt, so both read on the same connection.
        TODBCStatement direct(m_handle, m_info);
        QString error;
        ASSERT_TRUE(direct.Prepare(sql, &error)) << error.toStdString();
        // Executed twice: the second execution reuses the prepared statement and its buffers.
        for (int run = 0; run < 2; ++run) {
            // The parameters are bound again before each execution.
            for (const auto& p : params)
                direct.BindValue(p.first, p.second);
            ASSERT_TRUE(direct.Execute(&error)) << error.toStdString();
        }
        const QSqlRecord record = qt.record();
        ASSERT_EQ(direct.ColumnCount(), record.count());
        for (int i = 0; i < record.count(); ++i)
            EXPECT_EQ(direct.IndexOf(record.fieldName(i)), record.indexOf(record.fieldName(i))) << record.fieldName(i).toStdString();
        int rows = 0;
        while (qt.next()) {
            // Qt's rows drive the loop, and the direct statement must produce a row for each one.
            ASSERT_TRUE(direct.Fetch()) << "row " << rows;
            // Values asked for out of column order, and the same one twice.
            for (int i = record.count() - 1; i >= 0; --i) {
                const QVariant expected = qt.value(i);
                for (int twice = 0; twice < 2; ++twice) {
                    const QVariant got = direct.Value(i);
                    const std::string where = "row " + std::to_string(rows) + ", " + record.fieldName(i).toStdString();
                    // Type, validity and null state are checked apart from equality, so a failure
                    // shows which one differs.
                    EXPECT_EQ(got.typeId(), expected.typeId()) << where;
                    EXPECT_EQ(got.isValid(), expected.isValid()) << where;
                    EXPECT_EQ(got.isNull(), expected.isNull()) << where;
                    EXPECT_EQ(got, expected) << where << ": " << got.toString().toStdString() << " / "
                                             << expected.toString().toStdString();
                }
            }
            ++rows;
        }
        // After Qt's last row the direct side must also report that no rows are left.
        EXPECT_FALSE(direct.Fetch());
        EXPECT_EQ(rows, expectedRows);
    }

    TStandIn m_db;
    void* m_handle = nullptr;
    TODBCDriverInfo m_info;
};

} // namespace

TEST_F(ODBCStatementTest, TheDriverIsAskedWhatQtAsks)
{
    EXPECT_TRUE(m_info.Valid);
    EXPECT_TRUE(m_info.Unicode);
    // More than 19 characters means the timestamp length goes past "yyyy-MM-dd hh:mm:ss" into
    // fractional seconds.
    EXPECT_GT(m_info.DateTimePrecision, 19);
}

TEST_F(ODBCStatementTest, EveryValueAsQtsDriverGivesIt)
{
    struct TCase {
        const char* Name;
        QString Sql;
        QList<QPair<QString, QVariant>> Params;
        int Rows;
    };
    // The period runs from 2024-01-01 to 2024-03-01. Rows 2 (Jan 2) and 4 (Feb 29) fall in it,
    // giving 2 rows.
    const QDateTime from(QDate(2024, 1, 1), QTime(0, 0));
    // The quote case matches row 4 by text and row 2 by key, giving 2 rows. The empty-text case
    // matches row 3 by s = '' and rows 2 and 4 by r > 1.0, giving 3 rows.
    const TCase cases[] = {
        {"every column type, NULLs in the first row", QStringLiteral("select * from t where k >= :k order by k"),
         {{":k", qint64(1)}}, 5},
        {"computed columns described by their first row (NULL there)",
         QStringLiteral("select i + 0.5 as e, r * 2 as r2, 160 as BelegTyp, '' as Cost1, k from t where k >= :k order by k"),
         {{":k", qint64(1)}}, 5},
        {"computed columns described by their first row (a value there)",
         QStringLiteral("select i + 0.5 as e, r * 2 as r2, i || 'x' as t2, (select max(d) from t) as maxd from t "
                        "where k >= :k order by k desc"),
         {{":k", qint64(1)}}, 5},
        {"date range of a period", QStringLiteral("select k, d from t where d >= :from and d < :to order by d"),
         {{":from", from}, {":to", from.addDays(60)}}, 2},
        {"a text parameter with quotes, a placeholder used twice, a quoted colon",
         QStringLiteral("select k, ':k' as lit, s from t where (s = :s or k = :k) and k <> :k + 100 order by k"),
         {{":s", QStringLiteral("O'Neil;\"x\"")}, {":k", 2}}, 2},
        {"an empty text parameter and a double", QStringLiteral("select k from t where s = :s or r > :r order by k"),
         {{":s", QString(QLatin1String(""))}, {":r", 1.0}}, 3},
        {"duplicate column names", QStringLiteral("select k as x, s as x, k from t where k = :k"), {{":k", qint64(4)}}, 1},
        {"no row", QStringLiteral("select * from t where k = :k"), {{":k", qint64(99)}}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Compare(c.Sql, c.Params, c.Rows);
    }
}

TEST_F(ODBCStatementTest, ErrorsAreReported)
{
    TODBCStatement direct(m_handle, m_info);
    QString error;
    // The table does not exist, so Prepare fails and fills the error text.
    EXPECT_FALSE(direct.Prepare(QStringLiteral("select nothing from nowhere where k = :k"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(TODBCStatement::CanBind(QDateTime::currentDateTime()));
    EXPECT_TRUE(TODBCStatement::CanBind(qint64(1)));
    // A QByteArray cannot be bound, while a date-time and a 64-bit integer can.
    EXPECT_FALSE(TODBCStatement::CanBind(QByteArray("x")));
}
