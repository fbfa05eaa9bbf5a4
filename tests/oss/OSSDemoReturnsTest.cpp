// The demo ERP's OSS returns, quarter by quarter, as the program reads them:
// each company's sales under its own VAT id, every group once per own VAT id,
// no negative group but the credit notes of an earlier quarter's sales.
#include "tests/oss/OSSTestSupport.h"
#include "tools/DemoERPSchema.h"

#include "erp/sql/ODBCStatement.h"
#include "erp/sql/SQLCont.h"

#include "oss/RPOSSReport.h"
#include "settings/InstallDefaults.h"
#include "settings/ui/ProgramReadSettings.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cmath>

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
        // The demo's clients read by their company filters ("Belege aller Firmen auslesen" off).
        GlobalLocal->JTL->ExportAllOrdersAllClients = false;
        GlobalLocal->UserName = QStringLiteral("Buchhaltung");
        GlobalLocal->JTL->SQLServer = m_demo->Param(QStringLiteral("sa"));
        m_dm = std::make_unique<TDMMain>();
        DMMain = m_dm.get();
        m_dm->EUCountries()->LoadTables(GlobalLocal->ConfigFileName(QString()));
        TCOMJTL probe(ProgramReadSettings());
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
            g.Gross = Cents(r, QStringLiteral("GROSS"));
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

// The clients `make run` starts the demo with (its installation defaults), by
// their company filters.
QList<TInstallClient> DemoClients()
{
    const QString folder = QString::fromLocal8Bit(qgetenv("BELLWYN_BUILD_DIR")) + QStringLiteral("/demo");
    const QVector<TInstallClient> clients = ReloadInstallDefaults(folder).Clients;
    ReloadInstallDefaults(folder + QStringLiteral("/none"));
    return QList<TInstallClient>(clients.begin(), clients.end());
}

// Every quarter of 2024 to 2026 of every demo client: no group twice for the
// client's own VAT id, no negative group among the quarter's sales, and the
// credit notes of earlier quarters' sales only where that quarter had those
// sales under that VAT id.
TEST_F(OSSDemoReturns, EachQuartersReturnListsEveryGroupOncePerOwnVatIdAndNoUnfoundedNegative)
{
    const QList<TInstallClient> clients = DemoClients();
    ASSERT_EQ(clients.size(), 3);
    for (const int year : {2024, 2025, 2026}) {
        SCOPED_TRACE(year);
        Open(year);
        QStringList errorGroups;
        for (const TInstallClient& client : clients) {
            SCOPED_TRACE(client.Name.toStdString());
            TDMMain::WawiInfo().CompanyFilter = client.CompanyFilter;
            QHash<int, QHash<QString, qint64>> sales;  // quarter -> group -> gross
            for (int quarter = 1; quarter <= 4; ++quarter) {
                SCOPED_TRACE(quarter);
                ASSERT_TRUE(m_engine->ReadQuarter(year, quarter, nullptr));
                const QList<TGroup> own = Groups(*m_engine->TAOSS);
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
    TDMMain::WawiInfo().CompanyFilter = QStringLiteral("1");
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
    TDMMain::WawiInfo().CompanyFilter.clear();
}

namespace {

// One record 3 or 5 of a return file.
struct TFiledRecord
{
    QString Key;  // record, country, origin, VAT id, rate type and rate
    qint64 Net = 0;
    qint64 Tax = 0;
};

QList<TFiledRecord> FiledRecords(const QString& file)
{
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    QList<TFiledRecord> records;
    const auto cents = [](const QString& text) { return qint64(std::llround(text.toDouble() * 100.0)); };
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QStringList fields = QString::fromUtf8(line).trimmed().split(QLatin1Char(','));
        if (fields.first() == QLatin1String("3") && fields.size() == 6)
            records.append({fields.mid(0, 4).join(QLatin1Char(',')), cents(fields[4]), cents(fields[5])});
        else if (fields.first() == QLatin1String("5") && fields.size() == 10)
            records.append({fields.mid(0, 8).join(QLatin1Char(',')), cents(fields[8]), cents(fields[9])});
    }
    return records;
}

QString Comma(qint64 cents)
{
    return QStringLiteral("%1,%2").arg(cents / 100).arg(qAbs(cents % 100), 2, 10, QLatin1Char('0'));
}

} // namespace

// What `make run` gives the merchant for 2026: each demo client's return, Austrian
// file and report hold the sales of its own VAT id only, each country and rate
// once, and the grid of the dialog and the report show the file's amounts to
// the cent. The demo database without company filter holds three own VAT ids:
// it gives no return, Austrian file or report, and the user is told why.
TEST_F(OSSDemoReturns, EachDemoClientFilesOneOwnVatIdAndTheGridShowsWhatIsFiled)
{
    const QList<TInstallClient> clients = DemoClients();
    ASSERT_EQ(clients.size(), 3);
    const QHash<QString, QString> ownVatIds{{QStringLiteral("1"), QStringLiteral("DE287654321")},
                                            {QStringLiteral("2"), QStringLiteral("DE312345678")},
                                            {QStringLiteral("3"), QStringLiteral("DE298765432")}};
    const QHash<QString, QString> austrianIds{{QStringLiteral("1"), QStringLiteral("ATU73456789")},
                                              {QStringLiteral("2"), QString()},
                                              {QStringLiteral("3"), QString()}};
    Open(2026);
    QTemporaryDir out;
    int client = 0;
    QSet<QString> companiesWithSales;
    for (const TInstallClient& c : clients) {
        SCOPED_TRACE(c.Name.toStdString());
        ++client;
        TDMMain::WawiInfo().CompanyFilter = c.CompanyFilter;
        const QString folder = out.filePath(QString::number(client));
        for (int quarter = 1; quarter <= 4; ++quarter) {
            SCOPED_TRACE(quarter);
            m_engine = std::make_unique<TOSS_JTL>(OSSDataModuleOf(*m_dm), false, true, false);
            m_engine->OnMessage = [](const QString&, bool) {};
            m_engine->Messages = PromptUserMessages();
            m_engine->Settings.ClientNo = client;
            m_engine->Settings.ExportFolder = folder;
            QString reportNet, reportTax;
            QStringList reportCompany;
            m_engine->ShowReportPreview = [&](TRPOSSReport& report) {
                reportNet = report.TotalNet;
                reportTax = report.TotalTax;
                reportCompany = QStringList{report.Name, report.Street, report.City};
            };
            ASSERT_TRUE(m_engine->ReadQuarter(2026, quarter, nullptr));
            EXPECT_FALSE(m_engine->MixesTaxablePersons());
            for (const TOSSTaxablePerson& p : m_engine->TaxablePersons()) {
                EXPECT_EQ(QString::number(p.CompanyId), c.CompanyFilter);
                EXPECT_EQ(p.VatId, ownVatIds.value(c.CompanyFilter));
                companiesWithSales.insert(c.CompanyFilter);
            }
            const QString file = m_engine->CreateOSSReportFile(2026, QStringLiteral("Q%1").arg(quarter));
            ASSERT_FALSE(file.isEmpty());

            // Each country and rate once; the totals of the file, the grid and the report.
            QSet<QString> keys;
            qint64 fileNet = 0, fileTax = 0;
            for (const TFiledRecord& r : FiledRecords(file)) {
                EXPECT_FALSE(keys.contains(r.Key)) << r.Key.toStdString();
                keys.insert(r.Key);
                fileNet += r.Net;
                fileTax += r.Tax;
            }
            qint64 gridNet = 0, gridTax = 0;
            TMemTable& sums = *m_engine->TAOSS;
            for (int i = 0; i < sums.RecordCount(); ++i) {
                const TMemRecord r = sums.RecordAt(i);
                const qint64 gross = Cents(r, QStringLiteral("GROSS"));
                const bool filed = r.AsString(QStringLiteral("VATTYP")) != QLatin1String("ERROR")
                                   && std::llround(r.AsFloat(QStringLiteral("TAX")) * 100.0) != 0
                                   && (r.AsString(QStringLiteral("ISOSOURCE")) == QLatin1String("DE")
                                           ? gross != 0
                                           : gross > 0 && !r.AsString(QStringLiteral("VATID")).isEmpty());
                if (!filed)
                    continue;
                gridNet += Cents(r, QStringLiteral("NET"));
                gridTax += Cents(r, QStringLiteral("VALUETAX"));
                EXPECT_EQ(Cents(r, QStringLiteral("VALUETAX")), Cents(r, QStringLiteral("VALUETAXC")));
                EXPECT_EQ(Cents(r, QStringLiteral("NET")) + Cents(r, QStringLiteral("VALUETAX")), gross);
            }
            EXPECT_EQ(gridNet, fileNet);
            EXPECT_EQ(gridTax, fileTax);
            EXPECT_EQ(reportNet, Comma(fileNet));
            EXPECT_EQ(reportTax, Comma(fileTax));
            // The report is headed with the client's company, not the main company of the ERP.
            EXPECT_EQ(reportCompany.first(), m_engine->CompanyName(c.CompanyFilter.toInt()));

            // The Austrian file: under the company's own number in Austria (none
            // for a company without one, never another company's), and only with
            // declarations of that company.
            const QString at = m_engine->CreateAustrianReportFile(2026, QStringLiteral("Q%1").arg(quarter), nullptr);
            ASSERT_FALSE(at.isEmpty());
            QFile atFile(at);
            ASSERT_TRUE(atFile.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(atFile.readAll());
            EXPECT_TRUE(text.contains(QStringLiteral("<uidIossid>") + austrianIds.value(c.CompanyFilter) + QStringLiteral("</uidIossid>")));
            QRegularExpression fixed(QStringLiteral("<uidFixedEst>([^<]*)</uidFixedEst>"));
            for (auto it = fixed.globalMatch(text); it.hasNext();) {
                // The company's own number in the country of dispatch.
                const QString id = it.next().captured(1);
                EXPECT_EQ(m_engine->CompanyVatId(id.left(2), c.CompanyFilter.toInt()), id);
            }
        }
    }
    // Without company filter the demo's quarters hold the OSS sales of several
    // own VAT ids; each company among them has a client of its own.
    TDMMain::WawiInfo().CompanyFilter.clear();
    m_engine = std::make_unique<TOSS_JTL>(OSSDataModuleOf(*m_dm), false, true, false);
    m_engine->OnMessage = [](const QString&, bool) {};
    m_engine->Messages = PromptUserMessages();
    m_engine->Settings.ExportFolder = out.filePath(QStringLiteral("all"));
    m_engine->Settings.ClientNo = 9;
    QSet<QString> companies;
    for (const int quarter : {1, 2, 4, 3}) {
        m_prompt->Clear();
        ASSERT_TRUE(m_engine->ReadQuarter(2026, quarter, nullptr));
        EXPECT_TRUE(m_engine->MixesTaxablePersons()) << quarter;
        for (const TOSSTaxablePerson& p : m_engine->TaxablePersons())
            companies.insert(QString::number(p.CompanyId));
    }
    EXPECT_EQ(companies, companiesWithSales);
    EXPECT_TRUE(companies.contains(QStringLiteral("1")) && companies.contains(QStringLiteral("2")));
    const QString told =
        QStringLiteral("Die OSS-Umsätze Q3/2026 gehören zu mehreren Unternehmen mit eigener USt-IdNr. in DE:\n"
                       "    Firma 1 Lindenhof Handelsgesellschaft mbH: DE287654321\n"
                       "    Firma 2 Kaffeerösterei Nordlicht UG (haftungsbeschränkt): DE312345678\n\n"
                       "Eine OSS-Meldung wird je USt-IdNr. abgegeben: aus diesen Belegen werden keine Meldung, keine "
                       "AT-Datei und kein Bericht erstellt.\n"
                       "Bitte richten Sie für jedes Unternehmen einen eigenen Mandanten ein, dessen Firmenfilter nur "
                       "diese Firma enthält (Firmennummer 1, 2; in den ERP-Einstellungen ohne \"Belege aller Firmen "
                       "auslesen\"), und erstellen Sie die Meldung in jedem dieser Mandanten.");
    ASSERT_FALSE(m_prompt->Calls().isEmpty());
    EXPECT_EQ(m_prompt->Calls().last().Text, told);
    EXPECT_EQ(m_prompt->Calls().last().Type, TMsgDlgType::Warning);
    m_prompt->Clear();
    EXPECT_TRUE(m_engine->CreateOSSReportFile(2026, QStringLiteral("Q3")).isEmpty());
    EXPECT_TRUE(m_engine->CreateAustrianReportFile(2026, QStringLiteral("Q3"), nullptr).isEmpty());
    QString pdf;
    EXPECT_FALSE(m_engine->CreatePdfReport(pdf, out.filePath(QStringLiteral("all")), QStringLiteral("2026"),
                                           QStringLiteral("Q3"), true, true));
    ASSERT_EQ(m_prompt->Calls().size(), 3);
    for (const TScriptedPrompt::Call& call : m_prompt->Calls()) {
        EXPECT_EQ(call.Text, told);
        EXPECT_EQ(call.Type, TMsgDlgType::Error);
    }
    const QDir all(out.filePath(QStringLiteral("all")));
    EXPECT_TRUE(!all.exists() || all.isEmpty());
    EXPECT_FALSE(m_engine->Archive.RunArchived());
}
