// The store while a read fills it: its indexes are dropped for the fill and made
// again at its end, on every road a read ends by (done, cancelled, a failed
// statement, a write the store refused), with the names and statements they had;
// a failure to make them fails the read, or is raised by the next Refresh.
#include "tests/support/PeriodReadFixture.h"
#include "tests/support/SalesReadRun.h"
#include "tests/support/StandIn.h"
#include "tests/support/StandInData.h"
#include "tests/support/StepHook.h"

#include "erp/sql/SQLCont.h"
#include "erp/store/OrderTables.h"
#include "erp/store/StoreReading.h"
#include "erp/store/StoreWriter.h"
#include "base/Progress.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Every index of the store as the file keeps it: "name|table|statement", by name.
QStringList Indexes(const TOrderTables& store)
{
    QStringList out;
    QSqlQuery q(store.Database());
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'index' ORDER BY name")));
    while (q.next())
        out << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|') + q.value(2).toString();
    return out;
}

// SQLite's own check of the file: every index holds exactly the rows of its table.
QString IntegrityCheck(const TOrderTables& store)
{
    QSqlQuery q(store.Database());
    QStringList out;
    EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA integrity_check")));
    while (q.next())
        out << q.value(0).toString();
    return out.join(QLatin1Char('\n'));
}

// How SQLite finds a document's positions: through PRODUCTS_Key when it is there.
QString PositionPlan(const TOrderTables& store)
{
    QSqlQuery q(store.Database());
    EXPECT_TRUE(q.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM \"TPRODUCT\" WHERE \"OID\" = 'R1'")));
    QStringList out;
    while (q.next())
        out << q.value(3).toString();
    return out.join(QLatin1Char('\n'));
}

TStoreDocument Document(const QString& oid)
{
    TStoreDocument doc;
    TStoredHead& head = doc.Document.Head;
    head.Nulls.set();
    head.OID = oid;
    head.InvoiceNo = oid;
    head.MonthIndex = 5;
    for (THeadField field : {THeadField::OID, THeadField::InvoiceNo, THeadField::MonthIndex})
        head.SetNull(field, false);
    TStoredAddress& address = doc.Document.Addresses.emplace_back();
    address.Nulls.set();
    address.OID = oid;
    address.SetNull(TAddressField::OID, false);
    for (int i = 0; i < 2; ++i) {
        TStoredPosition& position = doc.Document.Positions.emplace_back();
        position.Nulls.set();
        position.OID = oid;
        position.SetNull(TPositionField::OID, false);
    }
    return doc;
}

const QStringList kKeyIndexes = {
    QStringLiteral("ADRESSEN_Key|TADRESS|CREATE INDEX \"ADRESSEN_Key\" ON \"TADRESS\" (\"OID\")"),
    QStringLiteral("ORDER_Key|TORDER|CREATE INDEX \"ORDER_Key\" ON \"TORDER\"(\"OID\")"),
    QStringLiteral("PRODUCTS_Key|TPRODUCT|CREATE INDEX \"PRODUCTS_Key\" ON \"TPRODUCT\"(\"OID\")")};

class StoreFill : public ::testing::Test
{
protected:
    void SetUp() override { store.PrepareTables(true); }

    // Fills the store as a read does: the documents R1 .. Rn in one transaction.
    void Fill(int n)
    {
        QSqlDatabase db = store.Database();
        ASSERT_TRUE(db.transaction());
        {
            TStoreWriter writer(&store);
            for (int i = 1; i <= n; ++i)
                writer.Post(Document(QStringLiteral("R%1").arg(i)));
            writer.Drain();
        }
        ASSERT_TRUE(db.commit());
    }

    TOrderTables store;
};

} // namespace

// The key indexes and the month index an export added: gone while the store
// fills, back at its end as the file had them, holding every row written.
TEST_F(StoreFill, TheIndexesGoForTheFillAndComeBackAsTheyWereHoldingEveryRow)
{
    EnsureMonthIndex(store.Database());
    const QStringList before = Indexes(store);
    ASSERT_EQ(before.size(), 4) << before.join('\n').toStdString();
    EXPECT_TRUE(before.contains(kKeyIndexes[0]) && before.contains(kKeyIndexes[1]) && before.contains(kKeyIndexes[2]));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        store.PrepareTables(true);
        store.SetFilling(true);
        EXPECT_TRUE(Indexes(store).isEmpty()) << Indexes(store).join('\n').toStdString();
        Fill(300);
        store.SetFilling(false);
        EXPECT_EQ(Indexes(store), before);
        EXPECT_EQ(IntegrityCheck(store), QStringLiteral("ok"));
        EXPECT_TRUE(PositionPlan(store).contains(QStringLiteral("PRODUCTS_Key"))) << PositionPlan(store).toStdString();
        EXPECT_EQ(store.DetailRows(QStringLiteral("TPRODUCT"), QStringLiteral("R17")).size(), 2);
        EXPECT_NO_THROW(store.Refresh());
    }
    // A second end changes nothing.
    store.SetFilling(false);
    EXPECT_EQ(Indexes(store), before);
}

// The file cannot grow when the fill ends (a full disk): the end raises nothing,
// the next Refresh raises the failure once, as a write the store refused, and the
// end of the next fill makes what is missing.
TEST_F(StoreFill, IndexesThatCannotBeMadeAtTheEndAreRaisedByRefreshAndMadeByTheNextFill)
{
    store.SetFilling(true);
    Fill(300);
    QSqlQuery pages(store.Database());
    ASSERT_TRUE(pages.exec(QStringLiteral("PRAGMA page_count")) && pages.next());
    const qint64 count = pages.value(0).toLongLong();
    pages.finish();
    QSqlQuery limit(store.Database());
    ASSERT_TRUE(limit.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(count)));
    limit.finish();
    EXPECT_NO_THROW(store.SetFilling(false));
    EXPECT_NE(Indexes(store), kKeyIndexes);
    try {
        store.Refresh();
        ADD_FAILURE() << "the failure is raised";
    } catch (const EOrderTablesError& e) {
        EXPECT_TRUE(e.Reason().contains(QStringLiteral("full"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("CREATE INDEX"))) << e.Message().toStdString();
    }
    EXPECT_NO_THROW(store.Refresh());

    ASSERT_TRUE(limit.exec(QStringLiteral("PRAGMA max_page_count = 1073741823")));
    store.PrepareTables(true);
    store.SetFilling(true);
    Fill(10);
    store.SetFilling(false);
    EXPECT_EQ(Indexes(store), kKeyIndexes);
    EXPECT_NO_THROW(store.Refresh());
    EXPECT_EQ(store.DetailRows(QStringLiteral("TADRESS"), QStringLiteral("R7")).size(), 1);
}

namespace {

class StoreFillRead : public TPeriodReadFixture
{
protected:
    StoreFillRead() : TPeriodReadFixture(QDateTime(QDate(2025, 1, 15), QTime(10, 0))) {}

    void SetUp() override
    {
        TPeriodReadFixture::SetUp();
        QString error;
        std::unique_ptr<TStandInWriter> writer = OpenStandInWriter(m_file, &error);
        ASSERT_TRUE(writer) << error.toStdString();
        writer->AddCompany(LindenhofCompany());
        const int customer = writer->AddCustomer(LeipzigCustomer());
        for (int i = 1; i <= 4; ++i) {
            TStandInInvoice inv;
            inv.Customer = customer;
            inv.InvoiceNo = QStringLiteral("RE-%1").arg(i);
            inv.Created = QDateTime(QDate(2024, 5, i), QTime(9, 0));
            inv.Positions << StandInPosition(QStringLiteral("A-1"), QStringLiteral("Becher"), 1.0, 10.0 * i, 19.0);
            writer->AddInvoice(inv);
        }
        ASSERT_TRUE(writer->Commit());
        m_run.Context.Progress = &m_progress;
    }
    void TearDown() override
    {
        TSQLCont::InjectFailure(QString());
        TPeriodReadFixture::TearDown();
    }

    TStepHook m_progress;
};

} // namespace

// Each road a read ends by leaves the store with its indexes as they were, and
// every index holds the rows the read stored.
TEST_F(StoreFillRead, EveryRoadAReadEndsByLeavesTheStoreIndexed)
{
    EnsureMonthIndex(m_store.Database());
    const QStringList before = Indexes(m_store);
    ASSERT_EQ(before.size(), 4) << before.join('\n').toStdString();
    struct Road {
        const char* Name;
        std::function<void()> Arrange;
        bool Success;
    };
    const Road roads[] = {
        {"done", [] {}, true},
        {"cancelled", [this] { m_progress.CancelAfter = 2; }, false},
        {"a failed statement",
         [this] {
             m_progress.OnDocument = [](int n) {
                 if (n == 2)
                     TSQLCont::InjectFailure(QStringLiteral("[unixODBC]Communication link failure, 08S01"));
             };
         },
         false},
        {"a refused write",
         [this] {
             QSqlQuery refuse(m_store.Database());
             ASSERT_TRUE(refuse.exec(QStringLiteral(
                 "CREATE TEMP TRIGGER refuse BEFORE INSERT ON \"TORDER\" WHEN (SELECT count(*) FROM \"TORDER\") >= 2 "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
         },
         false},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.Name);
        m_progress.Documents = 0;
        m_progress.CancelAfter = 0;
        m_progress.OnDocument = nullptr;
        road.Arrange();
        TSalesReadResult result;
        bool raised = false;
        try {
            result = m_run.Read(m_file, QDate(2024, 5, 1), QDate(2024, 5, 31));
        } catch (const EOrderTablesError&) {
            raised = true;
        }
        TSQLCont::InjectFailure(QString());
        QSqlQuery(m_store.Database()).exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse"));
        EXPECT_EQ(result.Success, road.Success) << result.StopReason.toStdString();
        EXPECT_TRUE(road.Success || raised || !result.StopReason.isEmpty());
        EXPECT_GT(m_store.RowCount(QStringLiteral("TORDER")), 0);
        EXPECT_EQ(Indexes(m_store), before);
        EXPECT_EQ(IntegrityCheck(m_store), QStringLiteral("ok"));
        EXPECT_NO_THROW(m_store.Refresh());
    }
}

// A store that cannot take its indexes again at the end of the fill (a full
// disk; here an index its rows cannot fulfil) fails the read, as a write it
// refused does: the read is not reported done.
TEST_F(StoreFillRead, IndexesThatCannotBeMadeAtTheEndFailTheRead)
{
    QSqlQuery index(m_store.Database());
    ASSERT_TRUE(index.exec(QStringLiteral("CREATE UNIQUE INDEX \"OneDocument\" ON \"TORDER\" ((1))")));
    index.finish();
    TSalesReadResult result;
    bool raised = false;
    try {
        result = m_run.Read(m_file, QDate(2024, 5, 1), QDate(2024, 5, 31));
    } catch (const EOrderTablesError& e) {
        raised = true;
        EXPECT_TRUE(e.Message().contains(QStringLiteral("OneDocument"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(result.Success);
    EXPECT_TRUE(raised || !result.StopReason.isEmpty());
    EXPECT_NO_THROW(m_store.Refresh());
}
