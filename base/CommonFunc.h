#pragma once
#include <QByteArray>
#include <QString>
#include <QVector>
#include <Qt>
#include <functional>

#include "base/UserMessage.h"

class QAbstractItemModel;

// Path delimiters, opening files in the desktop, number tests and the CSV export of
// grids.

// The folder with the platform's path delimiter at its end (added only when
// missing); an empty folder stays empty.
QString AppendPathDelimiter(const QString& folder);
// The same for 8-bit texts with "\" and "/", and for Unicode texts with "/".
QByteArray AppendBackslash(const QByteArray& folder);
QByteArray AppendSlash(const QByteArray& folder);
QString AppendSlashW(const QString& folder);

// The dialog shown when the desktop cannot open a file (title, folder, file name).
using TOpenFallbackHandler = std::function<void(const QString& title, const QString& folder,
                                                const QString& fileName)>;

// Opens the file or folder with the desktop's program. When that fails the user is
// told (through ask) and the fallback dialog, when given, is shown in the file's folder.
void OpenDocumentOrDialog(const QString& name, const TAskUser& ask = {}, const TOpenFallbackHandler& fallback = {});

// The closing message of a run that wrote files: the message with the buttons
// "OK" and "Ordner öffnen" (OpenFolderCaption, in place of the buttons it has);
// the second shows the folder with the desktop's file manager, or the fallback
// dialog when the desktop cannot. Without a folder only "OK" is offered. Returns
// the chosen button. Every export that writes a file ends with it.
QString TellWrittenFiles(const TAskUser& ask, TUserMessage message, const QString& folder,
                         const TOpenFallbackHandler& fallback = {});
// The text of such a message for one file: what was written, the file's name and
// its folder, as "<what>\r<name>\rOrdner: <folder>".
QString WrittenFileText(const QString& what, const QString& fileName);
// The folder of a file, in the platform's notation.
QString FolderOfFile(const QString& fileName);

// The trimmed text holds only digits, ",", "-" and "." and is no date (longer than
// 7 characters with "." at the 3rd and 6th place). An empty text counts as numeric.
bool IsNumericText(const QString& text);

// Quoting of CSV values: mode 0 quotes every value, mode 2 only values holding a
// double quote (inner quotes doubled); other modes do not quote.
QString QuoteCsvValue(const QString& value, int quoteMode);

// Role under which a grid model gives a column's display format ("0.00", ...) as
// horizontal header data.
constexpr int DisplayFormatRole = Qt::UserRole + 100;
// Role under which a grid model gives a column's field kind as horizontal header
// data: "currency", "float", "integer", "date", "boolean" or "text". Models that
// give none leave the kind to the values.
constexpr int FieldKindRole = Qt::UserRole + 101;
// Role under which a grid model gives a cell's typed value where its edit value is
// a text (amounts of memory tables); invalid for a null field.
constexpr int FieldValueRole = Qt::UserRole + 102;
// Role under which a grid model gives the number format it shows a column's
// numbers in (",0.00" with thousands separator, "0.000000"), as horizontal header
// data; the Excel list writes the column in it. Empty where the column has none.
constexpr int NumberFormatRole = Qt::UserRole + 103;

// One visible grid column as the CSV export writes it.
struct TCsvColumn {
    int Column = 0;        // model column
    QString Title;         // column title
    QString DisplayFormat; // "0.00", "0.000" or "0.000000" fix the decimals of float values
};

// Asks a model that hands out its rows in blocks (canFetchMore/fetchMore, as Qt's
// SQL models over SQLite do) for every remaining block, so that a walk up to
// rowCount() meets every row. Returns the number of rows.
int FetchAllModelRows(QAbstractItemModel& model);

// The columns of a model in model order, without the hidden ones; title and display
// format from the horizontal header data.
QVector<TCsvColumn> CsvColumnsOfModel(const QAbstractItemModel& model, const QVector<int>& hiddenColumns = {});

// Writes the columns of every row of the model to a CSV file in Windows-1252, lines
// ending in CR LF, values joined by the separator: a header line of the titles,
// then one line per row (with preview only the first 6 rows). A text a spreadsheet
// would take as a formula (starting with "=", "+", "-", "@", a tab or a CR, and no
// plain number) gets a leading apostrophe. An existing file is
// replaced only when the user agrees, and only once the new file was written
// completely. False when nothing was written (declined, or a write error, which the
// user is told). The question and the error go through ask.
bool ExportGridToCsv(const QAbstractItemModel& model, const QVector<TCsvColumn>& columns,
                     const QString& fileName, bool preview, const QString& separator, int quoteMode,
                     const TAskUser& ask = {});
