#include "base/ExcelOutput.h"

#include "base/CommonFunc.h"
#include "base/FileFunctions.h"
#include "base/FileSetWriter.h"
#include "base/NumericLocale.h"

#include "base/AppEnv.h"
#include "base/Progress.h"
#include "base/UrlOpener.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <xlsxwriter.h>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("UNExcelExport", text);
}

const char* const kDefaultSheetName = "Tabelle1";
const char* const kDateFormat = "m/d/yyyy";
const char* const kDefaultFloatFormat = "0.00";
const char* const kIntegerFormat = "0";
// The fixed format with thousands separator and two decimals of single cells.
const char* const kFixedCellFormat = "#,##0.00";
// The longest text a cell holds.
constexpr int kMaxCellText = 32767;

bool IsNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// The cell's value: the typed value where the model gives one, else its edit value.
QVariant CellValue(const QAbstractItemModel& model, const QModelIndex& index)
{
    const QVariant typed = model.data(index, FieldValueRole);
    return typed.isValid() ? typed : model.data(index, Qt::EditRole);
}

QString FieldOf(const TExcelColumn& column)
{
    return column.Field.isEmpty() ? column.Title : column.Field;
}

bool SameField(const TExcelColumn& column, const QString& field)
{
    return !field.isEmpty() && FieldOf(column).compare(field, Qt::CaseInsensitive) == 0;
}

TExcelFieldKind KindOfType(int typeId)
{
    switch (typeId) {
    case QMetaType::Double:
    case QMetaType::Float:
        return TExcelFieldKind::Float;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TExcelFieldKind::Integer;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return TExcelFieldKind::Date;
    case QMetaType::Bool:
        return TExcelFieldKind::Boolean;
    default:
        return TExcelFieldKind::Text;
    }
}

// The text the grid shows in a cell; the edit value's text when the model shows none.
QString ShownText(const QAbstractItemModel& model, int row, int column)
{
    const QModelIndex index = model.index(row, column);
    const QVariant shown = model.data(index, Qt::DisplayRole);
    if (shown.isValid())
        return shown.toString();
    return model.data(index, Qt::EditRole).toString();
}

QByteArray CellText(const QString& text)
{
    return text.left(kMaxCellText).toUtf8();
}

QString PadWithZeros(const QString& text)
{
    return text.size() < 5 ? QString(5 - text.size(), QLatin1Char('0')) + text : text;
}

// The workbook and its formats; closes (and frees) the workbook on every road.
class TWorkbook
{
public:
    // In constant memory every row goes to the file as it is written, so a large
    // list costs no memory; rows must then come in order.
    TWorkbook(const QString& fileName, bool constantMemory)
        : m_tempFolder(QFile::encodeName(QDir::tempPath()))
    {
        lxw_workbook_options options{};
        options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
        options.tmpdir = m_tempFolder.data();
        m_book = workbook_new_opt(QFile::encodeName(fileName).constData(), &options);
    }
    ~TWorkbook()
    {
        if (m_book)
            workbook_close(m_book);
    }
    lxw_workbook* Book() const { return m_book; }
    lxw_format* Format(const char* numberFormat)
    {
        lxw_format* f = workbook_add_format(m_book);
        if (f)
            format_set_num_format(f, numberFormat);
        return f;
    }
    lxw_error Close()
    {
        lxw_workbook* book = m_book;
        m_book = nullptr;
        return workbook_close(book);
    }

private:
    // The writer prints its numbers with the C library: they need a point
    // whatever the desktop's locale is. Declared first, so it outlives the book.
    TCNumericScope m_numeric;
    QByteArray m_tempFolder;
    lxw_workbook* m_book = nullptr;
};

struct TSheetColumn {
    const TExcelColumn* Column = nullptr;
    TExcelFieldKind Kind = TExcelFieldKind::Text;
    int SheetColumn = 0;
    bool Pad = false; // texts filled with "0" in front
    lxw_format* Own = nullptr; // the column's own number format (float columns)
};

QString WriteFailure(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

bool Decided(const QVariant& v)
{
    return v.isValid() && !(v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

// The kind of every column: the one given, else the one the model declares, else
// the type of the first value that says one. The columns that are still open are
// found together in one pass over the rows, which ends as soon as all are decided.
QVector<TExcelFieldKind> ColumnKinds(const QAbstractItemModel& model, const QVector<TExcelColumn>& columns)
{
    QVector<TExcelFieldKind> kinds;
    QVector<int> open;
    for (const TExcelColumn& column : columns) {
        TExcelFieldKind kind = column.Kind;
        if (kind == TExcelFieldKind::Auto)
            kind = DeclaredFieldKind(model, column.Column);
        if (kind == TExcelFieldKind::Auto)
            open << int(kinds.size());
        kinds << kind;
    }
    const int rows = model.rowCount();
    for (int row = 0; row < rows && !open.isEmpty(); ++row) {
        for (auto it = open.begin(); it != open.end();) {
            const QVariant v = CellValue(model, model.index(row, columns[*it].Column));
            if (Decided(v)) {
                kinds[*it] = KindOfType(v.typeId());
                it = open.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (int i : open)
        kinds[i] = TExcelFieldKind::Text;
    return kinds;
}

} // namespace

QString ColumnLetter(int column)
{
    if (column < 0)
        return QString();
    // Excel's column names go on to three letters from column 702 ("AAA").
    QString letters;
    int n = column;
    while (true) {
        letters.prepend(QChar(QLatin1Char('A').unicode() + n % 26));
        n = n / 26 - 1;
        if (n < 0)
            break;
    }
    return letters;
}

QString XlsxNumberFormat(const QString& format)
{
    const qsizetype lastComma = format.lastIndexOf(QLatin1Char(','));
    const qsizetype lastPoint = format.lastIndexOf(QLatin1Char('.'));
    if (lastComma < 0 || lastComma < lastPoint)
        return format;
    // Without a point, a comma followed by exactly three placeholders is the
    // thousands separator of the file's own notation ("#,##0").
    if (lastPoint < 0) {
        const QString tail = format.mid(lastComma + 1);
        int placeholders = 0;
        while (placeholders < tail.size()
               && (tail[placeholders] == QLatin1Char('0') || tail[placeholders] == QLatin1Char('#')))
            ++placeholders;
        if (placeholders == 3)
            return format;
    }
    // German notation: swap the separators outside quoted texts.
    QString result = format;
    bool quoted = false;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result[i];
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('\\'))
            ++i;
        else if (c == QLatin1Char('.'))
            result[i] = QLatin1Char(',');
        else if (c == QLatin1Char(','))
            result[i] = QLatin1Char('.');
    }
    return result;
}

const char* const XlsxCurrencyFormat = "#,##0.00 \"\u20ac\"";

TExcelFieldKind DeclaredFieldKind(const QAbstractItemModel& model, int column)
{
    const QString kind = model.headerData(column, Qt::Horizontal, FieldKindRole).toString();
    if (kind == QLatin1String("currency"))
        return TExcelFieldKind::Currency;
    if (kind == QLatin1String("float"))
        return TExcelFieldKind::Float;
    if (kind == QLatin1String("integer"))
        return TExcelFieldKind::Integer;
    if (kind == QLatin1String("date"))
        return TExcelFieldKind::Date;
    if (kind == QLatin1String("boolean"))
        return TExcelFieldKind::Boolean;
    if (kind == QLatin1String("text"))
        return TExcelFieldKind::Text;
    return TExcelFieldKind::Auto;
}

QString FieldKindNameOfType(int typeId)
{
    switch (KindOfType(typeId)) {
    case TExcelFieldKind::Float: return QStringLiteral("float");
    case TExcelFieldKind::Integer: return QStringLiteral("integer");
    case TExcelFieldKind::Date: return QStringLiteral("date");
    case TExcelFieldKind::Boolean: return QStringLiteral("boolean");
    default: return QStringLiteral("text");
    }
}

TExcelFieldKind DetectFieldKind(const QAbstractItemModel& model, int column)
{
    // A null value of a typed source still carries its type; the first typed value decides.
    const int rows = model.rowCount();
    for (int row = 0; row < rows; ++row) {
        const QVariant v = CellValue(model, model.index(row, column));
        if (Decided(v))
            return KindOfType(v.typeId());
    }
    return TExcelFieldKind::Text;
}

TExcelOutput::TExcelOutput(int mode)
    : m_mode(mode)
{
}


void TExcelOutput::AdjustRowsForXlsx(int& titleRow, int& firstDataRow)
{
    if (titleRow == 1)
        titleRow = 0;
    if (firstDataRow == 2)
        firstDataRow = 1;
}

bool TExcelOutput::Export(const TExcelExportStandards& params)
{
    if (!params.Model || params.Model->rowCount() == 0) {
        AskUser(params.Ask, {QString(), Tr("Keine Daten zum Export vorhanden!!!"), TMsgDlgType::Custom});
        return false;
    }
    // No spreadsheet program can be driven on this platform. "Ins Excel" asks
    // first whether the data may go into a file instead, as without an Excel;
    // the file is then opened with the desktop's program.
    if (m_mode == ModeAutomation && !IsExcelInstalled()) {
        if (!AskUserYesNo(params.Ask, QString(),
                          Tr("Excel ist NICHT auf Ihrem Rechner installiert.\nMöchten Sie die Daten trotzdem in eine "
                             "Datei ausgeben?")))
            return false;
        m_mode = ModeFile;
    }
    return WriteXlsxFile(params);
}

namespace {

// The cell formats of one workbook; null where the workbook's default serves.
struct TSheetFormats {
    lxw_format* Date = nullptr;
    lxw_format* Float = nullptr;
    lxw_format* Integer = nullptr;
    lxw_format* FixedCell = nullptr;   // single float cells, only with CellFormats
    lxw_format* Currency = nullptr;
    lxw_format* GeneralCell = nullptr; // single whole-number cells, only with CellFormats
};

TSheetFormats AddSheetFormats(TWorkbook& book, const TExcelExportStandards& params)
{
    const QByteArray floatFormatText =
        params.NumberFormat.isEmpty() ? QByteArray(kDefaultFloatFormat) : XlsxNumberFormat(params.NumberFormat).toUtf8();
    TSheetFormats f;
    f.Date = book.Format(kDateFormat);
    f.Float = book.Format(floatFormatText.constData());
    f.Integer = book.Format(kIntegerFormat);
    f.FixedCell = params.CellFormats ? book.Format(kFixedCellFormat) : nullptr;
    f.Currency = book.Format(XlsxCurrencyFormat);
    if (params.CellFormats) {
        f.GeneralCell = workbook_add_format(book.Book());
        if (f.GeneralCell)
            format_set_num_format_index(f.GeneralCell, 0);
    }
    return f;
}

// The title row: every visible column takes the next sheet column, with the
// format of its kind and its width. sumColumn becomes the sheet column of the
// sum (-1 without one).
QVector<TSheetColumn> WriteTitleRow(lxw_worksheet* sheet, TWorkbook& book, const QAbstractItemModel& model,
                                    const TExcelExportStandards& params, const TSheetFormats& formats, int titleRow,
                                    int& sumColumn)
{
    QVector<TSheetColumn> columns;
    sumColumn = -1;
    const QVector<TExcelFieldKind> kinds = ColumnKinds(model, params.Columns);
    for (const TExcelColumn& column : params.Columns) {
        TSheetColumn sc;
        sc.Column = &column;
        sc.SheetColumn = int(columns.size());
        sc.Kind = kinds[sc.SheetColumn];
        sc.Pad = SameField(column, params.PadColumn);
        if (SameField(column, params.SumColumn))
            sumColumn = sc.SheetColumn;

        // A float column the grid shows in a format of its own (an exchange rate
        // with six decimals) keeps it: the list's format would cut the decimals.
        if (sc.Kind == TExcelFieldKind::Float && !column.NumberFormat.isEmpty())
            sc.Own = book.Format(XlsxNumberFormat(column.NumberFormat).toUtf8().constData());
        lxw_format* columnFormat = nullptr;
        switch (sc.Kind) {
        case TExcelFieldKind::Float: columnFormat = sc.Own ? sc.Own : formats.Float; break;
        case TExcelFieldKind::Currency: columnFormat = formats.Float; break;
        case TExcelFieldKind::Date: columnFormat = formats.Date; break;
        case TExcelFieldKind::Integer: columnFormat = formats.Integer; break;
        default: break;
        }
        const bool ownWidth = params.SetColumnWidths && column.Width > 0;
        if (columnFormat || ownWidth) {
            const double width = ownWidth ? double(column.Width / 5) : LXW_DEF_COL_WIDTH;
            worksheet_set_column(sheet, lxw_col_t(sc.SheetColumn), lxw_col_t(sc.SheetColumn), width, columnFormat);
        }
        worksheet_write_string(sheet, lxw_row_t(titleRow), lxw_col_t(sc.SheetColumn),
                               CellText(column.Title).constData(), nullptr);
        columns << sc;
    }
    return columns;
}

// A number or a truth value written as what it is; false when the cell's
// value is none of its column's kind (the cell is then written as text).
// text receives the cell's shown text when wantText (a truth value always).
bool WriteTypedCell(lxw_worksheet* sheet, const QAbstractItemModel& model, const TSheetFormats& formats,
                    const TSheetColumn& sc, int record, lxw_row_t r, const QVariant& value, bool wantText,
                    QString& text)
{
    const lxw_col_t c = lxw_col_t(sc.SheetColumn);
    bool ok = false;
    switch (sc.Kind) {
    case TExcelFieldKind::Float:
    case TExcelFieldKind::Currency: {
        const double d = value.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return false;
        // A currency cell keeps its sign whether or not single cells get formats.
        worksheet_write_number(sheet, r, c, d,
                               sc.Kind == TExcelFieldKind::Currency ? formats.Currency
                               : formats.FixedCell && sc.Own       ? sc.Own
                                                                   : formats.FixedCell);
        if (wantText)
            text = ShownText(model, record, sc.Column->Column);
        return true;
    }
    case TExcelFieldKind::Integer: {
        const qlonglong n = value.toLongLong(&ok);
        if (!ok)
            return false;
        worksheet_write_number(sheet, r, c, double(n), formats.GeneralCell);
        if (wantText)
            text = QString::number(n);
        return true;
    }
    case TExcelFieldKind::Boolean:
        text = value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        worksheet_write_string(sheet, r, c, CellText(text).constData(), nullptr);
        return true;
    default:
        return false;
    }
}

// One cell of a data row; false when the cell stays empty. text receives what
// the cell shows (numbers only when wantText).
bool WriteDataCell(lxw_worksheet* sheet, const QAbstractItemModel& model, const TExcelExportStandards& params,
                   const TSheetFormats& formats, const TSheetColumn& sc, int record, int row, bool wantText,
                   QString& text)
{
    const QModelIndex index = model.index(record, sc.Column->Column);
    const QVariant value = CellValue(model, index);
    const bool null = IsNull(value);
    // An empty cell of a typed column stays empty.
    if (null && sc.Kind != TExcelFieldKind::Text)
        return false;
    const lxw_row_t r = lxw_row_t(row);
    if (!params.AllAsText && !null && WriteTypedCell(sheet, model, formats, sc, record, r, value, wantText, text))
        return true;
    // The text the grid shows; a cell that shows nothing stays empty.
    const QVariant shown = model.data(index, Qt::DisplayRole);
    if (null && !shown.isValid())
        return false;
    text = shown.isValid() ? shown.toString() : model.data(index, Qt::EditRole).toString();
    if (sc.Pad)
        text = PadWithZeros(text);
    if (text.isEmpty())
        return false;
    worksheet_write_string(sheet, r, lxw_col_t(sc.SheetColumn), CellText(text).constData(), nullptr);
    return true;
}

// The sum after one empty row, over all data rows (firstDataRow up to the row before lastRow).
void WriteSumRow(lxw_worksheet* sheet, int sumColumn, int firstDataRow, int lastRow)
{
    const QString letter = ColumnLetter(sumColumn);
    const QString formula = QStringLiteral("=SUM(%1%2:%1%3)").arg(letter).arg(firstDataRow + 1).arg(lastRow);
    worksheet_write_formula(sheet, lxw_row_t(lastRow + 1), lxw_col_t(sumColumn), formula.toUtf8().constData(),
                            nullptr);
}

} // namespace

bool TExcelOutput::WriteWorkbook(const TExcelExportStandards& params, const QString& fileName, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!params.Model)
        return fail(Tr("Keine Daten"));
    const QAbstractItemModel& model = *params.Model;

    int titleRow = params.TitleRow;
    int firstDataRow = params.FirstDataRow;
    AdjustRowsForXlsx(titleRow, firstDataRow);
    const int records = model.rowCount();
    if (titleRow < 0 || firstDataRow < 0 || qint64(firstDataRow) + records + 2 > LXW_ROW_MAX)
        return fail(Tr("Die Daten passen nicht in ein Tabellenblatt."));
    if (params.Columns.size() > LXW_COL_MAX)
        return fail(Tr("Die Daten passen nicht in ein Tabellenblatt."));

    // The title row comes before the data in every list the program writes; a
    // layout with the title below the data keeps the whole sheet in memory.
    TWorkbook book(fileName, titleRow < firstDataRow);
    if (!book.Book())
        return fail(Tr("Die Arbeitsmappe konnte nicht angelegt werden."));

    QByteArray sheetName = params.SheetName.toUtf8();
    if (sheetName.isEmpty() || workbook_validate_sheet_name(book.Book(), sheetName.constData()) != LXW_NO_ERROR)
        sheetName = kDefaultSheetName;
    lxw_worksheet* sheet = workbook_add_worksheet(book.Book(), sheetName.constData());
    if (!sheet)
        return fail(Tr("Die Arbeitsmappe konnte nicht angelegt werden."));

    const TSheetFormats formats = AddSheetFormats(book, params);
    int sumColumn = -1;
    const QVector<TSheetColumn> columns = WriteTitleRow(sheet, book, model, params, formats, titleRow, sumColumn);

    IProgress* progress = params.Progress;
    if (progress)
        progress->SetMax(records);
    const QString progressCaption = Tr("Zeilen exportieren");
    int row = firstDataRow;
    for (int record = 0; record < records; ++record, ++row) {
        // The progress window shows the first text of each row.
        QString progressText;
        for (const TSheetColumn& sc : columns) {
            QString text;
            const bool wantText = progress && progressText.isEmpty();
            if (WriteDataCell(sheet, model, params, formats, sc, record, row, wantText, text) && progressText.isEmpty())
                progressText = text;
        }
        if (params.RowWritten)
            params.RowWritten(record);
        if (progress) {
            progress->SetCaption(progressCaption);
            progress->SetText(progressText);
            progress->SetPosition(record + 1);
            if (progress->Cancelled())
                return fail(Tr("Der Export wurde abgebrochen."));
        }
    }
    if (sumColumn >= 0 && records > 0)
        WriteSumRow(sheet, sumColumn, firstDataRow, row);
    // Every row is written: the progress is complete and leaves the screen to
    // the file dialog and the closing message.
    if (progress)
        progress->Finish();

    const lxw_error closed = book.Close();
    if (closed != LXW_NO_ERROR)
        return fail(WriteFailure(closed));
    return true;
}

bool TExcelOutput::WriteXlsxFile(const TExcelExportStandards& params)
{
    const QString caption = Tr("Excel");
    // The workbook is built aside first; the chosen file is replaced only by a
    // completely written one.
    QTemporaryDir work;
    QString error;
    const QString built = work.isValid() ? work.filePath(QStringLiteral("export.xlsx")) : QString();
    if (built.isEmpty() || !WriteWorkbook(params, built, &error)) {
        if (params.Progress && params.Progress->Cancelled())
            return false;
        if (error.isEmpty())
            error = Tr("Im temporären Ordner kann nicht geschrieben werden.");
        AskUser(params.Ask,
                {caption, Tr("Die Excel-Datei konnte nicht erstellt werden:\n%1").arg(error), TMsgDlgType::Error});
        return false;
    }

    const QString folder =
        params.InitialFolder.isEmpty() ? TAppEnv::DocumentsFolder() : params.InitialFolder;
    QString fileName = params.ChooseFile
        ? params.ChooseFile(Tr("Wo soll die Excel Datei gespeichert werden?"), QStringLiteral("xlsx"), folder)
        : QString();
    if (fileName.isEmpty())
        return false;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".xlsx");

    // A folder typed into the dialog that does not exist yet is made.
    QString folderError;
    if (!MakeFolderOfFile(fileName, &folderError)) {
        AskUser(params.Ask, {caption,
                             Tr("Die Datei\n%1\nkonnte nicht geschrieben werden:\n%2")
                                 .arg(QDir::toNativeSeparators(fileName), folderError),
                             TMsgDlgType::Error});
        return false;
    }
    // The built workbook replaces the chosen file only once it is completely on the disk.
    QString reason;
    if (!CommitFileCopy(built, fileName, nullptr, TFileAccess::Keep, &reason)) {
        AskUser(params.Ask, {caption,
                             Tr("Die Datei\n%1\nkonnte nicht geschrieben werden:\n%2")
                                 .arg(QDir::toNativeSeparators(fileName), reason),
                             TMsgDlgType::Error});
        return false;
    }

    QString text = Tr("Die Daten wurden erfolgreich in die Datei:\n%1\nexportiert!");
    QStringList coverage;
    if (params.Coverage) {
        const TExcelCoverage c = params.Coverage();
        coverage = c.Lines;
        if (!c.Complete)
            text = Tr("Die Daten wurden in die Datei:\n%1\nexportiert.");
    }
    text = text.arg(QDir::toNativeSeparators(fileName));
    if (!coverage.isEmpty())
        text += QStringLiteral("\n\n") + coverage.join(QLatin1Char('\n'));
    // The message names the file with its folder and offers to show the folder.
    TellWrittenFiles(params.Ask, {QString(), text, TMsgDlgType::Custom}, FolderOfFile(fileName));
    OpenLocalPath(fileName);
    return true;
}
