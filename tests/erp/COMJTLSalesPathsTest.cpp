// However the query container reads the ERP (its hot statements through the ODBC
// API directly, or every statement through Qt's driver), a read leaves the same
// document store, value for value.
#include "tests/support/StandIn.h"
#include "tests/support/SalesReadRun.h"
#include "tools/DemoERPBuilder.h"

#include "erp/reader/COMJTLSales.h"
#include "erp/store/OrderTables.h"
#include "base/AppEnv.h"
#include "settings/GloJTL.h"
#include "base/ui/Prompt.h"

#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fixture for comparing the two reading paths on one demo ERP database that the whole suite
// shares. Each test reads the same file twice, once per path, and the rows of both reads must
// match position by position.
class SalesReadPaths : public ::testing::Test
{
protected:
    // The demo database is built once for the suite with a size of 300. This keeps the build cost
    // out of each test, and both reads then see identical data.
    static void SetUpTestSuite()
    {
        TDemoERPOptions options;
        options.Size = 300;
        s_db = std::make_unique<TDemoDatabase>(options);
    }
    static void TearDownTestSuite()
    {
        s_db.reset();
    }
    void SetUp() override
    {
        // A failed build stops each test here, before any read is compared against a database that
        // does not exist.
        ASSERT_TRUE(s_db->Ok()) << s_db->Error().toStdString();
        TAppEnv::SetNow(QDateTime(QDate(2025, 1, 15), QTime(10, 0)));
        TAppEnv::SetDocumentsFolder(m_docs.path());
    }
    void TearDown() override
    {
        // Turns direct reading back on, so a test that ended on the Qt path leaves no mode behind
        // for the next test.
        TSQLCont::SetDirectReading(true);
        FreeSharedConnections();
        TAppEnv::Reset();
    }

    // Every row of the three tables after a read of the year, as text with each value's type.
    QStringList ReadYear(bool direct)
    {
        // The path is chosen before the run, so every statement of this read goes through the same
        // path.
        TSQLCont::SetDirectReading(direct);
        TSalesReadRun run;
        run.Settings()->JTL.DocSelectType = 1;
        const TSalesReadResult result = run.Read(s_db->File(), QDate(2024, 1, 1), QDate(2024, 12, 31));
        EXPECT_TRUE(result.Success);
        TOrderTables& store = run.Store();
        QStringList rows;
        // The first line holds the counts of the result, so a difference in totals shows up as row
        // 0, ahead of any row difference.
        rows << QStringLiteral("total %1, invoices %2, credit notes %3, errors %4, warnings %5")
                    .arg(result.Total)
                    .arg(result.Invoices)
                    .arg(result.CreditNotes)
                    .arg(result.Errors)
                    .arg(result.Warnings);
        // Tables go in a fixed order and rows in the order the store returns them. The comparison
        // is positional, so both paths must leave the rows in the same order.
        for (const char* table : {"TORDER", "TPRODUCT", "TADRESS"})
            for (const TStoreRow& row : store.Rows(QLatin1String(table))) {
                QString line = QStringLiteral("%1 %2:").arg(QLatin1String(table)).arg(row.Key);
                for (int i = 0; i < row.Values.count(); ++i) {
                    const QVariant v = row.Values.value(i);
                    // The type name is appended so that a value 1 read as a number differs from
                    // "1" read as text.
                    line += QStringLiteral(" %1=%2(%3)")
                                .arg(row.Values.fieldName(i), v.toString(), QLatin1String(v.typeName()));
                }
                rows << line;
            }
        FreeSharedConnections();
        return rows;
    }

    QTemporaryDir m_docs;
    TScopedLog m_log;
    TScopedScriptedPrompt m_prompt;
    static std::unique_ptr<TDemoDatabase> s_db;
};

std::unique_ptr<TDemoDatabase> SalesReadPaths::s_db;

} // namespace

TEST_F(SalesReadPaths, TheDirectReadingLeavesTheStoreQtsDriverLeaves)
{
    const QStringList throughQt = ReadYear(false);
    const QStringList direct = ReadYear(true);
    // More than 300 lines keeps the comparison from passing on two nearly empty reads.
    ASSERT_GT(throughQt.size(), 300);
    // Sizes are checked first, so the indexed loop below stays within both lists.
    ASSERT_EQ(direct.size(), throughQt.size());
    for (int i = 0; i < direct.size(); ++i)
        ASSERT_EQ(direct[i], throughQt[i]) << "row " << i;
}
