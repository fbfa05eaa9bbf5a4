// The Taxora export over a document store that a real sales read filled from a
// small stand-in ERP database, compared byte for byte with a golden file.
#include "tests/support/StandIn.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/PeriodReadFixture.h"
#include "tests/support/SalesReadRun.h"
#include "tests/support/StandInData.h"
#include "tools/DemoERPBuilder.h"

#include "erp/store/OrderTables.h"
#include "erp/reader/COMJTLSales.h"
#include "taxora/TaxoraExport.h"
#include "base/AppEnv.h"
#include "settings/GloJTL.h"
#include "base/ui/Prompt.h"
#include "base/Progress.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A read of May 2024 in the Taxora edition, selecting by period, into a store
// wired as the data module's first.
class TaxoraFromRead : public TPeriodReadFixture
{
protected:
    // The fixture gets a fixed date and time, a few days after the end of the May period that Read
    // selects.
    TaxoraFromRead() : TPeriodReadFixture(QDateTime(QDate(2024, 6, 3), QTime(9, 30))) {}

    // The stand-in database: one merchant, five customers, four invoices and a credit note.
    void BuildERP()
    {
        QString error;
        const auto writer = OpenStandInWriter(m_file, &error);
        // ASSERT_* inside a helper returns only from BuildERP, not from the test, so a failed
        // setup shows up again in the later read checks.
        ASSERT_TRUE(writer) << error.toStdString();
        TStandInWriter& w = *writer;
        // Both platform rows share this column list, and each value list below follows its order.
        const QStringList platformColumns = {QStringLiteral("nPlattform"), QStringLiteral("cID"),
                                             QStringLiteral("cName"), QStringLiteral("nInet"),
                                             QStringLiteral("cWaehrung")};
        // Platform key 1 is the own shop and key 2 the second platform; the invoice lambda's
        // platform argument refers to these keys.
        ASSERT_TRUE(w.Insert(QStringLiteral("tPlattform"), platformColumns,
                             {1, QStringLiteral("Shopware"), QStringLiteral("Eigener Shop"), 1, QStringLiteral("EUR")}));
        ASSERT_TRUE(w.Insert(QStringLiteral("tPlattform"), platformColumns,
                             {2, QStringLiteral("Bücherbörse"), QStringLiteral("Bücherbörse"), 1, QStringLiteral("EUR")}));

        w.AddCompany(LindenhofCompany());

        // Wraps AddCustomer so each call returns the key that the invoices below store in
        // Customer.
        auto customer = [&](const QString& number, const TStandInAddress& address) {
            return w.AddCustomer(StandInCustomer(number, address));
        };
        const int weiss = customer(QStringLiteral("10001"),
                                   StandInAddress(QString(), QStringLiteral("Jürgen"), QStringLiteral("Weiß"),
                                           QStringLiteral("Große Bürgerstraße 5"), QStringLiteral("80331"),
                                           QStringLiteral("München"), QStringLiteral("Deutschland"),
                                           QStringLiteral("DE")));
        // The only customer given an extra trailing argument, the Dutch VAT id, which the intra-EU
        // invoice repeats.
        const int berg = customer(QStringLiteral("10002"),
                                  StandInAddress(QStringLiteral("Van der Berg B.V."), QStringLiteral("Pieter"),
                                          QStringLiteral("van der Berg"), QStringLiteral("Keizersgracht 12"),
                                          QStringLiteral("1015 CX"), QStringLiteral("Amsterdam"),
                                          QStringLiteral("Niederlande"), QStringLiteral("NL"),
                                          QStringLiteral("NL123456789B01")));
        const int dubois = customer(QStringLiteral("10003"),
                                    StandInAddress(QString(), QStringLiteral("Marie"), QStringLiteral("Dubois"),
                                            QStringLiteral("8 Rue de la République"), QStringLiteral("69002"),
                                            QStringLiteral("Lyon"), QStringLiteral("Frankreich"),
                                            QStringLiteral("FR")));
        const int mueller = customer(QStringLiteral("10004"),
                                     StandInAddress(QString(), QStringLiteral("Hans"), QStringLiteral("Müller"),
                                             QStringLiteral("Bahnhofstrasse 7"), QStringLiteral("8001"),
                                             QStringLiteral("Zürich"), QStringLiteral("Schweiz"),
                                             QStringLiteral("CH")));

        // Builds an invoice head created at 10:15 on the given day; the caller then adds the
        // positions before AddInvoice.
        auto invoice = [&](int customerKey, const QString& number, const QDate& day, int platform,
                           const QString& externalNo) {
            TStandInInvoice inv;
            inv.Customer = customerKey;
            inv.InvoiceNo = number;
            inv.Created = QDateTime(day, QTime(10, 15));
            inv.Platform = platform;
            inv.ExternalOrderNo = externalNo;
            return inv;
        };

        // Domestic: two articles at 19 %, a book at 7 %, shipping at 19 %.
        TStandInInvoice domestic = invoice(weiss, QStringLiteral("RE-2024-101"), QDate(2024, 5, 3), 1,
                                           QStringLiteral("SW-5001"));
        // Sums at 19 %: 2 × 59.50 + 4.90 = 123.90; at 7 %: 10.70, so this invoice alone gives two
        // VAT groups.
        domestic.Positions << StandInPosition(QStringLiteral("TS-10"), QStringLiteral("Teeservice"), 2, 59.50, 19)
                           << StandInPosition(QStringLiteral("BU-7"), QStringLiteral("Kochbuch"), 1, 10.70, 7)
                           << StandInPosition(QStringLiteral("VERSAND"), QStringLiteral("Versand"), 1, 4.90, 19, 2);
        // The keys are kept because the credit note below must name this invoice's key.
        const TStandInInvoiceKeys domesticKeys = w.AddInvoice(domestic);
        // A key of 0 or less is how AddInvoice reports a failure; LastError then holds the reason.
        ASSERT_GT(domesticKeys.Invoice, 0) << w.LastError().toStdString();

        // Intra-EU delivery to a Dutch company with its VAT id: no VAT.
        TStandInInvoice igl = invoice(berg, QStringLiteral("RE-2024-102"), QDate(2024, 5, 7), 1,
                                      QStringLiteral("SW-5002"));
        // The VAT id is set on the invoice as well as on the customer.
        igl.CustomerVatId = QStringLiteral("NL123456789B01");
        igl.Positions << StandInPosition(QStringLiteral("TS-10"), QStringLiteral("Teeservice"), 10, 50.00, 0);
        ASSERT_GT(w.AddInvoice(igl).Invoice, 0) << w.LastError().toStdString();

        // Distance sale to a French consumer at the French rate.
        TStandInInvoice distance = invoice(dubois, QStringLiteral("RE-2024-103"), QDate(2024, 5, 14), 2,
                                           QStringLiteral("BB-77812"));
        // Two foreign rates in one invoice, 5.5 % and 20 %, so the French sale also splits into
        // two groups.
        distance.Positions << StandInPosition(QStringLiteral("BU-7"), QStringLiteral("Kochbuch"), 1, 12.66, 5.5)
                           << StandInPosition(QStringLiteral("TS-10"), QStringLiteral("Teeservice"), 1, 60.00, 20);
        ASSERT_GT(w.AddInvoice(distance).Invoice, 0) << w.LastError().toStdString();

        // Export to Switzerland: no VAT.
        TStandInInvoice exportCH = invoice(mueller, QStringLiteral("RE-2024-104"), QDate(2024, 5, 21), 1,
                                           QStringLiteral("SW-5004"));
        // Both Swiss positions carry rate 0.
        exportCH.Positions << StandInPosition(QStringLiteral("TS-10"), QStringLiteral("Teeservice"), 1, 89.90, 0)
                           << StandInPosition(QStringLiteral("VERSAND"), QStringLiteral("Versand"), 1, 15.00, 0, 2);
        ASSERT_GT(w.AddInvoice(exportCH).Invoice, 0) << w.LastError().toStdString();

        // Credit note for one of the two tea sets of the domestic invoice.
        TStandInCreditNote credit;
        // The credit note points at the domestic invoice through the key kept above.
        credit.Invoice = domesticKeys.Invoice;
        credit.CreditNoteNo = QStringLiteral("GU-2024-7");
        credit.Created = QDateTime(QDate(2024, 5, 28), QTime(14, 0));
        // Going by the comment above, this single entry takes back one piece of the domestic
        // invoice's first position, the tea set.
        credit.Positions = {{0, 1, {}}};
        ASSERT_GT(w.AddCreditNote(credit), 0) << w.LastError().toStdString();
        // Every insert has been checked before the commit; the read below opens the same m_file.
        ASSERT_TRUE(w.Commit()) << w.LastError().toStdString();
    }

    TSalesReadResult Read()
    {
        // All five documents fall in 1 to 31 May: the invoices on the 3rd, 7th, 14th and 21st and
        // the credit note on the 28th.
        const TSalesReadResult result = m_run.Read(m_file, QDate(2024, 5, 1), QDate(2024, 5, 31));
        // EXPECT rather than ASSERT, so the result is still returned and checked when probing did
        // not happen.
        EXPECT_TRUE(m_run.Probed());
        return result;
    }

    // The export writes here; QTemporaryDir removes the directory when the fixture is destroyed.
    QTemporaryDir m_out;
};

}  // namespace

TEST_F(TaxoraFromRead, ReadDocumentsGiveTheGoldenFile)
{
    BuildERP();
    const TSalesReadResult read = Read();
    ASSERT_TRUE(read.Success);
    // The read must finish without asking the user anything.
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
    EXPECT_EQ(read.Invoices, 4);
    EXPECT_EQ(read.CreditNotes, 1);
    // Four invoices plus one credit note give five TORDER rows.
    EXPECT_EQ(m_store.RowCount(QStringLiteral("TORDER")), 5);
    // The stand-in holds clean cases: none of them carries a warning or an error.
    for (const TStoreRow& row : m_store.Rows(QStringLiteral("TORDER")))
        EXPECT_EQ(row.Values.value(QStringLiteral("FehlerText")).toString(), QString())
            << row.Values.value(QStringLiteral("OID")).toString().toStdString();

    TTaxoraExport exporter(m_out.path(), QStringLiteral("from_read"));
    QStringList history;
    // The ERP precision from the settings is passed on; history receives the file path, then the
    // success message, in that order.
    const TTaxoraExportResult result = exporter.ExportDocumentsToCsv(m_store, m_local->JTL.Precision, nullptr, &history);
    ASSERT_TRUE(result.Success) << result.Error.toStdString();
    EXPECT_EQ(result.DocumentCount, 5);
    // The file name is the base name given to the exporter, followed by _0.csv.
    const QString name = m_out.filePath(QStringLiteral("from_read_0.csv"));
    EXPECT_EQ(result.Files, QStringList{name});
    EXPECT_EQ(history, (QStringList{name, QStringLiteral("Die Exportdatei wurde erfolgreich erzeugt")}));

    const QByteArray actual = ReadAll(name);
    const QByteArray golden = ReadAll(QStringLiteral(BELLWYN_FIXTURES_DIR "/taxora/from_read_0.csv"));
    // On a mismatch the actual bytes are saved under a separate name before the comparison fails,
    // so they can be compared with the golden file.
    if (actual != golden)
        KeepActual(QStringLiteral("from_read_0.actual.csv"), actual);
    EXPECT_EQ(actual, golden);
}
