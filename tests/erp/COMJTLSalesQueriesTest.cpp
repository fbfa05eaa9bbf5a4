/*
 * Checks the SQL text that the sales reader builds for invoices, credit notes and cancellation
 * invoices. It compares the built lines with stored fixture files, or with edited copies of those
 * fixtures. The fixture class holds the read settings, the ERP info with its version key and
 * company filter, the reader and the SQL container. Each test changes the settings, selection or
 * version first and then calls Build, which hands the settings to the reader before building.
 * Parameters read from the container afterwards therefore belong to the most recent build.
 */
#include "tests/support/ReadSettings.h"
#include "tests/support/StandIn.h"

#include "erp/reader/COMJTLSales.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/Personenkonto.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The version keys are four dash-separated fields; kCurrent is the default set in SetUp, and tests
// switch m_info.VersionKey to kOlder or other keys before a build.
const QString kCurrent = QStringLiteral("01-0006-0032-0000");
const QString kOlder = QStringLiteral("01-0005-0010-0000");

// The statements of the sales read as the ERP's SQL Server receives them, for an
// ERP of version 1.6.32 (newer generation) and 1.5.10 (older generation), with
// no attribute names, no bank data, selection by period and no further filter
// (tests/fixtures/sql/NAME.sql; the empty line after the period is the company
// filter of a client without one). With BELLWYN_WRITE_SQL_FIXTURES=1 the test of
// both generations writes the statements it builds into them.
QString SqlFixturePath(const char* name)
{
    // The macro is a string literal, so it joins the literal at compile time; for example, name
    // "invoice_count" gives <fixtures dir>/sql/invoice_count.sql.
    return QStringLiteral(BELLWYN_FIXTURES_DIR "/sql/") + QLatin1String(name) + QStringLiteral(".sql");
}

// Reads a fixture as a list of lines, in the same form that WriteGolden stores them.
QStringList Golden(const char* name)
{
    QFile file(SqlFixturePath(name));
    // A file that cannot be opened yields one marker line naming the fixture, so ExpectSameLines
    // reports the mismatch line by line instead of the test stopping.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing fixture %1>").arg(QLatin1String(name))};
    QString text = QString::fromUtf8(file.readAll());
    // Only one trailing newline is chopped, matching the single one WriteGolden appends, so a
    // round trip gives back the same list; empty lines inside the file stay as empty elements.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

void WriteGolden(const char* name, const QStringList& lines)
{
    QFile file(SqlFixturePath(name));
    // ASSERT_TRUE in a void helper returns from this helper only; the calling test goes on and
    // compares against whatever the file already holds.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

void ExpectSameLines(const QStringList& actual, const QStringList& expected)
{
    const int n = std::max(actual.size(), expected.size());
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(actual.value(i, QStringLiteral("<none>")), expected.value(i, QStringLiteral("<none>")))
            << "line " << i + 1;
}

// The statement texts of the sales read for one ERP version and one set of settings.
class SalesQueryTest : public ::testing::Test
{
protected:
    // DocSelectType 1 and SelectionMode ByPeriod are set together; tests that select by key change
    // both.
    void SetUp() override
    {
        m_local->JTL.DocSelectType = 1; // by period
        // A limit of 0 produces no TOP line, as SelectionByLastKeyAndTheLimit checks.
        m_local->JTL.MaxDocCount = 0;
        m_local->JTL.ExportAllOrdersAllClients = false;
        m_info.VersionKey = kCurrent;
        m_reader.Statements().Selection.SelectionMode = TSelectionMode::ByPeriod;
        m_reader.Statements().Selection.FromDate = QDate(2024, 3, 1);
        m_reader.Statements().Selection.ToDate = QDate(2024, 3, 31);
    }

    // Each call rebuilds into the same container, so m_cont.SQL() and m_cont.Params() describe
    // only the last build.
    QStringList Build(TQueryKind kind, bool countOnly, const QString& paymentFilter = QString())
    {
        // Assigning m_local before every build puts into effect any setting a test changed after
        // construction.
        m_reader.Settings() = m_local;
        m_reader.Statements().BuildDocumentQuery(m_cont, kind, paymentFilter, countOnly);
        return m_cont.SQL();
    }

public:
    TScopedLog m_log;
    TReadSettings m_local;
    TJTLWawiInfo m_info;
    // m_local and m_info are declared above m_reader, so they are already constructed when the
    // reader receives them; reordering the members would break this.
    TCOMJTLSales m_reader{m_local, &m_info};
    TSQLCont m_cont{TStandIn::WrongParam(), QStringLiteral("ProcessBelegKopf"), true};
};

} // namespace

// With BELLWYN_WRITE_SQL_FIXTURES=1, each case writes its statement and then compares it with the
// file it just wrote, so the run passes while refreshing the fixtures.
TEST_F(SalesQueryTest, StatementsOfBothGenerationsLineByLine)
{
    struct Case {
        const char* Name;
        QString Version;
        TQueryKind Kind;
        bool Count;
        const char* Golden;
    };
    const Case cases[] = {
        {"invoices", kCurrent, TQueryKind::Invoices, false, "invoice_document"},
        {"invoice count", kCurrent, TQueryKind::Invoices, true, "invoice_count"},
        {"credit notes", kCurrent, TQueryKind::CreditNotes, false, "credit_note_document"},
        {"older invoices", kOlder, TQueryKind::Invoices, false, "old_invoice_document"},
        {"older invoice count", kOlder, TQueryKind::Invoices, true, "old_invoice_count"},
        {"older credit notes", kOlder, TQueryKind::CreditNotes, false, "old_credit_note_document"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Only the version changes between cases; the settings and the March 2024 period come from
        // SetUp.
        m_info.VersionKey = c.Version;
        if (qEnvironmentVariableIntValue("BELLWYN_WRITE_SQL_FIXTURES") == 1)
            WriteGolden(c.Golden, Build(c.Kind, c.Count));
        ExpectSameLines(Build(c.Kind, c.Count), Golden(c.Golden));
    }
}

TEST_F(SalesQueryTest, CreditNoteCountKeepsEveryJoin)
{
    // The expected count is derived from the document fixture: "select" plus "count(*) as anzahl"
    // replace the column list, and every line from the from-clause on is kept, so every join must
    // be kept as well.
    QStringList expected = Golden("credit_note_document");
    const int from = expected.indexOf(QStringLiteral("from tGutschrift as gu (NOLOCK)"));
    expected = QStringList{QStringLiteral("select"), QStringLiteral("count(*) as anzahl")} + expected.mid(from);
    // This relies on the document fixture ending with its order by line, which the count statement
    // does not have.
    expected.removeLast(); // no order by
    ExpectSameLines(Build(TQueryKind::CreditNotes, true), expected);
}

// Cancellation invoices: the newer invoices with the lines the cancellation changes.
TEST_F(SalesQueryTest, CancellationInvoicesAreTheInvoicesWithTheirOwnDateAndType)
{
    // The cancellation statement is described as edits of the invoice fixture rather than as a
    // fixture of its own.
    QStringList expected = Golden("invoice_document");
    // ASSERT_GE inside the lambda returns from the lambda only; a line not found is reported, left
    // unchanged, and the test goes on.
    const auto replace = [&](const QString& from, const QString& to) {
        const int i = expected.indexOf(from);
        ASSERT_GE(i, 0) << from.toStdString();
        expected[i] = to;
    };
    // The bill dates come from the cancellation row's dStorniert instead of the invoice's creation
    // date.
    replace(",inv.kRechnung as BillID, inv.cRechnungsNr as cBillNo, '' as cVoucherNo, inv.dErstellt as BillDate, "
            "inv.dErstellt as Bill2Date",
            ",inv.kRechnung as BillID, inv.cRechnungsNr as cBillNo, '' as cVoucherNo, invs.dStorniert as BillDate, "
            "invs.dStorniert as Bill2Date");
    // PaidAt moves from the shipping-date line to the shipping-type line, so both lines are
    // rewritten.
    replace(",inv.kVersandArt, inv.kVersandArt as Versandart",
            ",inv.kVersandArt, inv.kVersandArt as Versandart, inv.dValutadatum as PaidAt");
    replace(",aueck.dLetzterVersand as dVersandt, inv.dValutadatum as PaidAt", ",aueck.dLetzterVersand as dVersandt");
    // The invoice line has two spaces before "as" and the cancellation line has one; exact line
    // matching requires the edit.
    replace(",au.cKundeUstId  as alvat", ",au.cKundeUstId as alvat");
    // The document type value differs between invoice and cancellation.
    replace(",BelegTyp = 160", ",BelegTyp = 171");
    const int from = expected.indexOf(QStringLiteral("from Rechnung.tRechnung as inv (NOLOCK)"));
    // The cancellation table becomes the driving table, and the invoice table is joined right
    // after it on kRechnung.
    expected[from] = QStringLiteral("from Rechnung.tRechnungStorno as invs (NOLOCK)");
    expected.insert(from + 1, QStringLiteral("join Rechnung.tRechnung as inv (NOLOCK) on inv.kRechnung = invs.kRechnung"));
    // Everything from the period condition onward is replaced: the period on dStorniert, the
    // kStornoGutschrift null check, an empty company filter line and the order by.
    const int where = expected.indexOf(QStringLiteral("where (inv.dErstellt >= :orderfromdate)"));
    expected = expected.mid(0, where);
    expected << QStringLiteral("where (invs.dStorniert >= :orderfromdate)")
             << QStringLiteral("and (invs.dStorniert < :ordertodate)")
             << QStringLiteral("and (invs.kStornoGutschrift is null)") << QString()
             << QStringLiteral("order by invs.dStorniert");
    ExpectSameLines(Build(TQueryKind::Cancellations, false), expected);
}

// ToDate 31 March is bound as 1 April 00:00 and used with "<", so the whole last day is selected;
// FromDate 1 March is bound at midnight.
TEST_F(SalesQueryTest, PeriodEndsBeforeTheDayAfterTheEndDate)
{
    for (TQueryKind kind : {TQueryKind::Invoices, TQueryKind::CreditNotes, TQueryKind::Cancellations}) {
        // Count statements are enough here, because the test checks only the bound dates.
        Build(kind, true);
        const QMap<QString, QVariant> params = m_cont.Params();
        EXPECT_EQ(params.value("orderfromdate").toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        EXPECT_EQ(params.value("ordertodate").toDateTime(), QDateTime(QDate(2024, 4, 1), QTime(0, 0)));
    }
}

TEST_F(SalesQueryTest, SelectionByLastKeyAndTheLimit)
{
    struct Case {
        TQueryKind Kind;
        qint64 MaxDocCount;
        QString Where;
        QString Order;
    };
    // DocSelectType 0 and ByLastKey are set together, as in SetUp for the period.
    m_local->JTL.DocSelectType = 0; // "id"
    m_reader.Statements().Selection.SelectionMode = TSelectionMode::ByLastKey;
    // Invoices and cancellations filter on LastInvoiceID and credit notes on LastVoucherID, as the
    // expected where lines show.
    m_reader.Statements().Selection.LastInvoiceID = 4711;
    m_reader.Statements().Selection.LastVoucherID = 815;
    const Case cases[] = {
        {TQueryKind::Invoices, 200, "where (inv.kRechnung > 4711)", "order by inv.kRechnung"},
        {TQueryKind::Invoices, 0, "where (inv.kRechnung > 4711)", "order by inv.kRechnung"},
        {TQueryKind::CreditNotes, 200, "where (gu.kGutschrift > 815)", "order by gu.kGutschrift"},
        {TQueryKind::Cancellations, 200, "where (inv.kRechnung > 4711)", "order by inv.kRechnung"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Where.toStdString() + " TOP " + std::to_string(c.MaxDocCount));
        m_local->JTL.MaxDocCount = c.MaxDocCount;
        for (bool count : {true, false}) {
            const QStringList lines = Build(c.Kind, count);
            // With a limit of 200, "TOP 200" is the line right after "select" in both the count
            // and the document statement; with 0 there is no TOP line at all.
            EXPECT_EQ(lines.at(1) == "TOP 200", c.MaxDocCount == 200);
            EXPECT_FALSE(lines.join('\n').contains("TOP 0"));
            EXPECT_TRUE(lines.contains(c.Where));
            EXPECT_FALSE(lines.join('\n').contains(":orderfromdate"));
            // Selection by key writes the key into the text as a number, so no parameters are
            // bound and no period markers appear.
            EXPECT_TRUE(m_cont.Params().isEmpty());
            // Only the document statement ends with order by; the count statement has none.
            EXPECT_EQ(lines.last() == c.Order, !count);
        }
    }
    // The limit belongs to the selection by key only.
    m_local->JTL.DocSelectType = 1;
    // With period selection the limit of 200 is ignored, so no TOP line follows "select".
    m_local->JTL.MaxDocCount = 200;
    EXPECT_NE(Build(TQueryKind::Invoices, true).at(1), "TOP 200");
}

// Filters: where their line goes, in the count and in the document statement.
TEST_F(SalesQueryTest, FiltersAddTheirLines)
{
    struct Case {
        const char* Name;
        QString Version;
        TQueryKind Kind;
        std::function<void(SalesQueryTest&)> Setup;
        QString Payment;
        // An empty After means the filter line's position is not checked.
        QString After; // the line the filter line follows
        QString Line;
        // Whether the count statement has the filter line too; the document statement must always
        // have it.
        bool InCount;
    };
    const Case cases[] = {
        {"platforms", kCurrent, TQueryKind::Invoices, [](SalesQueryTest& t) { t.m_reader.Statements().Selection.ExcludedPlatforms = "2, 7"; },
         "", "", "and (not(inv.kPlattform in (2,7)))", true},
        {"payment", kCurrent, TQueryKind::Invoices, [](SalesQueryTest&) {}, "inv.kZahlungsArt in (3,5)",
         "", "and (inv.kZahlungsArt in (3,5))", true},
        {"customer", kCurrent, TQueryKind::Invoices, [](SalesQueryTest& t) { t.m_reader.Statements().Selection.CustomerNo = "K-4711"; },
         "", "and (inv.nIstEntwurf = 0)", "and (k.cKundenNr = :custno)", false},
        {"Ignore0", kCurrent, TQueryKind::Invoices, [](SalesQueryTest& t) { t.m_local->JTL.Order.Ignore0 = true; },
         "", "and (inv.nIstEntwurf = 0)", "and (bed.fVkBruttoGesamt <> 0)", false},
        {"Ignore0 before 1.6.9", "01-0006-0008-0000", TQueryKind::Invoices,
         [](SalesQueryTest& t) { t.m_local->JTL.Order.Ignore0 = true; }, "", "and (inv.nIstEntwurf = 0)",
         "and (bed.fWert <> 0)", false},
        {"Ignore0 older", kOlder, TQueryKind::Invoices, [](SalesQueryTest& t) { t.m_local->JTL.Order.Ignore0 = true; },
         "", "", "and (bed.fWert <> 0)", false},
        {"platforms older", kOlder, TQueryKind::Invoices,
         [](SalesQueryTest& t) { t.m_reader.Statements().Selection.ExcludedPlatforms = "2"; },
         "", "join tBestellung as au (NOLOCK) on au.kBestellung = inv.tBestellung_kBestellung+0",
         "and (not(au.nPlatform in (2)))", true},
        {"credit note platforms", kCurrent, TQueryKind::CreditNotes,
         [](SalesQueryTest& t) { t.m_reader.Statements().Selection.ExcludedPlatforms = "2,7"; }, "",
         "and (gu.cGutschriftNr <> '')", "and (not(gu.kPlattform in (2,7)) or gu.kPlattform is null)", true},
        {"credit note Ignore0", kCurrent, TQueryKind::CreditNotes,
         [](SalesQueryTest& t) { t.m_local->JTL.VoucherIgnore0 = true; }, "", "and (gu.cGutschriftNr <> '')",
         "and (gu.fPreis <> 0)", true},
        {"credit note customer", kCurrent, TQueryKind::CreditNotes,
         [](SalesQueryTest& t) { t.m_reader.Statements().Selection.CustomerNo = "4711"; }, "", "",
         "and (k.cKundenNr = :custno)", true},
        {"credit note companies", kCurrent, TQueryKind::CreditNotes,
         [](SalesQueryTest& t) { t.m_info.CompanyFilter = "3,5"; }, "", "and (gu.cGutschriftNr <> '')",
         "and (gu.kFirma in (3,5))", true},
        {"credit note companies excluded", kCurrent, TQueryKind::CreditNotes,
         [](SalesQueryTest& t) { t.m_info.CompanyFilter = "N3,5"; }, "", "",
         "and not (gu.kFirma in (3,5))", true},
        {"older invoice companies", kOlder, TQueryKind::Invoices, [](SalesQueryTest& t) { t.m_info.CompanyFilter = "3"; },
         "", "and (inv.dErstellt < :ordertodate)", "and (inv.kFirma in (3))", true},
        {"cancellation customer", kCurrent, TQueryKind::Cancellations,
         [](SalesQueryTest& t) { t.m_reader.Statements().Selection.CustomerNo = "4711"; }, "", "",
         "and (k.cKundenNr = :custno)", false},
    };
    // The fixture persists across cases, so every setting that any Setup touches is reset before
    // the next case applies its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        m_local->JTL.DocSelectType = 1;
        m_local->JTL.Order.Ignore0 = false;
        m_local->JTL.VoucherIgnore0 = false;
        // The aggregate resets every selection field, including CustomerNo and ExcludedPlatforms,
        // to the period defaults.
        m_reader.Statements().Selection = TSalesReadRequest{TSelectionMode::ByPeriod, QDate(2024, 3, 1), QDate(2024, 3, 31)};
        m_info.CompanyFilter.clear();
        m_info.VersionKey = c.Version;
        c.Setup(*this);
        for (bool count : {true, false}) {
            const QStringList lines = Build(c.Kind, count, c.Payment);
            const int at = lines.indexOf(c.Line);
            // For example, the "customer" case has InCount false, so its count statement must lack
            // the k.cKundenNr line while its document statement has it.
            EXPECT_EQ(at >= 0, count ? c.InCount : true) << (count ? "count" : "document");
            if (at >= 0 && !c.After.isEmpty())
                EXPECT_EQ(lines.at(at - 1), c.After);
        }
    }
}

// With SetUp's defaults, neither invoice nor credit note documents contain a filter line; "<> 0)"
// catches both spellings of the zero-value filter.
TEST_F(SalesQueryTest, WithoutFiltersNoFilterLine)
{
    const QString all = Build(TQueryKind::Invoices, false).join('\n') + Build(TQueryKind::CreditNotes, false).join('\n');
    for (const char* part : {"kPlattform in", "kZahlungsArt in", "cKundenNr =", "fPreis <> 0", "<> 0)"})
        EXPECT_FALSE(all.contains(QLatin1String(part))) << part;
}

// The customer number and the attribute names never become statement text.
TEST_F(SalesQueryTest, ValuesFromOutsideAreBound)
{
    // The text holds a quote, a parenthesis and a comment marker, so any copy of it placed in the
    // statement text would be found by contains().
    const QString hostile = QStringLiteral("x') or (1=1) --");
    m_reader.Statements().Selection.CustomerNo = hostile;
    m_local->JTL.CostUnit.OrderAttribut1 = hostile;
    m_local->JTL.CostUnit.OrderAttribut2 = QStringLiteral("Kostenstelle 2");
    m_local.DATEV().Deposits.Attribut = QStringLiteral("Anzahlung");
    // Both generations and both statement kinds must bind the customer number, cost unit and
    // deposit attribute names under these parameter names.
    for (const QString& version : {kCurrent, kOlder}) {
        m_info.VersionKey = version;
        for (TQueryKind kind : {TQueryKind::Invoices, TQueryKind::CreditNotes}) {
            const QStringList lines = Build(kind, false);
            EXPECT_FALSE(lines.join('\n').contains(hostile));
            const QMap<QString, QVariant> params = m_cont.Params();
            EXPECT_EQ(params.value("custno").toString(), hostile);
            EXPECT_EQ(params.value("costunit1").toString(), hostile);
            EXPECT_EQ(params.value("costunit2").toString(), "Kostenstelle 2");
            EXPECT_EQ(params.value("depositattribute").toString(), "Anzahlung");
        }
    }
    // Where the text held the customer number between quotes, it holds the marker.
    m_info.VersionKey = kCurrent;
    // The customer filter line holds the :custno marker in place of a quoted value.
    EXPECT_TRUE(Build(TQueryKind::Invoices, false).contains("and (k.cKundenNr = :custno)"));
    // Platform keys that are no integers are left out of the list.
    m_reader.Statements().Selection.ExcludedPlatforms = "2, 7); drop table x; --,9";
    const QStringList lines = Build(TQueryKind::Invoices, true);
    EXPECT_TRUE(lines.contains("and (not(inv.kPlattform in (2,9)))"));
    EXPECT_FALSE(lines.join('\n').contains("drop"));
}

TEST_F(SalesQueryTest, OrderAttributeColumns)
{
    m_local->JTL.CostUnit.OrderAttribut1 = "KST1";
    m_local->JTL.CostUnit.OrderAttribut2 = "KST2";
    m_local.DATEV().Deposits.Attribut = "Anzahlung";
    const QStringList lines = Build(TQueryKind::Invoices, false);
    // The cost subquery has ten lines; Cost2 and Deposit follow as ten-line blocks, so Cost2
    // starts at at+10, Deposit at at+20, and BelegTyp sits at at+30.
    const QStringList cost1 = {
        ",(select top 1 CASE WHEN tFeldTyp.nDatenTyp = 0 THEN",
        "CONVERT(NVARCHAR(MAX), tAuftragAttributSprache.nWertInt) WHEN tFeldTyp.nDatenTyp = 1 THEN CONVERT(NVARCHAR(MAX), "
        "FORMAT(tAuftragAttributSprache.fWertDecimal, 'G', 'de-de')) WHEN tFeldTyp.nDatenTyp = 2 THEN CONVERT(NVARCHAR(MAX),",
        "tAuftragAttributSprache.cWertVarchar) WHEN tFeldTyp.nDatenTyp = 3 THEN CONVERT(NVARCHAR(MAX), "
        "tAuftragAttributSprache.dWertDateTime, 120) END AS cValue",
        "FROM Verkauf.tAuftragAttribut",
        "JOIN Verkauf.tAuftragAttributSprache ON tAuftragAttributSprache.kAuftragAttribut = "
        "tAuftragAttribut.kAuftragAttribut AND tAuftragAttributSprache.kSprache = 0",
        "JOIN tAttribut as at (NOLOCK) ON at.kAttribut = tAuftragAttribut.kAttribut",
        "JOIN tAttributSprache as ats (NOLOCK) ON ats.kAttribut = (at.kAttribut) AND (ats.kSprache = 0)",
        "JOIN dbo.tFeldTyp ON tFeldTyp.kFeldTyp = at.kFeldTyp",
        "where (tAuftragAttribut.kAuftrag = au.kAuftrag)",
        "and (ats.cName = :costunit1)) as Cost1",
    };
    const int at = lines.indexOf(cost1.first());
    ASSERT_GE(at, 0);
    EXPECT_EQ(lines.at(at - 1),
              ",bed.fVkBruttoGesamt as gValue, bed.fVkBruttoGesamt - bed.fVkNettoGesamt as gTaxValue");
    ExpectSameLines(lines.mid(at, cost1.size()), cost1);
    // Cost2's language join places its parentheses differently from Cost1's, so its line is
    // checked on its own.
    EXPECT_EQ(lines.at(at + 16), "JOIN tAttributSprache as ats (NOLOCK) ON (ats.kAttribut = at.kAttribut) AND (ats.kSprache = 0)");
    EXPECT_EQ(lines.at(at + 19), "and (ats.cName = :costunit2)) as Cost2");
    EXPECT_EQ(lines.at(at + 29), "and (ats.cName = :depositattribute)) as Deposit");
    EXPECT_EQ(lines.at(at + 30), ",BelegTyp = 160");

    // The older generation reads attributes with two-line subqueries on tBestellungAttribute;
    // Deposit reuses the alias ba1, as line p+5 shows.
    m_info.VersionKey = kOlder;
    const QStringList old = Build(TQueryKind::Invoices, false);
    const int o = old.indexOf(",(select top 1 ba1.cValue from DEPRECATED.vBestellungAttribute as ba1 (NOLOCK)");
    // The DEPRECATED view line must not appear for the older version key.
    EXPECT_LT(o, 0) << "older ERP: the table of its own version";
    const int p = old.indexOf(",(select top 1 ba1.cValue from tBestellungAttribute as ba1 (NOLOCK)");
    ASSERT_GE(p, 0);
    EXPECT_EQ(old.at(p + 1), "where (ba1.kBestellung = au.kBestellung) and (ba1.cName = :costunit1)) as Cost1");
    EXPECT_EQ(old.at(p + 2), ",(select top 1 ba2.cValue from tBestellungAttribute as ba2 (NOLOCK)");
    EXPECT_EQ(old.at(p + 3), "where (ba2.kBestellung = au.kBestellung) and (ba2.cName = :costunit2)) as Cost2");
    EXPECT_EQ(old.at(p + 5), "where (ba1.kBestellung = au.kBestellung) and (ba1.cName = :depositattribute)) as Deposit");
}

TEST_F(SalesQueryTest, BankDataColumnsAndBlock)
{
    // Turning on the debtor's bank data adds both the bank columns and the OUTER APPLY block.
    m_local.DATEV().Debtor->bankdata = true;
    const QStringList bank = {"OUTER APPLY (", "SELECT  TOP 1 tinetzahlungsinfo.cBankName, tinetzahlungsinfo.cBLZ,",
                              "tinetzahlungsinfo.cKontoNr, tinetzahlungsinfo.cInhaber, tinetzahlungsinfo.cIBAN, "
                              "tinetzahlungsinfo.cBIC",
                              "FROM    tinetzahlungsinfo (NOLOCK)", "WHERE   tinetzahlungsinfo.kBestellung = au.kAuftrag ) bd"};
    const QStringList lines = Build(TQueryKind::Invoices, false);
    // The bank columns come right after the VAT ID line, and read from the applied block's alias
    // bd.
    EXPECT_EQ(lines.at(lines.indexOf(",inv.cKundeUstId as arvat, inv.cUstId as CountryVatID") + 1),
              ",bd.cBankName, bd.cBLZ, bd.cKontoNr, bd.cInhaber, bd.cIBAN, bd.cBIC");
    const int at = lines.indexOf(bank.first());
    ASSERT_GE(at, 0);
    // The five-line block comes right after the platform join.
    EXPECT_EQ(lines.at(at - 1), "left join tPlattform as pf (NOLOCK) on (pf.nPlattform = inv.kPlattform)");
    ExpectSameLines(lines.mid(at, 5), bank);
    // The cancellation's count leaves the block out, the invoices' keeps it.
    EXPECT_TRUE(Build(TQueryKind::Invoices, true).contains(bank.first()));
    EXPECT_FALSE(Build(TQueryKind::Cancellations, true).contains(bank.first()));
    EXPECT_TRUE(Build(TQueryKind::Cancellations, false).contains(bank.first()));
    // The older generation joins the payment info on au.kBestellung instead of au.kAuftrag.
    m_info.VersionKey = kOlder;
    EXPECT_TRUE(Build(TQueryKind::Invoices, false).contains("WHERE   tinetzahlungsinfo.kBestellung = au.kBestellung ) bd"));
}

// The version gates of the older generation, each on both sides.
TEST_F(SalesQueryTest, VersionGatesOfTheOlderGeneration)
{
    struct Case {
        QString Version;
        TQueryKind Kind;
        QString Line;
        bool Present;
    };
    // Each gate is tested with keys on both sides of it; for example, 00-0009-9780 and
    // 00-0009-9781 bracket the credit note platform join.
    const Case cases[] = {
        {"00-0009-9999-0000", TQueryKind::Invoices, ",au.cUstId as SVatID, au.cVersandlandISO", false},
        {"01-0000-0001-0000", TQueryKind::Invoices, ",au.cUstId as SVatID, au.cVersandlandISO", true},
        {"01-0000-0009-0000", TQueryKind::Invoices, ",'EUR' as ShippingCur, 1 as ShippingCurFactor", true},
        {"01-0001-0000-0000", TQueryKind::Invoices, ",'EUR' as ShippingCur, 1 as ShippingCurFactor", false},
        {"01-0005-0000-0000", TQueryKind::Invoices, ",'' as alvat", true},
        {"01-0005-0000-0000", TQueryKind::Invoices, ", '' as arvat", true},
        {"01-0005-0000-0000", TQueryKind::Invoices, ",null as dVersandt2", true},
        {"01-0005-0001-0000", TQueryKind::Invoices, ", ka.cUSTID as arvat", true},
        {"01-0003-0000-0000", TQueryKind::Invoices, ",k.cZHaenden as cuzh, k.cISO as cuiso, k.cEMail as email, k.cUSTID as cuvat", true},
        {"01-0003-0000-0000", TQueryKind::Invoices, "left join tAdresse as ka (NOLOCK) on (ka.kKunde = k.kKunde) and (ka.nStandard = 1) and (ka.nTyp = 1)", false},
        {"01-0003-0000-0000", TQueryKind::Invoices,
         ",bed.fWert as gValue, (select sum(tbp.nAnzahl * (tbp.fVKPreis - tbp.fVKNetto)) from tbestellpos as tbp where "
         "(tbp.tBestellung_kBestellung = inv.tBestellung_kBestellung)) as gTaxValue", true},
        {"00-0009-9999-0000", TQueryKind::Invoices, "from tRechnung as inv (NOLOCK)", true},
        {"00-0009-9999-0000", TQueryKind::Invoices, "join tbestellung as au (NOLOCK) on au.kBestellung = inv.tBestellung_kBestellung+0", true},
        {"00-0009-9780-0000", TQueryKind::CreditNotes, ",0 as nPlatform, 0 as Platform", true},
        {"00-0009-9780-0000", TQueryKind::CreditNotes, "left join tPlattform as pf (NOLOCK) on (gu.kPlattform = pf.nPlattform)", false},
        {"00-0009-9781-0000", TQueryKind::CreditNotes, "left join tPlattform as pf (NOLOCK) on (gu.kPlattform = pf.nPlattform)", true},
        {"01-0005-0001-0000", TQueryKind::CreditNotes, ",'' as alvat", true},
        {"01-0005-0001-0001", TQueryKind::CreditNotes, ",'' as alvat", false},
        {"01-0006-0031-0000", TQueryKind::Invoices, ",'' as alvat", true},
        {"01-0006-0031-0000", TQueryKind::CreditNotes, ",'' as alvat", true},
        {"01-0006-0031-0000", TQueryKind::Cancellations, ",'' as alvat", true},
    };
    for (const Case& c : cases) {
        m_info.VersionKey = c.Version;
        // contains() on the string list compares whole lines, so each line must match exactly,
        // spaces included.
        EXPECT_EQ(Build(c.Kind, false).contains(c.Line), c.Present) << c.Version.toStdString() << " " << c.Line.toStdString();
    }
    // Platforms are excluded from credit notes only on an ERP that knows them.
    m_reader.Statements().Selection.ExcludedPlatforms = "2";
    m_info.VersionKey = "00-0009-9780-0000";
    // The count statement is enough to show that no platform exclusion line is added.
    EXPECT_FALSE(Build(TQueryKind::CreditNotes, true).join('\n').contains("kPlattform in"));
}

TEST_F(SalesQueryTest, PaymentFilterFromTheMarkedIntegerKeys)
{
    // An empty key list gives an empty filter, which Build treats as no payment filter; true
    // prefixes the column with inv., false with au., and the keys are joined without spaces.
    EXPECT_EQ(TSalesStatements::PaymentFilterOf({}, true), "");
    EXPECT_EQ(TSalesStatements::PaymentFilterOf({3, 5}, true), "inv.kZahlungsArt in (3,5)");
    EXPECT_EQ(TSalesStatements::PaymentFilterOf({3}, false), "au.kZahlungsArt in (3)");
}
