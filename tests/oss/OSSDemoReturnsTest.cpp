// The demo ERP's OSS returns, quarter by quarter, as the program reads them:
// each company's sales under its own VAT id, every group once per own VAT id,
// no negative group but the credit notes of an earlier quarter's sales.
#include "tests/oss/OSSTestSupport.h"
#include "tools/DemoERPSchema.h"

#include "erp/ODBCStatement.h"
#include "erp/SQLCont.h"

#include <QHash>
#include <QSqlQuery>

using namespace OSSTest;

namespace {

struct TGroup
{
    QString OwnVatId;
    QString Source;
    QString Country;
    QString Currency;
    double Tax = 0;
    qint64 Gross = 0;  // cents
    int Quarter = 0;   // for credit notes of an earlier quarter: the quarter of their invoices
};

class OSSDemoReturns : public ::testing::Test
{
protected:
    void TearDown() override
    {
        m_engine.reset();
        FreeSharedConnections();
        DMMain = nullptr;
        m_dm.reset();
    }

    // The demo database of a year, read by the program's settings of the Taxora edition.
    void Open(int year)
    {
        TDemoERPOptions options;
        options.Year = year;
        m_demo = std::make_unique<TDemoDatabase>(options);
        ASSERT_TRUE(m_demo->Ok()) << m_demo->Error().toStdString();
        TAppEnv::SetNow(QDateTime(QDate(year + 1, 2, 10), QTime(9, 30)));
        GlobalLocal->EditionSwitches.SetTaxoraEdition();
        GlobalLocal->JTL->SetDefaults();
        GlobalLocal->UserName = QStringLiteral("Buchhaltung");
        GlobalLocal->JTL->SQLServer = m_demo->Param(QStringLiteral("sa"));
        m_dm = std::make_unique<TDMMain>();
        DMMain = m_dm.get();
        m_dm->EUCountries()->LoadTables(GlobalLocal->ConfigFileName(QString()));
        TCOMJTL probe;
        ASSERT_TRUE(probe.ReadWawiInfo(TDMMain::WawiInfo()));
        m_engine = std::make_unique<TOSS_JTL>(OSSDataModuleOf(*m_dm), false, true, false);
        m_engine->OnMessage = [](const QString&, bool) {};
        m_engine->Messages = PromptUserMessages();
    }

    // The groups of a sum table with the own VAT id they are filed under.
    QList<TGroup> Groups(TMemTable& table)
    {
        QList<TGroup> groups;
        for (int i = 0; i < table.RecordCount(); ++i) {
            const TMemRecord r = table.RecordAt(i);
            TGroup g;
            g.Source = r.AsString(QStringLiteral("ISOSOURCE"));
            g.Country = r.AsString(QStringLiteral("ISO"));
            g.Currency = r.AsString(QStringLiteral("CUR"));
            g.Tax = r.AsFloat(QStringLiteral("TAX"));
            g.Gross = TOSS::Cents(r, QStringLiteral("GROSS"));
            g.Quarter = r.AsInteger(QStringLiteral("Q"));
            g.OwnVatId = r.AsString(QStringLiteral("VATID"));
            if (g.OwnVatId.isEmpty())
                g.OwnVatId = m_engine->GetOwnVatId(g.Source, QString::number(r.AsInteger(QStringLiteral("FIRMA"))));
            if (r.AsString(QStringLiteral("VATTYP")) == QLatin1String("ERROR"))
                g.OwnVatId += QStringLiteral(" ERROR");
            groups << g;
        }
        return groups;
    }

    static QString Key(const TGroup& g)
    {
        return QStringLiteral("%1 %2->%3 %4 %").arg(g.OwnVatId, g.Source, g.Country).arg(g.Tax);
    }

    TSettingsSandbox m_sandbox;
    TScopedLog m_log;
    TScopedScriptedPrompt m_prompt;
    std::unique_ptr<TDemoDatabase> m_demo;
    std::unique_ptr<TDMMain> m_dm;
    std::unique_ptr<TOSS_JTL> m_engine;
};

}  // namespace

// The documents of one company: a credit note carries the company of the invoice
// it credits, and an invoice the German VAT id of its own company.
TEST_F(OSSDemoReturns, CreditNotesAndVatIdsKeepTheirInvoicesCompany)
{
    for (const int year : {2024, 2025, 2026}) {
        SCOPED_TRACE(year);
        Open(year);
        QString error;
        QSqlDatabase db = OpenStandInConnection(m_demo->File(), &error);
        ASSERT_TRUE(db.isOpen()) << error.toStdString();
        {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral(
                "SELECT g.cGutschriftNr, g.kFirma, h.kFirma FROM tGutschrift g "
                "JOIN \"Rechnung.tRechnung\" r ON r.kRechnung = g.kRechnung "
                "JOIN tFirmaHistory h ON h.kFirmaHistory = r.kFirmaHistory")));
            int notes = 0;
            QStringList other;
            while (q.next()) {
                ++notes;
                if (q.value(1).toInt() != q.value(2).toInt())
                    other << q.value(0).toString();
            }
            EXPECT_GT(notes, 20);
            EXPECT_TRUE(other.isEmpty()) << other.size() << " of " << notes << ": "
                                         << other.join(", ").toStdString();
        }
        {
            // German VAT ids only: the deliberate faults carry one of another country.
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral(
                "SELECT r.cRechnungsNr, r.cUstId, f.cUSTID FROM \"Rechnung.tRechnung\" r "
                "JOIN tFirmaHistory h ON h.kFirmaHistory = r.kFirmaHistory JOIN tFirma f ON f.kFirma = h.kFirma "
                "WHERE r.nIstEntwurf = 0 AND r.cUstId LIKE 'DE%'")));
            int invoices = 0;
            QStringList other;
            while (q.next()) {
                ++invoices;
                if (q.value(1).toString() != q.value(2).toString())
                    other << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
            }
            EXPECT_GT(invoices, 200);
            EXPECT_TRUE(other.isEmpty()) << other.size() << " of " << invoices << ": "
                                         << other.mid(0, 5).join(", ").toStdString();
        }
        CloseStandInConnection(db);
        TearDown();
    }
}

// Every quarter of 2024 to 2026: no group twice for one own VAT id, no negative
// group among the quarter's sales, and the credit notes of earlier quarters'
// sales only where that quarter had those sales under that VAT id.
TEST_F(OSSDemoReturns, EachQuartersReturnListsEveryGroupOncePerOwnVatIdAndNoUnfoundedNegative)
{
    for (const int year : {2024, 2025, 2026}) {
        SCOPED_TRACE(year);
        Open(year);
        QHash<int, QHash<QString, qint64>> sales;  // quarter -> group -> gross
        QStringList errorGroups;
        for (int quarter = 1; quarter <= 4; ++quarter) {
            SCOPED_TRACE(quarter);
            ASSERT_TRUE(m_engine->ReadQuarter(year, quarter, nullptr));
            const QList<TGroup> own = Groups(*m_engine->TAOSS);
            EXPECT_FALSE(own.isEmpty());
            QHash<QString, QStringList> seen;
            for (const TGroup& g : own) {
                seen[Key(g)] << g.Currency;
                EXPECT_GE(g.Gross, 0) << Key(g).toStdString();
                sales[quarter][Key(g)] += g.Gross;
                if (g.OwnVatId.endsWith(QLatin1String(" ERROR")))
                    errorGroups << QStringLiteral("Q%1 ").arg(quarter) + Key(g);
            }
            for (auto it = seen.begin(); it != seen.end(); ++it)
                EXPECT_EQ(it.value().size(), 1) << it.key().toStdString() << " in " << it.value().join(' ').toStdString();
            for (const TGroup& g : Groups(*m_engine->TAOSSVoucher)) {
                EXPECT_LT(g.Quarter, quarter) << Key(g).toStdString();
                EXPECT_GE(sales[g.Quarter].value(Key(g)), -g.Gross)
                    << Key(g).toStdString() << " credits " << -g.Gross << " cents of Q" << g.Quarter;
            }
        }
        // The one sale at the German rate by mistake, in the last quarter; the fault
        // documents of the read's checks (a tax-free delivery to a company without
        // VAT id, German VAT charged to one with a VAT id) give the others.
        EXPECT_EQ(errorGroups.filter(QStringLiteral("Q4 ")), QStringList{QStringLiteral("Q4 DE287654321 ERROR DE->FR 19 %")});
        EXPECT_LE(errorGroups.size(), 3) << errorGroups.join(", ").toStdString();
        TearDown();
    }
}

// The quarter's read is the sales read: as a server keeps it (one open result
// per connection, the statement refused otherwise), and with at most nine
// connections, its readers ahead kept for the credit notes after the invoices.
TEST_F(OSSDemoReturns, TheQuartersReadKeepsOneResultPerConnectionOnFewConnections)
{
    Open(2024);
    for (const bool inParts : {true, false}) {
        SCOPED_TRACE(inParts ? "in parts" : "as a server reads");
        TSQLCont::SetReadingInParts(inParts);
        FreeSharedConnections();
        const int before = TSQLCont::ConnectionsOpened();
        const qint64 refusedBefore = TODBCOpenResults::Refusals();
        const bool read = m_engine->ReadQuarter(2024, 4, nullptr);
        TSQLCont::SetReadingInParts(true);
        ASSERT_TRUE(read);
        EXPECT_GT(m_engine->GetDocumentCount(), 50);
        EXPECT_EQ(TODBCOpenResults::Refusals(), refusedBefore);
        EXPECT_LE(TSQLCont::ConnectionsOpened() - before, 9);
    }
}
