// The debug SQL window's statement: its own thread, time-out, "Abbrechen", row
// cap, length limit, and the guard on the exact text that reaches the driver.
#include "tests/support/FindChild.h"
#include "tests/support/StandIn.h"
#include "tests/support/TdsRoad.h"

#include "erp/sql/ODBCStatement.h"
#include "erp/sql/SQLCont.h"
#include "erp/ui/MDLSQLshow.h"
#include "settings/GloJTL.h"
#include "base/ui/Prompt.h"
#include "tools/DemoERPSchema.h"

#include <QLabel>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

const char* kRows = R"(
insert into tZahlungsart (kZahlungsart, cName) values (1, 'Rechnung');
insert into tZahlungsart (kZahlungsart, cName) values (2, 'PayPal');
)";

// Endless on the stand-in: the first gives no row until it ends, the second rows without end.
const char* kEndlessWithoutRows = "WITH r (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT max(n) FROM r";
const char* kEndlessRows = "WITH r (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r";

// Every statement text that reaches SQLite on any connection of the process, as
// the stand-in's server would record it.
QMutex g_traceMutex;
QStringList g_traced;

int TraceStatement(unsigned, void*, void*, void* text)
{
    QMutexLocker lock(&g_traceMutex);
    g_traced << QString::fromUtf8(static_cast<const char*>(text));
    return 0;
}

int InstallTrace(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &TraceStatement, nullptr);
    return SQLITE_OK;
}

class TScopedStatementTrace
{
public:
    TScopedStatementTrace()
    {
        Clear();
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&InstallTrace));
    }
    ~TScopedStatementTrace() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&InstallTrace)); }
    static void Clear()
    {
        QMutexLocker lock(&g_traceMutex);
        g_traced.clear();
    }
    static QStringList Texts()
    {
        QMutexLocker lock(&g_traceMutex);
        return g_traced;
    }
};

class DebugSQLWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(CreateStandInSchema(m_db.File(), &error)) << error.toStdString();
        m_db.Exec(QString::fromUtf8(kRows));
        m_local->JTL->SQLServer = m_db.Param();
    }
    void TearDown() override { FreeSharedConnections(); }

    QString Status(TMDLSQLshow& window) { return Child<QLabel>(window, "LStatus")->text(); }
    int Rows(TMDLSQLshow& window) { return Child<QTableView>(window, "DBGMSSQL")->model()->rowCount(); }
    void Type(TMDLSQLshow& window, const QString& sql) { Child<QPlainTextEdit>(window, "MSQL")->setPlainText(sql); }

    TStandIn m_db;
    TScopedLog m_log;
    TScopedGlobalLocal m_local;
    TScopedScriptedPrompt m_prompt;
};

// The window over every road to the ERP: the stand-in, and the TDS test server
// over FreeTDS by host and port and by a data source.
class DebugSQLWindowOnRoads : public DebugSQLWindow, public ::testing::WithParamInterface<TERPRoad>
{
protected:
    void SetUp() override
    {
        DebugSQLWindow::SetUp();
        QString error;
        ASSERT_TRUE(m_road.Open(GetParam(), m_db.File(), m_db.Param(), &error)) << error.toStdString();
        m_local->JTL->SQLServer = m_road.Param();
    }

    TTdsRoad m_road;
};

}

INSTANTIATE_TEST_SUITE_P(Roads, DebugSQLWindowOnRoads, ::testing::ValuesIn(kERPRoads), RoadName);

TEST_P(DebugSQLWindowOnRoads, AStatementShowsItsRows)
{
    TMDLSQLshow window;
    Type(window, "select kZahlungsart, cName from tZahlungsart order by kZahlungsart");
    EXPECT_TRUE(window.BitBtn2Click()) << Status(window).toStdString() << " "
                                       << (m_prompt->Calls().isEmpty() ? "" : m_prompt->Calls()[0].Text.toStdString());
    ASSERT_EQ(Rows(window), 2);
    EXPECT_EQ(Status(window), "2 Zeilen");
    const QAbstractItemModel* model = Child<QTableView>(window, "DBGMSSQL")->model();
    EXPECT_EQ(model->index(0, 1).data().toString(), "Rechnung");
    EXPECT_EQ(model->index(1, 1).data().toString(), "PayPal");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "cName");
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
    if (m_road.Server())
        EXPECT_FALSE(m_road.Server()->StatementTexts().filter("tZahlungsart").isEmpty());
}

TEST_F(DebugSQLWindow, AnEndlessStatementStopsAtItsTimeOutAndOnAbbrechenWhileTheWindowTakesEvents)
{
    TMDLSQLshow window;
    auto* run = Child<QPushButton>(window, "BitBtn2");
    auto* abort = Child<QPushButton>(window, "BitBtnAbort");
    EXPECT_EQ(abort->text(), "Abbrechen");
    EXPECT_FALSE(abort->isEnabled());

    // The time-out: the driver does not end a running statement by its query
    // time-out, the window cancels it.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    window.SetLimits(400, 1000);
    Type(window, kEndlessWithoutRows);
    EXPECT_FALSE(window.BitBtn2Click());
    EXPECT_GT(ticks, 5) << "events were not handled while the statement ran";
    EXPECT_EQ(Status(window), "Abgebrochen: Zeitlimit von 1 s überschritten.");
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
    EXPECT_TRUE(run->isEnabled());
    EXPECT_FALSE(abort->isEnabled());

    // "Abbrechen", clicked while it runs.
    window.SetLimits(600000, 1000);
    bool runningWhenClicked = false;
    QTimer::singleShot(300, &window, [&] {
        runningWhenClicked = window.Running() && abort->isEnabled() && !run->isEnabled();
        QTest::mouseClick(abort, Qt::LeftButton);
    });
    EXPECT_FALSE(window.BitBtn2Click());
    EXPECT_TRUE(runningWhenClicked);
    EXPECT_EQ(Status(window), "Abgebrochen.");
    EXPECT_TRUE(m_prompt->Calls().isEmpty());

    // Rows without end are cut at the cap and still stop on "Abbrechen" or the time-out.
    Type(window, kEndlessRows);
    window.SetLimits(400, 100000000);
    EXPECT_FALSE(window.BitBtn2Click());
    EXPECT_EQ(Status(window), "Abgebrochen: Zeitlimit von 1 s überschritten.");
    EXPECT_EQ(Rows(window), 0);

    // The window is usable afterwards.
    window.SetLimits(600000, 1000);
    Type(window, "select cName from tZahlungsart order by kZahlungsart");
    EXPECT_TRUE(window.BitBtn2Click());
    ASSERT_EQ(Rows(window), 2);
    EXPECT_EQ(Child<QTableView>(window, "DBGMSSQL")->model()->index(1, 0).data().toString(), "PayPal");
    EXPECT_EQ(Status(window), "2 Zeilen");
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
}

TEST_P(DebugSQLWindowOnRoads, TheRowCapCutsAndSaysSo)
{
    TMDLSQLshow window;
    window.SetLimits(600000, 100);
    Type(window, kEndlessRows);
    EXPECT_TRUE(window.BitBtn2Click());
    EXPECT_EQ(Rows(window), 100);
    EXPECT_EQ(Status(window), "Nur die ersten 100 Zeilen werden gezeigt; die Abfrage hat weitere.");

    // Exactly as many rows as the cap: nothing is cut.
    Type(window, "WITH r (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 100) SELECT n FROM r");
    EXPECT_TRUE(window.BitBtn2Click());
    EXPECT_EQ(Rows(window), 100);
    EXPECT_EQ(Status(window), "100 Zeilen");
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
}

TEST_F(DebugSQLWindow, TheByteLimitCutsFewLargeRowsAndSaysSo)
{
    TMDLSQLshow window;
    // Rows of 200.000 characters each, far fewer than the row cap.
    window.SetLimits(600000, 1000, qint64(1) * 1024 * 1024);
    Type(window, "WITH r (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 20) "
                 "SELECT n, printf('%.*c', 200000, 'x') AS cText FROM r");
    EXPECT_TRUE(window.BitBtn2Click());
    const int rows = Rows(window);
    EXPECT_GE(rows, 2);
    EXPECT_LE(rows, 5);
    EXPECT_EQ(Status(window), QStringLiteral("Nur die ersten %1 Zeilen werden gezeigt: sie füllen die Grenze von 1 MB; "
                                             "die Abfrage hat weitere.")
                                  .arg(rows));
    EXPECT_TRUE(m_prompt->Calls().isEmpty());

    // Within the limit nothing is cut.
    window.SetLimits(600000, 1000, qint64(64) * 1024 * 1024);
    EXPECT_TRUE(window.BitBtn2Click());
    EXPECT_EQ(Rows(window), 20);
    EXPECT_EQ(Status(window), "20 Zeilen");
}

TEST_F(DebugSQLWindow, AnOverlongStatementIsRefusedBeforeTheGuardReadsIt)
{
    TScopedSQLRecorder recorder;
    TMDLSQLshow window;
    // The guard would name DROP; the length is looked at first.
    const QString sql = QStringLiteral("select 1 drop table tkunde -- ")
        + QString(TMDLSQLshow::kMaxStatementChars, QLatin1Char('x'));
    Type(window, sql);
    EXPECT_FALSE(window.BitBtn2Click());
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    EXPECT_EQ(m_prompt->Calls()[0].Caption, "SQL Query");
    EXPECT_EQ(m_prompt->Calls()[0].Text, "Die Anweisung ist zu lang (höchstens 100.000 Zeichen).");
    EXPECT_TRUE(recorder.Records().isEmpty());

    // At the limit it is read (and refused by the guard).
    m_prompt->Clear();
    Type(window, sql.left(TMDLSQLshow::kMaxStatementChars));
    EXPECT_FALSE(window.BitBtn2Click());
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    EXPECT_EQ(m_prompt->Calls()[0].Text, "Nur \"Select\" Statements sind erlaubt.\nNicht erlaubt: drop");
}

TEST_F(DebugSQLWindow, NothingTheGuardRefusesReachesTheDriver)
{
    const char* const refused[] = {
        "SELECT 1 {x DR}OP TABLE tZahlungsart",
        "SELECT 1 COMMIT DELETE FROM tZahlungsart COMMIT",
        "SELECT fts3_tokenizer('simple')",
        "SELECT load_extension('/nonexistent/x')",
        "select 1; delete from tZahlungsart",
        "WITH r (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r OPTION (MAXRECURSION 0)",
    };
    TScopedStatementTrace trace;

    // The window refuses them before a connection is opened.
    {
        TMDLSQLshow window;
        for (const char* sql : refused) {
            m_prompt->Clear();
            Type(window, QString::fromUtf8(sql));
            EXPECT_FALSE(window.BitBtn2Click()) << sql;
            ASSERT_EQ(m_prompt->Calls().size(), 1) << sql;
            EXPECT_TRUE(m_prompt->Calls()[0].Text.startsWith("Nur \"Select\" Statements sind erlaubt.\nNicht erlaubt: "));
        }
    }
    EXPECT_TRUE(TScopedStatementTrace::Texts().isEmpty()) << TScopedStatementTrace::Texts().join('\n').toStdString();

    // The container that runs typed statements checks the text it hands to the
    // driver (after the dialect) once more: a refused one is never prepared.
    TScopedSQLRecorder recorder;
    TSQLCont query(m_db.Param(), QStringLiteral("MSQuery"), false, false);
    query.SetTypedStatement(5, std::make_shared<TODBCCanceller>());
    ASSERT_TRUE(query.Connect()) << query.LastError().toStdString();
    for (const char* sql : refused) {
        query.ClearSQL();
        query.AddSQL(QString::fromUtf8(sql));
        try {
            query.OpenWithoutMessage();
            ADD_FAILURE() << sql;
        } catch (const ESQLContError& e) {
            EXPECT_EQ(e.ClassName(), "EGuardError") << sql;
            EXPECT_TRUE(e.Message().startsWith("Nicht erlaubt: ")) << e.Text().toStdString();
        }
        EXPECT_TRUE(query.ExecutedSQL().isEmpty()) << sql;
    }
    ASSERT_EQ(recorder.Records().size(), qsizetype(std::size(refused)));
    for (const TSQLStatementRecord& r : recorder.Records())
        EXPECT_TRUE(r.Executed.isEmpty()) << r.Text.toStdString();
    for (const QString& text : TScopedStatementTrace::Texts())
        for (const char* part : {"{", "delete", "tokenizer", "load_extension", "maxrecursion"})
            EXPECT_FALSE(text.contains(QLatin1String(part), Qt::CaseInsensitive)) << text.toStdString();

    // What it lets pass reaches the driver exactly as checked, and is read.
    query.ClearSQL();
    query.AddSQL(QStringLiteral("select cName from tZahlungsart where kZahlungsart = 2"));
    query.OpenWithoutMessage();
    EXPECT_EQ(query.FieldAsString(QStringLiteral("cName")), "PayPal");
    EXPECT_TRUE(TScopedStatementTrace::Texts().contains(query.ExecutedSQL()))
        << TScopedStatementTrace::Texts().join('\n').toStdString();
    query.Close();
}
