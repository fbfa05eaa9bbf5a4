// The newer-generation sales statements run on the demo ERP database through
// ODBC and return exactly the documents it holds.
#include "tests/support/DemoDatabase.h"
#include "tests/support/ReadSettings.h"
#include "tests/support/StandIn.h"

#include "erp/reader/COMJTLSales.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/Personenkonto.h"
#include "base/ui/Prompt.h"
#include "tools/DemoERPBuilder.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

TMSSQLParam ParamOf(const QString& file)
{
    return StandInParam(file, QStringLiteral("sa"));
}

// Keys the demo file holds by a plain statement of its own (QSQLITE, not the reader's path).
QSet<qint64> KeysOf(const QString& file, const QString& sql)
{
    // Runs the SQL on a QSQLITE connection of its own and collects the first column as keys.
    // Duplicates collapse into one key. A statement that fails adds an expectation failure and
    // leaves the set empty, which a later comparison then reports.
    QSet<qint64> keys;
    QString error;
    QSqlDatabase db = OpenStandInConnection(file, &error);
    {
        // The query lives in an inner block so it is destroyed before the connection is closed.
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << q.lastError().text().toStdString();
        while (q.next())
            keys.insert(q.value(0).toLongLong());
    }
    CloseStandInConnection(db);
    return keys;
}

// Fixture that runs the reader's count statement and document statement straight on a demo ERP
// file. The results are checked against the demo's own summary or against plain SQL.
class SalesQueriesDemo : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        TDemoERPOptions options;
        options.Size = 240;
        // A demo database of size 240, built once and shared by every test of the suite.
        // TearDownTestSuite frees it.
        s_Db = new TDemoDatabase(options);
    }
    static void TearDownTestSuite()
    {
        delete s_Db;
        s_Db = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_Db->Ok()) << s_Db->Error().toStdString();
        m_local->JTL.SQLServer = ParamOf(s_Db->File());
        m_local->JTL.ExportAllOrdersAllClients = false;
        // The reader holds m_info by pointer, so this version key, and any CompanyFilter a test
        // sets, is what the statements are built from.
        m_info.VersionKey = QStringLiteral("01-0006-0032-0000");
    }
    void TearDown() override { FreeSharedConnections(); }

    // Runs the count and the document statement of a kind; the keys of the rows.
    QSet<qint64> Read(TQueryKind kind, const QDate& from, const QDate& to, int* count = nullptr,
                      const QString& keyColumn = QStringLiteral("BillID"))
    {
        m_reader.Statements().Selection.FromDate = from;
        m_reader.Statements().Selection.ToDate = to;
        TSQLCont cont(ParamOf(s_Db->File()), QStringLiteral("ProcessBelegKopf"), true);
        // The settings are assigned again before each build, so whatever a test changed in m_local
        // after SetUp is in place when the statements are built.
        m_reader.Settings() = m_local;
        m_reader.Statements().BuildDocumentQuery(cont, kind, QString(), true);
        EXPECT_TRUE(cont.Open()) << cont.ExecutedSQL().toStdString();
        if (count)
            *count = cont.FieldAsInteger(QStringLiteral("anzahl"));
        // Closed before the second build, so the container opens the document statement rather
        // than the result it still holds.
        cont.Close();
        m_reader.Statements().BuildDocumentQuery(cont, kind, QString(), false);
        EXPECT_TRUE(cont.Open()) << cont.ExecutedSQL().toStdString();
        QSet<qint64> keys;
        while (!cont.Eof()) {
            keys.insert(cont.FieldAsLargeInt(keyColumn));
            cont.Next();
        }
        cont.Disconnect();
        return keys;
    }

    TScopedLog m_log;
    TReadSettings m_local;
    TScopedScriptedPrompt m_prompt;
    TJTLWawiInfo m_info;
    TCOMJTLSales m_reader{m_local, &m_info};

    static TDemoDatabase* s_Db;
};
TDemoDatabase* SalesQueriesDemo::s_Db = nullptr;

} // namespace

TEST_F(SalesQueriesDemo, EachKindReturnsTheDocumentsOfTheYear)
{
    int count = 0;
    const QDate from(2024, 1, 1);
    const QDate to(2024, 12, 31);
    // The number of keys and the count statement must both equal the demo's summary for each kind.
    EXPECT_EQ(Read(TQueryKind::Invoices, from, to, &count).size(), s_Db->Summary().Invoices);
    EXPECT_EQ(count, s_Db->Summary().Invoices) << "no drafts";
    EXPECT_EQ(Read(TQueryKind::CreditNotes, from, to, &count).size(), s_Db->Summary().CreditNotes);
    EXPECT_EQ(count, s_Db->Summary().CreditNotes) << "no credit notes without number";
    EXPECT_EQ(Read(TQueryKind::Cancellations, from, to, &count).size(), s_Db->Summary().Cancellations);
    EXPECT_EQ(count, s_Db->Summary().Cancellations) << "cancellations by credit note are credit notes";
    // The demo must actually contain drafts and credit notes without a number. Only then do the
    // equalities above show that the statements leave those documents out, rather than that none
    // exist.
    EXPECT_GT(s_Db->Summary().Drafts, 0);
    EXPECT_GT(s_Db->Summary().CreditNotesWithoutNumber, 0);
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
}

TEST_F(SalesQueriesDemo, APeriodReturnsExactlyItsDocuments)
{
    const QDate from(2024, 3, 1);
    const QDate to(2024, 3, 31);
    // A half-open period. The first column name is written before it and the second goes in %1. A
    // time of 2024-03-31 23:59:59 is inside and 2024-04-01 00:00:00 is outside.
    const QString period = QStringLiteral(">= '2024-03-01 00:00:00.000' and %1 < '2024-04-01 00:00:00.000'");
    const QSet<qint64> invoices = KeysOf(
        s_Db->File(), QStringLiteral("select kRechnung from \"Rechnung.tRechnung\" where dErstellt ")
                    + period.arg("dErstellt") + QStringLiteral(" and nIstEntwurf = 0"));
    const QSet<qint64> creditNotes = KeysOf(
        s_Db->File(), QStringLiteral("select kGutschrift from tGutschrift where dErstellt ") + period.arg("dErstellt")
                    + QStringLiteral(" and cGutschriftNr <> ''"));
    const QSet<qint64> cancellations = KeysOf(
        s_Db->File(), QStringLiteral("select kRechnung from \"Rechnung.tRechnungStorno\" where dStorniert ")
                    + period.arg("dStorniert") + QStringLiteral(" and kStornoGutschrift is null"));
    // Non-empty sets keep the equalities below from passing on two empty results. Cancellations
    // are not required to exist in March.
    ASSERT_FALSE(invoices.isEmpty());
    ASSERT_FALSE(creditNotes.isEmpty());
    int count = 0;
    EXPECT_EQ(Read(TQueryKind::Invoices, from, to, &count), invoices);
    EXPECT_EQ(count, invoices.size());
    EXPECT_EQ(Read(TQueryKind::CreditNotes, from, to, &count), creditNotes);
    EXPECT_EQ(count, creditNotes.size());
    EXPECT_EQ(Read(TQueryKind::Cancellations, from, to, &count), cancellations);
    EXPECT_EQ(count, cancellations.size());
}

// Every column group runs on the stand-in: bank data, order attributes, limits.
TEST_F(SalesQueriesDemo, OptionalColumnsAndTheLimitRun)
{
    // Each setting turns on a column group of the statements. The second order attribute holds
    // quotes and parentheses, and the statements must still open without any prompt.
    m_local.DATEV().Debtor->bankdata = true;
    m_local->JTL.CostUnit.OrderAttribut1 = QStringLiteral("Kostenstelle");
    m_local->JTL.CostUnit.OrderAttribut2 = QStringLiteral("x') or ('1'='1");
    m_local.DATEV().Deposits.Attribut = QStringLiteral("Anzahlung");
    m_local->JTL.Order.Ignore0 = true;
    const QDate from(2024, 1, 1);
    const QDate to(2024, 12, 31);
    EXPECT_FALSE(Read(TQueryKind::Invoices, from, to).isEmpty());
    EXPECT_FALSE(Read(TQueryKind::CreditNotes, from, to).isEmpty());
    // Cancellations may be empty, so only the Open expectation inside Read is checked here.
    Read(TQueryKind::Cancellations, from, to);
    EXPECT_TRUE(m_prompt->Calls().isEmpty());

    // By key with a limit of 5: the five lowest keys above the last one.
    m_local->JTL.DocSelectType = 0;
    m_local->JTL.MaxDocCount = 5;
    m_reader.Statements().Selection.SelectionMode = TSelectionMode::ByLastKey;
    m_reader.Statements().Selection.LastInvoiceID = 10;
    const QSet<qint64> keys = Read(TQueryKind::Invoices, from, to);
    const QSet<qint64> expected = KeysOf(s_Db->File(), QStringLiteral("select r.kRechnung from \"Rechnung.tRechnung\" r "
                                                                "join \"Rechnung.tRechnungEckdaten\" e on e.kRechnung = r.kRechnung "
                                                                "where r.kRechnung > 10 and r.nIstEntwurf = 0 and "
                                                                "e.fVkBruttoGesamt <> 0 order by r.kRechnung limit 5"));
    EXPECT_EQ(keys, expected);
}

// Purpose-built documents at the period's edges, the customer and the company filter.
class SalesQueriesEdges : public ::testing::Test
{
protected:
    // Builds a small file with documents at the edges of March 2024. Inside are RE-1 at March 1
    // 00:00 and RE-2 at March 31 23:59:59, plus RE-3 and RE-6. Outside are RE-4 at April 1 00:00,
    // RE-5 at February 29 23:59:59 and an unnumbered draft. There are also three credit notes and
    // two cancellations, spread over three companies.
    void SetUp() override
    {
        ASSERT_TRUE(CreateStandInSchema(m_file, &m_error)) << m_error.toStdString();
        TStandInWriter w(m_file);
        ASSERT_TRUE(w.IsOpen());
        w.SetVersion(QStringLiteral("1.6.32.0"));
        m_companyA = w.AddCompany({QStringLiteral("Alpha GmbH")});
        TStandInCompany beta{QStringLiteral("Beta AG")};
        // Two history entries give Beta two history keys. RE-2 uses the first and RE-3 the last,
        // so the company filter must match across history entries.
        beta.HistoryCount = 2;
        m_companyB = w.AddCompany(beta);
        TStandInCompany gamma{QStringLiteral("Gamma KG")};
        m_companyC = w.AddCompany(gamma);
        TStandInCustomer customer;
        // A customer number containing a quote, which CustomerNumberIsBound filters by.
        customer.CustomerNo = QStringLiteral("K-4711'");
        customer.Address.LastName = QStringLiteral("Muster");
        customer.Address.ISO = QStringLiteral("DE");
        const int k1 = w.AddCustomer(customer);
        customer.CustomerNo = QStringLiteral("20001");
        const int k2 = w.AddCustomer(customer);
        const auto invoice = [&](int company, int history, int cust, const QString& no, const QDateTime& created,
                                 bool draft = false) {
            TStandInInvoice inv;
            inv.Company = company;
            inv.CompanyHistory = history;
            inv.Customer = cust;
            inv.InvoiceNo = no;
            inv.Created = created;
            inv.Draft = draft;
            inv.Positions.append(TStandInPosition{1, 0, QStringLiteral("A1"), QStringLiteral("Artikel"), 1, 119});
            return w.AddInvoice(inv).Invoice;
        };
        m_inFirst = invoice(m_companyA.Company, 0, k1, "RE-1", QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        m_inLast = invoice(m_companyB.Company, m_companyB.History.first(), k2, "RE-2",
                           QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59)));
        m_inOtherHistory = invoice(m_companyB.Company, m_companyB.History.last(), k2, "RE-3",
                                   QDateTime(QDate(2024, 3, 15), QTime(12, 0)));
        m_inGamma = invoice(m_companyC.Company, 0, k2, "RE-6", QDateTime(QDate(2024, 3, 16), QTime(12, 0)));
        invoice(m_companyA.Company, 0, k1, "RE-4", QDateTime(QDate(2024, 4, 1), QTime(0, 0)));
        // A draft without a number, inside the period, which every statement must leave out.
        invoice(m_companyA.Company, 0, k1, "", QDateTime(QDate(2024, 3, 10), QTime(0, 0)), true);
        invoice(m_companyA.Company, 0, k1, "RE-5", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)));
        TStandInCreditNote note;
        // No company is set on the note itself. The company filter test expects it under company
        // A, the company of RE-1.
        note.Invoice = m_inFirst;
        note.CreditNoteNo = QStringLiteral("GU-1");
        note.Created = QDateTime(QDate(2024, 3, 20), QTime(9, 0));
        m_credit = w.AddCreditNote(note);
        // The number stays cleared for both later notes. Neither is a credit note of the period,
        // including the one that cancels RE-3.
        note.CreditNoteNo.clear();
        w.AddCreditNote(note);
        w.AddCancellation(m_inGamma, QDateTime(QDate(2024, 3, 31), QTime(10, 0)));
        const int byCredit = w.AddCreditNote(note);
        // RE-3 is cancelled by a credit note, so the cancellations statement must skip it. Only
        // the cancellation of RE-6 counts.
        w.AddCancellation(m_inOtherHistory, QDateTime(QDate(2024, 3, 30), QTime(10, 0)), byCredit);

        m_local->JTL.SQLServer = ParamOf(m_file);
        m_local->JTL.ExportAllOrdersAllClients = false;
        m_info.VersionKey = QStringLiteral("01-0006-0032-0000");
        m_reader.Statements().Selection.FromDate = QDate(2024, 3, 1);
        m_reader.Statements().Selection.ToDate = QDate(2024, 3, 31);
    }
    void TearDown() override { FreeSharedConnections(); }

    // The keys of the document statement; the count statement must agree unless
    // a filter of the document statement only is set (the invoices' customer).
    QSet<qint64> Read(TQueryKind kind, bool countAgrees = true)
    {
        TSQLCont cont(ParamOf(m_file), QStringLiteral("ProcessBelegKopf"), true);
        QSet<qint64> keys;
        m_reader.Settings() = m_local;
        m_reader.Statements().BuildDocumentQuery(cont, kind, QString(), true);
        const int count = cont.Open() ? cont.FieldAsInteger(QStringLiteral("anzahl")) : -1;
        m_reader.Statements().BuildDocumentQuery(cont, kind, QString(), false);
        if (cont.Open()) {
            while (!cont.Eof()) {
                keys.insert(cont.FieldAsLargeInt(QStringLiteral("BillID")));
                cont.Next();
            }
        }
        if (countAgrees)
            EXPECT_EQ(count, keys.size());
        cont.Disconnect();
        return keys;
    }

    QTemporaryDir m_dir;
    QString m_file = m_dir.filePath(QStringLiteral("edges.sqlite"));
    QString m_error;
    TStandInCompanyKeys m_companyA, m_companyB, m_companyC;
    int m_inFirst = 0, m_inLast = 0, m_inOtherHistory = 0, m_inGamma = 0, m_credit = 0;
    TScopedLog m_log;
    TReadSettings m_local;
    TScopedScriptedPrompt m_prompt;
    TJTLWawiInfo m_info;
    TCOMJTLSales m_reader{m_local, &m_info};
};

TEST_F(SalesQueriesEdges, TheEndDateCountsAsAWholeDay)
{
    // RE-2 at 23:59:59 on the end date is read, while RE-4, RE-5 and the draft are not. Of the
    // three notes, only GU-1 has a number.
    EXPECT_EQ(Read(TQueryKind::Invoices), (QSet<qint64>{m_inFirst, m_inLast, m_inOtherHistory, m_inGamma}));
    EXPECT_EQ(Read(TQueryKind::CreditNotes), (QSet<qint64>{m_credit}));
    EXPECT_EQ(Read(TQueryKind::Cancellations), (QSet<qint64>{m_inGamma}));
}

TEST_F(SalesQueriesEdges, CustomerNumberIsBound)
{
    // The quoted number matches only customer k1. Of k1's invoices, only RE-1 falls in the period,
    // and GU-1 belongs to RE-1.
    m_reader.Statements().Selection.CustomerNo = QStringLiteral("K-4711'");
    EXPECT_EQ(Read(TQueryKind::Invoices, false), (QSet<qint64>{m_inFirst}));
    EXPECT_EQ(Read(TQueryKind::CreditNotes), (QSet<qint64>{m_credit}));
    // If spliced into the statement text, this value would widen the where clause to every row. It
    // must match nothing.
    m_reader.Statements().Selection.CustomerNo = QStringLiteral("x' or '1'='1");
    EXPECT_TRUE(Read(TQueryKind::Invoices, false).isEmpty());
    EXPECT_TRUE(Read(TQueryKind::CreditNotes).isEmpty());
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
}

// The company filter reads exactly the client's companies, whatever their history.
TEST_F(SalesQueriesEdges, CompanyFilterSelectsExactlyTheClientsCompanies)
{
    struct Case {
        QString Filter;
        QSet<qint64> Invoices;
    };
    const QString a = QString::number(m_companyA.Company);
    const QString b = QString::number(m_companyB.Company);
    const QString c = QString::number(m_companyC.Company);
    const Case cases[] = {
        {a, {m_inFirst}},
        {b, {m_inLast, m_inOtherHistory}},
        {a + "," + b, {m_inFirst, m_inLast, m_inOtherHistory}},
        {"N" + b, {m_inFirst, m_inGamma}},
        {"N" + a + "," + b, {m_inGamma}},
        // A company without history keys has no documents: nothing, not everything.
        {"99", {}},
        {"99," + a, {m_inFirst}},
        {"N99", {m_inFirst, m_inLast, m_inOtherHistory, m_inGamma}},
        {"x", {}},
    };
    for (const Case& cs : cases) {
        m_info.CompanyFilter = cs.Filter;
        EXPECT_EQ(Read(TQueryKind::Invoices), cs.Invoices) << cs.Filter.toStdString();
    }
    // Excluding A and C leaves only Beta. Beta's one cancellation is by credit note, and GU-1
    // falls under A, so both kinds come back empty.
    m_info.CompanyFilter = "N" + a + "," + c;
    EXPECT_EQ(Read(TQueryKind::Cancellations), QSet<qint64>{});
    EXPECT_EQ(Read(TQueryKind::CreditNotes), QSet<qint64>{});
    m_info.CompanyFilter = a;
    EXPECT_EQ(Read(TQueryKind::CreditNotes), (QSet<qint64>{m_credit}));
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
}
