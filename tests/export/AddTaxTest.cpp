/*
 * Checks how TAddTax keeps its table of additional-position articles. It covers which default
 * articles each source kind adds, what a new row starts with, when Save writes the table to the
 * XML file or empties it, and when Load leaves it empty. Each test gets a fresh TSettingsSandbox
 * from SetUp, and several tests replace the TAddTax to start from an empty table. Articles() and
 * Stored() read the table and the saved file back, so a test can Load, change, Save and reload to
 * see what was kept.
 */
#include "export/AddTax.h"
#include "settings/ConstTables.h"
#include "settings/Flags.h"
#include "base/MemTable.h"
#include "settings/SettingsTestSupport.h"
#include "taxrules/ConfigDBTestSupport.h"

#include <gtest/gtest.h>

namespace {

class AddTaxTest : public ::testing::Test
{
protected:
    void SetUp() override { sandbox = std::make_unique<TSettingsSandbox>(); }
    void TearDown() override
    {
        tax.reset();
        sandbox.reset();
    }

    // Lists the "article" column in record order, so comparing with a QStringList checks order and
    // count as well as names.
    QStringList Articles() const
    {
        QStringList list;
        for (int i = 0; i < tax->TAAddTax->RecordCount(); ++i)
            list << tax->TAAddTax->RecordAt(i).AsString("article");
        return list;
    }
    // The file sits in the sandbox's documents folder; Stored() returns its text, which the tests
    // search for what Save wrote.
    QString File() const { return sandbox->Docs() + "Bellwyn.xml"; }
    QString Stored() const { return sandbox->ReadText(File()); }

    std::unique_ptr<TSettingsSandbox> sandbox;
    std::unique_ptr<TAddTax> tax = std::make_unique<TAddTax>();
};

}

TEST_F(AddTaxTest, DefaultArticlesByTheSourceKindEachOnce)
{
    QStringList erpCodes;
    int count = 0;
    // The assertion pins the number of kind-0 codes at 11, so a change to that list shows up here
    // first.
    GetAdditionalPositionCodes(erpCodes, 0, count);
    ASSERT_EQ(count, 11);
    // Kind 0 must give exactly the codes from GetAdditionalPositionCodes in their order, kind 6
    // two fixed articles, kind 8 none.
    const struct {
        qint32 SourceKind;
        QStringList Expected;
    } cases[] = {
        {0, erpCodes},
        {6, {"az_shipping", "az_wrap"}},
        {8, {}},
    };
    for (const auto& c : cases) {
        // A fresh object per case, so rows added for one kind cannot carry into the next.
        tax = std::make_unique<TAddTax>();
        tax->Settings.SourceKind = c.SourceKind;
        tax->Load(File(), false);
        // Called twice on purpose: each expected list holds every article once, so the second call
        // must add nothing.
        tax->AddDefaultArticles(0);
        tax->AddDefaultArticles(0);
        EXPECT_EQ(Articles(), c.Expected) << "source kind " << c.SourceKind;
        for (int i = 0; i < tax->TAAddTax->RecordCount(); ++i)
            EXPECT_FALSE(tax->TAAddTax->RecordAt(i).AsBoolean("minus"));
    }
    // Letter case counts: the capital spelling is another article.
    tax = std::make_unique<TAddTax>();
    tax->Settings.SourceKind = 6;
    tax->AddDefaultArticles(0);
    EXPECT_TRUE(tax->ContainsArticle("az_shipping"));
    EXPECT_FALSE(tax->ContainsArticle("AZ_SHIPPING"));
    // Appended after the defaults; passing true sets "minus", which the check on record 2 sees.
    tax->AddArticle("AZ_SHIPPING", true);
    EXPECT_EQ(Articles(), (QStringList{"az_shipping", "az_wrap", "AZ_SHIPPING"}));
    EXPECT_TRUE(tax->TAAddTax->RecordAt(2).AsBoolean("minus"));
}

TEST_F(AddTaxTest, NewRowsStartGrossOnlyForTheERPSource)
{
    TMemTable& t = *tax->TAAddTax;
    tax->Load(File(), false);
    // With the source kind as constructed, a new row gets "bruttonetto" true and "minus" and
    // "automatic" false rather than null.
    t.Append();
    EXPECT_TRUE(t.Value("bruttonetto").toBool());
    EXPECT_FALSE(t.Value("minus").isNull() || t.Value("minus").toBool());
    EXPECT_FALSE(t.Value("automatic").isNull() || t.Value("automatic").toBool());
    t.Cancel();

    // SourceKind is read when a row is appended, so setting it after Load is enough; with kind 6
    // the fields stay null.
    tax->Settings.SourceKind = 6;
    t.Append();
    EXPECT_TRUE(t.Value("bruttonetto").isNull());
    EXPECT_TRUE(t.Value("minus").isNull());
    t.Cancel();
}

TEST_F(AddTaxTest, OnlyAChangedTableIsWrittenAndNoSaveStillEmpties)
{
    TMemTable& t = *tax->TAAddTax;
    tax->Load(File(), true);
    // Nothing changed since Load, so the file gets no "TAAddTax" part.
    tax->Save(File(), true);
    EXPECT_FALSE(Stored().contains("TAAddTax")) << "never changed: not written";

    tax->AddArticle("jtl_shipping", false);
    t.First();
    t.Edit();
    t.SetValue("tax", 19.0);
    t.SetValue("ledger", 3800);
    t.Post();
    // Tag 1 marks the table as changed, which makes the next Save write it; the reload below
    // returns Tag to 0.
    EXPECT_EQ(t.Tag(), 1);
    tax->Save(File(), true);
    EXPECT_TRUE(Stored().contains("TAAddTax"));
    EXPECT_EQ(t.RecordCount(), 1) << "kept for the run";
    // With false, Save empties the table afterwards; with true above, the row was kept.
    tax->Save(File(), false);
    EXPECT_EQ(t.RecordCount(), 0) << "emptied before a client switch";

    tax->Load(File(), true);
    ASSERT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.RecordAt(0).AsString("article"), "jtl_shipping");
    EXPECT_EQ(t.RecordAt(0).AsFloat("tax"), 19.0);
    EXPECT_EQ(t.RecordAt(0).AsInteger("ledger"), 3800);
    EXPECT_EQ(t.Tag(), 0);
    // Another client's rows are its own.
    tax->Settings.Client = "Client02";
    tax->Save(File(), false);
    tax->Load(File(), true);
    EXPECT_EQ(t.RecordCount(), 0);
    tax->Settings.Client = "Client01";

    // "-NOSAVE": nothing is written, but the rows are still emptied.
    sandbox.reset();
    // The old sandbox goes first; the new one's -NOSAVE argument sets GlobalLocal->Flags->NoSave.
    sandbox = std::make_unique<TSettingsSandbox>(QStringList{"-NOSAVE"});
    ASSERT_TRUE(GlobalLocal->Flags->NoSave);
    tax = std::make_unique<TAddTax>();
    tax->Settings.NoSave = true;
    tax->Load(File(), true);
    tax->AddArticle("jtl_coupon", false);
    // Even under NoSave, Save with false empties the table, while the file must not gain the new
    // article.
    tax->Save(File(), false);
    EXPECT_EQ(tax->TAAddTax->RecordCount(), 0);
    EXPECT_FALSE(Stored().contains("jtl_coupon"));
}

TEST_F(AddTaxTest, TaxoraEditionLoadsNoRowsWhileTheClientHasSalesLedgerRules)
{
    tax->Load(File(), true);
    tax->AddArticle("jtl_shipping", false);
    tax->Save(File(), false);

    QTemporaryDir folder;
    // A config database in a temporary folder, set to client 1, for which a ledger rule is added
    // below.
    TConfigDatabase config(folder.path() + "/", "MarrowbyConfig.db", "Corrant");
    config.SetImportSettings(File(), 1);
    config.InitModules();
    ASSERT_FALSE(config.Failed());
    config.SetClient(1);
    tax->ConfigDatabase = &config;
    tax->Settings.VATService = true;
    tax->Load(File(), true);
    // With VATService on but no TAXLEDGER row yet, Load still reads the stored row.
    EXPECT_EQ(tax->TAAddTax->RecordCount(), 1) << "no rules yet: the stored rows";
    tax->Save(File(), false);

    {
        // The database file is in a Taxora_Config_DB subfolder; this block closes the raw
        // connection before the next Load.
        TRawDb raw(folder.path() + "/Taxora_Config_DB/MarrowbyConfig.db");
        ASSERT_TRUE(raw.Ok());
        ASSERT_TRUE(raw.Exec("INSERT INTO TAXLEDGER (CLIENT) VALUES (1)"));
    }
    tax->Load(File(), true);
    // Once the client has a ledger rule, Load leaves the table empty, yet Active() shows it is
    // still open.
    EXPECT_EQ(tax->TAAddTax->RecordCount(), 0);
    EXPECT_TRUE(tax->TAAddTax->Active());
}
