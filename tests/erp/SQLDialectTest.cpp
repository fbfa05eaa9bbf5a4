#include "tests/support/StandIn.h"

#include "erp/sql/SQLCont.h"
#include "erp/sql/SQLDialect.h"
#include "erp/reader/COMJTL.h"
#include "base/ui/Prompt.h"

#include <gtest/gtest.h>

namespace {

// The tables the statements below read, in the stand-in's conventions.
const char* kSchema = R"(
create table tversion (cVersion TEXT COLLATE NOCASE);
insert into tversion values ('1.6.32');
create table tFirmaHistory (kFirmaHistory INTEGER, kFirma INTEGER);
insert into tFirmaHistory values (7, 1);
create table tkunde (kKunde INTEGER, cKundenNr TEXT COLLATE NOCASE, nDebitorennr INTEGER, kKundenGruppe INTEGER, nZahlungsziel INTEGER);
insert into tkunde values (5, '20231201', 10005, 1, 14);
create table tAdresse (kAdresse INTEGER, kKunde INTEGER, nStandard INTEGER, nTyp INTEGER, cFirma TEXT COLLATE NOCASE,
  cAnrede TEXT COLLATE NOCASE, cTitel TEXT COLLATE NOCASE, cVorname TEXT COLLATE NOCASE, cName TEXT COLLATE NOCASE,
  cStrasse TEXT COLLATE NOCASE, cPLZ TEXT COLLATE NOCASE, cOrt TEXT COLLATE NOCASE, cLand TEXT COLLATE NOCASE,
  cISO TEXT COLLATE NOCASE, cTel TEXT COLLATE NOCASE, cFax TEXT COLLATE NOCASE, cMail TEXT COLLATE NOCASE, cUSTID TEXT COLLATE NOCASE);
insert into tAdresse values (1, 5, 1, 1, 'Gruber KG', 'Firma', '', 'Anna', 'Gruber', 'Ring 1', '1010', 'Wien', 'Österreich', 'AT', '', '', 'anna@gruber.at', 'ATU12345678');
create table "Verkauf.tAuftrag" (kAuftrag INTEGER, cAuftragsNr TEXT COLLATE NOCASE, kKunde INTEGER, nType INTEGER,
  fFaktor REAL, nSteuereinstellung INTEGER, dErstellt TIMESTAMP, dVoraussichtlichesLieferdatum TIMESTAMP,
  dAuslieferdatum TIMESTAMP, cVersandlandWaehrung TEXT COLLATE NOCASE, fVersandlandWaehrungFaktor REAL,
  cKundeUstId TEXT COLLATE NOCASE, cUstId TEXT COLLATE NOCASE, kZahlungsArt INTEGER, kVersandArt INTEGER,
  cExterneAuftragsnummer TEXT COLLATE NOCASE);
insert into "Verkauf.tAuftrag" values (1, 'AU-1', 5, 0, 1.0, 0, '2024-03-02 09:00:00.000', '2024-03-05 00:00:00.000', NULL, 'EUR', 1.0, 'ATU12345678', 'DE111111111', 3, 2, 'EXT-1');
insert into "Verkauf.tAuftrag" values (2, 'AU-2', 5, 0, 1.0, 0, '2024-04-02 09:00:00.000', NULL, NULL, 'EUR', 1.0, '', '', 3, 2, '');
create table "Verkauf.tAuftragAdresse" (kAuftrag INTEGER, nTyp INTEGER, cISO TEXT COLLATE NOCASE);
insert into "Verkauf.tAuftragAdresse" values (1, 0, 'AT');
insert into "Verkauf.tAuftragAdresse" values (1, 1, 'DE');
create table "Verkauf.tAuftragEckdaten" (kAuftrag INTEGER, dLetzterVersand TIMESTAMP, fWertBrutto REAL, fWertNetto REAL);
insert into "Verkauf.tAuftragEckdaten" values (1, '2024-03-04 12:00:00.000', 119.0, 100.0);
create table "Verkauf.tAuftragAttribut" (kAuftragAttribut INTEGER, kAuftrag INTEGER, kAttribut INTEGER);
insert into "Verkauf.tAuftragAttribut" values (1, 1, 20);
insert into "Verkauf.tAuftragAttribut" values (2, 1, 21);
insert into "Verkauf.tAuftragAttribut" values (3, 1, 22);
create table "Verkauf.tAuftragAttributSprache" (kAuftragAttribut INTEGER, kSprache INTEGER, nWertInt INTEGER,
  fWertDecimal REAL, cWertVarchar TEXT COLLATE NOCASE, dWertDateTime TIMESTAMP);
insert into "Verkauf.tAuftragAttributSprache" values (1, 0, NULL, NULL, 'KST-4711', NULL);
insert into "Verkauf.tAuftragAttributSprache" values (2, 0, NULL, 12.5, NULL, NULL);
insert into "Verkauf.tAuftragAttributSprache" values (3, 0, NULL, NULL, NULL, '2024-03-02 10:11:12.000');
create table tAttribut (kAttribut INTEGER, kFeldTyp INTEGER, cName TEXT COLLATE NOCASE);
insert into tAttribut values (20, 2, 'Kostenstelle');
insert into tAttribut values (21, 1, 'Anzahlung');
insert into tAttribut values (22, 3, 'Termin');
create table tAttributSprache (kAttribut INTEGER, kSprache INTEGER, cName TEXT COLLATE NOCASE);
insert into tAttributSprache values (20, 0, 'Kostenstelle');
insert into tAttributSprache values (21, 0, 'Anzahlung');
insert into tAttributSprache values (22, 0, 'Termin');
create table tFeldTyp (kFeldTyp INTEGER, nDatenTyp INTEGER);
insert into tFeldTyp values (1, 1);
insert into tFeldTyp values (2, 2);
insert into tFeldTyp values (3, 3);
create table "Rechnung.tRechnung" (kRechnung INTEGER, kFirmaHistory INTEGER, kKunde INTEGER, cKundennr TEXT COLLATE NOCASE,
  kPlattform INTEGER, dErstellt TIMESTAMP, dValutadatum TIMESTAMP, nZahlungszielTage INTEGER, kZahlungsArt INTEGER,
  cZahlungsart TEXT COLLATE NOCASE, kVersandArt INTEGER, cWaehrung TEXT COLLATE NOCASE, fWaehrungsfaktor REAL,
  cExterneAuftragsnummer TEXT COLLATE NOCASE, cKundeUstId TEXT COLLATE NOCASE, cUstId TEXT COLLATE NOCASE,
  cVersandlandISO TEXT COLLATE NOCASE, cRechnungsNr TEXT COLLATE NOCASE, nIstEntwurf INTEGER, nStorno INTEGER);
insert into "Rechnung.tRechnung" values (10, 7, 5, '20231201', 1, '2024-03-31 23:59:59.999', NULL, 14, 3, 'Vorkasse', 2, 'EUR', 1.0, 'EXT-1', 'ATU12345678', 'DE111111111', 'AT', 'RE-10', 0, 0);
insert into "Rechnung.tRechnung" values (11, 7, 5, '20231201', 1, '2024-04-01 00:00:00.000', NULL, 14, 3, 'Vorkasse', 2, 'EUR', 1.0, '', '', '', 'DE', 'RE-11', 0, 0);
create table "Rechnung.tRechnungPosition" (kRechnungPosition INTEGER, kRechnung INTEGER, kAuftrag INTEGER);
insert into "Rechnung.tRechnungPosition" values (100, 10, 1);
insert into "Rechnung.tRechnungPosition" values (101, 11, 2);
create table "Rechnung.tRechnungAdresse" (kRechnung INTEGER, nTyp INTEGER, cFirma TEXT COLLATE NOCASE, cAnrede TEXT COLLATE NOCASE,
  cTitel TEXT COLLATE NOCASE, cVorname TEXT COLLATE NOCASE, cName TEXT COLLATE NOCASE, cStrasse TEXT COLLATE NOCASE,
  cPLZ TEXT COLLATE NOCASE, cOrt TEXT COLLATE NOCASE, cLand TEXT COLLATE NOCASE, cISO TEXT COLLATE NOCASE,
  cTel TEXT COLLATE NOCASE, cFax TEXT COLLATE NOCASE, cZusatz TEXT COLLATE NOCASE, cAdresszusatz TEXT COLLATE NOCASE);
insert into "Rechnung.tRechnungAdresse" values (10, 0, 'Gruber KG', '', '', 'Anna', 'Gruber', 'Ring 1', '1010', 'Wien', 'Österreich', 'AT', '', '', '', '');
insert into "Rechnung.tRechnungAdresse" values (10, 1, 'Gruber KG', '', '', 'Anna', 'Gruber', 'Ring 1', '1010', 'Wien', 'Österreich', 'AT', '', '', '', 'z. Hd. Buchhaltung');
insert into "Rechnung.tRechnungAdresse" values (11, 0, '', '', '', 'Max', 'Muster', 'Weg 2', '10115', 'Berlin', 'Deutschland', 'DE', '', '', '', '');
insert into "Rechnung.tRechnungAdresse" values (11, 1, '', '', '', 'Max', 'Muster', 'Weg 2', '10115', 'Berlin', 'Deutschland', 'DE', '', '', '', '');
create table "Rechnung.tRechnungEckdaten" (kRechnung INTEGER, nZahlungStatus INTEGER, fVkBruttoGesamt REAL, fVkNettoGesamt REAL, fWert REAL);
insert into "Rechnung.tRechnungEckdaten" values (10, 2, 119.0, 100.0, 119.0);
insert into "Rechnung.tRechnungEckdaten" values (11, 1, 50.0, 42.02, 50.0);
create table "Rechnung.tRechnungStorno" (kRechnung INTEGER, dStorniert TIMESTAMP, kStornoGutschrift INTEGER);
create view "DEPRECATED.vRechnung" as select r.kRechnung, fh.kFirma, r.dErstellt, NULL as tBestellung_kBestellung
  from "Rechnung.tRechnung" r left join tFirmaHistory fh on fh.kFirmaHistory = r.kFirmaHistory;
create table tZahlungsart (kZahlungsart INTEGER, cName TEXT COLLATE NOCASE);
insert into tZahlungsart values (3, 'Vorkasse');
create table tPlattform (nPlattform INTEGER, cID TEXT COLLATE NOCASE, cName TEXT COLLATE NOCASE, nInet INTEGER, cWaehrung TEXT COLLATE NOCASE);
insert into tPlattform values (1, 'JTL-Wawi', 'JTL-Wawi', 0, 'EUR');
create table tinetzahlungsinfo (kBestellung INTEGER, cBankName TEXT COLLATE NOCASE, cBLZ TEXT COLLATE NOCASE, cKontoNr TEXT COLLATE NOCASE,
  cInhaber TEXT COLLATE NOCASE, cIBAN TEXT COLLATE NOCASE, cBIC TEXT COLLATE NOCASE);
insert into tinetzahlungsinfo values (1, 'Erste Bank', '', '', 'Anna Gruber', 'AT611904300234573201', 'GIBAATWWXXX');
insert into tinetzahlungsinfo values (1, 'Zweite Bank', '', '', 'Anna Gruber', 'AT000000000000000000', 'XXXXATWWXXX');
create table tVersandInfo (kBestellung INTEGER, dVersanddatum TIMESTAMP);
insert into tVersandInfo values (1, '2024-03-04 00:00:00.000');
create table tZahlung (kBestellung INTEGER, kZahlungsart INTEGER, cName TEXT COLLATE NOCASE, dDatum TIMESTAMP);
insert into tZahlung values (1, 3, 'Vorkasse', '2024-03-03 00:00:00.000');
create table tsteuerzone (kSteuerzone INTEGER, kFirma INTEGER, cLandISO TEXT COLLATE NOCASE, cName TEXT COLLATE NOCASE);
insert into tsteuerzone values (1, 0, 'DE', 'Deutschland');
insert into tsteuerzone values (2, 1, 'DE', 'EU');
create table tSteuerzoneland (kSteuerzone INTEGER, cISO TEXT COLLATE NOCASE);
insert into tSteuerzoneland values (1, 'DE');
insert into tSteuerzoneland values (2, 'AT');
create table POS_KassenBuch (dDatum TIMESTAMP);
insert into POS_KassenBuch values ('2024-11-01 00:00:00.000');
insert into POS_KassenBuch values ('2024-11-01 00:00:00.001');
insert into POS_KassenBuch values ('2024-10-31 23:59:59.999');
create table tEingangsRechnung (kEingangsRechnung INTEGER);
create table "Verkauf.tEingangsRechnung" (kEingangsRechnung INTEGER);
)";

class SQLDialectTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. The script is decoded as UTF-8 because some
    // address rows hold non-ASCII letters, and it is passed to Exec in a single call.
    static void SetUpTestSuite()
    {
        s_db = new TStandIn;
        s_db->Exec(QString::fromUtf8(kSchema));
    }
    static void TearDownTestSuite()
    {
        FreeSharedConnections();
        delete s_db;
        s_db = nullptr;
    }

    // Owned by the fixture: created in SetUpTestSuite and deleted in TearDownTestSuite, and null
    // outside the suite's run.
    static TStandIn* s_db;
    // Per-test member, built before and destroyed after each test body; no test reads it directly.
    TScopedLog m_log;
    // Per-test scripted prompt. The first and third tests end by expecting its Calls() list to be
    // empty, so any translation or query that raises a prompt fails them.
    TScopedScriptedPrompt m_prompt;
};

// Definition of the static pointer; it stays null until SetUpTestSuite runs.
TStandIn* SQLDialectTest::s_db = nullptr;

// One case of the first test. Construct labels failures through SCOPED_TRACE, TSql is the input,
// and SQLite is the exact expected translation. Both texts are compared character for character,
// so the space left behind by a removed hint counts: "tversion (NOLOCK)" becomes "tversion " with
// a trailing space.
struct DialectCase {
    const char* Construct;
    QString TSql;
    QString SQLite;
    QString Field; // read from the first row on the stand-in ...
    QString Value; // ... gives this text (not checked when empty)
};

} // namespace

TEST_F(SQLDialectTest, EachConstructTranslatesAndRuns)
{
    // POS_KassenBuch holds three rows: one at midnight, one a millisecond after it and one a
    // millisecond before it. That fixes the expected counts: > midnight gives 1, >= gives 2, < the
    // millisecond after gives 2, and the between range, whose hundredths are padded to
    // milliseconds, gives 2. Dotted schema tables become quoted names, and a database prefix and
    // dbo. are dropped. An input without an alias gains AS with the bare table name. The customer
    // number literal, the impossible month, quoted text and comments stay unchanged.
    const DialectCase cases[] = {
        {"lock hint", "select cVersion from tversion (NOLOCK)", "select cVersion from tversion ", "cVersion", "1.6.32"},
        {"lock hint glued to where", "select zah.cName from tZahlung as zah (NOLOCK)where (zah.kBestellung = 1)",
         "select zah.cName from tZahlung as zah where (zah.kBestellung = 1)", "cName", "Vorkasse"},
        {"lock hint after alias", "select fh.kFirma from tFirmaHistory as fh (NOLOCK) where (fh.kFirmaHistory = 7)",
         "select fh.kFirma from tFirmaHistory as fh where (fh.kFirmaHistory = 7)", "kFirma", "1"},
        {"WITH lock hint", "select fh.kFirma from tFirmaHistory fh WITH (NOLOCK)", "select fh.kFirma from tFirmaHistory fh ",
         "kFirma", "1"},
        {"TOP on its own line", "select\nTOP 1\nau.cAuftragsNr from Verkauf.tAuftrag as au (NOLOCK)\norder by au.kAuftrag desc",
         "select\nau.cAuftragsNr from \"Verkauf.tAuftrag\" as au\norder by au.kAuftrag desc LIMIT 1", "cAuftragsNr", "AU-2"},
        {"TOP in a scalar subquery",
         "select (SELECT TOP 1 dVersanddatum from tVersandInfo as vi where (vi.kBestellung = au.kAuftrag)) as dVersandt2 "
         "from Verkauf.tAuftrag as au where au.kAuftrag = 1",
         "select (SELECT dVersanddatum from tVersandInfo as vi where (vi.kBestellung = au.kAuftrag) LIMIT 1) as dVersandt2 "
         "from \"Verkauf.tAuftrag\" as au where au.kAuftrag = 1",
         "dVersandt2", "04.03.2024"},
        {"select distinct TOP", "select (select distinct TOP 1 zah.kZahlungsart from tZahlung as zah) as iPayment3",
         "select (select distinct zah.kZahlungsart from tZahlung as zah LIMIT 1) as iPayment3", "iPayment3", "3"},
        {"TOP in an IN subquery",
         "select st.kSteuerzone from tSteuerzoneland as st (NOLOCK)\nwhere (st.cISO = 'AT')\n"
         "and (st.kSteuerzone in (select TOP 1 kSteuerzone from tsteuerzone (NOLOCK) where kFirma in (0,1) order by kSteuerzone desc))\n"
         "order by st.kSteuerzone desc",
         "select st.kSteuerzone from tSteuerzoneland as st\nwhere (st.cISO = 'AT')\n"
         "and (st.kSteuerzone in (select kSteuerzone from tsteuerzone where kFirma in (0,1) order by kSteuerzone desc LIMIT 1))\n"
         "order by st.kSteuerzone desc",
         "kSteuerzone", "2"},
        {"TOP n with parentheses", "select TOP (2) kRechnung from Rechnung.tRechnung order by kRechnung desc;",
         "select kRechnung from \"Rechnung.tRechnung\" AS tRechnung order by kRechnung desc LIMIT 2;", "kRechnung", "11"},
        {"OUTER APPLY of the bank data",
         "select bd.cIBAN from Verkauf.tAuftrag as au (NOLOCK)\nOUTER APPLY (\n"
         "SELECT  TOP 1 tinetzahlungsinfo.cBankName, tinetzahlungsinfo.cBLZ,\n"
         "tinetzahlungsinfo.cKontoNr, tinetzahlungsinfo.cInhaber, tinetzahlungsinfo.cIBAN, tinetzahlungsinfo.cBIC\n"
         "FROM    tinetzahlungsinfo (NOLOCK)\nWHERE   tinetzahlungsinfo.kBestellung = au.kAuftrag ) bd\nwhere au.kAuftrag = 1",
         "select bd.cIBAN from \"Verkauf.tAuftrag\" as au\nLEFT JOIN tinetzahlungsinfo AS bd ON bd.rowid = "
         "(SELECT rowid FROM tinetzahlungsinfo WHERE tinetzahlungsinfo.kBestellung = au.kAuftrag LIMIT 1)\nwhere au.kAuftrag = 1",
         "cIBAN", "AT611904300234573201"},
        {"ISNULL", "select ISNULL(CAST(0.0 AS DECIMAL(25, 13)), 0.0) AS Gutschein, ISNULL (null, 'x') as b",
         "select IFNULL(CAST(0.0 AS DECIMAL(25, 13)), 0.0) AS Gutschein, IFNULL (null, 'x') as b", "b", "x"},
        {"alias = expression items",
         "select kAuftrag\n,BelegTyp = 160\n,Cost1 = ''\n,Deposit = '0'\nfrom Verkauf.tAuftrag as au where (au.kAuftrag = 1)",
         "select kAuftrag\n,160 AS BelegTyp\n,'' AS Cost1\n,'0' AS Deposit\nfrom \"Verkauf.tAuftrag\" as au where (au.kAuftrag = 1)",
         "BelegTyp", "160"},
        {"CONVERT to text", "select CONVERT(NVARCHAR(MAX), tFeldTyp.nDatenTyp) as c from tFeldTyp where kFeldTyp = 2",
         "select CAST(tFeldTyp.nDatenTyp AS TEXT) as c from tFeldTyp where kFeldTyp = 2", "c", "2"},
        {"CONVERT with style 120",
         "select CONVERT(NVARCHAR(MAX), s.dWertDateTime, 120) as c from Verkauf.tAuftragAttributSprache as s where s.kAuftragAttribut = 3",
         "select strftime('%Y-%m-%d %H:%M:%S', s.dWertDateTime) as c from \"Verkauf.tAuftragAttributSprache\" as s where s.kAuftragAttribut = 3",
         "c", "2024-03-02 10:11:12"},
        {"FORMAT with German culture",
         "select CONVERT(NVARCHAR(MAX), FORMAT(s.fWertDecimal, 'G', 'de-de')) as c from Verkauf.tAuftragAttributSprache as s where s.kAuftragAttribut = 2",
         "select CAST(replace(CAST(s.fWertDecimal AS TEXT), '.', ',') AS TEXT) as c from \"Verkauf.tAuftragAttributSprache\" as s where s.kAuftragAttribut = 2",
         "c", "12,5"},
        {"server version", "select @@version as server", "select sqlite_version() as server", "server", ""},
        {"database list", "EXEC sp_databases", "select name as DATABASE_NAME from pragma_database_list", "DATABASE_NAME", "main"},
        {"schema names",
         "select inv.cRechnungsNr from Rechnung.tRechnung as inv\njoin DEPRECATED.vRechnung as re on re.kRechnung = inv.kRechnung\n"
         "join dbo.tversion as v on 1 = 1 where re.kFirma = 1 order by inv.kRechnung",
         "select inv.cRechnungsNr from \"Rechnung.tRechnung\" as inv\njoin \"DEPRECATED.vRechnung\" as re on re.kRechnung = inv.kRechnung\n"
         "join tversion as v on 1 = 1 where re.kFirma = 1 order by inv.kRechnung",
         "cRechnungsNr", "RE-10"},
        {"database-qualified schema table", "select count(*) as anzahl from eazybusiness.Verkauf.tAuftrag",
         "select count(*) as anzahl from \"Verkauf.tAuftrag\" AS tAuftrag", "anzahl", "2"},
        {"schema table qualified by its bare name",
         "select tAuftragAttribut.kAttribut from Verkauf.tAuftragAttribut\nwhere (tAuftragAttribut.kAuftragAttribut = 2)",
         "select tAuftragAttribut.kAttribut from \"Verkauf.tAuftragAttribut\" AS tAuftragAttribut\nwhere (tAuftragAttribut.kAuftragAttribut = 2)",
         "kAttribut", "21"},
        {"date literal yyyyMMdd", "select count(*) as anzahl from POS_KassenBuch as kb (NOLOCK)\nwhere (kb.dDatum > '20241101')",
         "select count(*) as anzahl from POS_KassenBuch as kb\nwhere (kb.dDatum > '2024-11-01 00:00:00.000')", "anzahl", "1"},
        {"date literal yyyy-MM-dd", "select count(*) as anzahl from POS_KassenBuch as kb where (kb.dDatum >= '2024-11-01')",
         "select count(*) as anzahl from POS_KassenBuch as kb where (kb.dDatum >= '2024-11-01 00:00:00.000')", "anzahl", "2"},
        {"date-time literal", "select count(*) as anzahl from POS_KassenBuch where (dDatum < '20241101 00:00:00.001')",
         "select count(*) as anzahl from POS_KassenBuch where (dDatum < '2024-11-01 00:00:00.001')", "anzahl", "2"},
        {"date-time literal with hundredths",
         "select count(*) as anzahl from POS_KassenBuch where (dDatum between '20241031 23:59:59.99' and '20241101 00:00:00.00')",
         "select count(*) as anzahl from POS_KassenBuch where (dDatum between '2024-10-31 23:59:59.990' and '2024-11-01 00:00:00.000')",
         "anzahl", "2"},
        {"literal before the date column", "select count(*) as anzahl from POS_KassenBuch as kb where ('20241101' < kb.dDatum)",
         "select count(*) as anzahl from POS_KassenBuch as kb where ('2024-11-01 00:00:00.000' < kb.dDatum)", "anzahl", "1"},
        {"customer number that looks like a date", "select k.kKunde from tkunde as k (NOLOCK) where (k.cKundenNr = '20231201')",
         "select k.kKunde from tkunde as k where (k.cKundenNr = '20231201')", "kKunde", "5"},
        {"not a valid date", "select count(*) as anzahl from POS_KassenBuch where (dDatum > '20241301')",
         "select count(*) as anzahl from POS_KassenBuch where (dDatum > '20241301')", "anzahl", ""},
        {"quoted text and comments stay", "select '(NOLOCK) TOP 1 ISNULL(' as t -- Verkauf.tAuftrag (NOLOCK)",
         "select '(NOLOCK) TOP 1 ISNULL(' as t -- Verkauf.tAuftrag (NOLOCK)", "t", "(NOLOCK) TOP 1 ISNULL("},
        {"plain statement", "select 1 as eins", "select 1 as eins", "eins", "1"},
    };
    // The ASSERT macros inside this loop end the whole test at the first failing case, so later
    // cases are not run. SCOPED_TRACE adds the construct name to every failure message from this
    // iteration.
    for (const DialectCase& c : cases) {
        SCOPED_TRACE(c.Construct);
        // Translated here on the whole text, apart from the container, so a mismatch points at the
        // dialect itself rather than at how TSQLCont assembles its lines.
        const QString translated = TSQLDialect::ToSQLite(c.TSql);
        EXPECT_EQ(translated, c.SQLite);

        TSQLCont q(s_db->Param(), "Dialect", false);
        // The input is split at newlines and added line by line. Since ExecutedSQL must then equal
        // the multi-line expected text, the container has to join the lines back with newlines
        // before translating.
        for (const QString& line : c.TSql.split('\n'))
            q.AddSQL(line);
        ASSERT_TRUE(q.Open()) << translated.toStdString();
        // Shows that Open applies the same rewrite as ToSQLite to the assembled lines.
        EXPECT_EQ(q.ExecutedSQL(), c.SQLite);
        // Each case must return a row, even those with an empty Value, such as the server version,
        // whose text depends on the SQLite build, and the impossible month, whose count is not
        // checked.
        ASSERT_FALSE(q.Eof());
        // An empty Value skips only the field comparison, not the row check above.
        if (!c.Value.isEmpty()) {
            EXPECT_EQ(q.FieldAsString(c.Field), c.Value);
        }
    }
    // Checked once after all cases: none of them may have raised a prompt.
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
}

TEST_F(SQLDialectTest, InformationSchemaSplitsDottedNames)
{
    struct Case {
        QString TSql;
        QString Field;
        QString Value;
    };
    // Name matching ignores case: the lower-case name finds POS_KassenBuch, and the lower-case
    // schema and view names find the DEPRECATED view. tEingangsRechnung exists both plain and as
    // Verkauf.tEingangsRechnung, so it counts 2. vopRechnung does not exist and sqlite_master is
    // not listed, so both count 0. A database prefix and an alias A on the information table are
    // accepted. tAuftrag's schema is the part before the dot, while tversion has no dot and
    // reports dbo.
    const Case cases[] = {
        {"SELECT count(*) as anzahl FROM Information_Schema.Tables\nwhere (Table_Name = 'pos_kassenbuch')", "anzahl", "1"},
        // Present in two schemas: listed twice.
        {"SELECT count(*) as anzahl FROM Information_Schema.Tables\nwhere (Table_Name = 'tEingangsRechnung')", "anzahl", "2"},
        {"SELECT count(*) as anzahl FROM Information_Schema.Tables\nwhere (Table_Name = 'vopRechnung')", "anzahl", "0"},
        {"SELECT count(*) as anzahl FROM information_schema.tables where (table_name = 'sqlite_master')", "anzahl", "0"},
        {"Select count(A.TABLE_NAME) as anzahl\nFrom eazybusiness.INFORMATION_SCHEMA.TABLES As A\nWhere (A.TABLE_NAME = 'tAuftrag')",
         "anzahl", "1"},
        {"select TABLE_SCHEMA from INFORMATION_SCHEMA.TABLES where TABLE_NAME = 'tAuftrag'", "TABLE_SCHEMA", "Verkauf"},
        {"select TABLE_SCHEMA from INFORMATION_SCHEMA.TABLES where TABLE_NAME = 'tversion'", "TABLE_SCHEMA", "dbo"},
        {"select TABLE_TYPE from INFORMATION_SCHEMA.TABLES where TABLE_SCHEMA = 'deprecated' and TABLE_NAME = 'vrechnung'",
         "TABLE_TYPE", "VIEW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.TSql.toStdString());
        // Built with an extra fourth argument, true, unlike the containers of the other tests. No
        // Eof check follows: the count(*) cases always yield a row, and the others rely on the
        // matching table existing.
        TSQLCont q(s_db->Param(), "ExistsTable", false, true);
        for (const QString& line : c.TSql.split('\n'))
            q.AddSQL(line);
        ASSERT_TRUE(q.Open()) << q.ExecutedSQL().toStdString();
        // Confirms the query was rewritten rather than run as written; the check ignores case, so
        // lower-case information_schema must be replaced as well.
        EXPECT_FALSE(q.ExecutedSQL().contains("INFORMATION_SCHEMA", Qt::CaseInsensitive));
        // Read from the first row; for the created view, TABLE_TYPE comes back as VIEW.
        EXPECT_EQ(q.FieldAsString(c.Field), c.Value);
    }
}

// The newer-generation invoice statement as the sales read writes it, with the bank
// block, the order-attribute columns and the date parameters.
TEST_F(SQLDialectTest, InvoiceStatementRunsOnTheStandIn)
{
    // Passed as third argument to every ERPTableAlias call, so all table references in the
    // statement are built for the same key.
    const QString key = "01-0006-0032-0000";
    // Shortcut for a table reference with an alias. The bank table gets an empty alias, and the
    // statement then qualifies its columns with the table's own name, tinetzahlungsinfo.
    auto t = [&](TERPTable table, const QString& alias) { return TCOMJTL::ERPTableAlias(table, alias, key); };
    auto attribute = [&](const QString& name, const QString& column, bool cost2) {
        return QStringList{
            ",(select top 1 CASE WHEN tFeldTyp.nDatenTyp = 0 THEN",
            "CONVERT(NVARCHAR(MAX), tAuftragAttributSprache.nWertInt) WHEN tFeldTyp.nDatenTyp = 1 THEN CONVERT(NVARCHAR(MAX), "
            "FORMAT(tAuftragAttributSprache.fWertDecimal, 'G', 'de-de')) WHEN tFeldTyp.nDatenTyp = 2 THEN CONVERT(NVARCHAR(MAX),",
            "tAuftragAttributSprache.cWertVarchar) WHEN tFeldTyp.nDatenTyp = 3 THEN CONVERT(NVARCHAR(MAX), "
            "tAuftragAttributSprache.dWertDateTime, 120) END AS cValue",
            "FROM Verkauf.tAuftragAttribut",
            "JOIN Verkauf.tAuftragAttributSprache ON tAuftragAttributSprache.kAuftragAttribut = tAuftragAttribut.kAuftragAttribut "
            "AND tAuftragAttributSprache.kSprache = 0",
            "JOIN " + t(TERPTable::Attribut, "at") + " ON at.kAttribut = tAuftragAttribut.kAttribut",
            "JOIN " + t(TERPTable::AttributSprache, "ats")
                + (cost2 ? " ON (ats.kAttribut = at.kAttribut) AND (ats.kSprache = 0)" : " ON ats.kAttribut = (at.kAttribut) AND (ats.kSprache = 0)"),
            "JOIN dbo.tFeldTyp ON tFeldTyp.kFeldTyp = at.kFeldTyp",
            "where (tAuftragAttribut.kAuftrag = au.kAuftrag)",
            "and (ats.cName = '" + name + "')) as " + column};
    };
    // Lines are kept separate, as the container receives them, and mix most constructs of the
    // first test in one statement: TOP in subqueries and joins, ISNULL, CASE, alias = expression
    // items and OUTER APPLY.
    QStringList lines{
        "select",
        "inv.kRechnung as PosID, fh.kFirma as kFirma, inv.nZahlungszielTage as Zahlungsziel",
        ",CASE WHEN (bed.nZahlungStatus = 2) THEN 'Y' ELSE 'N' END AS cBezahlt",
        ",inv.kRechnung as BillID, inv.cRechnungsNr as cBillNo, '' as cVoucherNo, inv.dErstellt as BillDate, inv.dErstellt as Bill2Date",
        ",'' as OrderLedger",
        ",au.fFaktor",
        ",inv.cExterneAuftragsnummer as cInetBestellNr",
        ",inv.kVersandArt, inv.kVersandArt as Versandart",
        ",au.cAuftragsNr as cOrderNo",
        ",au.kKunde as kkey, inv.kPlattform as nPlatform",
        ",au.nSteuereinstellung as nUStFrei",
        ",ISNULL(CAST(0.0 AS DECIMAL(25, 13)), 0.0) AS Gutschein",
        ",au.dVoraussichtlichesLieferdatum as dLieferdatum",
        ",aueck.dLetzterVersand as dVersandt, inv.dValutadatum as PaidAt",
        ",inv.kZahlungsArt as iPayment",
        ",inv.cKundeUstId as SVatID, inv.cVersandlandISO, inv.cUstId as CountryVatID",
        ",inv.cZahlungsart as Payment",
        ",inv.cWaehrung as Cur",
        ",au.cVersandlandWaehrung as ShippingCur, au.fVersandlandWaehrungFaktor as ShippingCurFactor",
        ", pf.cID as Platform, au.dErstellt as OrderDate",
        ",al.cFirma as alfirma, al.cAnrede as alanrede, al.cTitel as altitel, al.cVorname as alvorname, al.cName as alname",
        ",al.cStrasse as alstr, al.cPLZ as alplz, al.cOrt as alort, al.cLand as alland, al.cTel as altel, al.cFax as alfax",
        ",al.cZusatz as alzh, al.cISO as aliso",
        ",au.cKundeUstId  as alvat",
        ",k.nDebitorennr as debino",
        ",ka.cFirma as cufirma, ka.cAnrede as cuanrede, ka.cTitel as cutitel, ka.cVorname as cuvorname, ka.cName as cuname",
        ",ka.cStrasse as custr, ka.cPLZ as cuplz, ka.cOrt as cuort, ka.cLand as culand, ka.cTel as cutel, ka.cFax as cufax",
        ",'' as cuzh, ka.cISO as cuiso, ka.cMail as email, ka.cUSTID as cuvat",
        ",k.cKundenNr as custnok, k.kKundenGruppe as KundenGruppe, k.nZahlungsziel as TermPay",
        ",inv.cKundennr as custno",
        ",ar.cFirma as arfirma, ar.cAnrede as aranrede, ar.cTitel as artitel, ar.cVorname as arvorname, ar.cName as arname",
        ",ar.cStrasse as arstr, ar.cPLZ as arplz, ar.cOrt as arort, ar.cLand as arland, ar.cTel as artel, ar.cFax as arfax",
        ",ar.cAdresszusatz as arzh",
        ",ar.cISO as ariso",
        ",inv.cKundeUstId as arvat, inv.cUstId as CountryVatID",
        ",bd.cBankName, bd.cBLZ, bd.cKontoNr, bd.cInhaber, bd.cIBAN, bd.cBIC",
        ",bed.fVkBruttoGesamt as gValue, bed.fVkBruttoGesamt - bed.fVkNettoGesamt as gTaxValue"};
    // The subquery's conditions refer to au from the outer query, so it only works inside a
    // statement that gives the order the alias au, as the joins below do.
    lines += attribute("Kostenstelle", "Cost1", false);
    // Written in the alias = expression form; the translation turns it into '' AS Cost2, and the
    // test reads the empty text back.
    lines += ",Cost2 = ''";
    // Deposit goes through the decimal branch, so this line covers the FORMAT rewrite inside a
    // larger statement.
    lines += attribute("Anzahlung", "Deposit", false);
    // The order is found through the invoice's first position: for invoice 10 that is position 100
    // with order 1, which then feeds the order-based subqueries and the APPLY. The customer join
    // compares with the expression inv.kKunde+0 rather than a bare column. The empty line added in
    // the where clause must not break the statement.
    lines += QStringList{
        ",BelegTyp = 160",
        ",(SELECT TOP 1 dVersanddatum from tVersandInfo as vi where (vi.kBestellung = au.kAuftrag)) as dVersandt2",
        ",(SELECT TOP 1 zah.kZahlungsart from " + t(TERPTable::Zahlung, "zah") + " where (zah.kBestellung = au.kAuftrag)) as iPayment2",
        ",(SELECT TOP 1 zah.cName from " + t(TERPTable::Zahlung, "zah") + " where (zah.kBestellung = au.kAuftrag)) as Payment2",
        ",(select TOP 1 aul.cISO from " + t(TERPTable::AuftragAdresse, "aul") + " where (aul.kAuftrag = au.kAuftrag) and (aul.nTyp = 0)) as auliso",
        "from " + t(TERPTable::Rechnung, "inv"),
        "left join " + t(TERPTable::Auftrag, "au"),
        "on au.kAuftrag = (SELECT TOP 1 invpos.kAuftrag from " + t(TERPTable::RechnungPosition, "invpos") + " where (invpos.kRechnung = inv.kRechnung))",
        "left join " + t(TERPTable::AuftragEckdaten, "aueck") + " on aueck.kAuftrag = au.kAuftrag",
        "join " + t(TERPTable::RechnungAdresse, "al") + " on (al.kRechnung = inv.kRechnung) and (al.nTyp = 0)",
        "join " + t(TERPTable::RechnungAdresse, "ar") + " on (ar.kRechnung = inv.kRechnung) and (ar.nTyp = 1)",
        "left join " + t(TERPTable::RechnungEckdaten, "bed") + " on (bed.kRechnung = inv.kRechnung)",
        "left join " + t(TERPTable::Kunde, "k") + " on k.kKunde = inv.kKunde+0",
        "left join " + t(TERPTable::FirmaHistory, "fh") + " on (fh.kFirmaHistory = inv.kFirmaHistory)",
        "left join " + t(TERPTable::Adresse, "ka") + " on (ka.kKunde = k.kKunde) and (ka.nStandard = 1) and (ka.nTyp = 1)",
        "left join " + t(TERPTable::Zahlungsart, "za") + " on (za.kZahlungsart = au.kZahlungsArt)",
        "left join " + t(TERPTable::Plattform, "pf") + " on (pf.nPlattform = inv.kPlattform)",
        "OUTER APPLY (",
        "SELECT  TOP 1 tinetzahlungsinfo.cBankName, tinetzahlungsinfo.cBLZ,",
        "tinetzahlungsinfo.cKontoNr, tinetzahlungsinfo.cInhaber, tinetzahlungsinfo.cIBAN, tinetzahlungsinfo.cBIC",
        "FROM    " + t(TERPTable::InetZahlungsInfo, ""),
        "WHERE   tinetzahlungsinfo.kBestellung = au.kAuftrag ) bd",
        "where (inv.dErstellt >= :orderfromdate)",
        "and (inv.dErstellt < :ordertodate)",
        "",
        "and (inv.nIstEntwurf = 0)",
        "and (k.cKundenNr = '20231201')",
        "order by inv.dErstellt"};

    // Built with true as third argument, unlike the first test's containers. Here the translated
    // text is not compared with an expectation; only the returned values are checked.
    TSQLCont q(s_db->Param(), "QueryBelegMitte1", true);
    for (const QString& line : lines)
        q.AddSQL(line);
    // Parameters are bound by name, without the colon that marks them in the statement text.
    q.SetParamDateTime("orderfromdate", QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    // The upper bound is midnight on the day after the period's last day, and the where clause
    // uses <, so the range is half-open. Invoice 10, stamped one millisecond before that bound, is
    // inside, and invoice 11, stamped exactly at it, is outside.
    q.SetParamDateTime("ordertodate", QDateTime(QDate(2024, 3, 31).addDays(1), QTime(0, 0)));
    ASSERT_TRUE(q.Open()) << q.ExecutedSQL().toStdString();
    ASSERT_FALSE(q.Eof());
    // Traced values: invoice 10 has payment status 2, so cBezahlt is Y. Its history row 7 gives
    // kFirma 1, and its first position leads to order AU-1.
    EXPECT_EQ(q.FieldAsInteger("PosID"), 10);
    EXPECT_EQ(q.FieldAsString("cBillNo"), "RE-10");
    EXPECT_EQ(q.FieldAsString("cBezahlt"), "Y");
    EXPECT_EQ(q.FieldAsInteger("kFirma"), 1);
    EXPECT_EQ(q.FieldAsString("cOrderNo"), "AU-1");
    EXPECT_EQ(q.FieldAsInteger("BelegTyp"), 160);
    // ISNULL of a non-null cast returns that value, 0.0.
    EXPECT_DOUBLE_EQ(q.FieldAsFloat("Gutschein"), 0.0);
    EXPECT_EQ(q.FieldAsString("Cost1"), "KST-4711");
    EXPECT_EQ(q.FieldAsString("Cost2"), "");
    EXPECT_EQ(q.FieldAsString("Deposit"), "12,5");
    // cIBAN comes from the APPLY block. Two bank rows belong to order 1, and the expected one is
    // the first inserted, so the rewrite's single-row pick decides this value.
    EXPECT_EQ(q.FieldAsString("cIBAN"), "AT611904300234573201");
    EXPECT_EQ(q.FieldAsDateTime("dVersandt2"), QDateTime(QDate(2024, 3, 4), QTime(0, 0)));
    EXPECT_EQ(q.FieldAsInteger("iPayment2"), 3);
    EXPECT_EQ(q.FieldAsString("Payment2"), "Vorkasse");
    EXPECT_EQ(q.FieldAsString("auliso"), "AT");
    // auliso comes from the order address with nTyp 0 and aliso from the invoice address with nTyp
    // 0. Both are AT here, while the order's nTyp 1 address is DE.
    EXPECT_EQ(q.FieldAsString("aliso"), "AT");
    // Taken from the invoice address with nTyp 1, the only seeded invoice address with a non-empty
    // cAdresszusatz.
    EXPECT_EQ(q.FieldAsString("arzh"), "z. Hd. Buchhaltung");
    EXPECT_EQ(q.FieldAsString("cuvat"), "ATU12345678");
    EXPECT_DOUBLE_EQ(q.FieldAsFloat("gValue"), 119.0);
    // Gross 119.0 minus net 100.0 from invoice 10's key figures.
    EXPECT_DOUBLE_EQ(q.FieldAsFloat("gTaxValue"), 19.0);
    // dValutadatum is NULL for invoice 10, which reads back as an invalid QDateTime.
    EXPECT_FALSE(q.FieldAsDateTime("PaidAt").isValid());
    // Only one invoice lies inside the range, so after one step the container must be at the end.
    q.Next();
    EXPECT_TRUE(q.Eof()) << "invoice 11 of 1 April lies after the period";
    // As in the first test, the whole statement must run without raising a prompt.
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
}
