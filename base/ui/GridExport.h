#pragma once
#include "base/CommonFunc.h"

#include <QString>
#include <QVector>

class QTableView;

// CSV export of a grid as the user sees it: the visible columns in their shown
// order, every row of the grid's model.

// The visible columns of the view in their shown order, titled as the header
// shows them, with the display formats of the model's header data.
QVector<TCsvColumn> GridCsvColumns(const QTableView* view);

// Writes the grid to the file (see ExportGridToCsv of the model).
bool ExportGridToCsv(const QTableView* view, const QString& fileName, bool preview,
                     const QString& separator, int quoteMode);

// Asks for the file in a save dialog "als CSV-Datei sichern" preset with the default
// name and writes the grid there; the closing message names the file and its
// folder and offers to show the folder. False when the user cancelled or nothing
// was written.
bool SaveGridAsCsv(const QTableView* view, const QString& defaultFileName, bool preview,
                   const QString& separator, int quoteMode);

// The open dialog shown when the desktop cannot open a file.
void ShowOpenFallbackDialog(const QString& title, const QString& folder, const QString& fileName);
