/*
 * Tests the data module's in-memory settings tables: the customer and payment lookups, and how
 * saving and loading move rows between the tables and the client's settings file. Saving writes
 * and empties the tables, loading fills them back sorted, and a table's Tag marks edits still to
 * be written. Each test gets a new settings sandbox, JTL defaults and a new TDMMain. TearDown
 * destroys the data module before the sandbox. Further tests cover a save that fails while the
 * file is unwritable, and a wrongly formed stored date that is reported while the tables load.
 */
#include "app/DMMain.h"
#include "settings/SettingsTestSupport.h"
#include "settings/GloJTL.h"
#include "base/MemTable.h"
#include "base/MemTableXML.h"
#include "base/ui/Prompt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {
// Appends one row, sets each field of the map, and posts it.
void AddRow(TMemTable& t, const QVariantMap& values)
{
    t.Append();
    for (auto it = values.begin(); it != values.end(); ++it)
        t.SetValue(it.key(), it.value());
    t.Post();
}

class DataModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sandbox = std::make_unique<TSettingsSandbox>();
        GlobalLocal->JTL->SetDefaults();
        dm = std::make_unique<TDMMain>();
    }
    void TearDown() override
    {
        // The data module is destroyed before the sandbox it works in.
        dm.reset();
        sandbox.reset();
    }
    std::unique_ptr<TSettingsSandbox> sandbox;
    std::unique_ptr<TDMMain> dm;
};
}

TEST_F(DataModuleTest, CustomerNumberLookupTakesTheFirstMatchingRow)
{
    TMemTable& t = *dm->TAPKTranslate();
    // The middle row has only a mail, so a lookup can match it by mail while a later row matches
    // by customer number.
    AddRow(t, {{"XTCKd", "K1"}, {"DatevKonto", 10001}});
    AddRow(t, {{"Mail", "a@b.de"}, {"DatevKonto", 10002}});
    AddRow(t, {{"XTCKd", "K2"}, {"DatevKonto", 10003}});
    struct TCase {
        const char* Cust;
        const char* Mail;
        bool Found;
        qint64 Account;
    } cases[] = {
        {"K1", "", true, 10001},        {"", "", false, 7},        {"K2", "a@b.de", true, 10002},
        {"k1", "", false, 7},           {"K2", "x@y.de", true, 10003}, {"", "A@B.DE", false, 7},
    };
    for (const TCase& c : cases) {
        qint64 account = 7;
        EXPECT_EQ(dm->LookupPKTranslate(c.Cust, c.Mail, account), c.Found) << c.Cust << "/" << c.Mail;
        EXPECT_EQ(account, c.Account) << c.Cust << "/" << c.Mail;
    }
}

TEST_F(DataModuleTest, PaymentDebtorLookupByDigitsAndCurrency)
{
    TMemTable& t = *dm->TAJTLPayments();
    // ID 5 appears with USD and without a currency, ID 0 serves as fallback, and no row has ID 77.
    AddRow(t, {{"ID", 5}, {"Currency", "USD"}, {"Debitor", 60001}});
    AddRow(t, {{"ID", 5}, {"Debitor", 60002}});
    AddRow(t, {{"ID", 42}, {"Debitor", 60042}});
    AddRow(t, {{"ID", 0}, {"Debitor", 60000}});
    // "EUR" skips the USD row and takes the row without a currency (60002). An empty currency, or
    // "USD", takes the first ID-5 row (60001).
    EXPECT_EQ(dm->LookupPaymentDebtor("5", "EUR"), 60002);
    EXPECT_EQ(dm->LookupPaymentDebtor("5", ""), 60001);
    EXPECT_EQ(dm->LookupPaymentDebtor("5", "USD"), 60001);
    // Only the digits count, leading zeros dropped: "PM-0042" becomes 42. A text without digits,
    // such as "Vorkasse", reaches the ID 0 row, and an ID without any row, such as 77, gives 0.
    EXPECT_EQ(dm->LookupPaymentDebtor("PM-0042", "EUR"), 60042);
    EXPECT_EQ(dm->LookupPaymentDebtor("Vorkasse", "EUR"), 60000);
    EXPECT_EQ(dm->LookupPaymentDebtor("77", "EUR"), 0);
}

TEST_F(DataModuleTest, EditsAreMarkedAndTablesAreWrittenSorted)
{
    TMemTable& t = *dm->TAPKTranslate();
    AddRow(t, {{"XTCKd", "K9"}, {"DatevKonto", 10009}});
    AddRow(t, {{"XTCKd", "K1"}, {"DatevKonto", 10001}});
    // Saving writes the rows and empties the table. Because the payment table is empty, the
    // payment priority is switched off and the configuration is marked changed.
    dm->SaveTables(true);
    EXPECT_EQ(t.RecordCount(), 0) << "saving empties the tables";
    EXPECT_TRUE(GlobalLocal->ConfigChanged) << "an empty payment table switches the payment priority off";
    EXPECT_FALSE(GlobalLocal->JTL->PaymentToLedgerPrio);

    // The rows come back sorted, so K1 comes first although K9 was added first, and a loaded table
    // has Tag 0.
    dm->LoadTables();
    ASSERT_EQ(t.RecordCount(), 2);
    t.First();
    EXPECT_EQ(t.Value("XTCKd").toString(), "K1");
    EXPECT_EQ(t.Tag(), 0);

    // Changing an existing row marks the table, and the change is written.
    t.Edit();
    t.SetValue("DatevKonto", 10111);
    t.Post();
    EXPECT_EQ(t.Tag(), 1);
    dm->SaveTables(true);
    dm->LoadTables();
    t.First();
    EXPECT_EQ(t.Value("DatevKonto").toInt(), 10111);
}

TEST_F(DataModuleTest, ReloadReplacesRowsAndKeepsEdits)
{
    TMemTable& t = *dm->TAJTLFilter();
    AddRow(t, {{"ID", 1}, {"Payment", "PayPal"}, {"Filter", true}});
    AddRow(t, {{"ID", 2}, {"Payment", "Rechnung"}, {"Filter", false}});
    dm->SaveTables(true);
    dm->LoadTables();
    ASSERT_EQ(t.RecordCount(), 2);

    // Loading again replaces the rows and does not add a second copy.
    dm->LoadTables(); // a second re-check
    EXPECT_EQ(t.RecordCount(), 2) << "no second copy of the rows";

    t.Last();
    t.Edit();
    t.SetValue("Filter", true);
    t.Post();
    // A reload after an unsaved edit keeps that edit.
    dm->LoadTables();
    ASSERT_EQ(t.RecordCount(), 2);
    t.Last();
    EXPECT_TRUE(t.Value("Filter").toBool()) << "the edit survives the reload";
}

TEST_F(DataModuleTest, PurchaseCostKindsAreStoredAndLoadedBack)
{
    TMemTable& t = *dm->TAAddEKTax();
    // A newly added row sets Tag to 1 at once. The "automatic" field, never set here, comes back
    // false after the round trip.
    AddRow(t, {{"ID", 3}, {"article", "Versandkosten"}, {"tax", 19.0}, {"ledger", 3800}, {"minus", true}});
    EXPECT_EQ(t.Tag(), 1);
    dm->SaveTables(true);
    EXPECT_EQ(t.RecordCount(), 0);

    dm->LoadTables();
    ASSERT_EQ(t.RecordCount(), 1);
    t.First();
    EXPECT_EQ(t.Value("article").toString(), "Versandkosten");
    EXPECT_EQ(t.Value("ledger").toInt(), 3800);
    EXPECT_TRUE(t.Value("minus").toBool());
    EXPECT_FALSE(t.Value("automatic").toBool());
    EXPECT_EQ(t.Tag(), 0);
}

TEST_F(DataModuleTest, AFailedWriteIsShownAndTheTableStaysInMemory)
{
    TScopedScriptedPrompt prompt;
    TMemTable& t = *dm->TAJTLPayments();
    AddRow(t, {{"ID", 5}, {"Payment", "Vorkasse"}, {"Debitor", 60005}});
    // A folder where the settings file should be: it can be neither read nor replaced.
    const QString file = GlobalLocal->ConfigFileName(QString());
    ASSERT_TRUE(QDir().mkpath(file));
    dm->SaveTables(true);

    EXPECT_EQ(t.RecordCount(), 1) << "the rows are kept";
    EXPECT_EQ(t.Tag(), 1) << "and still to be written";
    ASSERT_EQ(prompt->Calls().size(), 1);
    const QString text = prompt->Calls()[0].Text;
    EXPECT_EQ(prompt->Calls()[0].Type, TMsgDlgType::Error);
    EXPECT_TRUE(text.contains("TAJTLPayments")) << text.toStdString();
    EXPECT_TRUE(text.contains(file)) << text.toStdString();

    // Once the file can be written, the next save writes the kept rows.
    ASSERT_TRUE(QDir(file).removeRecursively());
    dm->SaveTables(true);
    EXPECT_EQ(t.RecordCount(), 0);
    dm->LoadTables();
    ASSERT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.Value("Payment").toString(), "Vorkasse");
}

// A stored date in a wrong form is told to the user, through the program's
// prompt, when the data module loads the client's tables; the row still loads.
TEST_F(DataModuleTest, AWrongDateInTheSettingsFileIsToldWhenTheTablesLoad)
{
    TScopedScriptedPrompt prompt;
    const QString file = GlobalLocal->ConfigFileName(QString());
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The settings file is written by hand with exitDate in the form 2020-01-31, which the loader
    // reports as a wrong date while it still loads the row.
    out.write("<CONFIG><Client01><TAEUCountries count=\"1\">"
              "<row1 ISO=\"GB\" Country=\"Vereinigtes K\xc3\xb6nigreich\" exitDate=\"2020-01-31\"/>"
              "</TAEUCountries></Client01></CONFIG>");
    out.close();

    dm->LoadTables();
    QStringList told;
    for (const TScriptedPrompt::Call& call : prompt->Calls())
        if (call.Text.contains("inkorrektes Datum"))
            told << call.Caption + "|" + call.Text;
    ASSERT_EQ(told.size(), 1) << prompt->Calls().size();
    EXPECT_EQ(told[0], "Konfiguration|In der Datei\n" + file + "\nTabelle:TAEUCountries\n"
                       "wurde ein inkorrektes Datum:2020-01-31\ngefunden!");
}
