// The demo database as the program meets it: the ERP probe reads its facts
// through the data source "eazy" pointed at the file.
#include "tools/DemoERPBuilder.h"
#include "tests/tools/ToolsTestSupport.h"

#include "erp/sql/SQLCont.h"
#include "erp/reader/COMJTL.h"
#include "base/AppEnv.h"
#include "base/ui/Prompt.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class DemoProbe : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The probe counts cash-book entries after the first of the month two months back.
        TAppEnv::SetNow(QDateTime(QDate(2025, 1, 15), QTime(10, 0)));
        m_File = m_Dir.filePath(QStringLiteral("eazybusiness.sqlite"));
    }
    void TearDown() override
    {
        FreeSharedConnections();
        TAppEnv::Reset();
    }
    // The demo with its cash book replaced by `entries` entries after the cut-off
    // (1 November 2024) and one exactly at it.
    void Build(int entries)
    {
        TDemoERPOptions options;
        options.Size = 120;
        options.CashBookEntries = 0;
        QString error;
        ASSERT_TRUE(BuildDemoERP(m_File, options, &error)) << error.toStdString();
        TStandInWriter w(m_File);
        ASSERT_TRUE(w.IsOpen()) << w.LastError().toStdString();
        const QDateTime cut(QDate(2024, 11, 1), QTime(0, 0));
        ASSERT_TRUE(w.AddCashBookEntry(cut, 12.5));
        for (int i = 0; i < entries; ++i)
            ASSERT_TRUE(w.AddCashBookEntry(cut.addSecs(3600 * (i + 1)), 12.5));
    }
    TMSSQLParam Param() const
    {
        TMSSQLParam p;
        p.ServerType = TServerType::ODBC;
        p.Database = QStringLiteral("eazy;Database=%1").arg(m_File);
        return p;
    }

    QTemporaryDir m_Dir;
    QString m_File;
    TScopedScriptedPrompt m_Prompt;
};

TEST_F(DemoProbe, FillsTheFactsOfTheMainCompany)
{
    Build(20);
    TJTLWawiInfo info;
    TCOMJTL reader(TSalesReadSettings(), &info);
    reader.SetConnectionParams(Param());
    ASSERT_TRUE(reader.ReadWawiInfo(info));
    EXPECT_TRUE(m_Prompt->Calls().isEmpty());
    EXPECT_EQ(info.VersionKey, QStringLiteral("01-0006-0032-0000"));
    EXPECT_EQ(info.VersionText, QStringLiteral("01.006.032.000"));
    EXPECT_TRUE(info.HasPurchaseInvoices);
    EXPECT_FALSE(info.HasVopRechnung);
    EXPECT_TRUE(info.HasPOSCashBook);
    EXPECT_EQ(info.CompanyKey, 1);
    EXPECT_EQ(info.CompanyName, QStringLiteral("Lindenhof Handelsgesellschaft mbH"));
    EXPECT_EQ(info.CompanyVATID, QStringLiteral("DE287654321"));
    EXPECT_EQ(info.EBayAccount, QStringLiteral("lindenhof_shop"));
    EXPECT_EQ(info.CountryISO, QStringLiteral("DE"));
    EXPECT_EQ(info.City, QStringLiteral("Leipzig"));
    EXPECT_EQ(info.DefaultCurrency, QStringLiteral("EUR"));
}

TEST_F(DemoProbe, NineteenCashBookEntriesAreNotInUse)
{
    Build(19);
    TJTLWawiInfo info;
    TCOMJTL reader(TSalesReadSettings(), &info);
    reader.SetConnectionParams(Param());
    ASSERT_TRUE(reader.ReadWawiInfo(info));
    EXPECT_FALSE(info.HasPOSCashBook);
}

}  // namespace
