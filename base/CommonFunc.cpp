/*
 * Writes grid models to CSV files and tells the user about written files. ExportGridToCsv turns
 * each cell into text through CellText and guards formula-like cells with CsvCellText. It quotes
 * values with QuoteCsvValue, encodes each line as Windows-1252 with CRLF endings, and writes the
 * whole file through TFileSetWriter. Messages go through the TAskUser handler the caller passes,
 * and OpenDocumentOrDialog calls a caller-given dialog when the system cannot open a path.
 */
#include "base/CommonFunc.h"

#include "base/CodePage.h"
#include "base/Formats.h"
#include "base/FileFunctions.h"
#include "base/FileSetWriter.h"
#include "base/UrlOpener.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("UNCOMMONFUNC", text);
}

// A line break in a header would split the CSV row, so each CRLF, CR or LF becomes one blank.
QString Title(const QString& title)
{
    QString t = title;
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

// Spreadsheets open a CSV cell that starts with "=", "+", "-", "@", a tab or a CR
// as a formula ("=HYPERLINK(...)" from a customer's company name would be live).
// Such a cell is written with a leading apostrophe, so it opens as text; a plain
// number ("-5,25", "+3", "-1.5e-07") is no formula and stays as it is.
QString CsvCellText(const QString& text)
{
    static const QString starts = QStringLiteral("=+-@\t\r");
    if (text.isEmpty() || !starts.contains(text.front()))
        return text;
    // Matches "-5,25", "+3" and "-1.5e-07", but not "-" or "=1+2", which get the apostrophe.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+([.,][0-9]+)*([eE][+-]?[0-9]+)?$"));
    if (number.match(text).hasMatch())
        return text;
    return QLatin1Char('\'') + text;
}

QString CellText(const QAbstractItemModel& model, int row, const TCsvColumn& column)
{
    const QModelIndex index = model.index(row, column.Column);
    const QVariant value = model.data(index, Qt::EditRole);
    int decimals = -1;
    // Only these three header formats set decimals. Any other format, "0.0" included, leaves -1,
    // and the cell is written from its check state or display text.
    if (column.DisplayFormat == QLatin1String("0.00"))
        decimals = 2;
    else if (column.DisplayFormat == QLatin1String("0.000"))
        decimals = 3;
    else if (column.DisplayFormat == QLatin1String("0.000000"))
        decimals = 6;
    if (decimals > 0) {
        const int type = value.typeId();
        if (type == QMetaType::Double || type == QMetaType::Float)
            return FormatFloatDE(value.toDouble(), decimals, false);
        // Models that hand out their numbers as German text.
        bool ok = false;
        // A text value is parsed with StrToFloatDE; when that fails, the code falls through to the
        // check-box and display handling.
        const double number = type == QMetaType::QString ? StrToFloatDE(value.toString(), &ok) : 0.0;
        if (ok)
            return FormatFloatDE(number, decimals, false);
    }
    // A check box column: what its box shows, never an empty cell.
    const QVariant check = model.data(index, Qt::CheckStateRole);
    if (check.isValid())
        return check.toInt() == Qt::Checked ? QStringLiteral("True") : QStringLiteral("False");
    const QVariant display = model.data(index, Qt::DisplayRole);
    // A Bool with no display text would otherwise export as an empty cell, so it becomes True or
    // False like a check box.
    if ((!display.isValid() || display.toString().isEmpty()) && value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return display.toString();
}

}

QString AppendPathDelimiter(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

QByteArray AppendBackslash(const QByteArray& folder)
{
    // Only a backslash is checked, so a folder ending in "/" still gets a backslash appended.
    if (folder.isEmpty() || folder.endsWith('\\'))
        return folder;
    return folder + '\\';
}

QByteArray AppendSlash(const QByteArray& folder)
{
    if (folder.isEmpty() || folder.endsWith('/'))
        return folder;
    return folder + '/';
}

QString AppendSlashW(const QString& folder)
{
    return AppendPathDelimiter(folder);
}

void OpenDocumentOrDialog(const QString& name, const TAskUser& ask, const TOpenFallbackHandler& fallback)
{
    // When the path opens, the user is not asked and the fallback is not called.
    if (OpenLocalPath(name))
        return;
    AskUser(ask, {Tr("Datei anzeigen"),
                  Tr("folgende Datei:\n%1\nkonnte nicht geöffnet werden.\nDeshalb wird ein Dialog geöffnet.").arg(name),
                  TMsgDlgType::Information});
    if (fallback) {
        const QFileInfo fi(name);
        // The fallback gets the containing folder and the bare name separately; for a folder path,
        // the name is its last component.
        fallback(Tr("Dialog statt Explorer"), fi.absolutePath(), fi.fileName());
    }
}

QString TellWrittenFiles(const TAskUser& ask, TUserMessage message, const QString& folder,
                         const TOpenFallbackHandler& fallback)
{
    const QString open = OpenFolderCaption();
    // The open-folder button is offered only when a folder is given, and the answer is returned
    // whichever button was pressed.
    message.Buttons = folder.isEmpty() ? QStringList{Btn::OK} : QStringList{Btn::OK, open};
    const QString answer = AskUser(ask, message);
    if (answer == open && !folder.isEmpty())
        OpenDocumentOrDialog(folder, ask, fallback);
    return answer;
}

QString FolderOfFile(const QString& fileName)
{
    return QDir::toNativeSeparators(QFileInfo(fileName).absolutePath());
}

QString WrittenFileText(const QString& what, const QString& fileName)
{
    // The parts are joined with a bare CR; on Windows, "C:/out/data.csv" with what "Export" gives
    // "Export\rdata.csv\rOrdner: C:\out".
    return what + QLatin1Char('\r') + QFileInfo(fileName).fileName() + QLatin1Char('\r') + QStringLiteral("Ordner: ")
           + FolderOfFile(fileName);
}

bool IsNumericText(const QString& text)
{
    const QString t = text.trimmed();
    for (QChar c : t) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!digit && c != QLatin1Char(',') && c != QLatin1Char('-') && c != QLatin1Char('.'))
            return false;
    }
    // Text longer than seven characters with dots at positions 2 and 5, such as "12.34.5678",
    // looks like a date and is not numeric. Empty text counts as numeric.
    if (t.size() > 7 && t.at(2) == QLatin1Char('.') && t.at(5) == QLatin1Char('.'))
        return false;
    return true;
}

QString QuoteCsvValue(const QString& value, int quoteMode)
{
    // Mode 0 quotes every value, mode 2 only values holding a double quote, and any other mode
    // none. Inner quotes are doubled, so a"b becomes "a""b".
    const bool quote = quoteMode == 0 || (quoteMode == 2 && value.contains(QLatin1Char('"')));
    if (!quote)
        return value;
    QString v = value;
    v.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

QVector<TCsvColumn> CsvColumnsOfModel(const QAbstractItemModel& model, const QVector<int>& hiddenColumns)
{
    QVector<TCsvColumn> columns;
    for (int c = 0; c < model.columnCount(); ++c) {
        if (hiddenColumns.contains(c))
            continue;
        TCsvColumn column;
        // Each kept column remembers its model column number, so CellText reads the right cell
        // even when hidden columns were skipped before it.
        column.Column = c;
        column.Title = model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        column.DisplayFormat = model.headerData(c, Qt::Horizontal, DisplayFormatRole).toString();
        columns << column;
    }
    return columns;
}

int FetchAllModelRows(QAbstractItemModel& model)
{
    // A lazily loading model is fetched completely, so the count covers every row and not just the
    // first batch.
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    return model.rowCount();
}

bool ExportGridToCsv(const QAbstractItemModel& model, const QVector<TCsvColumn>& columns,
                     const QString& fileName, bool preview, const QString& separator, int quoteMode,
                     const TAskUser& ask)
{
    const QString caption = Tr("CSV_Export");
    if (QFileInfo::exists(fileName)) {
        // Declining the overwrite returns false without a further message.
        if (!AskUserYesNo(ask, caption, Tr("Die Datei existiert bereits!\nSoll Sie überschrieben werden?")))
            return false;
    }

    QStringList header;
    for (const TCsvColumn& column : columns)
        header << QuoteCsvValue(CsvCellText(Title(column.Title)), quoteMode);
    QByteArray data = ToWindows1252(header.join(separator)) + "\r\n";

    const int rows = model.rowCount();
    for (int row = 0; row < rows; ++row) {
        // A preview writes the header and at most six rows.
        if (preview && row >= 6)
            break;
        QStringList values;
        for (const TCsvColumn& column : columns)
            values << QuoteCsvValue(CsvCellText(CellText(model, row, column)), quoteMode);
        data += ToWindows1252(values.join(separator)) + "\r\n";
    }

    // The old file is replaced only by a completely written new one.
    TFileSetWriter file;
    QIODevice* out = file.Open(fileName);
    if (!out || out->write(data) != data.size() || !file.Commit()) {
        // The writer's own cause is preferred. Otherwise the device error is turned into a message
        // for this file, with an empty text when no device was opened.
        const QString reason = !file.ErrorCause().isEmpty() ? file.ErrorCause()
                                                            : TFileSetWriter::FileErrorCause(out ? out->errorString() : QString(), fileName);
        file.Discard();
        AskUser(ask, {caption,
                      Tr("Die Datei\n%1\nkonnte nicht geschrieben werden:\n%2").arg(QDir::toNativeSeparators(fileName), reason),
                      TMsgDlgType::Error});
        return false;
    }
    return true;
}
