// The reader's writes to the ERP database on the stand-in, through ODBC.
#include "tests/erp/COMJTLFixture.h"

#include "erp/reader/COMJTL.h"
#include "erp/sql/SQLDialect.h"
#include "settings/GloJTL.h"
#include "base/ui/Prompt.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// Two orders with one invoice each, one order with a cancelled and a valid
// invoice, one with two valid invoices and one without an invoice; the external
// order number "A-DUP" belongs to two orders.
const char* kOrders = R"(
insert into tversion (cVersion) values ('1.6.32.0');
insert into "Verkauf.tAuftrag" (kAuftrag, cAuftragsNr, cExterneAuftragsnummer) values (1, 'AU-1', 'A-100');
insert into "Verkauf.tAuftrag" (kAuftrag, cAuftragsNr, cExterneAuftragsnummer) values (2, 'AU-2', 'A-200');
insert into "Verkauf.tAuftrag" (kAuftrag, cAuftragsNr, cExterneAuftragsnummer) values (3, 'AU-3', 'A-300');
insert into "Verkauf.tAuftrag" (kAuftrag, cAuftragsNr, cExterneAuftragsnummer) values (4, 'AU-4', 'A-400');
insert into "Verkauf.tAuftrag" (kAuftrag, cAuftragsNr, cExterneAuftragsnummer) values (5, 'AU-5', 'A-500');
insert into "Verkauf.tAuftrag" (kAuftrag, cAuftragsNr, cExterneAuftragsnummer) values (6, 'AU-6', 'A-DUP');
insert into "Verkauf.tAuftrag" (kAuftrag, cAuftragsNr, cExterneAuftragsnummer) values (7, 'AU-7', 'A-DUP');
insert into "Rechnung.tRechnung" (kRechnung, dErstellt, cRechnungsNr, nStorno, cExterneAuftragsnummer) values (11, '2014-06-01 09:00:00.000', 'RE-11', 0, 'A-100');
insert into "Rechnung.tRechnung" (kRechnung, dErstellt, cRechnungsNr, nStorno, cExterneAuftragsnummer) values (12, '2014-06-01 09:00:00.000', 'RE-12', 0, 'A-200');
insert into "Rechnung.tRechnung" (kRechnung, dErstellt, cRechnungsNr, nStorno) values (31, '2014-06-01 09:00:00.000', 'RE-31', 1);
insert into "Rechnung.tRechnung" (kRechnung, dErstellt, cRechnungsNr, nStorno) values (32, '2014-06-01 09:00:00.000', 'RE-32', 0);
insert into "Rechnung.tRechnung" (kRechnung, dErstellt, cRechnungsNr, nStorno) values (41, '2014-06-01 09:00:00.000', 'RE-41', 0);
insert into "Rechnung.tRechnung" (kRechnung, dErstellt, cRechnungsNr, nStorno) values (42, '2014-06-01 09:00:00.000', 'RE-42', 0);
insert into "Rechnung.tRechnungPosition" (kRechnungPosition, kRechnung, kAuftrag, nSort) values (1, 11, 1, 1);
insert into "Rechnung.tRechnungPosition" (kRechnungPosition, kRechnung, kAuftrag, nSort) values (2, 11, 1, 2);
insert into "Rechnung.tRechnungPosition" (kRechnungPosition, kRechnung, kAuftrag, nSort) values (3, 12, 2, 1);
insert into "Rechnung.tRechnungPosition" (kRechnungPosition, kRechnung, kAuftrag, nSort) values (4, 31, 3, 1);
insert into "Rechnung.tRechnungPosition" (kRechnungPosition, kRechnung, kAuftrag, nSort) values (5, 32, 3, 1);
insert into "Rechnung.tRechnungPosition" (kRechnungPosition, kRechnung, kAuftrag, nSort) values (6, 41, 4, 1);
insert into "Rechnung.tRechnungPosition" (kRechnungPosition, kRechnung, kAuftrag, nSort) values (7, 42, 4, 1);
)";

class ERPWrites : public TERPStandInFixture
{
protected:
    ERPWrites() : TERPStandInFixture(kOrders) {}

    // A value read from the stand-in directly.
    QVariant Scalar(const QString& sql)
    {
        QVariant value;
        {
            QSqlDatabase db = OpenStandInConnection(m_db.File(), nullptr);
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                value = q.value(0);
            // Releases the result set before the connection is closed.
            q.finish();
            CloseStandInConnection(db);
        }
        return value;
    }
    QString Created(int invoice)
    {
        // An invalid QVariant turns into an empty string, so a missing invoice never matches
        // either date that the tests expect.
        return Scalar(QStringLiteral("select dErstellt from \"Rechnung.tRechnung\" where kRechnung = %1").arg(invoice))
            .toString();
    }
    QStringList OwnIndexes()
    {
        QStringList names;
        QSqlDatabase db = OpenStandInConnection(m_db.File(), nullptr);
        {
            QSqlQuery q(db);
            // In LIKE an underscore matches any single character, so it is escaped with '!' and
            // only names beginning with the literal "BELLWYN_" are returned. Ordering by name lets
            // the result be compared with sorted QStringList literals.
            q.exec("select name from sqlite_master where type = 'index' and name like 'BELLWYN!_%' escape '!' "
                   "order by name");
            while (q.next())
                names << q.value(0).toString();
        }
        // The inner block has already destroyed the query, so no statement is still open on the
        // connection when it closes.
        CloseStandInConnection(db);
        return names;
    }
};

// The invoice-date tool's writes over every road to the ERP.
class ERPWritesOnRoads : public TOverRoads<ERPWrites>
{
};

}

// Runs every TEST_P of ERPWritesOnRoads once for each entry in kERPRoads, and RoadName names each
// instance.
INSTANTIATE_TEST_SUITE_P(Roads, ERPWritesOnRoads, ::testing::ValuesIn(kERPRoads), RoadName);

TEST(SQLDialectWrites, CreateIndexAndUpdateOnSchemaTables)
{
    EXPECT_EQ(TSQLDialect::ToSQLite("CREATE INDEX BELLWYN_Verkauf_tAuftrag_cExterneAuftragsnummer ON "
                                    "Verkauf.tAuftrag (cExterneAuftragsnummer)"),
              "CREATE INDEX BELLWYN_Verkauf_tAuftrag_cExterneAuftragsnummer ON \"Verkauf.tAuftrag\" "
              "(cExterneAuftragsnummer)");
    EXPECT_EQ(TSQLDialect::ToSQLite("CREATE INDEX BELLWYN_dbo_pf_amazon_vcs_orderID ON dbo.pf_amazon_vcs (OrderID)"),
              "CREATE INDEX BELLWYN_dbo_pf_amazon_vcs_orderID ON pf_amazon_vcs (OrderID)");
    const QString update = TSQLDialect::ToSQLite("update Rechnung.tRechnung set dErstellt = :billdate");
    EXPECT_EQ(update, "update \"Rechnung.tRechnung\" set dErstellt = :billdate");
    const QString check = TSQLDialect::ToSQLite("select count(i.name) as anzahl from sys.tables t\n"
                                                "inner join sys.indexes i on i.object_id = t.object_id");
    EXPECT_FALSE(check.contains("sys.")) << check.toStdString();
    EXPECT_TRUE(check.contains("pragma_index_list")) << check.toStdString();
}

TEST_F(ERPWrites, IndexesAreCreatedOnceAndByTheERPVersion)
{
    TScopedScriptedPrompt prompt;
    TScopedSQLRecorder recorder;
    TCOMJTL reader(m_local, &m_info);
    reader.Tell = &AskByPrompt;
    // The stand-in holds an index of its own on the external order number of orders.
    EXPECT_TRUE(reader.HasIndex("tAuftrag", "cExterneAuftragsnummer"));
    // Table and column names match regardless of case.
    EXPECT_TRUE(reader.HasIndex("TAUFTRAG", "cexterneauftragsnummer")) << "names compare as on the server";
    EXPECT_FALSE(reader.HasIndex("tRechnung", "cExterneAuftragsnummer"));
    EXPECT_FALSE(reader.HasIndex("pf_amazon_vcs", "OrderID"));

    // An ERP older than 1.6: only the two Amazon indexes.
    m_info.VersionKey = QStringLiteral("01-0005-0010-0000");
    // Version key 01-0005-0010-0000 lies below 1.6, so only the two pf_amazon_vcs indexes are
    // created.
    EXPECT_TRUE(reader.CreateIndex());
    EXPECT_EQ(OwnIndexes(), (QStringList{"BELLWYN_dbo_pf_amazon_vcs_history_orderID", "BELLWYN_dbo_pf_amazon_vcs_orderID"}));
    EXPECT_TRUE(reader.HasIndex("pf_amazon_vcs", "OrderID"));

    // A current ERP: the invoice index too; the order index exists already.
    m_info.VersionKey = QStringLiteral("01-0006-0032-0000");
    // Clearing the recorder here limits the CREATE INDEX count to this one run.
    recorder.Clear();
    EXPECT_TRUE(reader.CreateIndex());
    EXPECT_EQ(OwnIndexes(), (QStringList{"BELLWYN_Rechnung_tRechnung_cExterneAuftragsnummer",
                                         "BELLWYN_dbo_pf_amazon_vcs_history_orderID",
                                         "BELLWYN_dbo_pf_amazon_vcs_orderID"}));
    int creates = 0;
    for (const TSQLStatementRecord& r : recorder.Records())
        creates += r.Text.startsWith("CREATE INDEX") ? 1 : 0;
    EXPECT_EQ(creates, 1);

    // A second run creates nothing.
    recorder.Clear();
    EXPECT_TRUE(reader.CreateIndex());
    for (const TSQLStatementRecord& r : recorder.Records())
        EXPECT_FALSE(r.Text.startsWith("CREATE INDEX")) << r.Text.toStdString();
    // None of the three runs may prompt.
    EXPECT_TRUE(prompt->Calls().isEmpty());
}

TEST_F(ERPWrites, AUniqueOrPrimaryKeyIndexDoesNotCount)
{
    // Recreating the tables with PRIMARY KEY and UNIQUE on OrderID gives SQLite automatic indexes
    // on that column. HasIndex must ignore those, so CreateIndex still adds its own index.
    m_db.Exec("drop table pf_amazon_vcs;\n"
              "create table pf_amazon_vcs (OrderID varchar(50) COLLATE NOCASE PRIMARY KEY, InvoiceNumber text);\n"
              "drop table pf_amazon_vcs_history;\n"
              "create table pf_amazon_vcs_history (OrderID varchar(50) COLLATE NOCASE UNIQUE, InvoiceNumber text)");
    TScopedScriptedPrompt prompt;
    TCOMJTL reader(m_local, &m_info);
    reader.Tell = &AskByPrompt;
    EXPECT_FALSE(reader.HasIndex("pf_amazon_vcs", "OrderID"));
    EXPECT_FALSE(reader.HasIndex("pf_amazon_vcs_history", "OrderID"));
    reader.CreateIndex();
    EXPECT_TRUE(reader.HasIndex("pf_amazon_vcs", "OrderID"));
    EXPECT_TRUE(reader.HasIndex("pf_amazon_vcs_history", "OrderID"));
}

TEST_F(ERPWrites, AFailingIndexIsReportedAndTheNextOneStillRuns)
{
    // Without the history table its CREATE INDEX fails. That failure must produce exactly one
    // prompt, yet CreateIndex still returns true and the pf_amazon_vcs index is still created.
    m_db.Exec("drop table pf_amazon_vcs_history");
    TScopedScriptedPrompt prompt;
    TCOMJTL reader(m_local, &m_info);
    reader.Tell = &AskByPrompt;
    EXPECT_TRUE(reader.CreateIndex());
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Text, "SQL-Fehler (CreateIndex)");
    EXPECT_TRUE(OwnIndexes().contains("BELLWYN_dbo_pf_amazon_vcs_orderID"));
}

TEST_F(ERPWrites, OwnTableExistsAndIsDropped)
{
    m_db.Exec("create table Bellwyn_EingangsRechnungExport (kEingangsRechnung integer)");
    TScopedScriptedPrompt prompt;
    TCOMJTL reader(m_local, &m_info);
    reader.Tell = &AskByPrompt;
    EXPECT_TRUE(reader.ExistsTable("Bellwyn_EingangsRechnungExport"));
    EXPECT_TRUE(reader.ExistsTable("tAuftrag")) << "schema tables by their bare name";
    // A name carrying a quote and an always-true condition must report false, exactly as an
    // ordinary unknown name would.
    EXPECT_FALSE(reader.ExistsTable("x' or '1' = '1"));
    reader.DropTable();
    EXPECT_FALSE(reader.ExistsTable("Bellwyn_EingangsRechnungExport"));
    EXPECT_TRUE(prompt->Calls().isEmpty());
}

// Tracing the seed data: A-100 has invoice 11, whose two positions both point to order 1, so it
// counts as one invoice. For A-300, invoice 31 has nStorno = 1 and only 32 counts, so 32 is set
// and 31 is left alone. A-400 has valid invoices 41 and 42, so nothing is set. A-DUP matches
// orders 6 and 7, so nothing is set.
TEST_P(ERPWritesOnRoads, BillDateIsSetOnlyForOneOrderWithOneValidInvoice)
{
    TScopedScriptedPrompt prompt;
    TScopedSQLRecorder recorder;
    TCOMJTL reader(m_local, &m_info);
    reader.Tell = &AskByPrompt;
    // The time 10:20:30 is dropped: the checks below expect 2014-04-15 00:00:00.000.
    const QDateTime date(QDate(2014, 4, 15), QTime(10, 20, 30));
    const struct {
        const char* OrderNo;
        bool Set;
    } cases[] = {
        {"A-100", true},  // one order, one invoice of two positions
        {"a-200", true},  // numbers compare as on the server
        {"A-300", true},  // one cancelled and one valid invoice
        {"A-400", false}, // two valid invoices
        {"A-500", false}, // no invoice
        {"A-DUP", false}, // two orders
        {"A-999", false}, // no order
        {"", false},
        {"A-100' or '1' = '1", false},
    };
    for (const auto& c : cases) {
        recorder.Clear();
        EXPECT_EQ(reader.SetBillDate(c.OrderNo, date), c.Set) << c.OrderNo;
        for (const TSQLStatementRecord& r : recorder.Records())
            EXPECT_FALSE(r.Text.contains(c.OrderNo) && *c.OrderNo) << "bound, not pasted: " << r.Text.toStdString();
    }
    // Only invoices 11, 12 and 32 carry the new date; every other case, including the
    // injection-shaped number, changed nothing.
    EXPECT_EQ(Created(11), "2014-04-15 00:00:00.000");
    EXPECT_EQ(Created(12), "2014-04-15 00:00:00.000");
    EXPECT_EQ(Created(32), "2014-04-15 00:00:00.000");
    for (int untouched : {31, 41, 42})
        EXPECT_EQ(Created(untouched), "2014-06-01 09:00:00.000") << untouched;
    EXPECT_TRUE(prompt->Calls().isEmpty());
}

TEST_P(ERPWritesOnRoads, BillCountWithCancelledInvoicesAndByExternalNumber)
{
    TCOMJTL reader(m_local, &m_info);
    reader.Tell = &AskByPrompt;
    // Container that GetBillCount runs on; its label is checked after all the calls.
    TSQLCont cont(m_local->JTL.SQLServer, "test", false);
    cont.SetMessageWindow(&AskByPrompt);
    const struct {
        const char* Key;
        const char* External;
        qint32 Count;
        bool Cancelled;
    } cases[] = {
        {"1", "", 1, false}, {"3", "", 1, true},      {"4", "", 2, false},
        {"5", "", 0, false}, {"", "A-200", 1, false}, {"5", "A-100", 1, false},
    };
    for (const auto& c : cases) {
        // The flag starts as the opposite of the expected value, so the check after the call
        // proves that GetBillCount wrote it.
        bool cancelled = !c.Cancelled;
        EXPECT_EQ(reader.GetBillCount(cont, cancelled, c.Key, c.External), c.Count) << c.Key << c.External;
        EXPECT_EQ(cancelled, c.Cancelled) << c.Key << c.External;
    }
    EXPECT_EQ(cont.Label(), "getBillCount");
}

TEST_P(ERPWritesOnRoads, WhatRunsInsideARolledBackTransactionIsUndone)
{
    TScopedScriptedPrompt prompt;
    // The kOrders seed puts no rows in tZahlungsart, so the count of 1 inside the transaction is
    // the inserted row alone.
    TSQLCont cont(m_local->JTL.SQLServer, "MSQuery", false, true);
    cont.SetMessageWindow(&AskByPrompt);
    ASSERT_TRUE(cont.StartTransaction());
    cont.AddSQL("insert into tZahlungsart (kZahlungsart, cName) values (99, 'Test')");
    ASSERT_TRUE(cont.ExecSQL());
    cont.ClearSQL();
    cont.AddSQL("select count(*) as anzahl from tZahlungsart");
    ASSERT_TRUE(cont.Open());
    EXPECT_EQ(cont.FieldAsInteger("anzahl"), 1) << "seen inside the transaction";
    cont.Rollback();
    cont.Disconnect();
    // Scalar reads over a separate connection, so a count of 0 shows that the rollback reached the
    // file.
    EXPECT_EQ(Scalar("select count(*) from tZahlungsart").toInt(), 0);
    EXPECT_TRUE(prompt->Calls().isEmpty());
}
