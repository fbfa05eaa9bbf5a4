/*
 * Connects the program's table views to the workbook export. Column titles, widths, kinds and
 * number formats are read from the view and its model, and the model is made to fetch all its rows
 * first. The result goes into TExcelExportStandards, which TExcelOutput writes, using the save
 * dialog here to choose the file and AskByPrompt for questions.
 */
#include "base/ui/ExcelGridExport.h"

#include "base/ui/Prompt.h"
#include "base/ui/GridExport.h"

#include <QApplication>
#include <QFileDialog>
#include <QTableView>

namespace {

// The grid's model with every row fetched: the workbook holds the whole grid,
// not only the rows its model has handed out so far.
QAbstractItemModel* GridModelWithAllRows(const QTableView* grid)
{
    // A null grid gives a null model, and nothing is fetched.
    QAbstractItemModel* model = grid ? grid->model() : nullptr;
    if (model)
        FetchAllModelRows(*model);
    return model;
}

}

// ",0.00" becomes "#,##0.00", while "0.000000" and an empty format come back unchanged.
QString XlsxFormatOfGrid(const QString& format)
{
    // A leading comma asks for the thousands separator: ",0.00" shows 1.234,50.
    if (format.startsWith(QLatin1Char(',')))
        return QStringLiteral("#,##") + format.mid(1);
    return format;
}

QVector<TExcelColumn> ExcelColumnsOfGrid(const QTableView* grid)
{
    QVector<TExcelColumn> columns;
    // GridCsvColumns supplies the visible columns in shown order; the width is taken from the
    // view.
    for (const TCsvColumn& shown : GridCsvColumns(grid)) {
        TExcelColumn column;
        column.Column = shown.Column;
        column.Title = shown.Title;
        column.Width = grid->columnWidth(shown.Column);
        // Without a model, Kind and NumberFormat keep the defaults of TExcelColumn.
        if (grid->model()) {
            column.Kind = DeclaredFieldKind(*grid->model(), shown.Column);
            column.NumberFormat = XlsxFormatOfGrid(
                grid->model()->headerData(shown.Column, Qt::Horizontal, NumberFormatRole).toString());
        }
        columns << column;
    }
    return columns;
}

QString ChooseExcelFile(const QString& title, const QString& defaultSuffix, const QString& initialFolder)
{
    QFileDialog dialog(QApplication::activeWindow(), title, initialFolder);
    dialog.setObjectName(QStringLiteral("ExcelSaveDialog"));
    // Qt's own dialog is used instead of the platform's, so it is a real QFileDialog that can be
    // found by the objectName set above.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setNameFilters({QObject::tr("Excel-Arbeitsmappen (*.xlsx)"), QObject::tr("Alle Dateien (*)")});
    // A cancelled dialog, or one with no file, gives an empty name.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

bool ExportGridToExcelAs(int outputMode, const QTableView* grid, bool setColumnWidths, bool allAsText,
                         const QString& padColumn, const QString& numberFormat, const QString& sumColumn,
                         IProgress* progress, int titleRow, int firstDataRow, bool cellFormats,
                         const std::function<TExcelCoverage()>& coverage,
                         const std::function<void(int record)>& rowWritten)
{
    TExcelExportStandards params;
    params.Model = GridModelWithAllRows(grid);
    params.Columns = ExcelColumnsOfGrid(grid);
    params.SetColumnWidths = setColumnWidths;
    params.AllAsText = allAsText;
    params.PadColumn = padColumn;
    params.NumberFormat = numberFormat;
    params.SumColumn = sumColumn;
    params.Progress = progress;
    params.TitleRow = titleRow;
    params.FirstDataRow = firstDataRow;
    params.CellFormats = cellFormats;
    // The output gets its file through the dialog here and asks its questions through prompts.
    params.ChooseFile = &ChooseExcelFile;
    params.Ask = &AskByPrompt;
    params.Coverage = coverage;
    params.RowWritten = rowWritten;
    // outputMode picks how TExcelOutput writes the workbook.
    TExcelOutput output(outputMode);
    return output.Export(params);
}

bool ExportStringGridToExcel(const QTableView* grid, bool setColumnWidths)
{
    TExcelExportStandards params;
    params.Model = GridModelWithAllRows(grid);
    params.Columns = ExcelColumnsOfGrid(grid);
    // Every column is written as text, whatever kind the model declares.
    for (TExcelColumn& column : params.Columns)
        column.Kind = TExcelFieldKind::Text;
    params.SetColumnWidths = setColumnWidths;
    params.AllAsText = true;
    params.ChooseFile = &ChooseExcelFile;
    params.Ask = &AskByPrompt;
    // Always writes a file, with no progress, sum or padding options.
    TExcelOutput output(TExcelOutput::ModeFile);
    return output.Export(params);
}
