// The read takes the positions and the marketplace orders' addresses of many
// documents with one statement: the store holds the same rows whatever the
// batch, on both ERP generations, and the statements sent grow with the
// batches, not with the documents.
#include "tests/support/DemoDatabase.h"
#include "tests/support/SalesReadRun.h"

#include "erp/sql/ODBCStatement.h"
#include "erp/sql/SQLCont.h"
#include "settings/GloJTL.h"
#include "settings/GloJTL.h"

#include <QSqlRecord>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Every row of the store's three tables as text, in the store's order.
QStringList StoreLines(TSalesReadRun& run)
{
    QStringList lines;
    const char* const tables[] = {"TORDER", "TPRODUCT", "TADRESS"};
    for (const char* table : tables)
        for (const TStoreRow& row : run.Store().Rows(QString::fromLatin1(table))) {
            QStringList values;
            for (int i = 0; i < row.Values.count(); ++i)
                values << row.Values.fieldName(i) + QLatin1Char('=')
                              + (row.Values.isNull(i) ? QStringLiteral("NULL") : row.Values.value(i).toString());
            lines << QString::fromLatin1(table) + QLatin1Char(':') + values.join(QLatin1Char('|'));
        }
    return lines;
}

struct TGeneration {
    const char* Name;
    const char* Version; // empty: the stand-in's default (the newer generation)
    // Its marketplace invoices read the addresses of their orders.
    bool OrderAddresses;
};

class SalesReadBatches : public ::testing::TestWithParam<TGeneration>
{
protected:
    void SetUp() override
    {
        TDemoERPOptions options;
        options.Size = 180;
        if (*GetParam().Version)
            options.Version = QString::fromLatin1(GetParam().Version);
        m_db = std::make_unique<TDemoDatabase>(options);
        ASSERT_TRUE(m_db->Ok()) << m_db->Error().toStdString();
    }
    void TearDown() override
    {
        m_db.reset();
        FreeSharedConnections();
    }

    // The store after a read of the year with documents per batch (0: the reader's
    // own), the next batch's positions read ahead or not.
    QStringList ReadYear(int batch, bool ahead, qint64* statements, int* documents, int* readAhead = nullptr,
                         int* partsAhead = nullptr, int* addressesAhead = nullptr)
    {
        TSalesReadRun run;
        run.Settings()->JTL.DocSelectType = 1; // by period
        const qint64 before = TODBCExecutions::Count();
        const int size = batch > 0 ? batch : TCOMJTLSales::kDefaultBatchSize;
        run.BatchSize = size;
        run.ReadAhead = ahead;
        // The year's few hundred documents in parts of a few each, as a busy
        // quarter's in parts of a few hundred.
        TSQLCont::SetPartRows(3);
        const TSalesReadResult result = run.Read(m_db->File(), QDate(2024, 1, 1), QDate(2024, 12, 31));
        TSQLCont::SetPartRows(0);
        EXPECT_TRUE(result.Success) << result.StopReason.toStdString();
        *statements = TODBCExecutions::Count() - before;
        *documents = result.Invoices + result.CreditNotes;
        if (readAhead)
            *readAhead = run.Reader().BatchesReadAhead();
        if (partsAhead)
            *partsAhead = run.Reader().PartsReadAhead();
        if (addressesAhead)
            *addressesAhead = run.Reader().AddressBatchesReadAhead();
        return StoreLines(run);
    }

    std::unique_ptr<TDemoDatabase> m_db;
};

} // namespace

TEST_P(SalesReadBatches, EveryBatchStoresTheRowsOfTheReadDocumentByDocument)
{
    qint64 single = 0;
    int documents = 0;
    const QStringList byDocument = ReadYear(1, false, &single, &documents);
    ASSERT_GT(documents, 150);
    ASSERT_GT(byDocument.size(), documents * 3);
    // One document a batch sends a statement per document (and per marketplace order).
    EXPECT_GT(single, documents);
    // Batches that end inside a week, a kind, or a run of credit notes; and the
    // reader's own; each with the next batch read ahead on a thread of its own and without.
    for (const int batch : {2, 7, 0}) {
        qint64 withoutAhead = 0;
        for (const bool ahead : {false, true}) {
            SCOPED_TRACE(testing::Message() << "batch " << batch << (ahead ? ", read ahead" : ""));
            qint64 statements = 0;
            int read = 0;
            int readAhead = 0;
            int partsAhead = 0;
            int addressesAhead = 0;
            EXPECT_EQ(ReadYear(batch, ahead, &statements, &read, &readAhead, &partsAhead, &addressesAhead), byDocument);
            // The document statement's parts after the first come read ahead as well.
            if (ahead)
                EXPECT_GT(partsAhead, 40) << partsAhead << " parts read ahead";
            else
                EXPECT_EQ(partsAhead, 0);
            EXPECT_EQ(read, documents);
            // Small batches come read ahead nearly all; the reader's own takes the year's
            // documents of a kind in one batch, with none left to read ahead.
            if (ahead && batch > 0)
                EXPECT_GT(readAhead, documents / batch / 2) << readAhead << " batches read ahead";
            else
                EXPECT_EQ(readAhead, 0);
            // The marketplace orders' addresses of the next batch come read ahead as well.
            if (ahead && batch > 0 && GetParam().OrderAddresses)
                EXPECT_GT(addressesAhead, 0);
            else if (!ahead)
                EXPECT_EQ(addressesAhead, 0);
            if (!ahead) {
                withoutAhead = statements;
                if (batch == 0) {
                    // A statement per batch: the year's documents take one batch a kind, so nearly
                    // a statement per document less (the rest reads the documents themselves, by the week).
                    EXPECT_GE(single - statements, documents - 10)
                        << statements << " statements against " << single << " for " << documents << " documents";
                }
            } else {
                // Reading ahead sends the same statements; only the first run of each
                // reading connection and a few reads not taken come on top, however many
                // documents there are.
                EXPECT_LE(statements, withoutAhead + 30) << statements << " against " << withoutAhead;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, SalesReadBatches,
                         ::testing::Values(TGeneration{"Newer", "", true}, TGeneration{"Older", "1.5.40.0", false}),
                         [](const auto& info) { return std::string(info.param.Name); });
