/*
 * Loads an xlsx archive once, at construction, through libzip and keeps every part's bytes by
 * entry name. It then parses the first worksheet, shared strings, styles and workbook with
 * QDomDocument into maps of cells, column widths and column formats. Style indexes resolve through
 * the cellXfs list to custom numFmt codes, or to a few built-in ones. The accessors only read
 * these maps, and IsValid is true only when the sheet, styles and workbook all parsed.
 */
#pragma once
#include <QByteArray>
#include <QDomDocument>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <zip.h>

// Reads back what a workbook's first sheet holds, straight from its XML parts:
// cells by reference ("A1") with their kind, value and number format, the column
// widths, and the parts of the archive.
struct TXlsxCell {
    QString Kind;    // "s" shared text, "str" formula text, "n" number, "inlineStr", "f" formula
    QString Value;   // text of a text cell, number text of a number cell, formula of a formula cell
    QString Format;  // number format code of the cell's style ("General" when none)
};

class TXlsxTestReader
{
public:
    explicit TXlsxTestReader(const QString& fileName) { Load(fileName); }

    bool IsValid() const { return m_valid; }
    QStringList Parts() const { return m_parts.keys(); }
    QByteArray Part(const QString& name) const { return m_parts.value(name); }
    const QMap<QString, TXlsxCell>& Cells() const { return m_cells; }
    TXlsxCell Cell(const QString& ref) const { return m_cells.value(ref); }
    // Texts of one sheet row (1-based), cell by cell from column A; empty cells give "".
    QStringList RowTexts(int row) const
    {
        QStringList texts;
        // The first pass finds the rightmost column used in the row; -1 leaves the list empty when
        // the row has no cells. Gaps between cells give a default cell with an empty Value.
        int last = -1;
        // The map sorts references as strings, so "A10" comes before "A2". This is why every key
        // is scanned instead of relying on key order.
        for (auto it = m_cells.begin(); it != m_cells.end(); ++it) {
            const auto [col, r] = Split(it.key());
            if (r == row)
                last = qMax(last, col);
        }
        for (int c = 0; c <= last; ++c)
            texts << m_cells.value(Letters(c) + QString::number(row)).Value;
        return texts;
    }
    // Width of a sheet column (0-based); -1 when the sheet gives none.
    double ColumnWidth(int column) const { return m_widths.value(column + 1, -1); }
    // Number format of a sheet column (0-based); empty when none.
    QString ColumnFormat(int column) const { return m_columnFormats.value(column + 1); }
    QString SheetName() const { return m_sheetName; }

    // Converts a 0-based column to bijective base 26. For example 25 gives "Z", 26 gives "A" and
    // then n = 26 / 26 - 1 = 0 gives another "A", so "AA", and 27 gives "AB".
    static QString Letters(int column)
    {
        QString s;
        for (int n = column; n >= 0; n = n / 26 - 1)
            s.prepend(QChar('A' + n % 26));
        return s;
    }

private:
    // The leading letters add up as 1-based digits, minus one. For example "AB12" gives col 1 * 26
    // + 2 - 1 = 27 and row 12.
    static std::pair<int, int> Split(const QString& ref)
    {
        int i = 0;
        int col = 0;
        while (i < ref.size() && ref[i].isLetter())
            col = col * 26 + (ref[i++].unicode() - 'A' + 1);
        return {col - 1, ref.mid(i).toInt()};
    }

    static QString BuiltInFormat(int id)
    {
        static const QMap<int, QString> builtIn = {{0, "General"}, {1, "0"},        {2, "0.00"},
                                                   {3, "#,##0"},   {4, "#,##0.00"}, {14, "m/d/yy"}};
        // Ids not in the table give "builtin <id>", so tests can still compare them.
        return builtIn.value(id, QString("builtin %1").arg(id));
    }

    void Load(const QString& fileName)
    {
        int error = 0;
        zip_t* archive = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &error);
        // An archive that cannot be opened leaves the reader invalid with no parts.
        if (!archive)
            return;
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            zip_stat_index(archive, zip_uint64_t(i), 0, &st);
            // The buffer is sized from the entry's stat. An entry that cannot be opened is kept as
            // zero bytes of that size.
            QByteArray data(qsizetype(st.size), '\0');
            if (zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0)) {
                zip_fread(file, data.data(), st.size);
                zip_fclose(file);
            }
            m_parts.insert(QString::fromUtf8(st.name), data);
        }
        zip_close(archive);

        QDomDocument sheet, strings, styles, book;
        if (!sheet.setContent(m_parts.value("xl/worksheets/sheet1.xml")) || !styles.setContent(m_parts.value("xl/styles.xml"))
            || !book.setContent(m_parts.value("xl/workbook.xml")))
            return;
        // Shared strings are optional. Without them, "s" cells just read as empty text.
        strings.setContent(m_parts.value("xl/sharedStrings.xml"));

        QStringList shared;
        const QDomNodeList si = strings.elementsByTagName("si");
        for (int i = 0; i < si.size(); ++i)
            shared << si.at(i).toElement().text();

        QMap<int, QString> numFmts;
        const QDomNodeList fmts = styles.elementsByTagName("numFmt");
        for (int i = 0; i < fmts.size(); ++i) {
            const QDomElement e = fmts.at(i).toElement();
            numFmts.insert(e.attribute("numFmtId").toInt(), e.attribute("formatCode"));
        }
        QStringList xfFormats;
        // Only the first cellXfs is read, in document order, so a list index equals a cell's "s"
        // attribute.
        const QDomElement cellXfs = styles.elementsByTagName("cellXfs").at(0).toElement();
        for (QDomElement xf = cellXfs.firstChildElement("xf"); !xf.isNull(); xf = xf.nextSiblingElement("xf")) {
            const int id = xf.attribute("numFmtId").toInt();
            // A custom numFmt with the same id takes precedence over a built-in format.
            xfFormats << (numFmts.contains(id) ? numFmts.value(id) : BuiltInFormat(id));
        }
        auto formatOf = [&](const QDomElement& e) {
            const int s = e.attribute("s", "0").toInt();
            // A cell without "s" uses style 0; an index past the list gives an empty Format.
            return s < xfFormats.size() ? xfFormats[s] : QString();
        };

        m_sheetName = book.elementsByTagName("sheet").at(0).toElement().attribute("name");

        const QDomNodeList cols = sheet.elementsByTagName("col");
        for (int i = 0; i < cols.size(); ++i) {
            const QDomElement e = cols.at(i).toElement();
            // Column styles are given by "style", not "s".
            const int s = e.attribute("style", "-1").toInt();
            // A col element covers min to max inclusive, and every column in that range gets the
            // same width and format.
            for (int c = e.attribute("min").toInt(); c <= e.attribute("max").toInt(); ++c) {
                m_widths.insert(c, e.attribute("width").toDouble());
                if (s >= 0 && s < xfFormats.size())
                    m_columnFormats.insert(c, xfFormats[s]);
            }
        }

        const QDomNodeList cells = sheet.elementsByTagName("c");
        for (int i = 0; i < cells.size(); ++i) {
            const QDomElement e = cells.at(i).toElement();
            TXlsxCell cell;
            cell.Format = formatOf(e);
            const QDomElement f = e.firstChildElement("f");
            const QString v = e.firstChildElement("v").text();
            // A missing "t" means number, the SpreadsheetML default.
            const QString t = e.attribute("t", "n");
            // The formula check comes first, so a formula cell's cached value is dropped and Value
            // holds the formula text.
            if (!f.isNull()) {
                cell.Kind = "f";
                cell.Value = f.text();
            } else if (t == "s") {
                cell.Kind = t;
                cell.Value = shared.value(v.toInt());
            } else if (t == "inlineStr") {
                cell.Kind = t;
                cell.Value = e.firstChildElement("is").text();
            } else {
                cell.Kind = t;
                cell.Value = v;
            }
            m_cells.insert(e.attribute("r"), cell);
        }
        // Reached only after the sheet, styles and workbook all parsed.
        m_valid = true;
    }

    bool m_valid = false;
    QMap<QString, QByteArray> m_parts;
    QMap<QString, TXlsxCell> m_cells;
    QMap<int, double> m_widths;
    QMap<int, QString> m_columnFormats;
    QString m_sheetName;
};
