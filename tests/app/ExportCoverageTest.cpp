/*
 * Tests the coverage lines that close each export: TExportCoverage holds the documents written
 * with errors, the documents of the read left out and a reason the store could not be read, and
 * turns them into message lines and a completeness flag. Two plain tests drive it directly, once
 * with filled lists and once with an SQLite database that has no tables. The fixture fills the
 * order tables with a March 2024 read and records it on the data module. The Taxora dialog, the
 * DATEVEXTF export and the Excel export of the document list then run, and a scripted prompt or
 * the dialog's memo shows their closing text. SetUp writes no documents, so each fixture case
 * calls FillRead before it exports.
 */
#include "tests/support/FindChild.h"
#include "tests/support/StoreDocuments.h"
#include "tests/support/MainWindowFixture.h"
#include "app/DMMain.h"
#include "app/FOMain.h"
#include "app/GridColumns.h"
#include "erp/issues/ExportCoverage.h"
#include "erp/store/OrderTables.h"
#include "export/ExcelSaveDialogAnswer.h"
#include "export/XlsxTestReader.h"
#include "taxora/ui/MDLTaxora.h"
#include "settings/AbrechZeitraum.h"
#include "settings/GloDATEV.h"
#include "settings/GloEUExport.h"
#include "settings/GloJTL.h"
#include "settings/Personenkonto.h"
#include "base/ui/Prompt.h"
#include "settings/SettingsTestSupport.h"
#include "base/UrlOpener.h"
#include "taxrules/ConfigDBTaxLedgerServices.h"
#include "taxrules/ConfigDatabase.h"

#include <QDir>
#include <QSqlDatabase>
#include <QRegularExpression>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

// The closing message of every export from the read names the documents with
// errors it wrote and the documents of the read it left out, and speaks of
// success only over a file that holds every document of the read.

namespace {

class ExportCoverageTest : public TMainWindowFixture
{
protected:
    // The window opens in the cases that need it.
    void SetUp() override
    {
        OpenSandbox();
        // out is a member, so its directory already exists when SetUp runs; the DATEVEXTF case
        // later expects this folder, in native separators, in the closing message.
        GlobalLocal->DATEV->Paths.Postversand = out.path();
        GlobalLocal->DATEV->Debtor->customer_account_default = QStringLiteral("65000");
        // The Taxora dialog writes into the same temporary folder, so no case leaves files behind.
        GlobalLocal->EUExport->Taxora.Directory = out.path();
        // The data module is opened only after the paths and the default account above are set.
        OpenDataModule();
    }

    // A read of March 2024: a clean invoice, an invoice with an error, and a
    // credit note without positions (nothing of it can go into a file).
    void FillRead(int cleanInvoices = 1)
    {
        // FillRead prepares the tables before writing any record; each document gets a head record
        // and, except the credit note, one position.
        TOrderTables& store = *dm->OrderTables();
        store.PrepareTables(true);
        // Only the OID, the number, the issue level and whether a position follows change between
        // documents; date, amount, tax data and debtor account 10000 are the same for all. The
        // tests expect the level-2 invoice to be named as the document with errors.
        auto document = [&](const QString& oid, const QString& number, int level, bool withPosition) {
            const QDate date(2024, 3, 5);
            WriteTestDocument(store, TTestDocument{{{THeadField::OID, oid},
                                                    {THeadField::OrderNo, number},
                                                    {THeadField::InvoiceNo, number},
                                                    {THeadField::Type, "O"},
                                                    {THeadField::IssueLevel, level},
                                                    {THeadField::Amount, 119.0},
                                                    {THeadField::Company, "Kunde " + oid},
                                                    {THeadField::Date, QDateTime(date, QTime())},
                                                    {THeadField::MonthIndex, MonthIndex(date)},
                                                    {THeadField::DebtorAccount, 10000},
                                                    {THeadField::BookingTaxTarget, "DE"},
                                                    {THeadField::Country, "DE"},
                                                    {THeadField::VatSource, "DE"},
                                                    {THeadField::Currency, "EUR"},
                                                    {THeadField::CustomerNo, "K1"},
                                                    {THeadField::AccountTransfer, true}}});
            // Without a position the credit note has no rows and no bookings, which is why every
            // file export expects GU-3001 to be left out.
            if (withPosition)
                AppendStoreRecord(store, StorePosition({{TPositionField::OID, oid},
                                                        {TPositionField::GrossPrice, 119.0},
                                                        {TPositionField::Quantity, 1.0},
                                                        {TPositionField::VatRate, 19.0},
                                                        {TPositionField::Ledger, "8400"},
                                                        {TPositionField::ArticleNo, "A-" + oid}}));
        };
        // Clean invoices are numbered from 1000 upward: FillRead(300) writes RE-1000 to RE-1299,
        // each with its OID as the number.
        for (int i = 0; i < cleanInvoices; ++i)
            document(QString::number(1000 + i), QStringLiteral("RE-%1").arg(1000 + i), 0, true);
        document("2001", "RE-2001", 2, true);
        document("3001", "GU-3001", 1, false);
        store.Refresh();
        // The count includes the error invoice and the credit note: the default call gives 1 + 2 =
        // 3, FillRead(300) gives 302.
        dm->SetDocumentCount(cleanInvoices + 2);
        // The recorded read spans 1 to 31 March 2024 with that single month; the exports compare
        // what they wrote against this read.
        TSalesReadResult read;
        read.FromDate = QDate(2024, 3, 1);
        read.ToDate = QDate(2024, 3, 31);
        read.AddMonth(MonthIndex(QDate(2024, 3, 1)));
        dm->SetLastRead(read);
    }

    QTemporaryDir out;
};

}  // namespace

// Each case fills a fresh TExportCoverage and compares Lines() and Complete(). The cases show that
// error lines come before missing lines, that the wording switches between singular and plural,
// and that at most five names are listed: seven missing documents give "1, 2, 3, 4, 5, …". No
// documents in either list give no lines.
TEST(ExportCoverageLines, NumbersAFewThenAnEllipsis)
{
    struct Case {
        QStringList Errors;
        QStringList Missing;
        QStringList Lines;
        // Unread defaults to empty, so only the last case sets a reason the store could not be
        // read.
        QString Unread = {};
    } cases[] = {
        {{}, {}, {}},
        {{"RE-1"}, {}, {"1 Beleg mit Fehlern exportiert: RE-1"}},
        {{"RE-1", "RE-2"}, {"GU-3"},
         {"2 Belege mit Fehlern exportiert: RE-1, RE-2", "1 Beleg der Auslesung wurde nicht exportiert: GU-3"}},
        {{}, {"1", "2", "3", "4", "5", "6", "7"},
         {QString::fromUtf8("7 Belege der Auslesung wurden nicht exportiert: 1, 2, 3, 4, 5, …")}},
        // A store that could not be read is no complete export.
        {{}, {}, {"Die Belege der Auslesung konnten nicht mit dem Export verglichen werden: kaputt"}, "kaputt"},
    };
    for (const Case& c : cases) {
        TExportCoverage coverage;
        coverage.ErrorDocuments = c.Errors;
        coverage.MissingDocuments = c.Missing;
        coverage.Unread = c.Unread;
        EXPECT_EQ(coverage.Lines(), c.Lines);
        // Complete depends only on Missing and Unread: the case with one error document and
        // nothing missing is complete, so documents with errors alone never make an export
        // incomplete.
        EXPECT_EQ(coverage.Complete(), c.Missing.isEmpty() && c.Unread.isEmpty());
    }
}

// The comparison with a store that has no documents table says so.
TEST(ExportCoverageLines, AStoreWithoutDocumentsCannotBeCompared)
{
    // A named connection to an in-memory database keeps the default connection untouched and gives
    // a store with no tables at all.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("coverage-empty"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    ASSERT_TRUE(db.open());
    {
        // One OID is passed as written; Written counts it as 1 even though the comparison with the
        // store fails.
        const TExportCoverage coverage = ExportCoverage(db, {QStringLiteral("R1")});
        EXPECT_FALSE(coverage.Complete());
        EXPECT_EQ(coverage.Written, 1);
        ASSERT_EQ(coverage.Lines().size(), 1);
        EXPECT_TRUE(coverage.Lines()[0].contains(QStringLiteral("nicht mit dem Export verglichen"))) << qPrintable(coverage.Lines()[0]);
    }
    // Qt needs every QSqlDatabase handle of a connection released before removeDatabase; assigning
    // an empty handle drops the local one, and the inner scope has already destroyed coverage.
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("coverage-empty"));
}

TEST_F(ExportCoverageTest, TaxoraNamesTheErrorDocumentAndTheOneWithoutRows)
{
    FillRead();
    // The scripted prompt takes every message the dialog raises for the rest of the case.
    TScopedScriptedPrompt prompt;
    TMDLTaxora dialog(*dm->OrderTables());
    dialog.Init(QDate(2024, 3, 1), QDate(2024, 3, 31), 4);
    dialog.show();
    // The memo is read right after the click, so the export has finished by the time the click
    // returns.
    Child<QToolButton>(dialog, "TBCreateData")->click();
    const QStringList lines = Child<QPlainTextEdit>(dialog, "MemoResponseReq")->toPlainText().split('\n', Qt::SkipEmptyParts);
    // Only the last four memo lines are compared, so earlier log lines can change freely. "2
    // Belege exportiert" counts RE-1000 and RE-2001; GU-3001 has no rows.
    ASSERT_GE(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.mid(lines.size() - 4),
              (QStringList{"Die Exportdatei wurde erzeugt", "2 Belege exportiert",
                           "1 Beleg mit Fehlern exportiert: RE-2001",
                           "1 Beleg der Auslesung wurde nicht exportiert: GU-3001"}));
    // With one document of the read left out, the memo must not speak of success.
    EXPECT_FALSE(Child<QPlainTextEdit>(dialog, "MemoResponseReq")->toPlainText().contains("erfolgreich"));
}

TEST_F(ExportCoverageTest, DATEVNamesTheErrorDocumentAndTheOneWithoutBookings)
{
    FillRead();
    TScopedScriptedPrompt prompt;
    // The call returns true although one document has errors and one is left out; neither makes
    // the run fail.
    ASSERT_TRUE(dm->ExportDocuments(dm->DocumentCount(), TExportKind::DATEVEXTF, false));
    ASSERT_FALSE(prompt->Calls().isEmpty());
    // The closing message is the last prompt call; it is a warning even though the run succeeded.
    const TScriptedPrompt::Call& message = prompt->Calls().last();
    EXPECT_EQ(message.Caption, "DATEV-Export");
    EXPECT_EQ(message.Type, TMsgDlgType::Warning);
    QStringList files;
    // LastExportFiles holds full paths, while the message lists only the file names, each on its
    // own "\r" line.
    for (const QString& f : dm->LastExportFiles())
        files << QFileInfo(f).fileName();
    ASSERT_FALSE(files.isEmpty());
    // Heading, file names, folder, an empty line, then the coverage lines, all joined with "\r".
    EXPECT_EQ(message.Text, "Der DATEV-Export wurde erstellt:\r" + files.join('\r') + "\rOrdner: "
                                + QDir::toNativeSeparators(out.path())
                                + "\r\r1 Beleg mit Fehlern exportiert: RE-2001\r"
                                  "1 Beleg der Auslesung wurde nicht exportiert: GU-3001");
}

// A document refused for a value DATEV does not take makes the run incomplete; the
// closing message still names the documents with errors that went into the files.
TEST_F(ExportCoverageTest, AnIncompleteDATEVRunStillNamesTheErrorDocumentsItWrote)
{
    FillRead();
    TOrderTables& store = *dm->OrderTables();
    const QDate date(2024, 3, 6);
    // RE-4001 has one position whose Ledger is empty, the value this case expects to be refused.
    WriteTestDocument(store, TTestDocument{{{THeadField::OID, "4001"},
                                            {THeadField::OrderNo, "RE-4001"},
                                            {THeadField::InvoiceNo, "RE-4001"},
                                            {THeadField::Type, "O"},
                                            {THeadField::IssueLevel, 0},
                                            {THeadField::Date, QDateTime(date, QTime())},
                                            {THeadField::MonthIndex, MonthIndex(date)},
                                            {THeadField::DebtorAccount, 10000},
                                            {THeadField::BookingTaxTarget, "DE"},
                                            {THeadField::Country, "DE"},
                                            {THeadField::Currency, "EUR"},
                                            {THeadField::AccountTransfer, true}}});
    AppendStoreRecord(store, StorePosition({{TPositionField::OID, "4001"},
                                            {TPositionField::GrossPrice, 50.0},
                                            {TPositionField::Quantity, 1.0},
                                            {TPositionField::VatRate, 19.0},
                                            {TPositionField::Ledger, ""}}));
    store.Refresh();
    // The count rises from 3 to 4 so the export covers the new document.
    dm->SetDocumentCount(dm->DocumentCount() + 1);
    TScopedScriptedPrompt prompt;
    // A refused document makes the call return false.
    EXPECT_FALSE(dm->ExportDocuments(dm->DocumentCount(), TExportKind::DATEVEXTF, false));
    ASSERT_FALSE(prompt->Calls().isEmpty());
    const QString text = prompt->Calls().last().Text;
    EXPECT_TRUE(text.startsWith("Der DATEV-Export ist nicht vollständig:\r")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Position ohne Erlöskonto (nicht exportiert): RE-4001"))) << text.toStdString();
    // The text ends with the error line, so the line for GU-3001 left out does not come last in an
    // incomplete run.
    EXPECT_TRUE(text.endsWith("\r\r1 Beleg mit Fehlern exportiert: RE-2001")) << text.toStdString();
}

// Five documents in a currency whose monthly rate is far off: the run shows one
// message that names all five, not a message for each and the same errors again.
TEST_F(ExportCoverageTest, FiveDocumentsAtAnUnrealisticRateAreNamedInOneMessage)
{
    // The rate question answers with a factor no currency has.
    class TFarOffRate : public ICurrencyRateQuestion
    {
    public:
        bool Ask(int, const QString&, const QString&, int&, double& rate) override
        {
            // Setting rate and returning true answers the question with this factor for every
            // document asked about.
            rate = 2000000.0;
            return true;
        }
    };
    // The rate question, the edition switch, the config database and the currency setting are all
    // in place before FillRead and the export.
    dm->SetRateQuestion(std::make_unique<TFarOffRate>());
    GlobalLocal->EditionSwitches.ERPEdition = true;  // the edition that books foreign currencies
    dm->SetConfigDatabase(std::make_unique<TConfigDatabase>(GlobalLocal->DefaultConfigFolder(),
                                                            QStringLiteral("MarrowbyConfig.db"), QStringLiteral("Corrant")));
    // The config database must initialise its modules, or the export would run without it.
    ASSERT_TRUE(dm->ConfigDatabase()->InitModules());
    GlobalLocal->DATEV->CalcForeignCurrency = true;
    FillRead();
    TOrderTables& store = *dm->OrderTables();
    const QDate date(2024, 3, 7);
    // Five USD invoices, OIDs 5001 to 5005 and numbers RE-5001 to RE-5005, each with one 50.0
    // position on ledger 8400.
    for (int i = 1; i <= 5; ++i) {
        const QString oid = QString::number(5000 + i);
        WriteTestDocument(store, TTestDocument{{{THeadField::OID, oid},
                                                {THeadField::OrderNo, "RE-500" + QString::number(i)},
                                                {THeadField::InvoiceNo, "RE-500" + QString::number(i)},
                                                {THeadField::Type, "O"},
                                                {THeadField::IssueLevel, 0},
                                                {THeadField::Date, QDateTime(date, QTime())},
                                                {THeadField::MonthIndex, MonthIndex(date)},
                                                {THeadField::DebtorAccount, 10000},
                                                {THeadField::BookingTaxTarget, "DE"},
                                                {THeadField::Country, "DE"},
                                                {THeadField::Currency, "USD"},
                                                {THeadField::AccountTransfer, true}}});
        AppendStoreRecord(store, StorePosition({{TPositionField::OID, oid},
                                                {TPositionField::GrossPrice, 50.0},
                                                {TPositionField::Quantity, 1.0},
                                                {TPositionField::VatRate, 19.0},
                                                {TPositionField::Ledger, "8400"}}));
    }
    store.Refresh();
    // 3 from FillRead plus 5 gives a count of 8.
    dm->SetDocumentCount(dm->DocumentCount() + 5);
    TScopedScriptedPrompt prompt;
    EXPECT_FALSE(dm->ExportDocuments(dm->DocumentCount(), TExportKind::DATEVEXTF, false));
    // Exactly one prompt call: the rate errors are not shown once per document.
    ASSERT_EQ(prompt->Calls().size(), 1) << "one message for the run";
    const QString text = prompt->Calls()[0].Text;
    // The phrase occurs once, so all five numbers share a single line.
    EXPECT_EQ(text.count(QString::fromUtf8("unrealistischer Wechselkurs")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("unrealistischer Wechselkurs für USD (nicht exportiert): "
                                                "RE-5001, RE-5002, RE-5003, RE-5004, RE-5005")))
        << text.toStdString();
}

// The document list as the user filtered it, and a read longer than the rows a
// model hands out at first: the workbook holds what the message says it holds.
TEST_F(ExportCoverageTest, ExcelOfTheDocumentListSaysWhatItLeftOut)
{
    // FillRead(300) gives 302 documents, more than the rows the model hands out at first.
    FillRead(300);
    window = std::make_unique<TFOMain>(dm.get());
    window->LinkGrids(true);
    window->show();
    // The Excel button of the document list is looked up by object name after the window is shown.
    auto* button = window->findChild<QToolButton*>("SBVKOrdersToExcel");
    ASSERT_TRUE(button);
    TScopedRecordingUrlOpener opener;
    // The answer to the save dialog is registered before the click, because the dialog opens
    // during the click.
    auto exportTo = [&](const QString& target) {
        OnExcelSaveDialog([target](QFileDialog* dialog) { AnswerFileDialog(dialog, target); });
        button->click();
    };

    {
        SCOPED_TRACE("every document");
        TScopedScriptedPrompt prompt;
        const QString target = out.filePath("alle.xlsx");
        exportTo(target);
        int lastRow = 0;
        for (const QString& ref : TXlsxTestReader(target).Cells().keys())
            lastRow = qMax(lastRow, ref.mid(ref.indexOf(QRegularExpression("[0-9]"))).toInt());
        // 1 title row plus 302 documents gives 303, so the credit note without positions is in the
        // workbook too, unlike in the file exports.
        EXPECT_EQ(lastRow, 1 + 302) << "the title row, then every document";
        ASSERT_EQ(prompt->Calls().size(), 1);
        // With every document in the file the text says "erfolgreich" and ends with "!", followed
        // only by the error line.
        EXPECT_EQ(prompt->Calls()[0].Text, "Die Daten wurden erfolgreich in die Datei:\n"
                                               + QDir::toNativeSeparators(target)
                                               + "\nexportiert!\n\n1 Beleg mit Fehlern exportiert: RE-2001");
    }
    {
        SCOPED_TRACE("only the errors shown");
        // As the trace says, the list is narrowed to the documents with errors; the filter stays
        // set on the order tables for the next export.
        dm->OrderTables()->SetErrorFilter(true, true, false, false);
        TScopedScriptedPrompt prompt;
        const QString target = out.filePath("fehler.xlsx");
        exportTo(target);
        ASSERT_EQ(prompt->Calls().size(), 1);
        // Only RE-2001 is shown, so 302 − 1 = 301 documents are missing, RE-1000 to RE-1299 and
        // GU-3001; the first five names are listed, then "…", and the success wording is gone.
        EXPECT_EQ(prompt->Calls()[0].Text,
                  "Die Daten wurden in die Datei:\n" + QDir::toNativeSeparators(target)
                      + QString::fromUtf8("\nexportiert.\n\n1 Beleg mit Fehlern exportiert: RE-2001\n"
                                          "301 Belege der Auslesung wurden nicht exportiert: RE-1000, RE-1001, "
                                          "RE-1002, RE-1003, RE-1004, …"));
    }
}
