// The DATEV EXTF files of a document store that a real sales read filled from a
// small stand-in ERP database, compared byte for byte with golden files in the
// three formats, and the structure of the files of a demo database's year.
#include "tests/support/StandIn.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/PeriodReadFixture.h"
#include "tests/export/EXTFTestSupport.h"
#include "tests/support/DemoDatabase.h"
#include "tests/support/SalesReadRun.h"
#include "tests/support/StandInData.h"
#include "tools/DemoERPBuilder.h"
#include "tools/DemoERPSchema.h"

#include "erp/store/OrderTables.h"
#include "export/EXTFExport.h"
#include "settings/ExportBatch.h"
#include "base/AppEnv.h"
#include "settings/DATEVEXTF.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/Personenkonto.h"
#include "base/ui/Prompt.h"
#include "base/Progress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ExtfTest;

namespace {

TStandInAddress Address(const QString& company, const QString& salutation, const QString& firstName,
                        const QString& lastName, const QString& street, const QString& postCode, const QString& city,
                        const QString& country, const QString& iso, const QString& vatId = QString())
{
    TStandInAddress a = StandInAddress(company, firstName, lastName, street, postCode, city, country, iso, vatId);
    a.Salutation = salutation;
    a.Mail = firstName.isEmpty() ? QString() : firstName.toLower() + QStringLiteral("@example.com");
    return a;
}

// A read of June 2024 in the Taxora edition, by period.
class EXTFFromRead : public TPeriodReadFixture
{
protected:
    // The fixed clock reappears in the file names as 20240702081542, without the milliseconds.
    EXTFFromRead() : TPeriodReadFixture(QDateTime(QDate(2024, 7, 2), QTime(8, 15, 42, 120))) {}

    void SetUp() override
    {
        TPeriodReadFixture::SetUp();
        // Set after the base SetUp has prepared m_local.
        m_local.DATEV().Debtor->customer_account_default = QStringLiteral("65000");
    }

    // One merchant; a domestic customer with a post-office box, a company in Austria,
    // one in the Netherlands with its VAT id, a Swiss customer and a shop whose name
    // holds double quotes; invoices at 19 % and 7 %, a distance sale, an intra-EU
    // delivery, an export, a credit note and a cancellation.
    void BuildERP()
    {
        QString error;
        const auto writer = OpenStandInWriter(m_file, &error);
        // Every later step writes through this writer, so nothing can go on without it.
        ASSERT_TRUE(writer) << error.toStdString();
        TStandInWriter& w = *writer;
        ASSERT_TRUE(AddPlatform(w, 1, QStringLiteral("Shopware"), QStringLiteral("Eigener Shop")));
        w.AddCompany(LindenhofCompany());

        // Adds one customer and returns its key for the invoices.
        auto customer = [&](const QString& number, const TStandInAddress& address) {
            return w.AddCustomer(StandInCustomer(number, address));
        };
        const int weiss = customer(QStringLiteral("20001"),
                                   Address(QString(), QStringLiteral("Herr"), QStringLiteral("Jürgen"),
                                           QStringLiteral("Weiß"), QStringLiteral("Postfach 1234"),
                                           QStringLiteral("80331"), QStringLiteral("München"),
                                           QStringLiteral("Deutschland"), QStringLiteral("DE")));
        const int alpen = customer(QStringLiteral("20002"),
                                   Address(QStringLiteral("Alpenblick KG"), QStringLiteral("Frau"), QStringLiteral("Anna"),
                                           QStringLiteral("Huber"), QStringLiteral("Mariahilfer Straße 8"),
                                           QStringLiteral("1060"), QStringLiteral("Wien"),
                                           QStringLiteral("Österreich"), QStringLiteral("AT")));
        const int berg = customer(QStringLiteral("20003"),
                                  Address(QStringLiteral("Van der Berg B.V."), QString(), QStringLiteral("Pieter"),
                                          QStringLiteral("van der Berg"), QStringLiteral("Keizersgracht 12"),
                                          QStringLiteral("1015 CX"), QStringLiteral("Amsterdam"),
                                          QStringLiteral("Niederlande"), QStringLiteral("NL"),
                                          QStringLiteral("NL123456789B01")));
        const int mueller = customer(QStringLiteral("20004"),
                                     Address(QString(), QStringLiteral("Herr"), QStringLiteral("Hans"),
                                             QStringLiteral("Müller"), QStringLiteral("Bahnhofstrasse 7"),
                                             QStringLiteral("8001"), QStringLiteral("Zürich"),
                                             QStringLiteral("Schweiz"), QStringLiteral("CH")));
        const int laden = customer(QStringLiteral("20005"),
                                   Address(QStringLiteral("Der \"Laden\"; Inh. Krause"), QString(), QString(),
                                           QStringLiteral("Krause"), QStringLiteral("Am Markt 1"),
                                           QStringLiteral("01067"), QStringLiteral("Dresden"),
                                           QStringLiteral("Deutschland"), QStringLiteral("DE")));

        // An invoice at 10:15 of the given day with no positions; each caller adds its own.
        auto invoice = [&](int customerKey, const QString& number, const QDate& day, const QString& externalNo) {
            TStandInInvoice inv;
            inv.Customer = customerKey;
            inv.InvoiceNo = number;
            inv.Created = QDateTime(day, QTime(10, 15));
            inv.ExternalOrderNo = externalNo;
            return inv;
        };
        // Two tea services at 19 %, a book at 7 % and shipping at 19 %; its keys are kept for the
        // credit note.
        TStandInInvoice domestic = invoice(weiss, QStringLiteral("RE-2024-601"), QDate(2024, 6, 3), QStringLiteral("SW-7001"));
        domestic.Positions << StandInPosition(QStringLiteral("TS-10"), QStringLiteral("Teeservice"), 2, 59.50, 19)
                           << StandInPosition(QStringLiteral("BU-7"), QStringLiteral("Kochbuch"), 1, 10.70, 7)
                           << StandInPosition(QStringLiteral("VERSAND"), QStringLiteral("Versand"), 1, 4.90, 19, 2);
        const TStandInInvoiceKeys domesticKeys = w.AddInvoice(domestic);
        ASSERT_GT(domesticKeys.Invoice, 0) << w.LastError().toStdString();

        // Austria at the Austrian 20 % rate.
        TStandInInvoice distance = invoice(alpen, QStringLiteral("RE-2024-602"), QDate(2024, 6, 7), QStringLiteral("SW-7002"));
        distance.Positions << StandInPosition(QStringLiteral("TS-10"), QStringLiteral("Teeservice"), 1, 60.00, 20);
        ASSERT_GT(w.AddInvoice(distance).Invoice, 0) << w.LastError().toStdString();

        // The buyer's VAT id is set on the invoice itself, with 0 % VAT.
        TStandInInvoice igl = invoice(berg, QStringLiteral("RE-2024-603"), QDate(2024, 6, 11), QStringLiteral("SW-7003"));
        igl.CustomerVatId = QStringLiteral("NL123456789B01");
        igl.Positions << StandInPosition(QStringLiteral("TS-10"), QStringLiteral("Teeservice"), 10, 50.00, 0);
        ASSERT_GT(w.AddInvoice(igl).Invoice, 0) << w.LastError().toStdString();

        // Switzerland at 0 %.
        TStandInInvoice exportCH = invoice(mueller, QStringLiteral("RE-2024-604"), QDate(2024, 6, 14), QStringLiteral("SW-7004"));
        exportCH.Positions << StandInPosition(QStringLiteral("TS-10"), QStringLiteral("Teeservice"), 1, 89.90, 0);
        ASSERT_GT(w.AddInvoice(exportCH).Invoice, 0) << w.LastError().toStdString();

        // This customer's name holds a double quote and a semicolon, so the golden files fix how
        // such a value is written.
        TStandInInvoice quoted = invoice(laden, QStringLiteral("RE-2024-605"), QDate(2024, 6, 18), QStringLiteral("SW-7005"));
        quoted.Positions << StandInPosition(QStringLiteral("BU-7"), QStringLiteral("Kochbuch"), 3, 10.70, 7);
        const TStandInInvoiceKeys quotedKeys = w.AddInvoice(quoted);
        ASSERT_GT(quotedKeys.Invoice, 0) << w.LastError().toStdString();
        // The cancellation is dated 20 June, inside the read window.
        ASSERT_TRUE(w.AddCancellation(quotedKeys.Invoice, QDateTime(QDate(2024, 6, 20), QTime(9, 0))));

        TStandInCreditNote credit;
        credit.Invoice = domesticKeys.Invoice;
        credit.CreditNoteNo = QStringLiteral("GU-2024-31");
        credit.Created = QDateTime(QDate(2024, 6, 26), QTime(14, 0));
        // The credit note of 26 June refers to the domestic invoice through its key.
        credit.Positions = {{0, 1, {}}};
        ASSERT_GT(w.AddCreditNote(credit), 0) << w.LastError().toStdString();
        ASSERT_TRUE(w.Commit()) << w.LastError().toStdString();
    }

    // Exports the store in a format into a folder of its own; the written files.
    QStringList Export(int version, const QString& folder)
    {
        // Versions 0, 1 and 2 are the formats the test calls format7, format9 and format12. The
        // output goes to the given folder, and decimals and the booking options come from the JTL
        // settings, with zipping on.
        m_local.DATEV().EXTF->Version = version;
        m_local.DATEV().Paths.Postversand = folder;
        TEXTFExport x(m_batch, WriterSettingsOf(m_local));
        qint64 invoice = 0, credit = 0;
        TNullProgress progress;
        const TEXTFExportResult r = x.ExportBatch(m_store, invoice, credit,
                                                  {.Decimals = m_local->JTL.Precision,
                                                   .SuppressCompany = m_local->JTL.UseBelegText,
                                                   .BookPositive = m_local->JTL.BookPositive,
                                                   .Zip = true,
                                                   .Progress = &progress});
        // EXPECT rather than ASSERT, so the written files are still returned and compared after a
        // failed export.
        EXPECT_TRUE(r.Success) << r.Errors.join('\n').toStdString();
        return r.Files;
    }

    void ExpectGolden(const QString& file, const QString& golden)
    {
        const QByteArray actual = ReadAll(file);
        // Golden files come from the extf folder under BELLWYN_FIXTURES_DIR.
        const QByteArray expected = ReadAll(QStringLiteral(BELLWYN_FIXTURES_DIR "/extf/") + golden);
        if (actual != expected)
            KeepActual(golden + QStringLiteral(".actual"), actual);
        EXPECT_EQ(actual, expected) << golden.toStdString();
        // Besides matching byte for byte, the file must pass the structure check with no fault
        // text.
        EXPECT_EQ(StructureFaults(actual), QString()) << golden.toStdString();
    }

    QTemporaryDir m_out;
    TExportBatch m_batch{57, QByteArray("Belege"), QStringLiteral("Belege")};
};

}  // namespace

TEST_F(EXTFFromRead, ReadDocumentsGiveTheGoldenFiles)
{
    BuildERP();
    const TSalesReadResult read = m_run.Read(m_file, QDate(2024, 6, 1), QDate(2024, 6, 30));
    ASSERT_TRUE(read.Success);
    // Seven rows: five invoices, the cancellation and the credit note.
    EXPECT_EQ(m_store.RowCount(QStringLiteral("TORDER")), 7);
    // June alone: the first and last month index are the same.
    EXPECT_EQ(read.FirstMonthIndex, MonthIndex(QDate(2024, 6, 1)));
    EXPECT_EQ(read.LastMonthIndex, MonthIndex(QDate(2024, 6, 1)));
    *m_batch.Period = read.Months();

    struct Format { int version; const char* name; };
    // The same store goes out in all three formats, each into its own folder, so file names can
    // repeat across formats.
    for (const Format f : {Format{0, "format7"}, Format{1, "format9"}, Format{2, "format12"}}) {
        const QString folder = m_out.filePath(QString::fromLatin1(f.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QStringList files = Export(f.version, folder);
        // Each format writes two files, a booking batch and the debtor/creditor master data.
        ASSERT_EQ(files.size(), 2) << f.name;
        // Names join the batch name "Belege", the period 202406, the fixture's clock and the
        // running number 1.
        EXPECT_EQ(QFileInfo(files[0]).fileName(),
                  QStringLiteral("EXTF_Buchungsstapel_Belege_202406_20240702081542_1.csv"));
        EXPECT_EQ(QFileInfo(files[1]).fileName(), QStringLiteral("EXTF_Stamm_DebKred_202406_20240702081542_1.csv"));
        ExpectGolden(files[0], QStringLiteral("bookings_%1.csv").arg(QString::fromLatin1(f.name)));
        ExpectGolden(files[1], QStringLiteral("masterdata_%1.csv").arg(QString::fromLatin1(f.name)));
    }
    // No prompt came up during the read or the three exports.
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
}

// Every booking and master-data file of a demo database's year has the structure DATEV reads.
TEST(EXTFDemoYear, FilesOfTheYearHaveTheirStructure)
{
    // A generated ERP database of 2023 with the given seed and size.
    TDemoERPOptions options;
    options.Seed = 11;
    options.Size = 400;
    options.Year = 2023;
    TDemoDatabase demo(options);
    ASSERT_TRUE(demo.Ok()) << demo.Error().toStdString();

    QTemporaryDir docs, out;
    // The clock is set after the year read; with no fixture, this test resets the environment by
    // hand at the end.
    TAppEnv::SetNow(QDateTime(QDate(2024, 2, 1), QTime(7, 0)));
    TAppEnv::SetDocumentsFolder(docs.path());
    TScopedLog log;
    TReadSettings local;
    TScopedScriptedPrompt prompt;
    local->JTL.DocSelectType = 1;
    local.DATEV().Debtor->customer_account_default = QStringLiteral("65000");
    local.DATEV().Paths.Postversand = out.path();
    TExportBatch batch(57, QByteArray("Belege"), QStringLiteral("Belege"));
    TSalesReadRun run(local);
    // The whole year 2023 is read at once, so the batch period spans all its months.
    const TSalesReadResult read = run.Read(demo.File(), QDate(2023, 1, 1), QDate(2023, 12, 31));
    ASSERT_TRUE(read.Success);
    *batch.Period = read.Months();
    // A lower bound on the orders read, so the checks below run over a real amount of data.
    ASSERT_GT(run.Store().RowCount(QStringLiteral("TORDER")), 100);

    for (int version : {0, 1, 2}) {
        local.DATEV().EXTF->Version = version;
        const QString folder = QDir(out.path()).filePath(QString::number(version));
        ASSERT_TRUE(QDir().mkpath(folder));
        local.DATEV().Paths.Postversand = folder;
        TEXTFExport x(batch, WriterSettingsOf(local));
        // Every currency on every date converts at 0.9, so no exchange-rate lookup is needed.
        x.CurrencyFactor = [](const QString&, const QDate&) { return 0.9; };
        qint64 invoice = 0, credit = 0;
        TNullProgress progress;
        const TEXTFExportResult r = x.ExportBatch(run.Store(), invoice, credit, {.Progress = &progress});
        // The demo's faulty documents that DATEV would refuse (a currency "EU") stay out, named;
        // nothing else goes wrong.
        for (const QString& error : r.Errors)
            EXPECT_TRUE(error.contains(QStringLiteral("(nicht exportiert): "))) << error.toStdString();
        // At least twelve files per format, whatever else the export left out.
        EXPECT_GE(r.Files.size(), 12) << version;
        int bookings = 0;
        for (const QString& file : r.Files) {
            const QByteArray bytes = ReadAll(file);
            // Every written file, bookings and master data alike, must pass the structure check.
            EXPECT_EQ(StructureFaults(bytes), QString()) << file.toStdString();
            if (!file.contains(QStringLiteral("Buchungsstapel")))
                continue;
            const QList<QByteArray> lines = Lines(bytes);
            // The first two lines of a booking file are the header and the column titles; the rest
            // are bookings.
            bookings += int(lines.size()) - 2;
            // Every booking names the debtor and the revenue account it books against.
            for (int i = 2; i < lines.size(); ++i)
                EXPECT_TRUE(!Field(lines[i], 7).isEmpty() && !Field(lines[i], 8).isEmpty())
                    << file.toStdString() << ": " << lines[i].left(200).constData();
        }
        // A loose bound: with 300 order rows, the booking files need more than 150 lines.
        EXPECT_GT(bookings, run.Store().RowCount(QStringLiteral("TORDER")) / 2);
    }
    FreeSharedConnections();
    TAppEnv::Reset();
}

// A position that no rule gives a revenue account: the read makes its document an
// error that names the missing rule, and the booking file leaves the document out
// instead of writing a line without an account. With no rules of the client's own,
// the log says once that the default rules apply.
TEST_F(EXTFFromRead, APositionWithoutARuleMakesItsDocumentAnErrorAndStaysOutOfTheFile)
{
    {
        QString error;
        const auto writer = OpenStandInWriter(m_file, &error);
        ASSERT_TRUE(writer) << error.toStdString();
        TStandInWriter& w = *writer;
        ASSERT_TRUE(AddPlatform(w, 1, QStringLiteral("Shopware"), QStringLiteral("Eigener Shop")));
        w.AddCompany(LindenhofCompany());
        const int home = w.AddCustomer(StandInCustomer(
            QStringLiteral("20001"), Address(QString(), QStringLiteral("Herr"), QStringLiteral("Jürgen"),
                                             QStringLiteral("Weiß"), QStringLiteral("Marienplatz 1"),
                                             QStringLiteral("80331"), QStringLiteral("München"),
                                             QStringLiteral("Deutschland"), QStringLiteral("DE"))));
        const int paris = w.AddCustomer(StandInCustomer(
            QStringLiteral("20002"), Address(QString(), QStringLiteral("Frau"), QStringLiteral("Claire"),
                                             QStringLiteral("Martin"), QStringLiteral("Rue de Rivoli 5"),
                                             QStringLiteral("75001"), QStringLiteral("Paris"),
                                             QStringLiteral("Frankreich"), QStringLiteral("FR"))));
        // One invoice in March 2020 with one 120.00 position at the given rate; returns the
        // invoice key.
        const auto invoice = [&](int customer, const char* number, int day, double rate) {
            TStandInInvoice inv;
            inv.Customer = customer;
            inv.InvoiceNo = QString::fromLatin1(number);
            inv.Created = QDateTime(QDate(2020, 3, day), QTime(10, 0));
            inv.Positions << StandInPosition(QStringLiteral("TS-10"), QStringLiteral("Teeservice"), 1, 120.00, rate);
            return w.AddInvoice(inv).Invoice;
        };
        ASSERT_GT(invoice(home, "RE-2020-301", 3, 19), 0) << w.LastError().toStdString();
        // A sale to a French consumer at the French rate, before the OSS: no default rule books it.
        ASSERT_GT(invoice(paris, "RE-2020-302", 4, 20), 0) << w.LastError().toStdString();
        ASSERT_TRUE(w.Commit()) << w.LastError().toStdString();
    }
    // March 2020 only, the month of both invoices.
    const TSalesReadResult read = m_run.Read(m_file, QDate(2020, 3, 1), QDate(2020, 3, 31));
    ASSERT_TRUE(read.Success);
    *m_batch.Period = read.Months();

    QString missingRule;
    for (const TStoreRow& row : m_store.Rows(QStringLiteral("TORDER"))) {
        const bool french = row.Values.value("RechNo").toString() == QStringLiteral("RE-2020-302");
        // FehlerTyp 2 for the French invoice and for no other row; the row's error text is printed
        // if this fails.
        EXPECT_EQ(row.Values.value("FehlerTyp").toInt() == 2, french) << row.Values.value("FehlerText").toString().toStdString();
        if (french)
            missingRule = row.Values.value("FehlerText").toString();
    }
    // The error names the delivery country and the rate.
    EXPECT_TRUE(missingRule.contains(QStringLiteral("Keine Kontenregel für Lieferland FR, Steuersatz 20 %")))
        << missingRule.toStdString();
    // The client has no rules of its own, so the log must say exactly once that the default rules
    // apply.
    EXPECT_EQ(m_log.Text().count(QStringLiteral("es gelten die Standardregeln der Buchhaltungs-Einstellungen")), 1)
        << m_log.Text().toStdString();

    m_local.DATEV().EXTF->Version = 1;
    m_local.DATEV().Paths.Postversand = m_out.path();
    TEXTFExport x(m_batch, WriterSettingsOf(m_local));
    qint64 invoiceKey = 0, creditKey = 0;
    TNullProgress progress;
    // The same store, including the document marked as an error, goes to the export.
    const TEXTFExportResult r = x.ExportBatch(m_store, invoiceKey, creditKey, {.Progress = &progress});
    // The export reports failure for the left-out document but still writes the file.
    EXPECT_FALSE(r.Success);
    EXPECT_TRUE(r.Errors.join('\n').contains(QStringLiteral("ohne Erlöskonto (nicht exportiert): RE-2020-302")))
        << r.Errors.join('\n').toStdString();
    ASSERT_FALSE(r.Files.isEmpty());
    const QList<QByteArray> lines = Lines(ReadAll(r.Files[0]));
    // Header, titles and one booking: only the German invoice.
    ASSERT_EQ(lines.size(), 2 + 1);
    // Field 11 holds the document number, and field 8 must not be empty.
    EXPECT_EQ(Field(lines[2], 11), QStringLiteral("RE-2020-301"));
    EXPECT_FALSE(Field(lines[2], 8).isEmpty());
}
