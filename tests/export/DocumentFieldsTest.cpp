// The document fields that a sales read builds by the document-field choices and
// the number rules (prefixes, cuts, digits only), for invoices, credit notes and
// cancellations, and where they land in the DATEV and Taxora files.
#include "tests/support/StandIn.h"
#include "tests/support/ReadSettings.h"
#include "tests/export/DocumentFieldsStandIn.h"
#include "tests/export/EXTFTestSupport.h"
#include "tests/support/SalesReadRun.h"

#include "erp/store/OrderTables.h"
#include "export/EXTFExport.h"
#include "settings/ExportBatch.h"
#include "taxora/TaxoraExport.h"
#include "base/AppEnv.h"
#include "settings/ConstTables.h"
#include "settings/DATEVEXTF.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/Personenkonto.h"
#include "base/Progress.h"
#include "base/ui/Prompt.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The two document fields of one read row; the defaulted operator== lets EXPECT_EQ compare both at
// once.
struct TFields {
    QString Field1;
    QString Field2;
    bool operator==(const TFields&) const = default;
};

// gtest uses this to print a TFields in a failure message, as "[field 1 | field 2]".
void PrintTo(const TFields& f, std::ostream* os)
{
    *os << '[' << f.Field1.toStdString() << " | " << f.Field2.toStdString() << ']';
}

class DocumentFieldsFromRead : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TAppEnv::SetNow(QDateTime(QDate(2024, 7, 2), QTime(8, 15)));
        TAppEnv::SetDocumentsFolder(m_docs.path());
        m_file = m_erp.filePath(QStringLiteral("eazybusiness.sqlite"));
        DocFieldsStandIn::Build(m_file);
        Reset();
    }
    void TearDown() override
    {
        m_run.reset();
        FreeSharedConnections();
        TAppEnv::Reset();
    }

    // The settings of a fresh installation of the Taxora edition.
    void Reset()
    {
        // Each case starts from the defaults; both DATEV field choices set to dfsUnknown give the
        // "no choice stored" case.
        m_local->JTL.SetDefaults();
        m_local->JTL.DocSelectType = 1;
        m_local.DATEV().Belegfeld1 = dfsUnknown;
        m_local.DATEV().Belegfeld2 = dfsUnknown;
        m_local.DATEV().Debtor->customer_account_default = QStringLiteral("65000");
    }

    void Read()
    {
        m_run = std::make_unique<TSalesReadRun>(m_local);
        const TSalesReadResult read = m_run->Read(m_file, QDate(2024, 6, 1), QDate(2024, 6, 30));
        ASSERT_TRUE(read.Success);
        *m_batch.Period = read.Months();
        // Four rows: the two invoices, the credit note and the cancellation.
        ASSERT_EQ(m_run->Orders().size(), 4);
        for (const TStoreRow& row : m_run->Orders()) {
            const TFields fields{Field(row, "Belegf1"), Field(row, "Belegf2")};
            // The document number of the Taxora file is field 1 (the invoice number without one).
            EXPECT_EQ(Field(row, "OrderNo"), fields.Field1.isEmpty() ? Field(row, "RechNo") : fields.Field1);
            // The cancelled invoice is also of type "O" but is not kept; any other row is the
            // credit note, found by "VouchNoOrg", or else the cancellation.
            if (Field(row, "Type") == "O") {
                if (Field(row, "RechNoOrg") == DocFieldsStandIn::InvoiceNo)
                    m_invoice = fields;
            } else if (Field(row, "VouchNoOrg") == DocFieldsStandIn::CreditNoteNo) {
                m_creditNote = fields;
            } else {
                m_cancellation = fields;
            }
        }
    }

    QTemporaryDir m_docs;
    QTemporaryDir m_erp;
    QTemporaryDir m_out;
    QString m_file;
    TScopedLog m_log;
    TReadSettings m_local;
    TScopedScriptedPrompt m_prompt;
    TExportBatch m_batch{57, QByteArray("Belege"), QStringLiteral("Belege")};
    std::unique_ptr<TSalesReadRun> m_run;
    TFields m_invoice, m_creditNote, m_cancellation;
};

}

TEST_F(DocumentFieldsFromRead, ChoicesAndNumberRulesOfTheThreeDocumentKinds)
{
    // A name for the trace, a lambda that changes the JTL and DATEV settings after Reset, and the
    // expected fields of the three documents.
    struct Case {
        const char* Name;
        std::function<void(TGloJTL&, TGloDATEV&)> Settings;
        TFields Invoice, CreditNote, Cancellation;
    };
    // Invoice RE-2024/0815 (order AB-4711x, external order 303-7654321, customer 20001),
    // its credit note GU-2024/77, and the cancellation of RE-2024/0816 (order AB-4712,
    // no external order number).
    const Case cases[] = {
        {"no choice stored: invoice and credit-note numbers",
         [](TGloJTL&, TGloDATEV&) {},
         {"RE-2024/0815", ""}, {"GU-2024/77", ""}, {"RE-2024/0816", ""}},
        {"prefixes before order, invoice and credit-note numbers",
         [](TGloJTL& j, TGloDATEV& d) {
             // The prefixes go in the order invoice, credit note, order, as the expected "R:",
             // "G:" and "A:" show. The invoice takes the DATEV choices (order and customer
             // number), while the credit note and cancellation take the JTL ones (invoice and
             // voucher number).
             j.Numbers.Prefix = {"R:", "G:", "A:"};
             d.Belegfeld1 = dfsOrderNo;
             d.Belegfeld2 = dfsCustNo;
             j.Belegfeld1 = dfsBillNo;
             j.Belegfeld2 = dfsVoucherNo;
         },
         {"A:AB-4711x", "20001"}, {"R:RE-2024/0815", "G:GU-2024/77"},
         // A cancellation has no number of its own: it carries the cancelled invoice's.
         {"R:RE-2024/0816", "R:RE-2024/0816"}},
        {"external order number, the invoice number where there is none",
         [](TGloJTL& j, TGloDATEV& d) {
             j.Numbers.Prefix.BillPrefix = "R:";
             // The credit note has the invoice's external order number. The cancelled invoice has
             // none, so field 1 falls back to the prefixed invoice number, and dfsNoEntry leaves
             // field 2 empty.
             d.Belegfeld1 = dfsExtOrderNo;
             d.Belegfeld2 = dfsBillNo;
             j.Belegfeld1 = dfsExtOrderNo;
             j.Belegfeld2 = dfsNoEntry;
         },
         {"303-7654321", "R:RE-2024/0815"}, {"303-7654321", ""}, {"R:RE-2024/0816", ""}},
        {"cut from position 4, digits only, at most 6 characters, order numbers too",
         [](TGloJTL& j, TGloDATEV& d) {
             j.Numbers.Prefix.OrderPrefix.clear();
             // "RE-2024/0815" cut from position 4 is "2024/0815"; digits only that is "20240815",
             // and at most six gives "202408". "GU-2024/77" gives "202477", and "303-7654321"
             // gives "-7654321", then "765432". The cancellation's own number and its fallback for
             // the missing external number both give "202408".
             j.Numbers.BillNoFromPos = 4;
             j.Numbers.OnlyNumInOrderNo = true;
             j.Numbers.MaxInvoiceLength = 6;
             j.Numbers.RulesAlsoForOrderNo = true;
             d.Belegfeld1 = dfsOrderNo;
             d.Belegfeld2 = dfsBillNo;
             j.Belegfeld1 = dfsVoucherNo;
             j.Belegfeld2 = dfsExtOrderNo;
         },
         {"4711", "202408"}, {"202477", "765432"}, {"202408", "202408"}},
        {"the same cut, order numbers left as they are",
         [](TGloJTL& j, TGloDATEV& d) {
             j.Numbers.Prefix.OrderPrefix.clear();
             j.Numbers.BillNoFromPos = 4;
             j.Numbers.OnlyNumInOrderNo = true;
             j.Numbers.MaxInvoiceLength = 6;
             // Without the rules for order numbers, both order and external order numbers stay
             // whole; the unset field 2 of the credit note and cancellation stays empty.
             j.Numbers.RulesAlsoForOrderNo = false;
             d.Belegfeld1 = dfsOrderNo;
             d.Belegfeld2 = dfsExtOrderNo;
             j.Belegfeld1 = dfsOrderNo;
         },
         {"AB-4711x", "303-7654321"}, {"AB-4711x", ""}, {"AB-4712", ""}},
        {"digits only without a cut",
         [](TGloJTL& j, TGloDATEV& d) {
             // Digits only, with no cut and no length limit set: "RE-2024/0815" becomes
             // "20240815".
             j.Numbers.OnlyNumInOrderNo = true;
             d.Belegfeld1 = dfsBillNo;
             j.Belegfeld1 = dfsVoucherNo;
             j.Belegfeld2 = dfsBillNo;
         },
         {"20240815", ""}, {"202477", "20240815"}, {"20240816", "20240816"}},
        {"older option: credit notes under the invoice number",
         [](TGloJTL& j, TGloDATEV&) {
             // Field 1 of the credit note becomes the invoice number and field 2 the credit-note
             // number.
             j.CreditBillAsBillNo = true;
             j.UseBelegfeld2 = false;
         },
         {"RE-2024/0815", ""}, {"RE-2024/0815", "GU-2024/77"}, {"RE-2024/0816", "RE-2024/0816"}},
        {"older options: credit notes under the invoice number, nothing in field 2",
         [](TGloJTL& j, TGloDATEV&) {
             j.CreditBillAsBillNo = true;
             // With UseBelegfeld2 true, field 2 stays empty for every document.
             j.UseBelegfeld2 = true;
         },
         {"RE-2024/0815", ""}, {"RE-2024/0815", ""}, {"RE-2024/0816", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Reset first, so no setting from an earlier case is left over.
        Reset();
        c.Settings(m_local->JTL, m_local.DATEV());
        Read();
        EXPECT_EQ(m_invoice, c.Invoice);
        EXPECT_EQ(m_creditNote, c.CreditNote);
        EXPECT_EQ(m_cancellation, c.Cancellation);
    }
}

TEST_F(DocumentFieldsFromRead, FieldsReachTheDATEVAndTaxoraFiles)
{
    // Prefixes for invoices and credit notes, none for orders, and a cut from position 4 without
    // digits-only. "RE-2024/0815" becomes "2024/0815" and then "R:2024/0815", so the prefix goes
    // on after the cut.
    m_local->JTL.Numbers.Prefix = {"R:", "G:", ""};
    m_local->JTL.Numbers.BillNoFromPos = 4;
    m_local.DATEV().Belegfeld1 = dfsOrderNo;
    m_local.DATEV().Belegfeld2 = dfsBillNo;
    m_local->JTL.Belegfeld1 = dfsBillNo;
    m_local->JTL.Belegfeld2 = dfsVoucherNo;
    Read();
    // With RulesAlsoForOrderNo at its default, the order number is cut too: "AB-4711x" becomes
    // "4711x".
    ASSERT_EQ(m_invoice, (TFields{"4711x", "R:2024/0815"}));
    ASSERT_EQ(m_creditNote, (TFields{"R:2024/0815", "G:2024/77"}));

    // DATEV: "Belegfeld 1" and "Belegfeld 2" of every booking of the document.
    m_local.DATEV().Paths.Postversand = m_out.path();
    TEXTFExport extf(m_batch, ExtfTest::WriterSettingsOf(m_local));
    qint64 invoiceKey = 0, creditKey = 0;
    TNullProgress progress;
    const TEXTFExportResult written = extf.ExportBatch(m_run->Store(), invoiceKey, creditKey, {.Progress = &progress});
    ASSERT_TRUE(written.Success) << written.Errors.join('\n').toStdString();
    ASSERT_FALSE(written.Files.isEmpty());
    const QList<QByteArray> lines = ExtfTest::Lines(ExtfTest::ReadAll(written.Files.first()));
    ASSERT_GT(lines.size(), 2);
    const QList<QByteArray> titles = ExtfTest::Fields(lines[1]);
    // Columns are found by title, so the check works in any format's column layout.
    const qsizetype field1 = titles.indexOf("Belegfeld 1");
    const qsizetype field2 = titles.indexOf("Belegfeld 2");
    ASSERT_GE(field1, 0);
    QList<std::pair<QString, QString>> booked;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QList<QByteArray> f = ExtfTest::Fields(lines[i]);
        booked << std::pair{QString::fromLatin1(f.value(field1)), QString::fromLatin1(f.value(field2))};
    }
    // The expected values pass through NormaliseDocumentField, so the check holds whatever that
    // function changes in them.
    EXPECT_TRUE(booked.contains(std::pair{TEXTFExport::NormaliseDocumentField("4711x"),
                                          TEXTFExport::NormaliseDocumentField("R:2024/0815")}));
    EXPECT_TRUE(booked.contains(std::pair{TEXTFExport::NormaliseDocumentField("R:2024/0815"),
                                          TEXTFExport::NormaliseDocumentField("G:2024/77")}));

    // Taxora: field 1 is the document number (column 7).
    TTaxoraExport taxora(m_out.path(), QStringLiteral("fields"));
    const TTaxoraExportResult csv = taxora.ExportDocumentsToCsv(m_run->Store(), 4);
    ASSERT_TRUE(csv.Success) << csv.Error.toStdString();
    // The export named "fields" wrote fields_0.csv into the output folder.
    const QString text = QString::fromLatin1(ExtfTest::ReadAll(m_out.filePath("fields_0.csv")));
    QStringList numbers;
    // Lines end in CRLF; mid(1) skips the title line, and value(6) takes the seventh
    // comma-separated column, quotes included.
    for (const QString& line : text.split("\r\n", Qt::SkipEmptyParts).mid(1))
        numbers << line.split(",").value(6);
    EXPECT_TRUE(numbers.contains("\"4711x\"")) << numbers.join(' ').toStdString();
    EXPECT_TRUE(numbers.contains("\"R:2024/0815\"")) << numbers.join(' ').toStdString();
}
