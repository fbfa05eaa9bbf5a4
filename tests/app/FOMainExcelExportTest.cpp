/*
 * Tests the main window's Excel export of the document grid. FillThreeDocuments writes three
 * orders into the window's order store, and the fixture installs a progress factory that reports
 * into a TProgressRecord through the global g_record, which is valid only between SetUp and
 * TearDown. Each test answers or rejects the save dialog through OnExcelSaveDialog, scripts the
 * prompts, and reads the written workbook back with TXlsxTestReader to check column order, hidden
 * columns, cell kinds and number formats.
 */
#include "tests/support/FindChild.h"
#include "tests/support/StoreDocuments.h"
#include "tests/support/MainWindowFixture.h"
#include "app/FOMain.h"
#include "app/GridColumns.h"
#include "app/DMMain.h"
#include "erp/store/OrderTables.h"
#include "export/ExcelSaveDialogAnswer.h"
#include "export/XlsxTestReader.h"
#include "settings/SettingsTestSupport.h"
#include "base/ExcelOutput.h"
#include "settings/GloJTL.h"
#include "base/Progress.h"
#include "base/ui/Prompt.h"
#include "base/UrlOpener.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

void FillThreeDocuments(TOrderTables& store)
{
    store.PrepareTables(true);
    // Every order gets the same date and exchange rate, the company "Kunde <oid>" and the status
    // "intern", whose grid column is hidden, so only the number, issue level and amount tell the
    // rows apart.
    auto order = [&](const QString& oid, const QString& no, int level, double amount) {
        WriteTestDocument(store, TTestDocument{{{THeadField::OID, oid},
                                                {THeadField::OrderNo, no},
                                                {THeadField::Type, "O"},
                                                {THeadField::IssueLevel, level},
                                                {THeadField::Amount, amount},
                                                {THeadField::Company, "Kunde " + oid},
                                                {THeadField::Status, "intern"},
                                                {THeadField::Date, QDateTime(QDate(2024, 3, 5), QTime())},
                                                {THeadField::CurrencyRate, 0.9324}}});
    };
    // The later test expects RE-102, the only order with issue level 2, to be reported as exported
    // with errors; GU-103 carries the negative amount checked in cell A4.
    order("101", "RE-101", 0, 1234.5);
    order("102", "RE-102", 2, 10);
    order("103", "GU-103", 1, -5);
    store.Refresh();
}

// Records the progress the export asks for.
struct TProgressRecord {
    // Captions gets one entry per progress the export creates; Max keeps only the first SetMax and
    // stays -1 if none came; GridDisabledAtDialog is filled by the save dialog hook.
    QStringList Captions;
    int Max = -1;
    bool GridDisabledAtDialog = false;
};
// Lets the free factory function and SetMax reach the fixture's record; while it is null nothing
// is recorded.
TProgressRecord* g_record = nullptr;

class TRecordingProgress : public TNullProgress
{
public:
    // The Max < 0 guard records only the first maximum; for example, an export that calls
    // SetMax(3) and later SetMax(1) leaves Max at 3, and every call still reaches the base class.
    void SetMax(int max) override
    {
        if (g_record && g_record->Max < 0)
            g_record->Max = max;
        TNullProgress::SetMax(max);
    }
};

std::unique_ptr<IProgress> RecordingProgressFactory(const QString& caption)
{
    if (g_record)
        g_record->Captions << caption;
    return std::make_unique<TRecordingProgress>();
}

class ExcelExportWindowTest : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        // The record is made reachable before the factory is installed, and TearDown removes the
        // factory before clearing it, so no progress can be created while the pointer is dangling.
        g_record = &record;
        SetProgressFactory(&RecordingProgressFactory);
    }
    void TearDown() override
    {
        SetProgressFactory(nullptr);
        g_record = nullptr;
        TMainWindowFixture::TearDown();
    }

    TProgressRecord record;
    QTemporaryDir out;
};

}

TEST_F(ExcelExportWindowTest, ButtonWritesTheDocumentGridAsShownAndOpensTheWorkbook)
{
    FillThreeDocuments(*dm->OrderTables());
    window->LinkGrids(true);
    window->show();
    QTableView* grid = window->findChild<QTableView*>("DBGBeleg");
    auto* button = window->findChild<QToolButton*>("SBVKOrdersToExcel");
    ASSERT_TRUE(grid && button);
    EXPECT_EQ(button->toolTip(), "Belege in Excel exportieren");
    // The user dragged "Betrag" to the front.
    const int amountColumn = window->OrderModel()->ColumnOfField("Betrag");
    grid->horizontalHeader()->moveSection(grid->horizontalHeader()->visualIndex(amountColumn), 0);
    // Precondition: without a hidden Status column, the later check that Status is left out would
    // prove nothing.
    ASSERT_TRUE(grid->isColumnHidden(window->OrderModel()->ColumnOfField("Status")));

    TScopedScriptedPrompt prompt;
    TScopedRecordingUrlOpener opener;
    const QString target = out.filePath("Belege.xlsx");
    QString dialogTitle;
    // The hook stands in for the user: it notes the title, notes whether the grid was disabled
    // while the dialog was open, and answers with the target path.
    OnExcelSaveDialog([&](QFileDialog* dialog) {
        dialogTitle = dialog->windowTitle();
        record.GridDisabledAtDialog = !grid->isEnabled();
        AnswerFileDialog(dialog, target);
    });
    button->click();

    EXPECT_EQ(record.Captions, QStringList{"Belege ins Excel exportieren"});
    // Three documents give a maximum of 3.
    EXPECT_EQ(record.Max, 3) << "the number of documents";
    EXPECT_EQ(dialogTitle, "Wo soll die Excel Datei gespeichert werden?");
    EXPECT_TRUE(record.GridDisabledAtDialog);
    EXPECT_TRUE(grid->isEnabled()) << "enabled again afterwards";
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Text,
              "Die Daten wurden erfolgreich in die Datei:\n" + QDir::toNativeSeparators(target)
                  + "\nexportiert!\n\n1 Beleg mit Fehlern exportiert: RE-102");
    // The message offers the folder, as every export's message does.
    EXPECT_EQ(prompt->Calls()[0].Buttons, (QStringList{"OK", OpenFolderCaption()}));
    EXPECT_EQ(opener->Opened, QStringList{QUrl::fromLocalFile(target).toString()});

    const TXlsxTestReader x(target);
    ASSERT_TRUE(x.IsValid());
    const QStringList titles = x.RowTexts(1);
    ASSERT_GE(titles.size(), 3);
    EXPECT_EQ(titles.mid(0, 3), (QStringList{"Betrag", "JTL-ID", "Beleg-Nr."})) << "shown order, no sort marker";
    EXPECT_FALSE(titles.contains("Status")) << "hidden column left out";
    EXPECT_FALSE(titles.contains(QString())) << "no gaps";
    // The title count must equal the number of columns not hidden, so each shown column is written
    // once and no others.
    int shown = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        shown += grid->isColumnHidden(c) ? 0 : 1;
    EXPECT_EQ(titles.size(), shown);

    // Column A is Betrag after the move, and rows 2 to 4 follow the store's order 101, 102, 103;
    // the amount is written as a number with a thousands format, not as text.
    EXPECT_EQ(x.Cell("A2").Kind, "n");
    EXPECT_EQ(x.Cell("A2").Value.toDouble(), 1234.5);
    EXPECT_EQ(x.Cell("A2").Format, "#,##0.00");
    EXPECT_EQ(x.Cell("A4").Value.toDouble(), -5.0);
    EXPECT_EQ(x.Cell("B2").Value, "101");
    EXPECT_EQ(x.Cell("C4").Value, "GU-103");
    // Letters turns the zero-based index into the column letters, which are joined with row 2 to
    // give the cell name of the first document's date.
    const int dateColumn = int(titles.indexOf("Datum"));
    ASSERT_GE(dateColumn, 0);
    EXPECT_EQ(x.Cell(TXlsxTestReader::Letters(dateColumn) + "2").Value, "05.03.2024");
    // Only three data rows exist, so nothing may follow row 4.
    EXPECT_FALSE(x.Cells().contains("A5"));
    // The exchange rate keeps the decimals the grid shows it with: 0,932400, not 0,93.
    const int rateColumn = int(titles.indexOf("Kurs"));
    ASSERT_GE(rateColumn, 0);
    EXPECT_EQ(x.Cell(TXlsxTestReader::Letters(rateColumn) + "2").Value.toDouble(), 0.9324);
    EXPECT_EQ(x.ColumnFormat(rateColumn), "0.000000");
}

TEST_F(ExcelExportWindowTest, EmptyGridAndCancelledDialogWriteNothing)
{
    TScopedScriptedPrompt prompt;
    TScopedRecordingUrlOpener opener;
    Child<QToolButton>(window, "SBVKOrdersToExcel")->click();
    // An empty grid ends at the message before any dialog, and the grid must be enabled again
    // afterwards.
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Text, "Keine Daten zum Export vorhanden!!!");
    EXPECT_TRUE(Child<QTableView>(window, "DBGBeleg")->isEnabled());

    FillThreeDocuments(*dm->OrderTables());
    window->LinkGrids(true);
    prompt->Clear();
    bool dialogShown = false;
    OnExcelSaveDialog([&](QFileDialog* dialog) {
        dialogShown = true;
        // Rejecting the dialog cancels the export: no message appears and nothing is opened.
        static_cast<QDialog*>(dialog)->reject();
    });
    Child<QToolButton>(window, "SBVKOrdersToExcel")->click();
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(prompt->Calls().isEmpty());
    EXPECT_TRUE(opener->Opened.isEmpty());
    EXPECT_TRUE(Child<QTableView>(window, "DBGBeleg")->isEnabled());
}

// The workbook takes each column's kind from what the list declares instead of
// walking every row for it: the declared kind must be the kind of the values.
TEST_F(ExcelExportWindowTest, EveryColumnOfTheDocumentGridDeclaresTheKindOfItsValues)
{
    FillThreeDocuments(*dm->OrderTables());
    window->LinkGrids(true);
    const QAbstractItemModel* model = Child<QTableView>(window, "DBGBeleg")->model();
    // Guards against a loop that checks no column at all.
    ASSERT_GT(model->columnCount(), 0);
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        // Auto would mean the column declares no kind; the next check requires that the declared
        // kind equals the kind detected from the values.
        EXPECT_NE(DeclaredFieldKind(*model, c), TExcelFieldKind::Auto) << qPrintable(title);
        EXPECT_EQ(DeclaredFieldKind(*model, c), DetectFieldKind(*model, c)) << qPrintable(title);
    }
    const int amount = window->OrderModel()->ColumnOfField("Betrag");
    EXPECT_EQ(DeclaredFieldKind(*model, amount), TExcelFieldKind::Float);
    EXPECT_EQ(DeclaredFieldKind(*model, window->OrderModel()->ColumnOfField("Datum")), TExcelFieldKind::Date);
}
