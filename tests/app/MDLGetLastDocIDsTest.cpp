// The dialog that finds the highest invoice and credit-note keys up to a day.
#include "app/MDLGetLastDocIDs.h"
#include "erp/reader/COMJTL.h"
#include "settings/SettingsTestSupport.h"
#include "settings/GloJTL.h"
#include "base/ModalResult.h"
#include "base/ui/Prompt.h"
#include "tests/support/DemoDatabase.h"
#include "tests/support/FindChild.h"

#include <QDateEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Opens the SQLite file under its own connection name, runs the query and returns the first column
// of the first row. It returns -1 when the file does not open, the query fails or there is no row.
// A NULL maximum, as max() gives over no rows, reads as 0.
qint64 MaxKey(const QString& file, const QString& sql)
{
    qint64 key = -1;
    {
        // The connection lives in an inner scope so that db is destroyed before removeDatabase. Qt
        // warns about a connection still in use if a handle outlives the removal.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lastids_check"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                key = q.value(0).toLongLong();
        }
        db.close();
    }
    // Removing the name after each call lets the next MaxKey add the same name again without a
    // duplicate-connection warning.
    QSqlDatabase::removeDatabase(QStringLiteral("lastids_check"));
    return key;
}
}

TEST(LastDocIDsDialog, ProposesTheLastDayOfThePreviousMonth)
{
    // Each case steps back to the month before: 10 Jan 2025 gives 31 Dec 2024 across the year, 1
    // Mar 2024 gives the leap day 29 Feb, and 31 Mar 2023 gives 28 Feb.
    const struct {
        QDate Today;
        QDate Proposed;
    } cases[] = {{{2025, 1, 10}, {2024, 12, 31}}, {{2024, 3, 1}, {2024, 2, 29}}, {{2023, 3, 31}, {2023, 2, 28}}};
    for (const auto& c : cases) {
        // The clock is fixed before the dialog is built, since the proposed date is read from it
        // at construction.
        TAppEnv::SetNow(QDateTime(c.Today, QTime(9, 0)));
        TMDLGetLastDocIDs dialog;
        EXPECT_EQ(dialog.windowTitle(), "Letzte ID von Rechnungen und Gutschriften ermitteln");
        EXPECT_EQ(Child<QDateEdit>(dialog, "DateTimePicker")->date(), c.Proposed) << c.Today.toString().toStdString();
    }
    // Clears the fixed time once, after all cases, so that it does not carry into later tests.
    TAppEnv::Reset();
}

TEST(LastDocIDsDialog, ReadsTheHighestKeysOrClosesWithCancelOnAFailure)
{
    TSettingsSandbox sandbox;
    TDemoERPOptions options;
    options.Size = 60;
    const TDemoDatabase demo(options);
    ASSERT_TRUE(demo.Ok()) << demo.Error().toStdString();
    const QString file = demo.File();
    // The dialog reads through the program's shared ERP settings, so the ODBC database string is
    // pointed at the same demo file that MaxKey queries directly.
    ProcessWawiInfo().VersionKey = QStringLiteral("01-0006-0032-0000");
    TMSSQLParam& sql = GlobalLocal->JTL->SQLServer;
    sql.ServerType = TServerType::ODBC;
    sql.Database = QStringLiteral("eazy;Database=") + file;

    // The expected keys use dErstellt before 1 July, so documents created on 30 June itself count.
    const QDate day(2024, 6, 30);
    const qint64 invoice = MaxKey(
        file, "select max(kRechnung) from \"Rechnung.tRechnung\" where dErstellt < '2024-07-01 00:00:00.000'");
    const qint64 creditNote =
        MaxKey(file, "select max(kGutschrift) from tGutschrift where dErstellt < '2024-07-01 00:00:00.000'");
    ASSERT_GT(invoice, 0);
    ASSERT_GT(creditNote, 0);
    // Without invoices after the day, an unfiltered maximum would equal the expected one, and the
    // test could not show that the day limits the result.
    const qint64 allInvoices = MaxKey(file, "select max(kRechnung) from \"Rechnung.tRechnung\"");
    ASSERT_GT(allInvoices, invoice) << "the demo year has invoices after the day";

    // The scripted prompt records every message the dialog shows instead of opening a window.
    TScopedScriptedPrompt prompt;
    {
        TMDLGetLastDocIDs dialog;
        Child<QDateEdit>(dialog, "DateTimePicker")->setDate(day);
        // The button runs the lookup and closes the dialog with its result.
        QTest::mouseClick(Child<QPushButton>(dialog, "SpeedButton1"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), mrOk);
        EXPECT_EQ(dialog.InvoiceKey(), invoice);
        EXPECT_EQ(dialog.CreditNoteKey(), creditNote);
        // A successful lookup shows no message.
        EXPECT_TRUE(prompt->Calls().isEmpty());
    }

    // A database that does not answer: an error, cancel, no keys of 0 for the caller.
    sql.Database = QStringLiteral("bellwyn_no_such_dsn");
    // A fresh dialog, with the recorder still holding the calls from above, so any call now comes
    // from the failure.
    TMDLGetLastDocIDs dialog;
    Child<QDateEdit>(dialog, "DateTimePicker")->setDate(day);
    QTest::mouseClick(Child<QPushButton>(dialog, "SpeedButton1"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), mrCancel);
    // Exactly one message: the error is reported once and not once per document type.
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Caption, "Letzte ID von Rechnungen und Gutschriften ermitteln");
    EXPECT_TRUE(prompt->Calls()[0].Text.startsWith("Die letzten IDs konnten nicht ermittelt werden.\n"));
    // Resets the shared version info and drops pooled connections so that later tests do not reuse
    // this setup.
    ProcessWawiInfo() = TJTLWawiInfo();
    FreeSharedConnections();
}
