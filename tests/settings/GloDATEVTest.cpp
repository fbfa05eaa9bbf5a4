/*
 * Checks the settings object TGloDATEV and its helpers against a configuration built in memory.
 * Each test starts from EmptyConfig() and writes raw texts under Client01/DATEV/…/Value with
 * Store. It then runs Load or LoadFolders, inspects the fields, and often saves and reads the
 * written text back with Stored. Most tests create a TSettingsEnv first, whose LogText and
 * Documents the assertions use for logged messages and default folders. The third argument of Load
 * and Save switches the XML interface keys on or off. The last tests cover
 * DefaultCollectiveDebtorAccount and TQuantitativeThresholdValues, which loads and saves numbered
 * entries under its own prefix and marks the countries in use.
 */
#include "settings/GloDATEV.h"
#include "settings/GloInventoryBooking.h"
#include "settings/Personenkonto.h"
#include "settings/DATEVEXTF.h"
#include "settings/DATEVVorlauf.h"
#include "base/MemTable.h"
#include "settings/QuantitativeThresholdValues.h"
#include "base/Scrambler.h"

#include "SettingsEnvSupport.h"

#include <QDir>
#include <functional>

namespace {
const QString cClient = QStringLiteral("Client01");
// Prefix under which Load and Save for client cClient keep their keys. Store and Stored append the
// key and "/Value", so "Tax/USt3" addresses Client01/DATEV/Tax/USt3/Value, the same entry
// TGloDATEV reads.
const QString cBase = QStringLiteral("Client01/DATEV/");

// Returns the raw stored text, or "<missing>" when the key is absent, so a test can tell an absent
// key from one saved as an empty string.
QString Stored(const TXMLConfig& config, const QString& key)
{
    return config.GetValue(cBase + key + "/Value", QStringLiteral("<missing>"));
}

// Writes raw text the way Load would find it in a file, without any conversion TGloDATEV applies
// on save.
void Store(TXMLConfig& config, const QString& key, const QString& text)
{
    config.SetValue(cBase + key + "/Value", text);
}

QString N(qint64 v)
{
    return QString::number(v);
}

// Renders a rate row as "Ledger/LedgerEU/Vat" with Vat in tenths of a percent: accounts 8400 and
// 8315 at 19 % give "8400/8315/190".
QString Accounts(const RSachKonto& row)
{
    return row.Ledger + '/' + row.LedgerEU + '/' + N(row.Vat);
}
}

// DefaultLedger is expected to map its three arguments to an account, or to 0 when none applies.
// The cases reach outside the handled values (first argument 4 or -1, second argument 2) and use a
// rate with no account (10.7). They also probe the tolerance around 19 %: 19.04 still yields 8400,
// while 18.94 already yields 0.
TEST(DATEVSettings, DefaultLedger)
{
    struct Case {
        int kind;
        int region;
        double rate;
        qint32 account;
    } cases[] = {
        {1, 0, 19.0, 4400}, {3, 1, 7.0, 5310}, {0, 0, 5.0, 8300},   {0, 0, 10.7, 0},   {1, 0, 10.7, 0},
        {0, 0, 0.0, 8100},  {0, 1, 19.0, 8315}, {2, 0, 16.0, 3400}, {2, 1, 10.6, 3330}, {3, 0, 0, 5100},
        {0, 2, 19.0, 0},    {4, 0, 19.0, 0},    {-1, 0, 19.0, 0},   {0, 0, 18.94, 0},  {0, 0, 19.04, 8400},
    };
    // The streamed message prints the inputs, so a failing row names itself.
    for (const Case& c : cases)
        EXPECT_EQ(DefaultLedger(c.kind, c.region, c.rate), c.account) << c.kind << "," << c.region << "," << c.rate;
}

// A default-constructed TGloDATEV, without any Load, already carries six sales and six purchase
// rows. It has the same tax-free account in all six rows, and the owned Debtor, Creditor, Forerun
// and XML parameter objects hold their start values.
TEST(DATEVSettings, ConstructionValues)
{
    TGloDATEV d;
    // Row i of each array is the expected Accounts() text. Rows 4 and 5 repeat the accounts of
    // rows 1 and 2 with other rates: 5 % and 16 % instead of 7 % and 19 %.
    const char* sales[] = {"8100/8100/0", "8300/8310/70", "8400/8315/190", "8340/8330/106", "8300/8310/50", "8400/8315/160"};
    const char* purchase[] = {"3100/3100/0", "3300/3310/70", "3400/3315/190", "3340/3330/106", "3300/3310/50", "3400/3315/160"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Accounts(d.Sales.Rates[i]), sales[i]);
        EXPECT_EQ(Accounts(d.Purchase.Rates[i]), purchase[i]);
        EXPECT_EQ(d.Sales.TaxFree[i], "8125");
        EXPECT_EQ(d.Purchase.TaxFree[i], "3125");
    }
    EXPECT_EQ(d.Sales.ThirdCountryFree, "8120");
    EXPECT_EQ(d.Purchase.ThirdCountryFree, "3120");
    EXPECT_EQ(d.Sales.UStS.LedgerEU, "8990");
    EXPECT_EQ(d.Purchase.UStS.Ledger, "3990");
    // The purchase split-entry account starts as 8990, the same account as the sales UStS EU
    // account.
    EXPECT_EQ(d.Purchase.SplitEntry, "8990");
    EXPECT_TRUE(d.Deposits.Rows[0].Ledger.isEmpty());
    EXPECT_EQ(d.Belegfeld1, 13);
    EXPECT_EQ(d.BelegText, 7);
    EXPECT_EQ(d.EKBelegfeld1, 13);
    EXPECT_TRUE(d.ConvertMLtoNL);
    EXPECT_EQ(d.CurrencyDialogChoice, 1);
    // Debtor, Creditor and Forerun are reached through pointers, so construction already creates
    // those objects. The debtor's collective account 65000 equals
    // DefaultCollectiveDebtorAccount(0).
    EXPECT_EQ(d.Debtor->customer_account_default, "65000");
    EXPECT_EQ(d.Debtor->customer_account_plus, 10000);
    EXPECT_EQ(d.Creditor->customer_account_default, "79000");
    EXPECT_EQ(d.Creditor->customer_account_plus, 0);
    EXPECT_EQ(d.Forerun->DFV, "9");
    EXPECT_EQ(d.Forerun->accounting_no, "001");
    // The XML parameters start with a document limit of 2000 and a first level holding a non-ASCII
    // word, which later tests read back through the encoding repair.
    EXPECT_EQ(d.XMLParameter.MaxDocCount, 2000);
    EXPECT_EQ(d.XMLParameter.Sales.Level1, "Buchführung");
}

// Loading an empty configuration must leave the account rows equal to those of a freshly
// constructed object. Missing keys therefore fall back to the construction values, not to zero or
// empty text.
TEST(DATEVSettings, EmptyFileLoadsConstructionAccountsAndDepositDefaults)
{
    TSettingsEnv env;
    TXMLConfig config = EmptyConfig();
    TGloDATEV d;
    d.Load(config, cClient, false, true);
    // A second untouched object serves as the reference, so this test stays in step with
    // ConstructionValues without repeating its literals.
    TGloDATEV fresh;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Accounts(d.Sales.Rates[i]), Accounts(fresh.Sales.Rates[i])) << i;
        EXPECT_EQ(Accounts(d.Purchase.Rates[i]), Accounts(fresh.Purchase.Rates[i])) << i;
    }
    // The down-payment accounts stay empty, as in a new installation: no attribute
    // marks a down payment.
    EXPECT_EQ(d.Deposits.Rows[0].Vat, 0);
    EXPECT_EQ(d.Deposits.Rows[0].Ledger, "");
    EXPECT_EQ(d.Deposits.Rows[1].Ledger, "");
    EXPECT_EQ(d.Deposits.LedgerOther, "");
    EXPECT_EQ(d.Deposits.Attribut, "");
    EXPECT_TRUE(d.ConvertMLtoNL);
    EXPECT_EQ(d.EKBelegfeld1, 13);
    EXPECT_EQ(d.EKBelegfeld2, 13);
    EXPECT_EQ(d.Belegfeld1, 13);
    // With no key stored at all, RESTType still reads as true after Load.
    EXPECT_TRUE(d.Connect.Token.RESTType);
}

// Three independent loads, each from its own empty configuration holding only the keys under test.
TEST(DATEVSettings, RateAndAccountRules)
{
    TSettingsEnv env;
    {
        // Row 3 at 16 %: its account defaults follow 16 %, its rate becomes 10.6 %.
        TXMLConfig config = EmptyConfig();
        // The construction row 3 is 8340/8330/106. With "160" stored, only its accounts change, to
        // the pair row 2 has at 19 %.
        Store(config, "Tax/USt3", "160");
        TGloDATEV d;
        d.Load(config, cClient, false, false);
        EXPECT_EQ(Accounts(d.Sales.Rates[3]), "8400/8315/106");
    }
    {
        // Only one of the four accounts of rows 4 and 5 is "0": the row rule leaves them.
        TXMLConfig config = EmptyConfig();
        // Only the domestic account of row 4 is stored. Row 4 keeps 8301, while its EU account and
        // both accounts of row 5 read as "0" instead of the construction values. Both rows keep
        // their rates, 50 and 160.
        Store(config, "Ledger/Deu/USt4", "8301");
        TGloDATEV d;
        d.Load(config, cClient, false, false);
        EXPECT_EQ(Accounts(d.Sales.Rates[4]), "8301/0/50");
        EXPECT_EQ(Accounts(d.Sales.Rates[5]), "0/0/160");
    }
    {
        // The per-rate keys win over the single one, which stands for a missing row 0;
        // 4 and 5 fall back to 1 and 2, another missing row is the default.
        TXMLConfig config = EmptyConfig();
        // St4 and St5 are absent here, so rows 4 and 5 take St1's 3421 and St2's 3425. St3 is
        // absent with nothing to fall back on, so row 3 keeps the construction account 3125.
        Store(config, "LedgerEK/EU/UStfree", "3124");
        Store(config, "LedgerEK/EU/UStfree/St1", "3421");
        Store(config, "LedgerEK/EU/UStfree/St2", "3425");
        TGloDATEV d;
        d.Load(config, cClient, false, false);
        EXPECT_EQ(d.Purchase.TaxFree[0], "3124");
        EXPECT_EQ(d.Purchase.TaxFree[4], "3421");
        EXPECT_EQ(d.Purchase.TaxFree[5], "3425");
        EXPECT_EQ(d.Purchase.TaxFree[3], "3125");
    }
}

// Every row gets distinct values, so indexes mixed up between Save and Load would show as a
// mismatch.
TEST(DATEVSettings, SaveAndLoadKeepEveryAccount)
{
    TSettingsEnv env;
    TGloDATEV d;
    for (int i = 0; i < 6; ++i) {
        // Sales rates run 0, 10, … 50 and purchase rates 0, 20, … 100 in tenths. The accounts
        // 4000+i, 4100+i and 5000+i make each row unique.
        d.Sales.Rates[i] = {N(4000 + i), N(4100 + i), 10 * i};
        d.Purchase.Rates[i] = {N(5000 + i), N(5100 + i), 20 * i};
        d.Purchase.TaxFree[i] = N(5200 + i);
    }
    d.Sales.TaxFree[0] = "4125";
    d.Sales.FixCostUnit = "KST1";
    // A deposit row is {Ledger, Vat}; 160 is 16 % in tenths.
    d.Deposits.Rows[1] = {"1718", 160};
    TXMLConfig config = EmptyConfig();
    d.Save(config, cClient, false, false);
    TGloDATEV e;
    e.Load(config, cClient, false, false);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Accounts(e.Sales.Rates[i]), Accounts(d.Sales.Rates[i])) << i;
        EXPECT_EQ(Accounts(e.Purchase.Rates[i]), Accounts(d.Purchase.Rates[i])) << i;
        EXPECT_EQ(e.Purchase.TaxFree[i], d.Purchase.TaxFree[i]) << i;
    }
    EXPECT_EQ(e.Sales.TaxFree[0], "4125");
    EXPECT_EQ(e.Sales.FixCostUnit, "KST1");
    EXPECT_EQ(e.Deposits.Rows[1].Ledger, "1718");
    EXPECT_EQ(e.Deposits.Rows[1].Vat, 160);
    // Save writes the sales tax-free row 0 under the per-rate key St0. It also writes the
    // split-entry account the test never set, so the construction value 8990 lands in the file.
    EXPECT_EQ(Stored(config, "Ledger/EU/UStfree/St0"), "4125");
    EXPECT_EQ(Stored(config, "LedgerEK/Deu/SplitEntry"), "8990");
}

namespace {
// One table row: the key and the raw text stored before Load, a getter turning the loaded field
// into text, the text it must give, and the text Save must leave under the same key.
struct TOptionCase {
    const char* key;
    const char* stored;  // nullptr: key missing
    std::function<QString(const TGloDATEV&)> loaded;
    QString expectLoaded;
    const char* expectWritten;  // nullptr: not checked
};
}

// Each case shows a parsing rule. Names match without regard to case ("GOODSGRP", "storage"). A
// digit for LedgerOrderRelation is accepted for 2 but "4" falls back to 0. Malformed input takes a
// default: Format "abc" gives 1, cust_origin 5 gives 0, StartmonthOfYear 40000 gives 1, and a
// timestamp with a decimal point gives 0. Values beyond 32 bits survive for expires_in and
// customer_account_plus. Save writes one spelling per value, so "GOODSGRP" comes back as
// "GoodsGrp" and "withoutdate" as "SeparatelyWithDate".
TEST(DATEVSettings, OptionKeysLoadAndWriteBack)
{
    TSettingsEnv env;
    // More rules from the rows. EK/ keys feed the EK fields and Creditor. For the debtor, "0" or
    // "" as default account loads 65000, while the creditor keeps "0". The timestamp takes a
    // decimal comma: 45429,4375 loads as 45429.4375, checked as 454294375 after multiplying by
    // 10000. RESTType "sandbox" loads true and is written "prod". EXTF/Version needs the exact
    // text, so "700 " with a trailing blank loads 0 and is written "510".
    const TOptionCase cases[] = {
        {"EK/Belegfeld1", "custno", [](const TGloDATEV& d) { return N(d.EKBelegfeld1); }, "2", "custno"},
        {"EK/Belegfeld1", nullptr, [](const TGloDATEV& d) { return N(d.EKBelegfeld1); }, "13", "noentry"},
        {"Belegfeld1", "", [](const TGloDATEV& d) { return N(d.Belegfeld1); }, "13", "noentry"},
        {"BelegText", "billno", [](const TGloDATEV& d) { return N(d.BelegText); }, "1", "billno"},
        {"EK/BelegText", nullptr, [](const TGloDATEV& d) { return N(d.EKBelegText); }, "7", "noentry"},
        {"LedgerOrderRelation", "GOODSGRP", [](const TGloDATEV& d) { return N(d.Sales.LedgerOrderRelation); }, "2", "GoodsGrp"},
        {"LedgerOrderRelation", "2", [](const TGloDATEV& d) { return N(d.Sales.LedgerOrderRelation); }, "2", "GoodsGrp"},
        {"LedgerOrderRelation", "storage", [](const TGloDATEV& d) { return N(d.Sales.LedgerOrderRelation); }, "4", "Storage"},
        {"LedgerOrderRelation", "4", [](const TGloDATEV& d) { return N(d.Sales.LedgerOrderRelation); }, "0", "Platform"},
        {"SepBookingStacks", "false", [](const TGloDATEV& d) { return N(d.SepBookingStacks); }, "1", "NotSeparatelyWithDate"},
        {"SepBookingStacks", "true", [](const TGloDATEV& d) { return N(d.SepBookingStacks); }, "0", "SeparatelyWithDate"},
        {"SepBookingStacks", "withoutdate", [](const TGloDATEV& d) { return N(d.SepBookingStacks); }, "0", "SeparatelyWithDate"},
        {"SepBookingStacks", "ForcePerformanceDate", [](const TGloDATEV& d) { return N(d.SepBookingStacks); }, "3", "ForcePerformanceDate"},
        {"Token/RESTType", "sandbox", [](const TGloDATEV& d) { return N(d.Connect.Token.RESTType); }, "1", "prod"},
        {"Connect/Transfers", "EXTF", [](const TGloDATEV& d) { return N(d.Connect.Transfers); }, "1", "EXTF"},
        {"Connect/Transfers", nullptr, [](const TGloDATEV& d) { return N(d.Connect.Transfers); }, "0", "Docs+EXTF"},
        {"Connect/Token/Timestamp", "45429,4375", [](const TGloDATEV& d) { return N(qint64(d.Connect.Token.Timestamp * 10000)); }, "454294375", "45429,4375"},
        {"Connect/Token/Timestamp", "45429.5", [](const TGloDATEV& d) { return N(qint64(d.Connect.Token.Timestamp)); }, "0", "0"},
        {"Connect/Token/expires_in", "7776000000", [](const TGloDATEV& d) { return N(d.Connect.Token.expires_in); }, "7776000000", "7776000000"},
        {"Connect/Token/refresh_expires_in", "-1", [](const TGloDATEV& d) { return N(d.Connect.Token.refresh_expires_in); }, "-1", "-1"},
        {"customer_account_plus", "9000000000", [](const TGloDATEV& d) { return N(d.Debtor->customer_account_plus); }, "9000000000", "9000000000"},
        {"customer_account_plus", nullptr, [](const TGloDATEV& d) { return N(d.Debtor->customer_account_plus); }, "10000", "10000"},
        {"customer_account_default", "0", [](const TGloDATEV& d) { return d.Debtor->customer_account_default; }, "65000", "65000"},
        {"customer_account_default", "", [](const TGloDATEV& d) { return d.Debtor->customer_account_default; }, "65000", "65000"},
        {"EK/customer_account_default", "0", [](const TGloDATEV& d) { return d.Creditor->customer_account_default; }, "0", "0"},
        {"EK/customer_account_plus", "12345678901", [](const TGloDATEV& d) { return N(d.Creditor->customer_account_plus); }, "12345678901", "12345678901"},
        {"cust_origin", "2", [](const TGloDATEV& d) { return N(d.Debtor->cust_origin); }, "2", "2"},
        {"cust_origin", "5", [](const TGloDATEV& d) { return N(d.Debtor->cust_origin); }, "0", "0"},
        {"PKPaymentCompare", nullptr, [](const TGloDATEV& d) { return N(d.Debtor->PKPaymentCompare); }, "0", "0"},
        {"bank_data/DetailsIndicator", nullptr, [](const TGloDATEV& d) { return d.Debtor->DetailsIndicator; }, "1", "1"},
        {"EUCountryCodes", nullptr, [](const TGloDATEV& d) { return N(d.EUCountryCodes); }, "1", "True"},
        {"ConvertMLtoNL", "False", [](const TGloDATEV& d) { return N(d.ConvertMLtoNL); }, "0", "False"},
        {"ledger_accumulate", "FALSE", [](const TGloDATEV& d) { return N(d.LedgerAccumulate); }, "0", "False"},
        {"ZipPostversand", "2", [](const TGloDATEV& d) { return N(d.ZipPostversand); }, "2", "2"},
        {"Bank", nullptr, [](const TGloDATEV& d) { return d.Bank; }, "1200", "1200"},
        {"Format", "abc", [](const TGloDATEV& d) { return N(d.Format); }, "1", "1"},
        {"InventoryBooking/PartList", "Order", [](const TGloDATEV& d) { return N(d.InventoryBooking->PartList); }, "1", "Order"},
        {"InventoryBooking/PartList", "father", [](const TGloDATEV& d) { return N(d.InventoryBooking->PartList); }, "1", "Order"},
        {"InventoryBooking/PartList", nullptr, [](const TGloDATEV& d) { return N(d.InventoryBooking->PartList); }, "0", "Father"},
        {"InventoryBooking/MarkStockReceipt", nullptr, [](const TGloDATEV& d) { return N(d.InventoryBooking->MarkStockReceipt); }, "0", "False"},
        {"InventoryBooking/Accruals/Ledger/Accruals", nullptr, [](const TGloDATEV& d) { return N(d.InventoryBooking->AccrualsLedger); }, "9070", "9070"},
        {"forerun/DFV", nullptr, [](const TGloDATEV& d) { return d.Forerun->DFV; }, "9", "9"},
        {"forerun/DFV", "EDATEVDFV", [](const TGloDATEV& d) { return d.Forerun->DFV; }, "9", "9"},
        {"forerun/consultant_no", nullptr, [](const TGloDATEV& d) { return N(d.Forerun->consultant_no); }, "29098", "29098"},
        {"forerun/accounting_no", nullptr, [](const TGloDATEV& d) { return d.Forerun->accounting_no; }, "001", "001"},
        {"forerun/VersionAttribute", "2", [](const TGloDATEV& d) { return N(d.Forerun->VersionAttribute); }, "2", "2"},
        {"EXTF/Version", "700_12", [](const TGloDATEV& d) { return N(d.EXTF->Version); }, "2", "700_12"},
        {"EXTF/Version", "700", [](const TGloDATEV& d) { return N(d.EXTF->Version); }, "1", "700"},
        {"EXTF/Version", "700 ", [](const TGloDATEV& d) { return N(d.EXTF->Version); }, "0", "510"},
        {"EXTF/StartmonthOfYear", "40000", [](const TGloDATEV& d) { return N(d.EXTF->StartmonthOfYear); }, "1", "1"},
        {"EXTF/StartmonthOfYear", "4", [](const TGloDATEV& d) { return N(d.EXTF->StartmonthOfYear); }, "4", "4"},
        {"EXTF/ExportUser", nullptr, [](const TGloDATEV& d) { return d.EXTF->ExportUser; }, "BELLWYN2FIBU", "BELLWYN2FIBU"},
        {"EXTF/BelegfeldLimit12", nullptr, [](const TGloDATEV& d) { return N(d.EXTF->BelegfeldLimit12); }, "1", "True"},
        {"EXTF/ADDISON/OSSOption", "True", [](const TGloDATEV& d) { return N(d.EXTF->OSSOption); }, "1", "True"},
        {"EXTF/Debtor/DunningIndicator", nullptr, [](const TGloDATEV& d) { return d.EXTF->DunningIndicator; }, "0", "0"},
    };
    for (const TOptionCase& c : cases) {
        // The trace names the key and the stored text, so a failing row can be found in the table.
        SCOPED_TRACE(std::string(c.key) + " = " + (c.stored ? c.stored : "<missing>"));
        TXMLConfig config = EmptyConfig();
        // A null pointer leaves the key absent. An empty string is still stored, and for
        // Belegfeld1 it loads the same 13 as absence.
        if (c.stored)
            Store(config, c.key, QString::fromUtf8(c.stored));
        TGloDATEV d;
        d.Load(config, cClient, false, true);
        EXPECT_EQ(c.loaded(d), c.expectLoaded);
        // Saving into the same configuration overwrites the stored text, so Stored afterwards
        // shows the form Save writes, not the input.
        d.Save(config, cClient, false, true);
        if (c.expectWritten) {
            EXPECT_EQ(Stored(config, c.key), QString::fromUtf8(c.expectWritten));
        }
    }
}

// The refresh and access tokens and the forerun password are saved as ScramblePassword text. Load
// turns them back into clear text.
TEST(DATEVSettings, TokensAndForerunPasswordAreStoredScrambled)
{
    TSettingsEnv env;
    TGloDATEV d;
    d.Connect.Token.refresh = "eyJhbGciOi.refresh";
    d.Connect.Token.access = "eyJhbGciOi.access";
    d.Forerun->Password = "Vorlauf!";
    TXMLConfig config = EmptyConfig();
    d.Save(config, cClient, false, false);
    EXPECT_EQ(Stored(config, "Connect/Token/refresh"), ScramblePassword("eyJhbGciOi.refresh"));
    EXPECT_EQ(Stored(config, "forerun/Password"), ScramblePassword("Vorlauf!"));
    // Searching the whole file text catches a clear copy under any key, not only under the
    // expected one.
    EXPECT_FALSE(config.ToText().contains("eyJhbGciOi"));
    EXPECT_FALSE(config.ToText().contains("Vorlauf!"));
    TGloDATEV e;
    e.Load(config, cClient, false, false);
    EXPECT_EQ(e.Connect.Token.refresh, "eyJhbGciOi.refresh");
    EXPECT_EQ(e.Connect.Token.access, "eyJhbGciOi.access");
    EXPECT_EQ(e.Forerun->Password, "Vorlauf!");

    // An empty password is stored empty; a damaged one reads as empty and is logged.
    e.Forerun->Password.clear();
    // After clearing, Save writes an empty value rather than the scrambled form of an empty
    // string.
    e.Save(config, cClient, false, false);
    EXPECT_EQ(Stored(config, "forerun/Password"), "");
    Store(config, "Connect/Token/access", "nicht hex");
    // Loading into e again, instead of a fresh object, shows that Load replaces the earlier access
    // token rather than keeping it.
    e.Load(config, cClient, false, false);
    EXPECT_EQ(e.Connect.Token.access, "");
    EXPECT_TRUE(env.LogText().contains("Client01/DATEV/Connect/Token/access/Value"));
}

// With the third argument true, Load reads the XML keys and Save writes them. With false, Load
// keeps their defaults and Save writes none of them.
TEST(DATEVSettings, XmlInterfaceKeysOnlyWithTheSwitch)
{
    TSettingsEnv env;
    TXMLConfig config = EmptyConfig();
    // "500B" loads as XMLVersion 3 and is written back as "500B".
    Store(config, "XML/XMLVersion", "500B");
    // The stored text is the UTF-8 bytes of the word taken as Latin-1 characters. Load still
    // yields the proper word, so it undoes this double encoding.
    Store(config, "XML/VK/Level1", QString::fromLatin1(QString("Buchführung").toUtf8()));
    Store(config, "XML/generating_info", "Shop");
    // Both XML/Level2 and XML/VK/Level2 are stored. Load takes "Alt" from the first, and Save
    // moves it to XML/VK/Level2 and writes XML/Level2 empty.
    Store(config, "XML/Level2", "Alt");
    Store(config, "XML/VK/Level2", "Neu");
    TGloDATEV d;
    d.Load(config, cClient, true, false);
    EXPECT_EQ(d.XMLParameter.XMLVersion, 3);
    EXPECT_EQ(d.XMLParameter.Sales.Level1, "Buchführung");
    EXPECT_EQ(d.XMLParameter.Sales.Level2, "Alt");
    EXPECT_EQ(d.XMLParameter.generating_info, "Shop");
    d.Save(config, cClient, true, false);
    EXPECT_EQ(Stored(config, "XML/Level2"), "");
    EXPECT_EQ(Stored(config, "XML/VK/Level2"), "Alt");
    EXPECT_EQ(Stored(config, "XML/XMLVersion"), "500B");

    // Loading the same file without the switch ignores the stored XML keys. generating_info stays
    // empty and Level2 keeps its default "Import", and saving into a fresh configuration then
    // writes no XMLVersion.
    TGloDATEV plain;
    plain.Load(config, cClient, false, false);
    EXPECT_EQ(plain.XMLParameter.generating_info, "");
    EXPECT_EQ(plain.XMLParameter.Sales.Level2, "Import");
    TXMLConfig fresh = EmptyConfig();
    plain.Save(fresh, cClient, false, false);
    EXPECT_EQ(Stored(fresh, "XML/XMLVersion"), "<missing>");
}

TEST(DATEVSettings, Folders)
{
    TSettingsEnv env;
    // The default export folder lies below env.Documents() and ends with a slash, like every
    // folder LoadFolders returns here.
    const QString exportDefault = env.Documents() + "Bellwyn/FibuExport/";
    struct Case {
        const char* stored;  // nullptr: missing
        QString postversand;
    } cases[] = {
        {nullptr, exportDefault},
        // An empty export folder is the default folder, never the root.
        {"", exportDefault},
        {"/daten/export", "/daten/export/"},
        {"/daten/export/", "/daten/export/"},
    };
    // Each case loads only the folders. A missing trailing slash is added, so both spellings of
    // /daten/export give the same path, and SaveFolders writes the completed path back.
    for (const Case& c : cases) {
        TXMLConfig config = EmptyConfig();
        if (c.stored)
            Store(config, "Postversand/Path", c.stored);
        TGloDATEV d;
        d.LoadFolders(config, cClient, false, env.Documents() + "Bellwyn", exportDefault);
        EXPECT_EQ(d.Paths.Postversand, c.postversand) << (c.stored ? c.stored : "<missing>");
        // With the switch off, GetExportFolder with 2 returns the same Postversand folder that
        // LoadFolders filled in.
        EXPECT_EQ(d.GetExportFolder(false, 2), c.postversand);
        // With nothing stored, the archive folder is "/" and SaveFolders writes "/".
        EXPECT_EQ(d.Paths.Archiv, "/");
        d.SaveFolders(config, cClient, false);
        EXPECT_EQ(Stored(config, "Postversand/Path"), c.postversand);
        EXPECT_EQ(Stored(config, "Archiv/Path"), "/");
        // Without the switch, SaveFolders writes no XML folder key.
        EXPECT_EQ(Stored(config, "XML/VK/Path"), "<missing>");
    }

    TXMLConfig config = EmptyConfig();
    // Only XML/Path is stored. With the switch, LoadFolders reads it into Sales.Path without
    // adding a slash, while PDFPath and PathCashDesk default to subfolders of the base folder
    // passed in.
    Store(config, "XML/Path", "/alt/xml");
    TGloDATEV d;
    d.LoadFolders(config, cClient, true, env.Documents() + "Bellwyn", exportDefault);
    EXPECT_EQ(d.XMLParameter.Sales.Path, "/alt/xml");
    EXPECT_EQ(d.XMLParameter.Sales.PDFPath, env.Documents() + "Bellwyn/DATEVPDF/");
    EXPECT_EQ(d.XMLParameter.PathCashDesk, env.Documents() + "Bellwyn/DATEVXML/");
    // With the switch on, 0 returns the sales XML folder and 2 the cash-desk folder. With 1, the
    // third argument comes back unchanged.
    EXPECT_EQ(d.GetExportFolder(true, 0), "/alt/xml");
    EXPECT_EQ(d.GetExportFolder(true, 2), env.Documents() + "Bellwyn/DATEVXML/");
    EXPECT_EQ(d.GetExportFolder(true, 1, "bleibt"), "bleibt");
}

// Each case pairs an extension with the expected account. For the tested 1, 2 and 4, the result is
// 65000 followed by that many zeros; 0, 5 and -1 all give 65000.
TEST(PersonalAccounts, DefaultCollectiveDebtorAccount)
{
    const std::pair<int, qint64> cases[] = {{0, 65000}, {1, 650000}, {2, 6500000}, {4, 650000000}, {5, 65000}, {-1, 65000}};
    for (const auto& [extension, account] : cases)
        EXPECT_EQ(DefaultCollectiveDebtorAccount(extension), account) << extension;
}

TEST(QuantitativeThresholds, LoadSaveAndMarks)
{
    TSettingsEnv env;
    TXMLConfig config = EmptyConfig();
    // Entries sit under QuantitativeThresholdValues/USTID with a three-digit index, so index 50 is
    // USTID050.
    const QString entry0 = cBase + "QuantitativeThresholdValues/USTID000/";
    const QString entry1 = cBase + "QuantitativeThresholdValues/USTID001/";
    const QString entry2 = cBase + "QuantitativeThresholdValues/USTID002/";
    const QString entry50 = cBase + "QuantitativeThresholdValues/USTID050/";
    config.SetValue(entry0 + "ISO/Value", QString("AT"));
    config.SetValue(entry0 + "Vat0/Value", QString("200"));
    config.SetValue(entry0 + "Ledger0/Value", QString("8401"));
    config.SetValue(entry0 + "LedgerEUB2B/Value", QString("8125"));
    // No ISO: free, whatever else is stored.
    config.SetValue(entry1 + "Vat0/Value", QString("210"));
    // The lower-case code is loaded as stored, without conversion.
    config.SetValue(entry2 + "ISO/Value", QString("fr"));
    config.SetValue(entry50 + "ISO/Value", QString("AT"));

    TQuantitativeThresholdValues t;
    // A value set before Load must be gone afterwards. Load clears entries the file does not hold
    // instead of leaving them.
    t.ISO[7] = "stale";
    t.Load(config, cBase);
    EXPECT_EQ(t.ISO[0], "AT");
    EXPECT_EQ(t.Vat[0][0], 200);
    EXPECT_EQ(t.Ledger[0][0], "8401");
    EXPECT_EQ(t.LedgerEUB2B[0], "8125");
    EXPECT_EQ(t.ISO[1], "");
    EXPECT_EQ(t.Vat[1][0], 0);
    EXPECT_EQ(t.ISO[7], "");
    EXPECT_EQ(t.ISO[50], "AT");

    // The given code "at" still matches entry 0's "AT". "FR" misses the stored "fr", and "" marks
    // no free entry such as 1.
    t.MarkCountriesInData({"at", "FR", ""});
    EXPECT_TRUE(t.InUse[0]);
    EXPECT_FALSE(t.InUse[50]) << "only the first entry of a country is marked";
    EXPECT_FALSE(t.InUse[2]) << "an entry stored in lower case is never marked";
    EXPECT_FALSE(t.InUse[1]);

    // A country given up is written free and stays free after the next load.
    t.ISO[50].clear();
    // A second field is changed as well, so the reload checks that a cleared country and a changed
    // ledger are both written.
    t.Ledger[0][3] = "8409";
    t.Save(config, cBase);
    TQuantitativeThresholdValues again;
    again.Load(config, cBase);
    EXPECT_EQ(again.ISO[50], "");
    EXPECT_EQ(again.Ledger[0][3], "8409");
    // Entry 1 never had an ISO code, and Save leaves its ISO key absent rather than writing an
    // empty one.
    EXPECT_EQ(config.GetValue(entry1 + "ISO/Value", QString("<missing>")), "<missing>");
}

// The table variant reads the ISO field of every record: "pl" marks entry 4 with "PL", while entry
// 3 with "AT" stays unused. The call returns true and leaves the cursor at the end. A table
// without an ISO field returns false and clears the mark the earlier call set.
TEST(QuantitativeThresholds, MarksFromTheForeignCountryTable)
{
    TSettingsEnv env;
    TQuantitativeThresholdValues t;
    t.ISO[3] = "AT";
    t.ISO[4] = "PL";
    TMemTable countries;
    countries.AddField("ISO", TFieldType::String, 2);
    countries.Open();
    for (const char* iso : {"pl", "IT"}) {
        countries.Append();
        countries.SetValue("ISO", QString(iso));
        countries.Post();
    }
    EXPECT_TRUE(t.MarkCountriesInData(countries));
    EXPECT_FALSE(t.InUse[3]);
    EXPECT_TRUE(t.InUse[4]);
    EXPECT_TRUE(countries.Eof());

    TMemTable noIso;
    noIso.AddField("Land", TFieldType::String, 2);
    noIso.Open();
    EXPECT_FALSE(t.MarkCountriesInData(noIso));
    EXPECT_FALSE(t.InUse[4]);
}
