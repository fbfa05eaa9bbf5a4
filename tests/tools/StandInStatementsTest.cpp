// The reader's statements, in the SQLite form the dialect gives them, run on
// the demo database through QODBC: the stand-in holds every table and column
// they name, and its rows come back with the types the reader reads.
#include "tools/DemoERPBuilder.h"
#include "tests/tools/ToolsTestSupport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A subselect added to a select list, with %1 the attribute name and %2 the column alias. It
// yields an order attribute of language 0 as text, chosen by nDatenTyp: 0 gives the integer, 1 the
// decimal with its point turned into a comma, 2 the text, 3 the date via strftime; any other type
// gives NULL. LIMIT 1 keeps one value per order. QString::arg replaces only %1 and %2, so
// strftime's %Y, %m, %d, %H, %M and %S stay as written.
const char* const kAttribute =
    ",(select CASE WHEN tFeldTyp.nDatenTyp = 0 THEN CAST(tAuftragAttributSprache.nWertInt AS TEXT) "
    "WHEN tFeldTyp.nDatenTyp = 1 THEN replace(CAST(tAuftragAttributSprache.fWertDecimal AS TEXT), '.', ',') "
    "WHEN tFeldTyp.nDatenTyp = 2 THEN CAST(tAuftragAttributSprache.cWertVarchar AS TEXT) "
    "WHEN tFeldTyp.nDatenTyp = 3 THEN strftime('%Y-%m-%d %H:%M:%S', tAuftragAttributSprache.dWertDateTime) END AS cValue\n"
    "FROM \"Verkauf.tAuftragAttribut\" AS tAuftragAttribut\n"
    "JOIN \"Verkauf.tAuftragAttributSprache\" AS tAuftragAttributSprache ON tAuftragAttributSprache.kAuftragAttribut = "
    "tAuftragAttribut.kAuftragAttribut AND tAuftragAttributSprache.kSprache = 0\n"
    "JOIN tAttribut as at ON at.kAttribut = tAuftragAttribut.kAttribut\n"
    "JOIN tAttributSprache as ats ON ats.kAttribut = (at.kAttribut) AND (ats.kSprache = 0)\n"
    "JOIN tFeldTyp ON tFeldTyp.kFeldTyp = at.kFeldTyp\n"
    "where (tAuftragAttribut.kAuftrag = au.kAuftrag)\n"
    "and (ats.cName = '%1') LIMIT 1) as %2\n";

// Fills the template: Attribute("Kostenstelle", "Cost1") gives ",(select ... and (ats.cName =
// 'Kostenstelle') LIMIT 1) as Cost1". The name is read as UTF-8 because Kostenträger holds an
// umlaut; the alias is plain ASCII.
QString Attribute(const char* name, const char* column)
{
    return QString::fromUtf8(kAttribute).arg(QString::fromUtf8(name), QString::fromLatin1(column));
}

// Address and customer columns shared by the document statements.
const char* const kAddressColumns =
    ",al.cFirma as alfirma, al.cAnrede as alanrede, al.cTitel as altitel, al.cVorname as alvorname, al.cName as alname\n"
    ",al.cStrasse as alstr, al.cPLZ as alplz, al.cOrt as alort, al.cLand as alland, al.cTel as altel, al.cFax as alfax\n"
    ",al.cZusatz as alzh, al.cISO as aliso\n"
    ",au.cKundeUstId  as alvat\n"
    ",k.nDebitorennr as debino\n"
    ",ka.cFirma as cufirma, ka.cAnrede as cuanrede, ka.cTitel as cutitel, ka.cVorname as cuvorname, ka.cName as cuname\n"
    ",ka.cStrasse as custr, ka.cPLZ as cuplz, ka.cOrt as cuort, ka.cLand as culand, ka.cTel as cutel, ka.cFax as cufax\n"
    ",'' as cuzh, ka.cISO as cuiso, ka.cMail as email, ka.cUSTID as cuvat\n"
    ",k.cKundenNr as custnok, k.kKundenGruppe as KundenGruppe, k.nZahlungsziel as TermPay\n";

// Builds one text for invoices (false) or cancellations (true). The two forms differ in the date
// used as BillDate, BelegTyp 160 or 171, the FROM clause, the date filter and the draft filter.
// Both take two bound values, a start that is included and an end that is excluded, and return one
// row per document ordered by kRechnung.
QString InvoiceStatement(bool cancellations)
{
    QString s = QStringLiteral(
        "select\n"
        "inv.kRechnung as PosID, fh.kFirma as kFirma, inv.nZahlungszielTage as Zahlungsziel\n"
        ",CASE WHEN (bed.nZahlungStatus = 2) THEN 'Y' ELSE 'N' END AS cBezahlt\n");
    // A cancellation is dated by dStorniert, an invoice by dErstellt; both date columns carry the
    // same value.
    s += cancellations ? QStringLiteral(",inv.kRechnung as BillID, inv.cRechnungsNr as cBillNo, '' as cVoucherNo, "
                                        "invs.dStorniert as BillDate, invs.dStorniert as Bill2Date\n")
                       : QStringLiteral(",inv.kRechnung as BillID, inv.cRechnungsNr as cBillNo, '' as cVoucherNo, "
                                        "inv.dErstellt as BillDate, inv.dErstellt as Bill2Date\n");
    // Gutschein is the constant 0.0 in both forms, cast so it has the same decimal type as the
    // amount columns.
    s += QStringLiteral(
        ",'' as OrderLedger\n,au.fFaktor\n,inv.cExterneAuftragsnummer as cInetBestellNr\n"
        ",inv.kVersandArt, inv.kVersandArt as Versandart\n,au.cAuftragsNr as cOrderNo\n"
        ",au.kKunde as kkey, inv.kPlattform as nPlatform\n,au.nSteuereinstellung as nUStFrei\n"
        ",IFNULL(CAST(0.0 AS DECIMAL(25, 13)), 0.0) AS Gutschein\n,au.dVoraussichtlichesLieferdatum as dLieferdatum\n"
        ",aueck.dLetzterVersand as dVersandt, inv.dValutadatum as PaidAt\n,inv.kZahlungsArt as iPayment\n"
        ",inv.cKundeUstId as SVatID, inv.cVersandlandISO, inv.cUstId as CountryVatID\n,inv.cZahlungsart as Payment\n"
        ",inv.cWaehrung as Cur\n,au.cVersandlandWaehrung as ShippingCur, au.fVersandlandWaehrungFaktor as ShippingCurFactor\n"
        ", pf.cID as Platform, au.dErstellt as OrderDate\n");
    // These delivery-address and customer columns are shared with the credit-note statement. The
    // text holds no non-ASCII character, so Latin-1 reads it as written.
    s += QString::fromLatin1(kAddressColumns);
    s += QStringLiteral(
        ",inv.cKundennr as custno\n"
        ",ar.cFirma as arfirma, ar.cAnrede as aranrede, ar.cTitel as artitel, ar.cVorname as arvorname, ar.cName as arname\n"
        ",ar.cStrasse as arstr, ar.cPLZ as arplz, ar.cOrt as arort, ar.cLand as arland, ar.cTel as artel, ar.cFax as arfax\n"
        ",ar.cAdresszusatz as arzh\n,ar.cISO as ariso\n,inv.cKundeUstId as arvat, inv.cUstId as CountryVatID\n"
        ",bd.cBankName, bd.cBLZ, bd.cKontoNr, bd.cInhaber, bd.cIBAN, bd.cBIC\n"
        ",bed.fVkBruttoGesamt as gValue, bed.fVkBruttoGesamt - bed.fVkNettoGesamt as gTaxValue\n");
    // Three order attributes, each its own subselect column: Cost1, Cost2 and Deposit.
    s += Attribute("Kostenstelle", "Cost1") + Attribute("Kostenträger", "Cost2") + Attribute("Anzahlung", "Deposit");
    // The document type the reader gets: 171 marks a cancellation, 160 an invoice.
    s += cancellations ? QStringLiteral(", 171 AS BelegTyp\n") : QStringLiteral(", 160 AS BelegTyp\n");
    // Each subselect takes the first matching row, so an order with several shipments or payments
    // still gives one value and not extra rows.
    s += QStringLiteral(
        ",(SELECT dVersanddatum from tVersandInfo as vi where (vi.kBestellung = au.kAuftrag) LIMIT 1) as dVersandt2\n"
        ",(SELECT zah.kZahlungsart from tZahlung as zah where (zah.kBestellung = au.kAuftrag) LIMIT 1) as iPayment2\n"
        ",(SELECT zah.cName from tZahlung as zah where (zah.kBestellung = au.kAuftrag) LIMIT 1) as Payment2\n"
        ",(select aul.cISO from \"Verkauf.tAuftragAdresse\" as aul where (aul.kAuftrag = au.kAuftrag) and (aul.nTyp = 0) "
        "LIMIT 1) as auliso\n");
    // A cancellation row joins back to its invoice, so the inv columns above hold in both forms.
    s += cancellations ? QStringLiteral("from \"Rechnung.tRechnungStorno\" as invs \n"
                                        "join \"Rechnung.tRechnung\" as inv on inv.kRechnung = invs.kRechnung\n")
                       : QStringLiteral("from \"Rechnung.tRechnung\" as inv\n");
    // The order is taken from the invoice's first position. The two address joins are inner joins,
    // so an invoice without both a type-0 and a type-1 address row drops out; the other joins are
    // left joins and give NULL where nothing matches. The bank row is picked by rowid, so an order
    // yields at most one.
    s += QStringLiteral(
        "left join \"Verkauf.tAuftrag\" as au\n"
        "on au.kAuftrag = (SELECT invpos.kAuftrag from \"Rechnung.tRechnungPosition\" as invpos where "
        "(invpos.kRechnung = inv.kRechnung) LIMIT 1)\n"
        "left join \"Verkauf.tAuftragEckdaten\" as aueck on aueck.kAuftrag = au.kAuftrag\n"
        "join \"Rechnung.tRechnungAdresse\" as al on (al.kRechnung = inv.kRechnung) and (al.nTyp = 0)\n"
        "join \"Rechnung.tRechnungAdresse\" as ar on (ar.kRechnung = inv.kRechnung) and (ar.nTyp = 1)\n"
        "left join \"Rechnung.tRechnungEckdaten\" as bed on (bed.kRechnung = inv.kRechnung)\n"
        "left join tkunde as k on k.kKunde = inv.kKunde+0\n"
        "left join tFirmaHistory as fh on (fh.kFirmaHistory = inv.kFirmaHistory)\n"
        "left join tAdresse as ka on (ka.kKunde = k.kKunde) and (ka.nStandard = 1) and (ka.nTyp = 1)\n"
        "left join tZahlungsart as za on (za.kZahlungsart = au.kZahlungsArt)\n"
        "left join tPlattform as pf on (pf.nPlattform = inv.kPlattform)\n"
        "LEFT JOIN tinetzahlungsinfo AS bd ON bd.rowid = (SELECT rowid FROM tinetzahlungsinfo WHERE "
        "kBestellung = au.kAuftrag LIMIT 1)\n");
    // The end is excluded, so a document stamped at exactly the end moment falls into the next
    // window. Cancellations with kStornoGutschrift set, made by a credit note, are left out.
    s += cancellations ? QStringLiteral("where (invs.dStorniert >= ?)\nand (invs.dStorniert < ?)\n"
                                        "and (invs.kStornoGutschrift is null)\n")
                       : QStringLiteral("where (inv.dErstellt >= ?)\nand (inv.dErstellt < ?)\n");
    // Only invoices under these company history keys are read.
    s += QStringLiteral("and (inv.kFirmaHistory in (1,2,3,4))\n");
    // Only the invoice form drops drafts.
    if (!cancellations)
        s += QStringLiteral("and (inv.nIstEntwurf = 0)\n");
    // Because bed is left-joined, an invoice without an Eckdaten row has NULL here. NULL <> 0 is
    // not true, so such an invoice drops out just like one with a zero amount.
    s += QStringLiteral("and (bed.fVkBruttoGesamt <> 0)\norder by inv.kRechnung");
    return s;
}

// Returns one row per credit note, with two bound dates as for invoices: only numbered credit
// notes of companies 1 to 3, ordered by date. gValue appears twice, first as the credit note's
// fPreis and later as the order's gross value; a lookup by name in the record finds the first.
// iPayment3 takes the payment method of the invoice reached through the credit note's positions.
QString CreditNoteStatement()
{
    QString s = QStringLiteral(
        "select\n"
        "gu.kGutschrift as PosID, gu.cWaehrung as Cur, gu.fFaktor, \n"
        "gu.kFirma, gu.kGutschrift as BillID, gu.cGutschriftNr as cVoucherNo, gu.dErstellt as BillDate,\n"
        "inv.cRechnungsNr as cBillNo, inv.dErstellt as Bill2Date\n"
        ",au.kVersandArt\n,au.dVoraussichtlichesLieferdatum as dLieferdatum, au.dAuslieferdatum as dVersandt\n"
        ",inv.cExterneAuftragsnummer as cInetBestellNr\n"
        ",au.cAuftragsNr as cOrderNo, au.nSteuereinstellung as nUStFrei, 0 as PaidAt\n, '' as Versandart\n"
        ", au.dErstellt as OrderDate\n,'' as cBezahlt\n,gu.cErloeskonto as OrderLedger\n"
        ",au.cUstId as SVatID, inv.cVersandlandISO\n,0 as Gutschein\n"
        ",au.cVersandlandWaehrung as ShippingCur, au.fVersandlandWaehrungFaktor as ShippingCurFactor\n"
        ",gu.kPlattform as nPlatform, pf.cID as Platform\n");
    s += QString::fromLatin1(kAddressColumns);
    s += QStringLiteral(
        ",inv.cKundenNr as custno\n"
        ",ar.cFirma as arfirma, ar.cAnrede as aranrede, ar.cTitel as artitel, ar.cVorname as arvorname, ar.cName as arname,\n"
        "ar.cStrasse as arstr, ar.cPLZ as arplz, ar.cOrt as arort, ar.cLand as arland, ar.cTel as artel, ar.cFax as arfax,\n"
        "ar.cZusatz as arzh,\nar.cISO as ariso\n,inv.cKundeUstId as arvat, inv.cUstId as CountryVatID\n"
        ",au.kZahlungsArt as iPayment, za.cName as Payment\n,gu.fPreis as gValue\n, 170 AS BelegTyp\n,null as dVersandt2\n"
        ",aueck.fWertBrutto as gValue, aueck.fWertBrutto - aueck.fWertNetto as gTaxValue\n,'' as auliso\n"
        ",(SELECT zah.kZahlungsart from tZahlung as zah where (zah.kBestellung = au.kAuftrag) LIMIT 1) as iPayment2\n"
        ",(SELECT zah.cName from tZahlung as zah  where (zah.kBestellung = au.kAuftrag) LIMIT 1) as Payment2\n"
        ",(select distinct bill.kZahlungsart from tgutschrift as gu1\n"
        "join tGutschriftPos as gp on gp.tGutschrift_kGutschrift = gu1.kGutschrift\n"
        "join \"Rechnung.tRechnungPosition\" as rp on rp.kRechnungPosition = gp.kRechnungPosition\n"
        "join \"Rechnung.tRechnung\" as bill on bill.kRechnung = rp.kRechnung\n"
        "where (gu1.kGutschrift = gu.kGutschrift) LIMIT 1) as iPayment3\n");
    // Cost2 and Deposit are constants here, so the reader finds the same column names as in
    // invoices.
    s += Attribute("Kostenstelle", "Cost1") + QStringLiteral(", '' AS Cost2\n, '0' AS Deposit\n");
    s += QStringLiteral(
        "from tGutschrift as gu\n"
        "left join tkunde as k on (k.kKunde = gu.kKunde)\n"
        "left join tAdresse as ka on (ka.kKunde = k.kKunde) and (ka.nStandard = 1) and (ka.nTyp = 1)\n"
        "left join \"Rechnung.tRechnung\" as inv on inv.kRechnung = gu.kRechnung\n"
        "left join \"Verkauf.tAuftrag\" as au\n"
        "on au.kAuftrag = (SELECT invpos.kAuftrag from \"Rechnung.tRechnungPosition\" as invpos where "
        "(invpos.kRechnung = inv.kRechnung) LIMIT 1)\n"
        "left join trechnungsadresse as ar on (ar.kRechnungsAdresse = gu.kRechnungsAdresse)\n"
        "left join \"Rechnung.tRechnungAdresse\" as al on (al.kRechnung = inv.kRechnung) and (al.nTyp = 0)\n"
        "left join tZahlungsart as za on za.kZahlungsart = au.kZahlungsArt\n"
        "left join tPlattform as pf on (gu.kPlattform = pf.nPlattform)\n"
        "left join \"Verkauf.tAuftragEckdaten\" as aueck on aueck.kAuftrag = au.kAuftrag\n"
        "where (gu.dErstellt >= ?)\nand (gu.dErstellt < ?)\nand (gu.cGutschriftNr <> '')\n"
        "and (gu.kFirma in (1,2,3))\norder by gu.dErstellt");
    return s;
}

// One demo database serves the whole suite, with one connection per test.
class StandInStatements : public ::testing::Test
{
protected:
    // Built with default options; s_Summary keeps the counts the builder reports, which the tests
    // use as expected row counts.
    static void SetUpTestSuite()
    {
        s_Dir = new QTemporaryDir;
        s_File = s_Dir->filePath(QStringLiteral("eazybusiness.sqlite"));
        s_Built = BuildDemoERP(s_File, TDemoERPOptions(), &s_Error, &s_Summary);
    }
    static void TearDownTestSuite()
    {
        delete s_Dir;
        s_Dir = nullptr;
    }
    // Opens a connection named statements for each test. TearDown removes it, so the next test can
    // add the same name again.
    void SetUp() override
    {
        ASSERT_TRUE(s_Built) << s_Error.toStdString();
        m_Db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("statements"));
        m_Db.setDatabaseName(QStringLiteral("Driver=SQLite3;Database=%1;NoCreat=1").arg(s_File));
        ASSERT_TRUE(m_Db.open()) << m_Db.lastError().text().toStdString();
    }
    // Same order as in TOdbc: close, drop m_Db's hold on the connection, then removeDatabase.
    void TearDown() override
    {
        m_Db.close();
        m_Db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("statements"));
    }
    // Runs a statement and returns its rows; a statement the file cannot run fails the test.
    QList<QSqlRecord> Run(const QString& sql, const QVariantList& values = {})
    {
        QList<QSqlRecord> rows;
        QSqlQuery q(m_Db);
        // Rows are read once from front to back, so the query need not keep them for going back.
        q.setForwardOnly(true);
        if (!q.prepare(sql)) {
            ADD_FAILURE() << q.lastError().text().toStdString() << "\n" << sql.toStdString();
            return rows;
        }
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec()) {
            ADD_FAILURE() << q.lastError().text().toStdString() << "\n" << sql.toStdString();
            return rows;
        }
        while (q.next())
            rows << q.record();
        return rows;
    }
    // Returns the first column of the first row as an int. An empty result reads as 0, since the
    // out-of-range value(0) gives an empty record and its value(0) gives an invalid QVariant.
    int Count(const QString& sql) { return Run(sql).value(0).value(0).toInt(); }

    static QTemporaryDir* s_Dir;
    static QString s_File;
    static bool s_Built;
    static QString s_Error;
    static TDemoERPSummary s_Summary;
    QSqlDatabase m_Db;
};
QTemporaryDir* StandInStatements::s_Dir = nullptr;
QString StandInStatements::s_File;
bool StandInStatements::s_Built = false;
QString StandInStatements::s_Error;
TDemoERPSummary StandInStatements::s_Summary;

// The year 2024 as a window: 1 January 2024 00:00 is included, 1 January 2025 00:00 excluded.
const QDateTime kYearStart(QDate(2024, 1, 1), QTime(0, 0));
const QDateTime kYearEnd(QDate(2025, 1, 1), QTime(0, 0));

// Runs the three document statements over the year, compares their row counts with direct counts
// and the builder's summary, then checks a few column types and values.
TEST_F(StandInStatements, DocumentStatementsReturnTheYearsDocuments)
{
    // Invoices: every one of the year but drafts (and the one without amount).
    const QList<QSqlRecord> invoices = Run(InvoiceStatement(false), {kYearStart, kYearEnd});
    // The direct count applies the same draft and amount filters, and its USING join drops
    // invoices without an Eckdaten row. It lacks the dates, history keys and address joins, so the
    // counts agree only while every such invoice also passes those.
    EXPECT_EQ(invoices.size(), Count(QStringLiteral("select count(*) from \"Rechnung.tRechnung\" r join "
                                                    "\"Rechnung.tRechnungEckdaten\" e using (kRechnung) where "
                                                    "r.nIstEntwurf = 0 and e.fVkBruttoGesamt <> 0")));
    // At most one of the summary's invoices may drop out, the one without an amount.
    EXPECT_GE(invoices.size(), s_Summary.Invoices - 1);
    // Types as the reader reads them.
    const QSqlRecord& first = invoices.value(0);
    // BelegTyp 160 marks the invoice form. BillDate must arrive as a QDateTime, not as text.
    EXPECT_EQ(first.value(QStringLiteral("BelegTyp")).toInt(), 160);
    EXPECT_EQ(first.value(QStringLiteral("BillDate")).typeId(), QMetaType::QDateTime);
    EXPECT_TRUE(first.value(QStringLiteral("BillDate")).toDateTime().isValid());
    EXPECT_FALSE(first.value(QStringLiteral("cBillNo")).toString().isEmpty());
    EXPECT_GT(first.value(QStringLiteral("gValue")).toDouble(), 0.0);
    // Order attributes come through the subselect.
    int deposits = 0, costUnits = 0;
    // Counts rows whose Deposit reads 1 and rows whose Cost1 starts with KST-; adding a bool adds
    // 1 per match.
    for (const QSqlRecord& r : invoices) {
        deposits += r.value(QStringLiteral("Deposit")).toString() == QLatin1String("1");
        costUnits += r.value(QStringLiteral("Cost1")).toString().startsWith(QLatin1String("KST-"));
    }
    EXPECT_GE(deposits, 1);
    EXPECT_GE(costUnits, 1);

    // Credit notes with number; the first gValue is the credit note's own amount.
    const QList<QSqlRecord> credits = Run(CreditNoteStatement(), {kYearStart, kYearEnd});
    // Every credit note in the summary must pass the number and company filters.
    EXPECT_EQ(credits.size(), s_Summary.CreditNotes);
    ASSERT_FALSE(credits.isEmpty());
    // PosID of the first row is its kGutschrift. Looking up fPreis directly by that key must give
    // the record's gValue, the first column of that name.
    EXPECT_EQ(credits.first().value(QStringLiteral("gValue")).toDouble(),
              Run(QStringLiteral("select fPreis from tGutschrift where kGutschrift = ?"),
                  {credits.first().value(QStringLiteral("PosID"))})
                  .value(0)
                  .value(0)
                  .toDouble());
    // The subselect through the credit note's positions to the invoice found a payment method.
    EXPECT_FALSE(credits.first().value(QStringLiteral("iPayment3")).isNull());

    // Cancellation invoices, not those cancelled by a credit note.
    const QList<QSqlRecord> cancellations = Run(InvoiceStatement(true), {kYearStart, kYearEnd});
    // Must equal the builder's count, with cancellations made by a credit note left out by the
    // statement.
    EXPECT_EQ(cancellations.size(), s_Summary.Cancellations);
    ASSERT_FALSE(cancellations.isEmpty());
    // 171 marks the cancellation form.
    EXPECT_EQ(cancellations.first().value(QStringLiteral("BelegTyp")).toInt(), 171);
}

// Runs the position, probe, lookup and list statements the reader sends, each checked against rows
// the demo holds.
TEST_F(StandInStatements, PositionAndLookupStatementsRun)
{
    // Invoice positions with part-list purchase price and warehouse.
    const QString positions = QStringLiteral(
        "select CASE bp.fAnzahl WHEN 0 THEN 0 ELSE bpe.fVKBruttoGesamt / bp.fAnzahl END as fVKPreis, 0 as fRabatt, "
        "bp.fVKNetto, bp.fAnzahl as nAnzahl, bp.cName as cString, bp.cArtNr, bp.fMwSt, bp.kSteuerklasse, '' as cErloeskonto, "
        "bp.nType, bp.fEKNetto as bEKNetto, bp.kArtikel as ArtID, bp.kStuecklisteRechnungPos as kBestellStueckliste, "
        "art.fEKNetto as aEKNetto, art.cTaric, art.fArtGewicht as artgewicht, art.fBreite * art.fHoehe * art.fLaenge as artvolume, "
        "art.kWarenGruppe, wg.cName as WarenGruppe\n"
        ",(select wlp.kWarenLager from tLieferscheinPos as lsp\n"
        "join tWarenLagerAusgang as wla on (wla.kLieferscheinPos = lsp.kLieferscheinPos)\n"
        "join tWarenLagerPlatz as wlp on (wlp.kWarenLagerPlatz = wla.kWarenLagerPlatz)\n"
        "where (lsp.kBestellPos = bp.kAuftragPosition) LIMIT 1) as kWarenLager\n"
        ",CASE WHEN bp.kStuecklisteRechnungPos > 0 THEN\n"
        "(select sum(art1.fEKNetto * bp1.fAnzahl) from \"Rechnung.tRechnungPosition\" as bp1\n"
        "join tArtikel as art1 on (art1.kArtikel = bp1.kArtikel)\n"
        "where (bp1.kStuecklisteRechnungPos = bp.kStuecklisteRechnungPos)) / bp.fAnzahl\nELSE 0\nEND as sEKNetto\n"
        "from \"Rechnung.tRechnungPosition\" as bp\n"
        "join \"Rechnung.tRechnungPositionEckdaten\" as bpe on (bpe.kRechnungPosition = bp.kRechnungPosition)\n"
        "left join tArtikel as art on (art.kArtikel = bp.kArtikel)\n"
        "left join tWarenGruppe as wg on (wg.kWarenGruppe = art.kWarenGruppe)\n"
        "where bp.kRechnung = ? order by bp.nSort");
    // An invoice that holds a part-list head, a position whose kStuecklisteRechnungPos is its own
    // key. If there is none, the key reads 0 and the rows below come back empty.
    const int partListInvoice = Run(QStringLiteral("select kRechnung from \"Rechnung.tRechnungPosition\" "
                                                   "where kStuecklisteRechnungPos = kRechnungPosition limit 1"))
                                    .value(0)
                                    .value(0)
                                    .toInt();
    // sEKNetto sums purchase price times quantity over every position sharing the row's
    // kStuecklisteRechnungPos, the head among them, and divides by the row's quantity. A head of
    // quantity 2 and purchase price 0 with components 3 × 4.00 and 1 × 6.00 gives (0 + 12 + 6) / 2
    // = 9.00. fVKPreis is the gross total over the quantity, and 0 for quantity 0.
    const QList<QSqlRecord> rows = Run(positions, {partListInvoice});
    ASSERT_FALSE(rows.isEmpty());
    // SET-7001 is the head's article number: exactly one such row, with a purchase price and a
    // sale price above 0.
    int heads = 0;
    for (const QSqlRecord& r : rows) {
        if (r.value(QStringLiteral("cArtNr")).toString() == QLatin1String("SET-7001")) {
            ++heads;
            EXPECT_GT(r.value(QStringLiteral("sEKNetto")).toDouble(), 0.0);
            EXPECT_GT(r.value(QStringLiteral("fVKPreis")).toDouble(), 0.0);
        }
    }
    // A second row with the head's number would mean the position join doubled rows.
    EXPECT_EQ(heads, 1);

    // Credit-note positions: part-list components left out.
    EXPECT_GE(Run(QStringLiteral(
                      "select gp.fVKPreis, gp.fRabatt, gp.fVKNetto, gp.nAnzahl, gp.cString, gp.cArtNr, gp.fMwSt, "
                      "art.kSteuerklasse, IIF (bp.nType is null, rp.nType, bp.nType) as nType, "
                      "IIF (bp.fEKNetto is null, -rp.fEkNetto, -bp.fEKNetto) as bEKNetto, gp.tArtikel_kArtikel as ArtID, "
                      "bp.kAuftragStueckliste as kBestellStueckliste, -art.fEKNetto as aEKNetto, 0 as kWarenLager, "
                      "0 as sEKNetto, art.cTaric, wg.cName as WarenGruppe\n"
                      "from tGutschriftpos as gp\n"
                      "left join \"Rechnung.tRechnungPosition\" as rp on (rp.kRechnungPosition = gp.kRechnungPosition)\n"
                      "left join \"Verkauf.tAuftragPosition\" as bp on (bp.kAuftragPosition = gp.kBestellPos)\n"
                      "left join tArtikel as art on (art.kArtikel = gp.tArtikel_kArtikel)\n"
                      "left join tWarenGruppe as wg on (wg.kWarenGruppe = art.kWarenGruppe)\n"
                      "where gp.tGutschrift_kGutschrift = 1 and ((gp.kGutschriftStueckliste = 0) or "
                      "(gp.kGutschriftStueckliste = gp.kGutschriftPos))\norder by bp.nSort, gp.kBestellPos"))
                  .size(),
              1);

    // The probe: version, main company, optional tables, cash book, default currency.
    EXPECT_EQ(Run(QStringLiteral("select cVersion from tversion ")).value(0).value(0).toString(), QStringLiteral("1.6.32.0"));
    // Active companies ordered by invoice count, most first. The left joins to the eBay user and
    // the VAT ids can give a company several rows, but the first must be company 1 with its user
    // name.
    const QList<QSqlRecord> companies = Run(QStringLiteral(
        "select fi.kFirma, fi.cName, fi.cWWW, fi.cEMail, fi.cSTrasse, fi.cLandISO, tVat.cUStId as vatid, fi.cPLZ, fi.cOrt, "
        "eu.Name, COUNT(re.kRechnung) as anzahl from tFirma as fi \nleft join ebay_user as eu on (eu.kFirma = fi.kFirma)\n"
        "left join tFirmaUStIdNr as tVat on (tVat.kFirma = fi.kFirma)\n"
        "left join \"DEPRECATED.vRechnung\" as re on (re.kFirma = fi.kFirma)\nwhere (fi.cAktiv = 'Y')\n"
        "group by fi.kFirma, fi.cName, fi.cWWW, fi.cEMail, fi.cSTrasse, fi.cLandISO, tVat.cUStId, fi.cPLZ, fi.cOrt, eu.Name\n"
        "order by COUNT(re.kRechnung) desc"));
    ASSERT_FALSE(companies.isEmpty());
    EXPECT_EQ(companies.first().value(QStringLiteral("kFirma")).toInt(), 1);
    EXPECT_EQ(companies.first().value(QStringLiteral("Name")).toString(), QStringLiteral("lindenhof_shop"));
    // Both optional tables must be found through the schema view the reader queries.
    for (const char* table : {"tEingangsRechnung", "POS_KassenBuch"})
        EXPECT_EQ(Count(QStringLiteral("SELECT count(*) as anzahl FROM \"Information_Schema.Tables\"\nwhere (Table_Name = '%1')")
                            .arg(QLatin1String(table))),
                  1);
    // This table is absent, so the probe counts 0.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) as anzahl FROM \"Information_Schema.Tables\"\nwhere (Table_Name = 'vopRechnung')")), 0);
    // The cash book must hold rows after 1 November 2024.
    EXPECT_GE(Count(QStringLiteral("select COUNT( * ) as anzahl from POS_KassenBuch as kb \nwhere (kb.dDatum > '2024-11-01 00:00:00.000')")), 1);
    // The default currency is the row with nStandard = 1; its first column, cEAMapping, must read
    // EUR.
    EXPECT_EQ(Run(QStringLiteral("select cu.cEAMapping, cu.cName from tWaehrung as cu \nwhere (cu.nStandard = 1)"))
                  .value(0).value(0).toString(),
              QStringLiteral("EUR"));

    // Lookups: tax zone, warehouse, VAT id, history keys, tax ledger, bank accounts, attribute check.
    const QList<QSqlRecord> zone = Run(QStringLiteral(
        "select st.kSteuerzone from tsteuerzone as st \njoin tSteuerzoneland as stl  on (stl.kSteuerzone = st.kSteuerzone)\n"
        "where (st.cLandISO = 'DE')\nand (stl.cISO = 'AT')\nand (st.kFirma in (0,1))\norder by st.kFirma desc"));
    // Sorting by kFirma descending puts company 1's zone for DE to AT before company 0's, so the
    // first key must not be 2.
    ASSERT_GE(zone.size(), 2);
    EXPECT_NE(zone.first().value(0).toInt(), 2);  // the company's own OSS zone before the general EU zone
    // The country of warehouse 2 is joined from tland by its name and must give AT.
    const QList<QSqlRecord> store = Run(QStringLiteral(
        "select co.cISO, wl.cName, wl.cPLZ, wl.cOrt, wl.cBundesland from tWarenLager as wl \n"
        "left join tland  as co on co.cName = wl.cLand\nwhere (kWarenLager = 2)"));
    EXPECT_EQ(store.value(0).value(QStringLiteral("cISO")).toString(), QStringLiteral("AT"));
    EXPECT_EQ(Run(QStringLiteral("SELECT cUStId FROM tFirmaUStIdNr \nwhere (cLandISO = 'GB')\nand (cUStId <> '')\n"
                                 "and (kFirma in (1))")).size(),
              1);
    // Company 1 has two history rows.
    EXPECT_EQ(Run(QStringLiteral("select kFirmaHistory from tFirmaHistory\nwhere (kFirma = 1)")).size(), 2);
    // Each tax rate with its three tax keys. The keys are left-joined, so a rate without a key
    // still gives a row.
    EXPECT_GE(Run(QStringLiteral(
                      "select ss.kSteuersatz, ss.kSteuerzone, ss.kSteuerklasse, ss.fSteuersatz, ss.nPrio\n"
                      ", st.cSteuerkonto as Ledger, st.nSchluesselnummer as stkey, st.nAutomatik as nauto\n"
                      ", stIGL.cSteuerkonto as LedgerIGL, stIGL.nSchluesselnummer as stkeyIGL, stIGL.nAutomatik as nautoIGL\n"
                      ", stUStIGL.cSteuerkonto as LedgerUStIGL, stUStIGL.nSchluesselnummer as stkeyUStIGL, "
                      "stUStIGL.nAutomatik as nautoUStIGL\n from tSteuersatz as ss \n"
                      "left join tSteuerschluessel as st  on (st.kSteuerschluessel = ss.kStSchl)\n"
                      "left join tSteuerschluessel as stIGL  on (stIGL.kSteuerschluessel = ss.kStSchlIGL)\n"
                      "left join tSteuerschluessel as stUStIGL  on (stUStIGL.kSteuerschluessel = ss.kStSchlUStIGL)\n"
                      "order by ss.kSteuerzone, ss.kSteuerklasse"))
                  .size(),
              30);
    // The bank data of the customer with the lowest key among those that have any.
    EXPECT_GE(Count(QStringLiteral("select count(*) from (select k.cBankName, k.cBLZ, k.cKontoNr, k.cInhaber, k.cIBAN, k.cBIC "
                                   "from tkontodaten as k \nwhere (k.kKunde = (select min(kKunde) from tkontodaten))\n"
                                   "order by k.kKontoDaten desc)")),
              1);
    // The view must yield the Anzahlung attribute with value 1 for at least one order.
    EXPECT_GE(Count(QStringLiteral("select count(*) as anzahl from \"DEPRECATED.vBestellungAttribute\" \n"
                                   "where (kBestellung = (select kBestellung from \"DEPRECATED.vBestellungAttribute\" "
                                   "where cName = 'Anzahlung' limit 1))\nand (cName = 'Anzahlung')\nand (cValue = '1')")),
              1);

    // The alternative addresses of a marketplace order, found by its external number.
    const QString amazon = Run(QStringLiteral("select cExterneAuftragsnummer from \"Rechnung.tRechnung\" "
                                              "where kPlattform = 51 limit 1"))
                               .value(0)
                               .value(0)
                               .toString();
    // The external number of an invoice of platform 51; an empty result stops the test.
    ASSERT_FALSE(amazon.isEmpty());
    // The order addresses found by that external number, with au.nType >= 0 filtering the orders.
    const QList<QSqlRecord> alt = Run(
        QStringLiteral("select\nal.cFirma as alfirma, al.cAnrede as alanrede, al.cISO as aliso\n,au.cKundeUstId  as alvat\n"
                       ",k.nDebitorennr as debino\n,ka.cMail as email, ka.cUSTID as cuvat\n"
                       ",k.cKundenNr as custnok, k.kKundenGruppe as KundenGruppe, k.nZahlungsziel as TermPay\n"
                       ",ar.cISO as ariso\n, ka.cUSTID as arvat\nfrom \"Verkauf.tAuftrag\" as au \n"
                       "left join \"Verkauf.tAuftragAdresse\" as al  on (al.kAuftrag = au.kAuftrag) and (al.nTyp = 0)\n"
                       "left join \"Verkauf.tAuftragAdresse\" as ar  on (ar.kAuftrag = au.kAuftrag) and (ar.nTyp = 1)\n"
                       "left join tkunde as k  on k.kKunde = au.kKunde+0\n"
                       "left join tAdresse as ka  on (ka.kKunde = k.kKunde) and (ka.nStandard = 1) and (ka.nTyp = 1)\n"
                       "where (au.cExterneAuftragsnummer = ?) and (au.nType >= 0)\norder by al.kAuftrag desc"),
        {amazon});
    // Exactly one order may match, so the lookup finds one set of addresses.
    ASSERT_EQ(alt.size(), 1);
    // The customer join found a customer number.
    EXPECT_FALSE(alt.first().value(QStringLiteral("custnok")).toString().isEmpty());

    // Lists of the setup dialogs and the last keys before a date.
    EXPECT_GE(Run(QStringLiteral("select kZahlungsart, cName from tZahlungsart \norder by cName, kZahlungsart")).size(), 8);
    // The lists of the setup dialogs: each must hold at least the rows the demo creates.
    EXPECT_GE(Run(QStringLiteral("select * from tPlattform as p \norder by p.cID")).size(), 6);
    EXPECT_GE(Run(QStringLiteral("select kZusatzkosten, cName from tEingangsrechnungzusatzkosten \norder by kZusatzkosten")).size(), 1);
    EXPECT_GE(Run(QStringLiteral("SELECT distinct fSteuersatz FROM tSteuersatz ")).size(), 3);
    EXPECT_GE(Run(QStringLiteral("select distinct cName from tAttributSprache \nwhere (kSprache >= 0)\norder by cName")).size(), 3);
    EXPECT_GE(Run(QStringLiteral("select wg.kWarenGruppe as id, wg.cName as WarenGruppe from tWarenGruppe as wg \norder by wg.cName")).size(), 5);
    EXPECT_GE(Run(QStringLiteral("select cg.kKundenGruppe as id, cg.cName as CustGruppe from tKundenGruppe as cg \norder by cg.cName")).size(), 2);
    // The inner join with the history repeats each VAT id once per history key; grouping folds
    // these back together, and COUNT adds the invoices of all of them.
    const QList<QSqlRecord> listed = Run(QStringLiteral(
        "select fi.kFirma, fi.cName, fi.cWWW, fiu.cUStId, COUNT(re.kRechnung) as anzahl, max(re.dErstellt) as datum\n"
        "from tFirma as fi \njoin tFirmaHistory as fih  on fih.kFirma = fi.kFirma\n"
        "join tFirmaUStIdNr as fiu  on fiu.kFirma = fi.kFirma\n"
        "left join \"Rechnung.tRechnung\" as re  on (re.kFirmaHistory = fih.kFirmaHistory)\nwhere (fi.cAktiv = 'Y')\n"
        "group by fi.kFirma, fi.cName, fi.cWWW, fiu.cUStId\norder by COUNT(re.kRechnung) desc"));
    EXPECT_GE(listed.size(), 6);  // one row per VAT id of the active companies
    // At least one invoice was created before April, so the highest key is 1 or more.
    EXPECT_GE(Count(QStringLiteral("select max(kRechnung) as mbill from \"Rechnung.tRechnung\"\n"
                                   "where (dErstellt < '2024-04-01 00:00:00.000')")),
              1);
    // The mean CHF exchange factor of 2024, sum over count of the matching invoices. The range
    // leaves out midnight of 1 January (>) and all of 31 December after midnight (<=). With no CHF
    // invoice the result is NULL, reads as 0.0 and fails.
    EXPECT_GT(Run(QStringLiteral("select sum(fWaehrungsfaktor) / count(*) as factor from \"Rechnung.tRechnung\" \n"
                                 "where (cWaehrung = 'CHF')\nand (dErstellt > '2024-01-01 00:00:00.000') and "
                                 "(dErstellt <= '2024-12-31 00:00:00.000')"))
                  .value(0)
                  .value(0)
                  .toDouble(),
              0.9);
}

}  // namespace
