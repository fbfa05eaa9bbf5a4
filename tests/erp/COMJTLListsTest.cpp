// Lists and overviews of the setup dialogs, read from the stand-in through ODBC.
#include "tests/erp/COMJTLFixture.h"

#include "base/MemTable.h"
#include "taxrules/CachedTable.h"
#include "taxrules/ConfigDBERPOptions.h"
#include "taxrules/ConfigDatabase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const char* kListRows = R"(
insert into tversion (cVersion) values ('1.6.32.0');
insert into tFirma (kFirma, cName, cWWW, cAktiv) values (1, 'Alpha GmbH', 'alpha.de', 'Y');
insert into tFirma (kFirma, cName, cWWW, cAktiv) values (2, 'Beta AG', 'beta.de', 'N');
insert into tFirma (kFirma, cName, cWWW, cAktiv) values (3, 'Gamma KG', 'gamma.de', 'Y');
insert into tFirma (kFirma, cName, cWWW, cAktiv) values (7, 'Eta OHG', 'eta.de', 'Y');
insert into tFirmaHistory (kFirmaHistory, kFirma) values (11, 1);
insert into tFirmaHistory (kFirmaHistory, kFirma) values (12, 2);
insert into tFirmaHistory (kFirmaHistory, kFirma) values (13, 3);
insert into tFirmaHistory (kFirmaHistory, kFirma) values (17, 7);
insert into tFirmaUStIdNr (kFirma, cLandISO, cUStId) values (1, 'DE', 'DE111111111');
insert into tFirmaUStIdNr (kFirma, cLandISO, cUStId) values (2, 'DE', 'DE222222222');
insert into tFirmaUStIdNr (kFirma, cLandISO, cUStId) values (3, 'DE', ' DE 333 333 333 ');
insert into "Rechnung.tRechnung" (kRechnung, kFirmaHistory, dErstellt, cWaehrung, fWaehrungsfaktor, nIstEntwurf) values (1, 11, '2024-03-05 10:00:00.000', 'CHF', 0.9, 0);
insert into "Rechnung.tRechnung" (kRechnung, kFirmaHistory, dErstellt, cWaehrung, fWaehrungsfaktor, nIstEntwurf) values (2, 11, '2024-03-20 10:00:00.000', 'CHF', 1.1, 0);
insert into "Rechnung.tRechnung" (kRechnung, kFirmaHistory, dErstellt, cWaehrung, fWaehrungsfaktor, nIstEntwurf) values (3, 13, '2024-03-21 10:00:00.000', 'EUR', 1, 0);
insert into "Rechnung.tRechnung" (kRechnung, kFirmaHistory, dErstellt, cWaehrung, fWaehrungsfaktor, nIstEntwurf) values (4, 13, '2024-03-22 10:00:00.000', 'EUR', 1, 0);
insert into "Rechnung.tRechnung" (kRechnung, kFirmaHistory, dErstellt, cWaehrung, fWaehrungsfaktor, nIstEntwurf) values (5, 13, '2024-03-31 23:00:00.000', 'EUR', 1, 0);
insert into "Rechnung.tRechnung" (kRechnung, kFirmaHistory, dErstellt, cWaehrung, fWaehrungsfaktor, nIstEntwurf) values (6, 12, '2024-04-01 00:00:00.000', 'CHF', 2.0, 0);
insert into "Rechnung.tRechnung" (kRechnung, kFirmaHistory, dErstellt, cWaehrung, fWaehrungsfaktor, nIstEntwurf) values (7, 12, '2024-04-02 00:00:00.000', 'EUR', 1, 0);
insert into "Rechnung.tRechnung" (kRechnung, kFirmaHistory, dErstellt, cWaehrung, fWaehrungsfaktor, nIstEntwurf) values (8, 12, '2024-04-03 00:00:00.000', 'EUR', 1, 0);
insert into "Rechnung.tRechnung" (kRechnung, kFirmaHistory, dErstellt, cWaehrung, fWaehrungsfaktor, nIstEntwurf) values (9, 12, '2024-04-04 00:00:00.000', 'EUR', 1, 0);
insert into tGutschrift (kGutschrift, cGutschriftNr, dErstellt) values (1, 'GU-1', '2024-03-31 23:59:59.000');
insert into tGutschrift (kGutschrift, cGutschriftNr, dErstellt) values (2, 'GU-2', '2024-04-01 00:00:00.000');
insert into tZahlungsart (kZahlungsart, cName) values (1, 'Rechnung');
insert into tZahlungsart (kZahlungsart, cName) values (3, 'PayPal');
insert into tZahlungsart (kZahlungsart, cName) values (2, 'Vorkasse');
insert into tPlattform (nPlattform, cID, cName, nInet, cWaehrung) values (1, 'JTL', 'JTL-Wawi', 0, 'EUR');
insert into tPlattform (nPlattform, cID, cName, nInet, cWaehrung) values (2, 'AMA', 'Amazon', 1, 'EUR');
insert into tKundenGruppe (kKundenGruppe, cName) values (1, 'Endkunden');
insert into tKundenGruppe (kKundenGruppe, cName) values (2, 'Haendler');
insert into tEingangsrechnungzusatzkosten (kZusatzkosten, cName) values (4, 'Fracht');
insert into tEingangsrechnungzusatzkosten (kZusatzkosten, cName) values (5, 'Zoll');
insert into tAttributSprache (kAttribut, kSprache, cName) values (1, 0, 'Kostenstelle');
insert into tAttributSprache (kAttribut, kSprache, cName) values (1, 1, 'Kostenstelle');
insert into tAttributSprache (kAttribut, kSprache, cName) values (2, 0, 'Anzahlung');
insert into tAttributSprache (kAttribut, kSprache, cName) values (3, 0, '');
insert into tsteuerzone (kSteuerzone, kFirma, cLandISO, cName) values (10, 0, 'DE', 'Deutschland');
insert into tsteuerzone (kSteuerzone, kFirma, cLandISO, cName) values (17, 7, 'DE', 'Deutschland Eta');
insert into tSteuerklasse (kSteuerklasse, cName) values (1, 'Normal');
insert into tSteuerschluessel (kSteuerschluessel, cName, cSteuerkonto, nSchluesselnummer, nAutomatik) values (1, 'USt 19', '1776', 3, 0);
insert into tSteuerschluessel (kSteuerschluessel, cName, cSteuerkonto, nSchluesselnummer, nAutomatik) values (2, 'IGL', '8125', 0, 0);
insert into tSteuerschluessel (kSteuerschluessel, cName, cSteuerkonto, nSchluesselnummer, nAutomatik) values (3, 'IGL UStID', '8120', 0, 0);
insert into tSteuersatz (kSteuersatz, kSteuerzone, kSteuerklasse, fSteuersatz, nPrio, kStSchl, kStSchlIGL, kStSchlUStIGL) values (1, 10, 1, 19, 1, 1, 2, 3);
insert into tSteuersatz (kSteuersatz, kSteuerzone, kSteuerklasse, fSteuersatz, nPrio, kStSchl, kStSchlIGL, kStSchlUStIGL) values (2, 17, 1, 7, 1, 1, 2, 3);
insert into tSteuersatz (kSteuersatz, kSteuerzone, kSteuerklasse, fSteuersatz, nPrio, kStSchl, kStSchlIGL, kStSchlUStIGL) values (3, 17, 1, 19, 2, 1, 2, 3);
)";

class ERPLists : public TCOMJTLFixture
{
protected:
    ERPLists() : TCOMJTLFixture(kListRows) {}

    // Builds the in-memory target that GetPayments fills. With debi the table gets another name
    // and two more columns, Currency (3 characters) and Debitor; without it only Filter, Payment
    // and ID exist.
    static std::unique_ptr<TMemTable> PaymentTable(bool debi)
    {
        auto t = std::make_unique<TMemTable>(debi ? "TAJTLPayments" : "TAJTLFilter");
        t->AddField("Filter", TFieldType::Boolean);
        t->AddField("Payment", TFieldType::String, 32);
        t->AddField("ID", TFieldType::Integer);
        if (debi) {
            t->AddField("Currency", TFieldType::String, 3);
            t->AddField("Debitor", TFieldType::LargeInt);
        }
        return t;
    }
};

// The lists as the setup dialogs read them, over every road to the ERP.
class ERPListsOnRoads : public TOverRoads<ERPLists>
{
};

} // namespace

// Every ERPListsOnRoads case runs once for each entry of kERPRoads, and RoadName names each run
// after its road.
INSTANTIATE_TEST_SUITE_P(Roads, ERPListsOnRoads, ::testing::ValuesIn(kERPRoads), RoadName);

TEST_P(ERPListsOnRoads, PaymentFilterStartsWithUnknownAndMergesOnce)
{
    auto table = PaymentTable(false);
    TMemTableDataSet ds(*table);
    m_reader.GetPayments("filter", ds, "", "ID", "Payment", "Filter");
    m_reader.GetPayments("filter", ds, "", "ID", "Payment", "Filter");
    ASSERT_EQ(table->RecordCount(), 4);
    const QList<QPair<int, QString>> expected = {{0, "unbekannt"}, {3, "PayPal"}, {1, "Rechnung"}, {2, "Vorkasse"}};
    for (int i = 0; i < 4; ++i) {
        const TMemRecord row = table->RecordAt(i);
        EXPECT_EQ(row.AsInteger("ID"), expected[i].first);
        EXPECT_EQ(row.AsString("Payment"), expected[i].second);
        // Filter must be a real false, not null, for every row, including the added one.
        EXPECT_FALSE(row.AsBoolean("Filter"));
        EXPECT_FALSE(row.IsNull("Filter"));
    }
}

// In debtor mode there is no "unbekannt" row: 3 rows come from the three payment methods. The row
// that already has ID 1 keeps its account 70000.
TEST_P(ERPListsOnRoads, NewPaymentMethodsGetConsecutiveDebtorAccounts)
{
    auto table = PaymentTable(true);
    table->Open();
    table->Append();
    table->SetValue("ID", 1);
    table->SetValue("Payment", "Rechnung");
    table->SetValue("Debitor", 70000);
    table->Post();
    TMemTableDataSet ds(*table);
    m_reader.GetPayments("debi", ds, "65000", "ID", "Payment", "Filter");
    ASSERT_EQ(table->RecordCount(), 3);
    // In name order PayPal (65001), Rechnung (kept), Vorkasse (65003).
    EXPECT_EQ(table->RecordAt(0).AsLargeInt("Debitor"), 70000);
    EXPECT_EQ(table->RecordAt(1).AsInteger("ID"), 3);
    EXPECT_EQ(table->RecordAt(1).AsLargeInt("Debitor"), 65001);
    // Vorkasse gets 65003, not 65002, so the kept Rechnung row still holds a place in the
    // numbering from 65000.
    EXPECT_EQ(table->RecordAt(2).AsInteger("ID"), 2);
    EXPECT_EQ(table->RecordAt(2).AsLargeInt("Debitor"), 65003);
    // New rows get no currency, because none is set for them.
    EXPECT_EQ(table->RecordAt(2).AsString("Currency"), "");
}

// Beta AG (company 2) is inactive, and Eta OHG (company 7) has no tFirmaUStIdNr row, so only
// companies 3 and 1 remain.
TEST_P(ERPListsOnRoads, ActiveCompaniesWithTheirInvoiceCounts)
{
    std::unique_ptr<TMemTable> companies = m_reader.GetCompany();
    EXPECT_EQ(companies->Name(), "TACompanys");
    ASSERT_EQ(companies->RecordCount(), 2) << "inactive companies and companies without VAT id are not listed";
    const TMemRecord first = companies->RecordAt(0);
    EXPECT_EQ(first.AsInteger("Nr"), 3);
    EXPECT_EQ(first.AsString("Name"), "Gamma KG");
    // The stored VAT id ' DE 333 333 333 ' comes back with all its spaces removed.
    EXPECT_EQ(first.AsString("USTID"), "DE333333333");
    EXPECT_EQ(first.AsString("WWW"), "gamma.de");
    // Invoices reach a company through its history key: 13 leads to company 3, which has invoices
    // 3, 4 and 5. LastBill is the latest of them, invoice 5 at 23:00 on 31 March.
    EXPECT_EQ(first.AsInteger("Belege"), 3);
    EXPECT_EQ(first.AsDateTime("LastBill"), QDateTime(QDate(2024, 3, 31), QTime(23, 0)));
    EXPECT_EQ(first.AsString("EBay-Account"), "");
    EXPECT_EQ(companies->RecordAt(1).AsInteger("Nr"), 1);
    EXPECT_EQ(companies->RecordAt(1).AsInteger("Belege"), 2);
    EXPECT_TRUE(m_prompt->Calls().isEmpty());

    // A connection that fails gives an empty table rather than a failure. The user is told exactly
    // once, through the scripted prompt, under the caption "Einstellungen". The detail follows in
    // parentheses and must not contain "Geheim42".
    Settings().JTL.SQLServer = TStandIn::WrongParam();
    companies = m_reader.GetCompany();
    EXPECT_EQ(companies->RecordCount(), 0);
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    EXPECT_EQ(m_prompt->Calls().first().Caption, "Einstellungen");
    EXPECT_TRUE(m_prompt->Calls().first().Text.startsWith("Bitte korrigieren Sie Ihre MS-SQL Zugangsdaten.\n("));
    EXPECT_FALSE(m_prompt->Calls().first().Text.contains("Geheim42"));
}

// The three old rows (IDs 90–92, "alt") are replaced, not appended to. The count stays 3 only
// because the list becomes "kein Eintrag" with ID 0 plus the two customer groups.
TEST_P(ERPListsOnRoads, RefilledListsBeginWithNoEntry)
{
    TMemTable groups("Groups");
    groups.AddField("ID", TFieldType::Integer);
    groups.AddField("Name", TFieldType::String, 100);
    groups.Open();
    for (int i = 0; i < 3; ++i) {
        groups.Append();
        groups.SetValue("ID", 90 + i);
        groups.SetValue("Name", "alt");
        groups.Post();
    }
    TMemTableDataSet ds(groups);
    m_reader.FillCustGruppe(ds);
    ASSERT_EQ(groups.RecordCount(), 3);
    EXPECT_EQ(groups.RecordAt(0).AsInteger("ID"), 0);
    EXPECT_EQ(groups.RecordAt(0).AsString("Name"), "kein Eintrag");
    EXPECT_EQ(groups.RecordAt(1).AsString("Name"), "Endkunden");
    EXPECT_EQ(groups.RecordAt(2).AsInteger("ID"), 2);
    // Refilling the same dataset with platforms again drops the earlier rows. Amazon comes first
    // after the empty entry, although its key is 2 and JTL-Wawi's is 1.
    m_reader.FillPlatforms(ds);
    ASSERT_EQ(groups.RecordCount(), 3);
    EXPECT_EQ(groups.RecordAt(1).AsString("Name"), "Amazon");
    EXPECT_EQ(groups.RecordAt(1).AsInteger("ID"), 2);
}

TEST_P(ERPListsOnRoads, PlatformsAndAdditionalCostsAreMerged)
{
    TMemTable platforms("PlatFormEx");
    for (const char* f : {"NPLATFORM", "NINET"})
        platforms.AddField(f, TFieldType::Integer);
    for (const char* f : {"CID", "CNAME", "CWAEHRUNG"})
        platforms.AddField(f, TFieldType::String, 50);
    platforms.AddField("EXCLUDE", TFieldType::Boolean);
    TMemTableDataSet pds(platforms);
    // Reading twice merges by platform, so there are 2 rows, not 4. New rows start with EXCLUDE as
    // false.
    m_reader.GetPlatform(pds);
    m_reader.GetPlatform(pds);
    ASSERT_EQ(platforms.RecordCount(), 2);
    EXPECT_EQ(platforms.RecordAt(0).AsString("CID"), "AMA");
    EXPECT_EQ(platforms.RecordAt(0).AsInteger("NINET"), 1);
    EXPECT_FALSE(platforms.RecordAt(0).AsBoolean("EXCLUDE"));

    TMemTable articles("EKTax");
    articles.AddField("ID", TFieldType::Integer);
    articles.AddField("article", TFieldType::String, 50);
    articles.AddField("minus", TFieldType::Boolean);
    TMemTableDataSet ads(articles);
    // With false, both additional-cost rows are added, and "minus" is set to a value rather than
    // left null.
    m_reader.GetAddEKTax(ads, false);
    ASSERT_EQ(articles.RecordCount(), 2);
    EXPECT_EQ(articles.RecordAt(1).AsString("article"), "Zoll");
    EXPECT_FALSE(articles.RecordAt(1).IsNull("minus"));
}

TEST_P(ERPListsOnRoads, RatesAndAttributeNames)
{
    // The three tSteuersatz rows hold 19, 7 and 19, so duplicates drop out and two rates remain.
    // Sorted as strings, "19" comes before "7".
    QStringList rates = m_reader.GetVatRates();
    rates.sort();
    EXPECT_EQ(rates, (QStringList{"19", "7"}));
    m_info.VersionKey.clear();
    // Attribute 1 is named in two languages but is listed once. Attribute 3 has an empty name and
    // is left out.
    EXPECT_EQ(m_reader.GetArtAttributs(), (QStringList{"Anzahlung", "Kostenstelle"}));
    EXPECT_EQ(m_info.VersionKey, "01-0006-0032-0000") << "the version is read again";
}

TEST_P(ERPListsOnRoads, LastDocumentKeysBeforeADate)
{
    qint64 invoice = -1;
    qint64 voucher = -1;
    // Invoice 5 (31 March, 23:00) and credit note 1 (31 March, 23:59:59) still count, so the whole
    // given day is included. The April documents are not.
    m_reader.GetLastDocIDsBefore(QDate(2024, 3, 31), invoice, voucher);
    EXPECT_EQ(invoice, 5);
    EXPECT_EQ(voucher, 1);
    // With no documents before 2020, both outputs are overwritten with 0 rather than kept.
    m_reader.GetLastDocIDsBefore(QDate(2020, 1, 1), invoice, voucher);
    EXPECT_EQ(invoice, 0);
    EXPECT_EQ(voucher, 0);
}

// The open read uses the shared connection. GetCurFactor must leave it connected and positioned:
// after the lookups, Next still moves it from row 1 to row 2.
TEST_F(ERPLists, CurrencyFactorOfTheMonthLeavesTheSharedConnectionOpen)
{
    // A read in progress on the shared connection.
    TSQLCont read(m_db.Param(), "ProcessBelegKopf", true);
    read.AddSQL("select kRechnung from \"Rechnung.tRechnung\" order by kRechnung");
    ASSERT_TRUE(read.Open());
    TScopedSQLRecorder recorder;
    // 17 March selects the whole month. CHF has invoice 1 (0.9) and invoice 2 (1.1), so (0.9 +
    // 1.1) / 2 = 1.0. Invoice 6, CHF 2.0 on 1 April, falls outside the month.
    EXPECT_DOUBLE_EQ(m_reader.GetCurFactor("CHF", QDate(2024, 3, 17)), 1.0);
    // No USD rows: the result is 0.0.
    EXPECT_DOUBLE_EQ(m_reader.GetCurFactor("USD", QDate(2024, 3, 17)), 0.0);
    // The currency is bound as :currency, so the quoted text is compared as one value, matches no
    // row and gives 0.0.
    EXPECT_DOUBLE_EQ(TCOMJTL::CurFactor(m_db.Param(), m_info.VersionKey, "CHF' or '1'='1", QDate(2024, 3, 1)), 0.0);
    // The first record is the CHF call: the bounds are strictly after the 1st and up to the 31st.
    EXPECT_EQ(recorder.Records().first().Text.split('\n'),
              (QStringList{"select sum(fWaehrungsfaktor) / count(*) as factor from Rechnung.tRechnung (NOLOCK)",
                           "where (cWaehrung = :currency)", "and (dErstellt > '20240301') and (dErstellt <= '20240331')"}));
    EXPECT_TRUE(TSQLCont::HasSharedConnection());
    EXPECT_TRUE(read.Connected());
    read.Next();
    EXPECT_EQ(read.FieldAsInteger("kRechnung"), 2);
    read.Disconnect();
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
}

// Neither year 2022 on version 1.5.10 nor year 2021 on 1.6.32 sends any statement, and both give
// 0.
TEST_F(ERPLists, OSSSumOnlyFor2021OnOlderERPs)
{
    TScopedSQLRecorder recorder;
    Settings().Year = 2022;
    m_info.VersionKey = "01-0005-0010-0000";
    EXPECT_EQ(m_reader.CheckOSS("DE"), 0);
    Settings().Year = 2021;
    m_info.VersionKey = "01-0006-0032-0000";
    EXPECT_EQ(m_reader.CheckOSS("DE"), 0);
    EXPECT_TRUE(recorder.Records().isEmpty());
}

TEST_P(ERPListsOnRoads, TaxOverview)
{
    TERPGrid grid;
    // This key stands for a version older than 1. That reader answers through the prompt, scripted
    // here with one "OK", returns 0 and builds 12 columns that begin at the zone.
    m_info.VersionKey = "00-0009-9954-0000";
    m_prompt->Script({"OK"});
    EXPECT_EQ(m_reader.JTLFibuOverview(grid), 0);
    EXPECT_EQ(grid.ColCount(), 12);
    EXPECT_EQ(grid.Rows.first().first(), "Zone Nr.");

    m_prompt->Clear();
    m_info.VersionKey = "01-0006-0032-0000";
    EXPECT_EQ(m_reader.JTLFibuOverview(grid), 185);
    ASSERT_EQ(grid.ColCount(), 14);
    EXPECT_EQ(grid.Rows.first(),
              (QStringList{"Firma", "Land", "Zone Nr.", "Zone", "St.Kl.Nr.", "Steuerklasse", "Steuersatz", "Priorität",
                           "Name des Kontos", "Konto", "Name des Kontos (IGL)", "Konto",
                           "Name des Kontos (IGL mit UStID)", "Konto"}));
    // The header and one row for each of the three tSteuersatz rows. Zone 10 belongs to kFirma 0
    // and shows "Allgemeine Einstellungen" in place of a company name.
    ASSERT_EQ(grid.Rows.size(), 4);
    EXPECT_EQ(grid.Rows[1], (QStringList{"Allgemeine Einstellungen", "DE", "10", "Deutschland", "1", "Normal", "19", "1",
                                         "USt 19", "1776", "IGL", "8125", "IGL UStID", "8120"}));
    EXPECT_EQ(grid.Rows[2].mid(0, 8), (QStringList{"Eta OHG", "DE", "17", "Deutschland Eta", "1", "Normal", "19", "2"}));
    EXPECT_TRUE(m_prompt->Calls().isEmpty());

    // The company filter takes the company keys as they are.
    m_info.CompanyFilter = "7";
    TScopedSQLRecorder recorder;
    m_reader.JTLFibuOverview(grid);
    EXPECT_TRUE(recorder.Records().first().Text.split('\n').contains("and (sz.kFirma in (7))"));
    // Only zone 17 belongs to company 7, yet the grid keeps its 4 rows. The condition limits the
    // zone join, not the rows.
    EXPECT_EQ(grid.Rows.size(), 4) << "a condition of the zone join";
}


// The configuration database's platform table receives the ERP's platforms once.
TEST_P(ERPListsOnRoads, PlatformsMergedIntoTheConfigurationDatabase)
{
    QTemporaryDir dir;
    TConfigDatabase db(dir.path() + "/data/", "MarrowbyConfig.db", "Corrant");
    // InitModules of a new configuration database asks twice, and both prompts are answered "OK".
    m_prompt->Script({"OK", "OK"});
    ASSERT_TRUE(db.InitModules());
    db.SetClient(1);
    ASSERT_TRUE(db.JTLModule->PreparePlatformExclude()) << db.JTLModule->LastError().toStdString();
    TCachedTable& table = *db.JTLModule->PlatformExclude;
    TCachedTableDataSet ds(table);
    m_reader.GetPlatform(ds);
    // Reading twice merges into the cached table, so 2 rows remain. Each row is stamped with the
    // client set above (1).
    m_reader.GetPlatform(ds);
    ASSERT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.FieldAt(0, "CID").AsString(), "AMA");
    EXPECT_EQ(table.FieldAt(0, "CLIENT").AsInteger(), 1);
    EXPECT_FALSE(table.FieldAt(1, "EXCLUDE").AsBoolean());
    ASSERT_TRUE(db.JTLModule->ApplyPlatformExclude()) << db.JTLModule->LastError().toStdString();
    QString excluded = "x";
    // After applying, no platform is excluded, so the "x" placed in excluded is overwritten with
    // an empty string.
    ASSERT_TRUE(db.JTLModule->GetExcludedPlatforms(excluded));
    EXPECT_EQ(excluded, "");
    db.Close();
}

// The client list of the connection frame: the databases of the server, read as the
// frame reads them (through "master"); the stand-in's driver knows its own file only.
TEST_P(ERPListsOnRoads, ClientListOfTheConnectionFrame)
{
    // Like the connection frame, this connects to "master" to list the server's databases.
    TSQLCont cont(Settings().JTL.SQLServer, "getMSDatabase", false, false, "master");
    cont.SetMessageWindow(&AskByPrompt);
    QStringList names{"alt"};
    // The list is replaced, not appended to: "alt" is gone afterwards.
    cont.ListDatabases(names);
    cont.Disconnect();
    EXPECT_EQ(names, QStringList{GetParam() == TERPRoad::StandIn ? "main" : "eazybusiness"});
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
}
