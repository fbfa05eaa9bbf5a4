#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "base/UserMessage.h"

class QAbstractItemModel;
class IProgress;

// Excel output of a data grid: an .xlsx workbook with a title row and one row per
// record of the grid's model, written with libxlsxwriter, saved where the user
// chooses and opened with the desktop's program.

// How the cells of a column are written.
enum class TExcelFieldKind {
    Auto,    // taken from the type of the model's edit values
    Text,    // text cells
    Float,   // number cells in the column's number format
    Currency, // number cells with two decimals and the euro sign, in a float column
    Integer, // number cells in the format "0"
    Date,    // the displayed text, in a column formatted "m/d/yyyy"
    Boolean, // the texts "True" and "False"
};

// One sheet column: a column of the model as the grid shows it.
struct TExcelColumn {
    int Column = 0;     // model column
    QString Title;      // title written to the title row
    QString Field;      // field name (sum and pad columns are found by it); the title when empty
    int Width = -1;     // grid width in pixels; <= 0 keeps the sheet's default width
    TExcelFieldKind Kind = TExcelFieldKind::Auto;
    // The number format the grid shows the column's numbers in ("#,##0.00",
    // "0.000000"); a float column that has one is written in it, with as many
    // decimals as the grid shows, whatever the list's number format says.
    QString NumberFormat;
};

// Chooses the workbook file: dialog title, default suffix and start folder; an
// empty answer means the user cancelled.
using TExcelFileChooser =
    std::function<QString(const QString& title, const QString& defaultSuffix, const QString& initialFolder)>;

// What the written rows of a list of documents hold of the read: the lines that
// name the documents with errors and those left out, and whether none is left out.
struct TExcelCoverage
{
    QStringList Lines;
    bool Complete = true;
};

// The parameters of one export.
class TExcelExportStandards
{
public:
    const QAbstractItemModel* Model = nullptr;
    // The visible columns in the order the grid shows them.
    QVector<TExcelColumn> Columns;
    QString InitialFolder;       // start folder of the save dialog; the Documents folder when empty
    bool SetColumnWidths = true; // sheet columns get the grid width in pixels div 5 characters
    bool AllAsText = false;
    QString PadColumn;    // field whose texts are filled with "0" in front to 5 characters
    QString NumberFormat; // number format of float columns ("0.00" when empty)
    QString SumColumn;    // field that gets a sum formula under the data
    QString SheetName;    // "Tabelle1" when empty
    IProgress* Progress = nullptr;
    int TitleRow = 0;     // counted from 0, or from 1 as the callers of ExportGridToExcel pass it
    int FirstDataRow = 1;
    bool CellFormats = false; // every float and integer cell gets a number format of its own
    TExcelFileChooser ChooseFile;
    // The window that shows the export's messages and asks its question;
    // without one nothing is shown and the first answer is taken.
    TAskUser Ask;
    // For a list of documents of the read: what the written rows hold of the
    // read. The closing message names the documents with errors and those
    // left out, and speaks of success only when none is left out.
    std::function<TExcelCoverage()> Coverage;
    // Called for every record written, in order (a list of documents counts them as it goes).
    std::function<void(int record)> RowWritten;
};

// The sheet's column letters: "A".."Z", then "AA", "AB", ...
QString ColumnLetter(int column);

// A number format written in the German notation ("#.##0,00") in the notation of the
// workbook file ("#,##0.00"); formats in that notation already pass unchanged.
QString XlsxNumberFormat(const QString& format);

// The field kind of a column by the type of the model's edit values.
TExcelFieldKind DetectFieldKind(const QAbstractItemModel& model, int column);
// The field kind a model names for a column (FieldKindRole); Auto when it names none.
TExcelFieldKind DeclaredFieldKind(const QAbstractItemModel& model, int column);
// The name a model gives in FieldKindRole for a column whose values have this type
// ("float", "integer", "date", "boolean", "text"): the kind DetectFieldKind finds.
QString FieldKindNameOfType(int typeId);

// The number format of currency cells: thousands separator, two decimals and the
// euro sign, in the file's notation (a German spreadsheet program shows 1.234,50 €).
extern const char* const XlsxCurrencyFormat;

class TExcelOutput
{
public:
    // 0: Excel by automation, 1: workbook file. Without an Excel to drive, mode 0
    // asks whether the data may go into a workbook file, then writes that.
    static constexpr int ModeAutomation = 0;
    static constexpr int ModeFile = 1;

    explicit TExcelOutput(int mode);
    int Mode() const { return m_mode; }

    // Writes the grid to a workbook the user chooses and opens it. False when there
    // was nothing to export, the user cancelled or the file could not be written
    // (the user is told). In automation mode without an Excel to drive, the user
    // is asked whether to write a file instead.
    bool Export(const TExcelExportStandards& params);

    // Builds the workbook in a file (no dialog, no message). False with a reason
    // when the workbook could not be written.
    static bool WriteWorkbook(const TExcelExportStandards& params, const QString& fileName, QString* error = nullptr);

    // Whether a spreadsheet program can be driven by automation: never on this
    // platform (there is no Excel to drive).
    static bool IsExcelInstalled() { return false; }

    // Title row and first data row counted from 0.
    static void AdjustRowsForXlsx(int& titleRow, int& firstDataRow);

private:
    bool WriteXlsxFile(const TExcelExportStandards& params);

    int m_mode;
};
