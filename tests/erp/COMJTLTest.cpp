/*
 * Tests TCOMJTL, the reader that works out an ERP database's version, its table names for that
 * version, and a summary of the company the database belongs to. Static tests check the version
 * text parser and the table name map without a database. The fixture tests load kProbeSchema into
 * a TStandIn database, fix the clock, and route messages to a recorded prompt so each test can
 * count them. They then call CheckConnection or ReadWawiInfo and check the filled TJTLWawiInfo,
 * the prompts and the logged SQL. The last test checks the number rules of TCSearchOrderData.
 */
#include "tests/support/ReadSettings.h"
#include "tests/support/StandIn.h"

#include "erp/reader/CSearchOrderData.h"
#include "erp/reader/COMJTL.h"
#include "base/AppEnv.h"
#include "settings/GloJTL.h"
#include "base/ui/Prompt.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

// A current ERP: three active companies, an inactive one with the most invoices.
const char* kProbeSchema = R"(
create table tversion (cVersion TEXT COLLATE NOCASE);
insert into tversion values ('1.6.32');
create table tFirma (kFirma INTEGER, cName TEXT COLLATE NOCASE, cWWW TEXT COLLATE NOCASE, cEMail TEXT COLLATE NOCASE,
  cSTrasse TEXT COLLATE NOCASE, cLandISO TEXT COLLATE NOCASE, cUSTID TEXT COLLATE NOCASE, cPLZ TEXT COLLATE NOCASE,
  cOrt TEXT COLLATE NOCASE, cAktiv TEXT COLLATE NOCASE);
insert into tFirma values (1, 'Alpha GmbH', 'alpha.de', 'info@alpha.de', 'Am Markt 1', 'DE', '', '10115', 'Berlin', 'Y');
insert into tFirma values (2, 'Beta AG', 'beta.de', 'info@beta.de', 'Hauptstr. 2', 'DE', '', '20095', 'Hamburg', 'N');
insert into tFirma values (3, ' Gamma Handel GmbH ', ' www.gamma.de ', 'shop@gamma.de', 'Industriestr. 3', 'DE', '', '80331', 'München', 'Y');
insert into tFirma values (4, 'Delta KG', '', '', '', 'AT', '', '', '', 'Y');
create table ebay_user (kFirma INTEGER, Name TEXT COLLATE NOCASE);
insert into ebay_user values (3, 'gamma-shop');
create table tFirmaUStIdNr (kFirma INTEGER, cLandISO TEXT COLLATE NOCASE, cUStId TEXT COLLATE NOCASE);
insert into tFirmaUStIdNr values (3, 'AT', 'ATU11111111');
insert into tFirmaUStIdNr values (3, 'DE', 'DE 123 456 789');
insert into tFirmaUStIdNr values (3, 'FR', 'FR00123456789');
create table tFirmaHistory (kFirmaHistory INTEGER, kFirma INTEGER);
insert into tFirmaHistory values (11, 1);
insert into tFirmaHistory values (12, 2);
insert into tFirmaHistory values (13, 3);
create table "Rechnung.tRechnung" (kRechnung INTEGER, kFirmaHistory INTEGER, dErstellt TIMESTAMP);
insert into "Rechnung.tRechnung" values (1, 11, '2024-12-01 10:00:00.000');
insert into "Rechnung.tRechnung" values (2, 11, '2024-12-02 10:00:00.000');
insert into "Rechnung.tRechnung" values (3, 12, '2024-12-03 10:00:00.000');
insert into "Rechnung.tRechnung" values (4, 12, '2024-12-03 10:00:00.000');
insert into "Rechnung.tRechnung" values (5, 12, '2024-12-03 10:00:00.000');
insert into "Rechnung.tRechnung" values (6, 12, '2024-12-03 10:00:00.000');
insert into "Rechnung.tRechnung" values (7, 12, '2024-12-03 10:00:00.000');
insert into "Rechnung.tRechnung" values (8, 13, '2024-12-04 10:00:00.000');
insert into "Rechnung.tRechnung" values (9, 13, '2024-12-05 10:00:00.000');
insert into "Rechnung.tRechnung" values (10, 13, '2024-12-06 10:00:00.000');
create view "DEPRECATED.vRechnung" as select r.kRechnung, fh.kFirma, r.dErstellt, NULL as tBestellung_kBestellung
  from "Rechnung.tRechnung" r join tFirmaHistory fh on fh.kFirmaHistory = r.kFirmaHistory;
create table tEingangsRechnung (kEingangsRechnung INTEGER);
create table vopRechnung (kRechnung INTEGER);
create table POS_KassenBuch (dDatum TIMESTAMP);
insert into POS_KassenBuch values ('2024-11-01 00:00:00.000');
insert into POS_KassenBuch values ('2024-10-20 08:00:00.000');
create table tWaehrung (cEAMapping TEXT COLLATE NOCASE, cName TEXT COLLATE NOCASE, nStandard INTEGER);
insert into tWaehrung values ('CHF', 'Franken', 0);
)";

// Adds count cash book rows with midnight-free timestamps in November of the schema year, so every
// added row falls after the probe's cut-off and counts toward the cash book threshold.
void AddCashBookEntries(TStandIn& db, int count)
{
    QString script;
    // The day is 1 + i % 28, zero-padded to two digits: i = 0 gives "01", i = 27 gives "28", and i
    // = 28 wraps back to "01", so any count stays on valid days.
    for (int i = 0; i < count; ++i)
        script += QStringLiteral("insert into POS_KassenBuch values ('2024-11-%1 12:00:00.000');\n").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
    // All rows go in as one script, so a single Exec call adds them.
    db.Exec(script);
}

// Fixture for tests that need a database: each test gets a fresh schema, a captured log and a
// recorded prompt.
class COMJTLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The cash book cut-off is derived from the current date, so the clock is pinned to
        // mid-January; that puts the cut-off at the first of November of the year before, matching
        // the schema rows.
        TAppEnv::SetNow(QDateTime(QDate(2025, 1, 15), QTime(10, 0)));
        m_db.Exec(QString::fromUtf8(kProbeSchema));
    }
    // The order matters: shared connections are freed before the clock is reset, so no connection
    // or fixed time leaks into the next test.
    void TearDown() override
    {
        FreeSharedConnections();
        TAppEnv::Reset();
    }

    // Database the readers connect to through m_db.Param().
    TStandIn m_db;
    // Collects log text so tests can look for logged errors.
    TScopedLog m_log;
    // Records each message sent through AskByPrompt, so tests count calls and read their caption
    // and text instead of a dialog appearing.
    TScopedScriptedPrompt m_prompt;
};

// Statements are built with one clause per line, so splitting on newlines lets a test compare them
// clause by clause.
QStringList Lines(const TSQLStatementRecord& r)
{
    return r.Text.split('\n');
}

} // namespace

// SplitVersion pads the first part to two digits and the rest to four for the key, and to three
// for the display text. A wider part stays as it is, so 9960 stays 9960 in the display. A part
// that is not a number, like 32a, becomes zero. Text with fewer than three parts gives an empty
// key and is shown unchanged.
TEST(COMJTLVersion, VersionKeyAndDisplayText)
{
    struct Case {
        QString Text;
        QString Key;
        QString Display;
    };
    const Case cases[] = {
        {"1.6.32", "01-0006-0032-0000", "01.006.032.000"},
        {"1.5.10.3", "01-0005-0010-0003", "01.005.010.003"},
        {"0.9.9960", "00-0009-9960-0000", "00.009.9960.000"},
        {"1.32a.5", "01-0000-0005-0000", "01.000.005.000"},
        {"1", "", "1"},
        {"1.6", "", "1.6"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        QString display;
        QString key;
        // The display and key outputs are written by reference.
        TCOMJTL::SplitVersion(c.Text, display, key);
        EXPECT_EQ(key, c.Key) << c.Text.toStdString();
        EXPECT_EQ(display, c.Display) << c.Text.toStdString();
    }
}

// ERPTableName chooses a table name by comparing the version key with fixed gate keys. Each part
// has a fixed width, so keys order correctly as text. An empty key gives the oldest names.
TEST(COMJTLVersion, TableMapFollowsTheVersionKey)
{
    struct Case {
        QString Key;
        TERPTable Table;
        QString Name;
    };
    const QString current = "01-0006-0032-0000";
    // Each gate is tested on both sides. For example, RechnungAlt switches to the view at
    // 01-0006-0000-0000, and 01-0005-0099-0000 still gets tRechnung.
    const Case cases[] = {
        {current, TERPTable::Auftrag, "Verkauf.tAuftrag"},
        {current, TERPTable::Artikel, "tArtikel"},
        {current, TERPTable::BestandWareneingangGebucht, "Bellwyn_BestandWareneinganggebucht"},
        {current, TERPTable::BestellPos, "DEPRECATED.vBestellpos"},
        {current, TERPTable::Bestellung, "DEPRECATED.vBestellung"},
        {current, TERPTable::BestellungAttribute, "DEPRECATED.vBestellungAttribute"},
        {current, TERPTable::BestellungEckdaten, "DEPRECATED.vBestellungEckdaten"},
        {current, TERPTable::EingangsRechnungExport, "Bellwyn_EingangsRechnungExport"},
        {current, TERPTable::EingangsRechnungZahlung, "tEingangsrechnungZahlung_DEPRECATED"},
        {current, TERPTable::RechnungAlt, "DEPRECATED.vRechnung"},
        {current, TERPTable::Rechnung, "Rechnung.tRechnung"},
        {current, TERPTable::Steuersatz, "tSteuersatz"},
        {current, TERPTable::AmazonVCSZuordnung, "Amazon.tAmazonbestellpositionVCSZuordnung"},
        {current, TERPTable::PosKassenbuch, "POS_KassenBuch"},
        // No version read: the oldest names.
        {"", TERPTable::Artikel, "tartikel"},
        {"", TERPTable::BestellPos, "tbestellpos"},
        {"", TERPTable::Bestellung, "tbestellung"},
        {"", TERPTable::BestellungAttribute, "tBestellungAttribute"},
        {"", TERPTable::BestellungEckdaten, "tBestellungEckDaten"},
        {"", TERPTable::EingangsRechnungZahlung, "tEingangsrechnungZahlung"},
        {"", TERPTable::RechnungAlt, "tRechnung"},
        {"", TERPTable::Steuersatz, "tsteuersatz"},
        // At and below the gates.
        {"01-0006-0000-0000", TERPTable::RechnungAlt, "DEPRECATED.vRechnung"},
        {"01-0005-0099-0000", TERPTable::RechnungAlt, "tRechnung"},
        {"01-0005-0099-0000", TERPTable::Bestellung, "tBestellung"},
        {"00-0009-9999-0000", TERPTable::Bestellung, "tbestellung"},
        {"00-0009-9999-0000", TERPTable::Artikel, "tartikel"},
        {"01-0000-0000-0000", TERPTable::Artikel, "tArtikel"},
        {"01-0005-0010-0000", TERPTable::EingangsRechnungZahlung, "tEingangsrechnungZahlung_DEPRECATED"},
        {"01-0005-0009-0000", TERPTable::EingangsRechnungZahlung, "tEingangsrechnungZahlung"},
        {"00-0009-9960-0000", TERPTable::Steuersatz, "tSteuersatz"},
        {"00-0009-9959-0000", TERPTable::Steuersatz, "tsteuersatz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TCOMJTL::ERPTableName(c.Table, c.Key), c.Name) << c.Key.toStdString() << " / " << int(c.Table);

    // The reader keeps a pointer to this record, not a copy of the key, so a later change to
    // info.VersionKey changes what the reader returns.
    TJTLWawiInfo info;
    info.VersionKey = current;
    TCOMJTL reader(TSalesReadSettings(), &info);
    // ERPTableAlias adds "as" and the alias only when an alias is given, and always ends with the
    // NOLOCK hint.
    EXPECT_EQ(reader.ERPTableAlias(TERPTable::EbayUser, "eu"), "ebay_user as eu (NOLOCK)");
    EXPECT_EQ(reader.ERPTableAlias(TERPTable::Firma, "fi"), "tFirma as fi (NOLOCK)");
    EXPECT_EQ(reader.ERPTableAlias(TERPTable::Steuersatz, ""), "tSteuersatz (NOLOCK)");
    // 01-0006-0032-0000 is at least 01-0006-0000-0000, but it is below 01-0006-0033-0000.
    EXPECT_TRUE(reader.VersionAtLeast("01-0006-0000-0000"));
    EXPECT_FALSE(reader.VersionAtLeast("01-0006-0033-0000"));
    // The map reads the record at every call.
    info.VersionKey.clear();
    EXPECT_EQ(reader.ERPTableAlias(TERPTable::Steuersatz, ""), "tsteuersatz (NOLOCK)");
    // An empty key is below even the lowest possible key, so an unread version counts as older
    // than any gate.
    EXPECT_FALSE(reader.VersionAtLeast("00-0000-0000-0000"));
}

// A table the map forgets would fall to the default row and read or drop the wrong
// table: in each generation every table has a name of its own.
TEST(COMJTLVersion, EveryTableHasANameOfItsOwnInEachGeneration)
{
    // The three keys cover the oldest names, a middle generation, and the current one.
    for (const QString key : {"", "01-0005-0040-0000", "01-0006-0032-0000"}) {
        QHash<QString, int> seen;
        for (int i = 0; i < kERPTableCount; ++i) {
            // Names are lowercased before the check, so two names that differ only in letter case
            // count as the same table. The loop assumes the table values run from 0 to
            // kERPTableCount - 1.
            const QString name = TCOMJTL::ERPTableName(TERPTable(i), key).toLower();
            EXPECT_FALSE(name.isEmpty()) << key.toStdString() << " / " << i;
            EXPECT_FALSE(seen.contains(name))
                << key.toStdString() << ": " << name.toStdString() << " for " << i << " and " << seen.value(name);
            seen.insert(name, i);
        }
    }
}

// A TSQLCont created with the shared flag registers a process-wide connection, and destroying a
// reader, even one that never connected, releases it.
TEST(COMJTLVersion, FreeingAnyReaderReleasesTheSharedConnection)
{
    TSQLCont shared(TStandIn::WrongParam(), "Global", true);
    EXPECT_TRUE(TSQLCont::HasSharedConnection());
    {
        // A reader built without an info record still has a SearchOrderData object, and its
        // customer number starts empty.
        TCOMJTL reader{TSalesReadSettings()};
        EXPECT_EQ(reader.SearchOrderData->CUSTNO(), "");
    }
    EXPECT_FALSE(TSQLCont::HasSharedConnection());
}

TEST_F(COMJTLTest, CheckConnectionReturnsTheServerVersion)
{
    // CheckConnection takes its server from the reader settings, so the test points JTL.SQLServer
    // at the fixture database.
    TReadSettings local;
    local->JTL.SQLServer = m_db.Param();
    TCOMJTL reader(local);
    // Without Tell set, errors would not reach the recorded prompt.
    reader.Tell = &AskByPrompt;
    QString server;
    reader.CheckConnection(server);
    EXPECT_FALSE(reader.ConnectionError);
    // The server version text is written to the out parameter; this database reports a version
    // starting with "3.".
    EXPECT_TRUE(server.startsWith("3.")) << server.toStdString();
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
    // CheckConnection closes its connection before returning, so no connection stays open.
    EXPECT_EQ(TSQLCont::OpenConnectionCount(), 0) << "the check disconnects";
}

TEST_F(COMJTLTest, WrongDataSourceSetsTheConnectionError)
{
    TReadSettings local;
    // A data source name that cannot be found makes the connection fail.
    local->JTL.SQLServer = TStandIn::WrongParam();
    TCOMJTL reader(local);
    reader.Tell = &AskByPrompt;
    QString server;
    reader.CheckConnection(server);
    EXPECT_TRUE(reader.ConnectionError);
    // When the connection fails, the reader writes a fixed "unknown server type" text to server,
    // shows one prompt, and logs the ODBC error.
    EXPECT_EQ(server, "unbekannter Servertyp");
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    EXPECT_TRUE(m_prompt->Calls()[0].Text.startsWith("Es konnte keinen Verbindung zur Datenbank aufgebaut werden."));
    EXPECT_TRUE(m_log.Text().contains("CheckConnection - EODBCError: ")) << m_log.Text().toStdString();
    EXPECT_TRUE(m_log.Text().contains("Data source name not found"));

    // The probe: one message with the masked connection error, nothing read.
    m_prompt->Clear();
    // Prefilled values show what ReadWawiInfo clears before it connects and what it leaves alone.
    TJTLWawiInfo info;
    info.VersionKey = "01-0006-0032-0000";
    info.CompanyName = "vorher";
    // The probe fails on connecting and runs no statement. It shows a single message with the
    // caption Einstellungen, asking the user to correct the MS-SQL access data with the ODBC error
    // in brackets.
    EXPECT_FALSE(reader.ReadWawiInfo(info));
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    const QString text = m_prompt->Calls()[0].Text;
    EXPECT_EQ(m_prompt->Calls()[0].Caption, "Einstellungen");
    EXPECT_TRUE(text.startsWith("Bitte korrigieren Sie Ihre MS-SQL Zugangsdaten.\n(EODBCError: ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(")"));
    // VersionKey is cleared before the connection attempt, but CompanyName is only written after a
    // successful read, so it keeps its old value.
    EXPECT_EQ(info.VersionKey, "");
    EXPECT_EQ(info.CompanyName, "vorher");
    EXPECT_FALSE(m_log.Text().contains("Geheim42"));

    // Reading the version on a dead connection leaves both outputs empty and marks the error.
    m_prompt->Clear();
    // A fresh reader, so its ConnectionError starts unset and the flag below comes from
    // GetERPVersion alone.
    TCOMJTL other(local);
    other.Tell = &AskByPrompt;
    // This container uses the unreachable data source and reports through AskByPrompt, so its
    // failure shows up as one prompt call.
    TSQLCont cont(TStandIn::WrongParam(), "GetArtAttributs", false, true);
    cont.SetMessageWindow(&AskByPrompt);
    QString versionText = "alt";
    QString versionKey = "alt";
    // Both outputs are cleared before the read, so a failed read never leaves the old "alt" values
    // behind.
    other.GetERPVersion(versionText, cont, versionKey);
    EXPECT_TRUE(other.ConnectionError);
    EXPECT_EQ(versionText, "");
    EXPECT_EQ(versionKey, "");
    EXPECT_EQ(m_prompt->Calls().size(), 1);
}

TEST_F(COMJTLTest, ProbeFillsTheFacts)
{
    // Exactly twenty rows after the cut-off, the smallest count that marks the cash book as
    // present.
    AddCashBookEntries(m_db, 20);
    TJTLWawiInfo info;
    // A filter value set in advance, to show that the probe does not overwrite it.
    info.CompanyFilter = "N2";
    TCOMJTL reader(TSalesReadSettings(), &info);
    reader.Tell = &AskByPrompt;
    // SetConnectionParams overrides the settings' server, so this reader reaches the fixture
    // database even with default sales settings.
    reader.SetConnectionParams(m_db.Param());
    // Records every statement the reader runs, with its label and text, from here until it goes
    // out of scope.
    TScopedSQLRecorder recorder;
    ASSERT_TRUE(reader.ReadWawiInfo(info));
    EXPECT_TRUE(m_prompt->Calls().isEmpty());

    EXPECT_EQ(info.VersionKey, "01-0006-0032-0000");
    EXPECT_EQ(info.VersionText, "01.006.032.000");
    EXPECT_TRUE(info.HasPurchaseInvoices);
    EXPECT_TRUE(info.HasVopRechnung);
    EXPECT_TRUE(info.HasPOSCashBook);
    // The inactive company with five invoices is passed over.
    EXPECT_EQ(info.CompanyKey, 3);
    // Names and web addresses are trimmed of surrounding spaces.
    EXPECT_EQ(info.CompanyName, "Gamma Handel GmbH");
    EXPECT_EQ(info.CompanyWWW, "www.gamma.de");
    EXPECT_EQ(info.EBayAccount, "gamma-shop");
    // Of its three VAT identification numbers, the one of its own country.
    EXPECT_EQ(info.CompanyVATID, "DE123456789");
    EXPECT_EQ(info.CountryISO, "DE");
    EXPECT_EQ(info.PostCode, "80331");
    EXPECT_EQ(info.City, QString::fromUtf8("München"));
    EXPECT_EQ(info.Street, "Industriestr. 3");
    EXPECT_EQ(info.EMail, "shop@gamma.de");
    // Only a row with nStandard = 1 counts as the default; the CHF row has 0, so the reader falls
    // back to EUR.
    EXPECT_EQ(info.DefaultCurrency, "EUR") << "no currency marked as default";
    EXPECT_EQ(info.CompanyFilter, "N2") << "the probe leaves the company filter alone";

    // The statements, line by line.
    const QVector<TSQLStatementRecord>& r = recorder.Records();
    // There are seven statements in a fixed order: the version, the company, three table existence
    // checks, the cash book count, and the default currency.
    ASSERT_EQ(r.size(), 7);
    for (const TSQLStatementRecord& s : r)
        EXPECT_EQ(s.Label, "ReadWawiInfo");
    EXPECT_EQ(Lines(r[0]), QStringList{"select cVersion from tversion (NOLOCK)"});
    // Joining the VAT table gives one row per company and VAT number, each keeping that company's
    // invoice count. Rows are ordered by count, then company key, then own-country VAT first, so
    // the first row is the busiest active company with its own-country number.
    EXPECT_EQ(Lines(r[1]),
              (QStringList{"select fi.kFirma, fi.cName, fi.cWWW, fi.cEMail, fi.cSTrasse, fi.cLandISO, tVat.cUStId as vatid, "
                           "fi.cPLZ, fi.cOrt, eu.Name, COUNT(re.kRechnung) as anzahl from tFirma as fi (NOLOCK)",
                           "left join ebay_user as eu (NOLOCK) on (eu.kFirma = fi.kFirma)",
                           "left join tFirmaUStIdNr as tVat (NOLOCK) on (tVat.kFirma = fi.kFirma)",
                           "left join DEPRECATED.vRechnung as re (NOLOCK) on (re.kFirma = fi.kFirma)",
                           "where (fi.cAktiv = 'Y')",
                           "group by fi.kFirma, fi.cName, fi.cWWW, fi.cEMail, fi.cSTrasse, fi.cLandISO, tVat.cUStId, fi.cPLZ, "
                           "fi.cOrt, eu.Name",
                           "order by COUNT(re.kRechnung) desc, fi.kFirma, MIN(CASE WHEN tVat.cLandISO = fi.cLandISO THEN 0 "
                           "ELSE 1 END), tVat.cUStId"}));
    // Each optional table is looked up by name in Information_Schema.Tables, and its flag is set
    // only when the count is exactly one.
    const char* tables[] = {"tEingangsRechnung", "vopRechnung", "POS_KassenBuch"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Lines(r[2 + i]), (QStringList{"SELECT count(*) as anzahl FROM Information_Schema.Tables",
                                                QString("where (Table_Name = '%1')").arg(tables[i])}));
    // The comparison is strictly greater than the cut-off, so a row at midnight on the cut-off day
    // does not count.
    EXPECT_EQ(Lines(r[5]), (QStringList{"select COUNT( * ) as anzahl from POS_KassenBuch as kb (NOLOCK)",
                                        "where (kb.dDatum > '20241101')"}));
    // The currency is read by mapping code and name, limited to the default row.
    EXPECT_EQ(Lines(r[6]), (QStringList{"select cu.cEAMapping, cu.cName from tWaehrung as cu (NOLOCK)",
                                        "where (cu.nStandard = 1)"}));
}

// Each ReadWawiInfo call re-reads the table, so one more row, added after the first probe, moves
// the count from 19 to 20 and flips the flag on the same reader.
TEST_F(COMJTLTest, CashBookNeedsTwentyEntriesAfterTheCutOff)
{
    // 19 entries after 1 November 2024; one at its midnight and one before do not count.
    AddCashBookEntries(m_db, 19);
    TJTLWawiInfo info;
    TCOMJTL reader(TSalesReadSettings(), &info);
    reader.Tell = &AskByPrompt;
    reader.SetConnectionParams(m_db.Param());
    ASSERT_TRUE(reader.ReadWawiInfo(info));
    EXPECT_FALSE(info.HasPOSCashBook);

    AddCashBookEntries(m_db, 1);
    ASSERT_TRUE(reader.ReadWawiInfo(info));
    EXPECT_TRUE(info.HasPOSCashBook);
}

// The cut-off is the first day of the month two months before the current one. January and
// February cross back into the previous year, and the day of the month does not matter.
TEST_F(COMJTLTest, CashBookCutOffIsTheFirstOfTheMonthTwoMonthsBack)
{
    struct Case {
        QDate Today;
        QString Literal;
    };
    const Case cases[] = {
        {QDate(2025, 1, 31), "20241101"},
        {QDate(2025, 2, 1), "20241201"},
        {QDate(2025, 3, 15), "20250101"},
        {QDate(2024, 12, 31), "20241001"},
    };
    for (const Case& c : cases) {
        // Each case sets its own clock; TearDown resets it after the loop.
        TAppEnv::SetNow(QDateTime(c.Today, QTime(12, 0)));
        TJTLWawiInfo info;
        TCOMJTL reader(TSalesReadSettings(), &info);
        reader.Tell = &AskByPrompt;
        reader.SetConnectionParams(m_db.Param());
        TScopedSQLRecorder recorder;
        ASSERT_TRUE(reader.ReadWawiInfo(info));
        ASSERT_EQ(recorder.Records().size(), 7);
        // Only the WHERE clause of the sixth statement, the cash book count, depends on the date.
        EXPECT_EQ(Lines(recorder.Records()[5]).value(1), "where (kb.dDatum > '" + c.Literal + "')")
            << c.Today.toString().toStdString();
    }
}

TEST_F(COMJTLTest, DefaultCurrency)
{
    struct Case {
        const char* Rows;
        QString Expected;
    };
    // The mapping code is preferred; an empty code falls back to the name; the euro sign maps to
    // EUR; and when both are NULL the result is EUR.
    const Case cases[] = {
        {"insert into tWaehrung values ('EUR', 'Euro', 1)", "EUR"},
        {"insert into tWaehrung values ('', 'CHF', 1)", "CHF"},
        {"insert into tWaehrung values ('€', 'Euro', 1)", "EUR"},
        {"insert into tWaehrung values (NULL, NULL, 1)", "EUR"},
    };
    for (const Case& c : cases) {
        // Existing default rows are deleted first, so each case has exactly one row with nStandard
        // = 1.
        m_db.Exec("delete from tWaehrung where nStandard = 1;\n" + QString::fromUtf8(c.Rows));
        TJTLWawiInfo info;
        TCOMJTL reader(TSalesReadSettings(), &info);
        reader.Tell = &AskByPrompt;
        reader.SetConnectionParams(m_db.Param());
        ASSERT_TRUE(reader.ReadWawiInfo(info));
        EXPECT_EQ(info.DefaultCurrency, c.Expected) << c.Rows;
    }
}

TEST_F(COMJTLTest, OptionalTablesMustBeListedOnce)
{
    // With tEingangsRechnung gone it has no match, and vopRechnung now exists under two schemas,
    // so it has two matches; neither count is exactly one.
    m_db.Exec("drop table tEingangsRechnung;\ncreate table \"Verkauf.vopRechnung\" (kRechnung INTEGER)");
    TJTLWawiInfo info;
    TCOMJTL reader(TSalesReadSettings(), &info);
    reader.Tell = &AskByPrompt;
    reader.SetConnectionParams(m_db.Param());
    ASSERT_TRUE(reader.ReadWawiInfo(info));
    EXPECT_FALSE(info.HasPurchaseInvoices);
    EXPECT_FALSE(info.HasVopRechnung) << "vopRechnung in two schemas";
}

TEST_F(COMJTLTest, OlderErpTakesTheVATIdOfTheCompanyTable)
{
    TStandIn old;
    // An older schema: no cLandISO column, no per-country VAT table, invoices linked to the
    // company directly, and no cash book table.
    old.Exec(R"(
create table tversion (cVersion TEXT COLLATE NOCASE);
insert into tversion values ('0.9.9960');
create table tFirma (kFirma INTEGER, cName TEXT COLLATE NOCASE, cWWW TEXT COLLATE NOCASE, cEMail TEXT COLLATE NOCASE,
  cSTrasse TEXT COLLATE NOCASE, cUSTID TEXT COLLATE NOCASE, cPLZ TEXT COLLATE NOCASE, cOrt TEXT COLLATE NOCASE, cAktiv TEXT COLLATE NOCASE);
insert into tFirma values (1, 'Altbau GmbH', '', '', 'Gasse 1', 'AT U123 456 78', '1010', 'Wien', 'Y');
insert into tFirma values (2, 'Kurz GmbH', '', '', '', 'DE1', '', '', 'Y');
create table ebay_user (kFirma INTEGER, Name TEXT COLLATE NOCASE);
create table tRechnung (kRechnung INTEGER, kFirma INTEGER);
insert into tRechnung values (1, 1);
insert into tRechnung values (2, 2);
insert into tRechnung values (3, 2);
create table tWaehrung (cEAMapping TEXT COLLATE NOCASE, cName TEXT COLLATE NOCASE, nStandard INTEGER);
)");
    TJTLWawiInfo info;
    TCOMJTL reader(TSalesReadSettings(), &info);
    reader.Tell = &AskByPrompt;
    TMSSQLParam p = old.Param();
    reader.SetConnectionParams(p);
    TScopedSQLRecorder recorder;
    // Below the view gate, the reader uses tRechnung and the company's cUSTID column, with no
    // VAT-table join and no VAT ordering.
    ASSERT_TRUE(reader.ReadWawiInfo(info));
    EXPECT_EQ(info.VersionKey, "00-0009-9960-0000");
    ASSERT_GE(recorder.Records().size(), 2);
    EXPECT_EQ(Lines(recorder.Records()[1]),
              (QStringList{"select fi.kFirma, fi.cName, fi.cWWW, fi.cEMail, fi.cSTrasse, fi.cUSTID as vatid, fi.cPLZ, fi.cOrt, "
                           "eu.Name, COUNT(re.kRechnung) as anzahl from tFirma as fi (NOLOCK)",
                           "left join ebay_user as eu (NOLOCK) on (eu.kFirma = fi.kFirma)",
                           "left join tRechnung as re (NOLOCK) on (re.kFirma = fi.kFirma)",
                           "where (fi.cAktiv = 'Y')",
                           "group by fi.kFirma, fi.cName, fi.cWWW, fi.cEMail, fi.cSTrasse, fi.cUSTID, fi.cPLZ, fi.cOrt, eu.Name",
                           "order by COUNT(re.kRechnung) desc, fi.kFirma"}));
    // Company 2 has the most invoices; its VAT id is too short to name a country.
    EXPECT_EQ(info.CompanyName, "Kurz GmbH");
    // With no country column, the country comes from the start of the VAT id. DE1 is too short to
    // give a country, so the result falls back to DE.
    EXPECT_EQ(info.CompanyVATID, "DE1");
    EXPECT_EQ(info.CountryISO, "DE");
    // With no cash book table, its existence check fails and the flag stays false.
    EXPECT_FALSE(info.HasPOSCashBook);

    // Company 1 now has three invoices against company 2's two, so a second probe on the same
    // reader switches to it.
    old.Exec("insert into tRechnung values (4, 1);\ninsert into tRechnung values (5, 1);");
    ASSERT_TRUE(reader.ReadWawiInfo(info));
    EXPECT_EQ(info.CompanyName, "Altbau GmbH");
    EXPECT_EQ(info.CompanyVATID, "ATU12345678");
    // Spaces are removed from "AT U123 456 78", and its first two letters give the country.
    EXPECT_EQ(info.CountryISO, "AT");
}

TEST_F(COMJTLTest, FailingStatementEndsTheProbe)
{
    // Without a currency table the last step cannot read its value.
    m_db.Exec("drop table tWaehrung");
    TJTLWawiInfo info;
    TCOMJTL reader(TSalesReadSettings(), &info);
    reader.Tell = &AskByPrompt;
    reader.SetConnectionParams(m_db.Param());
    // Any statement that fails stops the probe and makes it return false.
    EXPECT_FALSE(reader.ReadWawiInfo(info));
    // The company fields were written before the failing currency step, and nothing rolls them
    // back.
    EXPECT_EQ(info.CompanyKey, 3) << "the fields written so far keep their values";
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    // The message names the method and the exception class.
    EXPECT_TRUE(m_prompt->Calls()[0].Text.startsWith("ReadWawiInfo - EDatabaseError: "));
}

TEST(COMJTLSearchData, NumbersAreNormalisedOnAssignment)
{
    // The setters apply the normalising rules when a value is assigned, so getters return the
    // cleaned value and never re-apply the rules.
    TCSearchOrderData rules(3, true, 3, 5, true, true);
    rules.SetRECHNO("RE-2023-00123");
    EXPECT_EQ(rules.RECHNO(), "2023") << "cut to five characters before the digit filter";
    rules.SetVOUCHERNO("GU-77");
    EXPECT_EQ(rules.VOUCHERNO(), "77");
    rules.SetORDERNO("AU-2024-1");
    EXPECT_EQ(rules.ORDERNO(), "2024");
    rules.SetCUSTNO("K-00815x");
    EXPECT_EQ(rules.CUSTNO(), "00815");
    // Empty input stays empty and is not changed by the rules.
    rules.SetRECHNO("");
    EXPECT_EQ(rules.RECHNO(), "");

    // With every rule turned off, numbers keep their prefixes and separators.
    TCSearchOrderData plain(0, false, 0, 0, false, false);
    plain.SetORDERNO("AU-2024-1");
    EXPECT_EQ(plain.ORDERNO(), "AU-2024-1");
    plain.SetRECHNO("RE-1");
    EXPECT_EQ(plain.RECHNO(), "RE-1");
    // A rate of zero reads back as 1.0, while any other rate is kept as given.
    plain.Setkurs(0);
    EXPECT_DOUBLE_EQ(plain.kurs(), 1.0);
    plain.Setkurs(1.08);
    EXPECT_DOUBLE_EQ(plain.kurs(), 1.08);
    // The customer name is stored as given, leading and trailing spaces included.
    plain.SetKDNAME(" Müller ");
    EXPECT_EQ(plain.KDNAME(), QString::fromUtf8(" Müller "));
}
