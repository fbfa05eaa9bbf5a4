// The sales read under failures: a connection lost in the middle of the read,
// a database locked by another connection, the user's "Abbrechen", and values
// in the ERP that the read cannot use.
#include "tests/support/PeriodReadFixture.h"
#include "tests/support/SalesReadRun.h"
#include "tests/support/StandIn.h"
#include "tests/support/StandInData.h"
#include "tests/support/StepHook.h"

#include "erp/sql/SQLCont.h"
#include "taxora/TaxoraExport.h"
#include "base/AppEnv.h"
#include "base/Progress.h"
#include "base/ui/Prompt.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

class SalesReadFaults : public TPeriodReadFixture
{
protected:
    SalesReadFaults() : TPeriodReadFixture(QDateTime(QDate(2025, 1, 15), QTime(10, 0))) {}

    void SetUp() override
    {
        TPeriodReadFixture::SetUp();
        QString error;
        m_writer = OpenStandInWriter(m_file, &error);
        ASSERT_TRUE(m_writer) << error.toStdString();
        m_writer->AddCompany(LindenhofCompany());
        m_customer = m_writer->AddCustomer(LeipzigCustomer());
        m_run.Context.Progress = &m_progress;
    }
    void TearDown() override
    {
        TSQLCont::InjectFailure(QString());
        TPeriodReadFixture::TearDown();
    }

    TStandInInvoiceKeys AddInvoice(const QString& number, double gross, int day = 10)
    {
        TStandInInvoice inv;
        inv.Customer = m_customer;
        inv.InvoiceNo = number;
        inv.Created = QDateTime(QDate(2024, 5, day), QTime(9, 0));
        inv.Positions << StandInPosition(QStringLiteral("A-1"), QStringLiteral("Becher"), 1.0, gross, 19.0);
        return m_writer->AddInvoice(inv);
    }
    // n invoices RE-1 .. RE-n on days 1 .. n of May 2024, and one credit note.
    void AddDocuments(int n)
    {
        for (int i = 1; i <= n; ++i)
            AddInvoice(QStringLiteral("RE-%1").arg(i), 10.0 * i, i);
        TStandInCreditNote note;
        note.Customer = m_customer;
        note.CreditNoteNo = QStringLiteral("GU-1");
        note.Created = QDateTime(QDate(2024, 5, 28), QTime(9, 0));
        note.Company = 1;
        TStandInCreditPosition position;
        position.Free = StandInPosition(QStringLiteral("A-1"), QStringLiteral("Becher"), 1.0, 5.0, 19.0);
        note.Positions << position;
        m_writer->AddCreditNote(note);
    }
    void Write()
    {
        ASSERT_TRUE(m_writer->Commit());
        m_writer.reset();
    }
    TSalesReadResult Read()
    {
        m_result = m_run.Read(m_file, QDate(2024, 5, 1), QDate(2024, 5, 31));
        EXPECT_TRUE(m_run.Probed());
        return m_result;
    }
    QStringList Numbers() const
    {
        QStringList numbers;
        for (const TStoreRow& row : m_run.Orders())
            numbers << Field(row, "RechNo");
        numbers.sort();
        return numbers;
    }

    TStepHook m_progress;
    std::unique_ptr<TStandInWriter> m_writer;
    int m_customer = 0;
    TSalesReadResult m_result;
};

const QString kLinkFailure = QStringLiteral("[unixODBC]Communication link failure, 08S01");

} // namespace

// The connection breaks after the second document: whichever statement meets
// it first, the read ends there with one text that says the connection was
// lost, shows no message of its own, keeps what it read, and reads no further kind.
// Also when the positions come in batches of two, the next read ahead on a
// thread of its own (read before the connection broke, or meeting it there).
TEST_F(SalesReadFaults, LostConnectionEndsTheReadOnceWithWhatWasLost)
{
    AddDocuments(5);
    Write();
    struct Case {
        const char* Label; // the statements that meet the broken connection ("" all)
        int Batch;         // documents a position statement reads (0: the reader's own)
    };
    const Case cases[] = {{"", 0}, {"ProcessBelegPos", 0}, {"ProcessBelegKopf", 0},
                          {"", 2}, {"ProcessBelegPos", 2}, {"ProcessBelegKopf", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Label << ", batch " << c.Batch);
        m_run.BatchSize = c.Batch;
        m_prompt->Clear();
        m_progress.Documents = 0;
        m_progress.OnDocument = [&](int n) {
            if (n == 2)
                TSQLCont::InjectFailure(kLinkFailure, QLatin1String(c.Label));
        };
        EXPECT_FALSE(Read().Success);
        TSQLCont::InjectFailure(QString());
        m_progress.OnDocument = nullptr;
        EXPECT_TRUE(m_prompt->Calls().isEmpty()) << m_prompt->Calls().first().Text.toStdString();
        EXPECT_TRUE(m_result.StopReason.startsWith(QStringLiteral("Die Verbindung zur ERP-Datenbank ist abgebrochen.\n")))
            << m_result.StopReason.toStdString();
        EXPECT_TRUE(m_result.StopReason.contains(m_file)) << "names the database";
        EXPECT_TRUE(m_result.StopReason.contains(kLinkFailure)) << m_result.StopReason.toStdString();
        EXPECT_FALSE(m_result.Cancelled);
        // The first two documents are read; the credit note after the invoices is not.
        const QStringList numbers = Numbers();
        EXPECT_TRUE(numbers.contains(QStringLiteral("RE-1")) && numbers.contains(QStringLiteral("RE-2")))
            << numbers.join(' ').toStdString();
        EXPECT_LE(numbers.size(), 3) << numbers.join(' ').toStdString();
        EXPECT_FALSE(numbers.contains(QStringLiteral("RE-5")));
        EXPECT_EQ(m_run.Store().RowCount(QStringLiteral("TORDER")), numbers.size());
        EXPECT_TRUE(m_log.Text().contains(QStringLiteral("Die Verbindung zur ERP-Datenbank ist abgebrochen.")));
    }
}

// The store is written beside the read. A progress window lets events run (and
// the events may look at the store) only after the read's writer is at rest:
// then every document handed over so far is in the store. The read takes its
// hook back when it ends.
TEST_F(SalesReadFaults, EventsDuringTheReadFindEveryDocumentReadSoFarInTheStore)
{
    AddDocuments(5);
    Write();
    QVector<int> seen;
    m_progress.OnDocument = [&](int n) {
        ASSERT_TRUE(m_progress.BeforeEvents) << "document " << n;
        m_progress.BeforeEvents();
        seen << m_run.Store().RowCount(QStringLiteral("TORDER"));
    };
    EXPECT_TRUE(Read().Success);
    m_progress.OnDocument = nullptr;
    EXPECT_EQ(seen, (QVector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(m_progress.BeforeEvents);
    EXPECT_EQ(Numbers().size(), 6);
}

// Without a read running a failed statement is shown as before: the gate is the read's.
TEST_F(SalesReadFaults, OutsideAReadAFailedStatementIsShown)
{
    Write();
    TSQLCont cont(StandInParam(m_file), QStringLiteral("Probe"), false);
    cont.SetMessageWindow(&AskByPrompt);
    cont.AddSQL(QStringLiteral("select count(*) as anzahl from tKunde"));
    TSQLCont::InjectFailure(kLinkFailure);
    m_prompt->Script({QStringLiteral("OK")});
    EXPECT_FALSE(cont.Open());
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    EXPECT_TRUE(m_prompt->Calls()[0].Text.contains(kLinkFailure));
    TSQLCont::InjectFailure(QString());
    EXPECT_TRUE(cont.Open());
    EXPECT_EQ(cont.FieldAsInteger(QStringLiteral("anzahl")), 1);
}

// "Abbrechen" in the progress window: the read ends after the document it is at,
// keeps what it stored, reads no further kind and is incomplete; nothing is shown.
TEST_F(SalesReadFaults, CancelEndsTheReadCleanlyAsIncomplete)
{
    AddDocuments(4);
    Write();
    m_progress.CancelAfter = 2;
    EXPECT_FALSE(Read().Success);
    EXPECT_EQ(Numbers(), (QStringList{QStringLiteral("RE-1"), QStringLiteral("RE-2")}));
    EXPECT_TRUE(m_result.Cancelled);
    EXPECT_EQ(m_result.StopReason, QStringLiteral("Das Einlesen wurde abgebrochen."));
    EXPECT_EQ(m_result.Invoices, 2);
    EXPECT_EQ(m_result.CreditNotes, 0);
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
}

// Another connection takes the database for itself once the read has begun
// (BEGIN EXCLUSIVE): the read's statements fail, the read ends with one text
// naming the lock and stores nothing; without the lock the same read is complete.
TEST_F(SalesReadFaults, DatabaseLockedByAnotherConnectionEndsTheReadOnce)
{
    AddDocuments(3);
    Write();
    m_run.ConnectionOptions = QStringLiteral("Timeout=200");
    const QString name = QStringLiteral("faults_locker");
    {
        QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        locker.setDatabaseName(m_file);
        ASSERT_TRUE(locker.open());
        QSqlQuery q(locker);
        bool locked = false;
        m_progress.OnCaption = [&](const QString&) {
            if (!locked)
                locked = q.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        };
        EXPECT_FALSE(Read().Success);
        m_progress.OnCaption = nullptr;
        EXPECT_TRUE(locked) << q.lastError().text().toStdString();
        EXPECT_TRUE(m_prompt->Calls().isEmpty());
        EXPECT_TRUE(m_result.StopReason.startsWith(QStringLiteral("Eine Abfrage an die ERP-Datenbank ist fehlgeschlagen.")))
            << m_result.StopReason.toStdString();
        EXPECT_TRUE(m_result.StopReason.contains(QStringLiteral("locked"))) << m_result.StopReason.toStdString();
        EXPECT_TRUE(Numbers().isEmpty());
        q.exec(QStringLiteral("ROLLBACK"));
        q.finish();
        locker.close();
    }
    QSqlDatabase::removeDatabase(name);
    FreeSharedConnections();
    EXPECT_TRUE(Read().Success);
    EXPECT_EQ(Numbers().size(), 4);
}

// Values the read cannot use: the document is kept as an error whose text names
// the field and the value; the other documents and the read are not affected.
TEST_F(SalesReadFaults, UnusableValuesMakeTheDocumentAnErrorNamingFieldAndValue)
{
    const QString longNumber = QStringLiteral("RE-") + QString(197, QLatin1Char('7'));
    struct Case {
        const char* Update; // %1: the invoice's key
        QStringList Texts;  // each in the document's issue text
    };
    const Case cases[] = {
        {"UPDATE \"Rechnung.tRechnungPosition\" SET fAnzahl = 'zwei' WHERE kRechnung = %1",
         {QStringLiteral("Menge ist keine Zahl (nAnzahl: \"zwei\")")}},
        {"UPDATE \"Rechnung.tRechnungPosition\" SET fAnzahl = NULL WHERE kRechnung = %1",
         {QStringLiteral("Menge fehlt (nAnzahl ist NULL)")}},
        {"UPDATE \"Rechnung.tRechnungPosition\" SET fVKNetto = 'acht Euro' WHERE kRechnung = %1",
         {QStringLiteral("Nettopreis ist keine Zahl (fVKNetto: \"acht Euro\")")}},
        {"UPDATE \"Rechnung.tRechnungPosition\" SET fMwSt = NULL WHERE kRechnung = %1",
         {QStringLiteral("Steuersatz fehlt (fMwSt ist NULL)")}},
        {"UPDATE \"Rechnung.tRechnung\" SET cRechnungsNr = 'RE-777...' WHERE kRechnung = %1",
         {QStringLiteral("Beleg.RechNo ist zu lang (200 Zeichen, höchstens "), longNumber}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Update);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("eazybusiness.sqlite"));
        QString error;
        std::unique_ptr<TStandInWriter> writer = OpenStandInWriter(file, &error);
        ASSERT_TRUE(writer) << error.toStdString();
        writer->AddCompany(LindenhofCompany());
        TStandInInvoice inv;
        inv.Customer = writer->AddCustomer(StandInCustomer(
            QStringLiteral("10023"), StandInAddress(QStringLiteral("Kiosk am Markt"), QString(), QString(),
                                                    QStringLiteral("Markt 2"), QStringLiteral("04109"),
                                                    QStringLiteral("Leipzig"), QStringLiteral("Deutschland"),
                                                    QStringLiteral("DE"))));
        inv.Created = QDateTime(QDate(2024, 5, 10), QTime(9, 0));
        inv.InvoiceNo = QStringLiteral("RE-1");
        inv.Positions << StandInPosition(QStringLiteral("A-1"), QStringLiteral("Becher"), 2.0, 11.90, 19.0);
        const int bad = writer->AddInvoice(inv).Invoice;
        inv.InvoiceNo = QStringLiteral("RE-2");
        writer->AddInvoice(inv);
        const QString update = QString::fromUtf8(c.Update).replace(QStringLiteral("RE-777..."), longNumber);
        ASSERT_TRUE(writer->Exec(update.arg(bad)));
        ASSERT_TRUE(writer->Commit());
        writer.reset();

        TSalesReadRun run;
        ASSERT_TRUE(run.Read(file, QDate(2024, 5, 1), QDate(2024, 5, 31)).Success);
        const QVector<TStoreRow> orders = run.Orders();
        ASSERT_EQ(orders.size(), 2) << "nothing is dropped";
        QString badNumber;
        for (const TStoreRow& row : orders) {
            const bool isBad = Field(row, "OID") == QStringLiteral("R%1").arg(bad);
            const QString text = Field(row, "FehlerText");
            EXPECT_EQ(row.Values.value("FehlerTyp").toInt(), isBad ? 2 : 0) << text.toStdString();
            for (const QString& expected : c.Texts)
                EXPECT_EQ(text.contains(expected), isBad) << text.toStdString();
            if (isBad)
                badNumber = Field(row, "OrderNo");
        }
        // The Taxora export names the document (written with its error, or left
        // out for want of a row); it never passes over it in silence.
        QTemporaryDir out;
        TTaxoraExport taxora(out.path(), QStringLiteral("Taxora"));
        const TTaxoraExportResult exported = taxora.ExportDocumentsToCsv(run.Store(), 4);
        EXPECT_TRUE(exported.Success) << exported.Error.toStdString();
        EXPECT_EQ(exported.Coverage.ErrorDocuments + exported.Coverage.MissingDocuments, QStringList{badNumber});
        EXPECT_TRUE(exported.Coverage.Lines().join('\n').contains(badNumber.left(20)))
            << exported.Coverage.Lines().join('\n').toStdString();
        FreeSharedConnections();
    }
}

// A Swiss VAT number carries the register's mark after the UID; the document
// keeps the UID and is no error for the length of the mark.
TEST_F(SalesReadFaults, SwissVatNumberIsStoredAsItsUid)
{
    for (const QString& written : {QStringLiteral("CHE-625.602.895 MWST"), QStringLiteral("CHE-625.602.895 TVA"),
                                   QStringLiteral("CHE-625.602.895")}) {
        SCOPED_TRACE(written.toStdString());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("eazybusiness.sqlite"));
        QString error;
        std::unique_ptr<TStandInWriter> writer = OpenStandInWriter(file, &error);
        ASSERT_TRUE(writer) << error.toStdString();
        writer->AddCompany(LindenhofCompany());
        TStandInInvoice inv;
        inv.Customer = writer->AddCustomer(StandInCustomer(
            QStringLiteral("10024"),
            StandInAddress(QStringLiteral("Meier Bürobedarf AG"), QString(), QString(), QStringLiteral("Bahnhofstr. 4"),
                           QStringLiteral("8001"), QStringLiteral("Zürich"), QStringLiteral("Schweiz"),
                           QStringLiteral("CH"), written)));
        inv.CustomerVatId = written;
        inv.Created = QDateTime(QDate(2024, 5, 10), QTime(9, 0));
        inv.InvoiceNo = QStringLiteral("RE-1");
        inv.Positions << StandInPosition(QStringLiteral("A-1"), QStringLiteral("Becher"), 2.0, 10.0, 0.0);
        writer->AddInvoice(inv);
        ASSERT_TRUE(writer->Commit());
        writer.reset();

        TSalesReadRun run;
        ASSERT_TRUE(run.Read(file, QDate(2024, 5, 1), QDate(2024, 5, 31)).Success);
        const QVector<TStoreRow> orders = run.Orders();
        ASSERT_EQ(orders.size(), 1);
        EXPECT_EQ(Field(orders[0], "UStID"), QStringLiteral("CHE-625.602.895"));
        EXPECT_FALSE(Field(orders[0], "FehlerText").contains(QStringLiteral("zu lang")))
            << Field(orders[0], "FehlerText").toStdString();
        EXPECT_LT(orders[0].Values.value("FehlerTyp").toInt(), 2) << Field(orders[0], "FehlerText").toStdString();
        FreeSharedConnections();
    }
}
