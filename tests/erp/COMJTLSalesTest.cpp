// The sales read: documents of a period from the ERP stand-in into the document
// store, with their checks, addresses, positions and deposit rows.
#include "tests/support/PeriodReadFixture.h"
#include "tests/support/ReadSettings.h"
#include "tests/support/StandIn.h"
#include "tests/support/SalesReadRun.h"
#include "tools/DemoERPBuilder.h"

#include "erp/store/OrderTables.h"
#include "erp/reader/COMJTLSales.h"
#include "base/AppEnv.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "base/ui/Prompt.h"
#include "base/Progress.h"
#include "taxrules/BGKonten.h"
#include "taxrules/ConfigDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// One read's surroundings: settings of the Taxora edition as a fresh
// installation loads them (selecting by period), a document store of the
// read's own, the prompt scripted.
class SalesReadFixture : public TPeriodReadFixture
{
protected:
    SalesReadFixture() : TPeriodReadFixture(QDateTime(QDate(2025, 1, 15), QTime(10, 0))) {}

    // Reads the ERP file for a period.
    TSalesReadResult Read(const QString& file, const QDate& from, const QDate& to,
                          TReadKinds kinds = TReadKinds::All)
    {
        // The result is kept as well as returned, because several tests call Read more than once
        // and then inspect counts, stop reasons and notices of the latest call only.
        m_result = m_run.Read(file, from, to, kinds);
        // EXPECT rather than ASSERT: a missing probe is reported, but the result is still returned
        // so the caller's own checks still run.
        EXPECT_TRUE(m_run.Probed());
        return m_result;
    }

    // Reflects the store as the latest Read left it. In KindsAreReadOnlyWhenAsked a second read
    // with other kinds finds no invoice rows, so the store holds only that read's documents.
    QVector<TStoreRow> Orders() const { return m_run.Orders(); }

    TSalesReadResult m_result;
};

} // namespace

// ---------------------------------------------------------------------------
// Arithmetic and checks

TEST(SalesReadRules, RoundDivRoundsHalfAwayFromZero)
{
    // Each case is value, divisor and expected quotient. 250/100 is 2.5 and gives 3, while
    // -250/100 gives -3, so halves move away from zero rather than upwards. 249/100 gives 2, 5/10
    // gives 1, 4/10 gives 0, and a divisor of 1 returns the value unchanged.
    struct Case {
        qint64 Value, Divisor, Expected;
    };
    const Case cases[] = {{250, 100, 3}, {-250, 100, -3}, {249, 100, 2}, {-249, 100, -2}, {0, 100, 0},
                          {1234567, 100, 12346}, {12346, 1, 12346}, {5, 10, 1}, {4, 10, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(TSalesDocumentAssembler::RoundDiv(c.Value, c.Divisor), c.Expected) << c.Value << "/" << c.Divisor;
}

// The third argument is a scale of 10000. With no discount, 3.33333 comes back as 3.3333, so
// results are rounded to four decimals. A 10% discount on -11.90 gives -10.71, and 100% gives
// exactly 0.
TEST(SalesReadRules, DiscountedPrice)
{
    struct Case {
        double Price, Discount, Expected;
    };
    const Case cases[] = {{-11.90, 10, -10.71}, {11.90, 100, 0.0}, {3.33333, 0, 3.3333}, {19.99, 0, 19.99}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TPositionClassifier::DiscountedPrice(c.Price, c.Discount, 10000), c.Expected) << c.Price;
}

TEST(SalesReadRules, IssueTextsAreCutAtATextBoundary)
{
    const QString first = QString(1500, QLatin1Char('a'));
    const QString second = QString(700, QLatin1Char('b'));
    // The joined text has 1500 + 1 + 700 = 2201 units, which is more than 2000. The cut falls at
    // the carriage return, so only the whole first issue remains, without its separator.
    EXPECT_EQ(TSalesChecks::CutIssueText(first + "\r" + second, 2000), first);
    // One issue longer than the column: never half a surrogate pair.
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // U+1D11E, two UTF-16 units
    // 1999 units plus a two-unit character make 2001. Cutting at 2000 would end on a lone high
    // surrogate, so the cut has to step back to 1999.
    const QString longOne = QString(1999, QLatin1Char('x')) + clef;
    const QString cut = TSalesChecks::CutIssueText(longOne, 2000);
    EXPECT_EQ(cut.size(), 1999);
    EXPECT_FALSE(cut.back().isHighSurrogate());
}

// Gives the checks an open document whose head collects the issue text and level. The two helpers
// read them back.
class SalesIssues : public ::testing::Test
{
protected:
    void SetUp() override { m_reader.Assembler().BeginDocument(QStringLiteral("R1")); }
    QString Text() { return m_reader.Document().Stored.Head.IssueText; }
    int Level() { return int(m_reader.Document().Stored.Head.IssueLevel); }

    // m_local and m_info are declared before m_reader, so member initialisation order guarantees
    // they exist when the reader is constructed with them.
    TReadSettings m_local;
    TJTLWawiInfo m_info;
    TCOMJTLSales m_reader{m_local, &m_info};
};

TEST_F(SalesIssues, CheckAmount)
{
    struct Case {
        qint64 Computed, ERP;
        QString Text;
    };
    // Computed and ERP amounts are in cents, and the text shows the ERP amount as euros with a
    // decimal comma (1000 gives "10,00"). A one- or two-cent difference is a rounding warning and
    // 100 cents is a mismatch. With an ERP amount of 0, the -500 case raises no issue. Both texts
    // carry level 1.
    const Case cases[] = {{-500, 0, QString()},
                          {1000, 1000, QString()},
                          {1001, 1000, QStringLiteral("Rundungsfehler (JTL:10,00)")},
                          {998, 1000, QStringLiteral("Rundungsfehler (JTL:10,00)")},
                          {1100, 1000, QStringLiteral("Betrag stimmt nicht überein (JTL:10,00)")},
                          {-123456, -123400, QStringLiteral("Betrag stimmt nicht überein (JTL:-1234,00)")}};
    for (const Case& c : cases) {
        // Restarting the document between cases clears the previous case's issue text and level.
        // Without it, the empty-text cases would still see the earlier issue.
        m_reader.Assembler().BeginDocument(QStringLiteral("R1"));
        m_reader.Checks().CheckAmount(c.Computed, c.ERP);
        EXPECT_EQ(Text(), c.Text) << c.Computed << " " << c.ERP;
        EXPECT_EQ(Level(), c.Text.isEmpty() ? 0 : 1);
    }
}

TEST_F(SalesIssues, SameIssueOnceAndTheLevelNeverFalls)
{
    // The identical issue added twice is stored once. Issues are joined with "\r" in the order
    // added. The level only rises: the Error makes it 2, and the Warning added afterwards leaves
    // it at 2.
    m_reader.Checks().AddIssue(QStringLiteral("Rundungsfehler (JTL:12,34)"), TIssueLevel::Warning);
    m_reader.Checks().AddIssue(QStringLiteral("Rundungsfehler (JTL:12,34)"), TIssueLevel::Warning);
    EXPECT_EQ(Text(), QStringLiteral("Rundungsfehler (JTL:12,34)"));
    m_reader.Checks().AddIssue(QStringLiteral("Die UstID 0123 ist nicht korrekt"), TIssueLevel::Error);
    m_reader.Checks().AddIssue(QStringLiteral("Gemischte USt"), TIssueLevel::Warning);
    EXPECT_EQ(Level(), 2);
    EXPECT_EQ(Text(), QStringLiteral("Rundungsfehler (JTL:12,34)\rDie UstID 0123 ist nicht korrekt\rGemischte USt"));
}

TEST_F(SalesIssues, CheckVatId)
{
    struct Case {
        QString VatId, InvoiceCountry, DeliveryCountry, Result, Issue;
        int Level;
    };
    // Fields are the VAT id, invoice country, delivery country, returned id, issue text and level.
    // A number that fits the country is completed with the country prefix at level 1. The invoice
    // country is used first: AT wins over delivery DE. The delivery country is used when the
    // invoice country is empty. Ids that do not fit, or that have no country at all, come back
    // unchanged at level 2. The texts must match exactly, including the two spellings of the id.
    const Case cases[] = {
        {"X1234567L", "", "ES", "ESX1234567L", "Die UStID X1234567L wurde ergänzt: ESX1234567L", 1},
        {"X123", "", "ES", "X123", "Die UstID X123 ist nicht korrekt", 2},
        {"12345678901", "IT", "", "IT12345678901", "Die UStID 12345678901 wurde ergänzt: IT12345678901", 1},
        {"1234", "IT", "", "IT1234", "Die UStID 1234 wurde ergänzt: IT1234", 1},
        {"12ABC", "IT", "", "12ABC", "Die UstID 12ABC ist nicht korrekt", 2},
        {"0123", "", "", "0123", "Die UstID 0123 ist nicht korrekt", 2},
        {"123456789", "AT", "DE", "AT123456789", "Die UStID 123456789 wurde ergänzt: AT123456789", 1},
    };
    for (const Case& c : cases) {
        m_reader.Assembler().BeginDocument(QStringLiteral("R1"));
        EXPECT_EQ(m_reader.Checks().CheckVatId(c.VatId, c.InvoiceCountry, c.DeliveryCountry), c.Result) << c.VatId.toStdString();
        EXPECT_EQ(Text(), c.Issue);
        EXPECT_EQ(Level(), c.Level);
    }
}

// Whether a document's VAT id holds is decided in one place; the VAT of the
// document and the count of its taxed positions are asked only where they decide.
TEST_F(SalesIssues, DecideHasVatId)
{
    // TaxAsked and PositionsAsked record whether each callback was invoked. That lets the test
    // assert that the tax amount and the taxed-position count are computed only for the cases that
    // need them.
    struct Case {
        const char* Name;
        TDocumentKind Kind;
        QString VatId, ShipFrom, ShipTo, Target;
        qint64 TaxCents;
        bool TaxedPositions;
        bool Expected, TaxAsked, PositionsAsked;
        QString Issue;
    };
    const QString ignored = QStringLiteral("UStID wird ignoriert, da der Beleg mit Umsatzsteuer berechnet wurde!");
    // No VAT id gives false with nothing asked. A missing ship-from country, a home sale or a
    // cancellation gives true with nothing asked. Abroad, a zero tax gives true, while a nonzero
    // tax of either sign gives false and the "ignored" issue. When ship-from and ship-to are both
    // IT, a zero tax also asks about taxed positions, and any taxed position turns the answer to
    // false. The same setting within PL never asks about positions.
    const Case cases[] = {
        {"no VAT id", TDocumentKind::Invoice, "", "DE", "FR", "FR", 1900, true, false, false, false, ""},
        {"no ship-from country", TDocumentKind::Invoice, "FR123", "", "FR", "FR", 1900, true, true, false, false, ""},
        {"home sale", TDocumentKind::Invoice, "DE123", "DE", "DE", "DE", 1900, true, true, false, false, ""},
        {"abroad without VAT", TDocumentKind::Invoice, "FR123", "DE", "FR", "FR", 0, true, true, true, false, ""},
        {"abroad with VAT", TDocumentKind::CreditNote, "FR123", "DE", "FR", "FR", -1900, true, false, true, false,
         ignored},
        {"cancellation abroad with VAT", TDocumentKind::Cancellation, "FR123", "DE", "FR", "FR", 1900, true, true,
         false, false, ""},
        {"within Italy, taxed positions", TDocumentKind::Invoice, "IT123", "IT", "IT", "DE", 0, true, false, true, true,
         ""},
        {"within Italy, no taxed positions", TDocumentKind::Invoice, "IT123", "IT", "IT", "DE", 0, false, true, true,
         true, ""},
        {"within Poland", TDocumentKind::Invoice, "PL123", "PL", "PL", "DE", 0, true, true, true, false, ""},
    };
    for (const Case& c : cases) {
        m_reader.Assembler().BeginDocument(QStringLiteral("R1"));
        TSalesDocumentHead head;
        head.Kind = c.Kind;
        head.VatId = c.VatId;
        head.ShipFrom = c.ShipFrom;
        head.ShipTo = c.ShipTo;
        head.UstTarget = c.Target;
        bool taxAsked = false;
        bool positionsAsked = false;
        // The lambdas capture the case by reference and set the flags as a side effect, so each
        // call reveals which questions the decision actually asked.
        const bool holds = m_reader.Checks().DecideHasVatId(
            head, [&] { taxAsked = true; return c.TaxCents; },
            [&] { positionsAsked = true; return c.TaxedPositions; });
        EXPECT_EQ(holds, c.Expected) << c.Name;
        EXPECT_EQ(taxAsked, c.TaxAsked) << c.Name;
        EXPECT_EQ(positionsAsked, c.PositionsAsked) << c.Name;
        EXPECT_EQ(Text(), c.Issue) << c.Name;
    }
}

TEST(SalesReadRules, PrecisionOutsideTwoToSixFallsBackWithALogLine)
{
    // Made before the log is watched: a new installation's settings may log once
    // per process that the installation supplies no ERP password.
    TReadSettings local;
    TScopedLog log;
    local->JTL.Precision = 6;
    // 6 is accepted with no log line. 9 and 0 both fall back to 4, and the log line names the
    // rejected value ("Precision 9").
    EXPECT_EQ(TCOMJTLSales::ValidPrecision(local), 6);
    EXPECT_TRUE(log.Text().isEmpty());
    local->JTL.Precision = 9;
    EXPECT_EQ(TCOMJTLSales::ValidPrecision(local), 4);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Precision 9"))) << log.Text().toStdString();
    local->JTL.Precision = 0;
    EXPECT_EQ(TCOMJTLSales::ValidPrecision(local), 4);
    // The reader takes the precision of its settings.
    local->JTL.Precision = 2;
    TJTLWawiInfo info;
    // The reader's Precision() follows the settings it is built with. 2, the lower end of the
    // accepted range, passes unchanged.
    EXPECT_EQ(TCOMJTLSales(local, &info).Precision(), 2);
}

TEST(SalesReadRules, DepositInvoiceGetsOneRowPerRate)
{
    // Deposit rows map a rate in tenths of a percent to a ledger: 190 goes to 1718 and 70 to 1711.
    // An empty LedgerOther means a rate outside both rows gets no ledger.
    TReadSettings local;
    RDeposits& deposits = local.DATEV().Deposits;
    deposits.Rows[0] = {QStringLiteral("1718"), 190};
    deposits.Rows[1] = {QStringLiteral("1711"), 70};
    deposits.LedgerOther.clear();
    TBGKonten lines(4, true);
    // Only the rate and the amount vary between lines; account, contra account and cost fields are
    // fixed.
    auto add = [&](int vat, double amount) {
        lines.AddLine({.TaxRateId = 0, .Account = "1", .ContraAccount = "1", .Kost1 = "0", .Kost2 = "0", .Vat = vat},
                      amount);
    };
    add(190, 100.0);
    add(190, 50.0);
    add(70, 20.0);
    // Lines are summed per rate: 100 + 50 at 190 give one row of 150 at 19.0%, and 20 at 70 gives
    // 7.0%. The 160 line matches neither row and, with no other ledger, produces no row at all.
    // That leaves exactly two rows.
    add(160, 5.0);  // neither row and no other ledger: no row
    TJTLWawiInfo info;
    TCOMJTLSales reader(local, &info);
    reader.Assembler().BeginDocument(QStringLiteral("R7"));
    reader.Positions().AddDepositBookings(lines, QStringLiteral("R7"), QStringLiteral("10023"));
    const auto& rows = reader.Document().Stored.Positions;
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].ArticleNo, QStringLiteral("Anzahlung"));
    EXPECT_DOUBLE_EQ(rows[0].GrossPrice, 150.0);
    EXPECT_DOUBLE_EQ(rows[0].VatRate, 19.0);
    EXPECT_EQ(rows[0].Ledger, QStringLiteral("1718"));
    // The contra account is the customer number passed in, not an account from the lines.
    EXPECT_EQ(rows[0].ContraAccount, QStringLiteral("10023"));
    EXPECT_DOUBLE_EQ(rows[1].GrossPrice, 20.0);
    EXPECT_DOUBLE_EQ(rows[1].VatRate, 7.0);
    EXPECT_EQ(rows[1].Ledger, QStringLiteral("1711"));

    // A rate of neither row takes the other ledger when there is one.
    deposits.LedgerOther = QStringLiteral("1719");
    // Starting document R8 resets the positions. The three rows are therefore 150, 20 and the 5.0
    // at rate 160, the last of which now books on LedgerOther.
    reader.Assembler().BeginDocument(QStringLiteral("R8"));
    reader.Positions().AddDepositBookings(lines, QStringLiteral("R8"), QStringLiteral("10023"));
    ASSERT_EQ(reader.Document().Stored.Positions.size(), 3);
    EXPECT_EQ(reader.Document().Stored.Positions[2].Ledger, QStringLiteral("1719"));
}

// ---------------------------------------------------------------------------
// The demo database

class SalesReadDemo : public SalesReadFixture
{
protected:
    // Builds a fresh demo ERP file of size 400 for each test. The ASSERT ends the test in SetUp if
    // the file could not be built.
    void SetUp() override
    {
        SalesReadFixture::SetUp();
        TDemoERPOptions options;
        options.Size = 400;
        m_demo = std::make_unique<TDemoDatabase>(options);
        ASSERT_TRUE(m_demo->Ok()) << m_demo->Error().toStdString();
        m_file = m_demo->File();
    }

    // Keys of the documents of a month straight from the file.
    QStringList ExpectedOids(const QDate& from, const QDate& to)
    {
        QStringList oids;
        QString error;
        QSqlDatabase db = OpenStandInConnection(m_file, &error);
        EXPECT_TRUE(db.isOpen()) << error.toStdString();
        // The upper bound is the day after `to`, used with "<". A document created at any time on
        // the last day therefore still falls inside the month.
        const QString a = from.toString("yyyy-MM-dd"), b = to.addDays(1).toString("yyyy-MM-dd");
        auto collect = [&](const QString& prefix, const QString& sql) {
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql.arg(a, b)));
            while (q.next())
                oids << prefix + q.value(0).toString();
        };
        collect("R", "select kRechnung from \"Rechnung.tRechnung\" where dErstellt >= '%1' and dErstellt < '%2' "
                     "and nIstEntwurf = 0");
        collect("G", "select kGutschrift from tGutschrift where dErstellt >= '%1' and dErstellt < '%2' "
                     "and cGutschriftNr <> ''");
        collect("S", "select kRechnung from \"Rechnung.tRechnungStorno\" where dStorniert >= '%1' and dStorniert < '%2' "
                     "and kStornoGutschrift is null");
        CloseStandInConnection(db);
        // Both lists are sorted before comparing, so the order in which the reader stores
        // documents does not matter.
        oids.sort();
        return oids;
    }

    std::unique_ptr<TDemoDatabase> m_demo;
};

TEST_F(SalesReadDemo, AMonthFillsTheStoreWithExactlyItsDocuments)
{
    const QDate from(2024, 3, 1), to(2024, 3, 31);
    ASSERT_TRUE(Read(m_file, from, to).Success);
    const qint64 total = m_result.Total;

    const QVector<TStoreRow> orders = Orders();
    QStringList oids;
    int errors = 0, warnings = 0, invoices = 0, credits = 0;
    double expectedTotal = 0;
    // Invoices ("R") must be type "O" and non-negative. Credit notes and cancellations ("G", "S")
    // must be type "V" and non-positive. Level 2 counts as an error and level 1 as a warning, and
    // an issue text must exist exactly when the level is above 0.
    for (const TStoreRow& row : orders) {
        const QString oid = Field(row, "OID");
        oids << oid;
        const double amount = row.Values.value("Betrag").toDouble();
        const QChar prefix = oid.at(0);
        if (prefix == 'R') {
            ++invoices;
            EXPECT_EQ(Field(row, "Type"), QStringLiteral("O")) << oid.toStdString();
            EXPECT_GE(amount, 0.0) << oid.toStdString();
        } else {
            ++credits;
            EXPECT_TRUE(prefix == 'G' || prefix == 'S') << oid.toStdString();
            EXPECT_EQ(Field(row, "Type"), QStringLiteral("V")) << oid.toStdString();
            EXPECT_LE(amount, 0.0) << oid.toStdString();
        }
        const QDate date = row.Values.value("Datum").toDateTime().date();
        EXPECT_TRUE(date >= from && date <= to) << oid.toStdString();
        const int level = row.Values.value("FehlerTyp").toInt();
        errors += level == 2;
        warnings += level == 1;
        EXPECT_EQ(level > 0, !Field(row, "FehlerText").isEmpty()) << oid.toStdString();
        // The read totals in euro; foreign documents are divided by their factor.
        double factor = row.Values.value("Kurs").toDouble();
        if (Field(row, "Waehrung") == QLatin1String("EUR") || factor == 0.0)
            factor = 1.0;
        // Total is in ten-thousandths of a euro: an invoice of 59.50 EUR adds 595000. A foreign
        // document of 110.00 with Kurs 1.1 adds 110 * 10000 / 1.1 = 1000000. A missing rate (0) is
        // treated as 1 so the division cannot fail.
        expectedTotal += amount * 10000.0 / factor;
        // Every document has its three addresses; a dropped one would have none.
        EXPECT_EQ(m_store.DetailRows("TADRESS", oid).size(), 3) << oid.toStdString();
    }
    oids.sort();
    EXPECT_EQ(oids, ExpectedOids(from, to));
    EXPECT_GT(invoices, 10);
    EXPECT_GT(credits, 0);
    EXPECT_EQ(m_result.Invoices, invoices);
    EXPECT_EQ(m_result.CreditNotes, credits);
    EXPECT_EQ(m_result.Errors, errors);
    EXPECT_EQ(m_result.Warnings, warnings);
    EXPECT_GT(warnings, 0);
    // Rounding to cents per document may differ by half a cent at most.
    EXPECT_NEAR(double(total), expectedTotal, 50.0 * orders.size());
    EXPECT_EQ(m_result.FailedPositionReads, 0);
    // A clean read never asks the user anything.
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
}

TEST_F(SalesReadDemo, KindsAreReadOnlyWhenAsked)
{
    const QDate from(2024, 1, 1), to(2024, 12, 31);
    // With only invoices requested, every stored key starts with "R". The second read, of credit
    // notes, must store something and nothing with "R". This also shows that the first read's
    // invoices are gone from the store.
    ASSERT_TRUE(Read(m_file, from, to, TReadKinds::Invoices).Success);
    for (const TStoreRow& row : Orders())
        EXPECT_TRUE(Field(row, "OID").startsWith('R'));
    ASSERT_TRUE(Read(m_file, from, to, TReadKinds::CreditNotes).Success);
    ASSERT_FALSE(Orders().isEmpty());
    for (const TStoreRow& row : Orders())
        EXPECT_FALSE(Field(row, "OID").startsWith('R'));
}

// ---------------------------------------------------------------------------
// Purpose-built stand-ins

class SalesReadStandIn : public SalesReadFixture
{
protected:
    void SetUp() override
    {
        SalesReadFixture::SetUp();
        QString error;
        ASSERT_TRUE(CreateStandInSchema(m_file, &error)) << error.toStdString();
        m_writer = std::make_unique<TStandInWriter>(m_file);
        ASSERT_TRUE(m_writer->SetVersion(QString::fromLatin1(StandInDefaultVersion)));
        TStandInCompany company;
        company.Name = QStringLiteral("Lindenhof GmbH");
        company.VatId = QStringLiteral("DE287654321");
        m_writer->AddCompany(company);
        TStandInCustomer customer;
        customer.CustomerNo = QStringLiteral("10023");
        customer.Address.LastName = QStringLiteral("Meier");
        customer.Address.FirstName = QStringLiteral("Anna");
        customer.Address.Street = QStringLiteral("Hauptstr. 1");
        customer.Address.PostCode = QStringLiteral("04109");
        customer.Address.City = QStringLiteral("Leipzig");
        customer.Address.Country = QStringLiteral("Deutschland");
        customer.Address.ISO = QStringLiteral("DE");
        m_customer = m_writer->AddCustomer(customer);
    }

    // One invoice of the shared customer with a single position at the given gross price. It is
    // created on 10 May 2024, so a May read picks it up.
    TStandInInvoice Invoice(const QString& number, double gross)
    {
        TStandInInvoice inv;
        inv.Customer = m_customer;
        inv.InvoiceNo = number;
        inv.Created = QDateTime(QDate(2024, 5, 10), QTime(9, 0));
        TStandInPosition pos;
        pos.ArticleNo = QStringLiteral("A-1");
        pos.Name = QStringLiteral("Becher");
        pos.GrossPrice = gross;
        inv.Positions << pos;
        return inv;
    }

    // Tests destroy the writer with reset() before calling Read, so the reader works on the file
    // only after the writer is gone.
    std::unique_ptr<TStandInWriter> m_writer;
    int m_customer = 0;
};

TEST_F(SalesReadStandIn, CancellationInvoiceIsNegativeWithPrefixS)
{
    const TStandInInvoiceKeys keys = m_writer->AddInvoice(Invoice(QStringLiteral("RE-1"), 119.0));
    // The cancellation is dated 20 May, inside the same May read as the invoice.
    ASSERT_TRUE(m_writer->AddCancellation(keys.Invoice, QDateTime(QDate(2024, 5, 20), QTime(11, 0))));
    m_writer.reset();
    ASSERT_TRUE(Read(m_file, QDate(2024, 5, 1), QDate(2024, 5, 31)).Success);
    const QVector<TStoreRow> orders = Orders();
    ASSERT_EQ(orders.size(), 2);
    // The two rows come back in no guaranteed order, so the cancellation is picked by its "S"
    // prefix.
    const TStoreRow& storno = Field(orders[0], "OID").startsWith('S') ? orders[0] : orders[1];
    EXPECT_EQ(Field(storno, "OID"), QStringLiteral("S%1").arg(keys.Invoice));
    EXPECT_EQ(Field(storno, "Type"), QStringLiteral("V"));
    EXPECT_DOUBLE_EQ(storno.Values.value("Betrag").toDouble(), -119.0);
    EXPECT_EQ(m_result.Invoices, 1);
    EXPECT_EQ(m_result.CreditNotes, 1);
    // The invoice adds +119 and the cancellation -119, so the read's euro total nets to exactly 0.
    // The single product row carries the negative gross as well.
    EXPECT_EQ(m_result.Total, 0);
    const auto products = m_store.DetailRows("TPRODUCT", Field(storno, "OID"));
    ASSERT_EQ(products.size(), 1);
    EXPECT_DOUBLE_EQ(products[0].Values.value("PriceBrt").toDouble(), -119.0);
}

// The months of the read are those of the documents it stored: booked by the
// date of performance, a May invoice shipped in April belongs to April and widens
// them before the picked period; the period asked for comes back unchanged.
TEST_F(SalesReadStandIn, TheResultsMonthsAreThoseOfTheStoredDocuments)
{
    // With booking by performance date, the April 29 shipping date decides the month, not the May
    // 2 creation date.
    m_local.DATEV().SepBookingStacks = ForcePerformanceDate;
    TStandInInvoice shippedInApril = Invoice(QStringLiteral("RE-1"), 119.0);
    shippedInApril.Created = QDateTime(QDate(2024, 5, 2), QTime(9, 0));
    shippedInApril.ShippedAt = QDateTime(QDate(2024, 4, 29), QTime(16, 0));
    m_writer->AddInvoice(shippedInApril);
    m_writer->AddInvoice(Invoice(QStringLiteral("RE-2"), 59.5));
    m_writer.reset();
    ASSERT_TRUE(Read(m_file, QDate(2024, 5, 1), QDate(2024, 5, 31)).Success);
    ASSERT_EQ(Orders().size(), 2);
    // The result's first month widens to April, but FromDate and ToDate keep the May period that
    // was asked for. Months() reports the widened span.
    EXPECT_EQ(m_result.FirstMonthIndex, MonthIndex(QDate(2024, 4, 1)));
    EXPECT_EQ(m_result.LastMonthIndex, MonthIndex(QDate(2024, 5, 1)));
    EXPECT_EQ(m_result.FromDate, QDate(2024, 5, 1));
    EXPECT_EQ(m_result.ToDate, QDate(2024, 5, 31));
    const TAbrechZeitraum months = m_result.Months();
    EXPECT_EQ(months.LowMonth, MonthIndex(QDate(2024, 4, 1)));
    EXPECT_EQ(months.HighMonth, MonthIndex(QDate(2024, 5, 1)));

    // A read that stores nothing has no months; as a batch period they are reset.
    ASSERT_TRUE(Read(m_file, QDate(2024, 7, 1), QDate(2024, 7, 31)).Success);
    // A July read finds no documents, so both month indices are 0. Months() then yields the
    // default TAbrechZeitraum bounds, not a span built from zeros.
    EXPECT_EQ(m_result.FirstMonthIndex, 0);
    EXPECT_EQ(m_result.LastMonthIndex, 0);
    EXPECT_EQ(m_result.Months().LowMonth, TAbrechZeitraum().LowMonth);
    EXPECT_EQ(m_result.Months().HighMonth, TAbrechZeitraum().HighMonth);
}

TEST_F(SalesReadStandIn, DocumentWithoutPositionsIsDroppedWithItsRowsButCountedWithItsIssues)
{
    // With this setting a document without positions is dropped. Its GrossTotal of 10 against zero
    // computed positions still raises the amount warning before the drop.
    m_local->JTL.IgnoreDocsWithoutPos = true;
    TStandInInvoice empty = Invoice(QStringLiteral("RE-2"), 0);
    empty.Positions.clear();
    empty.GrossTotal = 10.0;  // the amount check warns
    const TStandInInvoiceKeys dropped = m_writer->AddInvoice(empty);
    m_writer->AddInvoice(Invoice(QStringLiteral("RE-3"), 59.5));
    m_writer.reset();
    ASSERT_TRUE(Read(m_file, QDate(2024, 5, 1), QDate(2024, 5, 31)).Success);
    // The store keeps none of the dropped document's rows.
    ASSERT_EQ(Orders().size(), 1);
    EXPECT_EQ(Field(Orders()[0], "RechNo"), QStringLiteral("RE-3"));
    // Three address rows and one product row belong to RE-3 alone; the dropped document left none
    // behind.
    EXPECT_EQ(m_store.RowCount("TADRESS"), 3);
    EXPECT_EQ(m_store.RowCount("TPRODUCT"), 1);
    // The counts say that two were read, one dropped, and the dropped one's warning.
    EXPECT_EQ(m_result.Invoices, 2);
    EXPECT_EQ(m_result.Dropped, 1);
    EXPECT_EQ(m_result.Warnings, 1);
    EXPECT_EQ(m_result.Total, 595000);
    // The log line names the dropped document by its number and its "R" key.
    EXPECT_TRUE(m_log.Text().contains(QStringLiteral("Beleg RE-2 (R%1) ohne Positionen wird nicht übernommen")
                                          .arg(dropped.Invoice)))
        << m_log.Text().toStdString();
}

TEST_F(SalesReadStandIn, OrderAttributeIsLookedUpByTheDocumentsOrder)
{
    // Order keys run ahead of invoice keys, as in a real ERP: the invoice key of
    // one document is the order key of another.
    ASSERT_TRUE(m_writer->Exec(QStringLiteral(
        "INSERT INTO \"Verkauf.tAuftrag\" (kAuftrag, cAuftragsNr, kKunde, nType) VALUES (1, 'AU-0', 1, 1)")));
    // The attribute name marks a document whose VAT id is to be ignored. The numeric source
    // setting stays as given.
    m_local->JTL.OrderAttribNoVatID = QStringLiteral("KeineUStID");
    m_local->JTL.Order.SourceVATID = 2;
    TStandInInvoice marked = Invoice(QStringLiteral("RE-10"), 100.0);
    marked.CustomerVatId = QStringLiteral("ATU12345678");
    marked.Attributes = {{QStringLiteral("KeineUStID"), 1}};
    // The marked invoice carries the attribute and the plain one does not. Both have a customer
    // VAT id that would otherwise be stored.
    const TStandInInvoiceKeys markedKeys = m_writer->AddInvoice(marked);
    TStandInInvoice plain = Invoice(QStringLiteral("RE-11"), 100.0);
    plain.CustomerVatId = QStringLiteral("ATU87654321");
    const TStandInInvoiceKeys plainKeys = m_writer->AddInvoice(plain);
    ASSERT_NE(markedKeys.Order, markedKeys.Invoice);
    // The plain invoice's key is the marked invoice's order key.
    ASSERT_EQ(plainKeys.Invoice, markedKeys.Order);
    m_writer.reset();
    ASSERT_TRUE(Read(m_file, QDate(2024, 5, 1), QDate(2024, 5, 31)).Success);
    EXPECT_EQ(Field(m_run.Order(QStringLiteral("RE-10")), "UStID"), QString()) << m_log.Text().toStdString();
    EXPECT_EQ(Field(m_run.Order(QStringLiteral("RE-11")), "UStID"), QStringLiteral("ATU87654321"));
}

TEST_F(SalesReadStandIn, FailedDocumentStatementFailsTheReadButTheKindsAfterItAreRead)
{
    // Two invoices with consecutive keys, of which the second is cancelled. This gives one
    // document in each of the kinds read before and after credit notes.
    m_writer->AddInvoice(Invoice(QStringLiteral("RE-4"), 10.0));
    const TStandInInvoiceKeys cancelled = m_writer->AddInvoice(Invoice(QStringLiteral("RE-6"), 20.0));
    ASSERT_TRUE(m_writer->AddCancellation(cancelled.Invoice, QDateTime(QDate(2024, 5, 20), QTime(11, 0))));
    // Credit notes cannot be read: their table is gone.
    ASSERT_TRUE(m_writer->Exec(QStringLiteral("DROP TABLE tGutschrift")));
    m_writer.reset();
    // Dropping tGutschrift makes the credit-note statement fail, so the read as a whole reports
    // failure.
    EXPECT_FALSE(Read(m_file, QDate(2024, 5, 1), QDate(2024, 5, 31)).Success);
    // One text for the user (the caller shows it), not a message per statement.
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
    // The stop reason names the failing table, and the messages are not empty. No prompt appears,
    // since the caller is the one to show the text.
    EXPECT_TRUE(m_result.StopReason.contains(QStringLiteral("tGutschrift"))) << m_result.StopReason.toStdString();
    EXPECT_FALSE(m_result.Messages.isEmpty());
    // The invoices before the failed kind and the cancellation after it are in the store.
    QStringList oids;
    for (const TStoreRow& row : Orders())
        oids << Field(row, "OID");
    oids.sort();
    // The first invoice's key is taken as the cancelled one's key minus 1, which relies on the
    // writer handing out consecutive keys.
    EXPECT_EQ(oids, (QStringList{QStringLiteral("R%1").arg(cancelled.Invoice - 1), QStringLiteral("R%1").arg(cancelled.Invoice),
                                 QStringLiteral("S%1").arg(cancelled.Invoice)}));
}

TEST_F(SalesReadStandIn, DamagedConfigurationDatabaseEndsTheReadWithAMessage)
{
    m_writer->AddInvoice(Invoice(QStringLiteral("RE-7"), 10.0));
    m_writer.reset();
    QTemporaryDir configDir;
    TConfigDatabase config(configDir.path(), QStringLiteral("MarrowbyConfig.db"), QStringLiteral("Corrant"));
    {
        // Overwriting the file with 4096 bytes of 'x' leaves a file at the path that cannot be
        // read as a database.
        QFile damaged(config.Path);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(4096, 'x'));
    }
    m_run.Context.ConfigDatabase = &config;
    // A scripted answer is ready, yet the test expects no prompt. The failure must reach the
    // caller as a notice in the result instead.
    m_prompt->Script({QStringLiteral("OK")});
    EXPECT_FALSE(Read(m_file, QDate(2024, 5, 1), QDate(2024, 5, 31)).Success);
    // Without the excluded platforms and ledger rules nothing is read.
    EXPECT_TRUE(Orders().isEmpty());
    // Exactly one notice is produced, and its text is also the only message.
    ASSERT_EQ(m_result.Notices.size(), 1);
    EXPECT_EQ(m_result.Notices[0].Caption, QStringLiteral("Beleg-Import"));
    EXPECT_EQ(m_result.Notices[0].Text,
              QStringLiteral("Die Konfigurationsdatenbank konnte nicht gelesen werden. Die Belege wurden nicht eingelesen."));
    EXPECT_EQ(m_result.Messages, QStringList{m_result.Notices[0].Text});
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
    // Clears the run's pointer to the local config before it goes out of scope at the end of the
    // test.
    m_run.Context.ConfigDatabase = nullptr;
}

// A position statement that fails: the document keeps the error, the read stops
// there with one text for the user and is incomplete.
TEST_F(SalesReadStandIn, FailedPositionStatementStopsTheReadAsIncomplete)
{
    // Three invoices RE-51 to RE-53 with gross 10, 20 and 30.
    for (int i = 1; i <= 3; ++i)
        m_writer->AddInvoice(Invoice(QStringLiteral("RE-5%1").arg(i), 10.0 * i));
    ASSERT_TRUE(m_writer->Exec(QStringLiteral("DROP TABLE \"Rechnung.tRechnungPositionEckdaten\"")));
    m_writer.reset();
    // Dropping the position table makes the first document's position statement fail. The read
    // then stops, so only one order is stored.
    EXPECT_FALSE(Read(m_file, QDate(2024, 5, 1), QDate(2024, 5, 31)).Success);
    const QVector<TStoreRow> orders = Orders();
    ASSERT_EQ(orders.size(), 1) << "the read stops at the first document";
    // That document keeps level 2 and the position error in its text, and it is counted as the
    // single error.
    EXPECT_EQ(orders[0].Values.value("FehlerTyp").toInt(), 2);
    EXPECT_TRUE(Field(orders[0], "FehlerText").contains(QStringLiteral("Die Belegpositionen konnten nicht ermittelt werden!")));
    EXPECT_EQ(m_result.Errors, 1);
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
    EXPECT_TRUE(m_result.StopReason.startsWith(QStringLiteral("Eine Abfrage an die ERP-Datenbank ist fehlgeschlagen.")))
        << m_result.StopReason.toStdString();
    EXPECT_TRUE(m_result.StopReason.contains(QStringLiteral("tRechnungPositionEckdaten"))) << m_result.StopReason.toStdString();
    // After the failure, a file of this name is found in the fixture's document directory.
    EXPECT_TRUE(QFile::exists(m_docs.filePath(QStringLiteral("Holvane_GetOrderPos.txt"))));
}

// ---------------------------------------------------------------------------
// Ledger accounts and tax keys of the positions

namespace {

// Street, post code and city are fixed. Only the name, country, ISO code and VAT id vary between
// customers.
TStandInAddress CustomerAddress(const QString& lastName, const QString& country, const QString& iso,
                                const QString& vatId = QString())
{
    TStandInAddress a;
    a.LastName = lastName;
    a.Street = QStringLiteral("Weg 1");
    a.PostCode = QStringLiteral("1000");
    a.City = QStringLiteral("Ort");
    a.Country = country;
    a.ISO = iso;
    a.VatId = vatId;
    return a;
}

// Type defaults to 1. The shipping line of the first ledger case passes 2. The name repeats the
// article number so that rows can be told apart.
TStandInPosition Article(const QString& artNo, double gross, double rate, int type = 1)
{
    TStandInPosition p;
    p.Type = type;
    p.ArticleNo = artNo;
    p.Name = artNo;
    p.GrossPrice = gross;
    p.VatRate = rate;
    return p;
}

// What one stored position is checked for: its ledger, its rate, its tax key, and its EU and IGL
// flags. TaxKey is empty when the stored key is null.
struct TPositionLedger {
    QString Ledger;
    double Rate;
    QString TaxKey; // "" none
    bool IsEU;
    bool IsIGL;
};

} // namespace

class SalesReadLedgers : public SalesReadStandIn
{
protected:
    // One invoice of May 2024 to a new customer; its key.
    int AddInvoice(const QString& number, const TStandInAddress& address, const QList<TStandInPosition>& positions,
                   const QString& vatId = QString())
    {
        // Each invoice gets a customer of its own whose customer number is the invoice number.
        // That lets every case carry its own address and country.
        TStandInCustomer c;
        c.CustomerNo = number;
        c.Address = address;
        TStandInInvoice inv;
        inv.Customer = m_writer->AddCustomer(c);
        inv.InvoiceNo = number;
        inv.Created = QDateTime(QDate(2024, 5, 10), QTime(9, 0));
        inv.CustomerVatId = vatId;
        inv.Positions = positions;
        const int key = m_writer->AddInvoice(inv).Invoice;
        // EXPECT, not ASSERT: a failed insert is reported with the writer's error, and the key is
        // still returned.
        EXPECT_GT(key, 0) << m_writer->LastError().toStdString();
        return key;
    }

    // The account, rate, tax key and EU flags of a document's positions, in their order.
    QVector<TPositionLedger> Ledgers(const QString& oid)
    {
        QVector<TPositionLedger> result;
        // Detail rows are taken in store order, which ExpectLedgers compares position by position.
        for (const TStoreRow& row : m_store.DetailRows("TPRODUCT", oid)) {
            const QVariant key = row.Values.value("Steuersatz");
            result.push_back({Field(row, "Sachkonto"), row.Values.value("Steuer").toDouble(),
                              key.isNull() ? QString() : key.toString(), row.Values.value("isEU").toBool(),
                              row.Values.value("isIGL").toBool()});
        }
        return result;
    }

    void ExpectLedgers(const QString& oid, const QVector<TPositionLedger>& expected)
    {
        const QVector<TPositionLedger> actual = Ledgers(oid);
        // ASSERT on the size ends the helper before the loop indexes past either vector.
        ASSERT_EQ(actual.size(), expected.size()) << oid.toStdString();
        for (int i = 0; i < actual.size(); ++i) {
            // Labels each failure with the document key and a 1-based position number.
            SCOPED_TRACE(oid.toStdString() + " position " + std::to_string(i + 1));
            EXPECT_EQ(actual[i].Ledger, expected[i].Ledger);
            EXPECT_DOUBLE_EQ(actual[i].Rate, expected[i].Rate);
            EXPECT_EQ(actual[i].TaxKey, expected[i].TaxKey);
            EXPECT_EQ(actual[i].IsEU, expected[i].IsEU);
            EXPECT_EQ(actual[i].IsIGL, expected[i].IsIGL);
        }
    }
};

// Without rules of the client every position books on the account that the
// accounting settings give its case (chart SKR03 by default).
TEST_F(SalesReadLedgers, PositionsTakeTheAccountsOfTheAccountingSettings)
{
    struct Case {
        const char* number;
        TStandInAddress address;
        QString vatId;
        QList<TStandInPosition> positions;
        QVector<TPositionLedger> expected;
    };
    // Germany: 19% books on 8400, 7% on 8300, and the 19% shipping line also on 8400, without key
    // or flags. Austria at 20% is a distance sale with the EU flag. The Netherlands with a VAT id
    // at 0% gets 8125 with both EU and IGL set. Switzerland at 0% gets 8120 with no flags.
    const Case cases[] = {
        {"RE-DE", CustomerAddress("Meier", "Deutschland", "DE"), {},
         {Article("TS-10", 59.50, 19), Article("BU-7", 10.70, 7), Article("VERSAND", 4.90, 19, 2)},
         {{"8400", 19, "", false, false}, {"8300", 7, "", false, false}, {"8400", 19, "", false, false}}},
        // A distance sale taxed in Austria goes to the one-stop-shop account with its tax key.
        {"RE-AT", CustomerAddress("Huber", "Österreich", "AT"), {}, {Article("TS-10", 60.00, 20)},
         {{"8320", 20, "240", true, false}}},
        {"RE-NL", CustomerAddress("Berg", "Niederlande", "NL", "NL123456789B01"), "NL123456789B01",
         {Article("TS-10", 50.00, 0)}, {{"8125", 0, "", true, true}}},
        {"RE-CH", CustomerAddress("Müller", "Schweiz", "CH"), {}, {Article("TS-10", 89.90, 0)},
         {{"8120", 0, "", false, false}}},
    };
    QStringList oids;
    for (const Case& c : cases)
        oids << QStringLiteral("R%1").arg(AddInvoice(QString::fromLatin1(c.number), c.address, c.positions, c.vatId));
    m_writer.reset();
    ASSERT_TRUE(Read(m_file, QDate(2024, 5, 1), QDate(2024, 5, 31)).Success);
    for (int i = 0; i < oids.size(); ++i)
        ExpectLedgers(oids[i], cases[i].expected);

    // SKR04 accounts in the settings give SKR04 accounts, the OSS account too.
    m_local.DATEV().Sales.Rates[1].Ledger = QStringLiteral("4300");
    m_local.DATEV().Sales.Rates[2].Ledger = QStringLiteral("4400");
    ASSERT_TRUE(Read(m_file, QDate(2024, 5, 1), QDate(2024, 5, 31)).Success);
    ExpectLedgers(oids[0], {{"4400", 19, "", false, false}, {"4300", 7, "", false, false},
                            {"4400", 19, "", false, false}});
    // The Austrian position follows to 4320 and keeps key 240 and the EU flag.
    ExpectLedgers(oids[1], {{"4320", 20, "240", true, false}});
}

// The client's rules come first; a case they leave open takes the settings'
// account; with the accounts taken from the ERP its account wins and the rules
// give the keys.
TEST_F(SalesReadLedgers, TheClientsRulesComeFirstAndTheERPsAccountWhenItGivesThem)
{
    const int invoice = AddInvoice(QStringLiteral("RE-1"), CustomerAddress("Meier", "Deutschland", "DE"),
                                   {Article("TS-10", 59.50, 19), Article("BU-7", 10.70, 7)});
    TStandInCreditNote credit;
    credit.Invoice = invoice;
    credit.CreditNoteNo = QStringLiteral("GU-1");
    credit.Created = QDateTime(QDate(2024, 5, 20), QTime(9, 0));
    // The credit note refers to the invoice and yields one 19% position. It names its own revenue
    // account, 8736.
    credit.Positions = {{0, 1, {}}};
    credit.RevenueAccount = QStringLiteral("8736");
    const int creditKey = m_writer->AddCreditNote(credit);
    ASSERT_GT(creditKey, 0) << m_writer->LastError().toStdString();
    m_writer.reset();

    QTemporaryDir configDir;
    // A fresh configuration database in a temporary directory. InitModules creates its tables, and
    // client 1 is selected to match the rule below.
    TConfigDatabase config(configDir.path() + QStringLiteral("/"), QStringLiteral("MarrowbyConfig.db"),
                        QStringLiteral("Corrant"));
    config.InitModules();
    ASSERT_FALSE(config.Failed());
    config.SetClient(1);
    {
        // A named connection of its own, opened directly on the config file. The rule is inserted
        // for client 1: rate 19, DE to DE, ledger 8401, keys "3" and "12".
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ledger_rules"));
        db.setDatabaseName(config.Path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral(
            "insert into TAXLEDGER (CLIENT, VAT, SOURCEISO, TARGETISO, TAXISO, USTID, LEDGER, ISSUE, ISSUE2, AUTOMATIC, "
            "ISEU, DOCTYPE) values (1, 19, 'DE', 'DE', 'DE', 2, '8401', '3', '12', 1, 0, 0)")))
            << q.lastError().text().toStdString();
        q.finish();
        db.close();
    }
    // Removal happens outside the block, after the query and connection objects are destroyed. Qt
    // warns if a connection is removed while still in use.
    QSqlDatabase::removeDatabase(QStringLiteral("ledger_rules"));
    m_run.Context.ConfigDatabase = &config;

    ASSERT_TRUE(Read(m_file, QDate(2024, 5, 1), QDate(2024, 5, 31)).Success);
    // The rule gives the 19% position 8401 with key "3". The 7% position has no rule and falls
    // back to the settings' 8300. The credit note's 19% position takes the rule too, not its own
    // 8736.
    ExpectLedgers(QStringLiteral("R%1").arg(invoice), {{"8401", 19, "3", false, false}, {"8300", 7, "", false, false}});
    EXPECT_EQ(Field(m_store.DetailRows("TPRODUCT", QStringLiteral("R%1").arg(invoice))[0], "Issue2"), QStringLiteral("12"));
    ExpectLedgers(QStringLiteral("G%1").arg(creditKey), {{"8401", 19, "3", false, false}});

    // Accounts now come from the ERP: the credit note's 8736 wins, but the tax key "3" still comes
    // from the rule.
    m_local->JTL.OrderLedger = 1;
    m_local->JTL.OrderLedgerFromOrder = true;
    ASSERT_TRUE(Read(m_file, QDate(2024, 5, 1), QDate(2024, 5, 31)).Success);
    ExpectLedgers(QStringLiteral("G%1").arg(creditKey), {{"8736", 19, "3", false, false}});
    // The invoice carries no account of the ERP: the rules give it.
    ExpectLedgers(QStringLiteral("R%1").arg(invoice), {{"8401", 19, "3", false, false}, {"8300", 7, "", false, false}});
    // Clears the pointer to the local config before it is destroyed at the end of the test.
    m_run.Context.ConfigDatabase = nullptr;
}

// ---------------------------------------------------------------------------
// The older ERP generation

class SalesReadGenerations : public SalesReadFixture
{
protected:
    // Each demo file is kept alive in m_demos for the whole test, so both generations' files exist
    // side by side. The summary, when wanted, gives the counts the comparison needs.
    QString Build(const QString& version, TDemoERPSummary* summary = nullptr)
    {
        TDemoERPOptions options;
        options.Size = 300;
        options.Version = version;
        const TDemoDatabase& demo = *m_demos.emplace_back(std::make_unique<TDemoDatabase>(options));
        EXPECT_TRUE(demo.Ok()) << demo.Error().toStdString();
        if (summary)
            *summary = demo.Summary();
        return demo.File();
    }
    // The store's documents by key, with their positions' amounts.
    QMap<QString, QStringList> Documents()
    {
        // Flattens each stored document into "name=value" strings for selected head fields, then
        // one "pos" line per product row and one "adr" line per address. Two reads can then be
        // compared with plain equality per key.
        QMap<QString, QStringList> out;
        for (const TStoreRow& row : Orders()) {
            const QString oid = Field(row, "OID");
            QStringList values;
            for (const char* name : {"RechNo", "Betrag", "Waehrung", "Kurs", "UStTarget", "UStSource", "UStID",
                                     "FehlerTyp", "FehlerText", "KdNr", "Datum"})
                values << QString::fromLatin1(name) + '=' + Field(row, name);
            for (const TStoreRow& p : m_store.DetailRows("TPRODUCT", oid))
                values << "pos " + Field(p, "Menge") + ' ' + Field(p, "PriceBrt") + ' ' + Field(p, "PriceNto") + ' '
                              + Field(p, "Steuer") + ' ' + Field(p, "Sachkonto") + ' ' + Field(p, "ArtNo");
            for (const TStoreRow& a : m_store.DetailRows("TADRESS", oid))
                values << "adr " + Field(a, "Typ") + ' ' + Field(a, "Firma") + ' ' + Field(a, "Nachname") + ' '
                              + Field(a, "PLZ") + ' ' + Field(a, "Land") + ' ' + Field(a, "UstID");
            out.insert(oid, values);
        }
        return out;
    }
    std::vector<std::unique_ptr<TDemoDatabase>> m_demos;
};

TEST_F(SalesReadGenerations, OlderGenerationReadsTheSameDocuments)
{
    // The seller's VAT id on the invoice tells the ship-from country only from 1.6
    // on: here it only warns, so that both generations classify alike.
    m_local->JTL.Order.CorrectionOfShipCountry = false;
    TDemoERPSummary summary;
    const QString newer = Build(QString::fromLatin1(StandInDefaultVersion), &summary);
    const QString older = Build(QStringLiteral("1.5.40.0"));
    const QDate from(2024, 1, 1), to(2024, 12, 31);
    ASSERT_TRUE(Read(newer, from, to).Success);
    QMap<QString, QStringList> expected = Documents();
    const int newerInvoices = m_result.Invoices;
    ASSERT_TRUE(Read(older, from, to).Success) << m_log.Text().toStdString();
    EXPECT_EQ(m_run.Info().VersionKey, QStringLiteral("01-0005-0040-0000"));
    EXPECT_EQ(m_result.Invoices, newerInvoices);
    QMap<QString, QStringList> got = Documents();
    EXPECT_TRUE(m_prompt->Calls().isEmpty());

    // Cancellation invoices are documents of their own only in the newer generation;
    // the older one reads credit notes without a number as well.
    int cancellations = 0;
    // "S" documents exist only in the newer read, so they are counted and removed from the
    // expected map before comparing.
    for (auto it = expected.begin(); it != expected.end();)
        if (it.key().startsWith('S')) {
            ++cancellations;
            it = expected.erase(it);
        } else {
            ++it;
        }
    EXPECT_GT(cancellations, 0);
    QStringList unnumbered;
    // Keys the older read has beyond the expected ones are its unnumbered credit notes. They must
    // all be "G" and match the demo's count.
    for (auto it = got.begin(); it != got.end();)
        if (!expected.contains(it.key())) {
            unnumbered << it.key();
            it = got.erase(it);
        } else {
            ++it;
        }
    EXPECT_EQ(unnumbered.size(), summary.CreditNotesWithoutNumber) << unnumbered.join(' ').toStdString();
    for (const QString& oid : std::as_const(unnumbered))
        EXPECT_TRUE(oid.startsWith('G')) << oid.toStdString();
    ASSERT_EQ(got.keys(), expected.keys());

    // The seller's VAT id on the invoice is known only from 1.6 on, and a credit
    // note without an invoice takes the customer's VAT id for its invoice address
    // before 1.6 (from 1.6 on the invoice's, which it has not); otherwise every
    // value of every document and its rows is the same.
    int corrected = 0, withoutInvoice = 0;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        QStringList& values = it.value();
        // An empty RechNo marks a credit note without an invoice. For these, the VAT id field and
        // the invoice-address line differ by generation, so both are removed from both sides.
        if (values.contains(QStringLiteral("RechNo="))) {
            ++withoutInvoice;
            QStringList& old = got[it.key()];
            const auto vatId = [](const QString& v) {
                return v.startsWith(QLatin1String("UStID=")) || v.startsWith(QLatin1String("adr Rechnung "));
            };
            values.erase(std::remove_if(values.begin(), values.end(), vatId), values.end());
            old.erase(std::remove_if(old.begin(), old.end(), vatId), old.end());
        }
        // This warning exists only where the newer generation knows the seller's VAT id. Here the
        // expected level is rewritten to 0 and the text emptied, matching the older read.
        if (values.contains(QStringLiteral("FehlerText=Hinterlegte UstID:PL5272987654 und Versandland: DE weichen ab!"))) {
            ++corrected;
            values.replace(values.indexOf(QStringLiteral("FehlerTyp=1")), QStringLiteral("FehlerTyp=0"));
            values.replace(values.indexOf(QStringLiteral("FehlerText=Hinterlegte UstID:PL5272987654 und Versandland: DE weichen ab!")),
                           QStringLiteral("FehlerText="));
        }
        EXPECT_EQ(got.value(it.key()), values) << it.key().toStdString();
    }
    EXPECT_GT(corrected, 0);
    // The number of documents without an invoice must equal the demo's count, so the stripping
    // above touched exactly those documents.
    EXPECT_EQ(withoutInvoice, summary.CreditNotesWithoutInvoice);
}
