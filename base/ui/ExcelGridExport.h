#pragma once
#include "base/ExcelOutput.h"

#include <QString>
#include <QVector>

class IProgress;
class QTableView;

// Excel output of the program's grids.

// A grid's display format of numbers (",0.00", "0.000000") in the notation of the
// workbook file ("#,##0.00", "0.000000"); empty stays empty.
QString XlsxFormatOfGrid(const QString& format);

// The grid's visible columns in their shown order with their titles, widths and
// the number formats the grid shows (NumberFormatRole).
QVector<TExcelColumn> ExcelColumnsOfGrid(const QTableView* grid);

// Writes the grid's rows to an .xlsx workbook the user chooses in a save dialog and
// opens it. outputMode is TExcelOutput::ModeAutomation or ModeFile. Rows counted
// from 1 (title row 1, first data row 2) or from 0. False when nothing was written.
bool ExportGridToExcelAs(int outputMode, const QTableView* grid, bool setColumnWidths, bool allAsText,
                         const QString& padColumn, const QString& numberFormat, const QString& sumColumn,
                         IProgress* progress, int titleRow, int firstDataRow, bool cellFormats,
                         const std::function<TExcelCoverage()>& coverage = {},
                         const std::function<void(int record)>& rowWritten = {});

// A grid of texts: every cell as text, the header as title row.
bool ExportStringGridToExcel(const QTableView* grid, bool setColumnWidths);

// The save dialog of the workbook (objectName "ExcelSaveDialog").
QString ChooseExcelFile(const QString& title, const QString& defaultSuffix, const QString& initialFolder);
