// The demo ERP database: deterministic, in the stand-in's stored forms, and
// holding every kind of document and fault the reader and its checks handle.
#include "tools/DemoERPBuilder.h"
#include "tests/tools/ToolsTestSupport.h"
#include "taxrules/EUVatRateTable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSqlError>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Opens a stand-in file for one test and closes it at the end of the scope.
class TOpenFile
{
public:
    // Opens the file with OpenStandInConnection; a failed open is a non-fatal failure carrying the
    // driver's error, and later queries then fail one by one through Scalar.
    explicit TOpenFile(const QString& file)
    {
        QString error;
        m_Db = OpenStandInConnection(file, &error);
        EXPECT_TRUE(m_Db.isOpen()) << error.toStdString();
    }
    // Closing in the destructor ties the connection to the scope, so a temporary TOpenFile closes
    // before the next statement.
    ~TOpenFile() { CloseStandInConnection(m_Db); }

    QVariant Scalar(const QString& sql)
    {
        QSqlQuery q(m_Db);
        // A failed query or one without rows records a failure naming the SQL and returns an
        // invalid QVariant, which Count turns into 0.
        if (!q.exec(sql) || !q.next()) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return {};
        }
        return q.value(0);
    }
    int Count(const QString& sql) { return Scalar(sql).toInt(); }
    // Hands out the connection for tests that read several rows with their own QSqlQuery.
    QSqlDatabase Database() const { return m_Db; }

    // Every row of every table, with SQLite's own text form of each value.
    QByteArray Dump()
    {
        // One SHA-256 covers all tables of StandInTables except views. Each table adds its name,
        // then one line per row with the quote() forms of its columns joined by '|', and the hex
        // digest is returned. quote() keeps NULL apart from the text NULL and a number apart from
        // its text, so equal digests mean equal stored values and types.
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const TStandInTable& t : StandInTables()) {
            if (t.IsView)
                continue;
            QStringList cols;
            for (const TStandInColumn& c : t.Columns)
                cols << QStringLiteral("quote(%1)").arg(c.Name);
            QSqlQuery q(m_Db);
            // Rows are read in rowid order, so the digest also changes when the same rows are
            // inserted in another order.
            EXPECT_TRUE(q.exec(QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid")
                                   .arg(cols.join(QLatin1String(" || '|' || ")), t.Name)))
                << q.lastError().text().toStdString();
            hash.addData(t.Name.toUtf8());
            while (q.next())
                hash.addData(q.value(0).toString().toUtf8() + '\n');
        }
        return hash.result().toHex();
    }

    QSqlDatabase m_Db;
};

class DemoERP : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Builds the demo file once for every DemoERP test, with default options, into a demo/
        // subfolder of a fresh temporary folder, which the builder has to create.
        s_Dir = new QTemporaryDir;
        s_File = s_Dir->filePath(QStringLiteral("demo/eazybusiness.sqlite"));
        QString error;
        TDemoERPOptions options;  // the defaults of `make run`
        s_Built = BuildDemoERP(s_File, options, &error, &s_Summary);
        // The outcome is kept in statics so each test's SetUp can stop with the build's error
        // text.
        s_Error = error;
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the folder and the built file; the pointer goes back
        // to null.
        delete s_Dir;
        s_Dir = nullptr;
    }
    // A failed build ends every test of the suite at once, with the builder's message.
    void SetUp() override { ASSERT_TRUE(s_Built) << s_Error.toStdString(); }

    static QTemporaryDir* s_Dir;
    static QString s_File;
    static bool s_Built;
    static QString s_Error;
    // Filled by the build with the counts that SummaryMatchesTheRows compares against the rows.
    static TDemoERPSummary s_Summary;
};
QTemporaryDir* DemoERP::s_Dir = nullptr;
QString DemoERP::s_File;
bool DemoERP::s_Built = false;
QString DemoERP::s_Error;
TDemoERPSummary DemoERP::s_Summary;

// Table names with a dot are quoted so SQLite does not read the part before the dot as a schema
// name.
const QString kInvoices = QStringLiteral("\"Rechnung.tRechnung\"");
const QString kPositions = QStringLiteral("\"Rechnung.tRechnungPosition\"");
// Invoices whose stored total differs from their positions by at least the given cents.
QString AmountDifference(int minCents, int maxCents)
{
    // Draft invoices are left out, and an invoice without positions compares with 0 through
    // IFNULL. The difference is rounded to whole cents before the range test, which includes both
    // ends: 0.014 counts as 1 cent and 0.004 as none, so AmountDifference(1, 2) holds differences
    // of 1 and 2 cents.
    return QStringLiteral(
               "SELECT count(*) FROM \"Rechnung.tRechnung\" AS r JOIN \"Rechnung.tRechnungEckdaten\" AS e "
               "ON e.kRechnung = r.kRechnung WHERE r.nIstEntwurf = 0 AND round(abs(e.fVkBruttoGesamt - IFNULL(("
               "SELECT sum(pe.fVKBruttoGesamt) FROM \"Rechnung.tRechnungPosition\" AS p "
               "JOIN \"Rechnung.tRechnungPositionEckdaten\" AS pe ON pe.kRechnungPosition = p.kRechnungPosition "
               "WHERE p.kRechnung = r.kRechnung), 0)) * 100) BETWEEN %1 AND %2")
        .arg(minCents)
        .arg(maxCents);
}

TEST(DemoERPDeterminism, SameSeedAndSizeGiveTheSameRowsOthersDiffer)
{
    QTemporaryDir dir;
    // Builds a fresh file with the given seed and size and returns its digest, so files are
    // compared by their stored rows, not their bytes.
    auto build = [&](const QString& name, quint32 seed, int size) {
        QString error;
        const QString file = dir.filePath(name);
        EXPECT_TRUE(BuildDemoERP(file, seed, size, &error)) << error.toStdString();
        return TOpenFile(file).Dump();
    };
    // The same seed and size must reproduce the first digest, while changing only the seed (7 to
    // 8) or only the size (120 to 121) must change it.
    const QByteArray first = build(QStringLiteral("a.sqlite"), 7, 120);
    EXPECT_EQ(build(QStringLiteral("b.sqlite"), 7, 120), first);
    EXPECT_NE(build(QStringLiteral("c.sqlite"), 8, 120), first);
    EXPECT_NE(build(QStringLiteral("d.sqlite"), 7, 121), first);
}

TEST_F(DemoERP, DatesAreStoredInTheFormTheDriverBinds)
{
    TOpenFile db(s_File);
    int dated = 0;
    for (const TStandInTable& t : StandInTables()) {
        if (t.IsView)
            continue;
        for (const TStandInColumn& c : t.Columns) {
            // Only columns declared TIMESTAMP are checked, and the same WHERE part serves both the
            // count of dated values and the count of misfits.
            if (c.Type != QLatin1String("TIMESTAMP"))
                continue;
            const QString where = QStringLiteral("FROM \"%1\" WHERE %2 IS NOT NULL").arg(t.Name, c.Name);
            dated += db.Count(QStringLiteral("SELECT count(*) ") + where);
            // A value fits when it is 23 characters of text shaped like '2024-03-31 23:59:59.997';
            // the GLOB bounds only the first digit of month, day and hour, so a day of 39 would
            // still pass.
            EXPECT_EQ(db.Count(QStringLiteral("SELECT count(*) %1 AND NOT (typeof(%2) = 'text' AND length(%2) = 23 "
                                              "AND %2 GLOB '[12][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9] "
                                              "[0-2][0-9]:[0-5][0-9]:[0-5][0-9].[0-9][0-9][0-9]')")
                                   .arg(where, c.Name)),
                      0)
                << t.Name.toStdString() << "." << c.Name.toStdString();
        }
    }
    // More than 1000 dated values make sure the check did not run over empty columns.
    EXPECT_GT(dated, 1000);
    // The day boundary: one invoice in the last millisecond of March, one at midnight.
    EXPECT_EQ(db.Count(QStringLiteral("SELECT count(*) FROM %1 WHERE dErstellt = '2024-03-31 23:59:59.997'").arg(kInvoices)), 1);
    EXPECT_EQ(db.Count(QStringLiteral("SELECT count(*) FROM %1 WHERE dErstellt = '2024-04-01 00:00:00.000'").arg(kInvoices)), 1);
}

TEST_F(DemoERP, HoldsEveryKindOfDocument)
{
    TOpenFile db(s_File);
    // Each case gives a label, a count query and the least count the default build must reach.
    // Some cases test the shape of a document rather than its mere existence: a part of an invoice
    // is a credit note at least 0.50 below the invoice's gross total, a part-list head is a
    // position whose part-list key is its own key with three components at net price 0, and the
    // Amazon case finds the order through the invoice's external order number.
    struct
    {
        const char* What;
        QString Sql;
        int AtLeast;
    } cases[] = {
        {"version", "SELECT count(*) FROM tversion WHERE cVersion = '1.6.32.0'", 1},
        {"active companies", "SELECT count(*) FROM tFirma WHERE cAktiv = 'Y'", 2},
        {"inactive company with invoices",
         "SELECT count(*) FROM \"DEPRECATED.vRechnung\" r JOIN tFirma f ON f.kFirma = r.kFirma WHERE f.cAktiv = 'N'", 1},
        {"invoices of the main company under two history keys",
         "SELECT count(DISTINCT kFirmaHistory) FROM \"Rechnung.tRechnung\" r JOIN tFirmaHistory h USING (kFirmaHistory) "
         "WHERE h.kFirma = 1", 2},
        {"draft invoices", "SELECT count(*) FROM \"Rechnung.tRechnung\" WHERE nIstEntwurf = 1", 1},
        {"credit notes", "SELECT count(*) FROM tGutschrift WHERE cGutschriftNr <> ''", 5},
        {"credit notes without number", "SELECT count(*) FROM tGutschrift WHERE cGutschriftNr = ''", 1},
        {"credit notes of part of an invoice",
         "SELECT count(*) FROM tGutschrift g JOIN \"Rechnung.tRechnungEckdaten\" e ON e.kRechnung = g.kRechnung "
         "WHERE g.fPreis < e.fVkBruttoGesamt - 0.5", 1},
        {"cancellation invoices", "SELECT count(*) FROM \"Rechnung.tRechnungStorno\" WHERE kStornoGutschrift IS NULL", 1},
        {"cancellations by credit note",
         "SELECT count(*) FROM \"Rechnung.tRechnungStorno\" s JOIN tGutschrift g ON g.kGutschrift = s.kStornoGutschrift", 1},
        {"positions at 19 %", "SELECT count(*) FROM \"Rechnung.tRechnungPosition\" WHERE fMwSt = 19", 20},
        {"positions at 7 %", "SELECT count(*) FROM \"Rechnung.tRechnungPosition\" WHERE fMwSt = 7", 20},
        {"positions at 0 %", "SELECT count(*) FROM \"Rechnung.tRechnungPosition\" WHERE fMwSt = 0 AND fVKNetto <> 0", 5},
        {"positions at other EU rates (OSS)",
         "SELECT count(*) FROM \"Rechnung.tRechnungPosition\" WHERE fMwSt NOT IN (0, 7, 19)", 1},
        {"invoices in CHF", "SELECT count(*) FROM \"Rechnung.tRechnung\" WHERE cWaehrung = 'CHF' AND fWaehrungsfaktor BETWEEN 0.9 AND 1.0", 1},
        {"invoices in GBP", "SELECT count(*) FROM \"Rechnung.tRechnung\" WHERE cWaehrung = 'GBP' AND fWaehrungsfaktor BETWEEN 0.8 AND 0.9", 1},
        {"invoices in USD", "SELECT count(*) FROM \"Rechnung.tRechnung\" WHERE cWaehrung = 'USD' AND fWaehrungsfaktor BETWEEN 1.0 AND 1.2", 1},
        {"credit notes in a foreign currency", "SELECT count(*) FROM tGutschrift WHERE cWaehrung <> 'EUR' AND fFaktor <> 1", 1},
        {"part-list heads with components",
         "SELECT count(*) FROM \"Rechnung.tRechnungPosition\" h WHERE h.kStuecklisteRechnungPos = h.kRechnungPosition "
         "AND (SELECT count(*) FROM \"Rechnung.tRechnungPosition\" c WHERE c.kStuecklisteRechnungPos = h.kRechnungPosition "
         "AND c.kRechnungPosition <> h.kRechnungPosition AND c.fVKNetto = 0) = 3", 1},
        {"coupons", "SELECT count(*) FROM \"Rechnung.tRechnungPosition\" WHERE nType = 3 AND fVKNetto < 0", 1},
        {"gift vouchers at 0 %", "SELECT count(*) FROM \"Rechnung.tRechnungPosition\" WHERE cArtNr LIKE 'GS-%' AND fMwSt = 0", 1},
        {"shipping positions", "SELECT count(*) FROM \"Rechnung.tRechnungPosition\" WHERE nType = 2 AND cArtNr = ''", 20},
        {"payment methods used", "SELECT count(DISTINCT kZahlungsArt) FROM \"Rechnung.tRechnung\"", 6},
        {"own shop", "SELECT count(*) FROM \"Rechnung.tRechnung\" r JOIN tPlattform p ON p.nPlattform = r.kPlattform WHERE p.cID = 'Shop'", 20},
        {"Amazon", "SELECT count(*) FROM \"Rechnung.tRechnung\" r JOIN tPlattform p ON p.nPlattform = r.kPlattform "
                   "WHERE p.cID LIKE 'Amazon.%' AND r.cExterneAuftragsnummer <> ''", 5},
        {"Amazon orders found by their external number",
         "SELECT count(*) FROM \"Rechnung.tRechnung\" r JOIN \"Verkauf.tAuftrag\" au "
         "ON au.cExterneAuftragsnummer = r.cExterneAuftragsnummer WHERE r.kPlattform IN (51, 52)", 5},
        {"eBay", "SELECT count(*) FROM \"Rechnung.tRechnung\" WHERE kPlattform = 3", 1},
        {"point of sale", "SELECT count(*) FROM \"Rechnung.tRechnung\" r JOIN tPlattform p ON p.nPlattform = r.kPlattform "
                          "WHERE p.cID LIKE '%LS-POS%'", 1},
        {"deliveries in Germany", "SELECT count(*) FROM \"Rechnung.tRechnungAdresse\" WHERE nTyp = 0 AND cISO = 'DE'", 100},
        {"EU deliveries with VAT id",
         "SELECT count(*) FROM \"Rechnung.tRechnung\" r JOIN \"Rechnung.tRechnungAdresse\" a ON a.kRechnung = r.kRechnung "
         "AND a.nTyp = 0 JOIN tland l ON l.cISO = a.cISO WHERE l.nEU = 1 AND a.cISO <> 'DE' AND r.cKundeUstId <> ''", 3},
        {"EU deliveries without VAT id",
         "SELECT count(*) FROM \"Rechnung.tRechnung\" r JOIN \"Rechnung.tRechnungAdresse\" a ON a.kRechnung = r.kRechnung "
         "AND a.nTyp = 0 JOIN tland l ON l.cISO = a.cISO WHERE l.nEU = 1 AND a.cISO <> 'DE' AND r.cKundeUstId = ''", 5},
        {"deliveries to Switzerland", "SELECT count(*) FROM \"Rechnung.tRechnungAdresse\" WHERE nTyp = 0 AND cISO = 'CH'", 1},
        {"deliveries to the USA", "SELECT count(*) FROM \"Rechnung.tRechnungAdresse\" WHERE nTyp = 0 AND cISO = 'US'", 1},
        {"deliveries to Great Britain", "SELECT count(*) FROM \"Rechnung.tRechnungAdresse\" WHERE nTyp = 0 AND cISO = 'GB'", 1},
        {"shipped from Austria", "SELECT count(*) FROM \"Rechnung.tRechnung\" WHERE cVersandlandISO = 'AT' AND cUstId LIKE 'ATU%'", 1},
        {"Helgoland", "SELECT count(*) FROM \"Rechnung.tRechnungAdresse\" WHERE nTyp = 0 AND cPLZ = '27498'", 1},
        {"deposit invoices", "SELECT count(*) FROM \"DEPRECATED.vBestellungAttribute\" WHERE cName = 'Anzahlung' AND cValue = '1'", 1},
        {"cost units", "SELECT count(*) FROM \"DEPRECATED.vBestellungAttribute\" WHERE cName = 'Kostenstelle'", 1},
        {"bank data of the payment", "SELECT count(*) FROM tinetzahlungsinfo WHERE cIBAN LIKE 'DE%'", 1},
        {"customers' bank accounts", "SELECT count(*) FROM tkontodaten", 1},
        {"warehouse of a shipped position",
         "SELECT count(*) FROM \"Rechnung.tRechnungPosition\" bp JOIN tLieferscheinPos lsp ON lsp.kBestellPos = bp.kAuftragPosition "
         "JOIN tWarenLagerAusgang wla ON wla.kLieferscheinPos = lsp.kLieferscheinPos "
         "JOIN tWarenLagerPlatz wlp ON wlp.kWarenLagerPlatz = wla.kWarenLagerPlatz", 100},
        {"warehouses with their country", "SELECT count(*) FROM tWarenLager wl JOIN tland co ON co.cName = wl.cLand", 3},
        {"payments", "SELECT count(*) FROM tZahlung", 100},
        {"shipping dates", "SELECT count(*) FROM tVersandInfo", 100},
        {"tax zones of the main company", "SELECT count(*) FROM tsteuerzone WHERE kFirma = 1", 5},
        {"default currency", "SELECT count(*) FROM tWaehrung WHERE nStandard = 1 AND cEAMapping = 'EUR'", 1},
        {"purchase invoices", "SELECT count(*) FROM tEingangsRechnung", 1},
        {"eBay account of the main company", "SELECT count(*) FROM ebay_user WHERE kFirma = 1", 1},
    };
    // Each case is checked on its own, and a shortfall prints its label.
    for (const auto& c : cases)
        EXPECT_GE(db.Count(c.Sql), c.AtLeast) << c.What;
}

TEST_F(DemoERP, HoldsTheFaultsTheChecksMustFind)
{
    TOpenFile db(s_File);
    // Common head of three fault queries: non-draft invoices with their delivery address (nTyp 0)
    // and the order of one of their positions, picked by LIMIT 1; each case appends its own
    // condition after the trailing AND.
    const QString vatOfDelivery = QStringLiteral(
        "SELECT count(*) FROM \"Rechnung.tRechnung\" r JOIN \"Rechnung.tRechnungAdresse\" a ON a.kRechnung = r.kRechnung "
        "AND a.nTyp = 0 JOIN \"Verkauf.tAuftrag\" au ON au.kAuftrag = (SELECT kAuftrag FROM \"Rechnung.tRechnungPosition\" "
        "p WHERE p.kRechnung = r.kRechnung LIMIT 1) WHERE r.nIstEntwurf = 0 AND ");
    // Each fault query must find at least one row. In the other-country case, Greek IDs starting
    // with EL, the prefix Greek VAT IDs carry, are excluded so they are not taken for a foreign
    // ID.
    struct
    {
        const char* What;
        QString Sql;
    } cases[] = {
        {"rounding difference of a cent", AmountDifference(1, 2)},
        {"amount difference", AmountDifference(3, 1000000)},
        {"credit note amount difference",
         "SELECT count(*) FROM tGutschrift g WHERE abs(g.fPreis - (SELECT sum(round(nAnzahl * fVKPreis, 2)) FROM tGutschriftPos "
         "WHERE tGutschrift_kGutschrift = g.kGutschrift)) > 0.1"},
        {"VAT id without country prefix",
         "SELECT count(*) FROM \"Rechnung.tRechnung\" WHERE cKundeUstId GLOB '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]'"},
        {"malformed VAT id", "SELECT count(*) FROM \"Rechnung.tRechnung\" WHERE cKundeUstId GLOB '[0-9][0-9][A-Z]*'"},
        {"Spanish VAT id without prefix", "SELECT count(*) FROM \"Rechnung.tRechnung\" WHERE cKundeUstId GLOB 'X[0-9]*L'"},
        {"VAT id of another country", vatOfDelivery + "r.cKundeUstId GLOB '[A-Z][A-Z]*' AND substr(r.cKundeUstId, 1, 2) <> a.cISO "
                                                      "AND NOT (a.cISO = 'GR' AND r.cKundeUstId LIKE 'EL%')"},
        {"tax-free EU delivery to a company without VAT id",
         vatOfDelivery + "au.nSteuereinstellung = 1 AND r.cKundeUstId = '' AND a.cFirma <> ''"},
        {"VAT charged despite a VAT id",
         vatOfDelivery + "a.cISO IN ('NL') AND r.cKundeUstId <> '' AND EXISTS (SELECT 1 FROM \"Rechnung.tRechnungPosition\" p "
                         "WHERE p.kRechnung = r.kRechnung AND p.fMwSt > 0)"},
        {"19 % and 7 % in one invoice",
         "SELECT count(*) FROM \"Rechnung.tRechnung\" r WHERE EXISTS (SELECT 1 FROM \"Rechnung.tRechnungPosition\" p "
         "WHERE p.kRechnung = r.kRechnung AND p.fMwSt = 19) AND EXISTS (SELECT 1 FROM \"Rechnung.tRechnungPosition\" p "
         "WHERE p.kRechnung = r.kRechnung AND p.fMwSt = 7)"},
        {"a priced 0 % position beside taxed ones",
         "SELECT count(*) FROM \"Rechnung.tRechnung\" r WHERE EXISTS (SELECT 1 FROM \"Rechnung.tRechnungPosition\" p "
         "WHERE p.kRechnung = r.kRechnung AND p.fMwSt = 0 AND p.fVKNetto > 0) AND EXISTS (SELECT 1 FROM "
         "\"Rechnung.tRechnungPosition\" p WHERE p.kRechnung = r.kRechnung AND p.fMwSt > 0)"},
        {"currency code of two letters", "SELECT count(*) FROM \"Rechnung.tRechnung\" WHERE length(cWaehrung) < 3"},
        {"own VAT id of another country than the ship-from country",
         "SELECT count(*) FROM \"Rechnung.tRechnung\" WHERE cVersandlandISO = 'DE' AND cUstId LIKE 'PL%'"},
        {"invoice without positions",
         "SELECT count(*) FROM \"Rechnung.tRechnung\" r WHERE NOT EXISTS (SELECT 1 FROM \"Rechnung.tRechnungPosition\" p "
         "WHERE p.kRechnung = r.kRechnung)"},
        {"customer without number", "SELECT count(*) FROM \"Rechnung.tRechnung\" WHERE cKundennr = '' AND kKunde IS NOT NULL"},
        {"customer number with letters", "SELECT count(*) FROM \"Rechnung.tRechnung\" WHERE cKundennr GLOB '*[^0-9]*'"},
        {"salutation in the company field", "SELECT count(*) FROM \"Rechnung.tRechnungAdresse\" WHERE cFirma = 'Herr'"},
    };
    // Any fault that is missing prints its label; beyond the first row the counts are free.
    for (const auto& c : cases)
        EXPECT_GE(db.Count(c.Sql), 1) << c.What;
    // The text of the demo has no trailing blanks (the server would ignore them, SQLite does not).
    EXPECT_EQ(db.Count(QStringLiteral("SELECT count(*) FROM \"Rechnung.tRechnungAdresse\" WHERE cName LIKE '% ' "
                                      "OR cFirma LIKE '% ' OR cStrasse LIKE '% '")),
              0);
}

TEST_F(DemoERP, SummaryMatchesTheRows)
{
    TOpenFile db(s_File);
    // Invoices counts only non-drafts and Drafts only drafts; together they must give the default
    // Size, so no document is left out of both.
    EXPECT_EQ(db.Count(QStringLiteral("SELECT count(*) FROM %1 WHERE nIstEntwurf = 0").arg(kInvoices)), s_Summary.Invoices);
    EXPECT_EQ(db.Count(QStringLiteral("SELECT count(*) FROM %1 WHERE nIstEntwurf = 1").arg(kInvoices)), s_Summary.Drafts);
    EXPECT_EQ(s_Summary.Invoices + s_Summary.Drafts, TDemoERPOptions().Size);
    EXPECT_EQ(db.Count(QStringLiteral("SELECT count(*) FROM tGutschrift WHERE cGutschriftNr <> ''")), s_Summary.CreditNotes);
    EXPECT_EQ(db.Count(QStringLiteral("SELECT count(*) FROM tGutschrift WHERE cGutschriftNr = ''")),
              s_Summary.CreditNotesWithoutNumber);
    EXPECT_EQ(db.Count(QStringLiteral("SELECT count(*) FROM \"Rechnung.tRechnungStorno\" WHERE kStornoGutschrift IS NULL")),
              s_Summary.Cancellations);
    EXPECT_EQ(db.Count(QStringLiteral("SELECT count(*) FROM \"Rechnung.tRechnungStorno\" WHERE kStornoGutschrift IS NOT NULL")),
              s_Summary.CancellationsByCreditNote);
    // ForeignCurrency counts only non-draft invoices in these seven currencies.
    EXPECT_EQ(db.Count(QStringLiteral("SELECT count(*) FROM %1 WHERE nIstEntwurf = 0 AND cWaehrung IN ('CHF', 'GBP', 'USD', 'PLN', 'DKK', 'SEK', 'CZK')")
                           .arg(kInvoices)),
              s_Summary.ForeignCurrency);
    EXPECT_EQ(db.Count(QStringLiteral("SELECT count(*) FROM POS_KassenBuch")), s_Summary.CashBookEntries);
    // Only the documents built with a difference have one: every other stored total is the positions' sum.
    const int invoiceDifferences = db.Count(AmountDifference(1, 100000000));
    // Credit notes compare their total with the sum of quantity times price per position, each
    // product rounded to cents, with a missing sum counting as 0.
    const int creditDifferences = db.Count(QStringLiteral(
        "SELECT count(*) FROM tGutschrift g WHERE round(abs(g.fPreis - IFNULL((SELECT sum(round(nAnzahl * fVKPreis, 2)) "
        "FROM tGutschriftPos WHERE tGutschrift_kGutschrift = g.kGutschrift), 0)) * 100) >= 1"));
    // AmountDifferences covers invoices and credit notes together, so an unplanned difference in
    // either breaks the equality.
    EXPECT_EQ(invoiceDifferences + creditDifferences, s_Summary.AmountDifferences);
    // The fault counts are only bounded from below.
    EXPECT_GE(s_Summary.VatIdFaults, 5);
    EXPECT_GE(s_Summary.MixedRates, 2);
    // Net and gross of a position fit its rate.
    EXPECT_EQ(db.Count(QStringLiteral("SELECT count(*) FROM %1 p JOIN \"Rechnung.tRechnungPositionEckdaten\" e "
                                      "USING (kRechnungPosition) WHERE abs(e.fVKBruttoGesamt - round(p.fAnzahl * p.fVKNetto "
                                      "* (100 + p.fMwSt) / 100, 2)) > 0.011 * p.fAnzahl")
                           .arg(kPositions)),
              0);
}

TEST_F(DemoERP, KeysPointToExistingRows)
{
    TOpenFile db(s_File);
    // Each link names a child table and column and the parent table and key it points to; NULL and
    // 0 in the child column mean no reference and are skipped.
    struct
    {
        const char* Child;
        const char* Column;
        const char* Parent;
        const char* Key;
    } links[] = {
        {"Rechnung.tRechnung", "kKunde", "tkunde", "kKunde"},
        {"Rechnung.tRechnung", "kFirmaHistory", "tFirmaHistory", "kFirmaHistory"},
        {"Rechnung.tRechnung", "kZahlungsArt", "tZahlungsart", "kZahlungsart"},
        {"Rechnung.tRechnung", "kPlattform", "tPlattform", "nPlattform"},
        {"Rechnung.tRechnungPosition", "kRechnung", "Rechnung.tRechnung", "kRechnung"},
        {"Rechnung.tRechnungPosition", "kAuftrag", "Verkauf.tAuftrag", "kAuftrag"},
        {"Rechnung.tRechnungPosition", "kAuftragPosition", "Verkauf.tAuftragPosition", "kAuftragPosition"},
        {"Rechnung.tRechnungPositionEckdaten", "kRechnungPosition", "Rechnung.tRechnungPosition", "kRechnungPosition"},
        {"Rechnung.tRechnungEckdaten", "kRechnung", "Rechnung.tRechnung", "kRechnung"},
        {"Rechnung.tRechnungAdresse", "kRechnung", "Rechnung.tRechnung", "kRechnung"},
        {"Rechnung.tRechnungStorno", "kRechnung", "Rechnung.tRechnung", "kRechnung"},
        {"Rechnung.tRechnungStorno", "kStornoGutschrift", "tGutschrift", "kGutschrift"},
        {"Verkauf.tAuftragAdresse", "kAuftrag", "Verkauf.tAuftrag", "kAuftrag"},
        {"Verkauf.tAuftragEckdaten", "kAuftrag", "Verkauf.tAuftrag", "kAuftrag"},
        {"Verkauf.tAuftragAttribut", "kAttribut", "tAttribut", "kAttribut"},
        {"tAttribut", "kFeldTyp", "tFeldTyp", "kFeldTyp"},
        {"tGutschrift", "kRechnung", "Rechnung.tRechnung", "kRechnung"},
        {"tGutschrift", "kRechnungsAdresse", "trechnungsadresse", "kRechnungsAdresse"},
        {"tGutschrift", "kFirma", "tFirma", "kFirma"},
        {"tGutschriftPos", "tGutschrift_kGutschrift", "tGutschrift", "kGutschrift"},
        {"tGutschriftPos", "kRechnungPosition", "Rechnung.tRechnungPosition", "kRechnungPosition"},
        {"tGutschriftPos", "kBestellPos", "Verkauf.tAuftragPosition", "kAuftragPosition"},
        {"tAdresse", "kKunde", "tkunde", "kKunde"},
        {"tkunde", "kKundenGruppe", "tKundenGruppe", "kKundenGruppe"},
        {"tZahlung", "kBestellung", "Verkauf.tAuftrag", "kAuftrag"},
        {"tVersandInfo", "kBestellung", "Verkauf.tAuftrag", "kAuftrag"},
        {"tLieferscheinPos", "kBestellPos", "Verkauf.tAuftragPosition", "kAuftragPosition"},
        {"tWarenLagerAusgang", "kWarenLagerPlatz", "tWarenLagerPlatz", "kWarenLagerPlatz"},
        {"tWarenLagerPlatz", "kWarenLager", "tWarenLager", "kWarenLager"},
        {"tSteuersatz", "kSteuerzone", "tsteuerzone", "kSteuerzone"},
        {"tSteuersatz", "kStSchl", "tSteuerschluessel", "kSteuerschluessel"},
        {"tArtikel", "kWarenGruppe", "tWarenGruppe", "kWarenGruppe"},
    };
    // Counts child rows whose key finds no parent; all four names go into the SQL as they stand,
    // with the table names quoted, and the child column is printed on failure.
    for (const auto& l : links)
        EXPECT_EQ(db.Count(QStringLiteral("SELECT count(*) FROM \"%1\" AS c WHERE c.%2 IS NOT NULL AND c.%2 <> 0 AND "
                                          "NOT EXISTS (SELECT 1 FROM \"%3\" AS p WHERE p.%4 = c.%2)")
                               .arg(QString::fromLatin1(l.Child), QString::fromLatin1(l.Column),
                                    QString::fromLatin1(l.Parent), QString::fromLatin1(l.Key))),
                  0)
            << l.Child << "." << l.Column;
    // Every invoice has its delivery and invoice address, every order both too.
    EXPECT_EQ(db.Count(QStringLiteral("SELECT count(*) FROM %1 r WHERE (SELECT count(*) FROM \"Rechnung.tRechnungAdresse\" a "
                                      "WHERE a.kRechnung = r.kRechnung AND a.nTyp IN (0, 1)) <> 2")
                           .arg(kInvoices)),
              0);
    // Orders are held to the same rule: their addresses of nTyp 0 and 1 must number exactly two
    // together.
    EXPECT_EQ(db.Count(QStringLiteral("SELECT count(*) FROM \"Verkauf.tAuftrag\" au WHERE (SELECT count(*) FROM "
                                      "\"Verkauf.tAuftragAdresse\" a WHERE a.kAuftrag = au.kAuftrag AND a.nTyp IN (0, 1)) <> 2")),
              0);
    // Credit notes and cancellations come after the invoice they refer to, and keys follow the dates.
    EXPECT_EQ(db.Count(QStringLiteral("SELECT count(*) FROM tGutschrift g JOIN %1 r USING (kRechnung) WHERE g.dErstellt <= r.dErstellt")
                           .arg(kInvoices)),
              0);
    EXPECT_EQ(db.Count(QStringLiteral("SELECT count(*) FROM \"Rechnung.tRechnungStorno\" s JOIN %1 r USING (kRechnung) "
                                      "WHERE s.dStorniert <= r.dErstellt")
                           .arg(kInvoices)),
              0);
    // Invoice k + 1 must not be created before invoice k; keys with gaps between them are not
    // compared.
    EXPECT_EQ(db.Count(QStringLiteral("SELECT count(*) FROM %1 a JOIN %1 b ON b.kRechnung = a.kRechnung + 1 "
                                      "WHERE b.dErstellt < a.dErstellt")
                           .arg(kInvoices)),
              0);
}

TEST(DemoERPOptions, PositionCountAndCashBookAreConfigurable)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.sqlite"));
    TDemoERPOptions options;
    options.Seed = 3;
    options.Size = 200;
    options.PositionsPerDocument = 3;
    options.CashBookEntries = 19;
    options.CreditNotesPerMille = 100;
    QString error;
    TDemoERPSummary summary;
    ASSERT_TRUE(BuildDemoERP(file, options, &error, &summary)) << error.toStdString();
    TOpenFile db(file);
    // Purpose-made documents keep their shape; the others have exactly three positions.
    const int threes = db.Count(QStringLiteral(
        "SELECT count(*) FROM \"Rechnung.tRechnung\" r WHERE (SELECT count(*) FROM \"Rechnung.tRechnungPosition\" p "
        "WHERE p.kRechnung = r.kRechnung) = 3"));
    // Up to 40 of the 200 documents may be special ones with another number of positions.
    EXPECT_GE(threes, 200 - 40);
    EXPECT_EQ(db.Count(QStringLiteral("SELECT count(*) FROM POS_KassenBuch")), 19);
    // The cash book follows the option exactly, both in the file and in the summary.
    EXPECT_EQ(summary.CashBookEntries, 19);
    // 100 per mille credit notes, besides those that cancel an invoice and the
    // goodwill ones without an invoice.
    EXPECT_EQ(summary.CreditNotes + summary.CreditNotesWithoutNumber - summary.CancellationsByCreditNote
                  - summary.CreditNotesWithoutInvoice,
              20);
    // 100 per mille of 200 documents gives the 20; the three goodwill credit notes are the rows
    // with a null kRechnung.
    EXPECT_EQ(summary.CreditNotesWithoutInvoice, 3);
    EXPECT_EQ(db.Count(QStringLiteral("SELECT count(*) FROM tGutschrift WHERE kRechnung IS NULL")), 3);
}

// Sales to consumers in another EU country, as the OSS return takes them: each
// taxed position's rate must be one of the destination's rates on the sale's day.
// From July 2021 every company charges them; one sale of the last quarter, to
// France where the year has one, carries the German 19 % by mistake.
TEST(DemoERPRates, FromJuly2021SalesToConsumersAbroadCarryTheirCountrysRatesButOne)
{
    struct Case {
        int Year;
        quint32 Seed;
        int Size;
    };
    // Five builds over several years, seeds and sizes must each show the same single misfit; in
    // 2021 only sales from July on are read.
    const Case cases[] = {{2021, 1, 300}, {2024, 1, 300}, {2026, 1, 300}, {2024, 4, 120}, {2025, 9, 200}};
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the year to every failure inside this pass.
        SCOPED_TRACE(c.Year);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("eazy.sqlite"));
        TDemoERPOptions options;
        options.Year = c.Year;
        options.Seed = c.Seed;
        options.Size = c.Size;
        QString error;
        ASSERT_TRUE(BuildDemoERP(file, options, &error)) << error.toStdString();
        TOpenFile db(file);
        QSqlQuery q(db.Database());
        // Reads every priced position of non-draft invoices from July 2021 that went to an EU
        // country other than the ship-from country without a customer VAT ID; dErstellt is text,
        // so the date filter and substr work on its yyyy-MM-dd start.
        ASSERT_TRUE(q.exec(QStringLiteral(
            "SELECT r.kRechnung, substr(r.dErstellt, 1, 10), a.cISO, p.fMwSt FROM \"Rechnung.tRechnung\" r "
            "JOIN \"Rechnung.tRechnungAdresse\" a ON a.kRechnung = r.kRechnung AND a.nTyp = 0 "
            "JOIN tland l ON l.cISO = a.cISO AND l.nEU = 1 "
            "JOIN \"Rechnung.tRechnungPosition\" p ON p.kRechnung = r.kRechnung "
            "WHERE r.nIstEntwurf = 0 AND r.cKundeUstId = '' AND a.cISO <> r.cVersandlandISO AND p.fVKNetto <> 0 "
            "AND r.dErstellt >= '2021-07-01'")))
            << q.lastError().text().toStdString();
        int sales = 0;
        QSet<QString> misfits;  // country, rate and quarter: one group of the OSS return
        QSet<int> misfitInvoices;
        while (q.next()) {
            const QDate day = QDate::fromString(q.value(1).toString(), Qt::ISODate);
            const QString iso = q.value(2).toString();
            // Rates become integer tenths of a percent (5.5 % to 55, 19 % to 190) and are compared
            // that way with the row's rates, avoiding comparisons of doubles.
            const int rate = int(std::lround(q.value(3).toDouble() * 10.0));
            const REUVat* row = FindEUVatRate(iso, day);
            // A country without a row for that day ends the whole test, not just this pass, and
            // names the country.
            ASSERT_NE(row, nullptr) << iso.toStdString();
            ++sales;
            // Tax-free positions belong to the fault documents the read refuses.
            if (rate == 0 || rate == row->Standard || rate == row->Reduced1 || rate == row->Reduced2
                || rate == row->Reduced3)
                continue;
            // (month + 2) / 3 gives the quarter, for example (11 + 2) / 3 = 4 for November.
            misfits << QStringLiteral("%1 %2 Q%3").arg(iso).arg(rate).arg((day.month() + 2) / 3);
            misfitInvoices << q.value(0).toInt();
        }
        EXPECT_GT(sales, 10);
        // Exactly one group and one invoice may hold a rate the destination lacks; the message
        // lists all groups found.
        EXPECT_EQ(misfits.size(), 1) << QStringList(misfits.values()).join(", ").toStdString();
        EXPECT_EQ(misfitInvoices.size(), 1);
        if (!misfits.isEmpty()) {
            // That misfit must be 19 %, written 190, in the fourth quarter, to a country other
            // than DE.
            EXPECT_TRUE(misfits.values().first().endsWith(" 190 Q4")) << misfits.values().first().toStdString();
            EXPECT_NE(misfits.values().first().left(2), QStringLiteral("DE"));
        }
    }
}

TEST(DemoERPFile, IsReplacedOnlyByACompleteDatabase)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sub/eazy.sqlite"));
    QString error;
    ASSERT_TRUE(BuildDemoERP(file, 1, 40, &error)) << error.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes of the first good build, which the failed builds below must leave untouched.
    const QByteArray before = f.readAll();
    f.close();

    TDemoERPOptions bad;
    bad.Size = -1;
    // A negative size is refused with an error text.
    EXPECT_FALSE(BuildDemoERP(file, bad, &error));
    EXPECT_FALSE(error.isEmpty());
    bad = TDemoERPOptions();
    bad.Year = 1999;
    // A year of 1999 is refused as well; afterwards the file still holds the first build's bytes
    // and no .tmp file is left beside it.
    EXPECT_FALSE(BuildDemoERP(file, bad, &error));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".tmp")));

    ASSERT_TRUE(BuildDemoERP(file, 2, 40, &error)) << error.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A good build with seed 2 does replace the file, again without leaving a .tmp behind.
    EXPECT_NE(f.readAll(), before);
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".tmp")));

    // A folder in the way of the file: the error is reported, nothing is left behind.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    // blocked/x makes blocked a non-empty folder at the place of the file, so the build must fail,
    // the folder must stay, and no .tmp may appear.
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/x")));
    EXPECT_FALSE(BuildDemoERP(blocked, 1, 10, &error));
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    EXPECT_FALSE(QFile::exists(blocked + QStringLiteral(".tmp")));
}

}  // namespace
