/*
 * Writes a table view to a CSV file the way the user sees it. GridCsvColumns turns the view's
 * header into the column list. ExportGridToCsv of the view loads the model's remaining rows and
 * hands model and columns to the model-level writer. SaveGridAsCsv puts a save dialog in front of
 * that and reports the written file afterwards. Questions of the writer go through AskByPrompt,
 * and ShowOpenFallbackDialog is handed on for showing a written file when the desktop cannot open
 * it.
 */
#include "base/ui/GridExport.h"

#include "base/ui/Prompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QTableView>

namespace {
// The sort marker some grids put behind the title of their sort column is no part
// of the title.
QString PlainTitle(QString title)
{
    // Each marker is chopped at most once: "Menge" followed by a space and a down triangle gives
    // "Menge", and a title without a marker comes back unchanged.
    for (const QString& marker : {QStringLiteral(" \u25B2"), QStringLiteral(" \u25BC")})
        if (title.endsWith(marker))
            title.chop(marker.size());
    return title;
}
}

QVector<TCsvColumn> GridCsvColumns(const QTableView* view)
{
    QVector<TCsvColumn> columns;
    const QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model)
        return columns;
    const QHeaderView* header = view->horizontalHeader();
    // Walking visual positions gives the order the user dragged the columns into, and logicalIndex
    // maps each one back to the model column. If model column 3 was moved to the front, visual 0
    // yields Column 3 first.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // A logical index of -1, or a column hidden in the view, is skipped, so such columns never
        // reach the file.
        if (logical < 0 || view->isColumnHidden(logical))
            continue;
        TCsvColumn column;
        column.Column = logical;
        column.Title = PlainTitle(model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString());
        // An empty string when the model gives no display format for the column.
        column.DisplayFormat = model->headerData(logical, Qt::Horizontal, DisplayFormatRole).toString();
        columns << column;
    }
    return columns;
}

bool ExportGridToCsv(const QTableView* view, const QString& fileName, bool preview,
                     const QString& separator, int quoteMode)
{
    if (!view || !view->model())
        return false;
    // Every row of the grid, not only those its model has handed out so far.
    if (!preview)
        FetchAllModelRows(*view->model());
    return ExportGridToCsv(*view->model(), GridCsvColumns(view), fileName, preview, separator, quoteMode,
                           &AskByPrompt);
}

bool SaveGridAsCsv(const QTableView* view, const QString& defaultFileName, bool preview,
                   const QString& separator, int quoteMode)
{
    QFileDialog dialog(QApplication::activeWindow(), QObject::tr("als CSV-Datei sichern"));
    dialog.setObjectName(QStringLiteral("SaveGridAsCsvDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The writer asks itself before it replaces a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.setNameFilter(QObject::tr("CSV-Dateien (*.csv)"));
    if (!defaultFileName.isEmpty())
        dialog.selectFile(defaultFileName);
    // Cancelling, or accepting without a file, returns false before anything is written.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString fileName = dialog.selectedFiles().constFirst();
    if (!ExportGridToCsv(view, fileName, preview, separator, quoteMode))
        return false;
    // Reached only after a successful write. The file's folder and ShowOpenFallbackDialog go along
    // for the offer to show the folder.
    TellWrittenFiles(&AskByPrompt,
                     {QObject::tr("als CSV-Datei sichern"),
                      WrittenFileText(QObject::tr("Die CSV-Datei wurde gespeichert:"), fileName),
                      TMsgDlgType::Information},
                     FolderOfFile(fileName), &ShowOpenFallbackDialog);
    return true;
}

void ShowOpenFallbackDialog(const QString& title, const QString& folder, const QString& fileName)
{
    QFileDialog dialog(QApplication::activeWindow(), title, folder);
    dialog.setObjectName(QStringLiteral("OpenFallbackDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.selectFile(fileName);
    // What the user picks is not used further.
    dialog.exec();
}
