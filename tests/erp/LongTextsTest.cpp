// Texts of the ERP longer than the store's columns: a descriptive text is cut to
// its column and the cut is logged, the document stays clean; a number, key or
// VAT id that a cut would turn into another value makes the document an error.
#include "tests/support/SalesReadRun.h"
#include "tests/support/StandIn.h"
#include "tests/support/StandInData.h"

#include "erp/sql/SQLCont.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// One long-text case. Cases with an empty Issue name a table and column; the others leave Table
// and Column at their empty defaults.
struct TLongTextCase
{
    const char* What;
    // Changes the invoice, the address or the customer number before any of them is written.
    std::function<void(TStandInInvoice&, TStandInAddress&, QString& customerNo)> Change;
    // The issue the document gets; empty: the document stays clean.
    QString Issue;
    // Else: the table and column the text is cut in, and the text kept.
    const char* Table = "";
    const char* Column = "";
    QString Kept;
    // The log text expected after the "Beleg <OID>: " prefix.
    QString Logged;
};

TEST(LongTexts, DescriptiveTextsAreCutAndLoggedNumbersAndIdsStayErrors)
{
    // Lengths used below: name130 is 130, company is 7+143=150, street is 120, artNo is 2+58=60,
    // invoiceNo is 3+197=200, customerNo is 1+29=30 and vatId is 2+28=30.
    const QString name130 = QString(130, QLatin1Char('N'));
    const QString company = QStringLiteral("Müller ") + QString(143, QLatin1Char('x'));
    const QString street = QString(120, QLatin1Char('S'));
    // A character of two UTF-16 units across the column's end is left out whole.
    const QString smiley = QString(99, QLatin1Char('a')) + QStringLiteral("\U0001F600") + QString(10, QLatin1Char('b'));
    const QString artNo = QStringLiteral("A-") + QString(58, QLatin1Char('7'));
    const QString invoiceNo = QStringLiteral("RE-") + QString(197, QLatin1Char('7'));
    const QString customerNo = QStringLiteral("K") + QString(29, QLatin1Char('5'));
    const QString vatId = QStringLiteral("DE") + QString(28, QLatin1Char('1'));

    // The first four cases expect a cut and a log line. The last four expect the document to carry
    // a "zu lang" issue.
    const TLongTextCase cases[] = {
        {"position name of 130 characters",
         [&](TStandInInvoice& inv, TStandInAddress&, QString&) { inv.Positions[0].Name = name130; }, QString(),
         "TPRODUCT", "Name", name130.left(100), QStringLiteral("Position.Name auf 100 Zeichen gekürzt (130 Zeichen)")},
        {"position name with a two-unit character at the column's end",
         [&](TStandInInvoice& inv, TStandInAddress&, QString&) { inv.Positions[0].Name = smiley; }, QString(),
         "TPRODUCT", "Name", smiley.left(99), QStringLiteral("Position.Name auf 99 Zeichen gekürzt (111 Zeichen)")},
        {"customer's company name",
         [&](TStandInInvoice&, TStandInAddress& a, QString&) { a.Company = company; }, QString(), "TADRESS", "Firma",
         company.left(100), QStringLiteral("Adresse.Firma auf 100 Zeichen gekürzt (150 Zeichen)")},
        {"street", [&](TStandInInvoice&, TStandInAddress& a, QString&) { a.Street = street; }, QString(), "TADRESS",
         "Strasse", street.left(100), QStringLiteral("Adresse.Strasse auf 100 Zeichen gekürzt (120 Zeichen)")},
        {"article number", [&](TStandInInvoice& inv, TStandInAddress&, QString&) { inv.Positions[0].ArticleNo = artNo; },
         QStringLiteral("Position.ArtNo ist zu lang (60 Zeichen, höchstens 50): \"%1\"").arg(artNo)},
        {"invoice number", [&](TStandInInvoice& inv, TStandInAddress&, QString&) { inv.InvoiceNo = invoiceNo; },
         QStringLiteral("Beleg.RechNo ist zu lang (200 Zeichen, höchstens 100)")},
        {"customer number", [&](TStandInInvoice&, TStandInAddress&, QString& no) { no = customerNo; },
         QStringLiteral("Beleg.KDNr ist zu lang (30 Zeichen, höchstens 20)")},
        {"VAT id", [&](TStandInInvoice& inv, TStandInAddress&, QString&) { inv.CustomerVatId = vatId; },
         QStringLiteral("Beleg.UStID ist zu lang (30 Zeichen, höchstens 15)")},
    };
    // Each case builds its own database file, log and temporary directory.
    for (const TLongTextCase& c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir dir;
        TScopedLog log;
        const QString file = dir.filePath(QStringLiteral("eazybusiness.sqlite"));
        QString error;
        std::unique_ptr<TStandInWriter> writer = OpenStandInWriter(file, &error);
        ASSERT_TRUE(writer) << error.toStdString();
        writer->AddCompany(LindenhofCompany());
        TStandInAddress address = StandInAddress(QStringLiteral("Kiosk am Markt"), QString(), QString(),
                                                 QStringLiteral("Markt 2"), QStringLiteral("04109"),
                                                 QStringLiteral("Leipzig"), QStringLiteral("Deutschland"),
                                                 QStringLiteral("DE"));
        TStandInInvoice inv;
        inv.Created = QDateTime(QDate(2024, 5, 10), QTime(9, 0));
        inv.InvoiceNo = QStringLiteral("RE-1");
        inv.Positions << StandInPosition(QStringLiteral("A-1"), QStringLiteral("Becher"), 2.0, 11.90, 19.0);
        // Passed by reference to Change so that the customer-number case can replace it before the
        // customer is added.
        QString customer = QStringLiteral("10023");
        c.Change(inv, address, customer);
        // Added after Change, so the changed address and number are the ones written.
        inv.Customer = writer->AddCustomer(StandInCustomer(customer, address));
        writer->AddInvoice(inv);
        ASSERT_TRUE(writer->Commit());
        // The writer is destroyed after the commit, before the read opens the file.
        writer.reset();

        TSalesReadRun run;
        // The invoice is dated 10 May, inside the read's period.
        ASSERT_TRUE(run.Read(file, QDate(2024, 5, 1), QDate(2024, 5, 31)).Success);
        const QVector<TStoreRow> orders = run.Orders();
        // Even a document with an error is stored.
        ASSERT_EQ(orders.size(), 1) << "nothing is dropped";
        const QString issues = Field(orders[0], "FehlerText");
        const QString logged = log.Text();
        if (!c.Issue.isEmpty()) {
            // A key that is too long sets error type 2.
            EXPECT_EQ(orders[0].Values.value("FehlerTyp").toInt(), 2) << issues.toStdString();
            EXPECT_TRUE(issues.contains(c.Issue)) << issues.toStdString();
        } else {
            EXPECT_FALSE(issues.contains(QStringLiteral("zu lang"))) << issues.toStdString();
            // A cut alone keeps the type below 2.
            EXPECT_LT(orders[0].Values.value("FehlerTyp").toInt(), 2) << issues.toStdString();
            const QVector<TStoreRow> rows = run.Store().Rows(QString::fromLatin1(c.Table));
            ASSERT_FALSE(rows.isEmpty());
            // Every row of the table must carry the cut text, not just the first.
            for (const TStoreRow& row : rows)
                EXPECT_EQ(Field(row, c.Column), c.Kept);
            EXPECT_TRUE(logged.contains(QStringLiteral("Beleg %1: ").arg(Field(orders[0], "OID")) + c.Logged))
                << logged.toStdString();
        }
        // Releases the connections before the loop's temporary directory is removed at the end of
        // the iteration.
        FreeSharedConnections();
    }
}

}  // namespace
