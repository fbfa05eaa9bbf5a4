// The OSS lists in Excel workbooks: the sums of the creation dialog, the
// documents behind a sum and the lists of the archive evaluation go out with
// their amounts as numbers in the list's number format.
#include "tests/app/ShellDialogsTestSupport.h"
#include "tests/export/ExcelSaveDialogAnswer.h"
#include "tests/export/XlsxTestReader.h"
#include "tests/oss/OSSTestSupport.h"

#include "app/FOMain.h"
#include "app/MenuDispatcher.h"
#include "base/ui/ExcelGridExport.h"
#include "oss/ui/MDLCreateOSS.h"
#include "oss/ui/MDLOSSEvaluation.h"
#include "oss/ui/MDLShowOSSDocs.h"
#include "oss/ui/OSSReportPreview.h"
#include "base/CommonFunc.h"
#include "settings/GloDATEV.h"
#include "base/UrlOpener.h"
#include "tests/support/FindChild.h"

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

using namespace OSSTest;

namespace {

class OSSExcelLists : public TOSSQuarterFixture
{
protected:
    void SetUp() override
    {
        TOSSQuarterFixture::SetUp();
        GlobalLocal->DATEV->Paths.Postversand = m_out.path() + '/';
    }

    // The workbook holds the grid as shown: a title row, and every number column
    // of the list as number cells in the format, with the values of the list.
    // The number of number columns checked.
    int ExpectGridInWorkbook(QTableView* grid, const QString& file, const QString& format)
    {
        const TXlsxTestReader x(file);
        EXPECT_TRUE(x.IsValid()) << file.toStdString();
        EXPECT_EQ(x.SheetName(), "Tabelle1");
        const QVector<TExcelColumn> columns = ExcelColumnsOfGrid(grid);
        const QAbstractItemModel* model = grid->model();
        QStringList titles;
        for (const TExcelColumn& c : columns)
            titles << c.Title;
        EXPECT_EQ(x.RowTexts(1), titles);
        int numberColumns = 0;
        for (int i = 0; i < columns.size(); ++i) {
            const QString letter = TXlsxTestReader::Letters(i);
            const bool number = model->headerData(columns[i].Column, Qt::Horizontal, FieldKindRole) == "float";
            numberColumns += number ? 1 : 0;
            for (int r = 0; r < model->rowCount(); ++r) {
                const QModelIndex index = model->index(r, columns[i].Column);
                const TXlsxCell cell = x.Cell(letter + QString::number(r + 2));
                SCOPED_TRACE((columns[i].Title + " row " + QString::number(r + 1)).toStdString());
                if (number) {
                    EXPECT_EQ(cell.Kind, "n");
                    EXPECT_DOUBLE_EQ(cell.Value.toDouble(), index.data(FieldValueRole).toDouble());
                    EXPECT_EQ(cell.Format, format);
                } else if (!index.data().toString().isEmpty()) {
                    EXPECT_EQ(cell.Value, index.data().toString());
                }
            }
        }
        EXPECT_FALSE(x.Cells().contains("A" + QString::number(model->rowCount() + 2)));
        return numberColumns;
    }

    QString Out(const QString& name) const { return m_out.filePath(name); }
    QTemporaryDir m_out;
    TScopedRecordingUrlOpener m_opener;
};

}

TEST_F(OSSExcelLists, SumsDocumentsAndArchiveListsGoOutAsNumbers)
{
    TMDLCreateOSS dialog(OSSDataModuleOf(*m_dm));
    dialog.Init();
    dialog.show();
    QTest::mouseClick(Child<QToolButton>(dialog, "TBReadOrders"), Qt::LeftButton);
    ASSERT_EQ(Child<QTableView>(dialog, "DBGOSS")->model()->rowCount(), 7);

    // The sums to report: net, tax and gross as numbers a German spreadsheet shows as 165,26.
    AnswerExcelSaveDialog(Out("sums.xlsx"));
    QTest::mouseClick(Child<QToolButton>(dialog, "TBOSSExcelExport"), Qt::LeftButton);
    EXPECT_GE(ExpectGridInWorkbook(Child<QTableView>(dialog, "DBGOSS"), Out("sums.xlsx"), "#,##0.00"), 3);
    const TXlsxTestReader sums(Out("sums.xlsx"));
    EXPECT_EQ(sums.Cell("E2").Kind, "n");
    EXPECT_NEAR(sums.Cell("E2").Value.toDouble(), 165.26, 0.005) << "shown as 165,26";
    EXPECT_NEAR(sums.Cell("H2").Value.toDouble(), 27.54, 0.005);
    EXPECT_EQ(m_opener->Opened.size(), 1);

    // The documents behind a sum.
    Child<QTableView>(dialog, "DBGOSS")->setCurrentIndex(Child<QTableView>(dialog, "DBGOSS")->model()->index(0, 1));
    int documentNumbers = -1;
    OnNextModal<TMDLShowOSSDocs>([&](TMDLShowOSSDocs* d) {
        AnswerExcelSaveDialog(Out("documents.xlsx"));
        QTest::mouseClick(Child<QToolButton>(d, "TBOSSExcelExport"), Qt::LeftButton);
        documentNumbers = ExpectGridInWorkbook(Child<QTableView>(d, "DBGOSS"), Out("documents.xlsx"), "#,##0.00");
        QTest::mouseClick(Child<QPushButton>(d, "BBAbort"), Qt::LeftButton);
    });
    dialog.DBGOSSDblClick();
    EXPECT_GE(documentNumbers, 3) << "net, tax, rate and exchange rate";

    // Write the return so that the archive holds the run.
    OnNextModal<TOSSReportPreview>([](TOSSReportPreview* p) { QTest::mouseClick(Child<QPushButton>(p, "BBClose"), Qt::LeftButton); });
    QTest::mouseClick(Child<QToolButton>(dialog, "TBCreateOSS"), Qt::LeftButton);
    dialog.close();

    // The archive evaluation writes its lists in the plain number format "0.00".
    TFOMain window(m_dm.get());
    int countryNumbers = -1, detailNumbers = -1;
    OnNextModal<TMDLOSSEvaluation>([&](TMDLOSSEvaluation* e) {
        Child<QComboBox>(e, "CBYear")->setCurrentText("2024");
        Child<QComboBox>(e, "CBQuarter")->setCurrentText("1");
        QTest::mouseClick(Child<QToolButton>(e, "TBReadOSSExports"), Qt::LeftButton);
        Child<QTabWidget>(e, "PCMain")->setCurrentWidget(Child<QTableView>(e, "DGAllCountries"));
        AnswerExcelSaveDialog(Out("countries.xlsx"));
        QTest::mouseClick(Child<QToolButton>(e, "TBExcelFileExport"), Qt::LeftButton);
        countryNumbers = ExpectGridInWorkbook(Child<QTableView>(e, "DGAllCountries"), Out("countries.xlsx"), "0.00");
        Child<QTabWidget>(e, "PCMain")->setCurrentWidget(Child<QTableView>(e, "DGOrderDetails"));
        AnswerExcelSaveDialog(Out("details.xlsx"));
        QTest::mouseClick(Child<QToolButton>(e, "TBExcelFileExport"), Qt::LeftButton);
        detailNumbers = ExpectGridInWorkbook(Child<QTableView>(e, "DGOrderDetails"), Out("details.xlsx"), "0.00");
        e->reject();
    });
    window.Dispatcher->MenuClick(MenuIDs::OSSEvaluation, "Erstellte OSS Auswertungen");
    EXPECT_EQ(countryNumbers, 3);
    EXPECT_EQ(detailNumbers, 5);
}
