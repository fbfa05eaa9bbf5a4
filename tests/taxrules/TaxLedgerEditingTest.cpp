#include "ConfigDBTestSupport.h"
#include "TaxRulesTestSupport.h"

#include "base/DayNumbers.h"
#include "settings/GloDATEV.h"
#include "settings/QuantitativeThresholdValues.h"
#include "taxrules/ConfigDBTaxLedgerServices.h"
#include "taxrules/TaxLedger.h"
#include "taxrules/TaxLedgerLookups.h"
#include "taxrules/TaxLedgerMapping.h"

#include <QSet>

namespace {

// A configuration database made by the module's own steps, the module's
// datasets opened for client 1.
class TaxLedgerEditing : public ConfigDBTest
{
protected:
    void SetUp() override
    {
        ConfigDBTest::SetUp();
        Db = MakeDb(2);
        ASSERT_TRUE(Db->InitModules());
        Module = Db->TaxLedgerModule.get();
        ASSERT_TRUE(Module->OpenTables(true)) << Module->LastError().toStdString();
    }
    void TearDown() override
    {
        Module = nullptr;
        Db.reset();
        ConfigDBTest::TearDown();
    }

    TCachedTable& Sales() { return *Module->TaxLedger->QUTaxLedger; }
    TCachedTable& Purchase() { return *Module->QUTaxLedgerPur; }

    // Appends and posts a rule with the given values.
    void AddRule(TCachedTable& t, const QVariantMap& values)
    {
        ASSERT_TRUE(t.Append());
        SetRuleValues(t, values);
        ASSERT_TRUE(t.Post()) << t.LastError().toStdString();
    }
    void Save()
    {
        ASSERT_TRUE(Module->SaveTables()) << Module->LastError().toStdString();
    }
    QStringList Remarks(TCachedTable& t)
    {
        QStringList list;
        for (int i = 0; i < t.RecordCount(); ++i)
            list << t.FieldAt(i, QStringLiteral("REMARK")).AsString();
        return list;
    }

    TSettingsSandbox Sandbox;
    std::unique_ptr<TConfigDatabase> Db;
    TConfigDBTaxLedger* Module = nullptr;
};

// ---- New rows and the checks before posting ---------------------------------

struct RuleCase {
    const char* Name;
    bool Sales;
    const char* Source;
    const char* Target;
    const char* TaxIso;  // as entered; empty: none
    const char* WantSource;
    const char* WantTarget;
    const char* WantTaxIso;
};

class RuleBeforePost : public TaxLedgerEditing, public ::testing::WithParamInterface<RuleCase>
{
};

TEST_P(RuleBeforePost, DefaultsAndTaxCountryAreStored)
{
    const RuleCase& c = GetParam();
    TCachedTable& t = c.Sales ? Sales() : Purchase();
    QVariantMap values{{"SOURCEISO", c.Source}, {"TARGETISO", c.Target}, {"LEDGER", "8400"}};
    if (*c.TaxIso)
        values.insert("TAXISO", c.TaxIso);
    AddRule(t, values);
    Save();
    TRawDb raw(DbPath());
    const QString table = c.Sales ? "TAXLEDGER" : "TAXLEDGERPURCHASE";
    const auto rows = raw.Rows("select CLIENT, SOURCEISO, TARGETISO, TAXISO, USTID, AUTOMATIC, IGOODSGROUP, DOCTYPE, "
                               "ISEU, VAT from " + table);
    ASSERT_EQ(rows.size(), 1);
    const QVariantList& r = rows.first();
    EXPECT_EQ(r.at(0).toInt(), 1);
    EXPECT_EQ(r.at(1).toString(), c.WantSource);
    EXPECT_EQ(r.at(2).toString(), c.WantTarget);
    EXPECT_EQ(r.at(3).toString(), c.WantTaxIso);
    EXPECT_EQ(r.at(4).toInt(), 2);
    EXPECT_EQ(r.at(5).toInt(), 1);
    EXPECT_EQ(r.at(6).toInt(), 0);
    EXPECT_EQ(r.at(7).toInt(), 0);
    EXPECT_EQ(r.at(8).toInt(), 0);
    EXPECT_EQ(r.at(9).toDouble(), 0.0);
    if (c.Sales) {
        EXPECT_EQ(raw.Value("select ICUSTGROUP from TAXLEDGER").toInt(), 0);
        EXPECT_EQ(raw.Value("select PLATFORMID from TAXLEDGER").toInt(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuleBeforePost,
    ::testing::Values(RuleCase{"SalesTargetCountry", true, "DE", "AT", "", "DE", "AT", "AT"},
                      RuleCase{"SalesEUTakesSource", true, "de", "EU", "", "DE", "EU", "DE"},
                      RuleCase{"SalesThirdCountryKeepsItsText", true, "de", "Drittl.", "", "DE", "Drittl.", "DE"},
                      RuleCase{"SalesEnteredTaxCountryStays", true, "de", "at", "fr", "de", "at", "fr"},
                      RuleCase{"PurchaseTargetCountry", false, "DE", "pl", "", "DE", "PL", "PL"},
                      RuleCase{"PurchaseEUTakesSource", false, "de", "EU", "", "DE", "EU", "DE"}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.Name); });

TEST_F(TaxLedgerEditing, NewSalesRuleIsWrittenAndReadBackAtOnce)
{
    AddRule(Sales(), {{"SOURCEISO", "DE"}, {"TARGETISO", "AT"}, {"REMARK", "neu"}});
    // No save: the insert was applied by the re-read and carries its key.
    EXPECT_GT(Sales().FieldByName("ID").AsInteger(), 0);
    EXPECT_EQ(Sales().FieldByName("REMARK").AsString(), "neu");
}

struct SimpleCase {
    const char* Name;
    const char* Issue;
    QVariant Automatic;  // invalid: left as the new row has it
    bool WantAutomatic;
    const char* WantUstId;  // "": null
    bool WantVatNull;
};

class SimpleRuleCheck : public TaxLedgerEditing, public ::testing::WithParamInterface<SimpleCase>
{
};

TEST_P(SimpleRuleCheck, BeforePost)
{
    const SimpleCase& c = GetParam();
    TCachedTable& t = *Module->QUTaxLedgerSimple;
    ASSERT_TRUE(t.Append());
    t.FieldByName("COUNTRY").SetValue("AT");
    t.FieldByName("ISSUE").SetValue(c.Issue);
    if (c.Automatic.isValid())
        t.FieldByName("AUTOMATIC").SetValue(c.Automatic);
    ASSERT_TRUE(t.Post());
    ASSERT_TRUE(Module->ApplyTables()) << Module->LastError().toStdString();
    TRawDb raw(DbPath());
    const auto r = raw.Rows("select AUTOMATIC, USTID, VAT, COUNTRY, SOURCEISO, CLIENT from TAXLEDGERSIMPLE").first();
    EXPECT_EQ(r.at(0).toInt() != 0, c.WantAutomatic);
    EXPECT_EQ(r.at(1).isNull() ? QString() : r.at(1).toString(), QString::fromUtf8(c.WantUstId));
    EXPECT_EQ(r.at(2).isNull(), c.WantVatNull);
    EXPECT_EQ(r.at(3).isNull(), c.WantVatNull);
    EXPECT_EQ(r.at(4).toString(), "-");
    EXPECT_EQ(r.at(5).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimpleRuleCheck,
    ::testing::Values(SimpleCase{"TaxKeyTurnsOffAutomatic", "9", QVariant(), false, "egal", false},
                      SimpleCase{"NoTaxKeyNotAutomaticClears", "", QVariant(false), false, "", true},
                      SimpleCase{"AutomaticKeepsCountry", "", QVariant(), true, "egal", false}),
    [](const ::testing::TestParamInfo<SimpleCase>& info) { return std::string(info.param.Name); });

TEST_F(TaxLedgerEditing, ArticleRowsCarryCreationAndChangeDays)
{
    TAppEnv::SetNow(QDateTime(QDate(2020, 7, 1), QTime(9, 0)));
    ASSERT_TRUE(Module->QUArtPrice->Open());
    TCachedTable& t = *Module->QUArtPrice;
    ASSERT_TRUE(t.Append());
    t.FieldByName("ARTNO").SetValue("A-1");
    EXPECT_EQ(t.FieldByName("CREATED").AsInteger(), 44013);
    EXPECT_EQ(t.FieldByName("VALIDFROM").AsInteger(), 0);
    EXPECT_EQ(t.FieldByName("VALIDTO").AsInteger(), 0);
    ASSERT_TRUE(t.Post());
    TAppEnv::SetNow(QDateTime(QDate(2020, 7, 3), QTime(9, 0)));
    ASSERT_TRUE(t.Edit());
    t.FieldByName("ARTNAME").SetValue("Tasse");
    ASSERT_TRUE(t.Post());
    Save();
    TRawDb raw(DbPath());
    const auto r = raw.Rows("select CREATED, MODIFIED, ARTNAME from ARTPRICE").first();
    EXPECT_EQ(r.at(0).toInt(), 44013);
    EXPECT_EQ(r.at(1).toInt(), 44015);
    EXPECT_EQ(r.at(2).toString(), "Tasse");
}

// ---- Filters ----------------------------------------------------------------

TEST_F(TaxLedgerEditing, FiltersCompareWholeEntries)
{
    {
        TRawDb raw(DbPath());
        raw.Exec("insert into TAXLEDGER (CLIENT, VAT, TAXISO, REMARK) values (1, 19, 'AT', 'AT19'), (1, 7, 'AT', "
                 "'AT7'), (1, 19, 'FR', 'FR19'), (1, 19, 'T', 'T19')");
        raw.Exec("insert into TAXLEDGERPURCHASE (CLIENT, VAT, TAXISO, REMARK) values (1, 19, 'AT', 'AT19'), (1, 7, "
                 "'AT', 'AT7'), (1, 19, 'FR', 'FR19'), (1, 19, 'T', 'T19')");
    }
    ASSERT_TRUE(Module->OpenTables(false));
    Module->TaxLedger->CountryFilter = "DE,AT";
    Module->TaxLedger->VatFilter = {190};
    Module->PurchaseCountryFilter = "DE,AT";
    Module->PurchaseVatFilter = {190};
    Save();
    EXPECT_EQ(Remarks(Sales()), QStringList{"AT19"});
    EXPECT_EQ(Remarks(Purchase()), QStringList{"AT19"});

    Module->TaxLedger->CountryFilter = "E";
    Module->TaxLedger->VatFilter.clear();
    Sales().RefilterRows();
    EXPECT_TRUE(Remarks(Sales()).isEmpty());
}

TEST_F(TaxLedgerEditing, ValidOnlyShowsRulesValidToday)
{
    const QDate today = TAppEnv::Today();
    AddRule(Sales(), {{"TARGETISO", "AT"}, {"REMARK", "heute"}, {"VALIDTO", today}});
    AddRule(Sales(), {{"TARGETISO", "AT"}, {"REMARK", "gestern"}, {"VALIDTO", today.addDays(-1)}});
    AddRule(Sales(), {{"TARGETISO", "AT"}, {"REMARK", "morgen"}, {"VALIDFROM", today.addDays(1)}});
    AddRule(Sales(), {{"TARGETISO", "AT"}, {"REMARK", "offen"}});
    Module->TaxLedger->ValidOnly = true;
    Save();
    EXPECT_EQ(Remarks(Sales()), (QStringList{"heute", "offen"}));
}

TEST_F(TaxLedgerEditing, PostedRuleOutsideTheCountryFilterStaysVisible)
{
    Module->TaxLedger->CountryFilter = "DE";
    Sales().SetFiltered(true);
    AddRule(Sales(), {{"TARGETISO", "PL"}, {"REMARK", "PL"}});
    EXPECT_EQ(Module->TaxLedger->CountryFilter, "DE,PL");
    EXPECT_EQ(Remarks(Sales()), QStringList{"PL"});
}

TEST_F(TaxLedgerEditing, ListsOfCountriesAndRates)
{
    for (double vat : {19.0, 7.0, 19.0, 0.0})
        AddRule(Purchase(), {{"VAT", vat}, {"TARGETISO", vat == 7.0 ? "AT" : "de"}});
    EXPECT_EQ(Module->GetPurchaseVatRates(), (QVector<int>{190, 70, 0}));
    EXPECT_EQ(Module->GetPurchaseTaxCountries(), (QStringList{"DE", "AT"}));
    for (const char* iso : {"pl", "AT", "de"})
        AddRule(Sales(), {{"VAT", 10.6}, {"TAXISO", iso}});
    EXPECT_EQ(Module->TaxLedger->GetTaxCountries(), (QStringList{"AT", "de", "pl"}));
    EXPECT_EQ(Module->TaxLedger->GetVatRates(), QVector<int>{106});
}

TEST_F(TaxLedgerEditing, VatIdLookupNamesTheCondition)
{
    for (int ustId : {1, 0, 2})
        AddRule(Sales(), {{"TARGETISO", "AT"}, {"USTID", ustId}});
    QStringList names;
    for (int i = 0; i < Sales().RecordCount(); ++i)
        names << Sales().FieldAt(i, "LUSTID").DisplayText();
    EXPECT_EQ(names, (QStringList{"ja", "nein", "egal"}));
}

// ---- Row operations ---------------------------------------------------------

TEST_F(TaxLedgerEditing, MovingARuleDownAndUpRestoresTheOrder)
{
    AddRule(Sales(), {{"TARGETISO", "AT"}, {"REMARK", "A"}, {"CUR", "EUR"}, {"DOCTYPE", 1}, {"VALIDFROM", QDate(2021, 7, 1)}});
    AddRule(Sales(), {{"TARGETISO", "PL"}, {"REMARK", "B"}, {"CUR", "PLN"}, {"DOCTYPE", 2}});
    AddRule(Sales(), {{"TARGETISO", "FR"}, {"REMARK", "C"}});
    Save();
    TConfigDBTaxLedgerServices services(*Module);
    Sales().Last();
    ASSERT_TRUE(services.MoveRow(1, true));
    Sales().First();
    ASSERT_TRUE(services.MoveRow(-1, true));
    EXPECT_EQ(Remarks(Sales()), (QStringList{"A", "B", "C"}));

    ASSERT_TRUE(services.MoveRow(1, true));
    EXPECT_EQ(Remarks(Sales()), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(Sales().RecNo(), 1);
    EXPECT_EQ(Sales().FieldAt(0, "CUR").AsString(), "PLN");
    EXPECT_TRUE(Sales().FieldAt(0, "VALIDFROM").IsNull());
    EXPECT_EQ(Sales().FieldAt(1, "VALIDFROM").AsDate(), QDate(2021, 7, 1));
    ASSERT_TRUE(services.MoveRow(-1, true));
    ASSERT_TRUE(Module->ApplyTables());

    TRawDb raw(DbPath());
    const auto rows = raw.Rows("select REMARK, CUR, DOCTYPE, TARGETISO, VALIDFROM from TAXLEDGER order by ID");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].at(0).toString(), "A");
    EXPECT_EQ(rows[0].at(1).toString(), "EUR");
    EXPECT_EQ(rows[0].at(2).toInt(), 1);
    EXPECT_EQ(rows[0].at(3).toString(), "AT");
    EXPECT_EQ(StoredDateToDate(rows[0].at(4)), QDate(2021, 7, 1));
    EXPECT_EQ(rows[1].at(0).toString(), "B");
    EXPECT_EQ(rows[1].at(1).toString(), "PLN");
    EXPECT_EQ(rows[1].at(2).toInt(), 2);
    EXPECT_TRUE(rows[1].at(4).isNull());
}

TEST_F(TaxLedgerEditing, DuplicateAppendsACopyAsTheLastRule)
{
    AddRule(Sales(), {{"TARGETISO", "AT"}, {"REMARK", "Inland"}, {"ISSUE2", "9"}, {"SCOMPANY", "F1"},
                      {"SSTORAGE", "L1"}, {"CUR", "CHF"}, {"DOCTYPE", 2}});
    AddRule(Sales(), {{"TARGETISO", "PL"}, {"REMARK", "zwei"}});
    Sales().First();
    TConfigDBTaxLedgerServices services(*Module);
    ASSERT_TRUE(services.DuplicateRow(true));
    Save();
    TRawDb raw(DbPath());
    const auto r = raw.Rows("select REMARK, ISSUE2, SCOMPANY, SSTORAGE, CUR, DOCTYPE, VALIDFROM, CLIENT from TAXLEDGER "
                            "order by ID desc").first();
    EXPECT_EQ(r.at(0).toString(), "Kopie Inland");
    EXPECT_EQ(r.at(1).toString(), "9");
    EXPECT_EQ(r.at(2).toString(), "F1");
    EXPECT_EQ(r.at(3).toString(), "L1");
    EXPECT_EQ(r.at(4).toString(), "CHF");
    EXPECT_EQ(r.at(5).toInt(), 2);
    EXPECT_TRUE(r.at(6).isNull());
    EXPECT_EQ(r.at(7).toInt(), 1);
}

TEST_F(TaxLedgerEditing, CopyFromAnotherClientKeepsRestrictions)
{
    {
        TRawDb raw(DbPath());
        raw.Exec("insert into TAXLEDGER (CLIENT, VAT, SOURCEISO, TARGETISO, TAXISO, USTID, LEDGER, ICUSTGROUP, CUR, "
                 "REMARK, VALIDTO) values (2, 19, 'DE', 'AT', 'AT', 0, '8400', 7, 'CHF', 'zwei-a', 2459031.5), "
                 "(2, 7, 'DE', 'DE', 'DE', 2, '8300', 0, '', 'zwei-b', null), "
                 "(3, 7, 'DE', 'DE', 'DE', 2, '8300', 0, '', 'drei', null)");
        raw.Exec("insert into TAXLEDGERSIMPLE (CLIENT, VAT, COUNTRY, USTID, ARTNO, LEDGER, ISSUE, REMARK, SOURCEISO, "
                 "AUTOMATIC) values (2, 19, 'AT', 'ja', 'A1', '8400', '', 'einfach', 'DE', 1)");
    }
    ASSERT_TRUE(Module->TaxLedger->CopyFromClient(2)) << Module->TaxLedger->LastError().toStdString();
    TConfigDBTaxLedgerServices services(*Module);
    ASSERT_TRUE(services.CopySimpleLedgerFromClient(2));
    Save();
    ASSERT_TRUE(Module->ApplyTables());
    TRawDb raw(DbPath());
    const auto rows = raw.Rows("select REMARK, ICUSTGROUP, CUR, USTID, VALIDTO from TAXLEDGER where CLIENT = 1 order by ID");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].at(0).toString(), "zwei-a");
    EXPECT_EQ(rows[0].at(1).toInt(), 7);
    EXPECT_EQ(rows[0].at(2).toString(), "CHF");
    EXPECT_EQ(rows[0].at(3).toInt(), 0);
    EXPECT_EQ(StoredDateToDate(rows[0].at(4)), QDate(2020, 7, 1));
    EXPECT_EQ(rows[1].at(0).toString(), "zwei-b");
    EXPECT_EQ(raw.Value("select count(*) from TAXLEDGER where CLIENT = 2").toInt(), 2);
    const auto simple = raw.Rows("select ARTNO, SOURCEISO, USTID, CLIENT from TAXLEDGERSIMPLE where CLIENT = 1");
    ASSERT_EQ(simple.size(), 1);
    EXPECT_EQ(simple[0].at(0).toString(), "A1");
    EXPECT_EQ(simple[0].at(1).toString(), "DE");
    EXPECT_EQ(simple[0].at(2).toString(), "ja");
}

TEST_F(TaxLedgerEditing, AdditionalPurchaseOrderComesFromTheTableColumns)
{
    TConfigDBTaxLedgerServices services(*Module);
    ASSERT_TRUE(services.OpenAddTable(0)) << services.LastError().toStdString();
    TCachedTable& t = *Module->QUTaxAddLedger;
    for (const char* art : {"b", "a"}) {
        ASSERT_TRUE(t.Append());
        t.FieldByName("ARTNO").SetValue(art);
        ASSERT_TRUE(t.Post());
    }
    EXPECT_EQ(t.FieldByName("USTID").AsInteger(), 2);
    ASSERT_TRUE(services.CloseAddTable(0, true));
    ASSERT_TRUE(services.OpenAddTable(0));
    ASSERT_TRUE(services.ReopenAddPurchaseLedger("ARTNO"));
    EXPECT_EQ(t.FieldAt(0, "ARTNO").AsString(), "a");
    ASSERT_TRUE(services.ReopenAddPurchaseLedger("ARTNO; drop table VATIDS"));
    EXPECT_EQ(t.FieldAt(0, "ARTNO").AsString(), "b");
    TRawDb raw(DbPath());
    EXPECT_TRUE(raw.Tables().contains("VATIDS"));
}

// ---- The OSS assistant's direct statements ----------------------------------

TEST_F(TaxLedgerEditing, EUVatRowsAreClosedWithADayNumber)
{
    EXPECT_FALSE(Module->TaxLedger->CreateEUVatRows("DE", "EU", 190, QDate(), QDate(2021, 6, 30), QString(), 0));
    {
        TRawDb raw(DbPath());
        raw.Exec("insert into TAXLEDGER (CLIENT, VAT, SOURCEISO, TARGETISO, USTID, LEDGER, VALIDFROM) values "
                 "(1, 19, 'DE', 'EU', 0, '8315', null), (1, 16, 'DE', 'EU', 0, '8315', 2459031.5), "
                 "(1, 16, 'DE', 'EU', 0, '8315', '2020-07-01'), (2, 19, 'DE', 'EU', 0, '8315', null)");
    }
    EXPECT_TRUE(Module->TaxLedger->CreateEUVatRows("DE", "EU", 190, QDate(), QDate(2021, 6, 30), QString(), 0));
    EXPECT_TRUE(Module->TaxLedger->CreateEUVatRows("DE", "EU", 160, QDate(2020, 7, 1), QDate(), "8320", 1));
    ASSERT_TRUE(Db->Commit());
    TRawDb raw(DbPath());
    const QVariant closed = raw.Value("select VALIDTO from TAXLEDGER where CLIENT = 1 and VAT = 19");
    EXPECT_EQ(closed.toDouble(), DateToJulianDay(QDate(2021, 6, 30)));
    EXPECT_TRUE(raw.Value("select VALIDTO from TAXLEDGER where CLIENT = 2").isNull());
    EXPECT_EQ(raw.Value("select count(*) from TAXLEDGER where VAT = 16 and LEDGER = '8320'").toInt(), 2);
    // The closed rule reads back as a date.
    int count = 0;
    ARLedgerMapping rows;
    ASSERT_TRUE(Module->TaxLedger->LoadTaxLedgerRows(count, rows, true));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(DaysToDate(rows[0].ValidTo), QDate(2021, 6, 30));
    EXPECT_EQ(DaysToDate(rows[2].ValidFrom), QDate(2020, 7, 1));
}

// ---- Default tax cases ------------------------------------------------------

class DefaultTaxCases : public TaxLedgerEditing
{
protected:
    void SetUp() override
    {
        TaxLedgerEditing::SetUp();
        FillDefaultCountries(Countries);
    }
    TEUCountrys Countries;
    TGloDATEV Settings;
};

TEST_F(DefaultTaxCases, RowCountsWithTheDefaults)
{
    TTaxLedgerMapping sales(&Countries);
    ASSERT_TRUE(sales.BuildTaxCases(Settings));
    EXPECT_EQ(sales.Count, 14);
    EXPECT_EQ(sales.Rows[9].Vat, 50);
    EXPECT_EQ(sales.Rows[9].Ledger, "8310");
    EXPECT_EQ(sales.Rows[11].Vat, 160);
    EXPECT_EQ(sales.Rows[11].Ledger, "8315");
    EXPECT_EQ(sales.Rows[12].VatIdMode, VatIdRequired);
    EXPECT_EQ(sales.Rows[13].TargetISO, "Drittl.");

    Settings.HelgolandAsThirdCountry = true;
    TTaxLedgerMapping helgoland(&Countries);
    ASSERT_TRUE(helgoland.BuildTaxCases(Settings));
    EXPECT_EQ(helgoland.Count, 15);
    EXPECT_EQ(helgoland.Rows[14].Remark, "Drittland steuerfrei Helgoland");
    EXPECT_EQ(helgoland.Rows[14].TargetISO, "HLG");

    TTaxLedgerMappingPur purchase(&Countries);
    ASSERT_TRUE(purchase.BuildPurchaseTaxCases(Settings));
    EXPECT_EQ(purchase.Count, 13);
    EXPECT_EQ(purchase.Rows[8].EUClass, TEUClass::IntraEUDelivery);
    EXPECT_EQ(purchase.Rows[9].EUClass, TEUClass::None);
}

TEST_F(DefaultTaxCases, ForeignRegistrationAndPerCountryEntries)
{
    AddForeignCountry(Countries, "AT", true, true);
    AddForeignCountry(Countries, "PL", true, false);
    TQuantitativeThresholdValues& t = *Settings.Thresholds;
    t.InUse[0] = true;
    t.ISO[0] = "FR";
    t.Vat[0] = {200, 100, 55, 21};
    t.Ledger[0] = {"8401", "8402", "8403", "8404"};
    t.LedgerEUB2B[0] = "8125";
    t.Ledgerthirdcountry[0] = "8120";
    t.InUse[1] = true;
    t.ISO[1] = "IT";
    t.Vat[1] = {220, 100, 50, 40};
    t.Ledger[1] = {"8411", "8412", "8413", "8414"};
    t.Ledgerthirdcountry[1] = "8120";

    TTaxLedgerMapping sales(&Countries);
    ASSERT_TRUE(sales.BuildTaxCases(Settings));
    // 14 defaults, 4 for AT, 10 for FR, 9 for IT (no B2B account).
    ASSERT_EQ(sales.Count, 14 + 4 + 10 + 9);
    EXPECT_EQ(sales.Rows[14].SourceISO, "AT");
    EXPECT_EQ(sales.Rows[14].TargetISO, "DE");
    EXPECT_EQ(sales.Rows[14].TaxISO, "DE");
    EXPECT_EQ(sales.Rows[14].EUClass, TEUClass::EU);
    EXPECT_EQ(sales.Rows[18].Remark, "Ust 20,0% FR");
    EXPECT_EQ(sales.Rows[18].SourceISO, "EU");
    EXPECT_EQ(sales.Rows[18].TargetISO, "FR");
    EXPECT_EQ(sales.Rows[22].Remark, "Ust 20,0% EU ohne UstID");
    EXPECT_EQ(sales.Rows[22].SourceISO, "FR");
    EXPECT_EQ(sales.Rows[22].EUClass, TEUClass::IntraEUDelivery);
    EXPECT_EQ(sales.Rows[26].Ledger, "8125");
    EXPECT_EQ(sales.Rows[27].TargetISO, "Drittl.");
}

// Every column a generated rule writes, for the sales and the purchase rules
// alike: the VAT-id condition in the stored numbering, the rate in percent.
TEST_F(DefaultTaxCases, StoredRowsCarryTheGeneratedValues)
{
    TTaxLedgerMapping sales(&Countries);
    ASSERT_TRUE(sales.BuildTaxCases(Settings, Module->TaxLedger.get()));
    TTaxLedgerMappingPur purchase(&Countries);
    ASSERT_TRUE(purchase.BuildPurchaseTaxCases(Settings, Module));
    Save();
    TRawDb raw(DbPath());
    const QString columns = QStringLiteral("VAT, SOURCEISO, TARGETISO, TAXISO, USTID, LEDGER, ISSUE, REMARK, "
                                           "AUTOMATIC, ISEU, CUR, DOCTYPE");
    auto expected = [](const auto& r) {
        const int vatId = r.VatIdMode == VatIdRequired ? 1 : r.VatIdMode == VatIdForbidden ? 0 : 2;
        return QVariantList{r.Vat / 10.0, r.SourceISO, r.TargetISO, r.TaxISO, vatId, r.Ledger, r.Issue,
                            r.Remark, 1, IsEU(r.EUClass) ? 1 : 0, r.Currency, 0};
    };
    auto text = [](const QVariantList& row) {
        QStringList parts;
        for (const QVariant& v : row)
            parts << v.toString();
        return parts.join(QLatin1Char('|')).toStdString();
    };
    struct TCase {
        const char* Table;
        QVector<QVariantList> Generated;
    };
    TCase cases[] = {{"TAXLEDGER", {}}, {"TAXLEDGERPURCHASE", {}}};
    for (const RLedgerMapping& r : sales.Rows)
        cases[0].Generated << expected(r);
    for (const RLedgerMappingPur& r : purchase.Rows)
        cases[1].Generated << expected(r);
    QSet<int> vatIds;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Table);
        const QVector<QVariantList> stored =
            raw.Rows(QStringLiteral("select %1 from %2 where CLIENT = 1 order by ID").arg(columns, QLatin1String(c.Table)));
        ASSERT_EQ(stored.size(), c.Generated.size());
        for (int i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(text(stored[i]), text(c.Generated[i])) << "row " << i;
            vatIds << stored[i][4].toInt();
        }
    }
    // All three conditions were written.
    EXPECT_EQ(vatIds, (QSet<int>{0, 1, 2}));
}

TEST_F(DefaultTaxCases, StoredRowsAndASecondRunAsks)
{
    TTaxLedgerMapping sales(&Countries);
    ASSERT_TRUE(sales.BuildTaxCases(Settings, Module->TaxLedger.get()));
    TTaxLedgerMappingPur purchase(&Countries);
    ASSERT_TRUE(purchase.BuildPurchaseTaxCases(Settings, Module));
    EXPECT_TRUE(PromptTexts().isEmpty());
    Save();
    {
        TRawDb raw(DbPath());
        EXPECT_EQ(raw.Value("select count(*) from TAXLEDGER where CLIENT = 1 and AUTOMATIC = 1").toInt(), 14);
        EXPECT_EQ(raw.Value("select count(*) from TAXLEDGERPURCHASE where CLIENT = 1").toInt(), 13);
        EXPECT_EQ(raw.Value("select USTID from TAXLEDGER where REMARK = 'EU steuerfrei (IGL mit UstID)'").toInt(), 1);
        EXPECT_EQ(raw.Value("select ISEU from TAXLEDGER where REMARK = 'Keine Ust EU'").toInt(), 1);
    }
    // Read back for the lookup: EU classes from the stored columns.
    int count = 0;
    ARLedgerMapping rows;
    ASSERT_TRUE(Module->TaxLedger->LoadTaxLedgerRows(count, rows, true));
    EXPECT_EQ(rows[4].EUClass, TEUClass::EU);
    EXPECT_EQ(rows[12].EUClass, TEUClass::IntraEUDelivery);

    m_prompt->Script({Btn::No});
    TTaxLedgerMapping again(&Countries);
    EXPECT_FALSE(again.BuildTaxCases(Settings, Module->TaxLedger.get(), &AskByPrompt));
    ASSERT_EQ(PromptTexts().size(), 1);
    EXPECT_TRUE(PromptTexts().first().startsWith("Es sind bereits automatisch erstellte Kontenzuordnungen vorhanden."));
    m_prompt->Script({Btn::Yes});
    EXPECT_TRUE(again.BuildTaxCases(Settings, Module->TaxLedger.get(), &AskByPrompt));
    Save();
    TRawDb raw(DbPath());
    EXPECT_EQ(raw.Value("select count(*) from TAXLEDGER where CLIENT = 1").toInt(), 14 + 28);
}

} // namespace
