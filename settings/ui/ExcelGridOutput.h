#pragma once
#include "base/ui/ExcelGridExport.h"

// The program's grids to Excel the way the settings choose ("ExcelOutPut":
// Excel or a workbook file).

// Writes the grid's rows to an .xlsx workbook the user chooses in a save dialog and
// opens it; with the setting Excel the user is first asked whether a file will do,
// as there is no Excel to drive. Rows counted from 1 (title row 1, first data
// row 2) or from 0. False when nothing was written.
bool ExportGridToExcel(const QTableView* grid, bool setColumnWidths, bool allAsText, const QString& padColumn,
                       const QString& numberFormat, const QString& sumColumn, IProgress* progress, int titleRow,
                       int firstDataRow, bool cellFormats,
                       const std::function<TExcelCoverage()>& coverage = {},
                       const std::function<void(int record)>& rowWritten = {});
