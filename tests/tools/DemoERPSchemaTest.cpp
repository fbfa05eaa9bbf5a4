// The stand-in schema: every table and column the reader's statements use, the
// conventions of the file, and the views that stand in for the server's.
#include "tools/DemoERPBuilder.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/DemoERPSchema.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Tables and columns the reader's statements use (newer ERP generation).
const char* const kExpected[][2] = {
    {"Rechnung.tRechnung", "kRechnung kFirmaHistory kKunde cKundennr kPlattform dErstellt dValutadatum nZahlungszielTage kZahlungsArt cZahlungsart kVersandArt cWaehrung fWaehrungsfaktor cExterneAuftragsnummer cKundeUstId cUstId cVersandlandISO cRechnungsNr nIstEntwurf nStorno"},
    {"Rechnung.tRechnungPosition", "kRechnungPosition kRechnung kAuftrag kAuftragPosition kArtikel cArtNr cName nSort nType fAnzahl fVKNetto fMwSt kSteuerklasse fEKNetto kStuecklisteRechnungPos"},
    {"Rechnung.tRechnungPositionEckdaten", "kRechnungPosition fVKBruttoGesamt"},
    {"Rechnung.tRechnungAdresse", "kRechnung nTyp cFirma cAnrede cTitel cVorname cName cStrasse cPLZ cOrt cLand cISO cTel cFax cZusatz cAdresszusatz"},
    {"Rechnung.tRechnungEckdaten", "kRechnung nZahlungStatus fVkBruttoGesamt fVkNettoGesamt fWert"},
    {"Rechnung.tRechnungStorno", "kRechnung dStorniert kStornoGutschrift"},
    {"Verkauf.tAuftrag", "kAuftrag cAuftragsNr kKunde nType fFaktor nSteuereinstellung dErstellt dVoraussichtlichesLieferdatum dAuslieferdatum cVersandlandWaehrung fVersandlandWaehrungFaktor cKundeUstId cUstId kZahlungsArt kVersandArt cExterneAuftragsnummer"},
    {"Verkauf.tAuftragAdresse", "kAuftrag nTyp cFirma cAnrede cTitel cVorname cName cStrasse cPLZ cOrt cLand cISO cTel cFax cZusatz"},
    {"Verkauf.tAuftragEckdaten", "kAuftrag dLetzterVersand fWertBrutto fWertNetto"},
    {"Verkauf.tAuftragPosition", "kAuftragPosition nSort nType fEKNetto kAuftragStueckliste"},
    {"Verkauf.tAuftragAttribut", "kAuftragAttribut kAuftrag kAttribut"},
    {"Verkauf.tAuftragAttributSprache", "kAuftragAttribut kSprache nWertInt fWertDecimal cWertVarchar dWertDateTime"},
    {"tAttribut", "kAttribut kFeldTyp cName"},
    {"tAttributSprache", "kAttribut kSprache cName"},
    {"tFeldTyp", "kFeldTyp nDatenTyp"},
    {"tkunde", "kKunde cKundenNr nDebitorennr kKundenGruppe nZahlungsziel"},
    {"tAdresse", "kAdresse kKunde nStandard nTyp cFirma cAnrede cTitel cVorname cName cStrasse cPLZ cOrt cLand cISO cTel cFax cMail cUSTID"},
    {"trechnungsadresse", "kRechnungsAdresse cKundenNr cFirma cAnrede cTitel cVorname cName cStrasse cPLZ cOrt cLand cISO cTel cFax cZusatz cZHaenden"},
    {"tGutschrift", "kGutschrift cGutschriftNr kRechnung kKunde kFirma kPlattform kRechnungsAdresse dErstellt fPreis cWaehrung fFaktor cErloeskonto"},
    {"tGutschriftPos", "kGutschriftPos tGutschrift_kGutschrift kRechnungPosition kBestellPos tArtikel_kArtikel kGutschriftStueckliste cArtNr cString nAnzahl fVKPreis fVKNetto fRabatt fMwSt"},
    {"tArtikel", "kArtikel cArtNr kVaterArtikel kSteuerklasse kWarenGruppe cErloeskonto fEKNetto cTaric fArtGewicht fBreite fHoehe fLaenge"},
    {"tWarenGruppe", "kWarenGruppe cName"},
    {"tFirma", "kFirma cName cWWW cEMail cSTrasse cLandISO cUSTID cPLZ cOrt cAktiv"},
    {"tFirmaHistory", "kFirmaHistory kFirma"},
    {"tFirmaUStIdNr", "kFirma cLandISO cUStId"},
    {"ebay_user", "kFirma Name"},
    {"tZahlungsart", "kZahlungsart cName"},
    {"tZahlung", "kBestellung kZahlungsart cName dDatum"},
    {"tPlattform", "nPlattform cID cName nInet cWaehrung"},
    {"tinetzahlungsinfo", "kBestellung cBankName cBLZ cKontoNr cInhaber cIBAN cBIC"},
    {"tkontodaten", "kKontoDaten kKunde cBankName cBLZ cKontoNr cInhaber cIBAN cBIC"},
    {"tVersandInfo", "kBestellung dVersanddatum"},
    {"tLieferscheinPos", "kLieferscheinPos kBestellPos"},
    {"tWarenLagerAusgang", "kLieferscheinPos kWarenLagerPlatz"},
    {"tWarenLagerPlatz", "kWarenLagerPlatz kWarenLager"},
    {"tWarenLager", "kWarenLager cName cPLZ cOrt cLand cBundesland"},
    {"tland", "cISO cName"},
    {"tsteuerzone", "kSteuerzone kFirma cLandISO cName"},
    {"tSteuerzoneland", "kSteuerzone cISO"},
    {"tSteuersatz", "kSteuersatz kSteuerzone kSteuerklasse fSteuersatz nPrio kStSchl kStSchlIGL kStSchlUStIGL"},
    {"tSteuerschluessel", "kSteuerschluessel cName cSteuerkonto nSchluesselnummer nAutomatik"},
    {"tSteuerklasse", "kSteuerklasse cName"},
    {"tversion", "cVersion"},
    {"tWaehrung", "cEAMapping cName nStandard"},
    {"POS_KassenBuch", "dDatum"},
    {"tEingangsRechnung", ""},
    {"tEingangsrechnungzusatzkosten", "kZusatzkosten cName"},
    {"tKundenGruppe", "kKundenGruppe cName"},
    {"DEPRECATED.vRechnung", "kRechnung kFirma dErstellt tBestellung_kBestellung"},
    {"DEPRECATED.vBestellungAttribute", "kBestellung cName cValue"},
};

// Fixture for the schema tests: each test gets its own empty temporary directory, a file built
// there by CreateStandInSchema and an open connection to it in m_Db. The helpers below run SQL on
// that connection and report problems as test failures.
class StandInSchema : public ::testing::Test
{
protected:
    // The file must be created before it is opened. A fatal assertion here stops the test body
    // from running, and the builder's error text is attached to the failure.
    void SetUp() override
    {
        ASSERT_TRUE(m_Dir.isValid());
        m_File = m_Dir.filePath(QStringLiteral("standin.sqlite"));
        QString error;
        ASSERT_TRUE(CreateStandInSchema(m_File, &error)) << error.toStdString();
        m_Db = OpenStandInConnection(m_File, &error);
        ASSERT_TRUE(m_Db.isOpen()) << error.toStdString();
    }
    // This closes whatever connection m_Db holds at the end, including the one that
    // DeprecatedViewsReadThroughTheNewerTables reopens.
    void TearDown() override { CloseStandInConnection(m_Db); }

    QStringList Columns(const QString& table)
    {
        QSqlQuery q(m_Db);
        QStringList cols;
        if (q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))
            while (q.next())
                cols << q.value(1).toString();
        return cols;
    }
    // Returns the first column of the first row. If the statement fails or returns no row, it
    // records a non-fatal failure and returns an invalid QVariant, so a later toInt() gives 0 and
    // toString() gives an empty string.
    QVariant Scalar(const QString& sql)
    {
        QSqlQuery q(m_Db);
        if (!q.exec(sql) || !q.next()) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return {};
        }
        return q.value(0);
    }
    // The check is non-fatal, so the test carries on after a failed statement and its later checks
    // show what followed from it.
    void Exec(const QString& sql)
    {
        QSqlQuery q(m_Db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

    // The file lives inside this directory and goes away with it when the fixture is destroyed.
    QTemporaryDir m_Dir;
    QString m_File;
    QSqlDatabase m_Db;
};

TEST_F(StandInSchema, HoldsEveryTableAndColumnTheReaderUses)
{
    for (const auto& entry : kExpected) {
        const QString table = QString::fromLatin1(entry[0]);
        const QStringList have = Columns(table);
        // This is fatal, so the test stops at the first missing table instead of also reporting
        // each of that table's columns.
        ASSERT_FALSE(have.isEmpty()) << "missing table " << entry[0];
        // SkipEmptyParts turns an empty column string, as for tEingangsRechnung, into no columns,
        // so only the table's existence is checked.
        for (const QString& col : QString::fromLatin1(entry[1]).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // SQLite compares identifiers without letter case, as the server does.
            EXPECT_TRUE(have.contains(col, Qt::CaseInsensitive)) << entry[0] << "." << col.toStdString();
        }
    }
    // The list the builder reports matches the file.
    for (const TStandInTable& t : StandInTables())
        EXPECT_EQ(Columns(t.Name).size(), t.Columns.size()) << t.Name.toStdString();
}

// Checks the declared column types by name prefix, then how dotted and plain tables are stored,
// then how text and amounts behave in queries.
TEST_F(StandInSchema, FollowsTheStandInConventions)
{
    // Declared types by the ERP's column prefixes: d date-time, f amount, c text.
    const QRegularExpression dated(QStringLiteral("^d[A-Z]"));
    // Each pattern needs an upper-case letter after the prefix. So "dErstellt" counts as dated,
    // while a name like "data" or one starting with k matches none and has no type rule.
    const QRegularExpression amount(QStringLiteral("^f[A-Z]"));
    const QRegularExpression text(QStringLiteral("^c[A-Z]"));
    int checked = 0;
    for (const TStandInTable& t : StandInTables()) {
        // Only tables are checked. A view's stored SQL is a SELECT, so column declarations could
        // not be found in it.
        if (t.IsView)
            continue;
        // sqlite_master.sql holds the CREATE TABLE text. The text-column check below searches it
        // for the literal "name type" pair.
        const QString ddl = Scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(t.Name)).toString();
        for (const TStandInColumn& c : t.Columns) {
            const std::string where = (t.Name + QLatin1Char('.') + c.Name).toStdString();
            if (dated.match(c.Name).hasMatch()) {
                EXPECT_EQ(c.Type, QStringLiteral("TIMESTAMP")) << where;
            } else if (amount.match(c.Name).hasMatch()) {
                EXPECT_EQ(c.Type, QStringLiteral("REAL")) << where;
            } else if (text.match(c.Name).hasMatch()) {
                // A text column must be declared in the DDL exactly as reported and end in COLLATE
                // NOCASE. That collation is what makes the case-blind lookup of 'k-4711' below
                // succeed.
                EXPECT_TRUE(ddl.contains(c.Name + QLatin1Char(' ') + c.Type) && c.Type.endsWith(QLatin1String("COLLATE NOCASE")))
                    << where;
            }
            // Every column of every table counts here, including those that match no prefix.
            ++checked;
        }
    }
    // Guards against an empty or truncated table list passing the type loop without checking
    // anything.
    EXPECT_GT(checked, 300);
    // Schema tables under their dotted names, dbo tables plain.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Verkauf.tAuftrag'")).toInt(), 1);
    // A table without a schema prefix is stored under its bare name.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'tkunde'")).toInt(), 1);
    // Text compares without letter case; amounts divide as decimals.
    Exec(QStringLiteral("INSERT INTO tkunde (kKunde, cKundenNr) VALUES (1, 'K-4711')"));
    // The row holds 'K-4711' and the query asks for 'k-4711'. Only the NOCASE collation on
    // cKundenNr lets the count come out as 1.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM tkunde WHERE cKundenNr = 'k-4711'")).toInt(), 1);
    // The integer 3 goes into a column declared REAL, so SQLite stores it with real affinity.
    Exec(QStringLiteral("INSERT INTO \"Rechnung.tRechnungPosition\" (kRechnungPosition, fAnzahl) VALUES (1, 3)"));
    Exec(QStringLiteral("INSERT INTO \"Rechnung.tRechnungPositionEckdaten\" (kRechnungPosition, fVKBruttoGesamt) VALUES (1, 10)"));
    // With real operands, 10 / 3 gives 3.3333… and lies within 0.0001 of the expected value.
    // Integer division would give 3 and fail.
    EXPECT_NEAR(Scalar(QStringLiteral("SELECT e.fVKBruttoGesamt / p.fAnzahl FROM \"Rechnung.tRechnungPosition\" p "
                                      "JOIN \"Rechnung.tRechnungPositionEckdaten\" e USING (kRechnungPosition)"))
                    .toDouble(),
                3.3333, 0.0001);
}

// SetUp has already created the schema in m_File, so a second creation on the same file must fail
// with a message containing "already".
TEST_F(StandInSchema, RefusesAFileThatHoldsTablesAlready)
{
    QString error;
    EXPECT_FALSE(CreateStandInSchema(m_File, &error));
    EXPECT_TRUE(error.contains(QLatin1String("already"))) << error.toStdString();
}

// Each name must appear as often as the table count says. "pos_kassenbuch" matches because the
// comparison ignores case. "tRechnung" matches the stored "Rechnung.tRechnung", so TABLE_NAME is
// the part after the dot. "TABLES" is 0 because the view does not list itself.
TEST_F(StandInSchema, InformationSchemaListsTablesBySchemaAndName)
{
    struct { const char* Name; int Count; } cases[] = {
        {"POS_KassenBuch", 1}, {"pos_kassenbuch", 1}, {"tEingangsRechnung", 1}, {"vopRechnung", 0},
        {"tRechnung", 1},      {"vRechnung", 1},      {"TABLES", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) AS anzahl FROM \"Information_Schema.Tables\" "
                                        "WHERE (Table_Name = '%1')").arg(QString::fromLatin1(c.Name)))
                      .toInt(),
                  c.Count)
            << c.Name;
    // TABLE_SCHEMA is the part before the dot. The view name is spelt here in a different case
    // than above and still resolves, since SQLite identifiers ignore case.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT TABLE_SCHEMA FROM \"INFORMATION_SCHEMA.TABLES\" WHERE TABLE_NAME = 'tRechnung'"))
                  .toString(),
              QStringLiteral("Rechnung"));
    // Views are listed with type VIEW under their own schema prefix.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT TABLE_SCHEMA || '/' || TABLE_TYPE FROM \"INFORMATION_SCHEMA.TABLES\" "
                                    "WHERE TABLE_NAME = 'vBestellungAttribute'"))
                  .toString(),
              QStringLiteral("DEPRECATED/VIEW"));
    // A name in two schemas is listed twice.
    Exec(QStringLiteral("CREATE TABLE \"Verkauf.POS_KassenBuch\" (x INTEGER)"));
    // The new Verkauf table and the existing plain POS_KassenBuch share a TABLE_NAME, so the name
    // is counted twice.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM \"INFORMATION_SCHEMA.TABLES\" WHERE TABLE_NAME = 'POS_KassenBuch'"))
                  .toInt(),
              2);
}

TEST_F(StandInSchema, DeprecatedViewsReadThroughTheNewerTables)
{
    // The fixture's connection is closed before the writer opens the same file. It is reopened
    // only after the writer's scope has ended.
    CloseStandInConnection(m_Db);
    {
        TStandInWriter w(m_File);
        ASSERT_TRUE(w.IsOpen()) << w.LastError().toStdString();
        TStandInCompany company;
        company.Name = QStringLiteral("Firma A");
        // Two history rows are asked for. The invoice is tied to the first of them, and the view
        // must still yield the company's key, checked as 1 below.
        company.HistoryCount = 2;
        const TStandInCompanyKeys keys = w.AddCompany(company);
        ASSERT_EQ(keys.History.size(), 2);
        TStandInInvoice inv;
        inv.Company = keys.Company;
        inv.CompanyHistory = keys.History.first();
        inv.InvoiceNo = QStringLiteral("RE-1");
        // The 5 ms part must come back below as the three-digit fraction ".005".
        inv.Created = QDateTime(QDate(2024, 5, 2), QTime(9, 30, 0, 5), Qt::UTC);
        inv.Positions << TStandInPosition{};
        // One attribute of each kind: integer, decimal, text and date-time. Each is read back as
        // text through the view.
        inv.Attributes = {{QStringLiteral("Anzahlung"), 1},
                          {QStringLiteral("Provision"), 2.5},
                          {QStringLiteral("Kostenstelle"), QStringLiteral("KST-100")},
                          {QStringLiteral("Liefertermin"), QDateTime(QDate(2024, 6, 1), QTime(8, 0), Qt::UTC)}};
        const TStandInInvoiceKeys k = w.AddInvoice(inv);
        // A positive invoice key means the writer succeeded. Otherwise its last error is shown.
        ASSERT_GT(k.Invoice, 0) << w.LastError().toStdString();
    }
    QString error;
    m_Db = OpenStandInConnection(m_File, &error);
    QSqlQuery q(m_Db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT kRechnung, kFirma, dErstellt, tBestellung_kBestellung FROM \"DEPRECATED.vRechnung\"")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toInt(), 1);
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("2024-05-02 09:30:00.005"));
    // The view also exposes tBestellung_kBestellung. The attribute query below selects by that
    // same key, 1.
    EXPECT_EQ(q.value(3).toInt(), 1);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT cName, cValue FROM \"DEPRECATED.vBestellungAttribute\" "
                                      "WHERE kBestellung = 1 ORDER BY cName")));
    QStringList values;
    while (q.next())
        values << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
    // Rows come back sorted by cName. The decimal 2.5 reads as "2,5", and the date-time without
    // milliseconds has no fraction.
    EXPECT_EQ(values, (QStringList{QStringLiteral("Anzahlung=1"), QStringLiteral("Kostenstelle=KST-100"),
                                   QStringLiteral("Liefertermin=2024-06-01 08:00:00"), QStringLiteral("Provision=2,5")}));
}

}  // namespace
