// Lookups of the per-document processing: debtor account, document fields, own
// VAT identification number, tax zone, warehouse, company filter, issue texts.
#include "tests/erp/COMJTLFixture.h"

#include "erp/reader/SalesChecks.h"
#include "erp/store/OrderTables.h"
#include "erp/reader/SalesReadContext.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/Personenkonto.h"
#include "taxrules/ConfigDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "tests/support/StoreDocuments.h"
#include <gtest/gtest.h>

namespace {

// Companies 1 and 7 have no history keys; company 3 has key 4 and company 5 has keys 8 and 9.
// Company 3 holds DE and FR VAT ids, and company 5 holds AT plus an empty DE id. Zones 10 and 30
// are general (kFirma 0), zone 17 is company 7's own, and all three deliver to FR.
const char* kLookupRows = R"(
insert into tversion (cVersion) values ('1.6.32.0');
insert into tFirma (kFirma, cName, cLandISO, cAktiv) values (1, 'Alpha', 'DE', 'Y');
insert into tFirma (kFirma, cName, cLandISO, cAktiv) values (3, 'Gamma', 'AT', 'Y');
insert into tFirma (kFirma, cName, cLandISO, cAktiv) values (5, 'Epsilon', 'DE', 'Y');
insert into tFirma (kFirma, cName, cLandISO, cAktiv) values (7, 'Eta', 'DE', 'Y');
insert into tFirmaHistory (kFirmaHistory, kFirma) values (4, 3);
insert into tFirmaHistory (kFirmaHistory, kFirma) values (8, 5);
insert into tFirmaHistory (kFirmaHistory, kFirma) values (9, 5);
insert into tFirmaUStIdNr (kFirma, cLandISO, cUStId) values (1, 'DE', 'DE111111111');
insert into tFirmaUStIdNr (kFirma, cLandISO, cUStId) values (3, 'DE', 'DE333333333');
insert into tFirmaUStIdNr (kFirma, cLandISO, cUStId) values (3, 'FR', 'FR33333333333');
insert into tFirmaUStIdNr (kFirma, cLandISO, cUStId) values (5, 'AT', 'ATU55555555');
insert into tFirmaUStIdNr (kFirma, cLandISO, cUStId) values (5, 'DE', '');
insert into tsteuerzone (kSteuerzone, kFirma, cLandISO, cName) values (10, 0, 'DE', 'Deutschland allgemein');
insert into tsteuerzone (kSteuerzone, kFirma, cLandISO, cName) values (17, 7, 'DE', 'Deutschland Eta');
insert into tsteuerzone (kSteuerzone, kFirma, cLandISO, cName) values (30, 0, 'AT', 'Österreich');
insert into tSteuerzoneland (kSteuerzone, cISO) values (10, 'FR');
insert into tSteuerzoneland (kSteuerzone, cISO) values (17, 'FR');
insert into tSteuerzoneland (kSteuerzone, cISO) values (30, 'FR');
insert into tWarenLager (kWarenLager, cName, cPLZ, cOrt, cLand, cBundesland) values (2, 'Lager Wien', '1010', 'Wien', 'Österreich', 'Wien');
insert into tland (cISO, cName) values ('AT', 'Österreich');
)";

// m_context carries the lookups and settings that each case fills before SetContext hands it to
// the reader.
class ERPLookups : public TCOMJTLFixture
{
protected:
    ERPLookups() : TCOMJTLFixture(kLookupRows) {}

    TSalesReadContext m_context;
};

} // namespace

// Each case starts from the same state: no ERP debtor takeover, no payment priority, no
// translation, account type 0, default "70000" and an offset of 10000. Setup then changes only
// what the case needs.
TEST_F(ERPLookups, DebtorAccount)
{
    struct Case {
        const char* Name;
        std::function<void(TGloJTL&, TPersonenkonto&)> Setup;
        qint64 ErpDebtor;
        QString Payment;
        QString CustomerNo;
        qint64 Account;
        bool Transfer;
        qint16 Level;
        QString Issue;
    };
    // The texts CustomerNoFaultText must give for the two faults, with the customer number in
    // angle brackets.
    const QString alnum = "Die Kunden-Nr <K-4711> enthält nicht nur Zahlen.\n"
                          "Die Konvertierung in das DATEV Konto könnte fehlerhaft sein.";
    const QString empty = "Die Kunden-Nr ist nicht vorhanden.\nEin DATEV Konto kann daraus nicht ermittelt werden.";
    const Case cases[] = {
        {"ERP debtor number", [](TGloJTL& j, TPersonenkonto&) { j.DebiTakeOver = true; }, 10023, "7", "4711", 10023,
         true, 0, ""},
        {"payment table first", [](TGloJTL& j, TPersonenkonto&) { j.DebiTakeOver = true; j.PaymentToLedgerPrio = true; },
         10023, "7", "4711", 70007, false, 0, ""},
        {"payment without a row", [](TGloJTL& j, TPersonenkonto&) { j.DebiTakeOver = false; }, 10023, "8", "4711",
         4711 + 10000, true, 0, ""},
        {"customer number with letters", [](TGloJTL& j, TPersonenkonto&) { j.DebiTakeOver = false; }, 0, "",
         "K-4711", 14711, true, 1, alnum},
        {"empty customer number", [](TGloJTL&, TPersonenkonto&) {}, 0, "", "  ", 65000, false, 1, empty},
        {"ten digits", [](TGloJTL&, TPersonenkonto&) {}, 0, "", "1000000000", 65000, false, 0, ""},
        {"collective account", [](TGloJTL&, TPersonenkonto& d) { d.sub_ledger_account_type = 1; }, 0, "", "4711",
         70000, false, 0, ""},
        {"template", [](TGloJTL&, TPersonenkonto& d) {
             d.sub_ledger_account_type = 1;
             d.customer_account_default = "100%MAIL%";
         }, 0, "", "4711", 10002, false, 0, ""},
        {"translation table", [](TGloJTL&, TPersonenkonto& d) { d.translate_customer_no = true; }, 0, "", "XT-1",
         12345, false, 0, ""},
        {"other account type", [](TGloJTL&, TPersonenkonto& d) { d.sub_ledger_account_type = 2; }, 0, "", "4711",
         65000, false, 0, ""},
    };
    // Only payment "7" in EUR has an account of its own (70007). Payment "8" finds none and falls
    // through to the customer number: 4711 + 10000.
    m_context.LookupPaymentDebtor = [](const QString& id, const QString& currency) -> qint64 {
        return id == "7" && currency == "EUR" ? 70007 : 0;
    };
    // Only "XT-1" has a translation, to 12345.
    m_context.LookupPKTranslate = [](const QString& custNo, const QString&, qint64& account) {
        if (custNo != "XT-1")
            return false;
        account = 12345;
        return true;
    };
    m_context.Settings = Settings();
    m_reader.SetContext(m_context);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TGloJTL& jtl = Settings().JTL;
        TPersonenkonto& debtor = *m_local.DATEV().Debtor;
        jtl.DebiTakeOver = false;
        jtl.PaymentToLedgerPrio = false;
        debtor.translate_customer_no = false;
        debtor.sub_ledger_account_type = 0;
        debtor.customer_account_default = "70000";
        debtor.customer_account_plus = 10000;
        c.Setup(jtl, debtor);
        bool transfer = false;
        // fault and level start at non-neutral values, so the expected levels of 0 prove that
        // GetDebtorAccount overwrites them.
        TCustomerNoFault fault = TCustomerNoFault::NotDigitsOnly;
        TIssueLevel level = TIssueLevel::Further;
        const qint64 account = m_reader.GetDebtorAccount(c.ErpDebtor, c.Payment, 13, c.CustomerNo, "bernd@example.de",
                                                         "EUR", "Firma", transfer, fault, level);
        const QString issue = TSalesChecks::CustomerNoFaultText(fault, c.CustomerNo);
        EXPECT_EQ(account, c.Account);
        EXPECT_EQ(transfer, c.Transfer);
        EXPECT_EQ(int(level), c.Level);
        EXPECT_EQ(issue, c.Issue);
    }
}

// The letters are dropped: "K-4711" becomes "4711" and is written back to custNo. The account is
// 4711 + 10000 = 14711, and the reader raises a warning whose text still shows the original
// number.
TEST_F(ERPLookups, CustomerNumberWithLettersBecomesItsDigits)
{
    m_local.DATEV().Debtor->sub_ledger_account_type = 0;
    m_local.DATEV().Debtor->customer_account_plus = 10000;
    qint64 account = 0;
    QString custNo = "K-4711";
    TCustomerNoFault fault = TCustomerNoFault::None;
    TIssueLevel level = TIssueLevel::None;
    bool converted = false;
    EXPECT_TRUE(m_reader.GetPersonenkonto(account, custNo, fault, level, converted, 1, "", "", 65000));
    const QString issue = TSalesChecks::CustomerNoFaultText(fault, "K-4711");
    EXPECT_EQ(account, 14711);
    EXPECT_EQ(custNo, "4711");
    EXPECT_TRUE(converted);
    EXPECT_EQ(level, TIssueLevel::Warning);
    EXPECT_TRUE(issue.contains("<K-4711>"));
}

// Kind 0 is an invoice, 1 a credit note, 2 an order and 3 a purchase. Source1 and Source2 choose
// what fills Field1 and Field2; the prefixes "RE-", "GU-" and "AU-" go before the invoice, credit
// and order numbers.
TEST_F(ERPLookups, DocumentFields)
{
    struct Case {
        const char* Name;
        int Kind;
        int Source1;
        int Source2;
        QString CreditNo;
        QString InternetNo;
        QString Field1;
        QString Field2;
        bool Due;
    };
    // Document date 17 January plus the 14-day term gives 31 January, which DueDateText writes as
    // "310124".
    const QDateTime invoiceDate(QDate(2024, 1, 17), QTime(10, 0));
    const Case cases[] = {
        {"invoice, internet number missing", 0, 10, 9, "", "", "RE-2024-1", "310124", true},
        {"invoice, internet number", 0, 10, 0, "", "303-1", "303-1", "AU-77", false},
        {"invoice, customer number", 0, 2, 2, "", "", "K1", "K1", false},
        {"invoice, other source", 0, 13, 13, "", "", "RE-2024-1", "", false},
        {"credit note without number", 1, 0, 1, "", "", "AU-77", "RE-2024-1", false},
        {"credit note", 1, 5, 10, "17", "", "GU-17", "RE-2024-1", false},
        {"credit note, other source", 1, 13, 13, "17", "", "GU-17", "", false},
        {"order", 2, 0, 2, "", "", "AU-77", "K1", false},
        {"purchase", 3, 1, 9, "", "", "2024-1", "170124", false},
        {"purchase, internet number", 3, 13, 10, "", "303-1", "303-1", "303-1", false},
    };
    // The payment terms of the configuration database: payment key 12 is due after
    // the document's own term, with 2 % discount.
    QTemporaryDir configDir;
    TConfigDatabase config(configDir.path() + "/data/", "MarrowbyConfig.db", "Corrant");
    m_prompt->Script({"OK", "OK"});
    ASSERT_TRUE(config.InitModules());
    config.SetClient(1);
    const QString configPath = config.Path;
    config.Close();
    {
        // Writes a payment-terms row straight into the closed configuration file. The braces end
        // the QSqlDatabase handle before removeDatabase, which Qt needs so that the connection is
        // no longer in use when it is removed.
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lookups_cfg_raw"));
        raw.setDatabaseName(configPath);
        ASSERT_TRUE(raw.open());
        QSqlQuery q(raw);
        ASSERT_TRUE(q.exec("insert into PAYMENTTARGET (CLIENT, PID, PNAME, TYP, PAYMENTTARGET, DISCOUNT, TERMSOFPAYMENT) "
                           "values (1, 12, 'PayPal', 1, 30, 2, 'N14')"))
            << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("lookups_cfg_raw"));
    m_context.ConfigDatabase = &config;
    m_context.Settings = Settings();
    m_reader.SetContext(m_context);
    TGloJTL& jtl = Settings().JTL;
    jtl.Numbers.Prefix = {"RE-", "GU-", "AU-"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Kind == 0) {
            m_local.DATEV().Belegfeld1 = c.Source1;
            m_local.DATEV().Belegfeld2 = c.Source2;
        } else if (c.Kind == 3) {
            m_local.DATEV().EKBelegfeld1 = c.Source1;
            m_local.DATEV().EKBelegfeld2 = c.Source2;
        } else {
            jtl.Belegfeld1 = c.Source1;
            jtl.Belegfeld2 = c.Source2;
            // A credit note without its own number also takes its sources from the invoice fields.
            if (c.CreditNo.isEmpty() && c.Kind == 1) {
                m_local.DATEV().Belegfeld1 = c.Source1;
                m_local.DATEV().Belegfeld2 = c.Source2;
            }
        }
        const TDocumentFields fields = m_reader.BuildBelegfelder(
            {c.Kind, "2024-1", c.CreditNo, "77", "K1", c.InternetNo, "", invoiceDate, 14, "PayPal", "12"});
        const QString& f1 = fields.Field1;
        const QString& f2 = fields.Field2;
        const QDateTime& due = fields.DueDate;
        EXPECT_EQ(f1, c.Field1);
        EXPECT_EQ(f2, c.Field2);
        EXPECT_EQ(due.isValid(), c.Due);
        if (c.Due) {
            // Only the invoice that asks for the due date gets one, from payment key 12: 2 %
            // discount and terms "N14".
            EXPECT_EQ(due.date(), QDate(2024, 1, 31));
            EXPECT_EQ(fields.Discount, 2);
            EXPECT_EQ(fields.Terms, "N14");
        }
    }
    // Purchase documents without a date leave the due-date field empty.
    m_local.DATEV().EKBelegfeld2 = 9;
    // Source 9 on a purchase writes the document date ("170124" in the table above). Without a
    // date, the field stays empty.
    const QString f2 = m_reader.BuildBelegfelder({3, "1", "", "", "", "", "", QDateTime(), 0, "", ""}).Field2;
    EXPECT_EQ(f2, "");
}

TEST(ERPLookupTexts, DueDateTextAndEUTarget)
{
    // The date is written as day, month and two-digit year, and the time is ignored.
    EXPECT_EQ(TCOMJTL::DueDateText(QDateTime(QDate(2024, 1, 31), QTime(0, 0))), "310124");
    EXPECT_EQ(TCOMJTL::DueDateText(QDateTime(QDate(2005, 12, 1), QTime(8, 0))), "011205");
    EXPECT_EQ(TCOMJTL::DueDateText(QDateTime()), "");
    // An invalid date and 30 December 1899 both give an empty text.
    EXPECT_EQ(TCOMJTL::DueDateText(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), "");
    EXPECT_TRUE(TCOMJTL::IsEUTarget("EU"));
    EXPECT_TRUE(TCOMJTL::IsEUTarget("DE-EU"));
    EXPECT_FALSE(TCOMJTL::IsEUTarget("DRITTLAND"));
    // Only upper case counts: "DE-EU" is an EU target, "eu" is not.
    EXPECT_FALSE(TCOMJTL::IsEUTarget("eu"));
}

TEST_F(ERPLookups, OwnVATIDForACountry)
{
    struct Case {
        QString ISO;
        QString Filter;
        QString VatId;
        QString CompanyLine;
    };
    // A filter starting with N excludes companies. A single excluded key uses <>, and a list uses
    // not in. For FR with company 1 nothing is found, so the lookup runs again without the company
    // and finds company 3's FR id; the first record still shows the company condition. The quoted
    // ISO is bound as :iso and matches nothing, so "old" becomes empty.
    const Case cases[] = {
        {"DE", "3", "DE333333333", "and (kFirma in (3))"},
        {"DE", "N3,5", "DE111111111", "and (not (kFirma in (3,5)))"},
        {"DE", "N1", "DE333333333", "and (kFirma <> 1)"},
        {"FR", "1", "FR33333333333", "and (kFirma in (1))"}, // none for company 1: asked again without companies
        {"AT", "", "ATU55555555", ""},
        {"DE' or '1'='1", "", "", ""},
    };
    for (const Case& c : cases) {
        TScopedSQLRecorder recorder;
        QString vatId = "old";
        m_reader.GetVATIDfromISO(vatId, c.ISO, c.Filter);
        EXPECT_EQ(vatId, c.VatId) << c.Filter.toStdString();
        ASSERT_FALSE(recorder.Records().isEmpty());
        const QStringList lines = recorder.Records().first().Text.split('\n');
        EXPECT_EQ(lines.mid(0, 3), (QStringList{"SELECT cUStId FROM tFirmaUStIdNr (NOLOCK)", "where (cLandISO = :iso)",
                                                 "and (cUStId <> '')"}));
        EXPECT_EQ(lines.value(3), c.CompanyLine);
    }
    EXPECT_TRUE(m_prompt->Calls().isEmpty()) << "every statement is valid";
    // No lookup leaves a connection open.
    EXPECT_EQ(TSQLCont::OpenConnectionCount(), 0);
}

TEST_F(ERPLookups, TaxZoneOfTheCompanyWinsOverTheGeneralOne)
{
    // Company 7's own zone 17 wins over general zone 10 because rows are sorted by kFirma
    // descending. Company 1 has no zone of its own and gets 10.
    EXPECT_EQ(m_reader.GetSteuerzone(nullptr, "DE", "FR", "7"), 17);
    EXPECT_EQ(m_reader.GetSteuerzone(nullptr, "DE", "FR", "1"), 10);
    // With no ship-from country, the company's own country (AT) is used, which leads to zone 30.
    EXPECT_EQ(m_reader.GetSteuerzone(nullptr, "", "FR", "3"), 30) << "ship-from country of the company";
    EXPECT_EQ(m_reader.GetSteuerzone(nullptr, "DE", "IT", "7"), -1);
    // No zone delivers to IT, and an empty or malformed company filter also gives -1.
    EXPECT_EQ(m_reader.GetSteuerzone(nullptr, "DE", "FR", ""), -1);
    EXPECT_EQ(m_reader.GetSteuerzone(nullptr, "DE", "FR", "7) or (1=1"), -1);
    TSQLCont cont(m_db.Param(), "QueryBelegMitte1", true, true);
    TScopedSQLRecorder recorder;
    EXPECT_EQ(m_reader.GetSteuerzone(&cont, "DE", "FR", "7"), 17);
    // A container passed in is renamed and reused for the lookup.
    EXPECT_EQ(cont.Label(), "nichtGetSteuerzone");
    EXPECT_EQ(recorder.Records().first().Text.split('\n'),
              (QStringList{"select st.kSteuerzone from tsteuerzone as st (NOLOCK)",
                           "join tSteuerzoneland as stl (NOLOCK) on (stl.kSteuerzone = st.kSteuerzone)",
                           "where (st.cLandISO = :shipfrom)", "and (stl.cISO = :shipto)", "and (st.kFirma in (0,7))",
                           "order by st.kFirma desc"}));
    // Before version 1.0.0.1 the zone comes from the countries of the zones.
    m_info.VersionKey = "00-0009-9960-0000";
    recorder.Clear();
    m_reader.GetSteuerzone(&cont, "DE", "FR", "7");
    EXPECT_EQ(recorder.Records().first().Text.split('\n'),
              (QStringList{"select st.kSteuerzone from tSteuerzoneland as st (NOLOCK)", "where (st.cISO = :shipto)",
                           "and (st.kSteuerzone in (select TOP 1 kSteuerzone from tsteuerzone (NOLOCK) where kFirma in (0,7)))",
                           "order by st.kSteuerzone desc"}));
    cont.Disconnect();
}

// Four calls send only two statements, one for each warehouse key. The miss for key 99 is
// remembered as well, and its empty name is returned the second time.
TEST_F(ERPLookups, WarehouseIsReadOncePerReader)
{
    TSQLCont cont(m_db.Param(), "QueryBelegMitte1", true, true);
    TScopedSQLRecorder recorder;
    QString name, iso, plz;
    m_reader.GetStorageData(cont, 2, name, iso, plz);
    EXPECT_EQ(name, "Lager Wien");
    // The warehouse stores the country name "Österreich", and tland turns it into the ISO code AT.
    EXPECT_EQ(iso, "AT");
    EXPECT_EQ(plz, "1010");
    m_reader.GetStorageData(cont, 2, name, iso, plz);
    EXPECT_EQ(name, "Lager Wien");
    m_reader.GetStorageData(cont, 99, name, iso, plz);
    m_reader.GetStorageData(cont, 99, name, iso, plz);
    EXPECT_EQ(name, "");
    EXPECT_EQ(recorder.Records().size(), 2);
    EXPECT_EQ(m_reader.WarenlagerCount, 2);
    cont.Disconnect();
}

TEST_F(ERPLookups, CompanyFilterNeverFailsOpen)
{
    struct Case {
        QString Filter;
        bool NoHistory;
        QString Version;
        QString Expected;
    };
    const QString v16 = "01-0006-0032-0000";
    const QString v15 = "01-0005-0010-0000";
    // On version 1.6, company keys are turned into history keys (3 to 4, 5 to 8 and 9). Company 1
    // has none: including it alone gives "1 = 0", which reads nothing, while excluding it alone
    // gives no condition. "abc" also reads nothing. With NoHistory, or on version 1.5, company
    // keys are used as they are, and the entry "5x" is dropped.
    const Case cases[] = {
        {"", false, v16, ""},
        {"N5", false, v16, "and not (col in (8,9))"},
        {"3,5", false, v16, "and (col in (4,8,9))"},
        {"5", false, v16, "and (col in (8,9))"},
        {"N3,5", false, v16, "and not (col in (4,8,9))"},
        // Company 1 has no history keys: it has no documents.
        {"1", false, v16, "and (1 = 0)"},
        {"1,5", false, v16, "and (col in (8,9))"},
        {"N1", false, v16, ""},
        {"N1,5", false, v16, "and not (col in (8,9))"},
        {"abc", false, v16, "and (1 = 0)"},
        {" 3 , 5x ,7", true, v16, "and (col in (3,7))"},
        {"3,5", true, v16, "and (col in (3,5))"},
        {"N3,5", false, v15, "and not (col in (3,5))"},
    };
    for (const Case& c : cases) {
        m_info.CompanyFilter = c.Filter;
        m_info.VersionKey = c.Version;
        QString filter = "old";
        m_reader.BuildInFilter(filter, "and ", "col", c.NoHistory, true);
        EXPECT_EQ(filter, c.Expected) << c.Filter.toStdString();
    }
    m_info.CompanyFilter = "3";
    // Exporting all clients drops the company filter entirely.
    Settings().JTL.ExportAllOrdersAllClients = true;
    QString filter = "old";
    m_reader.BuildInFilter(filter, "and ", "col", false, true);
    EXPECT_EQ(filter, "");
    QString keys;
    m_reader.GetFirmaHistory(keys, "5");
    EXPECT_EQ(keys, "8,9");
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
}

TEST_F(ERPLookups, CompanyFilterWithoutAnswerReadsNothing)
{
    // The history cannot be read over wrong parameters, so even an excluding filter becomes "1 =
    // 0" and reads nothing. The one failure message is answered "OK".
    Settings().JTL.SQLServer = TStandIn::WrongParam();
    m_info.CompanyFilter = "N5";
    m_prompt->Script({"OK"});
    QString filter;
    m_reader.BuildInFilter(filter, "and ", "col", false, true);
    EXPECT_EQ(filter, "and (1 = 0)");
}

TEST(ERPIssueText, AddsAWarningToTheCurrentDocument)
{
    TOrderTables store;
    store.PrepareTables(true);
    WriteTestDocument(
        store, TTestDocument{{{THeadField::OID, "1"}, {THeadField::IssueLevel, 0}, {THeadField::IssueText, ""}}});
    TJTLWawiInfo info;
    TCOMJTL reader(TSalesReadSettings(), &info);
    TSalesReadContext context;
    context.Store = &store;
    reader.SetContext(context);
    // The repeated text is stored once, texts are joined with "\r", and the level rises from 0 to
    // 1.
    reader.AddIssueText("Position ohne Steuersatz");
    reader.AddIssueText("Position ohne Steuersatz");
    reader.AddIssueText("Lager unbekannt");
    QSqlRecord row = store.CurrentOrder();
    EXPECT_EQ(row.value("FehlerText").toString(), "Position ohne Steuersatz\rLager unbekannt");
    EXPECT_EQ(row.value("FehlerTyp").toInt(), 1);
    // The text is added to the document written last. Its existing text is kept in front, and its
    // level 2 stays.
    WriteTestDocument(
        store, TTestDocument{{{THeadField::OID, "2"}, {THeadField::IssueLevel, 2}, {THeadField::IssueText, "Fehler"}}});
    reader.AddIssueText("Lager unbekannt");
    row = store.CurrentOrder();
    EXPECT_EQ(row.value("FehlerText").toString(), "Fehler\rLager unbekannt");
    EXPECT_EQ(row.value("FehlerTyp").toInt(), 2) << "the level never falls";
}
