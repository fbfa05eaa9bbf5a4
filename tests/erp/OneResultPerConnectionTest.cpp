// SQL Server without MARS (and FreeTDS) runs a statement on a connection only
// while no other result on it is open. The stand-in's driver would accept
// anything, so the ODBC layer keeps the rule itself: these cases show what it
// refuses and what it lets run, and that a sales read keeps the rule (also as
// a server reads, without the stand-in's parts) with few connections.
#include "tests/support/DemoDatabase.h"
#include "tests/support/SalesReadRun.h"
#include "tests/support/StandIn.h"

#include "erp/sql/ODBCStatement.h"
#include "erp/sql/SQLCont.h"
#include "settings/GloJTL.h"
#include "settings/GloJTL.h"
#include "base/ui/Prompt.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const char* kRows = R"(
create table tKunde (kKunde INTEGER PRIMARY KEY, cKundenNr TEXT COLLATE NOCASE);
insert into tKunde values (1, 'K1');
insert into tKunde values (2, 'K2');
insert into tKunde values (3, 'K3');
create table tversion (cVersion TEXT COLLATE NOCASE);
insert into tversion values ('1.6.32');
)";

const QString kBusy = QStringLiteral("Connection is busy with results for another command");

class OneResultPerConnection : public ::testing::Test
{
protected:
    void SetUp() override { m_db.Exec(QString::fromLatin1(kRows)); }
    void TearDown() override { FreeSharedConnections(); }

    // The customers from a key on: with a parameter (read through the ODBC API
    // directly) or with the key in the text as it stands (through Qt's driver).
    static void Customers(TSQLCont& cont, bool bound, qint64 from = 1)
    {
        cont.ClearSQL();
        if (bound) {
            cont.AddSQL(QStringLiteral("select kKunde from tKunde where kKunde >= :from order by kKunde"));
            cont.SetParamLargeInt(QStringLiteral("from"), from);
        } else {
            cont.AddSQL(QStringLiteral("select kKunde from tKunde where kKunde >= %1 order by kKunde").arg(from));
        }
    }

    // The error of a statement of `cont` (empty when it ran).
    static QString Run(TSQLCont& cont, bool bound)
    {
        Customers(cont, bound);
        try {
            cont.OpenWithoutMessage();
        } catch (const ESQLContError& e) {
            return e.Text();
        }
        cont.Close();
        return QString();
    }

    TStandIn m_db;
    TScopedLog m_log;
    TScopedScriptedPrompt m_prompt;
};

struct TFirstState {
    const char* Name;
    // Leaves the first container's result in the state of the case.
    std::function<void(TSQLCont&)> Leave;
    bool Refused;
};

} // namespace

// A second statement on the connection while the first container's result is
// in the state of the case: refused while that result is open, on both roads
// of the first statement and of the second.
TEST_F(OneResultPerConnection, ASecondStatementRunsOnlyWhenNoOtherResultIsOpen)
{
    const auto readToEnd = [](TSQLCont& c) {
        while (!c.Eof())
            c.Next();
    };
    const TFirstState cases[] = {
        {"rows left to fetch", [](TSQLCont&) {}, true},
        {"the last row fetched, its end not yet seen", [](TSQLCont& c) { c.Next(); c.Next(); }, true},
        {"read to its end", readToEnd, false},
        {"closed with rows left", [](TSQLCont& c) { c.Close(); }, false},
        {"kept whole in memory", [](TSQLCont& c) { ASSERT_TRUE(c.KeepAllRows()); }, false},
        {"two rows read ahead, one left", [](TSQLCont& c) { c.ValuesAhead(QStringLiteral("kKunde"), 2); }, true},
        {"every row read ahead", [](TSQLCont& c) { c.ValuesAhead(QStringLiteral("kKunde"), 10); }, false},
        {"refused as too many to keep", [](TSQLCont& c) { EXPECT_FALSE(c.KeepAllRowsWithin(2)); }, false},
    };
    for (const TFirstState& c : cases)
        for (const bool firstBound : {true, false})
            for (const bool secondBound : {true, false}) {
                SCOPED_TRACE(std::string(c.Name) + (firstBound ? ", first bound" : ", first as text")
                             + (secondBound ? ", second bound" : ", second as text"));
                TSQLCont first(m_db.Param(), QStringLiteral("ProcessBelegKopf"), true);
                TSQLCont second(m_db.Param(), QStringLiteral("QueryBelegMitte1"), true);
                Customers(first, firstBound);
                ASSERT_TRUE(first.Open());
                c.Leave(first);
                const QString error = Run(second, secondBound);
                if (c.Refused) {
                    EXPECT_TRUE(error.contains(kBusy)) << error.toStdString();
                    EXPECT_TRUE(error.contains(QStringLiteral("(ProcessBelegKopf)"))) << error.toStdString();
                    EXPECT_FALSE(TSQLCont::IsConnectionLoss(error)) << "the connection itself is fine";
                } else {
                    EXPECT_EQ(error, QString());
                }
                // Once the first result is closed the second runs.
                first.Close();
                EXPECT_EQ(Run(second, secondBound), QString());
            }
}

// What does not count as another result: the container's own statement run
// again, a statement on a connection of its own, and a container that was told
// to share a connection keeps the rule there.
TEST_F(OneResultPerConnection, OwnStatementsAndOtherConnectionsAreNotHeldUp)
{
    TSQLCont first(m_db.Param(), QStringLiteral("ProcessBelegKopf"), true);
    Customers(first, true);
    ASSERT_TRUE(first.Open());
    // Its own statement again, with another value: the open result is closed first.
    Customers(first, true, 2);
    ASSERT_TRUE(first.Open());
    EXPECT_EQ(first.FieldAsInteger(QStringLiteral("kKunde")), 2);

    TSQLCont own(m_db.Param(), QStringLiteral("CheckConnection"), false);
    EXPECT_EQ(Run(own, true), QString()) << "a connection of its own";

    // A container on the connection of another, whatever its server type says.
    TSQLCont lookup(m_db.Param(), QStringLiteral("checkOrderAttrib"), false);
    lookup.ShareConnection(first);
    EXPECT_TRUE(Run(lookup, false).contains(kBusy));
    first.Close();
    EXPECT_EQ(Run(lookup, false), QString());
    EXPECT_EQ(TSQLCont::OpenConnectionCount(), 2) << "the shared one and the own one";
}

// The statement read ahead on a thread of its own: the reader's two containers
// share one connection, and a result served or refused holds it no longer.
TEST_F(OneResultPerConnection, AStatementReaderWorksOnOneConnection)
{
    const int before = TSQLCont::ConnectionsOpened();
    TStatementAhead ahead(m_db.Param(), QStringLiteral("Ahead"));
    ahead.SetRowLimit(2);
    const auto customers = [](qint64 from) {
        return [from](TSQLCont& cont) { Customers(cont, true, from); };
    };
    ahead.Start(QStringLiteral("from 2"), customers(2));
    TSQLCont* taken = ahead.Take(QStringLiteral("from 2"));
    ASSERT_NE(taken, nullptr);
    // While the caller holds those rows, the other container reads the next statement.
    ahead.Start(QStringLiteral("from 3"), customers(3));
    TSQLCont* next = ahead.Take(QStringLiteral("from 3"));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->KeptRowCount(), 1);
    // Too many rows to keep: refused, and closed; the next statement runs all the same.
    ahead.Start(QStringLiteral("from 1"), customers(1));
    EXPECT_EQ(ahead.Take(QStringLiteral("from 1")), nullptr);
    EXPECT_TRUE(ahead.LastTakeOverLimit());
    ahead.Start(QStringLiteral("from 2"), customers(2));
    ASSERT_NE(ahead.Take(QStringLiteral("from 2")), nullptr);
    EXPECT_EQ(TSQLCont::ConnectionsOpened() - before, 1);
}

namespace {

// Sales reads of the demo database as a tester runs them: the taxora edition,
// selecting by period, the documents' positions and addresses read ahead.
class SalesReadConnections : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        TDemoERPOptions options;
        options.Size = 400;
        s_db = std::make_unique<TDemoDatabase>(options);
    }
    static void TearDownTestSuite() { s_db.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_db->Ok()) << s_db->Error().toStdString();
    }
    void TearDown() override
    {
        TSQLCont::SetReadingInParts(true);
        FreeSharedConnections();
    }

    // The store after a read of the year; the connections it opened and the statements refused.
    QStringList ReadYear(bool inParts, TReadKinds kinds, int* connections, qint64* refusals, bool* success)
    {
        TSQLCont::SetReadingInParts(inParts);
        FreeSharedConnections();
        const int before = TSQLCont::ConnectionsOpened();
        const qint64 refusedBefore = TODBCOpenResults::Refusals();
        TSalesReadRun run;
        run.Settings()->JTL.DocSelectType = 1; // by period
        const TSalesReadResult result = run.Read(s_db->File(), QDate(2024, 1, 1), QDate(2024, 12, 31), kinds);
        *success = result.Success;
        EXPECT_TRUE(result.Success) << result.StopReason.toStdString();
        // The probe before the read opens one of its own.
        *connections = TSQLCont::ConnectionsOpened() - before - 1;
        *refusals = TODBCOpenResults::Refusals() - refusedBefore;
        QStringList lines;
        for (const char* table : {"TORDER", "TPRODUCT", "TADRESS"})
            for (const TStoreRow& row : run.Store().Rows(QLatin1String(table))) {
                QStringList values;
                for (int i = 0; i < row.Values.count(); ++i)
                    values << row.Values.fieldName(i) + QLatin1Char('=') + row.Values.value(i).toString();
                lines << QLatin1String(table) + QLatin1Char(':') + values.join(QLatin1Char('|'));
            }
        FreeSharedConnections();
        return lines;
    }

    static std::unique_ptr<TDemoDatabase> s_db;
};

std::unique_ptr<TDemoDatabase> SalesReadConnections::s_db;

} // namespace

// Without the stand-in's parts the document statement runs once and its rows
// stream while the documents are worked through, as on SQL Server: the read
// still succeeds (no statement is refused) and stores what the read in parts stores.
TEST_F(SalesReadConnections, TheReadPassesAsAServerReadsIt)
{
    int connections = 0;
    qint64 refusals = 0;
    bool success = false;
    const QStringList inParts = ReadYear(true, TReadKinds::All, &connections, &refusals, &success);
    EXPECT_EQ(refusals, 0);
    const QStringList once = ReadYear(false, TReadKinds::All, &connections, &refusals, &success);
    ASSERT_TRUE(success);
    EXPECT_EQ(refusals, 0);
    ASSERT_GT(once.size(), 400);
    ASSERT_EQ(once.size(), inParts.size());
    for (qsizetype i = 0; i < once.size(); ++i)
        ASSERT_EQ(once[i], inParts[i]) << "row " << i;
}

// A read opens at most nine connections, however many kinds it reads: the
// readers ahead keep theirs for every kind, and the look-ups run on the
// connections the read has.
TEST_F(SalesReadConnections, AReadOpensAtMostNineConnections)
{
    struct TCase {
        const char* Name;
        bool InParts;
        TReadKinds Kinds;
    };
    const TCase cases[] = {
        {"invoices in parts", true, TReadKinds::Invoices},
        {"every kind in parts", true, TReadKinds::All},
        {"every kind without parts", false, TReadKinds::All},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        int connections = 0;
        qint64 refusals = 0;
        bool success = false;
        ReadYear(c.InParts, c.Kinds, &connections, &refusals, &success);
        EXPECT_TRUE(success);
        EXPECT_LE(connections, 9);
        EXPECT_GE(connections, 2) << "the documents stream on a connection of their own";
    }
}
