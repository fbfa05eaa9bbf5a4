/*
 * Exports a table view to Excel, choosing between automation and a file from the global start
 * flags. Every other argument is passed through unchanged.
 */
#include "settings/ui/ExcelGridOutput.h"

#include "settings/Flags.h"
#include "settings/GlobalLocal.h"

bool ExportGridToExcel(const QTableView* grid, bool setColumnWidths, bool allAsText, const QString& padColumn,
                       const QString& numberFormat, const QString& sumColumn, IProgress* progress, int titleRow,
                       int firstDataRow, bool cellFormats, const std::function<TExcelCoverage()>& coverage,
                       const std::function<void(int record)>& rowWritten)
{
    // Automation is chosen only when the global settings and their flags both exist and
    // ExcelOutput is 1. A missing object or any other value writes a file.
    const int mode = GlobalLocal && GlobalLocal->Flags && GlobalLocal->Flags->ExcelOutput == 1
        ? TExcelOutput::ModeAutomation
        : TExcelOutput::ModeFile;
    return ExportGridToExcelAs(mode, grid, setColumnWidths, allAsText, padColumn, numberFormat, sumColumn, progress,
                               titleRow, firstDataRow, cellFormats, coverage, rowWritten);
}
