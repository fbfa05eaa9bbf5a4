// The debug window against a SQL Server on the wire (the TDS test server over
// FreeTDS): what the guard refuses never arrives, not even as a connection;
// what it lets pass arrives exactly as checked, inside a transaction that is
// rolled back, after the session's lock settings.
#include "tests/support/FindChild.h"
#include "tests/support/StandIn.h"
#include "tests/support/TdsTestServer.h"

#include "base/DetachedWork.h"
#include "base/ui/Prompt.h"
#include "erp/sql/SQLCont.h"
#include "erp/ui/MDLSQLshow.h"
#include "settings/GloJTL.h"
#include "tools/DemoERPSchema.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <QPlainTextEdit>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

class DebugSQLWire : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(CreateStandInSchema(m_db.File(), &error)) << error.toStdString();
        // Only payment kind 2, 'PayPal', is inserted. Both allowed statements read it back.
        m_db.Exec(QStringLiteral("insert into tZahlungsart (kZahlungsart, cName) values (2, 'PayPal');\n"));
        ASSERT_TRUE(m_server.Start(&error)) << error.toStdString();
        // Every connection the code opens now goes to the test server, so ConnectionCount and
        // Requests see all of its traffic.
        m_local->JTL->SQLServer = m_server.Param();
    }
    void TearDown() override
    {
        // Shared connections are released while the server still runs, and only then is the server
        // stopped.
        FreeSharedConnections();
        m_server.Stop();
    }
    // This only sets the memo text. Nothing runs until BitBtn2Click.
    void Type(TMDLSQLshow& window, const QString& sql) { Child<QPlainTextEdit>(window, "MSQL")->setPlainText(sql); }

    TStandIn m_db;
    // m_db is declared first, so its file already exists when the server is built over it, since
    // members are constructed in declaration order.
    TTdsTestServer m_server{m_db.File(), QStringLiteral("sa"), QStringLiteral("Geheim42")};
    TScopedLog m_log;
    TScopedGlobalLocal m_local;
    TScopedScriptedPrompt m_prompt;
};

}

TEST_F(DebugSQLWire, RefusedStatementsNeverArriveAndAllowedOnesArriveExactlyInTheRolledBackTransaction)
{
    // Each entry must be refused before any connection is opened. Two of them hide an EXEC behind
    // a comment that holds a null character (QChar(0)) or a lone surrogate (QChar(0xD800)).
    const QString refused[] = {
        QStringLiteral("ＳＥＬＥＣＴ.master.dbo.xp_cmdshell 'whoami'"),
        QStringLiteral("ſelect.dbo.xp_cmdshell 'whoami'"),
        QStringLiteral("select 1 ＵＮＩＯＮ select 2"),
        QStringLiteral("SELECT 1 AS ROWS FETCH NEXT FROM c"),
        QStringLiteral("select * from ROOT(1)"),
        QStringLiteral("select * from TOTAL(1) CROSS APPLY TYPEOF(2)"),
        QStringLiteral("SELECT 1 AS a /* ") + QChar(0) + QStringLiteral(" */ EXEC xp_cmdshell 'x' --"),
        QStringLiteral("SELECT 1 AS a /* ") + QChar(0xD800) + QStringLiteral(" */ EXEC xp_cmdshell 'x' --"),
        QStringLiteral("select name, password_hash from sys.sql_logins"),
        QStringLiteral("select * from sys.dm_server_registry"),
        QStringLiteral("select * from LNK.master.sys.sql_logins"),
        QStringLiteral("select * from master.dbo.spt_values"),
        QStringLiteral("select * from ##globaltemp"),
        QStringLiteral("SELECT 1 COMMIT DELETE FROM tZahlungsart COMMIT"),
    };
    TMDLSQLshow window;
    // The same window serves every entry. The prompt is cleared first, so each refusal must give
    // exactly one message of its own.
    for (const QString& sql : refused) {
        m_prompt->Clear();
        Type(window, sql);
        EXPECT_FALSE(window.BitBtn2Click()) << sql.toStdString();
        ASSERT_EQ(m_prompt->Calls().size(), 1) << sql.toStdString();
        EXPECT_TRUE(m_prompt->Calls()[0].Text.startsWith("Nur \"Select\" Statements sind erlaubt.\nNicht erlaubt: "));
    }
    // This is checked once, after all refusals: a count of zero means no refused text reached the
    // server, not even as a login. On failure, every statement text the server did log is printed.
    EXPECT_EQ(m_server.ConnectionCount(), 0) << m_server.StatementTexts().join('\n').toStdString();

    // Allowed: exactly the text, after the session's settings, in a transaction
    // that is rolled back; a three-part name of the ERP's own database too.
    const QString allowed[] = {
        QStringLiteral("select cName from tZahlungsart where kZahlungsart = 2"),
        QStringLiteral("select z.cName from eazybusiness.dbo.tZahlungsart as z -- ＳＥＬＥＣＴ ſ"),
    };
    // The server log is cleared for each statement, so Requests only holds the traffic of this
    // run.
    for (const QString& sql : allowed) {
        m_server.ClearLog();
        m_prompt->Clear();
        Type(window, sql);
        EXPECT_TRUE(window.BitBtn2Click()) << sql.toStdString();
        EXPECT_TRUE(m_prompt->Calls().isEmpty());
        // 'PayPal' is row 2, inserted in SetUp. Both allowed statements must show it in the first
        // cell.
        EXPECT_EQ(Child<QTableView>(window, "DBGMSSQL")->model()->index(0, 0).data().toString(), "PayPal");
        QStringList kinds;
        QStringList texts;
        // The requests are flattened in arrival order into a list of kinds. Batch texts go into a
        // second list, so positions in kinds and in texts are only compared within their own list.
        for (const TTdsRequest& r : m_server.Requests()) {
            switch (r.Kind) {
            case TTdsRequest::TKind::Begin: kinds << "begin"; break;
            case TTdsRequest::TKind::Rollback: kinds << "rollback"; break;
            case TTdsRequest::TKind::Commit: kinds << "commit"; break;
            case TTdsRequest::TKind::Batch: kinds << "batch"; texts << r.Text; break;
            default: kinds << TTdsTestServer::Describe(r); break;
            }
        }
        const qsizetype begin = kinds.indexOf("begin");
        const qsizetype statement = texts.indexOf(sql);
        ASSERT_GE(begin, 0) << kinds.join(", ").toStdString();
        ASSERT_GE(statement, 0) << texts.join("\n").toStdString();
        EXPECT_FALSE(kinds.contains("commit"));
        // The last request must be the rollback, so nothing reaches the server after it.
        EXPECT_EQ(kinds.last(), "rollback") << kinds.join(", ").toStdString();
        // The lock settings run before the statement, both after the begin.
        const qsizetype settings =
            texts.indexOf("SET LOCK_TIMEOUT 0; SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED");
        ASSERT_GE(settings, 0) << texts.join("\n").toStdString();
        EXPECT_LT(settings, statement);
        // The first batch must come right after the begin. Together with settings < statement in
        // texts, this puts both the settings and the statement inside the transaction, in that
        // order.
        EXPECT_EQ(kinds.indexOf("batch"), begin + 1) << kinds.join(", ").toStdString();
    }
}

TEST_F(DebugSQLWire, ALoginThatIsNeverAnsweredEndsAtTheLoginTimeOutAndTheWindowIsFreeAtOnce)
{
    // The server accepts the connection but never answers the login.
    m_server.SetNeverAnswerLogin(true);
    m_local->JTL->SQLServer.LoginTimeout = 2;
    // The connection itself ends within the time-out.
    {
        TSQLCont cont(m_local->JTL->SQLServer, QStringLiteral("CheckConnection"), false, true);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(cont.Connect());
        // The bound of 12000 ms leaves room above the login time-out of 2.
        EXPECT_LT(clock.elapsed(), 12000);
    }
    // The window does not even wait for that.
    TMDLSQLshow window;
    // The status text expects a limit of 1 s, which matches the second value of 1000.
    window.SetLimits(300, 1000);
    window.SetAbandonDelay(100);
    Type(window, QStringLiteral("select 1 as x"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(window.BitBtn2Click());
    // A bound of 1500 ms shows that the click returned at the window's limit rather than waiting
    // out the login.
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_EQ(Child<QLabel>(window, "LStatus")->text(), "Abgebrochen: Zeitlimit von 1 s überschritten.");
    // The abandoned login keeps running as detached work. The loop waits up to 20 s for it to end,
    // so the test finishes with no detached work still running.
    QThread::msleep(100);
    while (TDetachedWork::Running() > 0 && clock.elapsed() < 20000)
        QThread::msleep(50);
    EXPECT_EQ(TDetachedWork::Running(), 0);
}
