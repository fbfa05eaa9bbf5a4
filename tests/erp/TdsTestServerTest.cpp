// The TDS stand-in server of the tests, reached through FreeTDS as the program
// reaches a SQL Server: by host and port (server type 8) and by a data source
// (type 0). The values arrive with SQL Server's types, and what SQL Server
// without MARS refuses is refused.
#include "tests/support/StandIn.h"
#include "tests/support/ODBCSystemFiles.h"
#include "tests/support/TdsTestServer.h"

#include "erp/sql/ODBCStatement.h"
#include "erp/sql/SQLCont.h"

#include <QElapsedTimer>
#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <thread>

namespace {

const char* const kUser = "sa";
// Must equal the password m_server is built with. The refused-login cases check that no password
// text ever shows up in the error a failed login returns.
const char* const kPassword = "Geheim42";

// A small stand-in: one table of every type the ERP's columns have, and
// enough rows of another for results of many packets.
const char* const kRows =
    "CREATE TABLE \"Rechnung.tProbe\" (kProbe INTEGER PRIMARY KEY, cName VARCHAR(255) COLLATE NOCASE, "
    "fBetrag REAL, dErstellt TIMESTAMP, nAktiv BIT, fPreis MONEY, nGross BIGINT);\n"
    "INSERT INTO \"Rechnung.tProbe\" VALUES (1, 'Müller Straße Ä€', 19.99, '2024-03-01 12:34:56.780', 1, 12.3456, "
    "5000000000);\n"
    "INSERT INTO \"Rechnung.tProbe\" VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL);\n"
    "INSERT INTO \"Rechnung.tProbe\" VALUES (3, 'Zweite', -0.1, '2024-02-29 00:00:00.000', 0, -5, -7);\n"
    "CREATE TABLE tZahl (kZahl INTEGER PRIMARY KEY, cText VARCHAR(255) COLLATE NOCASE);\n"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
    "INSERT INTO tZahl SELECT i, 'Zeile ' || i || ' mit etwas Text, damit ein Paket voll wird' FROM n;\n";

// The ODBC API directly, for what the container does not show: the columns'
// SQL types, two statements on one connection, a login time-out.
class TRawODBC
{
public:
    // The ODBC version is set on the environment before the connection handle is allocated from
    // it, because ODBC 3 requires that attribute before any connection handle can be allocated.
    TRawODBC()
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
    }
    // Frees in reverse order of allocation: statement handles first, then the connection,
    // disconnecting only if Connect succeeded, and the environment last. Statement handles must be
    // released before the connection that owns them.
    ~TRawODBC()
    {
        for (SQLHSTMT s : m_statements)
            SQLFreeHandle(SQL_HANDLE_STMT, s);
        if (m_connected)
            SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }

    bool Connect(const QString& text, int loginTimeout = 0)
    {
        // The login time-out is in seconds and only affects a connect that comes later, so it is
        // set before SQLDriverConnect. FaultModes passes 2 here; 0 leaves the driver's default.
        if (loginTimeout > 0)
            SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(loginTimeout)), 0);
        // The string goes in as UTF-8 bytes with an explicit length. SQL_DRIVER_NOPROMPT means a
        // connection string without enough information fails instead of opening a dialog.
        QByteArray c = text.toUtf8();
        const SQLRETURN r = SQLDriverConnect(m_dbc, nullptr, reinterpret_cast<SQLCHAR*>(c.data()), SQLSMALLINT(c.size()),
                                             nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        // m_connected also decides whether the destructor calls SQLDisconnect.
        m_connected = SQL_SUCCEEDED(r);
        if (!m_connected)
            m_error = Diagnostics(SQL_HANDLE_DBC, m_dbc, &m_state);
        return m_connected;
    }

    // Every handle is kept in m_statements and lives until the TRawODBC is destroyed. This lets a
    // test hold two statements on one connection at the same time, as the busy-connection test
    // needs.
    SQLHSTMT Statement()
    {
        SQLHSTMT s = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &s);
        m_statements.push_back(s);
        return s;
    }

    // SQL_NO_DATA also counts as success. On any other failure, the first diagnostic is stored so
    // State() can report a code such as 24000 or HYT00.
    bool Exec(SQLHSTMT s, const QString& sql)
    {
        QByteArray t = sql.toUtf8();
        const SQLRETURN r = SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(t.data()), SQLINTEGER(t.size()));
        if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) {
            m_error = Diagnostics(SQL_HANDLE_STMT, s, &m_state);
            return false;
        }
        return true;
    }

    // Reads only the first diagnostic record. The state buffer holds five characters plus a
    // terminator. When there is no record, an empty message is returned and *state is left as it
    // was.
    static QString Diagnostics(SQLSMALLINT type, SQLHANDLE handle, QString* state)
    {
        SQLCHAR sqlState[6] = {0};
        SQLCHAR text[1024] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        // The message is cut to the 1024-byte buffer; sizeof text passes that length in bytes.
        if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, sqlState, &native, text, sizeof text, &length)))
            return QString();
        *state = QString::fromLatin1(reinterpret_cast<char*>(sqlState));
        return QString::fromUtf8(reinterpret_cast<char*>(text));
    }

    // Both report the last failed Connect or Exec. A later success does not clear them, so they
    // are read right after the call that failed.
    QString Error() const { return m_error; }
    QString State() const { return m_state; }

private:
    SQLHENV m_env = nullptr;
    SQLHDBC m_dbc = nullptr;
    bool m_connected = false;
    // Every handle handed out by Statement(), freed in the destructor.
    std::vector<SQLHSTMT> m_statements;
    QString m_error;
    QString m_state;
};

class TdsTestServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        // The tables are created before the server starts, so the first request already finds
        // them.
        m_db.Exec(QString::fromUtf8(kRows));
        ASSERT_TRUE(m_server.Start(&error)) << error.toStdString();
        // The port must be known because the data source tests write it into their FreeTDS entry.
        ASSERT_GT(m_server.Port(), 0);
    }
    // Runs after every test while m_server is still alive, since members are destroyed only after
    // TearDown returns.
    void TearDown() override { FreeSharedConnections(); }

    // The server's login through the data source `name` (server type 0).
    static TMSSQLParam DataSourceParam(const QString& name)
    {
        // Type 0 carries no host or port. The data source name goes into Database, and
        // FreeTDSDataSource supplies the port in each test that uses this.
        TMSSQLParam param;
        param.ServerType = TServerType::ODBC;
        param.Database = name;
        param.User = QString::fromLatin1(kUser);
        param.Password = QString::fromLatin1(kPassword);
        return param;
    }

    TStandIn m_db;
    // Declared after m_db because its initializer reads m_db.File(), and members are built in
    // declaration order.
    TTdsTestServer m_server{m_db.File(), QString::fromLatin1(kUser), QString::fromLatin1(kPassword)};
    TScopedLog m_log;
};

// The log's lines of every request that arrived.
QStringList LogLines(const TTdsTestServer& server)
{
    // One line per request, in the order the server logged them. Tests search these lines for
    // markers such as "tm begin", "attention" or "sp_cursoropen".
    QStringList lines;
    for (const TTdsRequest& r : server.Requests())
        lines << TTdsTestServer::Describe(r);
    return lines;
}

std::string Joined(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace

TEST_F(TdsTestServerTest, ColumnsArriveWithSQLServersTypes)
{
    // Raw ODBC is used because only SQLDescribeCol shows the SQL type, size and scale the driver
    // reports for each column.
    TRawODBC odbc;
    ASSERT_TRUE(odbc.Connect(TSQLCont::ConnectionString(m_server.Param()))) << odbc.Error().toStdString();
    SQLHSTMT s = odbc.Statement();
    // The literal columns have no table column behind them, so their types come from the server's
    // typing of the expressions. NULL as nNichts shows the type an untyped NULL gets.
    ASSERT_TRUE(odbc.Exec(s, QStringLiteral("select kProbe, cName, fBetrag, dErstellt, nAktiv, fPreis, nGross, "
                                            "42 as nZahl, 5000000000 as nGrosseZahl, 1.5 as fZahl, 'x' as cWort, "
                                            "NULL as nNichts from Rechnung.tProbe (NOLOCK) order by kProbe")))
        << odbc.Error().toStdString();
    struct TCase
    {
        const char* Name;
        SQLSMALLINT Type;
        SQLULEN Size; // 0: not checked
        SQLSMALLINT Scale;
    };
    // The order must follow the select list, since column i+1 is compared with cases[i]. For
    // example, REAL fBetrag must arrive as NUMERIC with size 25 and scale 13, and MONEY fPreis as
    // DECIMAL(19,4).
    const TCase cases[] = {
        {"kProbe", SQL_INTEGER, 10, 0},        {"cName", SQL_WVARCHAR, 255, 0},
        {"fBetrag", SQL_NUMERIC, 25, 13},      {"dErstellt", SQL_TYPE_TIMESTAMP, 23, 3},
        {"nAktiv", SQL_BIT, 1, 0},             {"fPreis", SQL_DECIMAL, 19, 4},
        {"nGross", SQL_BIGINT, 19, 0},         {"nZahl", SQL_INTEGER, 10, 0},
        {"nGrosseZahl", SQL_BIGINT, 19, 0},    {"fZahl", SQL_DOUBLE, 0, 0},
        {"cWort", SQL_WVARCHAR, 0, 0},     {"nNichts", SQL_INTEGER, 10, 0},
    };
    SQLSMALLINT count = 0;
    SQLNumResultCols(s, &count);
    // Checked first so that cases[i] stays in range in the loop below.
    ASSERT_EQ(count, SQLSMALLINT(std::size(cases)));
    for (SQLUSMALLINT i = 0; i < count; ++i) {
        SQLCHAR name[64] = {0};
        SQLSMALLINT nameLength = 0, type = 0, scale = 0, nullable = 0;
        SQLULEN size = 0;
        // ODBC numbers columns from 1, hence i + 1. Names longer than the 64-byte buffer would be
        // cut.
        SQLDescribeCol(s, i + 1, name, sizeof name, &nameLength, &type, &size, &scale, &nullable);
        const TCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        EXPECT_STREQ(reinterpret_cast<char*>(name), c.Name);
        EXPECT_EQ(type, c.Type);
        // Where Size is 0 (fZahl, cWort), the scale is not checked either.
        if (c.Size) {
            EXPECT_EQ(size, c.Size);
            EXPECT_EQ(scale, c.Scale);
        }
    }
}

TEST_F(TdsTestServerTest, ValuesArriveAsSQLServerGivesThem)
{
    TSQLCont cont(m_server.Param(), QStringLiteral("Probe"), false);
    cont.AddSQL(QStringLiteral("select kProbe, cName, fBetrag, dErstellt, nAktiv, fPreis, nGross from Rechnung.tProbe "
                               "(NOLOCK) order by kProbe"));
    // On failure, the message also lists every request the server received.
    ASSERT_TRUE(cont.Open()) << cont.LastError().toStdString() << Joined(LogLines(m_server));
    // The data lives in a SQLite file, yet the container must treat the connection as a SQL Server
    // one.
    EXPECT_FALSE(cont.IsSQLite());
    // Row 1: every type with a value.
    EXPECT_EQ(cont.FieldAsInteger(QStringLiteral("kProbe")), 1);
    // Characters outside Latin-1, such as the euro sign, must survive the round trip through
    // server and driver.
    EXPECT_EQ(cont.FieldAsString(QStringLiteral("cName")), QStringLiteral("Müller Straße Ä€"));
    EXPECT_DOUBLE_EQ(cont.FieldAsFloat(QStringLiteral("fBetrag")), 19.99);
    // The milliseconds (780) must come back unchanged, not just the seconds.
    EXPECT_EQ(cont.FieldAsDateTime(QStringLiteral("dErstellt")),
              QDateTime(QDate(2024, 3, 1), QTime(12, 34, 56, 780)));
    EXPECT_EQ(cont.FieldAsInteger(QStringLiteral("nAktiv")), 1);
    EXPECT_DOUBLE_EQ(cont.FieldAsFloat(QStringLiteral("fPreis")), 12.3456);
    // 5000000000 is beyond 32 bits, so it is read as a large integer.
    EXPECT_EQ(cont.FieldAsLargeInt(QStringLiteral("nGross")), 5000000000LL);
    // Row 2: NULL in every type.
    cont.Next();
    ASSERT_FALSE(cont.Eof());
    for (const char* name : {"cName", "fBetrag", "dErstellt", "nAktiv", "fPreis", "nGross"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(cont.FieldIsNull(QString::fromLatin1(name)));
    }
    // A NULL datetime gives an invalid QDateTime, not some default date.
    EXPECT_FALSE(cont.FieldAsDateTime(QStringLiteral("dErstellt")).isValid());
    // Row 3: negative amounts, a leap day at midnight, a flag that is off.
    cont.Next();
    ASSERT_FALSE(cont.Eof());
    EXPECT_DOUBLE_EQ(cont.FieldAsFloat(QStringLiteral("fBetrag")), -0.1);
    // 29 Feb 2024 at 00:00 must not shift to another day.
    EXPECT_EQ(cont.FieldAsDateTime(QStringLiteral("dErstellt")), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    EXPECT_EQ(cont.FieldAsInteger(QStringLiteral("nAktiv")), 0);
    EXPECT_DOUBLE_EQ(cont.FieldAsFloat(QStringLiteral("fPreis")), -5.0);
    EXPECT_EQ(cont.FieldAsLargeInt(QStringLiteral("nGross")), -7);
    cont.Next();
    // kRows inserts exactly three rows, so a fourth Next reaches the end.
    EXPECT_TRUE(cont.Eof());
    cont.Close();

    const QVector<TTdsConnectionLog> connections = m_server.Connections();
    // The whole container, from open to close, used a single connection.
    ASSERT_EQ(connections.size(), 1);
    EXPECT_EQ(connections[0].User, QString::fromLatin1(kUser));
    // The login names this database, the same one ServerProbesAndSessionStatements expects from
    // ListDatabases.
    EXPECT_EQ(connections[0].Database, QStringLiteral("eazybusiness"));
    EXPECT_TRUE(connections[0].LoggedIn);
    // The text the container executed is exactly the text the server logged.
    EXPECT_TRUE(m_server.StatementTexts().contains(cont.ExecutedSQL())) << Joined(LogLines(m_server));
}

TEST_F(TdsTestServerTest, ParametersAreBoundAndLogged)
{
    TSQLCont cont(m_server.Param(), QStringLiteral("Parameter"), false);
    cont.AddSQL(QStringLiteral("select kProbe from Rechnung.tProbe (NOLOCK) where cName = :name and dErstellt >= :from "
                               "and dErstellt < :to and nGross = :gross"));
    // The named parameters turn into @P-numbered ones; the lookup below expects :name to become
    // @P1.
    cont.SetParamString(QStringLiteral("name"), QStringLiteral("Müller Straße Ä€"));
    cont.SetParamDateTime(QStringLiteral("from"), QDateTime(QDate(2024, 3, 1), QTime(12, 34, 56, 780)));
    cont.SetParamDateTime(QStringLiteral("to"), QDateTime(QDate(2024, 3, 2), QTime(0, 0)));
    cont.SetParamLargeInt(QStringLiteral("gross"), 5000000000LL);
    ASSERT_TRUE(cont.Open()) << cont.LastError().toStdString();
    ASSERT_FALSE(cont.Eof()) << Joined(LogLines(m_server));
    EXPECT_EQ(cont.FieldAsInteger(QStringLiteral("kProbe")), 1);
    cont.Next();
    EXPECT_TRUE(cont.Eof());
    cont.Close();

    // The values arrived as parameters of a procedure call, not in the text.
    const QVector<TTdsRequest> requests = m_server.Requests();
    const TTdsRequest* call = nullptr;
    for (const TTdsRequest& r : requests)
        if (r.Kind == TTdsRequest::TKind::Rpc && r.Statement().contains(QLatin1String("cName = @P1")))
            call = &r;
    ASSERT_NE(call, nullptr) << Joined(LogLines(m_server));
    QStringList values;
    // Values are compared as strings, so the 64-bit parameter must read "5000000000".
    for (const TTdsParam& p : call->Params)
        values << p.Value.toString();
    EXPECT_TRUE(values.contains(QStringLiteral("Müller Straße Ä€"))) << Joined(values);
    EXPECT_TRUE(values.contains(QStringLiteral("5000000000"))) << Joined(values);
    // The value travelled as a parameter, not spliced into the statement text.
    EXPECT_FALSE(call->Statement().contains(QLatin1String("Müller")));
}

TEST_F(TdsTestServerTest, RolledBackTransactionLeavesNothing)
{
    {
        // The block ends this container before the counting container opens its own.
        TSQLCont cont(m_server.Param(), QStringLiteral("Schreiben"), false, true);
        ASSERT_TRUE(cont.StartTransaction()) << cont.LastError().toStdString() << Joined(LogLines(m_server));
        cont.AddSQL(QStringLiteral("insert into Rechnung.tProbe (kProbe, cName) values (99, 'Weg damit')"));
        ASSERT_TRUE(cont.ExecSQL()) << cont.LastError().toStdString() << Joined(LogLines(m_server));
        cont.Rollback();
    }
    TSQLCont count(m_server.Param(), QStringLiteral("Zählen"), false);
    count.AddSQL(QStringLiteral("select count(*) as n from Rechnung.tProbe"));
    ASSERT_TRUE(count.Open()) << count.LastError().toStdString();
    // Three is the row count from kRows, so the inserted row 99 is gone.
    EXPECT_EQ(count.FieldAsInteger(QStringLiteral("n")), 3);
    count.Close();

    const QStringList lines = LogLines(m_server);
    // indexOf finds the first occurrence, which ties the first begin to the first rollback.
    const qsizetype begin = lines.indexOf(QStringLiteral("tm begin"));
    const qsizetype rollback = lines.indexOf(QStringLiteral("tm rollback"));
    ASSERT_GE(begin, 0) << Joined(lines);
    ASSERT_GT(rollback, begin) << Joined(lines);
    bool insertBetween = false;
    // The insert must lie between begin and rollback, which shows it ran inside the transaction
    // that was undone.
    for (qsizetype i = begin; i < rollback; ++i)
        insertBetween = insertBetween || lines[i].contains(QLatin1String("insert into Rechnung.tProbe"));
    EXPECT_TRUE(insertBetween) << Joined(lines);
}

TEST_F(TdsTestServerTest, LoginIsCheckedAgainstTheServersUser)
{
    struct TCase
    {
        const char* User;
        const char* Password;
        bool Accepted;
    };
    // Three cases: the correct login, the correct user with a wrong password, and an unknown user
    // with the correct password.
    const TCase cases[] = {{kUser, kPassword, true}, {kUser, "falsch", false}, {"jemand", kPassword, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.User) + "/" + c.Password);
        TMSSQLParam param = m_server.Param();
        param.User = QString::fromLatin1(c.User);
        param.Password = QString::fromLatin1(c.Password);
        TSQLCont cont(param, QStringLiteral("Anmeldung"), false);
        // Only the login is tried; no statement is sent.
        EXPECT_EQ(cont.Connect(), c.Accepted) << cont.LastError().toStdString();
        if (!c.Accepted) {
            // The error follows SQL Server's wording and names the user.
            EXPECT_TRUE(cont.LastError().contains(QStringLiteral("Login failed for user '%1'").arg(QString::fromLatin1(c.User))))
                << cont.LastError().toStdString();
            EXPECT_FALSE(cont.LastError().contains(QString::fromLatin1(c.Password)));
        }
        // The newest connection entry is taken as this case's attempt.
        const TTdsConnectionLog log = m_server.Connections().last();
        EXPECT_EQ(log.User, QString::fromLatin1(c.User));
        EXPECT_EQ(log.LoggedIn, c.Accepted);
        EXPECT_EQ(log.LoginRefused, !c.Accepted);
    }
}

// Without MARS a connection serves one result at a time: the driver refuses a
// second statement while the rows of the first are still to be read.
TEST_F(TdsTestServerTest, SecondStatementWhileAResultIsOpenIsRefused)
{
    TRawODBC odbc;
    ASSERT_TRUE(odbc.Connect(TSQLCont::ConnectionString(m_server.Param()))) << odbc.Error().toStdString();
    SQLHSTMT first = odbc.Statement();
    SQLHSTMT second = odbc.Statement();
    // 5000 rows fill more than one packet, so after one fetch the rest of the result is still
    // pending.
    ASSERT_TRUE(odbc.Exec(first, QStringLiteral("select kZahl, cText from tZahl order by kZahl")));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(first)));
    EXPECT_FALSE(odbc.Exec(second, QStringLiteral("select count(*) from tZahl")));
    // 24000 is ODBC's "invalid cursor state".
    EXPECT_EQ(odbc.State(), QStringLiteral("24000")) << odbc.Error().toStdString();
    EXPECT_TRUE(odbc.Error().contains(QLatin1String("Invalid cursor state"))) << odbc.Error().toStdString();
    // Once the first result is read to its end, the connection serves the next.
    int rows = 1;
    // rows starts at 1 to count the row already fetched above. The loop stops when SQLFetch
    // returns SQL_NO_DATA, and only then is the result fully read.
    while (SQL_SUCCEEDED(SQLFetch(first)))
        ++rows;
    EXPECT_EQ(rows, 5000);
    EXPECT_TRUE(odbc.Exec(second, QStringLiteral("select count(*) from tZahl"))) << odbc.Error().toStdString();
}

// The same through the program's shared connection (a FreeTDS data source,
// server type 0): a second container's statement fails while the first
// container's result is open. The ODBC layer refuses it as SQL Server's
// driver does, before it reaches FreeTDS and the server.
TEST_F(TdsTestServerTest, SharedConnectionOverADataSourceRefusesASecondOpenResult)
{
    // A scoped user ODBC ini holding a FreeTDS data source named tdsprobe that points at this
    // server's port.
    TScopedODBCIniText userIni(FreeTDSDataSource(QStringLiteral("tdsprobe"), m_server.Port()));
    ASSERT_TRUE(userIni.Ok());
    const TMSSQLParam param = DataSourceParam(QStringLiteral("tdsprobe"));

    // The true argument is shared by the lookup container below. The final connection count shows
    // that both containers run over one connection.
    TSQLCont documents(param, QStringLiteral("Belege"), true);
    documents.AddSQL(QStringLiteral("select kZahl, cText from tZahl (NOLOCK) order by kZahl"));
    ASSERT_TRUE(documents.Open()) << documents.LastError().toStdString();
    EXPECT_FALSE(documents.IsSQLite());
    EXPECT_EQ(documents.FieldAsInteger(QStringLiteral("kZahl")), 1);

    TSQLCont lookup(param, QStringLiteral("Nachschlagen"), true);
    lookup.AddSQL(QStringLiteral("select cName from Rechnung.tProbe (NOLOCK) where kProbe = 1"));
    QString refusal;
    try {
        // OpenWithoutMessage reports failure by throwing ESQLContError, which is caught and kept
        // here.
        lookup.OpenWithoutMessage();
    } catch (const ESQLContError& e) {
        refusal = e.Text();
    }
    // The program's ODBC layer refuses it before FreeTDS would (24000 "Invalid cursor state").
    EXPECT_TRUE(refusal.contains(QLatin1String("Connection is busy with results for another command (Belege)")))
        << refusal.toStdString() << "\n" << Joined(LogLines(m_server));
    // No statement on tProbe reached the server, so the refusal happened on the client side.
    EXPECT_TRUE(m_server.StatementTexts().filter(QStringLiteral("tProbe")).isEmpty()) << Joined(LogLines(m_server));
    lookup.Close();

    // The rows of the open result still arrive whole.
    int rows = 0;
    while (!documents.Eof()) {
        ++rows;
        documents.Next();
    }
    // The refused lookup did not disturb the open result: all 5000 rows arrive.
    EXPECT_EQ(rows, 5000);
    documents.Close();
    // One connection served both containers.
    EXPECT_EQ(m_server.ConnectionCount(), 1);
}

TEST_F(TdsTestServerTest, CancelStopsAResultAndTheConnectionGoesOn)
{
    TRawODBC odbc;
    ASSERT_TRUE(odbc.Connect(TSQLCont::ConnectionString(m_server.Param()))) << odbc.Error().toStdString();
    SQLHSTMT s = odbc.Statement();
    ASSERT_TRUE(odbc.Exec(s, QStringLiteral("select kZahl, cText from tZahl order by kZahl")));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(s)));
    // Cancelling a result that is being read must appear in the server log as an "attention"
    // request.
    EXPECT_TRUE(SQL_SUCCEEDED(SQLCancel(s)));
    // SQL_CLOSE drops what is left of the result, so the same handle can run the next statement.
    SQLFreeStmt(s, SQL_CLOSE);
    ASSERT_TRUE(odbc.Exec(s, QStringLiteral("select count(*) from tZahl"))) << odbc.Error().toStdString();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(s)));
    SQLINTEGER n = 0;
    // 5000 fits a 32-bit SQL_C_SLONG, so no indicator buffer is passed.
    SQLGetData(s, 1, SQL_C_SLONG, &n, 0, nullptr);
    EXPECT_EQ(n, 5000);
    EXPECT_TRUE(LogLines(m_server).contains(QStringLiteral("attention"))) << Joined(LogLines(m_server));
}

// A statement that waits for the server is stopped from another thread, as
// the debug window's typed statements are.
TEST_F(TdsTestServerTest, CancelFromAnotherThreadStopsAWaitingStatement)
{
    TSQLCont cont(m_server.Param(), QStringLiteral("Getippt"), false);
    ASSERT_TRUE(cont.Connect()) << cont.LastError().toStdString();
    auto canceller = std::make_shared<TODBCCanceller>();
    cont.SetTypedStatement(0, canceller);
    // Answers wait 1500 ms and the cancel fires after 300 ms, so the cancel arrives while the
    // statement is still waiting.
    m_server.SetAnswerDelay(1500);
    cont.AddSQL(QStringLiteral("select count(*) as n from tZahl"));
    // The lambda holds its own copy of the shared pointer, so the canceller stays alive for the
    // thread whatever the container does.
    std::thread stopper([canceller] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        canceller->Cancel();
    });
    QElapsedTimer timer;
    timer.start();
    bool threw = false;
    try {
        cont.OpenWithoutMessage();
    } catch (const ESQLContError&) {
        threw = true;
    }
    // Joined before the checks, so the thread has finished before the delay is reset.
    stopper.join();
    EXPECT_TRUE(threw);
    // Reset so that later requests in this test and in TearDown are answered without delay.
    m_server.SetAnswerDelay(0);
    EXPECT_TRUE(LogLines(m_server).contains(QStringLiteral("attention"))) << Joined(LogLines(m_server));
}

TEST_F(TdsTestServerTest, FaultModes)
{
    // Every answer waits.
    {
        m_server.SetAnswerDelay(400);
        TSQLCont cont(m_server.Param(), QStringLiteral("Langsam"), false);
        ASSERT_TRUE(cont.Connect());
        QElapsedTimer timer;
        timer.start();
        cont.AddSQL(QStringLiteral("select 'test' as t"));
        ASSERT_TRUE(cont.Open()) << cont.LastError().toStdString();
        // Every answer waits, so one open takes at least the 400 ms set above.
        EXPECT_GE(timer.elapsed(), 400);
        EXPECT_EQ(cont.FieldAsString(QStringLiteral("t")), QStringLiteral("test"));
        cont.Close();
        m_server.SetAnswerDelay(0);
    }
    // A login that is never answered ends in the driver's login time-out.
    {
        // The server takes the connection but never answers the login.
        m_server.SetNeverAnswerLogin(true);
        TRawODBC odbc;
        QElapsedTimer timer;
        timer.start();
        // A 2-second login time-out. The 20-second bound only shows that the wait ended long
        // before any fixed hang.
        EXPECT_FALSE(odbc.Connect(TSQLCont::ConnectionString(m_server.Param()), 2));
        EXPECT_LT(timer.elapsed(), 20000);
        // HYT00 is ODBC's "timeout expired" state.
        EXPECT_EQ(odbc.State(), QStringLiteral("HYT00")) << odbc.Error().toStdString();
        const TTdsConnectionLog log = m_server.Connections().last();
        // The login packet itself arrived, since the user is logged even though no answer was
        // sent.
        EXPECT_EQ(log.User, QString::fromLatin1(kUser));
        EXPECT_FALSE(log.LoggedIn);
        // Restored so later connections in this fixture can log in.
        m_server.SetNeverAnswerLogin(false);
    }
}

// The probes the program and the driver send, and what only SQL Server has.
TEST_F(TdsTestServerTest, ServerProbesAndSessionStatements)
{
    TSQLCont cont(m_server.Param(), QStringLiteral("Test"), false);
    QString serverText;
    ASSERT_TRUE(cont.TestConnection(serverText));
    // The server must introduce itself with SQL Server's version text.
    EXPECT_TRUE(serverText.startsWith(QLatin1String("Microsoft SQL Server"))) << serverText.toStdString();
    QStringList databases;
    cont.ListDatabases(databases);
    // The server reports exactly one database.
    EXPECT_EQ(databases, QStringList{QStringLiteral("eazybusiness")});
    cont.ClearSQL();
    // A batch of two statements: the row count of SET NOCOUNT ON is suppressed, so the select's
    // row is the result that is read.
    cont.AddSQL(QStringLiteral("SET NOCOUNT ON; select DB_NAME() as db, @@SPID as spid"));
    ASSERT_TRUE(cont.Open()) << cont.LastError().toStdString();
    EXPECT_EQ(cont.FieldAsString(QStringLiteral("db")), QStringLiteral("eazybusiness"));
    // Session ids from 50 up, as SQL Server keeps the low ids for its own sessions.
    EXPECT_GE(cont.FieldAsInteger(QStringLiteral("spid")), 50);
    cont.Close();
}

TEST_F(TdsTestServerTest, DataSourceConnectionReadsTheStandIn)
{
    TScopedODBCIniText userIni(FreeTDSDataSource(QStringLiteral("tdsprobe"), m_server.Port()));
    ASSERT_TRUE(userIni.Ok());
    const TMSSQLParam param = DataSourceParam(QStringLiteral("tdsprobe"));
    TSQLCont cont(param, QStringLiteral("Datenquelle"), true);
    cont.AddSQL(QStringLiteral("select TOP 1 cName from Rechnung.tProbe (NOLOCK) where kProbe = :k"));
    // Parameter 3 through the data source must find row 3 of kRows.
    cont.SetParamLargeInt(QStringLiteral("k"), 3);
    ASSERT_TRUE(cont.Open()) << cont.LastError().toStdString();
    EXPECT_EQ(cont.FieldAsString(QStringLiteral("cName")), QStringLiteral("Zweite"));
    cont.Close();
}

// A container that may write reads through server cursors (FreeTDS opens one for
// every statement that is not forward-only): each statement gets its own rows,
// however many statements ran before it on the connection.
TEST_F(TdsTestServerTest, ServerCursorsAnswerEachStatementInTurn)
{
    // The fourth argument makes this a container that may write. Per the note above, FreeTDS then
    // opens a server cursor for its statements.
    TSQLCont cont(m_server.Param(), QStringLiteral("Test"), false, true);
    // The first case is repeated at the end, and kProbe > 5 matches no row. Together they show
    // that rows of an earlier statement never reach a later one.
    const struct
    {
        const char* Where;
        QStringList Names;
    } cases[] = {{"kProbe = 1", {QStringLiteral("Müller Straße Ä€")}},
                 {"kProbe = 3", {QStringLiteral("Zweite")}},
                 {"kProbe > 5", {}},
                 {"kProbe <> 2", {QStringLiteral("Müller Straße Ä€"), QStringLiteral("Zweite")}},
                 {"kProbe = 1", {QStringLiteral("Müller Straße Ä€")}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Where);
        cont.ClearSQL();
        cont.AddSQL(QStringLiteral("select cName, kProbe from Rechnung.tProbe (NOLOCK) where ") + QLatin1String(c.Where)
                    + QStringLiteral(" order by kProbe"));
        ASSERT_TRUE(cont.Open()) << cont.LastError().toStdString();
        QStringList names;
        for (; !cont.Eof(); cont.Next())
            names << cont.FieldAsString(QStringLiteral("cName"));
        EXPECT_EQ(names, c.Names);
        cont.Close();
    }
    const QStringList lines = LogLines(m_server);
    // The counts are exact, so any change in how many cursors the driver opens or closes fails
    // here even when every result is right.
    EXPECT_EQ(lines.filter(QStringLiteral("sp_cursoropen")).size(), 6) << Joined(lines);
    EXPECT_EQ(lines.filter(QStringLiteral("sp_cursorclose")).size(), 5) << Joined(lines);
    // No request the server logged carries an error.
    EXPECT_TRUE(lines.filter(QStringLiteral("error")).isEmpty()) << Joined(lines);
}
