// The stand-in through the program's road: Qt's QODBC driver, unixODBC and the
// SQLite ODBC driver, under the project's own odbcinst.ini (ODBCSYSINI, set by
// ctest) and a data source "eazy".
#include "tools/DemoERPBuilder.h"
#include "tests/support/ODBCSystemFiles.h"
#include "tests/tools/ToolsTestSupport.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

namespace {

// One QODBC connection for one test.
class TOdbc
{
public:
    // Every object registers its connection under a new name (standin-odbc-1, standin-odbc-2,
    // ...), so no test reuses a name that is still registered. The result of open is kept rather
    // than asserted, because one test expects the open to fail.
    explicit TOdbc(const QString& databaseName)
    {
        static int counter = 0;
        m_Name = QStringLiteral("standin-odbc-%1").arg(++counter);
        m_Db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_Name);
        m_Db.setDatabaseName(databaseName);
        m_Open = m_Db.open();
    }
    // Closes the connection and drops m_Db's hold on it before removeDatabase, which expects no
    // QSqlDatabase object still using the name.
    ~TOdbc()
    {
        m_Db.close();
        m_Db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_Name);
    }
    bool IsOpen() const { return m_Open; }
    QString Error() const { return m_Db.lastError().text(); }

    // Returns the first column of the first row. A failed query or an empty result records a
    // non-fatal failure with the statement and returns an invalid QVariant, so the test goes on
    // and the caller's own comparison fails too.
    QVariant Scalar(const QString& sql)
    {
        QSqlQuery q(m_Db);
        if (!q.exec(sql) || !q.next()) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return {};
        }
        return q.value(0);
    }

    // Public so tests can reach the driver handle and run their own QSqlQuery on this connection.
    QSqlDatabase m_Db;

private:
    QString m_Name;
    bool m_Open = false;
};

// Sets an environment variable for the life of the object.
class TScopedEnv
{
public:
    // Remembers whether the variable was set, and its old value, before writing the new one.
    // ForgetODBCIniCache is called after this change and again after the restore in the
    // destructor.
    TScopedEnv(const char* name, const QByteArray& value) : m_Name(name), m_Had(qEnvironmentVariableIsSet(name))
    {
        m_Old = qgetenv(name);
        qputenv(name, value);
        ForgetODBCIniCache();
    }
    ~TScopedEnv()
    {
        // A variable that was not set before is removed again rather than left empty.
        if (m_Had)
            qputenv(m_Name, m_Old);
        else
            qunsetenv(m_Name);
        ForgetODBCIniCache();
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_Name;
    bool m_Had;
    QByteArray m_Old;
};

class StandInOdbc : public ::testing::Test
{
protected:
    // Builds the database once for all tests of the suite. A failure is kept in s_Error and
    // reported by SetUp in each test rather than here.
    static void SetUpTestSuite()
    {
        // Held on the heap so the folder and its file live across tests; deleting it in
        // TearDownTestSuite removes both.
        s_Dir = new QTemporaryDir;
        s_File = s_Dir->filePath(QStringLiteral("eazybusiness.sqlite"));
        s_Built = BuildDemoERP(s_File, 1, 120, &s_Error);
    }
    static void TearDownTestSuite()
    {
        delete s_Dir;
        s_Dir = nullptr;
    }
    // The connection strings name the driver SQLite3, which these checks expect the odbcinst.ini
    // under ODBCSYSINI to supply. Without it every test stops here with a message saying why.
    void SetUp() override
    {
        ASSERT_TRUE(s_Built) << s_Error.toStdString();
        ASSERT_FALSE(qEnvironmentVariable("ODBCSYSINI").isEmpty())
            << "ODBCSYSINI must name the project's ODBC folder (build/odbc); ctest sets it";
        ASSERT_TRUE(QFile::exists(qEnvironmentVariable("ODBCSYSINI") + QStringLiteral("/odbcinst.ini")));
    }
    // Names the driver directly instead of a data source. NoCreat=1 makes a missing file an open
    // error, which the missing-database test checks.
    static QString DsnLess(const QString& file)
    {
        return QStringLiteral("Driver=SQLite3;Database=%1;NoCreat=1").arg(file);
    }

    static QTemporaryDir* s_Dir;
    static QString s_File;
    static bool s_Built;
    static QString s_Error;
};
// Static members of the fixture; s_Dir stays null outside the suite.
QTemporaryDir* StandInOdbc::s_Dir = nullptr;
QString StandInOdbc::s_File;
bool StandInOdbc::s_Built = false;
QString StandInOdbc::s_Error;

TEST_F(StandInOdbc, ConnectionStringReadsTheDemoWithItsTypes)
{
    TOdbc odbc(DsnLess(s_File));
    ASSERT_TRUE(odbc.IsOpen()) << odbc.Error().toStdString();

    // The driver reports SQLite: the SQL dialect switches on by this.
    const QVariant handle = odbc.m_Db.driver()->handle();
    ASSERT_TRUE(handle.isValid());
    // QODBC hands back its connection handle inside a QVariant. The handle is read out as a
    // SQLHANDLE so the ODBC driver can be asked for its DBMS name directly.
    SQLHANDLE hdbc = *static_cast<const SQLHANDLE*>(handle.constData());
    // The 64-byte buffer starts zeroed, so the name stays terminated as long as it fits.
    SQLCHAR dbms[64] = {};
    SQLSMALLINT length = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetInfo(hdbc, SQL_DBMS_NAME, dbms, sizeof dbms, &length)));
    EXPECT_STREQ(reinterpret_cast<const char*>(dbms), "SQLite");

    EXPECT_EQ(odbc.Scalar(QStringLiteral("select cVersion from tversion")).toString(), QStringLiteral("1.6.32.0"));
    // Date-time columns come back as date-times, milliseconds included.
    const QVariant created = odbc.Scalar(
        QStringLiteral("select dErstellt from \"Rechnung.tRechnung\" where dErstellt = '2024-03-31 23:59:59.997'"));
    // The stored time 23:59:59.997 shows that milliseconds survive the driver and reach QDateTime.
    EXPECT_EQ(created.typeId(), QMetaType::QDateTime);
    EXPECT_EQ(created.toDateTime(), QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59, 997)));
    // Amounts as decimals, texts in UTF-8, NULL as NULL.
    EXPECT_DOUBLE_EQ(odbc.Scalar(QStringLiteral("select fWaehrungsfaktor from \"Rechnung.tRechnung\" where cWaehrung = 'EUR' "
                                                "limit 1")).toDouble(),
                     1.0);
    // The umlaut shows that text comes back decoded as UTF-8.
    EXPECT_EQ(odbc.Scalar(QStringLiteral("select cName from tWarenLager where kWarenLager = 3")).toString(),
              QStringLiteral("Rösterei Hamburg"));
    EXPECT_EQ(odbc.Scalar(QStringLiteral("select cName from tFirma where kFirma = 2")).toString(),
              QStringLiteral("Kaffeerösterei Nordlicht UG (haftungsbeschränkt)"));
    EXPECT_TRUE(odbc.Scalar(QStringLiteral("select kStornoGutschrift from \"Rechnung.tRechnungStorno\" "
                                           "where kStornoGutschrift is null limit 1")).isNull());
    // An unaliased qualified column keeps its bare name (LongNames off).
    QSqlQuery q(odbc.m_Db);
    // The first column is qualified by the alias au and has no AS; its name must come back as
    // fFaktor, not au.fFaktor.
    ASSERT_TRUE(q.exec(QStringLiteral("select au.fFaktor, inv.kRechnung as PosID from \"Rechnung.tRechnung\" as inv "
                                      "join \"Verkauf.tAuftrag\" as au on au.kAuftrag = inv.kRechnung")))
        << q.lastError().text().toStdString();
    EXPECT_EQ(q.record().fieldName(0), QStringLiteral("fFaktor"));
    EXPECT_EQ(q.record().fieldName(1), QStringLiteral("PosID"));
}

TEST_F(StandInOdbc, DateParametersCompareRightAtTheDayBoundary)
{
    TOdbc odbc(DsnLess(s_File));
    ASSERT_TRUE(odbc.IsOpen()) << odbc.Error().toStdString();
    // A Count of -1 asks only for at least one row. The first window, 31 March 00:00 up to 1 April
    // 00:00, holds the 23:59:59.997 invoice. The second, 1 April 00:00:00.000 up to .001, must
    // hold exactly one row, as must the third, .997 up to .998.
    struct
    {
        QDateTime From;
        QDateTime To;
        int Count;
    } cases[] = {
        // The invoice of 23:59:59.997 belongs to March, the one of 00:00:00.000 to April.
        {QDateTime(QDate(2024, 3, 31), QTime(0, 0)), QDateTime(QDate(2024, 4, 1), QTime(0, 0)), -1},
        {QDateTime(QDate(2024, 4, 1), QTime(0, 0)), QDateTime(QDate(2024, 4, 1), QTime(0, 0, 0, 1)), 1},
        {QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59, 997)), QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59, 998)), 1},
    };
    // Each window runs twice: once with bound QDateTime values through the driver, and once with
    // the dates written into the SQL as StandInDateTime text. Equal counts show that bound values
    // compare like the stored text.
    for (const auto& c : cases) {
        QSqlQuery q(odbc.m_Db);
        ASSERT_TRUE(q.prepare(QStringLiteral("select count(*) as anzahl from \"Rechnung.tRechnung\" as inv "
                                             "where (inv.dErstellt >= ?) and (inv.dErstellt < ?)")));
        q.addBindValue(c.From);
        q.addBindValue(c.To);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.next());
        // The same selection with the stored text form, straight in SQLite.
        const int expected = odbc.Scalar(QStringLiteral("select count(*) from \"Rechnung.tRechnung\" where dErstellt >= '%1' "
                                                        "and dErstellt < '%2'")
                                             .arg(StandInDateTime(c.From), StandInDateTime(c.To)))
                                 .toInt();
        EXPECT_EQ(q.value(0).toInt(), expected) << c.From.toString(Qt::ISODateWithMs).toStdString();
        // The bound count was checked against the text count above; this then checks the text
        // count against the case.
        if (c.Count >= 0)
            EXPECT_EQ(expected, c.Count) << c.From.toString(Qt::ISODateWithMs).toStdString();
        else
            EXPECT_GE(expected, 1);
    }
}

// Checks the project's odbc.ini by its text, then opens the data source eazy twice: first with the
// database given in the connection string, then through an ini file of the test's own.
TEST_F(StandInOdbc, DataSourceEazyReachesTheFileItNames)
{
    // The project's odbc.ini defines "eazy" on the SQLite driver, without
    // creating a missing database.
    const QString projectIni = qEnvironmentVariable("ODBCINI");
    // The path of the project's odbc.ini must come from the environment; without it the test stops
    // here.
    ASSERT_FALSE(projectIni.isEmpty());
    QFile ini(projectIni);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(text.contains(QLatin1String("[eazy]")));
    EXPECT_TRUE(text.contains(QLatin1String("Driver=SQLite3")));
    EXPECT_TRUE(text.contains(QLatin1String("NoCreat=1")));
    EXPECT_TRUE(text.contains(QLatin1String("/demo/eazybusiness.sqlite")));
    {
        // The data source with the database given in the connection string
        // (QODBC puts "DSN=" before a name without DRIVER= or SERVER=).
        TOdbc odbc(QStringLiteral("eazy;Database=%1").arg(s_File));
        ASSERT_TRUE(odbc.IsOpen()) << odbc.Error().toStdString();
        // The demo holds three companies, so a count of 3 shows that the connection reached
        // s_File.
        EXPECT_EQ(odbc.Scalar(QStringLiteral("select count(*) from tFirma")).toInt(), 3);
    }
    // A data source "eazy" of its own pointing at the test's file.
    QTemporaryDir dir;
    // A fresh ini file with only the eazy section, pointing at the suite's database.
    const QString ownIni = dir.filePath(QStringLiteral("odbc.ini"));
    QFile f(ownIni);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream(&f) << "[eazy]\nDriver=SQLite3\nDatabase=" << s_File << "\nNoCreat=1\n";
    f.close();
    // env is declared before odbc, so odbc closes first and ODBCINI is put back only after the
    // connection is gone.
    TScopedEnv env("ODBCINI", QFile::encodeName(ownIni));
    TOdbc odbc(QStringLiteral("eazy"));
    ASSERT_TRUE(odbc.IsOpen()) << odbc.Error().toStdString();
    EXPECT_EQ(odbc.Scalar(QStringLiteral("select cVersion from tversion")).toString(), QStringLiteral("1.6.32.0"));
}

// Tries a missing file both without and with a data source; the last check shows that neither
// attempt created the file.
TEST_F(StandInOdbc, AMissingDatabaseIsAnErrorAndIsNotCreated)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.sqlite"));
    {
        // The block ends this connection before the ini is written and ODBCINI is changed.
        TOdbc odbc(DsnLess(missing));
        EXPECT_FALSE(odbc.IsOpen());
        EXPECT_FALSE(odbc.Error().isEmpty());
    }
    const QString ownIni = dir.filePath(QStringLiteral("odbc.ini"));
    QFile f(ownIni);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream(&f) << "[eazy]\nDriver=SQLite3\nDatabase=" << missing << "\nNoCreat=1\n";
    f.close();
    {
        // The block restores ODBCINI before the final check.
        TScopedEnv env("ODBCINI", QFile::encodeName(ownIni));
        TOdbc odbc(QStringLiteral("eazy"));
        EXPECT_FALSE(odbc.IsOpen());
    }
    EXPECT_FALSE(QFile::exists(missing));
}

}  // namespace
