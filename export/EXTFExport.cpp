/*
 * Writes the EXTF CSV files of a DATEV export: a booking file for each month, split into further
 * files past the booking limit, and one master-data file of the customers. TEXTFRecordWriter
 * appends the Windows-1252 bytes of a record straight into the shared Buffer, quoting, trimming
 * and cutting each field. The base class's month loop calls BuildFileName, StartFile,
 * AcceptDocument, BookingFault and FinishFile, and WriteBookingLine turns each line into a record.
 * ExportBatch runs everything inside one TFileSetWriter, so the files appear together or not at
 * all. Buffer, LinesInFile, Year and Month, the run's booking-date range, the streamed-file state
 * and the Belegfeld 1 tables are shared across these calls.
 */
#include "export/EXTFExport.h"

#include "erp/issues/ExportCoverage.h"
#include "erp/store/OrderTables.h"
#include "erp/store/StoredDocumentReader.h"
#include "settings/ExportBatch.h"
#include "settings/AbrechZeitraum.h"
#include "base/AppEnv.h"
#include "base/CodePage.h"
#include "base/COMObj.h"
#include "settings/ConstTables.h"
#include "base/FileFunctions.h"
#include "base/FileSetWriter.h"
#include "base/Formats.h"
#include "base/Log.h"
#include "base/Progress.h"
#include "settings/ZipArchives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>

#include <algorithm>
#include <optional>

namespace {

// A currency factor converts a foreign amount into euros. A factor above this bound counts as
// unrealistic: AcceptDocument refuses the document, and ConvertCurrency and BookingFault ignore
// the factor.
constexpr double kUnrealisticFactor = 1000000.0;

// The bytes of an ordinary booking line with room to spare (they are some 400).
constexpr qsizetype kLineRoom = 512;

// A non-empty folder that ends in neither separator gets a "/", so a file name can be appended
// directly; an empty folder stays empty.
QString ExportFolder(const TDATEVWriterSettings& settings)
{
    QString folder = settings.ExportFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder;
}

bool AllOf(QStringView text, bool (*fits)(char16_t))
{
    // True for an empty text, as std::all_of is; callers that need at least one character test for
    // emptiness themselves.
    return std::all_of(text.begin(), text.end(), [fits](QChar c) { return fits(c.unicode()); });
}

bool IsAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// "Konto" and "Gegenkonto": 1 to 9 digits, not only zeros.
bool IsDatevAccount(QStringView text)
{
    // Example: "1200" passes; "000" has only digits but only zeros and fails; an empty text and a
    // text of ten digits fail.
    return !text.isEmpty() && text.size() <= 9 && AllOf(text, IsAsciiDigit)
           && !AllOf(text, [](char16_t c) { return c == u'0'; });
}

// "BU-Schlüssel": 1 to 4 digits.
bool IsTaxKey(const QString& text)
{
    // An empty key fails here, but BookingFault tests for emptiness before calling, so an empty
    // key passes there.
    return !text.isEmpty() && text.size() <= 4 && AllOf(text, IsAsciiDigit);
}

// "WKZ Umsatz": three capital letters.
bool IsCurrencyCode(const QString& text)
{
    // Example: "USD" passes; "usd" and "EURO" fail.
    return text.size() == 3 && AllOf(text, [](char16_t c) { return c >= u'A' && c <= u'Z'; });
}

// "Belegfeld 1": at most 36 of the letters, digits and "$%&*+-/".
bool IsDocumentField1(const QString& text)
{
    static const QString signs = QStringLiteral("$%&*+-/");
    // An empty number passes, since the field may be empty.
    return text.size() <= 36 && AllOf(text, [](char16_t c) {
               return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
                      || signs.contains(QChar(c));
           });
}

// A character from the blank to "~": its Windows-1252 byte is the character itself,
// and the only one of them that trimming drops is the blank.
bool IsPrintableAscii(char16_t c)
{
    return c >= 0x20 && c <= 0x7E;
}

bool AllPrintableAscii(QStringView text)
{
    for (const QChar c : text)
        if (!IsPrintableAscii(c.unicode()))
            return false;
    // True for an empty text. Every text that passes can take the fast paths of the record writer;
    // the others go through trimming and the code page.
    return true;
}

// A printable ASCII character as NormaliseDocumentField spells it: one character
// for one, none of them a blank.
constexpr std::array<char, 128> kDocumentFieldChars = [] {
    // The table starts as the identity and overrides the five characters NormaliseDocumentField
    // turns into "-" and the comma it turns into "/". For printable ASCII, both paths therefore
    // give the same text.
    std::array<char, 128> chars{};
    for (int c = 0; c < 128; ++c)
        chars[c] = char(c);
    for (const char c : {'_', ' ', '.', ';', ':'})
        chars[c] = '-';
    chars[','] = '/';
    return chars;
}();

// Whether a document number fits "Belegfeld 1" once normalised (NormaliseDocumentField,
// trimmed). Printable ASCII is looked at character by character, without the new text.
bool DocumentField1Fits(const QString& text)
{
    // A character outside printable ASCII needs NormaliseDocumentField, which can make the text
    // longer ("ä" becomes "ae"), so the length is only checked on its result.
    if (!AllPrintableAscii(text))
        return IsDocumentField1(TEXTFExport::NormaliseDocumentField(text).trimmed());
    // Printable ASCII keeps its length when normalised, so 37 characters already fail without
    // building the new text.
    if (text.size() > 36)
        return false;
    for (const QChar c : text) {
        // Each character is below 0x7F here, so it indexes the 128-entry table. Example: "RE
        // 2021.5" maps to "RE-2021-5" and passes; "RE#5" fails on "#", which the table leaves as
        // it is.
        const char n = kDocumentFieldChars[c.unicode()];
        if (!((n >= 'A' && n <= 'Z') || (n >= 'a' && n <= 'z') || (n >= '0' && n <= '9')
              || std::strchr("$%&*+-/", n) != nullptr))
            return false;
    }
    return true;
}

bool ContainsDE(const QString& text)
{
    // The text may contain "DE" anywhere, not only at its start.
    return text.contains(QLatin1String("DE"));
}

// The booking text as its field takes it: without double quotes, every line
// break a single blank.
QString BookingTextField(const QString& text)
{
    const auto special = [](QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    // A text without a quote or line break is returned as it stands, without a copy.
    if (std::none_of(text.begin(), text.end(), special))
        return text;
    QString r = text;
    r.remove(QLatin1Char('"'));
    // "\r\n" is replaced before the single characters, so a Windows line break gives one blank and
    // not two.
    r.replace(QLatin1String("\r\n"), QLatin1String(" "))
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    return r;
}

}  // namespace

TEXTFExport::TEXTFExport(const TExportBatch& batch, const TDATEVWriterSettings& settings,
                         const QStringList* pdfFiles)
    : TDATEVCommonCSVExport(batch, settings, pdfFiles)
{
    // The batch name goes into file names and into header field 17, so its line breaks are
    // removed.
    BatchName = batch.NameW + batch.Text;
    BatchName.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
}

TEXTFExport::~TEXTFExport() = default;

// ---- the bytes of the records -----------------------------------------------------------

namespace {

// Room the writer makes at least when the buffer must grow: a record of either
// file fits many times.
constexpr qsizetype kRecordRoom = 64 * 1024;

}  // namespace

TEXTFRecordWriter::TEXTFRecordWriter(QByteArray& buffer) : m_buffer(buffer)
{
    const qsizetype used = m_buffer.size();
    // Makes at least kRecordRoom spare bytes before the first field. Growing to at least twice the
    // capacity means writers used one after another on the same buffer rarely reallocate.
    if (m_buffer.capacity() - used < kRecordRoom)
        m_buffer.reserve(qMax<qsizetype>(2 * m_buffer.capacity(), used + kRecordRoom));
    // The bytes past the used ones are written in place; the size is set back on the way out.
    m_buffer.resize(m_buffer.capacity());
    // From here until the destructor, every write goes through m_pos, up to m_end; the buffer's
    // size stands for its whole capacity, not the bytes written.
    m_pos = m_buffer.data() + used;
    m_end = m_buffer.data() + m_buffer.size();
}

TEXTFRecordWriter::~TEXTFRecordWriter()
{
    // The written length is m_pos minus the start. A writer must therefore be destroyed before its
    // buffer is read, squeezed or given to another writer.
    m_buffer.resize(m_pos - m_buffer.data());
}

void TEXTFRecordWriter::Grow(qsizetype count)
{
    // Doubling, so that a growing file is copied only a few times in all.
    const qsizetype used = m_pos - m_buffer.data();
    // The size is first cut to the bytes in use, so that reserve copies only those, and then set
    // back to the whole new capacity.
    m_buffer.resize(used);
    m_buffer.reserve(qMax<qsizetype>(2 * m_buffer.capacity(), used + count + kRecordRoom));
    m_buffer.resize(m_buffer.capacity());
    // data() may have moved during reserve, so both pointers are rebuilt from the new start.
    m_pos = m_buffer.data() + used;
    m_end = m_buffer.data() + m_buffer.size();
}

void TEXTFRecordWriter::Field(QStringView text, int maximum, bool quoted)
{
    if (AllPrintableAscii(text)) {
        // The usual text: the blank is the only character to trim, none to replace.
        const char16_t* begin = text.utf16();
        const char16_t* end = begin + text.size();
        // Only the blank is trimmed at either end; the cut to maximum comes after trimming.
        // Example: "  AB  " with maximum 1 gives "A".
        while (begin < end && *begin == u' ')
            ++begin;
        while (end > begin && end[-1] == u' ')
            --end;
        if (maximum > 0 && end - begin > maximum)
            end = begin + maximum;
        // Twice the characters covers a text made only of quotes, each of them doubled, and the 2
        // covers the enclosing quotes.
        Room(2 * (end - begin) + 2);
        if (quoted)
            *m_pos++ = '"';
        for (const char16_t* c = begin; c < end; ++c) {
            *m_pos++ = char(*c);
            // An unquoted field writes a quote as it is; only a quoted field doubles it.
            if (*c == u'"' && quoted)
                *m_pos++ = '"';
        }
        if (quoted)
            *m_pos++ = '"';
        return;
    }
    // The slow path: trimmed() drops every character QChar counts as whitespace, a wider set than
    // the blank alone.
    QStringView value = text.trimmed();
    if (maximum > 0) {
        // Control characters are blanks by now, so they go with the blanks at the ends.
        while (!value.isEmpty() && value.front().unicode() <= 32)
            value = value.sliced(1);
        // Without a maximum this second trim is skipped; control characters then stay in the text
        // and become blanks below, at the ends as well.
        while (!value.isEmpty() && value.back().unicode() <= 32)
            value.chop(1);
        // The cut counts characters before quote doubling and before conversion to the code page,
        // so a cut text can still give more bytes than the maximum.
        if (value.size() > maximum)
            value.truncate(maximum);
    }
    if (quoted)
        Char('"');
    // At most two bytes a character: a doubled quote.
    Room(2 * value.size());
    // start marks the first byte of the value, so the fast loop can be undone when a character
    // needs the whole text converted.
    char* const start = m_pos;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u < 32) {
            *m_pos++ = ' ';
        } else if (u == '"' && quoted) {
            // A double quote inside is doubled, so no text can end the field early.
            *m_pos++ = '"';
            *m_pos++ = '"';
        } else if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            // ASCII and Latin-1 letters have the same byte in the code page.
            *m_pos++ = char(u);
        } else {
            // Other characters need the whole text (joined accents, replacements).
            m_pos = start;
            // The value is rebuilt from its first character with the same blank and quote rules.
            // Its converted bytes replace the ones written so far, so nothing is written twice.
            QString rest;
            rest.reserve(value.size());
            for (const QChar d : value) {
                if (d.unicode() < 32)
                    rest.append(QLatin1Char(' '));
                else if (d == QLatin1Char('"') && quoted)
                    rest.append(QLatin1String("\"\""));
                else
                    rest.append(d);
            }
            const QByteArray bytes = ToWindows1252(rest);
            Raw(bytes.constData(), bytes.size());
            // The converted bytes already hold the rest of the value, so the loop ends here.
            break;
        }
    }
    if (quoted)
        Char('"');
}

void TEXTFRecordWriter::DocumentField(QStringView text, int maximum)
{
    if (!AllPrintableAscii(text)) {
        // Outside printable ASCII the number is normalised first (an umlaut becomes two letters)
        // and then written as an ordinary quoted field, with that field's trimming and cut.
        Field(TEXTFExport::NormaliseDocumentField(text.toString()), maximum, true);
        return;
    }
    // Normalised printable ASCII keeps its length and has no blank to trim.
    const qsizetype count = maximum > 0 ? qMin<qsizetype>(text.size(), maximum) : text.size();
    // count is the text's length, cut to maximum when there is one. Example: "RE_2021.05" with
    // maximum 8 writes "RE-2021-" between the quotes.
    Room(2 * count + 2);
    *m_pos++ = '"';
    const char16_t* c = text.utf16();
    for (qsizetype i = 0; i < count; ++i) {
        // The table maps each character as NormaliseDocumentField does; a quote stays a quote and
        // is doubled below.
        const char n = kDocumentFieldChars[c[i]];
        *m_pos++ = n;
        if (n == '"')
            *m_pos++ = '"';
    }
    *m_pos++ = '"';
}

void TEXTFRecordWriter::Digits(quint64 number, int minimumDigits)
{
    // The digits are collected from the lowest up and written in reverse order.
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + number % 10);
        number /= 10;
    } while (number != 0);
    // Leading zeros pad the number to minimumDigits: 7 with 2 gives "07", and 123 with 2 stays
    // "123".
    while (n < minimumDigits)
        digits[n++] = '0';
    Room(n);
    while (n > 0)
        *m_pos++ = digits[--n];
}

void TEXTFRecordWriter::Integer(qint64 number)
{
    if (number < 0)
        Char('-');
    // -(number + 1) + 1 gives the magnitude without overflowing qint64. For the smallest qint64,
    // -(number + 1) is the largest qint64, and the + 1 is done unsigned.
    Digits(number < 0 ? quint64(-(number + 1)) + 1 : quint64(number), 1);
}

void TEXTFRecordWriter::TwoDecimals(qint64 number, int decimals)
{
    const bool negative = number < 0;
    const quint64 magnitude = negative ? quint64(-(number + 1)) + 1 : quint64(number);
    // With decimals 1 the number counts tenths and a "0" is added, so both forms show two places.
    // Example: 190 with 1 gives "19,00"; -1234 with 2 gives "-12,34".
    const quint64 unit = decimals == 1 ? 10 : 100;
    if (negative)
        Char('-');
    Digits(magnitude / unit, 1);
    Char(',');
    Digits(magnitude % unit, decimals == 1 ? 1 : 2);
    if (decimals == 1)
        Char('0');
}

void TEXTFRecordWriter::Amount(double number, int decimals)
{
    // Goes through AmountText, so the rounding is that of FloatToPlainText with the point turned
    // into a comma.
    const QByteArray text = TEXTFExport::AmountText(number, decimals).toLatin1();
    Raw(text.constData(), text.size());
}

void TEXTFRecordWriter::DateDM(const QDate& date)
{
    int day = 0, month = 0;
    date.getDate(nullptr, &month, &day);
    // Day and month with two digits each and no year: 5 March gives "0503".
    Digits(quint64(day) % 100, 2);
    Digits(quint64(month) % 100, 2);
}

void TEXTFRecordWriter::DateDMY(const QDate& date)
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    // Example: 31 July 2021 gives "31072021".
    Digits(quint64(day) % 100, 2);
    Digits(quint64(month) % 100, 2);
    // A year from 0 upwards is padded to four digits; a negative year keeps its sign through
    // QByteArray::number.
    if (year >= 0) {
        Digits(quint64(year), 4);
    } else {
        const QByteArray text = QByteArray::number(year).rightJustified(4, '0');
        Raw(text.constData(), text.size());
    }
}

// ---- texts of the fields -------------------------------------------------------------

QString TEXTFExport::ReplaceControlChars(const QString& text)
{
    // Trims first, so whitespace at the ends goes. Control characters left inside become blanks,
    // and the length does not change.
    QString result = text.trimmed();
    for (QChar& c : result)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    return result;
}

QByteArray TEXTFExport::QuotedFieldText(const QString& text, int maximum)
{
    QByteArray bytes;
    // The temporary writer is destroyed at the end of this statement, which sets the buffer's size
    // to the written bytes before squeeze drops the spare capacity.
    TEXTFRecordWriter(bytes).Field(text, maximum, true);
    bytes.squeeze();
    return bytes;
}

QByteArray TEXTFExport::FieldText(const QString& text, int maximum)
{
    QByteArray bytes;
    TEXTFRecordWriter(bytes).Field(text, maximum, false);
    bytes.squeeze();
    return bytes;
}

QString TEXTFExport::AmountText(double number, int decimals)
{
    QString text = FloatToPlainText(number, decimals);
    // Only the first point becomes a comma; a text without a point is returned as it stands.
    const int point = text.indexOf(QLatin1Char('.'));
    if (point >= 0)
        text[point] = QLatin1Char(',');
    return text;
}

QString TEXTFExport::DateYMD(int year, int month, int day)
{
    // Eight digits padded with zeros: 2021, 3, 5 gives "20210305".
    return QString::asprintf("%4.4d%2.2d%2.2d", year, month, day);
}

QString TEXTFExport::NormaliseDocumentField(const QString& text)
{
    QString r;
    // Eight characters of extra room let a few umlauts become two letters each before the string
    // has to grow.
    r.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        // Example: "Müller_2.1" becomes "Mueller-2-1", and "A,B" becomes "A/B".
        case u'_': case u' ': case u'.': case u';': case u':': r.append(QLatin1Char('-')); break;
        case u',': r.append(QLatin1Char('/')); break;
        case u'ä': r.append(QLatin1String("ae")); break;
        case u'ö': r.append(QLatin1String("oe")); break;
        case u'ü': r.append(QLatin1String("ue")); break;
        case u'Ä': r.append(QLatin1String("Ae")); break;
        case u'Ö': r.append(QLatin1String("Oe")); break;
        case u'Ü': r.append(QLatin1String("Ue")); break;
        case u'ß': r.append(QLatin1String("ss")); break;
        default: r.append(c);
        }
    }
    return r;
}

QString TEXTFExport::CleanAddressText(const QString& text)
{
    // Removes line feeds, carets and double quotes; a carriage return stays. A text without any of
    // them is returned without a copy.
    if (std::none_of(text.begin(), text.end(),
                     [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('^') || c == QLatin1Char('"'); }))
        return text;
    QString r = text;
    r.remove(QLatin1Char('\n')).remove(QLatin1Char('^')).remove(QLatin1Char('"'));
    return r;
}

// ---- header record and column names -----------------------------------------------

QByteArray TEXTFExport::WriteHeaderRecord(int kind, int year, int month, bool append)
{
    const TDATEVEXTF& extf = Settings.Extf;
    const TDATEVVorlauf& forerun = Settings.Forerun;
    const bool bookings = kind == 0;
    // Indexed by FormatKind, clamped to 0..2, for field 5 of a booking file; the master-data file
    // always writes 5 there.
    const int formatVersion[] = {7, 9, 12};
    // Example: start month 7 and a file for March 2021 give fiscal year 2020, and field 13 becomes
    // "20200701".
    const int fiscalYear = month < extf.StartmonthOfYear ? year - 1 : year;
    const QDate first(year, month, 1);
    // Without booking dates, the range is the whole month of the file.
    QString from = DateYMD(year, month, 1);
    QString to = DateYMD(year, month, first.daysInMonth());
    // Only a booking file narrows the range, and only when both dates were noted in the run.
    if (bookings && FirstBookingDate.isValid() && LastBookingDate.isValid()) {
        // The range lies within the fiscal year of the file: an earlier booking of the
        // run (another fiscal year) does not widen it.
        if (FirstBookingDate >= QDate(fiscalYear, qBound(1, extf.StartmonthOfYear, 12), 1))
            from = DateYMD(FirstBookingDate.year(), FirstBookingDate.month(), FirstBookingDate.day());
        // The end of the range is always the last booking date noted, even when it lies before the
        // end of the file's month.
        to = DateYMD(LastBookingDate.year(), LastBookingDate.month(), LastBookingDate.day());
    }

    QByteArray h;
    // The writer is held in an optional so it can be destroyed (w.reset) before squeeze; its
    // destructor sets the buffer's size.
    std::optional<TEXTFRecordWriter> w(std::in_place, h);
    const auto quoted = [&w](const QString& text, int maximum = 0) {
        w->Field(text, maximum, true);
        w->Separator();
    };
    const auto plain = [&w](const QString& text, int maximum = 0) {
        w->Field(text, maximum, false);
        w->Separator();
    };
    // Fields 1 to 31 in order; each lambda writes one field and then its separator.
    quoted(QStringLiteral("EXTF"));                                               // 1
    plain(FormatKind == 0 ? QStringLiteral("510") : QStringLiteral("700"));       // 2
    plain(bookings ? QStringLiteral("21") : QStringLiteral("16"));                // 3
    quoted(bookings ? QStringLiteral("Buchungsstapel") : QStringLiteral("Debitoren/Kreditoren")); // 4
    plain(QString::number(bookings ? formatVersion[qBound(0, FormatKind, 2)] : 5));   // 5
    plain(FormatTimestamp(1));                                                    // 6
    plain(QString());                                                             // 7
    quoted(extf.OriginMark, 2);                                                   // 8
    quoted(extf.ExportUser, 25);                                                  // 9
    quoted(QString());                                                            // 10
    // Numbers are written as plain fields cut to their width, so a longer number keeps only its
    // leading digits.
    plain(QString::number(forerun.consultant_no), 7);                             // 11
    plain(QString::number(forerun.client_no), 5);                                 // 12
    plain(DateYMD(fiscalYear, extf.StartmonthOfYear, 1));                         // 13
    plain(QString::number(4 + forerun.VersionAttribute));                         // 14
    plain(from);                                                                  // 15
    plain(to);                                                                    // 16
    // Example: batch name "VK" and March 2021 give "VK 2021/03", cut to 30 characters.
    quoted(bookings ? BatchName + QLatin1Char(' ') + QString::asprintf("%4.4d/%2.2d", year, month)
                    : QStringLiteral("Deb-Kred-Stammdaten"),
           30);                                                                       // 17
    plain(extf.DictationCode, 2);                                                 // 18
    plain(QStringLiteral("1"));                                                   // 19
    plain(QStringLiteral("0"));                                                   // 20
    plain(QStringLiteral("0"));                                                   // 21
    quoted(bookings ? QStringLiteral("EUR") : QString());                         // 22
    plain(QString());                                                             // 23
    quoted(QString());                                                            // 24
    plain(QString());                                                             // 25
    plain(QString());                                                             // 26
    quoted(QString());                                                            // 27
    plain(QString());                                                             // 28
    plain(QString());                                                             // 29
    quoted(QString());                                                            // 30
    w->Field(QString(), 16, true);                                                    // 31, no ";"
    w.reset();
    h.squeeze();
    // With append, the record and a line break go into Buffer after what it already holds, as for
    // the master-data file. A booking file's header is built apart and written in front of its
    // lines when the file is saved.
    if (append) {
        Buffer.append(h);
        Buffer.append("\r\n");
    }
    return h;
}

QByteArray TEXTFExport::ColumnHeaderLine(int formatKind)
{
    // Columns 1 to 20. The names differ by format: format 12 adds the origin and billing columns,
    // formats 9 and 12 add four columns after the performance date, and a few names are spelt
    // differently.
    QStringList names = {QStringLiteral("Umsatz (ohne Soll/Haben-Kz)"), QStringLiteral("Soll/Haben-Kennzeichen"),
                         QStringLiteral("WKZ Umsatz"), QStringLiteral("Kurs"), QStringLiteral("Basis-Umsatz"),
                         QStringLiteral("WKZ Basis-Umsatz"), QStringLiteral("Konto"),
                         QStringLiteral("Gegenkonto (ohne BU-Schlüssel)"), QStringLiteral("BU-Schlüssel"),
                         QStringLiteral("Belegdatum"), QStringLiteral("Belegfeld 1"), QStringLiteral("Belegfeld 2"),
                         QStringLiteral("Skonto"), QStringLiteral("Buchungstext"), QStringLiteral("Postensperre"),
                         QStringLiteral("Diverse Adressnummer"), QStringLiteral("Geschäftspartnerbank"),
                         QStringLiteral("Sachverhalt"), QStringLiteral("Zinssperre"), QStringLiteral("Beleglink")};
    // Columns 21 to 36: eight pairs of document information.
    for (int n = 1; n <= 8; ++n)
        names << QStringLiteral("Beleginfo - Art %1").arg(n) << QStringLiteral("Beleginfo - Inhalt %1").arg(n);
    names << QStringLiteral("KOST1 - Kostenstelle") << QStringLiteral("KOST2 - Kostenstelle")
          << QStringLiteral("Kost-Menge");
    // Columns 40 and 41: format 12 names them after the destination.
    if (formatKind == 2)
        names << QStringLiteral("EU-Land und UStID (Bestimmung)") << QStringLiteral("EU-Steuersatz (Bestimmung)");
    else
        names << QStringLiteral("EU-Land u. UStID") << QStringLiteral("EU-Steuersatz");
    names << QStringLiteral("Abw. Versteuerungsart") << QStringLiteral("Sachverhalt L+L")
          << QStringLiteral("Funktionsergänzung L+L") << QStringLiteral("BU 49 Hauptfunktionstyp")
          << QStringLiteral("BU 49 Hauptfunktionsnummer") << QStringLiteral("BU 49 Funktionsergänzung");
    // Columns 48 to 87: twenty pairs of additional information. The booking record fills only the
    // first pair, with the country.
    for (int n = 1; n <= 20; ++n)
        names << QStringLiteral("Zusatzinformation - Art %1").arg(n)
              << QStringLiteral("Zusatzinformation- Inhalt %1").arg(n);
    names << QStringLiteral("Stück") << QStringLiteral("Gewicht") << QStringLiteral("Zahlweise")
          << QStringLiteral("Forderungsart") << QStringLiteral("Veranlagungsjahr")
          << QStringLiteral("Zugeordnete Fälligkeit") << QStringLiteral("Skontotyp") << QStringLiteral("Auftragsnummer")
          << QStringLiteral("Buchungstyp") << QStringLiteral("Ust-Schlüssel (Anzahlungen)")
          << QStringLiteral("EU-Land (Anzahlungen)") << QStringLiteral("Sachverhalt L+L (Anzahlungen)")
          << QStringLiteral("EU-Steuersatz (Anzahlungen)") << QStringLiteral("Erlöskonto (Anzahlungen)")
          << QStringLiteral("Herkunft-Kz");
    // Format 9 alone spells three of these names differently; formats 7 and 12 share the other
    // spelling.
    const bool nine = formatKind == 1;
    names << (nine ? QStringLiteral("Buchungs GUID") : QStringLiteral("Leerfeld")) << QStringLiteral("KOST-Datum")
          << (nine ? QStringLiteral("SEPA-Mandatsreferenz") : QStringLiteral("Mandatsreferenz"))
          << QStringLiteral("Skontosperre") << QStringLiteral("Gesellschaftername")
          << QStringLiteral("Beteiligtennummer") << QStringLiteral("Identifikationsnummer")
          << QStringLiteral("Zeichnernummer") << QStringLiteral("Postensperre bis")
          << QStringLiteral("Bezeichnung SoBil-Sachverhalt") << QStringLiteral("Kennzeichen SoBil-Buchung")
          << QStringLiteral("Festschreibung") << QStringLiteral("Leistungsdatum")
          << (nine ? QStringLiteral("Datum Zuord. Steuerperiode") : QStringLiteral("Datum Zuord.Steuerperiode"));
    // Formats 9 and 12 add columns 117 to 120, and format 12 adds 121 to 124.
    if (formatKind >= 1)
        names << QStringLiteral("Fälligkeit") << QStringLiteral("Generalumkehr (GU)") << QStringLiteral("Steuersatz")
              << QStringLiteral("Land");
    if (formatKind == 2)
        names << QStringLiteral("Abrechnungsreferenz") << QStringLiteral("BVV-Postion")
              << QStringLiteral("EU-Land und UStID (Ursprung)") << QStringLiteral("EU-Steuersatz (Ursprung)");
    QByteArray line;
    {
        // Every name, the last one included, is followed by ";", as the booking record ends with a
        // separator after its last field.
        TEXTFRecordWriter w(line);
        for (const QString& name : names) {
            w.Field(name, 0, false);
            w.Separator();
        }
        w.LineEnd();
    }
    line.squeeze();
    return line;
}

void TEXTFExport::WriteColumnHeader(int, int)
{
    // The three lines are built once, on the first call, and kept for the process. The year and
    // month are not used, because the names do not depend on them.
    static const QByteArray lines[3] = {ColumnHeaderLine(0), ColumnHeaderLine(1), ColumnHeaderLine(2)};
    // Resizing to 0 keeps the room StartFile reserved. The column line is the first line of the
    // buffer; the header record goes in front of it only when the file is saved.
    Buffer.resize(0);
    Buffer.append(lines[qBound(0, FormatKind, 2)]);
}

// ---- files ---------------------------------------------------------------------------

void TEXTFExport::BeginExport()
{
    // Cleared here only, not for each file: the dates cover every line of the run so far, which is
    // why the header clips the first date to the file's fiscal year.
    FirstBookingDate = QDate();
    LastBookingDate = QDate();
}

bool TEXTFExport::BuildFileName(int kind, int year, int month, int fileNumber, QString& error, QString& fileName)
{
    // A new file starts with no lines. It also sets the year and month that its header and the
    // fiscal-year check of BookingFault use.
    LinesInFile = 0;
    Year = year;
    Month = month;
    const QString folder = ExportFolder(Settings);
    // The StoTax edition names files by timestamp and number, without the batch name. It removes
    // an existing file of that name rather than looking for another name.
    if (Settings.Edition.StoTax) {
        fileName = kind == 0 ? folder + QStringLiteral("EXTF_Buchungsstapel_") + FormatTimestamp(2) + QLatin1Char('_')
                                   + QString::asprintf("%5.5d", fileNumber) + QStringLiteral(".csv")
                             : folder + QStringLiteral("EXTF_DebKred_Stamm_") + FormatTimestamp(2) + QStringLiteral(".csv");
        // Within a run the file set replaces the old file only when every file was written.
        if (!m_fileSet && QFile::exists(fileName)) {
            QFile::remove(fileName);
            WriteLog(QStringLiteral("Stotax Export Datei existiert und wurde gelöscht:") + fileName);
        }
        FileName = fileName;
        return true;
    }
    // Example: batch "VK", March 2021 and a second file give folder +
    // "EXTF_Buchungsstapel_VK_202103_" + timestamp + "_D2_1.csv".
    QString stem = folder + (kind == 0 ? QStringLiteral("EXTF_Buchungsstapel_") : QStringLiteral("EXTF_Stamm_"))
                   + BatchName + QLatin1Char('_') + QString::asprintf("%4.4d%2.2d", year, month) + QLatin1Char('_')
                   + FormatTimestamp(0);
    if (fileNumber > 1)
        stem += QStringLiteral("_D") + QString::number(fileNumber);
    // Up to 20 suffixes are tried. A name is taken when the file exists or when another member of
    // the run's file set already uses it, since members reach the folder only at the commit.
    for (int i = 1; i <= 20; ++i) {
        const QString candidate = stem + QLatin1Char('_') + QString::number(i) + QStringLiteral(".csv");
        const bool taken = m_fileSet && m_fileSet->FileNames().contains(QFileInfo(candidate).absoluteFilePath());
        if (!QFile::exists(candidate) && !taken) {
            FileName = candidate;
            fileName = candidate;
            return true;
        }
    }
    // After twenty taken names the file is refused, and FileName is emptied so nothing is written
    // under an old name.
    FileName.clear();
    fileName.clear();
    error = QStringLiteral("Der Stapel konnte nicht erstellt werden. Es sind schon mehr als 20 Dateien vorhanden.");
    return false;
}

void TEXTFExport::StartFile(const QString& fileName, int monthIndex, int kind)
{
    // A file of a run goes out in pieces: its member of the run's file set is
    // rewritten at the start when the header record is known.
    m_stream = RStreamedFile();
    // Streaming needs the run's file set, no failed file, a booking file, a name and a positive
    // LinesPerWrite. LinesPerWrite is compared with the buffer's size in bytes.
    m_stream.Active = m_fileSet && !m_fileFailed && kind == 0 && !fileName.isEmpty() && LinesPerWrite > 0;
    m_stream.FileName = fileName;
    // Room for a full file (or piece) at once, so the buffer is never moved while it grows:
    // the system only hands out the pages the lines fill, so a small file takes
    // no more memory for it.
    const qsizetype room = m_stream.Active ? LinesPerWrite + kLineRoom
                                           : qsizetype(Settings.Test ? BookingsPerTestFile : BookingsPerFile) * kLineRoom;
    // Without streaming, the room is 94000 lines times 512 bytes, some 48 MB, or 150 times 512
    // with "-TEST". A buffer that already has the room keeps it, so later files of the run reuse
    // it.
    if (Buffer.capacity() < room) {
        Buffer = QByteArray();
        Buffer.reserve(room);
    }
    // The column line goes first into the emptied buffer, and the booking lines follow it.
    WriteColumnHeader(MonthIndexYear(monthIndex), MonthIndexMonth(monthIndex));
}

QIODevice* TEXTFExport::OpenOutput(const QString& fileName, std::unique_ptr<TFileSetWriter>& own)
{
    if (Settings.DebugFull)
        WriteLog(fileName);
    // Inside a run, the run's file set opens the member; own stays empty, and the set commits at
    // the end of the run.
    if (m_fileSet)
        return m_fileSet->Open(fileName);
    // A file of its own: written aside, checked and put in place by CloseOutput;
    // the export folder of a new user is made on the way.
    m_folderError.clear();
    // Outside a run, own holds the writer; the caller commits it through CloseOutput or discards
    // it.
    own = std::make_unique<TFileSetWriter>();
    QIODevice* device = own->Open(fileName);
    // The cause is kept for OutputFailure, which uses it when nothing could be opened outside a
    // run.
    if (!device)
        m_folderError = own->ErrorCause();
    return device;
}

bool TEXTFExport::CloseOutput(std::unique_ptr<TFileSetWriter>& own)
{
    // True when there is no own writer, because the run's file set commits later; otherwise the
    // result of the writer's own commit.
    return !own || own->Commit();
}

QString TEXTFExport::OutputFailure(const QIODevice* file, const std::unique_ptr<TFileSetWriter>& own) const
{
    // The most specific cause wins: the file set's cause over the own writer's or the device's,
    // and the folder error when nothing was opened outside a run.
    QString reason = own && !own->ErrorCause().isEmpty() ? own->ErrorCause() : file ? file->errorString() : QString();
    if (m_fileSet && !m_fileSet->ErrorCause().isEmpty())
        reason = m_fileSet->ErrorCause();
    if (!m_fileSet && !file && !m_folderError.isEmpty())
        reason = m_folderError;
    return reason;
}

void TEXTFExport::FileFailed(const QString& fileName, const QString& systemText)
{
    // The flag stops every later save of the run and makes ExportBatch discard the file set.
    m_fileFailed = true;
    const QString error = QStringLiteral("Die Datei\r%1\rkonnte nicht gespeichert werden: %2")
                              .arg(QDir::toNativeSeparators(fileName), TFileSetWriter::FileErrorCause(systemText, fileName));
    // "\r" separates the lines of the message shown to the user; the log line takes blanks
    // instead.
    WriteLog(QStringLiteral("DATEV-Export: ") + QString(error).replace(QLatin1Char('\r'), QLatin1Char(' ')));
    AddError(error);
}

bool TEXTFExport::SaveBuffer(const QString& fileName, const QByteArray& header)
{
    // After a failed file the run's files are dropped: the rest is not written (nor reported again).
    if (m_fileSet && m_fileFailed)
        return false;
    std::unique_ptr<TFileSetWriter> own;
    QIODevice* file = OpenOutput(fileName, own);
    // The header record first, then the buffer with the column line and the lines; the writes stop
    // at the first short one.
    const bool ok = file && file->write(header) == header.size() && file->write(Buffer) == Buffer.size()
                    && CloseOutput(own);
    if (!ok) {
        const QString reason = OutputFailure(file, own);
        // The own writer is discarded so no partial file takes the name; inside a run, the file
        // set is dropped as a whole by ExportBatch.
        if (own)
            own->Discard();
        FileFailed(fileName, reason);
    }
    return ok;
}

void TEXTFExport::WriteLinesSoFar()
{
    // After a failed file the run's files are dropped: the lines go nowhere.
    if (m_fileFailed || m_stream.Failed) {
        // After a failure the lines are dropped, but the buffer is still emptied so it does not
        // grow.
        Buffer.resize(0);
        return;
    }
    if (!m_stream.Device) {
        // The first piece opens the file under a header built from the dates so far. Its size is
        // kept so that FinishStreamedFile can write the final header, whose range is known only at
        // the end, in the same place.
        QByteArray header = WriteHeaderRecord(0, Year, Month, false);
        header.append("\r\n");
        std::unique_ptr<TFileSetWriter> own;
        m_stream.Device = OpenOutput(m_stream.FileName, own);
        m_stream.HeaderSize = header.size();
        // A failure is only noted here; FinishFile reports it through FinishStreamedFile.
        m_stream.Failed = !m_stream.Device || m_stream.Device->write(header) != header.size();
    }
    if (!m_stream.Failed)
        m_stream.Failed = m_stream.Device->write(Buffer) != Buffer.size();
    // The buffer is emptied after each piece, failed or not, so the memory of a streamed file
    // stays at about one piece.
    Buffer.resize(0);
}

bool TEXTFExport::FinishStreamedFile(const QString& fileName, const QByteArray& header)
{
    if (m_fileFailed)
        return false;
    QIODevice* file = m_stream.Device;
    // The rest of the lines follow the pieces, then the file set rewrites the first HeaderSize
    // bytes with the final header. When the open failed, Failed is set and file is not used.
    const bool ok = !m_stream.Failed && file->write(Buffer) == Buffer.size()
                    && m_fileSet->ReplaceStart(m_stream.FileName, m_stream.HeaderSize, header);
    if (!ok) {
        QString reason = file ? file->errorString() : QString();
        if (!m_fileSet->ErrorCause().isEmpty())
            reason = m_fileSet->ErrorCause();
        FileFailed(fileName, reason);
    }
    return ok;
}

bool TEXTFExport::FinishFile(int kind, const QString& fileName, QStringList& writtenNames, int fileKind, bool last)
{
    bool ok = true;
    // A file without lines, or without a name, is neither saved nor listed, and the result stays
    // true.
    if (LinesInFile > 0 && !fileName.isEmpty()) {
        QByteArray header;
        // Only a booking file gets a header record here; other kinds are saved without one in
        // front of the buffer.
        if (kind == 0) {
            header = WriteHeaderRecord(0, Year, Month, false);
            header.append("\r\n");
        }
        // Lines already out (or a file that could not take them) are finished in the
        // file they went to.
        const bool streamed = m_stream.Active && (m_stream.Device || m_stream.Failed);
        // A file that already sent pieces, or whose open failed, is finished in the streamed file;
        // any other file is saved from the buffer at once.
        ok = streamed ? FinishStreamedFile(fileName, header) : SaveBuffer(fileName, header);
        if (ok) {
            // The file is listed with the run's first booking date.
            Files.AddFile(fileName, fileKind, FirstBookingDate);
            writtenNames << fileName;
        }
    }
    // The buffer keeps its room for the next file of the run (the run lets it go
    // at its end), so that each file does not grow it from nothing again.
    Buffer.resize(0);
    m_stream = RStreamedFile();
    return ok;
}

// ---- the booking line ------------------------------------------------------------------

double TEXTFExport::Factor(const QString& currency, const QDate& date)
{
    // Cached by currency and month, for example "USD|" followed by the month index, so
    // CurrencyFactor runs once for each currency and month however many lines there are.
    const QString key = currency + QLatin1Char('|') + QString::number(MonthIndex(date));
    auto it = m_factors.constFind(key);
    if (it != m_factors.constEnd())
        return it.value();
    // Without a CurrencyFactor the factor is 0, which means no rate; that 0 is cached as well.
    const double factor = CurrencyFactor ? CurrencyFactor(currency, date) : 0.0;
    m_factors.insert(key, factor);
    return factor;
}

bool TEXTFExport::AcceptDocument(const QString&, const QString& currency, const QDate& documentDate,
                                 bool baseCurrencyFromERP, QString& fault)
{
    // Outside the ERP edition, and for euros or an empty currency, there is nothing to convert.
    if (!Settings.Edition.ERPEdition || currency.isEmpty() || currency == QLatin1String("EUR"))
        return true;
    // The currency goes into "WKZ Umsatz", which takes a three-letter code only.
    if (!IsCurrencyCode(currency)) {
        fault = QStringLiteral("Währung \"%1\" ist kein dreistelliger Währungscode").arg(currency);
        return false;
    }
    // A base currency from the ERP brings its own rate, so the factor is not looked up.
    if (baseCurrencyFromERP)
        return true;
    const double factor = Factor(currency, documentDate);
    // In euros only, the amounts need a rate: the foreign amount must never go out as euros.
    if (factor == 0.0 && Settings.Extf.BookOnlyEUR) {
        fault = QStringLiteral("kein Wechselkurs für %1 (Buchung nur in EUR)").arg(currency);
        return false;
    }
    // A factor of 0 without BookOnlyEUR passes: the lines then go out in their own currency
    // without a rate.
    if (factor <= kUnrealisticFactor)
        return true;
    // A line without a usable rate would reach the accounts in the wrong currency.
    fault = QStringLiteral("unrealistischer Wechselkurs für %1").arg(currency);
    return false;
}

QDate TEXTFExport::FiscalYearStart() const
{
    // Clamped to 1..12 so that any setting gives a valid date. Example: start month 7 gives 1 July
    // 2020 for a file of March 2021 and 1 July 2021 for one of September 2021.
    const int startMonth = qBound(1, Settings.Extf.StartmonthOfYear, 12);
    return QDate(Month < startMonth ? Year - 1 : Year, startMonth, 1);
}

QString TEXTFExport::BookingFault(const TBookingValues& v)
{
    const TDATEVEXTF& extf = Settings.Extf;
    // Account and ledger are checked trimmed, as the record writer trims them.
    const QStringView account = QStringView(v.Account).trimmed();
    const QStringView ledger = QStringView(v.Ledger).trimmed();
    if (ledger.isEmpty())
        return QStringLiteral("Position ohne Erlöskonto");
    if (!IsDatevAccount(account) || !IsDatevAccount(ledger))
        return QStringLiteral("Konto oder Gegenkonto ist keine Kontonummer von 1 bis 9 Ziffern");
    // "-1" is a position without a key; the key of a foreign rate (10) fits anyway.
    if (v.TaxKey != QLatin1String("-1") && !v.TaxKey.isEmpty() && !IsTaxKey(v.TaxKey))
        return QStringLiteral("BU-Schlüssel ist keine Zahl von 1 bis 4 Ziffern");
    // The date goes out as day and month: DATEV takes the year from the file's header,
    // whose range lies within one fiscal year.
    const int startMonth = extf.StartmonthOfYear;
    // The fiscal year is cached by the file's year and month and the start month, and rebuilt only
    // when one of them changes, since every line asks for it.
    if (m_fiscalYear.Year != Year || m_fiscalYear.Month != Month || m_fiscalYear.StartMonth != startMonth) {
        const QDate start = FiscalYearStart();
        // The last day is the day before the next start: a start of 1 July 2020 gives 30 June
        // 2021.
        m_fiscalYear = {Year, Month, startMonth, start, start.addYears(1).addDays(-1)};
    }
    // An invalid document date is refused as well as one outside the fiscal year.
    if (!v.DocumentDate.isValid() || v.DocumentDate < m_fiscalYear.First || v.DocumentDate > m_fiscalYear.Last)
        return QStringLiteral("Belegdatum außerhalb des Wirtschaftsjahres der Datei");
    if (!DocumentField1Fits(v.DocField1))
        return QStringLiteral("Belegfeld 1 mit Zeichen außerhalb von A-Z, 0-9, $%&*+-/ oder länger als 36 Zeichen");
    // The rate of a foreign currency: at most four digits before the comma.
    if (Settings.Edition.ERPEdition && !v.Currency.isEmpty() && v.Currency != QLatin1String("EUR") && !extf.BookOnlyEUR) {
        double rate = 0.0;
        // A base currency from the ERP brings its rate as it stands; otherwise the rate is the
        // inverse of the cached factor, as ConvertCurrency computes it.
        if (!v.BaseCurrency.isEmpty()) {
            rate = v.ExchangeRate;
        } else {
            // value() gives 0 for a pair not in the cache, and a rate of 0 is not checked.
            const double factor = m_factors.value(v.Currency + QLatin1Char('|') + QString::number(MonthIndex(v.DocumentDate)));
            if (factor != 0.0 && factor <= kUnrealisticFactor)
                rate = 1.0 / factor;
        }
        // The bounds are the rounding limits of six decimals: 0.0000004 would show as 0,000000 and
        // 9999.9999995 as 10000,000000, both outside the field.
        if (rate != 0.0 && !(rate >= 0.0000005 && rate < 9999.9999995))
            return QStringLiteral("Kurs außerhalb von 0,000001 bis 9999,999999");
    }
    return QString();
}

// The values of one booking line as its record takes them.
struct TEXTFExport::RBookingLine {
    qint64 Amount = 0;          // hundredths, never negative
    bool Credit = false;        // "H"
    QString Account;
    QString Ledger;
    QString TaxKey;
    QString CurrencyCode;       // empty: the line is in euros
    QString EUText;
    QString Destination;
    REUInfo Info;
    bool PerformanceFlag = false;
    bool OutsideHome = false;   // a foreign rate of an EU country
    // The fiscal year of the document date, for column 92.
    int AssessmentYear = 0;
};

void TEXTFExport::NoteBookingDate(const QDate& date)
{
    // The file's header names the range of its booking dates.
    if (!LastBookingDate.isValid() || LastBookingDate <= date)
        LastBookingDate = date;
    if (!FirstBookingDate.isValid() || FirstBookingDate >= date)
        FirstBookingDate = date;
}

bool TEXTFExport::PerformanceDateOfTemporaryRates(TBookingValues& v, int sepBookingStacks)
{
    // The performance dates of the temporary German rates of the second half of 2020.
    if (sepBookingStacks == WithoutDate)
        return false;
    const QDate d = v.DocumentDate;
    // ForcePerformanceDate takes the valid performance date of a sales document as it stands,
    // whatever its rate.
    if (sepBookingStacks == ForcePerformanceDate && v.DocumentKind == 0 && v.PerformanceDate.isValid())
        return true;
    static const QDate july2020(2020, 7, 1);
    static const QDate january2021(2021, 1, 1);
    // Rates are in tenths of a percent: 50 and 160 are the lowered 5 % and 16 %. Any rate other
    // than these two, 70 and 190 never gets a date here.
    const bool lowered = v.Rate == 50 || v.Rate == 160;
    if (!lowered && v.Rate != 70 && v.Rate != 190)
        return false;
    const bool german = ContainsDE(v.TaxTarget);
    // A rate that is not lowered, on a date in the lowered period, is dated back to 30 June 2020.
    // This case also takes the target "EU"; the two below need a German one. Example: 19 % on 15
    // August 2020 with target "DE".
    if ((german || v.TaxTarget == QLatin1String("EU")) && d >= july2020 && d < january2021 && !lowered) {
        v.PerformanceDate = QDate(2020, 6, 30);
        return true;
    }
    // A lowered rate before July 2020 is dated 1 July 2020, and one from 2021 on is dated 31
    // December 2020, each into the period its rate belongs to.
    if (german && d < july2020 && lowered) {
        v.PerformanceDate = QDate(2020, 7, 1);
        return true;
    }
    if (german && d >= january2021 && lowered) {
        v.PerformanceDate = QDate(2020, 12, 31);
        return true;
    }
    return false;
}

REUInfo TEXTFExport::EUColumnsByTaxKey(const TBookingValues& v, const QString& euText, const QString& destination,
                                       const QString& origin, bool outsideHome) const
{
    const TDATEVEXTF& extf = Settings.Extf;
    const QString& home = HomeCountry;
    int numericKey = 0;
    // "-1", an empty key and "0" leave the numeric key at 0.
    if (!(v.TaxKey == QLatin1String("-1") || v.TaxKey.isEmpty() || v.TaxKey == QLatin1String("0"))) {
        // Example: "9123" gives 9123. A key with other characters goes through KeepDigits and
        // toInt, and gives 0 when that fails.
        if (v.TaxKey.size() <= 9 && AllOf(v.TaxKey, IsAsciiDigit)) {
            // Digits alone (the usual key): their number as it stands.
            for (const QChar c : v.TaxKey)
                numericKey = 10 * numericKey + (c.unicode() - u'0');
        } else {
            bool ok = false;
            numericKey = KeepDigits(v.TaxKey, false).toInt(&ok);
            if (!ok)
                numericKey = 0;
        }
    }

    REUInfo info;
    const int rate = v.Rate;
    const QString& sfv = v.ShipFromVATID;
    // Keys 240, 241 and 242 fill the destination columns. 241 and 242 add the ship-from VAT id as
    // origin, 242 with its rate as well; 240 adds the own VAT id as origin only with OSSOption.
    if (v.TaxKey == QLatin1String("240")) {
        info.DestCountryVATID = destination;
        info.DestRate = rate;
        if (extf.OSSOption)
            info.OriginCountryVATID = Settings.OwnVATID;
    } else if (v.TaxKey == QLatin1String("241")) {
        info.DestCountryVATID = destination;
        info.DestRate = rate;
        info.OriginCountryVATID = sfv;
    } else if (v.TaxKey == QLatin1String("242")) {
        info.DestCountryVATID = destination;
        info.DestRate = rate;
        info.OriginCountryVATID = sfv;
        info.OriginRate = rate;
    } else if (v.TaxKey == QLatin1String("285") || v.TaxKey == QLatin1String("286")) {
        if (extf.OSSOption) {
            info.DestCountryVATID = destination;
            info.DestRate = rate;
        }
        info.Rate = rate;
        info.Country = destination;
        info.OriginCountryVATID = sfv;
    } else if (numericKey >= 900) {
        if (destination == home) {
        } else if (origin == destination) {
            info.Rate = rate;
            info.Country = destination;
            info.OriginCountryVATID = sfv;
        } else if (origin == home) {
            info.DestCountryVATID = destination;
            info.DestRate = rate;
        } else {
            info.DestCountryVATID = destination;
            info.DestRate = rate;
            info.OriginCountryVATID = sfv;
        }
    } else if (euText != home) {
        info.DestCountryVATID = euText;
        info.DestRate = euText.isEmpty() ? -1 : rate;
        // An EU text equal to the origin is repeated as origin without a rate. A foreign origin
        // adds the ship-from id, or the origin country when there is none, with the rate.
        if (euText == origin) {
            info.OriginCountryVATID = origin;
        } else if (origin != home) {
            info.OriginCountryVATID = sfv.isEmpty() ? origin : sfv;
            info.OriginRate = rate;
        }
    } else if (numericKey == 0 && origin != euText) {
        info.OriginCountryVATID = sfv;
    } else {
        info.DestRate = outsideHome ? rate : -1;
    }

    // A delivery within another EU country names the VAT id it was shipped under, when the setting asks for it.
    if (destination != home && destination == origin && extf.VATIDAlwaysWriteEU)
        info.OriginCountryVATID = sfv;
    return info;
}

void TEXTFExport::KeepEUVATIDsOnly(REUInfo& info, const TBookingValues& v)
{
    // The EU columns take an EU VAT id (or its country alone) and nothing else:
    // DATEV refuses the whole batch over one that does not fit. A value that does not
    // is left out, and its document is marked.
    const auto euField = [&](QString& value, const char* column, bool countryOnly) {
        // An empty value passes. The country column takes only two characters; every column takes
        // only what IsEUVATIDForm accepts for the document's date.
        if (value.isEmpty() || (IsEUVATIDForm(value, v.DocumentDate, true) && (!countryOnly || value.size() == 2)))
            return true;
        // Without a document key the value is still cleared, but no document is marked.
        if (!v.DocumentKey.isEmpty())
            MarkDocumentError(v.DocumentKey, QStringLiteral("DATEV-Export: \"%1\" ist keine EU-USt-IdNr., %2 leer")
                                                 .arg(value, QLatin1String(column)));
        value.clear();
        return false;
    };
    // A cleared column also empties its rate, so no rate goes out without its country or id.
    if (!euField(info.DestCountryVATID, "EU-Land u. UStID", false))
        info.DestRate = -1;
    if (!euField(info.OriginCountryVATID, "EU-Land u. UStID (Ursprung)", false))
        info.OriginRate = -1;
    if (!euField(info.Country, "Land", true))
        info.Rate = -1;
}

QString TEXTFExport::ConvertCurrency(TBookingValues& v, qint64& amount)
{
    // A foreign currency goes out with its rate and the base amount in euros, or
    // (booking in euros only) as the euro amount alone.
    const TDATEVEXTF& extf = Settings.Extf;
    QString currencyCode;
    if (!Settings.Edition.ERPEdition || v.Currency.isEmpty() || v.Currency == QLatin1String("EUR"))
        return currencyCode;
    // With a base currency from the ERP, only the size of the base amount is kept; the sign goes
    // out as "S" or "H".
    if (!v.BaseCurrency.isEmpty()) {
        v.BaseAmount = qAbs(v.BaseAmount);
        currencyCode = v.Currency;
    } else {
        // An unrealistic factor never gets here: the document was refused before its lines.
        const double factor = Factor(v.Currency, v.DocumentDate);
        if (factor != 0.0 && factor <= kUnrealisticFactor) {
            v.ExchangeRate = 1.0 / factor;
            // Example: 12345 hundredths of a foreign currency with factor 0.8 give a base amount
            // of 98.76 euros and a rate of 1.25.
            v.BaseAmount = RoundHalfToEven(double(amount) / 100.0 * factor, 2);
            v.BaseCurrency = QStringLiteral("EUR");
            v.BaseAmount = qAbs(v.BaseAmount);
        }
    }
    if (currencyCode.isEmpty())
        currencyCode = v.Currency;
    // Booking in euros only: when there is a base amount, it replaces the amount with the amount's
    // sign (98.76 gives 9876 hundredths), and every currency column is emptied.
    if (extf.BookOnlyEUR) {
        if (!v.BaseCurrency.isEmpty()) {
            const qint64 base = qint64(RoundHalfAwayFromZero(v.BaseAmount * 100.0, 0));
            amount = amount < 0 ? -base : base;
        }
        v.BaseCurrency.clear();
        v.BaseAmount = 0;
        v.ExchangeRate = 0;
        v.Currency = QStringLiteral("EUR");
        currencyCode.clear();
    }
    return currencyCode;
}

bool TEXTFExport::WriteBookingLine(TBookingValues& v)
{
    const TDATEVEXTF& extf = Settings.Extf;
    // The date is noted before anything else, for the header's range.
    NoteBookingDate(v.DocumentDate);

    RBookingLine b;
    // May set v.PerformanceDate, which column 115 then writes.
    b.PerformanceFlag = PerformanceDateOfTemporaryRates(v, Settings.SepBookingStacks);
    b.Destination = TaxFileCountryCode(v.DestinationCountry, true, Settings.ConvertMLtoNL);
    const QString origin = TaxFileCountryCode(v.EUOriginCountry, true, Settings.ConvertMLtoNL);
    // Outside the ERP edition the EU text is always empty.
    b.EUText = Settings.Edition.ERPEdition ? v.EUText : QString();
    FixVATIDCountryPrefix(b.EUText, Settings);
    // A bare country code, with a rate that is not a standard rate of the home country, marks a
    // foreign rate. It leads to key 10 and to the destination rate.
    b.OutsideHome = b.EUText.size() == 2 && !IsStandardVatRate(HomeCountry, v.Rate, v.DocumentDate);
    b.Info = EUColumnsByTaxKey(v, b.EUText, b.Destination, origin, b.OutsideHome);
    KeepEUVATIDsOnly(b.Info, v);

    // "-1" is a position without a tax key: the field stays empty.
    b.TaxKey = v.TaxKey == QLatin1String("-1") ? QString() : v.TaxKey;
    // Example: start month 7 and a document of 15 March 2021 give 2020.
    b.AssessmentYear =
        v.DocumentDate.month() < extf.StartmonthOfYear ? v.DocumentDate.year() - 1 : v.DocumentDate.year();

    // Booked positive: a negative amount swaps account and contra account.
    b.Amount = v.AmountCents;
    b.Account = v.Account;
    b.Ledger = v.Ledger;
    // Example: -5000 with BookPositive becomes 5000 with account and contra account swapped, so
    // the line goes out as "S".
    if (v.BookPositive && b.Amount < 0) {
        b.Amount = -b.Amount;
        v.BaseAmount = -v.BaseAmount;
        std::swap(b.Account, b.Ledger);
    }
    // The conversion comes after the swap, so a euros-only amount keeps the sign it has by now.
    b.CurrencyCode = ConvertCurrency(v, b.Amount);
    // The amount goes out without its sign, the sign as "S" or "H".
    b.Credit = b.Amount < 0;
    if (b.Credit)
        b.Amount = -b.Amount;

    // LinesInFile counts a line only once its record is in the buffer; a file with none is not
    // saved.
    WriteBookingRecord(v, b);
    ++LinesInFile;
    // A streamed file hands on its buffer once it reaches the piece size, so a large file is never
    // held whole.
    if (m_stream.Active && Buffer.size() >= LinesPerWrite)
        WriteLinesSoFar();
    return true;
}

namespace {

// A field and its ";".
void Quoted(TEXTFRecordWriter& w, QStringView text, int maximum = 0)
{
    w.Field(text, maximum, true);
    w.Separator();
}

void Plain(TEXTFRecordWriter& w, QStringView text, int maximum = 0)
{
    w.Field(text, maximum, false);
    w.Separator();
}

}  // namespace

void TEXTFExport::WriteBookingRecord(const TBookingValues& v, RBookingLine& b)
{
    // A foreign rate without the automatic ledger books under key 10 (column 9,
    // which column 43 follows).
    if (b.OutsideHome && !Settings.Extf.ThresholdAutomaticLedger && b.TaxKey.isEmpty())
        b.TaxKey = QStringLiteral("10");
    // The writer appends after the lines so far, and its destruction at the end of the method sets
    // the buffer's size.
    TEXTFRecordWriter w(Buffer);
    // Each part writes its columns in order and ends with their last separator, so the parts must
    // run in this order.
    WriteAmountColumns(w, v, b);
    WriteDocumentColumns(w, v);
    WriteCostAndEUColumns(w, v, b);
    WriteFurtherColumns(w, v, b);
    WriteFormatColumns(w, v, b);
    w.LineEnd();
}

void TEXTFExport::WriteAmountColumns(TEXTFRecordWriter& w, const TBookingValues& v, const RBookingLine& b) const
{
    // Hundredths as "12,34"; the amount has no sign by now.
    w.TwoDecimals(b.Amount, 2);                                                   // 1
    w.Separator();
    w.Raw(b.Credit ? "\"H\";" : "\"S\";");                                        // 2
    // A foreign currency writes its code, its rate with six decimals, the base amount and the base
    // currency; a rate or base amount of 0 leaves its field empty.
    if (!b.CurrencyCode.isEmpty()) {                                              // 3-6
        Quoted(w, b.CurrencyCode);
        if (v.ExchangeRate != 0.0)
            w.Amount(v.ExchangeRate, 6);
        w.Separator();
        if (v.BaseAmount != 0.0)
            w.Amount(v.BaseAmount, 2);
        w.Separator();
        Quoted(w, v.BaseCurrency);
    } else {
        // In euros, the code column holds "EUR" only with LexwareWKZ and is empty otherwise; rate,
        // base amount and base currency stay empty.
        if (Settings.Extf.LexwareWKZ)
            w.Raw("\"EUR\";");
        else
            w.Raw("\"\";");
        w.Raw(";;\"\";");
    }
    Plain(w, b.Account);                                                          // 7
    Plain(w, b.Ledger);                                                           // 8
    Quoted(w, b.TaxKey);                                                          // 9
}

void TEXTFExport::WriteDocumentColumns(TEXTFRecordWriter& w, const TBookingValues& v)
{
    const bool limit12 = Settings.Extf.BelegfeldLimit12;
    // With BelegfeldLimit12, format 7 cuts Belegfeld 1 to 12 characters and the other formats to
    // 36, and Belegfeld 2 is cut to 12; without it both take 50.
    const int docField1Limit = !limit12 ? 50 : FormatKind == 0 ? 12 : 36;
    const int docField2Limit = !limit12 ? 50 : 12;
    w.DateDM(v.DocumentDate);                                                     // 10
    w.Separator();
    // Noted with the limit it is written under, so that numbers the cut makes equal can be
    // reported.
    NoteDocumentField1(v.DocField1, docField1Limit);
    w.DocumentField(v.DocField1, docField1Limit);                                 // 11
    w.Separator();
    w.DocumentField(v.DocField2, docField2Limit);                                 // 12
    w.Separator();
    w.Raw("0,00;");                                                               // 13
    // At most 60 characters, without quotes or line breaks.
    Quoted(w, BookingTextField(v.BookingText), 60);                               // 14
    w.Raw(";\"\";;;;");                                                           // 15-19
    // The id goes out as BEDI followed by the id in quotes, which the quoted field doubles.
    if (Settings.Edition.DocumentLinks && !v.DocumentId.isEmpty())                // 20
        Quoted(w, QString(QStringLiteral("BEDI \"") + v.DocumentId + QLatin1Char('"')));
    else
        w.Raw("\"\";");
}

void TEXTFExport::WriteCostAndEUColumns(TEXTFRecordWriter& w, const TBookingValues& v, const RBookingLine& b) const
{
    const REUInfo& info = b.Info;
    // Cost centres are cut to 8 in format 7 with the limit, and to 36 otherwise.
    const int costLimit = !Settings.Extf.BelegfeldLimit12 ? 36 : FormatKind == 0 ? 8 : 36;
    w.Empty<16>();                                                                // 21-36
    // A cost centre of "0" goes out empty.
    Quoted(w, v.Kost1 == QLatin1String("0") ? QString() : v.Kost1, costLimit);    // 37
    Quoted(w, v.Kost2 == QLatin1String("0") ? QString() : v.Kost2, costLimit);    // 38
    w.Separator();                                                                // 39
    Quoted(w, info.DestCountryVATID, 15);                                         // 40
    // A rate of -1 or 0 leaves column 41 empty; 190 tenths write "19,00".
    if (info.DestRate != -1 && info.DestRate != 0)                                // 41
        w.TwoDecimals(info.DestRate, 1);
    w.Separator();
    w.Raw("\"\";");                                                               // 42
    // The function addition goes out only with key 94.
    Plain(w, b.TaxKey == QLatin1String("94") ? v.FunctionAddition : QString());   // 43
    w.Raw(";;;;");                                                                // 44-47
    // Only with AddISO, the first additional-information pair gets "Land" and the EU text, or the
    // destination when the EU text is empty.
    if (Settings.Extf.AddISO && (!b.EUText.isEmpty() || !b.Destination.isEmpty())) { // 48-49
        w.Raw("\"Land\";");
        Quoted(w, !b.EUText.isEmpty() ? b.EUText : b.Destination);
    } else {
        w.Raw("\"\";\"\";");
    }
}

void TEXTFExport::WriteFurtherColumns(TEXTFRecordWriter& w, const TBookingValues& v, const RBookingLine& b) const
{
    const TEditionSwitches& edition = Settings.Edition;
    w.Empty<38>();                                                                // 50-87
    w.Raw(";;;\"\";");                                                            // 88-91
    w.Integer(b.AssessmentYear);                                                  // 92
    w.Separator();
    // The full due date, for example "31072021", only with WriteAddDueDate and a valid date.
    if (Settings.Extf.WriteAddDueDate && v.DueDate.isValid())                     // 93
        w.DateDMY(v.DueDate);
    w.Separator();
    w.Separator();                                                                // 94
    // The order number goes out only for a sales document (kind 0) with ExportOrderNo, cut to 30.
    Quoted(w, v.DocumentKind == 0 && Settings.ExportOrderNo ? v.OrderNo : QString(), 30); // 95
    w.Raw("\"\";;\"\";;;;\"\";");                                                 // 96-102
    // The document id goes into column 103 only for the StoTax or ADDISON edition.
    if (edition.StoTax || edition.ADDISON)                                        // 103
        Quoted(w, v.DocumentId);
    else
        w.Separator();
    w.Raw(";\"\";;\"\";;\"\";\"\";;\"\";;0;");                                    // 104-114
    // The performance date goes out when the temporary rates set it, or with ExportPerformanceDate
    // for any valid date.
    if (b.PerformanceFlag || (Settings.ExportPerformanceDate && v.PerformanceDate.isValid())) // 115
        w.DateDMY(v.PerformanceDate);
    w.Separator();
}

void TEXTFExport::WriteFormatColumns(TEXTFRecordWriter& w, const TBookingValues& v, const RBookingLine& b) const
{
    const REUInfo& info = b.Info;
    if (FormatKind == 0) {
        // Column 116 ("Datum Zuord.Steuerperiode"), empty, so the line has as many
        // fields as the column line.
        w.Separator();
        return;
    }
    // Formats 9 and 12: column 116 stays empty, then columns 117 and 118.
    w.Raw(";;\"\";");                                                             // 116-118
    if (info.Rate != -1)                                                          // 119
        w.TwoDecimals(info.Rate, 1);
    w.Separator();
    // Column 120 ends with ";" like its name in the column line.
    Quoted(w, info.Country);                                                      // 120
    // Only format 12 has columns 121 to 124: billing reference, an empty column, the origin VAT id
    // and its rate.
    if (FormatKind == 2) {
        Plain(w, v.BillingReference, 50);                                         // 121
        w.Separator();                                                            // 122
        Quoted(w, info.OriginCountryVATID);                                       // 123
        if (info.OriginRate != -1)                                                // 124
            w.TwoDecimals(info.OriginRate, 1);
        w.Separator();
    }
}

// ---- master data -----------------------------------------------------------------------

QByteArray TEXTFExport::DebKredColumnHeaderLine()
{
    QStringList names = {
        QStringLiteral("Konto"), QStringLiteral("Name (Adressattyp Unternehmen)"), QStringLiteral("Unternehmensgegenstand"),
        QStringLiteral("Name (Adressattyp natürl. Person)"), QStringLiteral("Vorname (Adressattyp natürl. Person)"),
        QStringLiteral("Name (Adressattyp keine Angabe)"), QStringLiteral("Adressattyp"), QStringLiteral("Kurzbezeichnung"),
        QStringLiteral("EU-Land"), QStringLiteral("EU-UStID"), QStringLiteral("Anrede"), QStringLiteral("Titel/Akad. Grad"),
        QStringLiteral("Adelstitel"), QStringLiteral("Namensvorsatz"), QStringLiteral("Adressart"), QStringLiteral("Straße"),
        QStringLiteral("Postfach"), QStringLiteral("Postleitzahl"), QStringLiteral("Ort"), QStringLiteral("Land"),
        QStringLiteral("Versandzusatz"), QStringLiteral("Adresszusatz"), QStringLiteral("Abweichende Anrede"),
        QStringLiteral("Abw. Zustellbezeichnung 1"), QStringLiteral("Abw. Zustellbezeichnung 2"),
        QStringLiteral("Kennz. Korrespondenzadresse"), QStringLiteral("Adresse Gültig von"),
        QStringLiteral("Adresse Gültig bis"), QStringLiteral("Telefon"), QStringLiteral("Bemerkung (Telefon)"),
        QStringLiteral("Telefon GL"), QStringLiteral("Bemerkung (Telefon GL)"), QStringLiteral("E-Mail"),
        QStringLiteral("Bemerkung (E-Mail)"), QStringLiteral("Internet"), QStringLiteral("Bemerkung (Internet)"),
        QStringLiteral("Fax"), QStringLiteral("Bemerkung (Fax)"), QStringLiteral("Sonstige"),
        QStringLiteral("Bemerkung (Sonstige)")};
    // Each bank has eleven columns; five banks follow the contact columns, and five more follow
    // the billing-address columns.
    const auto banks = [&names](int from, int to) {
        for (int n = from; n <= to; ++n)
            names << QStringLiteral("Bankleitzahl %1").arg(n) << QStringLiteral("Bankbezeichnung %1").arg(n)
                  << QStringLiteral("Bank-Kontonummer %1").arg(n) << QStringLiteral("Länderkennzeichen %1").arg(n)
                  << QStringLiteral("IBAN-Nr. %1").arg(n) << QStringLiteral("IBAN%1 korrekt").arg(n)
                  << QStringLiteral("SWIFT-Code %1").arg(n) << QStringLiteral("Abw. Kontoinhaber %1").arg(n)
                  << QStringLiteral("Kennz. Hauptbankverb. %1").arg(n) << QStringLiteral("Bankverb %1 Gültig von").arg(n)
                  << QStringLiteral("Bankverb %1 Gültig bis").arg(n);
    };
    banks(1, 5);
    names << QStringLiteral("Leerfeld") << QStringLiteral("Briefanrede") << QStringLiteral("Grußformel")
          << QStringLiteral("Kundennummer") << QStringLiteral("Steuernummer") << QStringLiteral("Sprache")
          << QStringLiteral("Ansprechpartner") << QStringLiteral("Vertreter") << QStringLiteral("Sachbearbeiter")
          << QStringLiteral("Diverse-Konto") << QStringLiteral("Ausgabeziel") << QStringLiteral("Währungssteuerung")
          << QStringLiteral("Kreditlimit (Debitor)") << QStringLiteral("Zahlungsbedingung")
          << QStringLiteral("Fälligkeit in Tagen (Debitor)") << QStringLiteral("Skonto in Prozent (Debitor)")
          << QStringLiteral("Kreditoren-Ziel 1 Tg.") << QStringLiteral("Kreditoren-Skonto 1 %")
          << QStringLiteral("Kreditoren-Ziel 2 Tg.") << QStringLiteral("Kreditoren-Skonto 2 %")
          << QStringLiteral("Kreditoren-Ziel 3 Brutto Tg.") << QStringLiteral("Kreditoren-Ziel 4 Tg.")
          << QStringLiteral("Kreditoren-Skonto 4 %") << QStringLiteral("Kreditoren-Ziel 5 Tg.")
          << QStringLiteral("Kreditoren-Skonto 5 %") << QStringLiteral("Mahnung") << QStringLiteral("Kontoauszug")
          << QStringLiteral("Mahntext 1") << QStringLiteral("Mahntext 2") << QStringLiteral("Mahntext 3")
          << QStringLiteral("Kontoauszugstext") << QStringLiteral("Mahnlimit Betrag") << QStringLiteral("Mahnlimit %")
          << QStringLiteral("Zinsberechnung") << QStringLiteral("Mahnzinssatz 1") << QStringLiteral("Mahnzinssatz 2")
          << QStringLiteral("Mahnzinssatz 3") << QStringLiteral("Lastschrift") << QStringLiteral("Verfahren")
          << QStringLiteral("Mandantenbank") << QStringLiteral("Zahlungsträger");
    for (int n = 1; n <= 15; ++n)
        names << QStringLiteral("Indiv. Feld %1").arg(n);
    names << QStringLiteral("Abweichende Anrede (Rechnungsadresse)") << QStringLiteral("Adressart (Rechnungsadresse)")
          << QStringLiteral("Straße (Rechnungsadresse)") << QStringLiteral("Postfach (Rechnungsadresse)")
          << QStringLiteral("Postleitzahl (Rechnungsadresse)") << QStringLiteral("Ort (Rechnungsadresse)")
          << QStringLiteral("Land (Rechnungsadresse)") << QStringLiteral("Versandzusatz (Rechnungsadresse)")
          << QStringLiteral("Adresszusatz (Rechnungsadresse)")
          << QStringLiteral("Abw. Zustellbezeichnung 1 (Rechnungsadresse)")
          << QStringLiteral("Abw. Zustellbezeichnung 2 (Rechnungsadresse)")
          << QStringLiteral("Adresse Gültig von (Rechnungsadresse)")
          << QStringLiteral("Adresse Gültig bis (Rechnungsadresse)");
    banks(6, 10);
    names << QStringLiteral("Nummer Fremdsystem") << QStringLiteral("Insolvent");
    for (int n = 1; n <= 10; ++n)
        names << QStringLiteral("Mandatsreferenz %1").arg(n);
    names << QStringLiteral("Verknüpftes OPOS-Konto") << QStringLiteral("Mahnsperre bis")
          << QStringLiteral("Lastschriftsperre bis") << QStringLiteral("Zahlungssperre bis")
          << QStringLiteral("Gebührenberechnung") << QStringLiteral("Mahngebühr 1") << QStringLiteral("Mahngebühr 2")
          << QStringLiteral("Mahngebühr 3") << QStringLiteral("Pauschalenberechnung")
          << QStringLiteral("Verzugspauschale 1") << QStringLiteral("Verzugspauschale 2")
          << QStringLiteral("Verzugspauschale 3") << QStringLiteral("Alternativer Suchname") << QStringLiteral("Status")
          << QStringLiteral("Anschrift manuell geändert (Korrespondenzadresse)")
          << QStringLiteral("Anschrift individuell (Korrespondenzadresse)")
          << QStringLiteral("Anschrift manuell geändert (Rechnungsadresse)")
          << QStringLiteral("Anschrift individuell (Rechnungsadresse)") << QStringLiteral("Fristberechnung bei Debitor")
          << QStringLiteral("Mahnfrist 1") << QStringLiteral("Mahnfrist 2") << QStringLiteral("Mahnfrist 3")
          << QStringLiteral("Letzte Frist");
    QByteArray line;
    {
        TEXTFRecordWriter w(line);
        for (int i = 0; i < names.size(); ++i) {
            // Unlike the booking column line, the last name here has no separator after it.
            w.Field(names[i], 0, false);
            if (i + 1 < names.size())
                w.Separator();
        }
        w.LineEnd();
    }
    line.squeeze();
    return line;
}

void TEXTFExport::WriteDebKredColumnHeader(int year, int month)
{
    // The buffer starts with the header record, followed by the column line.
    Buffer.resize(0);
    WriteHeaderRecord(1, year, month, true);
    // Built once, on the first call, and kept for the process.
    static const QByteArray names = DebKredColumnHeaderLine();
    Buffer.append(names);
}

RAdrData TEXTFExport::SplitSalutation(const RAddressRow& address, const TDATEVWriterSettings& settings,
                                      QString& customerNo)
{
    RAdrData a;
    const QString company = address.Company.trimmed();
    a.Name = company;
    QString secondName;
    // A company gives address type 2 and the salutation "Firma", and the contact person's name
    // becomes the second name.
    if (!company.isEmpty()) {
        a.AddressType = QStringLiteral("2");
        a.Salutation = QStringLiteral("Firma");
        secondName = (address.LastName + QLatin1Char(' ') + address.FirstName).trimmed();
    } else {
        a.AddressType = QStringLiteral("1");
        // A person gives type 1, and the salutation is compared in lower case: "Herr", "Mr" or "M"
        // give "Herrn", and "Frau", "Mrs" or "F" give "Frau". Any other salutation is not set.
        const QString anrede = address.Salutation.trimmed().toLower();
        if (anrede == QLatin1String("herr") || anrede == QLatin1String("herrn") || anrede == QLatin1String("mr")
            || anrede == QLatin1String("m"))
            a.Salutation = QStringLiteral("Herrn");
        else if (anrede == QLatin1String("frau") || anrede == QLatin1String("mrs") || anrede == QLatin1String("f"))
            a.Salutation = QStringLiteral("Frau");
        a.Name = address.LastName;
        secondName = address.FirstName;
    }
    // A second name equal to the name is dropped, so the same name does not go out twice.
    a.FirstName = secondName == a.Name ? QString() : secondName;
    a.ZIP = address.ZIP;
    a.City = CleanAddressText(address.City);
    a.Street = CleanAddressText(address.Street);
    a.Name = CleanAddressText(a.Name);
    a.FirstName = CleanAddressText(a.FirstName);
    a.Country = address.Country;
    a.Phone = address.Phone;
    a.Mail = address.Mail;
    a.Fax = address.Fax;
    customerNo = address.CustomerNo;

    const TEditionSwitches& edition = settings.Edition;
    const bool convert = settings.ConvertMLtoNL;
    // ML becomes NL with ConvertMLtoNL only for source kinds 0 and 9 or variant 5. Every other
    // kind except 8 has its country mapped by VehicleCodeToISO.
    if ((edition.SourceKind == 0 || edition.SourceKind == 9 || edition.SourceVariant == 5) && convert
        && a.Country == QLatin1String("ML"))
        a.Country = QStringLiteral("NL");
    if (edition.SourceKind != 0 && edition.SourceKind != 8 && edition.SourceKind != 9 && edition.SourceVariant != 5)
        a.Country = VehicleCodeToISO(a.Country);
    // With LedgerTitleNoDE, a German address goes out without a country.
    if (settings.LedgerTitleNoDE && a.Country == QLatin1String("DE"))
        a.Country.clear();
    return a;
}

namespace {

// One row of the master-data file: a customer address of a document.
struct RDebKredRow {
    // References to the settings, order and row of the record being written; they are valid only
    // for one step of WriteDebKredRecord's loop.
    const TDATEVWriterSettings& Settings;
    const RDebKredOrder& Order;
    const RAddressRow& Row;
    RAdrData Address;
    QString VATID;
    QString CustomerNo;
    QString Contact;        // the contact person of a company
    // The days of the address; 0 when the payment-days switch is set.
    int PaymentDays = 0;
    int PaymentDaysSwitch = 0;
};

// Fields 1-8: the account, the names by address type, the address type and the short name.
void WriteDebKredNames(TEXTFRecordWriter& w, RDebKredRow& r)
{
    const TDATEVEXTF& extf = r.Settings.Extf;
    const auto q = [&w](QStringView text, int maximum = 0) {
        w.Field(text, maximum, true);
        w.Separator();
    };
    // Field 1: the debtor account as a number without quotes.
    w.Integer(r.Order.Account);                                               // 1
    w.Separator();
    const QString fullName = (r.Address.Name + QLatin1Char(' ') + r.Address.FirstName).trimmed();
    QString type = r.Address.AddressType;
    // With LexwareStammdatenAdrTyp, every row goes out as type 2 with the full name. Otherwise a
    // person (type 1) goes to the person columns, each cut to 30.
    if (extf.LexwareStammdatenAdrTyp) {                                       // 2-6
        type = QStringLiteral("2");
        q(fullName, 50);
        q(QString());
        q(extf.LexwareStammdatenAddNames ? r.Row.LastName : QString());
        q(extf.LexwareStammdatenAddNames ? r.Row.FirstName : QString());
        q(QString());
    } else if (r.Address.AddressType == QLatin1String("1")) {
        q(QString());
        q(QString());
        q(r.Address.Name, 30);
        q(r.Address.FirstName, 30);
        q(QString());
    } else {
        q(r.Address.Name, 50);
        q(QString());
        q(extf.LexwareStammdatenAddNames ? r.Row.LastName : QString());
        q(extf.LexwareStammdatenAddNames ? r.Row.FirstName : QString());
        q(QString());
        // For a company the second name is its contact person, written in field 102.
        r.Contact = r.Address.FirstName;
    }
    q(type);                                                                  // 7
    // The short name is the full name cut to 15 characters.
    q(fullName, 15);                                                          // 8
}

// Fields 9-40: the EU VAT id, the salutation, the street or post box, the place and the ways to reach.
void WriteDebKredAddress(TEXTFRecordWriter& w, const RDebKredRow& r)
{
    const auto q = [&w](QStringView text, int maximum = 0) {
        w.Field(text, maximum, true);
        w.Separator();
    };
    // The first two characters of the VAT id are its country and the rest, cut to 13, is the
    // number: "DE123456789" gives "DE" and "123456789".
    q(QStringView(r.VATID).left(2));                                          // 9
    q(QStringView(r.VATID).mid(2, 20), 13);                                   // 10
    q(r.Address.Salutation, 30);                                              // 11
    w.Raw("\"\";\"\";\"\";");                                                 // 12-14
    // ASCII alone lowers as it folds: such a street is searched without a lowered copy.
    const QString& street = r.Address.Street;
    const bool postBox = std::all_of(street.begin(), street.end(), [](QChar c) { return c.unicode() < 0x80; })
                             ? street.contains(QLatin1String("postfach"), Qt::CaseInsensitive)
                             : street.toLower().contains(QLatin1String("postfach"));
    // A post box writes "PF" and the lowered street without the word, cut to 10; a street writes
    // "STR" and the street cut to 36.
    if (postBox) {                                                            // 15-17
        const QString lowerStreet = street.toLower();
        q(QStringLiteral("PF"));
        q(QString());
        q(QString(lowerStreet).remove(QLatin1String("postfach")).trimmed(), 10);
    } else {
        q(QStringLiteral("STR"));
        q(r.Address.Street, 36);
        q(QString());
    }
    q(r.Address.ZIP, 10);                                                     // 18
    q(r.Address.City, 30);                                                    // 19
    q(r.Address.Country, 2);                                                  // 20
    w.Empty<5>();                                                             // 21-25
    // Field 26 is always 1.
    w.Raw("1;;;");                                                            // 26-28
    // Phone, mail and fax each take one field, followed by three empty ones.
    q(r.Address.Phone, 60);                                                   // 29-40
    w.Empty<3>();
    q(r.Address.Mail, 60);
    w.Empty<3>();
    q(r.Address.Fax, 60);
    w.Empty<3>();
}

// Fields 41-98: the document's two bank accounts, three empty ones.
void WriteDebKredBanks(TEXTFRecordWriter& w, const RDebKredRow& r)
{
    const TPersonenkonto& debtor = r.Settings.Debtor;
    const auto q = [&w](QStringView text, int maximum = 0) {
        w.Field(text, maximum, true);
        w.Separator();
    };
    // With bank data, each bank takes nine fields and two empty ones; without bank data all eleven
    // are empty.
    const auto bank = [&](int n) {
        const RDebKredOrder::RBank& b = r.Order.Banks[n - 1];
        if (debtor.bankdata) {
            q(b.BLZ, 8);
            q(b.Name, 30);
            q(b.Account, 10);
            // The IBAN's first two characters give its country.
            q(QStringView(b.IBAN).left(2));
            q(b.IBAN, 34);
            q(QString());
            q(b.BIC, 11);
            q(QString());
            // The second bank's main-bank mark is always "0"; the first takes DetailsIndicator
            // when it has an account or an IBAN.
            if (n == 2)
                q(u"0");
            else
                q(!b.Account.isEmpty() || !b.IBAN.isEmpty() ? debtor.DetailsIndicator : QString());
        } else {
            w.Empty<9>();
        }
        w.Raw(";;");
    };
    bank(1);                                                                  // 41-51
    bank(2);                                                                  // 52-62
    for (int n = 3; n <= 5; ++n) {                                            // 63-95
        w.Empty<9>();
        w.Raw(";;");
    }
    w.Empty<3>();                                                             // 96-98
}

// Fields 99-254: the customer number, the terms of payment, dunning and the empty rest.
void WriteDebKredTerms(TEXTFRecordWriter& w, const RDebKredRow& r)
{
    const TDATEVEXTF& extf = r.Settings.Extf;
    const TPersonenkonto& debtor = r.Settings.Debtor;
    const auto q = [&w](QStringView text, int maximum = 0) {
        w.Field(text, maximum, true);
        w.Separator();
    };
    const auto p = [&w](QStringView text, int maximum = 0) {
        w.Field(text, maximum, false);
        w.Separator();
    };
    q(r.CustomerNo, 15);                                                      // 99
    q(QString());                                                             // 100
    q(QStringLiteral("1"));                                                   // 101
    q(r.Contact, 40);                                                         // 102
    w.Empty<2>();                                                             // 103-104
    w.Raw(";;");                                                              // 105-106
    q(QString());                                                             // 107
    w.Raw("0;");                                                              // 108
    // The document's payment terms; without them "0" with bank data, or empty.
    p(!r.Order.Terms.isEmpty() ? r.Order.Terms : debtor.bankdata ? QStringLiteral("0") : QString()); // 109
    // Due days: the address's own days first, then the debtor's default; empty when neither is
    // positive, and "0" without due.
    if (debtor.due)                                                           // 110
        p(r.PaymentDays > 0 ? QString::number(r.PaymentDays)
                          : debtor.duedays > 0 ? QString::number(debtor.duedays) : QString());
    else
        w.Raw("0;");
    // The discount goes out only when it is between 0 and 100, both excluded; otherwise "0,00".
    p(r.Order.Discount > 0 && r.Order.Discount < 100 ? TEXTFExport::AmountText(r.Order.Discount, 2) : QStringLiteral("0,00")); // 111
    w.Raw("0;0,00;0;0,00;0;0;0,00;0;0,00;");                                  // 112-120
    // Dunning is written as "0" when the payment-days switch is set.
    p(r.PaymentDaysSwitch != 0 ? QStringLiteral("0") : extf.DunningIndicator); // 121
    w.Raw(";;;;;");                                                           // 122-126
    w.Raw("0,00;0,00;0;0,00;0,00;0,00;");                                     // 127-132
    // 1 with a bank name on the first bank, 7 with only an IBAN, 9 otherwise.
    if (debtor.bankdata)                                                      // 133
        q(!r.Order.Banks[0].Name.isEmpty()   ? QStringLiteral("1")
          : !r.Order.Banks[0].IBAN.isEmpty() ? QStringLiteral("7")
                                                                           : QStringLiteral("9"));
    else
        q(QString());
    q(QStringLiteral("1"));                                                   // 134
    if (debtor.bankdata)                                                      // 135
        w.Raw("1;");
    else
        w.Separator();
    w.Empty<27>();                                                            // 136-162
    w.Raw(";;");                                                              // 163-164
    for (int n = 6; n <= 10; ++n) {                                           // 165-219
        w.Empty<9>();
        w.Raw(";;");
    }
    q(QString());                                                             // 220
    w.Raw("0;");                                                              // 221
    w.Empty<10>();                                                            // 222-231
    w.Raw(";;;;");                                                            // 232-235
    w.Raw("0;0,0;0,0;0,0;;0,0;0,0;0,0;");                                     // 236-243
    q(QString());                                                             // 244
    w.Raw(";;");                                                              // 245-246
    q(QString());                                                             // 247
    w.Raw(";");                                                               // 248
    q(QString());                                                             // 249
    w.Raw(";;;;");                                                            // 250-253, 254 empty without ";"
}

}  // namespace

QString TEXTFExport::MasterDataVATID(const RDebKredOrder& order, const RAddressRow& row, const QDate& day)
{
    const TEditionSwitches& edition = Settings.Edition;
    QString vatId = row.VATID;
    // Variant 3 and source kind 1 pass the id through SplitVATID first.
    if (edition.SourceVariant == 3 || edition.SourceKind == 1)
        vatId = SplitVATID(vatId, false, row.Country, false, edition.SourceVariant == 3);
    vatId = KeepAlphanumerics(vatId, false).toUpper();
    // "EU-Land" and "EU-UStID" take an EU VAT id only. The read completes an id
    // without its country prefix on the document; the address keeps it as entered.
    if (vatId.isEmpty() || IsEUVATIDForm(vatId, day, false))
        return vatId;
    // The document's id may be the address's id with its prefix added. It is taken when it ends
    // with the address's id and has a valid EU form, for example "DE123456789" for "123456789".
    const QString completed = KeepAlphanumerics(order.VATID, false).toUpper();
    if (completed.endsWith(vatId) && IsEUVATIDForm(completed, day, false))
        return completed;
    // When neither fits, the document is marked and fields 9 and 10 stay empty.
    if (!order.Key.isEmpty())
        MarkDocumentError(order.Key, QStringLiteral("DATEV-Export: \"%1\" ist keine EU-USt-IdNr., "
                                                    "EU-Land und EU-UStID der Stammdaten leer")
                                         .arg(row.VATID));
    return QString();
}

void TEXTFExport::WriteDebKredRecord(const RDebKredOrder& order, const std::vector<RAddressRow>& addresses,
                                     int paymentDaysSwitch, const QString& addressType)
{
    // VAT ids are checked as of the first day of the batch's last month, or as of today without a
    // period.
    const QDate masterDataDay = LastMonthIndex > 0
                                    ? QDate(MonthIndexYear(LastMonthIndex), MonthIndexMonth(LastMonthIndex), 1)
                                    : TAppEnv::Today();

    for (std::size_t i = 0; i < addresses.size(); ++i) {
        // Only rows of the requested kind are written; one document can give several.
        if (addresses[i].Kind != addressType)
            continue;
        QString customerNo;
        RAdrData a = SplitSalutation(addresses[i], Settings, customerNo);
        const RAddressRow* row = &addresses[i];
        // A customer address without name, first name, postcode or city is replaced by the billing
        // address right after it, and the index moves past that row.
        if (a.Name.isEmpty() && a.FirstName.isEmpty() && a.ZIP.isEmpty() && a.City.isEmpty() && i + 1 < addresses.size()
            && addresses[i + 1].Kind == QLatin1String("Rechnung")) {
            // An empty customer address: the billing address stands in for it.
            ++i;
            row = &addresses[i];
            a = SplitSalutation(*row, Settings, customerNo);
        }
        // Payment days come from the row only when the switch is 0.
        RDebKredRow r{Settings, order, *row, a, MasterDataVATID(order, *row, masterDataDay), customerNo, QString(),
                      paymentDaysSwitch == 0 ? row->TermPay : 0, paymentDaysSwitch};

        TEXTFRecordWriter w(Buffer);
        WriteDebKredNames(w, r);
        WriteDebKredAddress(w, r);
        WriteDebKredBanks(w, r);
        WriteDebKredTerms(w, r);
        w.LineEnd();
    }
}

namespace {
// The columns of the store the master-data file is made of.
const TStoredSelection& DebKredSelection()
{
    using H = THeadField;
    using A = TAddressField;
    // Only these head and address fields are read; the third list is empty. Built once and kept
    // for the process.
    static const TStoredSelection selection{
        {H::AccountTransfer, H::DebtorAccount, H::Discount, H::PaymentTerms, H::Bank1Name, H::Bank1Code,
         H::Bank1Account, H::Bank1IBAN, H::Bank1BIC, H::Bank2Name, H::Bank2Code, H::Bank2Account, H::Bank2IBAN,
         H::Bank2BIC, H::VatId, H::OID},
        {A::Kind, A::Company, A::Salutation, A::LastName, A::FirstName, A::PostCode, A::City, A::Street, A::Country,
         A::Phone, A::Mail, A::Fax, A::CustomerNo, A::VatId, A::PaymentDays},
        {}};
    return selection;
}

// The addresses of a stored document as the master-data record takes them (rows is emptied first).
void TakeDebKredAddresses(const TStoredDocument& document, std::vector<RAddressRow>& rows)
{
    // Every address of the document gives one row, whatever its kind; the kind is chosen in
    // WriteDebKredRecord.
    rows.clear();
    for (const TStoredAddress& address : std::as_const(document.Addresses)) {
        RAddressRow& row = rows.emplace_back();
        row.Kind = address.Kind;
        row.Company = address.Company;
        row.Salutation = address.Salutation;
        row.LastName = address.LastName;
        row.FirstName = address.FirstName;
        row.ZIP = address.PostCode;
        row.City = address.City;
        row.Street = address.Street;
        row.Country = address.Country;
        row.Phone = address.Phone;
        row.Mail = address.Mail;
        row.Fax = address.Fax;
        row.CustomerNo = address.CustomerNo;
        row.VATID = address.VatId;
        row.TermPay = int(address.PaymentDays);
    }
}

// The account, terms, banks, VAT id and key of a stored document (its transfer flag is taken before).
void TakeDebKredHead(const TStoredHead& head, RDebKredOrder& order)
{
    order.Account = head.DebtorAccount;
    order.Discount = head.Discount;
    order.Terms = head.PaymentTerms;
    order.Banks[0] = {head.Bank1Name, head.Bank1Code, head.Bank1Account, head.Bank1IBAN, head.Bank1BIC};
    order.Banks[1] = {head.Bank2Name, head.Bank2Code, head.Bank2Account, head.Bank2IBAN, head.Bank2BIC};
    order.VATID = head.VatId;
    order.Key = head.OID;
}
} // namespace

QString TEXTFExport::WriteDebKredFile(TOrderTables& store, int paymentDaysSwitch, IProgress* progress, bool,
                                      const QString& addressType)
{
    // The file is named after the batch's last month, and month 1 is used without a period.
    int year = MonthIndexYear(LastMonthIndex);
    const int month = LastMonthIndex > 0 ? MonthIndexMonth(LastMonthIndex) : 1;
    QString error, fileName;
    // After a failed file in a run nothing more is written, and a name that cannot be built gives
    // no file; both return an empty name.
    if ((m_fileSet && m_fileFailed) || !BuildFileName(1, year, month, 0, error, fileName))
        return QString();
    // A year before 2000 is replaced by the current year for the header; the file name was built
    // with the year as it was.
    if (year < 2000)
        year = TAppEnv::Today().year();
    WriteDebKredColumnHeader(year, month);

    // The rows go to the file in pieces: the file's header does not depend on them,
    // so memory stays the same however many customers there are.
    std::unique_ptr<TFileSetWriter> own;
    QIODevice* file = OpenOutput(fileName, own);
    // written turns false at the first short write and ends the loop.
    bool written = file != nullptr;
    const auto flush = [&] {
        if (written && !Buffer.isEmpty())
            written = file->write(Buffer) == Buffer.size();
        Buffer.resize(0);
    };
    // Drops the file, fails the run's files and reports the text; the caller gets an empty name.
    const auto failed = [&](const QString& text) {
        if (own)
            own->Discard();
        Buffer = QByteArray();
        m_fileFailed = true;
        WriteLog(QStringLiteral("DATEV-Export: ") + QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')));
        AddError(text);
        return QString();
    };

    TStoredDocumentReader reader(store.Database(), DebKredSelection(), store.SortFields());
    // The progress counts every head row, transferred or not.
    if (progress)
        progress->SetMax(store.RowCount(QLatin1String(StoredTable(THeadField::OID))));
    // The customers are read while the records before them are written.
    reader.SetReadAhead(true);
    if (!reader.Start())
        return failed(reader.Error());
    RDebKredOrder order;
    std::vector<RAddressRow> rows;
    TStoredDocument document;
    while (written && reader.Next(document)) {
        if (progress)
            progress->Step();
        const TStoredHead& head = document.Head;
        order.Transfer = head.AccountTransfer;
        // A document without the transfer flag gives no row.
        if (!order.Transfer)
            continue;
        TakeDebKredAddresses(document, rows);
        TakeDebKredHead(head, order);
        WriteDebKredRecord(order, rows, paymentDaysSwitch, addressType);
        // Once it passes 1 MiB, the buffer is written out and emptied, so memory does not grow
        // with the number of customers.
        if (Buffer.size() > (1 << 20))
            flush();
    }
    // A store that cannot be read to its end gives no master-data file missing customers.
    if (!reader.Error().isEmpty())
        return failed(reader.Error());
    flush();
    // A failed write or commit discards the own writer and reports through FileFailed.
    if (!written || !CloseOutput(own)) {
        const QString reason = OutputFailure(file, own);
        if (own)
            own->Discard();
        Buffer = QByteArray();
        FileFailed(fileName, reason);
        return QString();
    }
    // The buffer is released rather than kept, since the master-data file comes last in the run.
    Buffer = QByteArray();
    Files.AddFile(fileName, FibuFileKind::MasterData, FirstBookingDate);
    return fileName;
}

// ---- the run ---------------------------------------------------------------------------

TEXTFExportResult TEXTFExport::ExportBatch(TOrderTables& store, qint64& highestInvoice, qint64& highestCreditNote,
                                           const TDATEVExportOptions& options)
{
    TEXTFExportResult result;
    TExportIssues errors;
    // The files of the run appear together when every one was written; a failure leaves the folder as it was.
    TFileSetWriter fileSet;
    // OpenOutput, BuildFileName and the save steps check m_fileSet to write into the set instead
    // of the folder.
    m_fileSet = &fileSet;
    m_fileFailed = false;
    // The Belegfeld 1 values noted are those of this batch alone.
    m_documentFields1.clear();
    m_documentFields1Order.clear();
    m_fullLengthFields1.clear();
    m_lastDocumentField1.clear();
    m_documentField1Limit = 0;
    // Files that are not written move no key.
    const qint64 invoiceBefore = highestInvoice;
    const qint64 creditNoteBefore = highestCreditNote;
    // The caller shows the progress; without one the run goes silently.
    TNullProgress silent;
    IProgress* progress = options.Progress ? options.Progress : &silent;
    // The months come first, with the silent progress when the caller gave none. A read that
    // failed also fails the run's files, so nothing partial is delivered.
    if (!options.MasterDataOnly) {
        TDATEVExportOptions run = options;
        run.Progress = progress;
        ExportMonths(store, highestInvoice, highestCreditNote, run);
        if (ReadFailed())
            m_fileFailed = true;
    }
    const TPersonenkonto& debtor = Settings.Debtor;
    // The master-data file is written only when the default customer account is all digits and the
    // debtor master data is not ignored.
    if (IsDigitsOnly(debtor.customer_account_default) && !debtor.PKIgnoreDebitorenStamm) {
        SetBatchName(QStringLiteral("DebKred"));
        WriteDebKredFile(store, options.PaymentDaysSwitch, progress, true, QStringLiteral("Kunde"));
        // The document marks so far, from the bookings and the master data, go to the store.
        StoreDocumentErrors(store);
    }
    Buffer = QByteArray();
    // The set is detached before the commit, so no further file is opened into it.
    m_fileSet = nullptr;
    if (!m_fileFailed && !fileSet.Commit())
        FileFailed(fileSet.ErrorFileName(), fileSet.ErrorCause());
    // A failure drops every file: the set is discarded, the list is emptied and the highest keys
    // are set back, so the next run by key takes the same documents again.
    if (m_fileFailed) {
        fileSet.Discard();
        Files.Clear();
        highestInvoice = invoiceBefore;
        highestCreditNote = creditNoteBefore;
        WrittenPastKeyStop.clear();
    }
    for (const TFibuFile& f : Files.Files())
        result.Files << f.FileName;
    // Zipping needs the option, the setting and at least one written file.
    if (options.Zip && Settings.ZipPostversand > 0 && Files.Count() > 0) {
        const RZipResult archive = ZipExportFiles(Files.ZipEntries(), ExportFolder(Settings),
                                                  QStringLiteral("EXTF_VK-Belege"), FirstMonthIndex, LastMonthIndex,
                                                  Settings.ZipPostversand, Settings.Edition.StoTax);
        // Files gone before they could be packed: the archive lacks them.
        for (const TUserMessage& missing : archive.Messages)
            Issues.Add(TIssueLevel::Warning, QString(), missing.Text);
        if (archive.Written) {
            result.ZipFile = archive.FileName;
        } else {
            QString text = QStringLiteral("Die ZIP Datei\r%1\rkonnte nicht erstellt werden.")
                               .arg(QDir::toNativeSeparators(archive.FileName));
            if (!archive.Error.isEmpty())
                text += QLatin1Char('\r') + archive.Error;
            AddError(text);
        }
    }
    result.Issues = Issues;
    // Errors are copied apart so that Errors lists them grouped, while Issues also keeps the
    // warnings.
    for (const TExportIssue& issue : Issues.List())
        if (issue.Level == TIssueLevel::Error)
            errors.Add(issue);
    result.Errors = errors.GroupedLines();
    result.SkippedDocuments = SkippedDocuments;
    result.WrittenDocuments = WrittenDocuments;
    result.LeftOutDocuments = LeftOutDocuments;
    result.WrittenPastKeyStop = WrittenPastKeyStop;
    result.LastKeysError = LastKeysError;
    result.DocumentField1Limit = m_documentField1Limit;
    // Collisions are reported only when files were written, and only for texts that more than one
    // value shares.
    if (!result.Files.isEmpty())
        for (const QByteArray& written : std::as_const(m_documentFields1Order)) {
            const RWrittenDocumentField& field = m_documentFields1.value(written);
            if (field.Count > 1)
                result.DocumentField1Collisions.append(
                    {FromWindows1252(written), field.Documents, field.Count});
        }
    // Success means no error; warnings are allowed.
    result.Success = !Issues.HasErrors();
    return result;
}

void TEXTFExport::NoteDocumentField1(const QString& value, int limit)
{
    // The lines of a document follow one another with the same value.
    if (value == m_lastDocumentField1 && limit == m_documentField1Limit)
        return;
    m_lastDocumentField1 = value;
    m_documentField1Limit = limit;
    // A cut text has the field's full length: a shorter plain value can equal none.
    const bool ascii = AllPrintableAscii(value);
    // Only a value at least as long as the limit can be cut. A value outside printable ASCII is
    // always checked, because normalising can make it longer.
    if (limit <= 0 || (value.size() < limit && ascii))
        return;
    // The text as the field carries it, without its quotes, and whether the cut shortened it.
    QByteArray written;
    bool cut = false;
    if (ascii) {
        // Normalised printable ASCII keeps its length: one byte per character (see DocumentField).
        const qsizetype count = qMin<qsizetype>(value.size(), limit);
        written.resize(count);
        const char16_t* c = QStringView(value).utf16();
        for (qsizetype i = 0; i < count; ++i)
            written[i] = kDocumentFieldChars[c[i]];
        cut = value.size() > limit;
    } else {
        QByteArray full;
        QByteArray part;
        {
            TEXTFRecordWriter w(full);
            w.DocumentField(value, 0);
        }
        {
            TEXTFRecordWriter w(part);
            w.DocumentField(value, limit);
        }
        // The value counts as cut when the limited bytes differ from the full ones; the text kept
        // is the limited bytes without their quotes.
        cut = full != part;
        written = part.mid(1, part.size() - 2);  // a copy of its own size
    }
    auto it = m_documentFields1.find(written);
    if (!cut) {
        // Not cut: it matters only where a cut value is or will be the same text.
        if (it != m_documentFields1.end())
            AddDocumentField1(*it, value);
        else
            m_fullLengthFields1.insert(qHash(written));
        return;
    }
    if (it == m_documentFields1.end()) {
        it = m_documentFields1.insert(written, {});
        m_documentFields1Order << written;
        // A document before it whose own value is this text.
        if (m_fullLengthFields1.contains(qHash(written)))
            AddDocumentField1(*it, FromWindows1252(written));
    }
    AddDocumentField1(*it, value);
}

void TEXTFExport::AddDocumentField1(RWrittenDocumentField& field, const QString& value)
{
    constexpr int kKept = 6;
    // A value among the kept names is not counted again. Only the first six names are kept; after
    // that only the count grows.
    if (field.Documents.contains(value))
        return;
    ++field.Count;
    if (field.Documents.size() < kKept)
        field.Documents << value;
}

QString TEXTFExportResult::Folder() const
{
    // The folder of the first file, or of the zip when there are no files; empty when there is
    // neither.
    QStringList all = Files;
    if (!ZipFile.isEmpty())
        all << ZipFile;
    if (all.isEmpty())
        return QString();
    return QDir::toNativeSeparators(QFileInfo(all.first()).absolutePath());
}

QStringList TEXTFExportResult::DocumentField1Lines() const
{
    if (DocumentField1Collisions.isEmpty())
        return {};
    // The total adds up the colliding documents of all texts.
    int documents = 0;
    for (const TDocumentFieldCollision& c : DocumentField1Collisions)
        documents += c.Count;
    QStringList lines;
    lines << QStringLiteral("Belegfeld 1 wird auf %1 Zeichen gekürzt: bei %2 Belegen ist es danach gleich dem eines "
                            "anderen Belegs, DATEV kann ihre offenen Posten nicht auseinanderhalten:")
                 .arg(DocumentField1Limit)
                 .arg(documents);
    // At most ten texts are listed, followed by the number of the rest.
    constexpr int kShown = 10;
    for (int i = 0; i < DocumentField1Collisions.size() && i < kShown; ++i) {
        const TDocumentFieldCollision& c = DocumentField1Collisions.at(i);
        QString named = ShortDocumentList(c.Documents);
        // An ellipsis marks names left out when more documents collided than were kept, unless the
        // short list already ends with one.
        if (c.Count > c.Documents.size() && !named.endsWith(QStringLiteral("…")))
            named += QStringLiteral(", …");
        lines << QStringLiteral("%1 → \"%2\"").arg(named, c.Written);
    }
    if (DocumentField1Collisions.size() > kShown)
        lines << QStringLiteral("… und %1 weitere").arg(DocumentField1Collisions.size() - kShown);
    // Format 7 with the limit on cuts to 12, formats 9 and 12 to 36, without the limit 50.
    const QString longer = DocumentField1Limit < 36
                               ? QStringLiteral("das EXTF-Format 9 oder 12 einstellen (EXTF/Version \"700\" oder "
                                                "\"700_12\": Belegfeld 1 bis 36 Zeichen)")
                               : QStringLiteral("die Kürzung ausschalten (EXTF/BelegfeldLimit12 aus: Belegfeld 1 bis "
                                                "50 Zeichen)");
    // Below 36 the format is the cause, so a newer format is suggested; at 36 or more, only
    // switching off the cut helps.
    lines << QStringLiteral("Abhilfe: unter \"Setup\" > \"Finanzbuchhaltung\" > \"Belegfelder\" für Belegfeld 1 eine "
                            "Nummer mit höchstens %1 Zeichen wählen, oder in den DATEV-Einstellungen (Bellwyn.xml) %2.")
                 .arg(DocumentField1Limit)
                 .arg(longer);
    return lines;
}
