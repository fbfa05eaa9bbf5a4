#include "tests/support/StandIn.h"
#include "tests/support/ODBCSystemFiles.h"

#include "erp/sql/SQLCont.h"
#include "erp/reader/COMJTL.h"
#include "erp/sql/ODBCDataSources.h"
#include "erp/sql/ODBCStatement.h"
#include "settings/Flags.h"
#include "base/ui/Prompt.h"

#include <limits>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <gtest/gtest.h>

#include <bit>
#include <ctime>
#include <functional>
#include <memory>

namespace {

// The rows of an open query from its current row to its end, each as `row` gives it.
template <class Row>
QStringList RowsToTheEnd(TSQLCont& q, Row&& row)
{
    QStringList rows;
    for (; !q.Eof(); q.Next())
        rows << row();
    return rows;
}

// Opens q on sql, its parameter "first" bound to first.
void OpenFrom(TSQLCont& q, const QString& sql, qint64 first)
{
    q.ClearSQL();
    q.AddSQL(sql);
    q.SetParamLargeInt("first", first);
    ASSERT_TRUE(q.Open());
}

// Each kept row's values (KeptValue) are the values of the row shown, of the
// same type and nullness, in every column named.
void ExpectKeptValuesAsShown(TSQLCont& q, const QStringList& columns)
{
    for (int r = 0; r < q.KeptRowCount(); ++r) {
        q.ShowKeptRows(r, 1);
        for (const QString& column : columns) {
            const QVariant kept = q.KeptValue(r, column);
            const QVariant field = q.Record().value(column);
            EXPECT_EQ(kept.metaType(), field.metaType()) << r << column.toStdString();
            EXPECT_EQ(kept.isNull(), field.isNull()) << r << column.toStdString();
            EXPECT_EQ(kept, field) << r << column.toStdString();
        }
    }
}

const char* kOrders = R"(
create table "Verkauf.tAuftrag" (kAuftrag INTEGER PRIMARY KEY, cAuftragsNr TEXT COLLATE NOCASE,
  cKundeUstId TEXT COLLATE NOCASE, dErstellt TIMESTAMP, fFaktor REAL);
insert into "Verkauf.tAuftrag" values (1, ' 42 ', 'DE123456789', '2024-03-31 23:59:59.999', 1.0);
insert into "Verkauf.tAuftrag" values (2, '4x2', NULL, '2024-04-01 00:00:00.000', 1.5);
insert into "Verkauf.tAuftrag" values (3, 'AU-3', '', '2024-03-01 00:00:00.000', 0.25);
create table tversion (cVersion TEXT COLLATE NOCASE);
insert into tversion values ('1.6.32');
)";

class SQLContTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_db.Exec(QString::fromLatin1(kOrders));
    }
    void TearDown() override
    {
        FreeSharedConnections();
    }

    TStandIn m_db;
    TScopedLog m_log;
    TScopedScriptedPrompt m_prompt;
};

} // namespace

TEST(SQLContStrings, ConnectionStringOfEachServerType)
{
    struct Case {
        const char* Name;
        TServerType Type;
        QString Server;
        QString Database;
        QString User;
        QString Password;
        QString Expected;
    };
    const Case cases[] = {
        {"data source", TServerType::ODBC, "localhost", "eazy", "sa", "pw", "DSN=eazy;UID=sa;PWD=pw"},
        {"data source without user", TServerType::ODBC, "", "eazy", "", "", "DSN=eazy"},
        {"connection string in the data-source field", TServerType::ODBC, "", "Driver=SQLite3;Database=/tmp/x.sqlite;", "sa", "pw",
         "Driver=SQLite3;Database=/tmp/x.sqlite;UID=sa;PWD=pw"},
        {"connection string with its own user", TServerType::ODBC, "", "Driver=SQLite3;UID=me", "sa", "", "Driver=SQLite3;UID=me"},
        {"FreeTDS host and port", TServerType::FreeTDS, "myhost,1433", "eazybusiness", "sa", "pw",
         "Driver=FreeTDS;Server=myhost;Port=1433;Database=eazybusiness;APP=BELLWYN;UID=sa;PWD=pw"},
        {"FreeTDS named instance", TServerType::FreeTDS, "myhost\\SQL2019", "eazybusiness", "sa", "pw",
         "Driver=FreeTDS;Server=myhost\\SQL2019;Database=eazybusiness;APP=BELLWYN;UID=sa;PWD=pw"},
        {"FreeTDS password with separators", TServerType::FreeTDS, "10.0.0.5, 1444", "eazy business", "sa", "a;b}c",
         "Driver=FreeTDS;Server=10.0.0.5;Port=1444;Database=eazy business;APP=BELLWYN;UID=sa;PWD={a;b}}c}"},
        {"SQL Server driver", TServerType::ODBCString, "SRV01\\JTLWAWI", "eazybusiness", "sa", "pw",
         "Driver={SQL Server};Server=SRV01\\JTLWAWI;Database=eazybusiness;Integrated Security=SSPI;UID=sa;PWD=pw"},
        {"unknown type", TServerType::MSSQLOld, "x", "y", "sa", "pw", ""},
    };
    for (const Case& c : cases) {
        TMSSQLParam p;
        p.ServerType = c.Type;
        p.Server = c.Server;
        p.Database = c.Database;
        p.User = c.User;
        p.Password = c.Password;
        EXPECT_EQ(TSQLCont::ConnectionString(p), c.Expected) << c.Name;
    }
    // The database given at creation replaces the parameters' one for types 8 and 9, not for 0.
    TMSSQLParam p;
    p.ServerType = TServerType::FreeTDS;
    p.Server = "h";
    p.Database = "eazybusiness";
    p.User.clear();
    EXPECT_EQ(TSQLCont::ConnectionString(p, "master"), "Driver=FreeTDS;Server=h;Database=master;APP=BELLWYN");
    p.ServerType = TServerType::ODBC;
    p.Database = "eazy";
    EXPECT_EQ(TSQLCont::ConnectionString(p, "master"), "DSN=eazy");
}

TEST(SQLContStrings, MaskPassword)
{
    struct Case {
        QString Text;
        QString Expected;
    };
    const Case cases[] = {
        {"UID=sa;PWD=geheim;Driver=SQL Server;Server=x", "UID=sa;PWD=xxxxx;Driver=SQL Server;Server=x"},
        {"DSN=eazy;UID=sa;PWD=geheim", "DSN=eazy;UID=sa;PWD=xxxxx"},
        {"DSN=eazy;UID=sa;PWD=geheim;Database=x", "DSN=eazy;UID=sa;PWD=xxxxx"},
        {"Driver=FreeTDS;UID=sa;PWD={ge;Driver=heim};Driver=x", "Driver=FreeTDS;UID=sa;PWD=xxxxx;Driver=x"},
        {"Driver=FreeTDS;UID=sa;PWD={ge;Driver=heim}", "Driver=FreeTDS;UID=sa;PWD=xxxxx"},
        {"dsn=eazy;uid=sa;pwd=geheim", "dsn=eazy;uid=sa;pwd=xxxxx"},
        {"PWD=geheim;Driver=x", "PWD=xxxxx;Driver=x"},
        {"Server=x;Password=geheim;Database=y", "Server=x;Password=xxxxx;Database=y"},
        {"Keine Verbindung zum Server", "Keine Verbindung zum Server"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSQLCont::MaskPassword(c.Text), c.Expected) << c.Text.toStdString();
}

// The texts of field values as the container gives them: blanks and control
// characters trimmed at the ends (a text of blanks alone is empty, not null),
// whole numbers in plain digits down to the smallest.
TEST(SQLContStrings, TextsOfValues)
{
    const struct {
        QVariant Value;
        QString Text;
        bool Null;
    } cases[] = {
        {QVariant(QString("abc")), "abc", false},
        {QVariant(QString("  abc \t")), "abc", false},
        {QVariant(QString("\x01" "a b\n")), "a b", false},
        {QVariant(QString("   ")), "", false},
        {QVariant(QString("")), "", false},
        {QVariant(QString()), "", true},
        {QVariant(QStringLiteral("\u00e4 ")), QStringLiteral("\u00e4"), false},
        {QVariant(qlonglong(0)), "0", false},
        {QVariant(qlonglong(-17)), "-17", false},
        {QVariant(qlonglong(std::numeric_limits<qint64>::max())), "9223372036854775807", false},
        {QVariant(qlonglong(std::numeric_limits<qint64>::min())), "-9223372036854775808", false},
        {QVariant(int(std::numeric_limits<int>::min())), "-2147483648", false},
        {QVariant(int(42)), "42", false},
        {QVariant(QMetaType::fromType<qlonglong>()), "", true},
    };
    for (const auto& c : cases) {
        const QString text = TSQLCont::TextOfValue(c.Value);
        EXPECT_EQ(text, c.Text) << c.Value.toString().toStdString();
        EXPECT_EQ(text.isNull(), c.Null) << c.Value.toString().toStdString();
    }
}

TEST(SQLContStrings, DateLiterals)
{
    const QDate day(2023, 12, 1);
    EXPECT_EQ(TSQLCont::DateLiteral(day), "20231201");
    EXPECT_EQ(TSQLCont::DateLiteral(QDate(999, 1, 2)), "09990102");
    // Milliseconds always take three digits: 5 ms is ".005" (".05" would be read as 50 ms).
    EXPECT_EQ(TSQLCont::DateTimeLiteral(QDateTime(day, QTime(10, 4, 7, 5))), "20231201 10:04:07.005");
    EXPECT_EQ(TSQLCont::DateTimeLiteral(QDateTime(day, QTime(10, 4, 7, 50))), "20231201 10:04:07.050");
    EXPECT_EQ(TSQLCont::DateTimeLiteral(QDateTime(day, QTime(23, 59, 59, 999))), "20231201 23:59:59.999");
    EXPECT_EQ(TSQLCont::DateTimeLiteral(QDateTime(day, QTime(0, 0))), "20231201 00:00:00.000");
}

TEST_F(SQLContTest, ReadsFieldsThroughOdbc)
{
    TSQLCont c(m_db.Param(), "Global", false);
    c.SetMessageWindow(&AskByPrompt);
    c.AddSQL("select kAuftrag, cAuftragsNr, cKundeUstId, dErstellt, fFaktor, 0 as PaidAt");
    c.AddSQL("from Verkauf.tAuftrag as au (NOLOCK)");
    c.AddSQL("order by kAuftrag");
    ASSERT_TRUE(c.Open());
    EXPECT_TRUE(c.IsSQLite());
    ASSERT_FALSE(c.Eof());
    EXPECT_EQ(c.FieldAsInteger("cAuftragsNr"), 42);
    EXPECT_EQ(c.FieldAsString("cAuftragsNr"), "42");
    EXPECT_EQ(c.FieldAsInteger("KAUFTRAG"), 1) << "field names ignore letter case";
    EXPECT_EQ(c.FieldAsLargeInt("kAuftrag"), 1);
    EXPECT_EQ(c.FieldAsDateTime("dErstellt"), QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59, 999)));
    EXPECT_EQ(c.FieldAsString("dErstellt"), "31.03.2024 23:59:59");
    EXPECT_FALSE(c.FieldAsDateTime("PaidAt").isValid()) << "0 reads as no date";
    EXPECT_DOUBLE_EQ(c.FieldAsFloat("fFaktor"), 1.0);
    EXPECT_FALSE(c.FieldIsNull("cKundeUstId"));
    EXPECT_THROW(c.FieldAsString("gibtsnicht"), ESQLContError);
    EXPECT_THROW(c.FieldAsInteger("gibtsnicht"), ESQLContError);
    EXPECT_TRUE(m_log.Text().isEmpty());

    c.Next();
    ASSERT_FALSE(c.Eof());
    EXPECT_EQ(c.FieldAsInteger("cAuftragsNr"), 0);
    EXPECT_TRUE(m_log.Text().contains(QString::fromUtf8("Ungültiger Wert im Feld cAuftragsNr <4x2>")));
    EXPECT_TRUE(c.FieldIsNull("cKundeUstId"));
    EXPECT_EQ(c.FieldAsString("cKundeUstId"), "");
    EXPECT_EQ(c.FieldAsString("fFaktor"), "1,5");
    EXPECT_EQ(c.FieldAsString("dErstellt"), "01.04.2024");

    c.Next();
    c.Next();
    EXPECT_TRUE(c.Eof());
    EXPECT_EQ(c.RecordCount(), 3);
    EXPECT_TRUE(c.FieldAsString("cAuftragsNr").isEmpty()) << "no current row: empty value";
    // A forward-only query starts again from the first row.
    c.First();
    ASSERT_FALSE(c.Eof());
    EXPECT_EQ(c.FieldAsInteger("kAuftrag"), 1);

    c.Close();
    EXPECT_FALSE(c.Active());
    EXPECT_TRUE(c.Eof());
    EXPECT_THROW(c.FieldAsInteger("kAuftrag"), ESQLContError);
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
}

TEST_F(SQLContTest, DateParametersCoverWholeDays)
{
    // The end date 31 March is passed as 1 April: documents up to 23:59:59.999 count, 1 April 00:00 does not.
    TSQLCont c(m_db.Param(), "QueryBelegMitte1", false);
    c.SetMessageWindow(&AskByPrompt);
    c.AddSQL("select count(*) as anzahl from Verkauf.tAuftrag as au (NOLOCK)");
    c.AddSQL("where (au.dErstellt >= :orderfromdate)");
    c.AddSQL("and (au.dErstellt < :ordertodate)");
    c.SetParamDateTime("orderfromdate", QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    c.SetParamDateTime("ordertodate", QDateTime(QDate(2024, 4, 1), QTime(0, 0)));
    ASSERT_TRUE(c.Open());
    EXPECT_EQ(c.FieldAsInteger("anzahl"), 2);
}

TEST_F(SQLContTest, WritableQueryScrollsAndCounts)
{
    TSQLCont c(m_db.Param(), "MSQuery", false, true);
    c.SetMessageWindow(&AskByPrompt);
    c.AddSQL("select kAuftrag from Verkauf.tAuftrag order by kAuftrag");
    ASSERT_TRUE(c.Open());
    EXPECT_EQ(c.RecordCount(), 3);
    EXPECT_EQ(c.FieldAsInteger("kAuftrag"), 1) << "counting keeps the position";
    c.Last();
    EXPECT_EQ(c.FieldAsInteger("kAuftrag"), 3);
    c.Next();
    EXPECT_TRUE(c.Eof());
    EXPECT_EQ(c.RecordCount(), 3);
    c.First();
    EXPECT_EQ(c.FieldAsInteger("kAuftrag"), 1);
}

TEST_F(SQLContTest, ExecSQLRunsCommandsAndReportsFailures)
{
    TSQLCont c(m_db.Param(), "SetInvoiceDate", false, true);
    c.SetMessageWindow(&AskByPrompt);
    c.AddSQL("update Verkauf.tAuftrag set dErstellt = '" + TSQLCont::DateLiteral(QDate(2024, 5, 6)) + "'");
    c.AddSQL("where (kAuftrag = 3)");
    EXPECT_TRUE(c.ExecSQL());
    c.ClearSQL();
    c.AddSQL("select dErstellt from Verkauf.tAuftrag where kAuftrag = 3");
    ASSERT_TRUE(c.Open());
    EXPECT_EQ(c.FieldAsDateTime("dErstellt"), QDateTime(QDate(2024, 5, 6), QTime(0, 0)));
    c.Close();

    c.ClearSQL();
    c.AddSQL("drop table Bellwyn_EingangsRechnungExport");
    EXPECT_FALSE(c.ExecSQL());
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    EXPECT_EQ(m_prompt->Calls()[0].Text, "SQL-Fehler (SetInvoiceDate)");
}

TEST_F(SQLContTest, StatementErrorIsShownWithLabel)
{
    TSQLCont c(m_db.Param(), "ProcessBelegKopf", false);
    c.SetMessageWindow(&AskByPrompt);
    c.AddSQL("select nichtda from tversion");
    EXPECT_FALSE(c.Open());
    EXPECT_FALSE(c.Active());
    EXPECT_TRUE(c.Eof());
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    EXPECT_TRUE(m_prompt->Calls()[0].Text.startsWith("ProcessBelegKopf - EDatabaseError: "))
        << m_prompt->Calls()[0].Text.toStdString();
    EXPECT_THROW(c.OpenWithoutMessage(), ESQLContError);
    EXPECT_EQ(m_prompt->Calls().size(), 1) << "OpenWithoutMessage shows nothing";
}

TEST_F(SQLContTest, WrongDataSourceIsReportedMaskedOnce)
{
    TSQLCont c(TStandIn::WrongParam(), "Global", true);
    c.SetMessageWindow(&AskByPrompt);
    c.AddSQL("select cVersion from tversion");
    EXPECT_FALSE(c.Open());
    EXPECT_FALSE(c.Active());
    EXPECT_TRUE(c.Eof());
    ASSERT_EQ(m_prompt->Calls().size(), 1) << "one message, not a second one for the query";
    const QString text = m_prompt->Calls()[0].Text;
    EXPECT_TRUE(text.startsWith("DBConnect: Global - EODBCError: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Data source name not found")) << text.toStdString();
    EXPECT_FALSE(text.contains("Geheim42"));
    EXPECT_TRUE(m_log.Text().contains("DBConnect: Global - EODBCError: "));
    EXPECT_FALSE(m_log.Text().contains("Geheim42"));

    EXPECT_FALSE(c.Connect());
    EXPECT_TRUE(c.LastError().startsWith("EODBCError: ")) << c.LastError().toStdString();
    EXPECT_THROW(c.OpenWithoutMessage(), ESQLContError);
    EXPECT_EQ(TSQLCont::OpenConnectionCount(), 0);
}

// A failed statement is told to the window the container's owner gave it and
// to nobody else: without one it is logged, and the prompt stays silent.
TEST_F(SQLContTest, FailureGoesOnlyToTheWindowTheOwnerGave)
{
    QStringList told;
    TSQLCont own(TStandIn::WrongParam(), "Global", true);
    own.SetMessageWindow([&told](const TUserMessage& m) {
        told << m.Text;
        return Btn::OK;
    });
    own.AddSQL("select cVersion from tversion");
    EXPECT_FALSE(own.Open());
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("DBConnect: Global - EODBCError: ")) << told[0].toStdString();

    TSQLCont none(m_db.Param(), "SetInvoiceDate", false, true);
    none.AddSQL("update nirgends set x = 1");
    EXPECT_FALSE(none.ExecSQL());
    EXPECT_TRUE(m_prompt->Calls().isEmpty()) << "no window for the whole process";
    EXPECT_EQ(told.size(), 1);
    EXPECT_TRUE(m_log.Text().contains("SetInvoiceDate - ")) << m_log.Text().toStdString();
}

TEST_F(SQLContTest, DebugLogShowsConnectionMasked)
{
    {
        // "-DEBUGFULL"
        TSQLCont::SetLogging(false, true);
        TSQLCont c(m_db.Param(), "Global", false);
        c.SetMessageWindow(&AskByPrompt);
        c.AddSQL("select cVersion from tversion (NOLOCK)");
        EXPECT_TRUE(c.Open());
        TSQLCont::SetLogging(false, false);
    }
    const QString log = m_log.Text();
    EXPECT_TRUE(log.contains("DBConnect: Global (SQLite) - Driver=SQLite3;Database=")) << log.toStdString();
    EXPECT_TRUE(log.contains(";UID=sa;PWD=xxxxx\r\n")) << log.toStdString();
    EXPECT_FALSE(log.contains("Geheim"));
    EXPECT_TRUE(log.contains("Global: select cVersion from tversion ")) << log.toStdString();
}

// What the start switches log: nothing without them, the connection with
// "-DEBUG", the statement as well with "-DEBUGFULL".
TEST_F(SQLContTest, LoggingFollowsTheStartSwitches)
{
    struct Case {
        const char* Name;
        bool Connections, Statements;
        bool ConnectLine, StatementLine;
    };
    const Case cases[] = {{"none", false, false, false, false},
                          {"-DEBUG", true, false, true, false},
                          {"-DEBUGFULL", false, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const qsizetype from = m_log.Text().size();
        TSQLCont::SetLogging(c.Connections, c.Statements);
        {
            TSQLCont cont(m_db.Param(), "Logged", false);
            cont.SetMessageWindow(&AskByPrompt);
            cont.AddSQL("select cVersion from tversion (NOLOCK)");
            EXPECT_TRUE(cont.Open());
        }
        TSQLCont::SetLogging(false, false);
        const QString log = m_log.Text().mid(from);
        EXPECT_EQ(log.contains("DBConnect: Logged"), c.ConnectLine) << log.toStdString();
        EXPECT_EQ(log.contains("Logged: select cVersion"), c.StatementLine) << log.toStdString();
    }
}

TEST_F(SQLContTest, AddSQLAfterDisconnectIsAnInternalError)
{
    TSQLCont c(m_db.Param(), "GetCompany", false, true);
    c.SetMessageWindow(&AskByPrompt);
    c.AddSQL("select 1 as eins");
    c.Disconnect();
    c.AddSQL("select 2 as zwei");
    EXPECT_EQ(c.SQL(), QStringList{"select 1 as eins"});
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    EXPECT_EQ(m_prompt->Calls()[0].Text, "Interner Fehler beim Erstellen des SQL Statements");
}

TEST_F(SQLContTest, SharedConnectionOutlivesTheReaderThatReleasesIt)
{
    ASSERT_EQ(TSQLCont::OpenConnectionCount(), 0);
    TSQLCont documents(m_db.Param(), "QueryBelegMitte1", true);
    documents.SetMessageWindow(&AskByPrompt);
    documents.AddSQL("select kAuftrag from Verkauf.tAuftrag as au (NOLOCK) order by kAuftrag");
    ASSERT_TRUE(documents.Open());
    // Kept in memory: its result holds the connection no longer (one open result per connection).
    ASSERT_TRUE(documents.KeepAllRows());
    EXPECT_EQ(TSQLCont::OpenConnectionCount(), 1);

    QList<int> keys;
    while (!documents.Eof()) {
        keys << documents.FieldAsInteger("kAuftrag");
        {
            // A lookup on the same shared connection, and a reader created and freed per document
            // (as the VAT analysis does for a foreign-currency sale).
            TSQLCont lookup(m_db.Param(), "ProcessBelegPos", true);
            lookup.SetMessageWindow(&AskByPrompt);
            lookup.AddSQL("select cVersion from tversion (NOLOCK)");
            ASSERT_TRUE(lookup.Open());
            EXPECT_EQ(lookup.FieldAsString("cVersion"), "1.6.32");
            lookup.Disconnect();
            TCOMJTL reader{TSalesReadSettings()};
            reader.Tell = &AskByPrompt;
        }
        EXPECT_TRUE(documents.Connected()) << "the document query keeps its connection";
        documents.Next();
    }
    EXPECT_EQ(keys, (QList<int>{1, 2, 3}));
    EXPECT_FALSE(TSQLCont::HasSharedConnection());
    documents.Disconnect();
    EXPECT_EQ(TSQLCont::OpenConnectionCount(), 0) << "the last holder closes the connection";

    // The next shared container opens a new connection.
    TSQLCont next(m_db.Param(), "Global", true);
    next.SetMessageWindow(&AskByPrompt);
    next.AddSQL("select count(*) as anzahl from Verkauf.tAuftrag");
    ASSERT_TRUE(next.Open());
    EXPECT_EQ(next.FieldAsInteger("anzahl"), 3);
    EXPECT_TRUE(TSQLCont::HasSharedConnection());
}

TEST_F(SQLContTest, TwoSharedContainersUseOneConnection)
{
    TSQLCont a(m_db.Param(), "Global", true);
    a.SetMessageWindow(&AskByPrompt);
    TSQLCont b(m_db.Param(), "ProcessBelegKopf", true);
    b.SetMessageWindow(&AskByPrompt);
    a.AddSQL("select 1 as eins");
    b.AddSQL("select 2 as zwei");
    ASSERT_TRUE(a.Open());
    // Read to its end: the connection is free for the other container's statement.
    a.Next();
    ASSERT_TRUE(a.Eof());
    ASSERT_TRUE(b.Open());
    EXPECT_EQ(TSQLCont::OpenConnectionCount(), 1);
    a.Disconnect();
    EXPECT_TRUE(b.Connected());
    EXPECT_EQ(b.FieldAsInteger("zwei"), 2);

    // Containers that do not share open their own.
    TSQLCont own(m_db.Param(), "CheckConnection", false, true);
    own.SetMessageWindow(&AskByPrompt);
    own.AddSQL("select 3 as drei");
    ASSERT_TRUE(own.Open());
    EXPECT_EQ(TSQLCont::OpenConnectionCount(), 2);
}

TEST_F(SQLContTest, TestConnectionAndListDatabases)
{
    TSQLCont c(m_db.Param(), "CheckDBConnection", false, true);
    c.SetMessageWindow(&AskByPrompt);
    QString server;
    EXPECT_TRUE(c.TestConnection(server));
    EXPECT_TRUE(server.startsWith("3.")) << server.toStdString();
    QStringList databases{"alt"};
    c.ListDatabases(databases);
    EXPECT_EQ(databases, QStringList{"main"});
    EXPECT_TRUE(m_prompt->Calls().isEmpty());

    TSQLCont wrong(TStandIn::WrongParam(), "CheckDBConnection", false, true);
    wrong.SetMessageWindow(&AskByPrompt);
    EXPECT_FALSE(wrong.TestConnection(server));
    EXPECT_EQ(server, "unbekannter Servertyp");
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    EXPECT_EQ(m_prompt->Calls()[0].Caption, "Einstellungen");
    EXPECT_EQ(m_prompt->Calls()[0].Text, QString::fromUtf8("Es konnte keinen Verbindung zur Datenbank aufgebaut werden.\n"
                                                           "Wahrscheinlich sind die Zugangsdaten nicht korrekt.\n"
                                                           "Bitte prüfen Sie diese!"));
    EXPECT_EQ(m_prompt->Calls()[0].Type, TMsgDlgType::Error);
    EXPECT_EQ(m_prompt->Calls()[0].Buttons, QStringList{"OK"});

    databases = QStringList{"alt"};
    wrong.ListDatabases(databases);
    EXPECT_EQ(databases, QStringList{"alt"}) << "nothing happens without a connection";
    EXPECT_TRUE(m_log.Text().contains("Fehler beim Verbinden der Datenbank:EODBCError: "));
    EXPECT_FALSE(m_log.Text().contains("Geheim42"));
}

TEST_F(SQLContTest, ConnectsThroughADataSourceName)
{
    // A data source of our own in a temporary odbc.ini (the driver "SQLite3" comes from ODBCSYSINI).
    const QByteArray previous = qgetenv("ODBCINI");
    const QString ini = m_db.Folder() + "/odbc.ini";
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QString("[bellwyn_test]\nDriver=SQLite3\nDatabase=%1\n").arg(m_db.File()).toUtf8());
    f.close();
    qputenv("ODBCINI", ini.toLocal8Bit());
    ForgetODBCIniCache();

    TMSSQLParam p;
    p.Database = "bellwyn_test";
    p.Password = "p{w=1}";
    TSQLCont c(p, "Global", true);
    c.SetMessageWindow(&AskByPrompt);
    c.AddSQL("select count(*) as anzahl from Verkauf.tAuftrag");
    const bool opened = c.Open();
    qputenv("ODBCINI", previous);
    ForgetODBCIniCache();
    ASSERT_TRUE(opened);
    EXPECT_EQ(c.FieldAsInteger("anzahl"), 3);
}

TEST_F(SQLContTest, TextIsReadInTheEncodingItIsRecognisedIn)
{
    // "Müller" as Windows-1252 bytes and as UTF-8 bytes.
    m_db.Exec("create table roh (k INTEGER, b BLOB);\n"
              "insert into roh values (1, X'204DFC6C6C657220');\n"
              "insert into roh values (2, X'4DC3BC6C6C6572')");
    TSQLCont c(m_db.Param(), "Global", false);
    c.SetMessageWindow(&AskByPrompt);
    c.AddSQL("select b from roh order by k");
    ASSERT_TRUE(c.Open());
    EXPECT_EQ(c.FieldAsString("b"), QString::fromUtf8("Müller"));
    c.Next();
    EXPECT_EQ(c.FieldAsString("b"), QString::fromUtf8("Müller"));
}

TEST_F(SQLContTest, AttachDataSourceShowsTheTranslatedStatement)
{
    QSqlQueryModel model;
    {
        TSQLCont c(m_db.Param(), "MSQuery", false, true);
        c.SetMessageWindow(&AskByPrompt);
        c.AddSQL("select TOP 2 kAuftrag from Verkauf.tAuftrag (NOLOCK) order by kAuftrag");
        c.AttachDataSource(&model);
        EXPECT_EQ(model.rowCount(), 2);
        EXPECT_EQ(model.data(model.index(1, 0)).toInt(), 2);
        model.clear();
    }
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
}

// A statement opened again with other parameters runs on the statement prepared
// before and returns the rows of the new values; another text is prepared anew.
TEST_F(SQLContTest, PreparedStatementServesNewParametersButNotAnotherText)
{
    TScopedSQLRecorder recorder;
    TSQLCont q(m_db.Param(), "Lookup", true);
    q.SetMessageWindow(&AskByPrompt);
    auto open = [&](const QString& sql, const QString& orderNo) {
        q.ClearSQL();
        q.AddSQL(sql);
        q.SetParamString("nr", orderNo);
        EXPECT_TRUE(q.Open()) << q.LastError().toStdString();
        QStringList keys;
        while (!q.Eof()) {
            keys << q.FieldAsString("kAuftrag");
            q.Next();
        }
        q.Close();
        return keys;
    };
    const QString byNumber = "select kAuftrag from Verkauf.tAuftrag where (cAuftragsNr = :nr)";
    EXPECT_EQ(open(byNumber, "4x2"), QStringList{"2"});
    EXPECT_FALSE(q.ReusedStatement());
    EXPECT_EQ(open(byNumber, "AU-3"), QStringList{"3"});
    EXPECT_TRUE(q.ReusedStatement());
    EXPECT_EQ(open(byNumber, "none"), QStringList{});
    EXPECT_TRUE(q.ReusedStatement());

    // A changed text (also one differing only in a literal) is translated and prepared for itself.
    const QString other = "select kAuftrag from Verkauf.tAuftrag where (cAuftragsNr <> :nr) and (kAuftrag > 1) order by kAuftrag";
    EXPECT_EQ(open(other, "4x2"), QStringList{"3"});
    EXPECT_FALSE(q.ReusedStatement());
    QString changed = other;
    changed.replace("kAuftrag > 1", "kAuftrag > 0");
    EXPECT_EQ(open(changed, "4x2"), (QStringList{"1", "3"}));
    EXPECT_FALSE(q.ReusedStatement());
    EXPECT_TRUE(q.ExecutedSQL().contains("kAuftrag > 0"));

    // The columns of a reused statement are the statement's own: a field it lacks still raises.
    q.ClearSQL();
    q.AddSQL(byNumber);
    q.SetParamString("nr", "4x2");
    ASSERT_TRUE(q.Open());
    EXPECT_EQ(q.FieldAsInteger("kAuftrag"), 2);
    EXPECT_THROW(q.FieldAsString("cAuftragsNr"), ESQLContError);
    q.Close();

    // Every open is recorded with the text it ran.
    ASSERT_EQ(recorder.Records().size(), 6);
    EXPECT_EQ(recorder.Records()[4].Text, changed);
}

// A statement that a container let go of serves the next container with the same
// text on the connection (a container created per document).
TEST_F(SQLContTest, StatementOfADisconnectedContainerServesTheNextOne)
{
    const QString sql = "select cAuftragsNr from Verkauf.tAuftrag where (kAuftrag = :key)";
    const char* expected[] = {" 42 ", "4x2", "AU-3"};
    for (int key = 1; key <= 3; ++key) {
        TSQLCont q(m_db.Param(), "GetShadowOrder", true);
        q.SetMessageWindow(&AskByPrompt);
        q.AddSQL(sql);
        q.SetParamString("key", QString::number(key));
        ASSERT_TRUE(q.Open());
        EXPECT_EQ(q.ReusedStatement(), key > 1) << key;
        EXPECT_EQ(q.FieldAsString("cAuftragsNr"), QString::fromLatin1(expected[key - 1]).trimmed());
        q.Disconnect();
    }
    // A writable (scrollable) container does not take a forward-only statement.
    TSQLCont writable(m_db.Param(), "Edit", true, true);
    writable.SetMessageWindow(&AskByPrompt);
    writable.AddSQL(sql);
    writable.SetParamString("key", "2");
    ASSERT_TRUE(writable.Open());
    EXPECT_FALSE(writable.ReusedStatement());
    EXPECT_EQ(writable.RecordCount(), 1);
}

// A document key built into the text goes to the server bound: the text (and the
// record) keeps the number, each open returns the rows of its own key.
TEST_F(SQLContTest, KeyInTheTextIsSentBound)
{
    TScopedSQLRecorder recorder;
    TSQLCont q(m_db.Param(), "ProcessBelegPos", true);
    q.SetMessageWindow(&AskByPrompt);
    auto open = [&](qint64 key) {
        q.ClearSQL();
        q.AddSQL("select cAuftragsNr, 1 as eins from Verkauf.tAuftrag as au (NOLOCK)");
        q.AddSQL("where (au.kAuftrag = " + QString::number(key) + ") and (au.cAuftragsNr <> '99')");
        q.SetParamKey("posid", key);
        EXPECT_TRUE(q.Open());
        const QString value = q.Eof() ? QStringLiteral("-") : q.FieldAsString("cAuftragsNr");
        q.Close();
        return value;
    };
    EXPECT_EQ(open(2), "4x2");
    EXPECT_TRUE(q.ExecutedSQL().contains(":posid")) << q.ExecutedSQL().toStdString();
    EXPECT_EQ(open(3), "AU-3");
    EXPECT_TRUE(q.ReusedStatement());
    // The same digits inside a text literal do not count.
    EXPECT_EQ(open(99), "-");
    EXPECT_TRUE(q.ReusedStatement());
    EXPECT_EQ(q.SQL().last(), "where (au.kAuftrag = 99) and (au.cAuftragsNr <> '99')");
    EXPECT_EQ(recorder.Records().last().Text.split('\n').last(), "where (au.kAuftrag = 99) and (au.cAuftragsNr <> '99')");

    // Where the number also stands elsewhere in the text, the text runs as it is.
    EXPECT_EQ(open(1), "42");
    EXPECT_FALSE(q.ExecutedSQL().contains(":posid"));
    EXPECT_TRUE(q.ExecutedSQL().contains("au.kAuftrag = 1)"));
    // After it, another key is bound again; another text with the key is bound in its own place.
    EXPECT_EQ(open(3), "AU-3");
    EXPECT_TRUE(q.ExecutedSQL().contains("au.kAuftrag = :posid)"));
    q.ClearSQL();
    q.AddSQL("select cAuftragsNr from Verkauf.tAuftrag as au (NOLOCK)");
    q.AddSQL("where (au.cAuftragsNr <> 'x') and (au.kAuftrag = 3)");
    q.SetParamKey("posid", 3);
    ASSERT_TRUE(q.Open());
    EXPECT_EQ(q.FieldAsString("cAuftragsNr"), "AU-3");
    EXPECT_TRUE(q.ExecutedSQL().endsWith("(au.kAuftrag = :posid)")) << q.ExecutedSQL().toStdString();
    q.Close();
}

// The SQLite ODBC driver ends a value at the next ";" whatever braces surround it:
// a ";" in the user, the password or the data-source name would reach it as keys of
// their own ("Database=" of another file). Such a connection is refused before it
// is made, with a message naming the field; SQL Server drivers keep the braced form.
TEST_F(SQLContTest, SemicolonInAValueForTheSQLiteDriverIsRefused)
{
    TStandIn other;
    other.Exec("create table tversion (cVersion TEXT COLLATE NOCASE);\ninsert into tversion values ('9.9.9');\n");
    QTemporaryDir odbc;
    auto write = [&odbc](const QString& name, const QByteArray& text) {
        QFile f(odbc.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("odbc.ini", "[bellwyn_probe]\nDriver=SQLite3\nDatabase=" + m_db.File().toLocal8Bit()
                          + "\n[wawi_sql]\nDriver=FreeTDS\nServer=sql01\n");
    // The drivers go into the process's own system folder: the driver manager
    // keeps the first ODBCSYSINI it reads, so pointing it elsewhere would stay.
    TScopedODBCSystemFiles system("[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"
                                  "[FreeTDS]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so\n",
                                  QByteArray());
    ASSERT_TRUE(system.Written());
    TScopedODBCIni userIni(odbc.filePath("odbc.ini"));

    TMSSQLParam p;
    p.ServerType = TServerType::ODBC;
    p.Database = "bellwyn_probe";
    p.User = "sa";
    p.Password = "x;Database=" + other.File() + ";";
    {
        TSQLCont c(p, "Global", false, true);
        c.SetMessageWindow(&AskByPrompt);
        c.AddSQL("select cVersion from tversion");
        EXPECT_FALSE(c.Connect());
        EXPECT_EQ(c.LastError(), QString::fromUtf8("Das Feld \"Kennwort\" der ERP-Verbindung enthält ein \";\". Der "
                                                   "SQLite-ODBC-Treiber kann diesen Wert nicht sicher übernehmen; die "
                                                   "Verbindung wird nicht aufgebaut.\nBitte ändern Sie den Wert in den "
                                                   "Datenbank-Einstellungen."));
        EXPECT_EQ(TSQLCont::OpenConnectionCount(), 0);
        EXPECT_FALSE(c.Open());
        EXPECT_FALSE(c.Active());
    }
    struct Case {
        const char* Name;
        TServerType Type;
        QString Database;
        QString User;
        QString Password;
        bool Refused;
    } cases[] = {
        {"user of the SQLite source", TServerType::ODBC, "bellwyn_probe", "sa;Database=x", "pw", true},
        {"SQLite driver in a connection string", TServerType::ODBC, "Driver=SQLite3;Database=" + m_db.File(), "sa", "a;b", true},
        {"plain values", TServerType::ODBC, "bellwyn_probe", "sa", "Geheim42", false},
        {"FreeTDS data source keeps the braced form", TServerType::ODBC, "wawi_sql", "sa", "a;b", false},
        {"FreeTDS server type", TServerType::FreeTDS, "eazybusiness", "sa", "a;b", false},
    };
    for (const Case& c : cases) {
        TMSSQLParam q;
        q.ServerType = c.Type;
        q.Database = c.Database;
        q.User = c.User;
        q.Password = c.Password;
        EXPECT_EQ(!ODBCConnectionValueProblem(q).isEmpty(), c.Refused) << c.Name;
    }
}

TEST_F(SQLContTest, ReadTransactionHoldsTheStandInUntilItEnds)
{
    auto tryWrite = [&]() {
        bool written = false;
        {
            QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
            writer.setDatabaseName(m_db.File());
            writer.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
            EXPECT_TRUE(writer.open());
            QSqlQuery q(writer);
            written = q.exec(QStringLiteral("update tversion set cVersion = cVersion"));
            writer.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
        return written;
    };
    TSQLCont orders(m_db.Param(), "ProcessBelegKopf", true);
    orders.SetMessageWindow(&AskByPrompt);
    orders.AddSQL("select kAuftrag from Verkauf.tAuftrag as au (NOLOCK) where au.kAuftrag > :k order by kAuftrag");
    orders.SetParamString("k", "0");
    ASSERT_TRUE(orders.Connect());
    {
        TSQLReadTransaction transaction(orders);
        EXPECT_TRUE(transaction.Active());
        ASSERT_TRUE(orders.Open());
        QList<int> keys;
        for (; !orders.Eof(); orders.Next())
            keys << orders.FieldAsInteger("kAuftrag");
        EXPECT_EQ(keys, (QList<int>{1, 2, 3}));
        orders.Close();
        EXPECT_FALSE(tryWrite()) << "the file is read in one transaction";
    }
    EXPECT_TRUE(tryWrite()) << "the transaction ended with its scope";
}

// The payments of tZahlung from 1 January 2024 up to `to`, in date order, read
// in parts of about `expected` rows over the range (0: unknown, parts of a week).
namespace {
void PaymentsInParts(TSQLCont& cont, const QString& columns, const QDate& to, qint64 expected)
{
    cont.SetMessageWindow(&AskByPrompt);
    cont.AddSQL("select " + columns + " from tZahlung as zah (NOLOCK)");
    cont.AddSQL("where (zah.dDatum >= :orderfromdate) and (zah.dDatum < :ordertodate)");
    cont.AddSQL("order by zah.dDatum");
    cont.SetParamDateTime("orderfromdate", QDate(2024, 1, 1).startOfDay());
    cont.SetParamDateTime("ordertodate", to.startOfDay());
    cont.ReadInParts("orderfromdate", "ordertodate", expected);
}
} // namespace

// Payments on both sides of the boundaries of the parts a range of January and
// February is read in, on a boundary itself, a part without rows, and one
// after the range.
const char* const kPayments =
    "create table tZahlung (kZahlung INTEGER PRIMARY KEY, kBestellung INTEGER, dDatum TIMESTAMP, fBetrag REAL);\n"
    "insert into tZahlung values (1, 1, '2024-01-01 00:00:00.000', 1);\n"
    "insert into tZahlung values (2, 1, '2024-01-07 23:59:59.999', 2.5);\n"
    "insert into tZahlung values (3, 2, '2024-01-08 00:00:00.000', NULL);\n"
    "insert into tZahlung values (4, 2, '2024-01-08 00:00:00.000', 4);\n"
    "insert into tZahlung values (5, 3, '2024-02-20 12:00:00.000', 5);\n"
    "insert into tZahlung values (6, 3, '2024-02-29 23:59:59.999', 6);\n"
    "insert into tZahlung values (7, 3, '2024-03-01 00:00:00.000', 7);\n";

TEST_F(SQLContTest, ARangeReadInPartsIsOneResultInOrder)
{
    m_db.Exec(QString::fromLatin1(kPayments));
    qint64 executions = 0;
    int readAhead = 0;
    // expected: the rows the caller expects (0: unknown, parts of a week); ahead:
    // each next part read on a thread of its own while the part before is read.
    auto read = [&](bool direct, qint64 expected = 0, bool ahead = false) {
        const qint64 before = TODBCExecutions::Count();
        TSQLCont::SetDirectReading(direct);
        TSQLCont cont(m_db.Param(), "ProcessBelegKopf", true);
        PaymentsInParts(cont, "kZahlung, fBetrag * 2 as doppelt, dDatum", QDate(2024, 3, 1), expected);
        if (ahead)
            cont.ReadPartsAhead();
        QStringList rows;
        EXPECT_TRUE(cont.Open());
        for (; !cont.Eof(); cont.Next())
            rows << cont.FieldAsString("kZahlung") + "|" + cont.FieldAsString("doppelt") + "|"
                    + cont.FieldAsString("dDatum");
        EXPECT_EQ(cont.RecordCount(), rows.size());
        readAhead = cont.PartsReadAhead();
        TSQLCont::SetDirectReading(true);
        executions = TODBCExecutions::Count() - before;
        return rows;
    };
    const QStringList expected = {"1|2|01.01.2024", "2|5|07.01.2024 23:59:59", "3||08.01.2024", "4|8|08.01.2024",
                                  "5|10|20.02.2024 12:00:00", "6|12|29.02.2024 23:59:59"};
    EXPECT_EQ(read(true), expected);
    const qint64 weeks = executions;
    EXPECT_EQ(read(false), expected);
    // Many rows expected over the range: parts of a day (60 of them), the same rows.
    EXPECT_EQ(read(true, 500 * 60), expected);
    EXPECT_GE(executions, 60);
    EXPECT_LT(weeks, 12);
    // Few rows: parts stay a week.
    EXPECT_EQ(read(true, 50), expected);
    EXPECT_EQ(executions, weeks);
    // The parts read ahead give the same rows, values and texts (the doubled
    // amount is a computed column, NULL in the first row of a part), by the week
    // and by the day; the parts after the first row come from there.
    EXPECT_EQ(read(true, 0, true), expected);
    EXPECT_GT(readAhead, 0);
    EXPECT_EQ(read(true, 500 * 60, true), expected);
    EXPECT_GE(readAhead, 50);
}

// Six days of 2,100 payments each, from 10 January 2024, among payments at noon
// of every day of January and February.
const char* const kCrowdedPayments =
    "create table tZahlung (kZahlung INTEGER PRIMARY KEY, dDatum TIMESTAMP, fBetrag REAL);\n"
    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 12600)\n"
    "insert into tZahlung (dDatum, fBetrag) select printf('2024-01-%02d %s.000', 10 + (i - 1) / 2100,"
    " time(((i - 1) % 2100) * 40, 'unixepoch')), i from n;\n"
    "with recursive d(k) as (select 0 union all select k + 1 from d where k < 58)\n"
    "insert into tZahlung (dDatum, fBetrag) select strftime('%Y-%m-%d 12:00:30.000', '2024-01-01', '+' || k || ' days'),"
    " -k from d;\n";

// Six days of 2,100 payments each (more than a part read ahead may hold) among
// days of one. Every row comes once and in order whether the parts are read
// ahead or not. The crowded days run here one after another: only the attempts
// begun before the first of them was met are made ahead, and reading ahead takes
// up again after them.
TEST_F(SQLContTest, CrowdedPartsRunHereAndReadingAheadGoesOnAfterThem)
{
    m_db.Exec(QString::fromLatin1(kCrowdedPayments));
    auto read = [&](bool ahead, qint64* executions, int* readAhead) {
        const qint64 before = TODBCExecutions::Count();
        TSQLCont cont(m_db.Param(), "ProcessBelegKopf", true);
        // Parts of a day.
        PaymentsInParts(cont, "kZahlung, dDatum", QDate(2024, 2, 29), 500 * 59);
        if (ahead)
            cont.ReadPartsAhead();
        QStringList rows;
        EXPECT_TRUE(cont.Open());
        for (; !cont.Eof(); cont.Next())
            rows << cont.FieldAsString("kZahlung");
        *readAhead = cont.PartsReadAhead();
        cont.Close();
        *executions = TODBCExecutions::Count() - before;
        return rows;
    };
    qint64 plainExecutions = 0, aheadExecutions = 0;
    int readAhead = 0;
    const QStringList plain = read(false, &plainExecutions, &readAhead);
    ASSERT_EQ(plain.size(), 12600 + 59);
    EXPECT_EQ(readAhead, 0);
    EXPECT_EQ(read(true, &aheadExecutions, &readAhead), plain);
    // 59 days: 50 before and after the crowded ones, of which the first, the
    // last ones before the crowd and the two after it run here.
    EXPECT_GE(readAhead, 50);
    // Beside the parts themselves: each reader's first statement (it describes
    // the columns as the first part did) and the attempts at the first two
    // crowded days, which were under way when the first of them was met.
    EXPECT_LE(aheadExecutions - plainExecutions, 4 + 2) << aheadExecutions << " against " << plainExecutions;
}

// A read that looks ahead as the sales read does (ValuesAhead for the next
// batch at every batch's first row) over parts read here and parts read ahead,
// of one row and of hundreds, sees every row once and in order, ahead as when
// it gets there; and a field read by its position is the field read by name.
TEST_F(SQLContTest, RowsKeptAheadAcrossPartsAndFieldsByPosition)
{
    m_db.Exec(QString::fromLatin1(kCrowdedPayments));
    QStringList plain;
    {
        TSQLCont cont(m_db.Param(), "ProcessBelegKopf", true);
        PaymentsInParts(cont, "kZahlung, dDatum, fBetrag", QDate(2024, 2, 29), 500 * 59);
        EXPECT_TRUE(cont.Open());
        for (; !cont.Eof(); cont.Next())
            plain << cont.FieldAsString("kZahlung") + "|" + cont.FieldAsString("dDatum") + "|"
                    + cont.FieldAsString("fBetrag");
    }
    ASSERT_EQ(plain.size(), 12600 + 59);
    // Looked ahead by a batch at each batch's first row, or far (over more
    // than two parts of rows) at every few rows: the rows kept then reach
    // over several parts read ahead, which go only once the read has passed them.
    struct TCase {
        const char* Name;
        bool ByRows;
        bool Ahead;
        int Every;
        int Count;
    };
    constexpr int kBatch = 120;
    const TCase cases[] = {{"days", false, false, kBatch, kBatch},
                           {"days ahead", false, true, kBatch, kBatch},
                           {"rows ahead", true, true, kBatch, kBatch},
                           {"rows ahead, far", true, true, 37, 1100},
                           {"days ahead, far", false, true, 37, 1100}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSQLCont cont(m_db.Param(), "ProcessBelegKopf", true);
        PaymentsInParts(cont, "kZahlung, dDatum, fBetrag", QDate(2024, 2, 29), 500 * 59);
        if (c.ByRows)
            cont.CutPartsByRows("tZahlung as zah", "zah.dDatum");
        if (c.Ahead)
            cont.ReadPartsAhead();
        ASSERT_TRUE(cont.Open()) << cont.LastError().toStdString();
        const int key = cont.FieldIndex("kZahlung");
        const int date = cont.FieldIndex("dDatum");
        const int amount = cont.FieldIndex("fBetrag");
        QStringList rows;
        for (; !cont.Eof(); cont.Next()) {
            if (rows.size() % c.Every == 0) {
                const QVector<QVariant> keys = cont.ValuesAhead("kZahlung", c.Count);
                const TKeptColumn dates = cont.ColumnAhead("dDatum", c.Count);
                const QStringList expected = plain.mid(rows.size(), c.Count);
                ASSERT_EQ(keys.size(), expected.size()) << rows.size();
                ASSERT_EQ(dates.size(), expected.size()) << rows.size();
                for (qsizetype i = 0; i < keys.size(); ++i) {
                    ASSERT_EQ(TSQLCont::TextOfValue(keys[i]), expected[i].section('|', 0, 0)) << rows.size() + i;
                    ASSERT_EQ(TSQLCont::TextOfValue(dates.at(i)), expected[i].section('|', 1, 1)) << rows.size() + i;
                }
            }
            const QString row = cont.FieldAsStringAt(key) + "|" + cont.FieldAsStringAt(date) + "|"
                + cont.FieldAsStringAt(amount);
            ASSERT_EQ(row, cont.FieldAsString("kZahlung") + "|" + cont.FieldAsString("dDatum") + "|"
                               + cont.FieldAsString("fBetrag"));
            EXPECT_EQ(cont.FieldAsLargeIntAt(key), cont.FieldAsLargeInt("kZahlung"));
            bool ok = false;
            EXPECT_EQ(cont.FieldAsNumberAt(amount, &ok), cont.FieldAsFloat("fBetrag"));
            EXPECT_TRUE(ok);
            EXPECT_EQ(cont.FieldAsDateTimeAt(date), cont.FieldAsDateTime("dDatum"));
            EXPECT_FALSE(cont.FieldIsNullAt(amount));
            rows << row;
        }
        EXPECT_EQ(rows, plain);
        if (c.Ahead) {
            EXPECT_GT(cont.PartsReadAhead(), 0);
        }
        // A position the result does not have, and any position once it is closed.
        EXPECT_THROW(cont.FieldAsStringAt(-1), ESQLContError);
        EXPECT_THROW(cont.FieldAsStringAt(3), ESQLContError);
        cont.Close();
        EXPECT_THROW(cont.FieldAsStringAt(key), ESQLContError);
    }
}

// A container filled anew runs the lines it was given since ClearSQL, however
// many of them are those it ran before.
TEST_F(SQLContTest, StatementFilledAgainRunsOnlyItsNewLines)
{
    TSQLCont q(m_db.Param(), "Lines", true);
    q.SetMessageWindow(&AskByPrompt);
    auto keys = [&](const QStringList& lines) {
        q.ClearSQL();
        for (const QString& line : lines)
            q.AddSQL(line);
        EXPECT_EQ(q.SQL(), lines);
        QStringList read;
        if (!q.Open())
            return read;
        for (; !q.Eof(); q.Next())
            read << q.FieldAsString("kAuftrag");
        return read;
    };
    const QString select = "select kAuftrag from Verkauf.tAuftrag as au";
    const QString order = "order by au.kAuftrag";
    EXPECT_EQ(keys({select, "where au.kAuftrag >= 2", order}), QStringList({"2", "3"}));
    EXPECT_EQ(keys({select, "where au.kAuftrag >= 2", order}), QStringList({"2", "3"}));
    EXPECT_EQ(keys({select, order}), QStringList({"1", "2", "3"})) << "a line left out";
    EXPECT_EQ(keys({select, "where au.kAuftrag <= 2", order}), QStringList({"1", "2"})) << "a line changed";
    EXPECT_EQ(keys({select}).size(), 3) << "fewer lines";
    q.ClearSQL();
    EXPECT_TRUE(q.SQL().isEmpty());
}

// Parts cut by the rows of the statement's table instead of by time: each holds
// a few hundred rows, the crowded days as the quiet ones, so every part is read
// ahead. Rows of one date (a day's 700 payments at the same second) stay in one
// part. Where the rows cannot be counted (a table that is not there), the parts
// are cut by time, with the same rows.
TEST_F(SQLContTest, PartsCutByRowsHoldAFewHundredRowsEach)
{
    m_db.Exec(QString::fromLatin1(kCrowdedPayments));
    m_db.Exec(QStringLiteral("update tZahlung set dDatum = '2024-01-20 09:00:00.000' where kZahlung between 12601 - 700 and 12600;"));
    struct TCase {
        const char* Name;
        QString Table;
        bool Ahead;
        qint64 MinExecutions, MaxExecutions;
        int MinReadAhead;
    };
    // 12,659 rows: one statement for the part starts and 26 parts (a part starts
    // at every 500th row; the 700 of one second make one part of at least 700).
    // Read ahead, beside them the readers' own first statements; all parts but
    // the first two come from the readers.
    const QVector<TCase> cases = {
        {"by rows", "tZahlung as zah (NOLOCK)", false, 1 + 26, 1 + 26, 0},
        {"by rows, read ahead", "tZahlung as zah (NOLOCK)", true, 1 + 26, 1 + 26 + 6, 24},
        {"no such table: by the day", "tFehlt as zah (NOLOCK)", false, 59, 61, 0},
    };
    QStringList plain;
    {
        TSQLCont::SetDirectReading(false);
        TSQLCont cont(m_db.Param(), "ProcessBelegKopf", true);
        PaymentsInParts(cont, "kZahlung, dDatum", QDate(2024, 2, 29), 500 * 59);
        EXPECT_TRUE(cont.Open());
        for (; !cont.Eof(); cont.Next())
            plain << cont.FieldAsString("kZahlung");
        TSQLCont::SetDirectReading(true);
    }
    ASSERT_EQ(plain.size(), 12600 + 59);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const qint64 before = TODBCExecutions::Count();
        TSQLCont cont(m_db.Param(), "ProcessBelegKopf", true);
        PaymentsInParts(cont, "kZahlung, dDatum", QDate(2024, 2, 29), 500 * 59);
        cont.CutPartsByRows(c.Table, "zah.dDatum");
        if (c.Ahead)
            cont.ReadPartsAhead();
        QStringList rows;
        EXPECT_TRUE(cont.Open()) << cont.LastError().toStdString();
        for (; !cont.Eof(); cont.Next())
            rows << cont.FieldAsString("kZahlung");
        const int readAhead = cont.PartsReadAhead();
        cont.Close();
        const qint64 executions = TODBCExecutions::Count() - before;
        EXPECT_EQ(rows, plain);
        EXPECT_GE(executions, c.MinExecutions);
        EXPECT_LE(executions, c.MaxExecutions) << executions;
        EXPECT_GE(readAhead, c.MinReadAhead) << readAhead;
    }
}

namespace {

// The recorded executions sent once more, in their order, through the ODBC
// layer on a connection of its own: each text with values prepared once and
// its recorded values bound to the placeholders the text holds, a text without
// values run as it stands. The first column of every row, as text.
QStringList SendAgain(const QString& file, const QVector<TSQLExecutionRecord>& executions)
{
    QStringList rows;
    {
        QSqlDatabase odbc = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("send_again"));
        odbc.setDatabaseName(QStringLiteral("Driver=SQLite3;Database=") + file);
        if (!odbc.open()) {
            ADD_FAILURE() << "no connection";
            return rows;
        }
        void* connection = *static_cast<void* const*>(odbc.driver()->handle().constData());
        const TODBCDriverInfo info = TODBCDriverInfo::Ask(connection);
        QHash<QString, std::shared_ptr<TODBCStatement>> prepared;
        for (const TSQLExecutionRecord& e : executions) {
            QString error;
            std::shared_ptr<TODBCStatement> statement = prepared.value(e.Executed);
            if (e.Params.isEmpty()) {
                statement = std::make_shared<TODBCStatement>(connection, info);
                EXPECT_TRUE(statement->ExecuteText(e.Executed, 0, nullptr, &error)) << error.toStdString();
            } else {
                if (!statement) {
                    statement = prepared[e.Executed] = std::make_shared<TODBCStatement>(connection, info);
                    EXPECT_TRUE(statement->Prepare(e.Executed, &error)) << error.toStdString();
                }
                QStringList placeholders;
                for (const QString& name : e.Params.keys())
                    placeholders << (e.Executed.contains(':' + name, Qt::CaseInsensitive) ? ':' + name : QString());
                EXPECT_TRUE(statement->Rebind(e.Params, e.Params.keys(), placeholders));
                EXPECT_TRUE(statement->Execute(&error)) << e.Executed.toStdString() << ": " << error.toStdString();
            }
            while (statement->ColumnCount() > 0 && statement->Fetch())
                rows << TSQLCont::TextOfValue(statement->Value(0));
            EXPECT_EQ(statement->Error(), QString()) << e.Executed.toStdString();
            statement->Close();
        }
        prepared.clear();
        odbc.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("send_again"));
    return rows;
}

} // namespace

// A recorder keeps each execution that reached the driver with its text and
// the values bound for it: every part of a range read in parts with that
// part's bounds, a key sent bound, each batch of keys with its own values, a
// text without values, and the BEGIN and COMMIT of a read transaction. Sent
// once more in the recorded order, they give the rows the containers read.
TEST_F(SQLContTest, RecordedExecutionsSentAgainGiveTheRowsThatWereRead)
{
    m_db.Exec(QString::fromLatin1(kPayments));
    const QDateTime january = QDate(2024, 1, 1).startOfDay();
    const QDateTime march = QDate(2024, 3, 1).startOfDay();
    // Reads a statement to its end; the first column of every row.
    const auto readAll = [](TSQLCont& cont) {
        QStringList rows;
        EXPECT_TRUE(cont.Open()) << cont.LastError().toStdString();
        for (; !cont.Eof(); cont.Next())
            rows << cont.FieldAsString(cont.Record().fieldName(0));
        cont.Close();
        return rows;
    };
    const auto readRange = [&](TSQLCont& cont) {
        cont.AddSQL("select kZahlung, dDatum from tZahlung as zah (NOLOCK)");
        cont.AddSQL("where (zah.dDatum >= :orderfromdate) and (zah.dDatum < :ordertodate)");
        cont.AddSQL("order by zah.dDatum, zah.kZahlung");
        cont.SetParamDateTime("orderfromdate", january);
        cont.SetParamDateTime("ordertodate", march);
        cont.ReadInParts("orderfromdate", "ordertodate");
        return readAll(cont);
    };
    // The range's bounds of each execution, as "from-to" in days of the year.
    const auto bounds = [](const QVector<TSQLExecutionRecord>& executions) {
        QStringList out;
        for (const TSQLExecutionRecord& e : executions)
            out << QString::number(e.Params.value("orderfromdate").toDateTime().date().dayOfYear()) + "-"
                       + QString::number(e.Params.value("ordertodate").toDateTime().date().dayOfYear());
        return out;
    };
    // Twelve keys a batch, as the read binds them (the last key repeated to fill the batch):
    // their names sort otherwise than their numbers.
    const auto batchParams = [](const QList<qint64>& keys) {
        QMap<QString, QVariant> params;
        for (int i = 0; i < 12; ++i)
            params.insert("posid" + QString::number(i), keys.at(qMin<qsizetype>(i, keys.size() - 1)));
        return params;
    };
    const QList<QList<qint64>> batches = {{3, 1}, {2}};

    struct Case {
        const char* Name;
        bool Direct;
        std::function<QStringList(TSQLCont&)> Read;
        // The executions between BEGIN and COMMIT.
        std::function<void(const QVector<TSQLExecutionRecord>&)> Check;
    };
    const Case cases[] = {
        {"a range read in parts: each part with its own bounds", true, readRange,
         [&](const QVector<TSQLExecutionRecord>& executions) {
             // Parts that follow each other from the range's start to its end, one text.
             const QStringList parts = bounds(executions);
             ASSERT_GT(parts.size(), 1);
             EXPECT_TRUE(parts.first().startsWith("1-"));
             EXPECT_TRUE(parts.last().endsWith("-61"));
             for (qsizetype i = 1; i < parts.size(); ++i)
                 EXPECT_EQ(parts[i].section('-', 0, 0), parts[i - 1].section('-', 1)) << parts.join(' ').toStdString();
             for (const TSQLExecutionRecord& e : executions)
                 EXPECT_EQ(e.Executed, executions.first().Executed);
         }},
        {"the same range through Qt's driver: one execution over the whole range", false, readRange,
         [&](const QVector<TSQLExecutionRecord>& executions) {
             EXPECT_EQ(bounds(executions), QStringList{"1-61"});
         }},
        {"a key built into the text: sent bound, with the key as its value", true,
         [&](TSQLCont& cont) {
             QStringList rows;
             for (const qint64 key : {2, 3, 1}) {
                 cont.ClearSQL();
                 cont.AddSQL("select cAuftragsNr from Verkauf.tAuftrag as au (NOLOCK)");
                 cont.AddSQL("where (au.kAuftrag = " + QString::number(key) + ")");
                 cont.SetParamKey("posid", key);
                 rows << readAll(cont);
             }
             return rows;
         },
         [&](const QVector<TSQLExecutionRecord>& executions) {
             ASSERT_EQ(executions.size(), 3);
             for (int i = 0; i < 3; ++i) {
                 EXPECT_TRUE(executions[i].Executed.endsWith("(au.kAuftrag = :posid)")) << executions[i].Executed.toStdString();
                 EXPECT_EQ(executions[i].Params.keys(), QStringList{"posid"});
                 EXPECT_EQ(executions[i].Params.value("posid").toLongLong(), (QList<qint64>{2, 3, 1}).at(i));
             }
         }},
        {"batches of keys: each execution with its batch's values", true,
         [&](TSQLCont& cont) {
             QStringList rows;
             QStringList placeholders;
             for (int i = 0; i < 12; ++i)
                 placeholders << ":posid" + QString::number(i);
             for (const QList<qint64>& keys : batches) {
                 cont.ClearSQL();
                 cont.AddSQL("select kAuftrag from Verkauf.tAuftrag where kAuftrag in (" + placeholders.join(", ")
                             + ") order by kAuftrag");
                 const QMap<QString, QVariant> params = batchParams(keys);
                 for (auto it = params.cbegin(); it != params.cend(); ++it)
                     cont.SetParamLargeInt(it.key(), it.value().toLongLong());
                 rows << readAll(cont);
             }
             return rows;
         },
         [&](const QVector<TSQLExecutionRecord>& executions) {
             ASSERT_EQ(executions.size(), batches.size());
             for (qsizetype i = 0; i < batches.size(); ++i) {
                 const QMap<QString, QVariant> expected = batchParams(batches[i]);
                 EXPECT_EQ(executions[i].Params.keys(), expected.keys());
                 for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                     EXPECT_EQ(executions[i].Params.value(it.key()).toLongLong(), it.value().toLongLong()) << it.key().toStdString();
             }
         }},
        {"a text without values: recorded without values", true,
         [&](TSQLCont& cont) {
             cont.AddSQL("select cAuftragsNr from Verkauf.tAuftrag order by kAuftrag");
             return readAll(cont);
         },
         [&](const QVector<TSQLExecutionRecord>& executions) {
             ASSERT_EQ(executions.size(), 1);
             EXPECT_TRUE(executions[0].Params.isEmpty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TScopedSQLRecorder recorder;
        QStringList read;
        {
            TSQLCont cont(m_db.Param(), "Recorded", true);
            cont.SetMessageWindow(&AskByPrompt);
            ASSERT_TRUE(cont.Connect());
            TSQLReadTransaction transaction(cont);
            TSQLCont::SetDirectReading(c.Direct);
            read = c.Read(cont);
            TSQLCont::SetDirectReading(true);
        }
        ASSERT_FALSE(read.isEmpty());
        EXPECT_EQ(recorder.RowsFetched(), read.size());
        const QVector<TSQLExecutionRecord>& executions = recorder.Executions();
        ASSERT_GE(executions.size(), 3);
        EXPECT_EQ(executions.first().Executed, "BEGIN");
        EXPECT_EQ(executions.last().Executed, "COMMIT");
        for (const TSQLExecutionRecord& e : executions)
            EXPECT_EQ(e.Label, "Recorded");
        c.Check(executions.mid(1, executions.size() - 2));
        EXPECT_EQ(SendAgain(m_db.File(), executions), read);
    }
}

TEST_F(SQLContTest, TheStandInConnectionLoadsNoExtension)
{
    // A library that does not exist: with loading allowed SQLite would try to
    // open it and say it cannot; the refusal comes before any file is touched.
    TSQLCont c(m_db.Param(), "MSQuery", false, true);
    c.SetMessageWindow(&AskByPrompt);
    for (const char* statement : {"select load_extension('/nonexistent/bellwyn_probe')",
                                  "select load_extension('/nonexistent/bellwyn_probe', 'probe_init')"}) {
        c.Close();
        c.ClearSQL();
        c.AddSQL(QString::fromLatin1(statement));
        try {
            c.OpenWithoutMessage();
            ADD_FAILURE() << statement << " ran";
        } catch (const ESQLContError& e) {
            EXPECT_TRUE(e.Message().contains("not authorized")) << e.Text().toStdString();
        }
    }
    // The connection still reads.
    c.Close();
    c.ClearSQL();
    c.AddSQL("select cVersion from tversion");
    ASSERT_TRUE(c.Open());
    EXPECT_EQ(c.FieldAsString("cVersion"), "1.6.32");
}

// Every execution sent to the ERP counts once, whichever road it takes (the
// ODBC API directly or Qt's driver), and a simulated round trip is waited
// before each one while it is switched on.
TEST_F(SQLContTest, EveryExecutionIsCountedOnEitherRoad)
{
    const auto run = [this](bool direct) {
        TSQLCont::SetDirectReading(direct);
        const qint64 before = TODBCExecutions::Count();
        TSQLCont c(m_db.Param(), "QueryBelegMitte1", false);
        c.AddSQL("select count(*) as anzahl from Verkauf.tAuftrag");  // no parameters: Qt's driver
        EXPECT_TRUE(c.Open());
        EXPECT_EQ(c.FieldAsInteger("anzahl"), 3);
        c.Close();
        {
            TSQLReadTransaction transaction(c);  // BEGIN and COMMIT on the open connection
            c.ClearSQL();
            c.AddSQL("select cAuftragsNr from Verkauf.tAuftrag where kAuftrag = :auftrag");
            for (qint64 k = 1; k <= 3; ++k) {  // prepared once, run three times
                c.SetParamString("auftrag", QString::number(k));
                EXPECT_TRUE(c.Open()) << m_log.Text().toStdString();
                c.Close();
            }
        }
        return TODBCExecutions::Count() - before;
    };
    EXPECT_EQ(run(true), 6);
    EXPECT_EQ(run(false), 6);
    TSQLCont::SetDirectReading(true);

    TODBCExecutions::SetSimulatedLatency(30000);
    QElapsedTimer waited;
    waited.start();
    const qint64 executions = run(true);
    const qint64 elapsed = waited.elapsed();
    TODBCExecutions::SetSimulatedLatency(0);
    EXPECT_EQ(executions, 6);
    EXPECT_GE(elapsed, 6 * 30);
}

// Rows read ahead are served in turn, and the statement's own rows follow them;
// a result kept whole shows the ranges asked for. Through both roads: a
// statement with parameters (the driver read directly) and one without (Qt's driver).
// A row kept in memory (read ahead, kept whole) gives every field as the
// statement's own row gives it: texts with blanks at their ends, empty and NULL
// texts, texts beyond the driver's buffer, characters outside Latin-1, numbers
// as texts, and values of other types, by name and by position, as text, as
// number and as the variant itself.
TEST_F(SQLContTest, KeptRowsGiveEveryFieldAsTheStatementGivesIt)
{
    m_db.Exec("create table tText (k INTEGER, t VARCHAR(20), n INTEGER, f REAL, d TIMESTAMP, b BLOB);\n"
              "insert into tText values (1, '  Hafen 3 ', 7, 1.5, '2024-03-01 10:00:00.000', X'4DC3BC');\n"
              "insert into tText values (2, '', NULL, NULL, NULL, NULL);\n"
              "insert into tText values (3, NULL, -4, 0, '2024-03-02 00:00:00.000', X'');\n"
              "insert into tText (k, t) values (4, char(228, 8364, 119070, 9));\n"
              "insert into tText (k, t) values (5, ' 12345');\n"
              "insert into tText (k, t) select 6, replace(hex(zeroblob(3000)), '00', 'ab');\n"
              "insert into tText (k, t, n) values (7, 'x', 'kein Wert');\n"
              "insert into tText (k, t) values (8, char(65279, 65, 32));\n"
              "insert into tText (k, t) values (9, char(65534, 16640));\n");
    const QStringList columns{"k", "t", "n", "f", "d", "b"};
    // From the first row, and from the empty text on (the first text kept).
    for (const int first : {1, 2}) {
        SCOPED_TRACE(first);
        TSQLCont q(m_db.Param(), "Kept", true);
        q.SetMessageWindow(&AskByPrompt);
        auto open = [&] { OpenFrom(q, "select k, t, n, f, d, b from tText where k >= :first order by k", first); };
        auto row = [&] {
            QStringList fields;
            const QSqlRecord record = q.Record();
            for (int c = 0; c < columns.size(); ++c) {
                bool ok = false;
                const double number = q.FieldAsNumberAt(c, &ok);
                const QVariant value = record.value(c);
                const QString text = q.FieldAsString(columns[c]);
                fields << text + (text.isNull() ? "(null)" : "") + "|" + q.FieldAsStringAt(c) + "|"
                              + QString::number(q.FieldAsLargeIntAt(c)) + "|" + QString::number(number) + "|"
                              + QString::number(q.FieldAsIntegerAt(c, columns[c])) + "|"
                              + (ok ? "ok" : "-") + "|" + (q.FieldIsNullAt(c) ? "NULL" : "") + "|"
                              + q.FieldSourceText(columns[c]) + "|" + value.metaType().name() + "|"
                              + (value.isNull() ? "null" : "") + "|" + value.toString();
            }
            return fields.join(" / ");
        };
        QStringList plain;
        open();
        for (; !q.Eof(); q.Next())
            plain << row();
        ASSERT_EQ(plain.size(), 10 - first);
        if (first == 1) {
            EXPECT_TRUE(plain[0].startsWith("1|1|")) << plain[0].toStdString();
            EXPECT_TRUE(plain[5].contains(QString(6000, 'a').replace("aa", "ab"))) << "the long text whole";
        }

        // Ahead from every row (by one row, then by all), and kept whole.
        open();
        QStringList ahead;
        for (; !q.Eof(); q.Next()) {
            const int count = ahead.size() % 2 == 0 ? 1 : 10;
            const TKeptColumn texts = q.ColumnAhead("t", count);
            ASSERT_EQ(texts.size(), qMin(qsizetype(count), plain.size() - ahead.size()));
            EXPECT_EQ(TSQLCont::TextOfValue(texts.at(0)), q.FieldAsString("t"));
            EXPECT_EQ(texts.at(0).metaType(), q.Record().value(1).metaType());
            ahead << row();
        }
        EXPECT_EQ(ahead, plain);
        open();
        ASSERT_TRUE(q.KeepAllRows());
        QStringList whole;
        for (; !q.Eof(); q.Next())
            whole << row();
        EXPECT_EQ(whole, plain);
        ExpectKeptValuesAsShown(q, columns);
        q.Close();
    }
}

// The plain decimal texts read straight from their characters give the very
// bits QString::toDouble gives; every other text is left to the general path.
TEST(PlainDecimalTest, GivesTheBitsOfToDoubleAndLeavesOtherFormsAlone)
{
    const char* plain[] = {"0", "-0", "0.0", "-0.0", "7", "12.50", "-4.75", "0.1", "0.30000000000000004",
                           "123456789012345678901234567890", "9007199254740993", "1.0000000000000000000000000001",
                           "0.000000000000000000000000000001", "2.2250738585072014", "99999999999999999999999.9"};
    for (const char* text : plain) {
        SCOPED_TRACE(text);
        const QString t = QString::fromLatin1(text);
        double value = 1.0;
        ASSERT_TRUE(TSQLValues::PlainDecimal(reinterpret_cast<const char16_t*>(t.utf16()), t.size(), &value));
        bool ok = false;
        const double expected = t.toDouble(&ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(std::bit_cast<quint64>(value), std::bit_cast<quint64>(expected));
    }
    const char* others[] = {"", "-", ".5", "5.", "+5", " 5", "5 ", "05", "-00.5", "1e3", "1,5", "1.2.3", "0x10",
                            "inf", "nan", "1.5a", "123456789012345678901234567890123"};
    for (const char* text : others) {
        SCOPED_TRACE(text);
        const QString t = QString::fromLatin1(text);
        double value = 0.0;
        EXPECT_FALSE(TSQLValues::PlainDecimal(reinterpret_cast<const char16_t*>(t.utf16()), t.size(), &value));
    }
}

// Numbers kept as texts in rows held in memory read as the statement's own row
// gives them, to the bit, by position and by name; texts of other forms too.
TEST_F(SQLContTest, NumbersKeptAsTextsReadAsTheStatementGivesThem)
{
    const QStringList texts{"0", "-0.0", "12.50", "0.30000000000000004", " 3.5", "05", "1,25", "1e2", "+2", "abc", "", "\t-7.125"};
    QString inserts;
    for (int i = 0; i < texts.size(); ++i)
        inserts += QStringLiteral("insert into tNum values (%1, '%2');\n").arg(i).arg(texts[i]);
    m_db.Exec("create table tNum (k INTEGER, t VARCHAR(40));\n" + inserts);
    TSQLCont q(m_db.Param(), "Numbers", true);
    q.SetMessageWindow(&AskByPrompt);
    auto open = [&] { OpenFrom(q, "select k, t from tNum where k >= :first order by k", 0); };
    auto row = [&] {
        bool okAt = false;
        bool okByName = false;
        const double at = q.FieldAsNumberAt(1, &okAt);
        const double byName = q.FieldAsNumber("t", &okByName);
        return QString::number(std::bit_cast<quint64>(at), 16) + (okAt ? "|ok" : "|-") + "/"
               + QString::number(std::bit_cast<quint64>(byName), 16) + (okByName ? "|ok" : "|-") + "/"
               + QString::number(std::bit_cast<quint64>(q.FieldAsFloat("t")), 16);
    };
    open();
    const QStringList plain = RowsToTheEnd(q, row);
    ASSERT_EQ(plain.size(), texts.size());
    EXPECT_EQ(plain[1], "8000000000000000|ok/8000000000000000|ok/8000000000000000");
    EXPECT_EQ(plain[9], "0|-/0|-/0");
    open();
    ASSERT_TRUE(q.KeepAllRows());
    EXPECT_EQ(RowsToTheEnd(q, row), plain);
    open();
    QStringList ahead;
    for (; !q.Eof(); q.Next()) {
        q.ColumnAhead("t", 5);
        ahead << row();
    }
    EXPECT_EQ(ahead, plain);
    q.Close();
}

// Texts that come again in kept rows (in one column and across columns), and
// texts alike in length and in their first, middle and last characters (or
// in all but their middle ones), read
// as the statement's own rows give them: also where blanks or a byte order mark
// make the text differ from its characters.
TEST_F(SQLContTest, TextsComingAgainInKeptRowsReadAsTheStatementGivesThem)
{
    m_db.Exec("create table tSame (k INTEGER, a VARCHAR(80), b VARCHAR(80));\n"
              "insert into tSame values (1, 'abcde', 'abcde');\n"
              "insert into tSame values (2, 'aXcYe', 'abcde');\n"
              "insert into tSame values (3, 'abcde ', ' abcde');\n"
              "insert into tSame values (4, 'abcde', char(65279) || 'abcde');\n"
              "insert into tSame values (5, char(65279) || 'abcd', 'abcde');\n"
              "insert into tSame values (6, 'Deutschland', 'Deutschland');\n"
              "insert into tSame values (7, '', 'aXcYe');\n"
              "insert into tSame (k, a, b) select 8, replace(hex(zeroblob(40)), '00', 'xy'), replace(hex(zeroblob(40)), '00', 'xy');\n"
              "insert into tSame values (9, 'abcd-1-wxyz', 'abcd-2-wxyz');\n"
              "insert into tSame values (10, 'abcd-2-wxyz', 'abcd-1-wxyz');\n"
              "insert into tSame values (11, 'ab', 'ba');\n"
              "insert into tSame values (12, 'ba', 'ab');\n"
              "insert into tSame values (13, 'abcdXefgh', 'abcdYefgh');\n"
              "insert into tSame values (14, 'abcdYefgh', 'abcdXefgh');\n"
              "insert into tSame values (15, 'abcdefgh', 'abcdefgX');\n"
              "insert into tSame values (16, 'abcdefgX', 'abcdefgh');\n"
              "insert into tSame values (17, 'abc', 'abcd');\n"
              "insert into tSame values (18, 'abcd', 'abc');\n");
    TSQLCont q(m_db.Param(), "Same", true);
    q.SetMessageWindow(&AskByPrompt);
    auto open = [&] { OpenFrom(q, "select k, a, b from tSame where k >= :first order by k", 0); };
    auto row = [&] {
        const QString a = q.FieldAsStringAt(1);
        return a + (a.isNull() ? "(null)" : "") + "|" + q.FieldAsString("b") + "|" + QString::number(a.size());
    };
    open();
    const QStringList plain = RowsToTheEnd(q, row);
    ASSERT_EQ(plain.size(), 18);
    EXPECT_EQ(plain[1], "aXcYe|abcde|5");
    EXPECT_EQ(plain[9], "abcd-2-wxyz|abcd-1-wxyz|11");
    EXPECT_EQ(plain[11], "ba|ab|2");
    EXPECT_EQ(plain[6], "|aXcYe|0");
    EXPECT_EQ(plain[13], "abcdYefgh|abcdXefgh|9");
    EXPECT_EQ(plain[15], "abcdefgX|abcdefgh|8");
    EXPECT_EQ(plain[17], "abcd|abc|4");
    for (int pass = 0; pass < 2; ++pass) {
        open();
        ASSERT_TRUE(q.KeepAllRows());
        EXPECT_EQ(RowsToTheEnd(q, row), plain) << pass;
    }
    q.Close();
}

// Dates, times and time stamps kept in rows as their parts read as the
// statement's own rows give them, by every getter, in the local time of a
// zone with daylight saving time: before 1970, in the hour skipped and the
// hour repeated at the changes, a day that does not exist, NULL and a text
// that is no date, the same time stamp in two columns and in row after row.
TEST_F(SQLContTest, DatesKeptAsTheirPartsReadAsTheStatementGivesThem)
{
    struct TZone {
        QByteArray Before = qgetenv("TZ");
        bool Had = qEnvironmentVariableIsSet("TZ");
        TZone() { qputenv("TZ", "Europe/Berlin"); tzset(); }
        ~TZone()
        {
            if (Had)
                qputenv("TZ", Before);
            else
                qunsetenv("TZ");
            tzset();
        }
    } zone;
    const char* stamps[][3] = {
        {"2024-03-01 10:00:00.000", "2024-03-01", "10:00:00"},
        {"2024-03-01 10:00:00.000", "2024-03-01", "10:00:00"},
        {"1955-06-15 12:34:56.789", "1955-06-15", "12:34:56"},
        {"1899-12-30 00:00:00.000", "1899-12-30", "00:00:00"},
        {"1969-12-31 23:59:59.999", "1969-12-31", "23:59:59"},
        {"2024-03-31 02:30:00.000", "2024-03-31", "02:30:00"},
        {"2024-03-31 01:59:59.999", "2024-03-31", "03:00:00"},
        {"2024-10-27 02:30:00.500", "2024-10-27", "02:30:00"},
        {"2024-10-27 01:30:00.000", "2024-10-27", "23:59:59"},
        {"2024-02-30 08:00:00.000", "2024-02-30", "25:61:00"},
        {"2023-02-29 00:00:00.000", "2023-02-29", "00:00:00"},
        {"9999-12-31 23:59:59.999", "9999-12-31", "23:59:59"},
        {"0001-01-01 00:00:00.000", "0001-01-01", "00:00:00"},
        {"kein Datum", "kein Datum", "kein Datum"},
        {"", "", ""},
    };
    QString inserts;
    int k = 0;
    for (const auto& row : stamps) {
        inserts += QStringLiteral("insert into tDates values (%1, '%2', '%2', '%3', '%4');\n")
                       .arg(++k).arg(row[0], row[1], row[2]);
    }
    inserts += QStringLiteral("insert into tDates values (%1, NULL, NULL, NULL, NULL);\n").arg(++k);
    m_db.Exec("create table tDates (k INTEGER, d TIMESTAMP, s TIMESTAMP, e DATE, t TIME);\n" + inserts);
    const QStringList columns{"k", "d", "s", "e", "t"};
    TSQLCont q(m_db.Param(), "Dates", true);
    q.SetMessageWindow(&AskByPrompt);
    auto open = [&] { OpenFrom(q, "select k, d, s, e, t from tDates where k >= :first order by k", 0); };
    const auto dateTimeText = [](const QDateTime& dt) {
        return dt.toString(Qt::ISODateWithMs) + "|" + (dt.isValid() ? "valid" : "invalid") + "|"
               + (dt.isNull() ? "null" : "") + "|" + QString::number(dt.timeSpec()) + "|"
               + QString::number(dt.offsetFromUtc()) + "|" + QString::number(dt.toMSecsSinceEpoch()) + "|"
               + (dt.isDaylightTime() ? "DST" : "") + "|" + dt.date().toString(Qt::ISODate) + "|"
               + dt.time().toString(Qt::ISODateWithMs);
    };
    auto row = [&] {
        QStringList fields;
        const QSqlRecord record = q.Record();
        for (int c = 1; c < columns.size(); ++c) {
            const QVariant value = record.value(c);
            const QDateTime at = q.FieldAsDateTimeAt(c);
            const QDateTime byName = q.FieldAsDateTime(columns[c]);
            EXPECT_EQ(at, byName);
            fields << dateTimeText(at) + "/" + dateTimeText(byName) + "/" + q.FieldAsStringAt(c) + "/"
                          + q.FieldAsString(columns[c]) + "/" + (q.FieldIsNullAt(c) ? "NULL" : "") + "/"
                          + (q.FieldIsNull(columns[c]) ? "NULL" : "") + "/" + value.metaType().name() + "|"
                          + (value.isNull() ? "null" : "") + "|" + value.toString();
        }
        return fields.join(" ~ ");
    };
    open();
    const QStringList plain = RowsToTheEnd(q, row);
    ASSERT_EQ(plain.size(), k);
    // The columns are read as a date, a time stamp and a time indeed, in local time.
    EXPECT_TRUE(plain[0].startsWith("2024-03-01T10:00:00.000|valid||0|3600|")) << plain[0].toStdString();
    EXPECT_TRUE(plain[0].contains("/QDate|")) << plain[0].toStdString();
    EXPECT_TRUE(plain[0].contains("/QTime|")) << plain[0].toStdString();
    EXPECT_TRUE(plain[7].startsWith("2024-10-27T02:30:00.500|valid||0|3600|")) << plain[7].toStdString();

    const auto sameRows = [&](const QStringList& rows, const char* road) {
        ASSERT_EQ(rows.size(), plain.size()) << road;
        for (int r = 0; r < plain.size(); ++r)
            EXPECT_EQ(rows[r], plain[r]) << road << " row " << r;
    };
    open();
    ASSERT_TRUE(q.KeepAllRows());
    sameRows(RowsToTheEnd(q, row), "kept whole");
    ExpectKeptValuesAsShown(q, columns);
    open();
    QStringList ahead;
    for (; !q.Eof(); q.Next()) {
        const TKeptColumn dates = q.ColumnAhead("d", 3);
        EXPECT_EQ(dates.at(0), q.Record().value(1));
        ahead << row();
    }
    sameRows(ahead, "read ahead");
    q.Close();
}

// A position outside the result, and any position of a closed query, raise
// the errors an unknown name raises, kept rows or not.
TEST_F(SQLContTest, APositionOutsideTheResultOrOfAClosedQueryRaises)
{
    TSQLCont q(m_db.Param(), "Positions", true);
    q.SetMessageWindow(&AskByPrompt);
    q.AddSQL("select kAuftrag, cAuftragsNr from Verkauf.tAuftrag as au where (au.kAuftrag >= :first) order by au.kAuftrag");
    q.SetParamLargeInt("first", 1);
    const auto text = [&](int index) {
        try {
            q.FieldAsStringAt(index);
        } catch (const ESQLContError& e) {
            return e.Text();
        }
        return QStringLiteral("kein Fehler");
    };
    EXPECT_EQ(text(0), "EDatabaseError: Positions: Operation cannot be performed on an inactive dataset");
    ASSERT_TRUE(q.Open());
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept);
        if (kept) {
            ASSERT_TRUE(q.KeepAllRows());
        }
        EXPECT_EQ(text(1), "kein Fehler");
        EXPECT_EQ(text(2), "EDatabaseError: Positions: Field not found : #2");
        EXPECT_EQ(text(-1), "EDatabaseError: Positions: Field not found : #-1");
        bool ok = false;
        EXPECT_THROW(q.FieldAsNumberAt(2, &ok), ESQLContError);
        EXPECT_THROW(q.FieldAsIntegerAt(-1, "x"), ESQLContError);
    }
    q.Close();
    EXPECT_EQ(text(0), "EDatabaseError: Positions: Operation cannot be performed on an inactive dataset");
}

TEST_F(SQLContTest, RowsKeptInMemoryAreServedAsTheStatementGivesThem)
{
    for (const bool bound : {true, false}) {
        SCOPED_TRACE(bound ? "bound" : "plain");
        TSQLCont q(m_db.Param(), "Ahead", true);
        q.SetMessageWindow(&AskByPrompt);
        auto open = [&] {
            q.ClearSQL();
            q.AddSQL("select kAuftrag, cAuftragsNr, cKundeUstId, fFaktor from Verkauf.tAuftrag as au");
            if (bound) {
                q.AddSQL("where (au.kAuftrag >= :first)");
                q.SetParamLargeInt("first", 1);
            }
            q.AddSQL("order by au.kAuftrag");
            EXPECT_TRUE(q.Open());
        };
        auto row = [&] {
            return q.FieldAsString("kAuftrag") + "|" + q.FieldAsString("cAuftragsNr") + "|"
                   + (q.FieldIsNull("cKundeUstId") ? "NULL" : q.FieldAsString("cKundeUstId")) + "|"
                   + QString::number(q.FieldAsFloat("fFaktor"));
        };
        QStringList plain;
        open();
        for (; !q.Eof(); q.Next())
            plain << row();
        ASSERT_EQ(plain.size(), 3);

        // Ahead by two at the first row, then past the end at the second.
        open();
        QStringList ahead;
        const QVector<QVariant> first = q.ValuesAhead("kAuftrag", 2);
        ASSERT_EQ(first.size(), 2);
        EXPECT_EQ(first[0].toLongLong(), 1);
        EXPECT_EQ(first[1].toLongLong(), 2);
        ahead << row();
        q.Next();
        EXPECT_EQ(q.ValuesAhead("cAuftragsNr", 10).size(), 2) << "the rest of the result";
        for (; !q.Eof(); q.Next())
            ahead << row();
        EXPECT_EQ(ahead, plain);

        // The same rows as views of the kept column: a view of one row stays
        // right while a later look keeps the rest of the result behind it.
        open();
        ahead.clear();
        const TKeptColumn one = q.ColumnAhead("kAuftrag", 1);
        ASSERT_EQ(one.size(), 1);
        const TKeptColumn numbers = q.ColumnAhead("cAuftragsNr", 10);
        ASSERT_EQ(numbers.size(), 3);
        EXPECT_EQ(one.at(0).toLongLong(), 1);
        for (qsizetype i = 0; i < numbers.size(); ++i)
            EXPECT_EQ(TSQLCont::TextOfValue(numbers.at(i)), plain[i].section('|', 1, 1)) << i;
        EXPECT_TRUE(q.ColumnAhead("kAuftrag", 0).isEmpty());
        EXPECT_THROW(q.ColumnAhead("nope", 1), ESQLContError);
        for (; !q.Eof(); q.Next())
            ahead << row();
        EXPECT_EQ(ahead, plain);
        EXPECT_TRUE(q.ColumnAhead("kAuftrag", 5).isEmpty()) << "nothing ahead at the end";

        // Ahead by one row only: the statement's own rows follow.
        open();
        ahead.clear();
        EXPECT_EQ(q.ValuesAhead("kAuftrag", 1).size(), 1);
        for (; !q.Eof(); q.Next())
            ahead << row();
        EXPECT_EQ(ahead, plain);

        // Kept whole: ranges of rows. The driver lets go of its copy of the rows.
        open();
        EXPECT_EQ(q.DriverResultOpen(), bound) << "rows left to fetch";
        ASSERT_TRUE(q.KeepAllRows());
        EXPECT_FALSE(q.DriverResultOpen());
        ASSERT_EQ(q.KeptRowCount(), 3);
        EXPECT_EQ(q.KeptValue(2, "kAuftrag").toLongLong(), 3);
        q.ShowKeptRows(1, 2);
        QStringList range;
        for (; !q.Eof(); q.Next())
            range << row();
        EXPECT_EQ(range, plain.mid(1, 2));
        q.ShowKeptRows(3, 1);
        EXPECT_TRUE(q.Eof()) << "a range past the end is empty";
        q.ShowKeptRows(0, 0);
        EXPECT_TRUE(q.Eof());
        EXPECT_THROW(q.KeptValue(0, "nope"), ESQLContError);

        // More rows than allowed: none kept, and none left with the driver. The
        // statement runs again as before.
        open();
        EXPECT_FALSE(q.KeepAllRowsWithin(2));
        EXPECT_TRUE(q.Eof());
        EXPECT_FALSE(q.DriverResultOpen());
        open();
        QStringList again;
        for (; !q.Eof(); q.Next())
            again << row();
        EXPECT_EQ(again, plain);
        q.Close();
    }
}
