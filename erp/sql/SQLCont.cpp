#include "erp/sql/SQLCont.h"

#include "erp/sql/ODBCDataSources.h"
#include "erp/sql/ODBCStatement.h"
#include "erp/sql/SQLConnection.h"
#include "erp/sql/SQLDialect.h"
#include "erp/sql/SQLGuard.h"
#include "base/Variants.h"
#include "base/COMObj.h"
#include "base/DayNumbers.h"
#include "base/Log.h"

#include <charconv>
#include <cstring>
#include <utility>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QSqlResult>
#include <QStringDecoder>
#include <QVariant>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <deque>
#include <limits>

namespace {

const QString rserraccessdata = QStringLiteral(
    "Es konnte keinen Verbindung zur Datenbank aufgebaut werden.\n"
    "Wahrscheinlich sind die Zugangsdaten nicht korrekt.\n"
    "Bitte prüfen Sie diese!");
const QString cmsgdlgsetup = QStringLiteral("Einstellungen");

std::atomic<bool> g_directReading{true};
TScopedSQLRecorder* g_recorder = nullptr;
TSQLFailureGate* g_gate = nullptr;
// A failure that tests inject (InjectFailure) and the label it is for. A
// statement may be read ahead on another thread while a test injects one.
std::atomic<bool> g_injected{false};
std::mutex g_injectedMutex;
QString g_injectedError;
QString g_injectedLabel;
// Statements read ahead on another thread are recorded as well.
std::mutex g_recorderMutex;

std::atomic<bool> g_logConnections{false};
std::atomic<bool> g_logStatements{false};

bool DebugOn()
{
    return g_logConnections.load(std::memory_order_relaxed) || g_logStatements.load(std::memory_order_relaxed);
}

bool DebugFullOn()
{
    return g_logStatements.load(std::memory_order_relaxed);
}

// A value of an ODBC connection string; braced when it holds a separator.
QString OdbcValue(const QString& value)
{
    static const QRegularExpression special(QStringLiteral("[;{}=]"));
    if (value.contains(special) || value != value.trimmed())
        return QLatin1Char('{') + QString(value).replace(QLatin1Char('}'), QLatin1String("}}")) + QLatin1Char('}');
    return value;
}

QString DecodeBytes(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder ansi("windows-1252");
    if (ansi.isValid())
        return ansi.decode(bytes);
    return QString::fromLatin1(bytes);
}

QString GermanFloat(double value)
{
    return QString::number(value, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The types the drivers give for almost every value, read straight from the
// variant's own header: QVariant's isNull, isValid, typeId and toString are calls
// out of line each, and a field is read for every row. A variant flagged null
// (or of no type) is None; a type not listed here is Other and takes the
// general path. For the listed types isNull() is exactly the null flag.
enum class THeld { None, Text, LongLong, Int, Double, Other };

inline THeld HeldKind(const QVariant& v)
{
    const QVariant::Private& d = v.data_ptr();
    const QtPrivate::QMetaTypeInterface* type = d.typeInterface();
    if (d.is_null || !type)
        return THeld::None;
    if (type == QMetaType::fromType<QString>().iface())
        return THeld::Text;
    if (type == QMetaType::fromType<qlonglong>().iface())
        return THeld::LongLong;
    if (type == QMetaType::fromType<int>().iface())
        return THeld::Int;
    if (type == QMetaType::fromType<double>().iface())
        return THeld::Double;
    return THeld::Other;
}

// The value of a variant whose HeldKind named its type.
template <class T>
inline const T& Held(const QVariant& v)
{
    return *static_cast<const T*>(v.constData());
}

// A text without blanks and control characters at its ends: the text itself
// (shared, nothing copied) when its ends have none; an empty text as it is
// (null or not, as TrimBlanksAndControls leaves it).
inline bool HasTrimmedEnds(const QString& text)
{
    return text.isEmpty() || (text.front().unicode() > 32 && text.back().unicode() > 32);
}

inline QString TrimmedText(const QString& text)
{
    return HasTrimmedEnds(text) ? text : TrimBlanksAndControls(text);
}

// The same of a text made for it: handed on as it is (no reference counted up
// for the copy and down for the text made) when its ends have none.
inline QString TrimmedText(QString&& text)
{
    return HasTrimmedEnds(text) ? std::move(text) : TrimBlanksAndControls(text);
}

// The decimal digits of a whole number, as QString::number gives them.
inline QString WholeNumberText(qint64 value)
{
    QString text;
    TSQLValues::AppendWholeNumber(text, value);
    return text;
}

// The text of a field value as the German program shows it.
QString ValueText(const QVariant& v)
{
    switch (HeldKind(v)) {
    case THeld::None:
        return QString();
    case THeld::Text:
        return TrimmedText(Held<QString>(v));
    case THeld::LongLong:
        return WholeNumberText(Held<qlonglong>(v));
    case THeld::Int:
        return WholeNumberText(Held<int>(v));
    case THeld::Double:
        return GermanFloat(Held<double>(v));
    case THeld::Other:
        break;
    }
    if (v.isNull() || !v.isValid())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        return TrimBlanksAndControls(DecodeBytes(v.toByteArray()));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.toString(QStringLiteral("dd.MM.yyyy"));
        return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        return GermanFloat(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return TrimBlanksAndControls(v.toString());
    }
}

// As FieldAsFloat reads a value; `ok` false for NULL and a text that is no number.
double NumberOfValue(const QVariant& v, bool* ok)
{
    *ok = false;
    switch (HeldKind(v)) {
    case THeld::None:
        return 0.0;
    case THeld::Double:
        *ok = true;
        return Held<double>(v);
    case THeld::LongLong:
        *ok = true;
        return double(Held<qlonglong>(v));
    case THeld::Int:
        *ok = true;
        return Held<int>(v);
    default:
        break;
    }
    if (v.isNull() || !v.isValid())
        return 0.0;
    *ok = true;
    if (IsFloatVariant(v) || IsIntegralVariant(v) || v.typeId() == QMetaType::Bool)
        return v.toDouble();
    const QString text = TrimBlanksAndControls(v.typeId() == QMetaType::QByteArray ? DecodeBytes(v.toByteArray()) : v.toString());
    double value = text.toDouble(ok);
    if (!*ok)
        value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(ok);
    return *ok ? value : 0.0;
}

bool IsNullValue(const QVariant& v)
{
    const THeld kind = HeldKind(v);
    if (kind != THeld::Other)
        return kind == THeld::None;
    return v.isNull() || !v.isValid();
}

// Whether the names of `params` are `names`, in their order.
bool SameNames(const QMap<QString, QVariant>& params, const QStringList& names)
{
    if (params.size() != names.size())
        return false;
    qsizetype i = 0;
    for (auto it = params.keyBegin(); it != params.keyEnd(); ++it, ++i)
        if (*it != names.at(i))
            return false;
    return true;
}

bool IsSQLWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#')
        || c == QLatin1Char('$');
}

// The text with the number `key` replaced by the placeholder ":name", when the
// number stands exactly once outside texts, quoted names and comments, right
// after a plain "=", and no other number has the same digits; false otherwise.
// `last` keeps where the number stood and the text's other numbers, so that the
// same text with another key is recognised without reading it through again.
bool KeyTemplate(const QString& text, qint64 key, const QString& name, QString* out, TKeyTemplate* last)
{
    if (key < 0)
        return false;
    const QString digits = QString::number(key);
    if (last && last->At >= 0 && last->Name == name && !last->Numbers.contains(digits)) {
        // The same text as last time but for the key's digits.
        const qsizetype tail = last->Template.size() - last->At - 1 - name.size();
        const QStringView t(last->Template);
        const QStringView s(text);
        if (s.size() == last->At + digits.size() + tail && s.left(last->At) == t.left(last->At)
            && s.mid(last->At, digits.size()) == digits && s.right(tail) == t.right(tail)) {
            *out = last->Template;
            return true;
        }
    }
    QStringList numbers;
    const qsizetype n = text.size();
    qsizetype found = -1;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'')) {
            ++i;
            while (i < n) {
                if (text.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('\'')) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else if (c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('"') ? QLatin1Char('"') : QLatin1Char(']');
            ++i;
            while (i < n && text.at(i) != close)
                ++i;
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && text.at(i + 1) == QLatin1Char('-')) {
            while (i < n && text.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && text.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c.isDigit()) {
            const qsizetype start = i;
            while (i < n && (IsSQLWordChar(text.at(i)) || text.at(i) == QLatin1Char('.')))
                ++i;
            if (QStringView(text).mid(start, i - start) != digits) {
                if (last)
                    numbers.append(text.mid(start, i - start));
                continue;
            }
            qsizetype before = start - 1;
            while (before >= 0 && text.at(before).isSpace())
                --before;
            const bool afterEquals = before >= 0 && text.at(before) == QLatin1Char('=')
                && (before == 0 || !QStringLiteral("<>!=:").contains(text.at(before - 1)));
            if (!afterEquals || found >= 0)
                return false;
            found = start;
        } else if (IsSQLWordChar(c)) {
            while (i < n && IsSQLWordChar(text.at(i)))
                ++i;
        } else {
            ++i;
        }
    }
    if (found < 0)
        return false;
    *out = text.left(found) + QLatin1Char(':') + name + text.mid(found + digits.size());
    if (last) {
        last->Template = *out;
        last->Name = name;
        last->At = found;
        last->Numbers = numbers;
    }
    return true;
}

// The first dates of the parts cut by rows after the first (`statement`:
// TStatementParts::StartsStatement) for the range [from, to), read on
// `connection` and recorded under `label`; false when they cannot be counted.
bool PartStartsByRows(TSQLConnection& connection, const QString& label, const QString& statement,
                      const QDateTime& from, const QDateTime& to, QVector<QDateTime>* starts)
{
    const QString executed = connection.DriverText(statement);
    QSqlQuery query(connection.Database());
    // Read to its end right here: it holds the connection for no other statement.
    QString refusal;
    if (!TODBCOpenResults::MayRun(connection.Handle, &query, &refusal))
        return false;
    query.setForwardOnly(true);
    if (!query.prepare(executed))
        return false;
    query.bindValue(QStringLiteral(":partfrom"), from);
    query.bindValue(QStringLiteral(":partto"), to);
    TODBCExecutions::Note();
    if (!query.exec())
        return false;
    TScopedSQLRecorder::RecordExecution(label, executed,
                                        {{QStringLiteral("partfrom"), from}, {QStringLiteral("partto"), to}});
    QDateTime last = from;
    while (query.next()) {
        const QDateTime start = TSQLValues::DateTimeOfValue(query.value(0));
        if (!start.isValid() || start < last)
            return false;
        if (start > last && start < to)
            starts->append(start);
        last = start;
    }
    return query.lastError().type() == QSqlError::NoError;
}

} // namespace

// ---------------------------------------------------------------------------

void FreeSharedConnections()
{
    TSQLConnection::FreeShared();
}

// ---------------------------------------------------------------------------

TSQLReadTransaction::TSQLReadTransaction(TSQLCont& cont)
{
    if (!cont.m_connection || !cont.m_connection->IsOpen() || !cont.m_connection->SQLite)
        return;
    m_connection = cont.m_connection;
    QString refusal;
    if (!TODBCOpenResults::MayRun(m_connection->Handle, this, &refusal)) {
        m_connection.reset();
        return;
    }
    // Begun by a statement of its own: the driver stays in auto-commit and
    // keeps reading results as it does outside a transaction.
    QSqlQuery begin(m_connection->Database());
    TODBCExecutions::Note();
    m_open = begin.exec(QStringLiteral("BEGIN"));
    if (!m_open) {
        m_connection.reset();
        return;
    }
    m_label = cont.m_label;
    TScopedSQLRecorder::RecordExecution(m_label, QStringLiteral("BEGIN"), {});
}

TSQLReadTransaction::~TSQLReadTransaction()
{
    if (!m_open || !m_connection->IsOpen())
        return;
    QString refusal;
    if (!TODBCOpenResults::MayRun(m_connection->Handle, this, &refusal)) {
        // The holder of that result ends the read early; the transaction ends with the connection.
        WriteLog(m_label + QStringLiteral(" - COMMIT: ") + refusal);
        return;
    }
    QSqlQuery end(m_connection->Database());
    TODBCExecutions::Note();
    const bool committed = end.exec(QStringLiteral("COMMIT"));
    if (!committed)
        end.exec(QStringLiteral("ROLLBACK"));
    TScopedSQLRecorder::RecordExecution(m_label, committed ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"), {});
}

// ---------------------------------------------------------------------------

namespace {

// The parts of a date, a time or a time stamp in the 64 bits of a cell: the
// milliseconds (all a time stamp's value takes of its fraction: 13 bits),
// second and minute (6 bits each), hour and day (5), month (4) and year (16).
// Parts out of these ranges (no driver gives them) do not fit: false, and
// the value is kept as it is made instead.
constexpr int kMsecBits = 13;
constexpr int kSecondShift = kMsecBits;
constexpr int kMinuteShift = kSecondShift + 6;
constexpr int kHourShift = kMinuteShift + 6;
constexpr int kDayShift = kHourShift + 5;
constexpr int kMonthShift = kDayShift + 5;
constexpr int kYearShift = kMonthShift + 4;
static_assert(kYearShift + 16 <= 64);

bool PackStamp(const TODBCStamp& stamp, qint64* packed)
{
    if (stamp.Month >= 16 || stamp.Day >= 32 || stamp.Hour >= 32 || stamp.Minute >= 64 || stamp.Second >= 64)
        return false;
    const quint64 msec = stamp.Fraction / 1000000;
    static_assert(quint64(std::numeric_limits<quint32>::max()) / 1000000 < (1u << kMsecBits));
    *packed = qint64(msec | quint64(stamp.Second) << kSecondShift | quint64(stamp.Minute) << kMinuteShift
                     | quint64(stamp.Hour) << kHourShift | quint64(stamp.Day) << kDayShift
                     | quint64(stamp.Month) << kMonthShift | quint64(quint16(stamp.Year)) << kYearShift);
    return true;
}

// The parts PackStamp packed, of that kind: the same value is made of them
// (the fraction given in whole milliseconds).
TODBCStamp UnpackStamp(TODBCStamp::TKind kind, qint64 packed)
{
    const quint64 bits = quint64(packed);
    const auto part = [bits](int shift, int width) { return quint16((bits >> shift) & ((1u << width) - 1)); };
    TODBCStamp stamp;
    stamp.Kind = kind;
    stamp.Year = qint16(part(kYearShift, 16));
    stamp.Month = part(kMonthShift, 4);
    stamp.Day = part(kDayShift, 5);
    stamp.Hour = part(kHourShift, 5);
    stamp.Minute = part(kMinuteShift, 6);
    stamp.Second = part(kSecondShift, 6);
    stamp.Fraction = quint32(part(0, kMsecBits)) * 1000000u;
    return stamp;
}

} // namespace

// ---------------------------------------------------------------------------

TKeptRows& TKeptRows::operator=(TKeptRows&& other) noexcept
{
    m_cells = std::move(other.m_cells);
    m_texts = std::move(other.m_texts);
    m_others = std::move(other.m_others);
    m_sourceTexts = std::move(other.m_sourceTexts);
    m_first = std::exchange(other.m_first, 0);
    m_rows = std::exchange(other.m_rows, 0);
    m_columns = other.m_columns;
    m_readAhead = std::exchange(other.m_readAhead, false);
    other.m_cells.clear();
    other.m_texts.clear();
    other.m_others.clear();
    other.m_sourceTexts.clear();
    return *this;
}

void TKeptRows::Restart(int columns)
{
    // clear() keeps the buffers' memory (they are never shared); only the
    // values kept aside have destructors to run.
    m_cells.clear();
    m_texts.clear();
    m_others.clear();
    m_sourceTexts.clear();
    m_first = 0;
    m_rows = 0;
    m_columns = columns;
    m_readAhead = false;
}

const QVariant& TKeptRows::At(qsizetype row, int column, QVariant& holder) const
{
    if (column < 0 || column >= m_columns) {
        holder = QVariant();
        return holder;
    }
    const TCell& cell = Cell(row, column);
    switch (cell.Kind) {
    case TCell::Other:
        return m_others.at(cell.Offset);
    case TCell::Text:
        holder = TODBCStatement::WideText(m_texts.data() + cell.Offset, cell.Length);
        break;
    case TCell::Int:
        holder = QVariant(int(cell.Whole));
        break;
    case TCell::LongLong:
        holder = QVariant(qlonglong(cell.Whole));
        break;
    case TCell::Double:
        holder = QVariant(cell.Real);
        break;
    case TCell::Date:
    case TCell::Time:
    case TCell::DateTime: {
        TODBCStamp stamp;
        StampAt(row, column, &stamp);
        holder = stamp.MakeValue();
        break;
    }
    }
    return holder;
}

bool TKeptRows::StampAt(qsizetype row, int column, TODBCStamp* stamp) const
{
    if (column < 0 || column >= m_columns)
        return false;
    const TCell& cell = Cell(row, column);
    switch (cell.Kind) {
    case TCell::Date:
        *stamp = UnpackStamp(TODBCStamp::Date, cell.Whole);
        return true;
    case TCell::Time:
        *stamp = UnpackStamp(TODBCStamp::Time, cell.Whole);
        return true;
    case TCell::DateTime:
        *stamp = UnpackStamp(TODBCStamp::DateTime, cell.Whole);
        return true;
    default:
        return false;
    }
}

void TKeptRows::Append(QVariant&& value)
{
    TCell cell;
    cell.Length = 0;
    switch (HeldKind(value)) {
    case THeld::Int:
        cell.Kind = TCell::Int;
        cell.Whole = Held<int>(value);
        break;
    case THeld::LongLong:
        cell.Kind = TCell::LongLong;
        cell.Whole = Held<qlonglong>(value);
        break;
    case THeld::Double:
        cell.Kind = TCell::Double;
        cell.Real = Held<double>(value);
        break;
    default:
        // Texts not bound (read with SQLGetData or through Qt's driver), NULLs,
        // dates and the rest: kept as they came.
        cell.Kind = TCell::Other;
        cell.Offset = m_others.size();
        m_others.append(std::move(value));
        break;
    }
    m_cells.push_back(cell);
}

void TKeptRows::AppendOther(const QVariant& value)
{
    TCell cell;
    cell.Kind = TCell::Other;
    cell.Length = 0;
    cell.Offset = m_others.size();
    m_others.append(value);
    m_cells.push_back(cell);
}

void TKeptRows::AppendText(const char16_t* units, qsizetype length)
{
    TCell cell;
    cell.Kind = TCell::Text;
    Q_ASSERT(length >= 0 && length <= std::numeric_limits<qint32>::max());
    cell.Offset = qsizetype(m_texts.size());
    cell.Length = qint32(length);
    m_texts.insert(m_texts.end(), units, units + length);
    m_cells.push_back(cell);
}

void TKeptRows::AppendNumber(TODBCStatement::TNumberKind kind, qint64 whole, double real)
{
    TCell cell;
    cell.Length = 0;
    switch (kind) {
    case TODBCStatement::TNumberKind::Int:
        cell.Kind = TCell::Int;
        cell.Whole = whole;
        break;
    case TODBCStatement::TNumberKind::LongLong:
        cell.Kind = TCell::LongLong;
        cell.Whole = whole;
        break;
    case TODBCStatement::TNumberKind::Double:
        cell.Kind = TCell::Double;
        cell.Real = real;
        break;
    case TODBCStatement::TNumberKind::None:
        AppendOther(QVariant());
        return;
    }
    m_cells.push_back(cell);
}

void TKeptRows::AppendStamp(const TODBCStamp& stamp)
{
    TCell cell;
    cell.Length = 0;
    switch (stamp.Kind) {
    case TODBCStamp::Date: cell.Kind = TCell::Date; break;
    case TODBCStamp::Time: cell.Kind = TCell::Time; break;
    case TODBCStamp::DateTime: cell.Kind = TCell::DateTime; break;
    case TODBCStamp::None: AppendOther(QVariant()); return;
    }
    if (!PackStamp(stamp, &cell.Whole)) {
        AppendOther(stamp.MakeValue());
        return;
    }
    m_cells.push_back(cell);
}

QString TKeptRows::SourceText(qsizetype row, int column) const
{
    if (m_sourceTexts.isEmpty() || column < 0 || column >= m_columns)
        return QString();
    return m_sourceTexts.value((m_first + row) * m_columns + column);
}

void TKeptRows::SetSourceText(int column, const QString& text)
{
    m_sourceTexts.insert((m_rows - 1) * m_columns + column, text);
}

void TKeptRows::CopyRow(const TKeptRows& from, qsizetype row)
{
    Q_ASSERT(from.m_columns == m_columns);
    ++m_rows;
    for (int c = 0; c < m_columns; ++c) {
        const TCell& cell = from.Cell(row, c);
        if (cell.Kind == TCell::Text)
            AppendText(from.m_texts.data() + cell.Offset, cell.Length);
        else if (cell.Kind == TCell::Other)
            AppendOther(from.m_others.at(cell.Offset));
        else
            m_cells.push_back(cell);
    }
    if (!from.m_sourceTexts.isEmpty())
        for (int c = 0; c < m_columns; ++c) {
            const QString text = from.SourceText(row, c);
            if (!text.isNull())
                SetSourceText(c, text);
        }
}

void TKeptRows::DropFront()
{
    if (Empty())
        return;
    ++m_first;
    // Rows read ahead keep their values for the reader that frees them.
    if (m_readAhead)
        return;
    if (m_first == m_rows) {
        Restart(m_columns);
        return;
    }
    // Rows are dropped one by one while the rows after them are read: the
    // rows left move to the front of the buffers (which keep their memory)
    // only when the dropped rows make up half of them.
    if (m_first < 64 || 2 * m_first < m_rows)
        return;
    const qsizetype drop = m_first * m_columns;
    m_cells.erase(m_cells.begin(), m_cells.begin() + drop);
    // Texts and values aside lie in the order of their cells: those of the
    // rows left move to the front as well.
    qsizetype firstText = -1;
    qsizetype firstOther = -1;
    for (const TCell& cell : m_cells) {
        if (cell.Kind == TCell::Text && firstText < 0)
            firstText = cell.Offset;
        else if (cell.Kind == TCell::Other && firstOther < 0)
            firstOther = cell.Offset;
        if (firstText >= 0 && firstOther >= 0)
            break;
    }
    const qsizetype textShift = firstText < 0 ? qsizetype(m_texts.size()) : firstText;
    const qsizetype otherShift = firstOther < 0 ? m_others.size() : firstOther;
    m_texts.erase(m_texts.begin(), m_texts.begin() + textShift);
    m_others.remove(0, otherShift);
    for (TCell& cell : m_cells) {
        if (cell.Kind == TCell::Text)
            cell.Offset -= textShift;
        else if (cell.Kind == TCell::Other)
            cell.Offset -= otherShift;
    }
    if (!m_sourceTexts.isEmpty()) {
        QHash<qsizetype, QString> texts;
        for (auto it = m_sourceTexts.cbegin(); it != m_sourceTexts.cend(); ++it)
            if (it.key() >= drop)
                texts.insert(it.key() - drop, it.value());
        m_sourceTexts = std::move(texts);
    }
    m_rows -= m_first;
    m_first = 0;
}

void TKeptParts::Restart(int columns)
{
    for (TKeptRows& part : m_parts)
        if (!part.ReadAhead() && !m_spare.HasMemory())
            m_spare = std::move(part);
    m_parts.clear();
    m_spare.Restart(columns);
    m_columns = columns;
    m_size = 0;
}

bool TKeptParts::HasMemory() const
{
    if (m_spare.HasMemory())
        return true;
    for (const TKeptRows& part : m_parts)
        if (part.HasMemory())
            return true;
    return false;
}

void TKeptParts::Reserve(qsizetype rows)
{
    if (!m_parts.empty() && !m_parts.back().ReadAhead())
        m_parts.back().Reserve(rows);
    else
        m_spare.Reserve(rows);
}

QString TKeptParts::SourceText(qsizetype row, int column) const
{
    for (const TKeptRows& part : m_parts) {
        const qsizetype size = part.Size();
        if (row < size)
            return part.SourceText(row, column);
        row -= size;
    }
    return QString();
}

void TKeptParts::BeginRow()
{
    if (m_parts.empty() || m_parts.back().ReadAhead()) {
        m_spare.Restart(m_columns);
        m_parts.push_back(std::move(m_spare));
    }
    m_parts.back().BeginRow();
    ++m_size;
}

void TKeptParts::AppendPart(TKeptRows&& part)
{
    Q_ASSERT(part.Columns() == m_columns && part.ReadAhead());
    if (part.Empty())
        return;
    m_size += part.Size();
    m_parts.push_back(std::move(part));
}

TKeptRows TKeptParts::DropFront()
{
    if (m_size == 0)
        return TKeptRows();
    // An own part is never left empty in front (it goes once its last row does).
    TKeptRows& front = m_parts.front();
    front.DropFront();
    --m_size;
    if (!front.Empty())
        return TKeptRows();
    TKeptRows done = std::move(front);
    m_parts.erase(m_parts.begin());
    if (done.ReadAhead())
        return done;
    if (!m_spare.HasMemory())
        m_spare = std::move(done);
    return TKeptRows();
}

TKeptRows TKeptParts::TakeRows()
{
    TKeptRows rows;
    if (m_parts.size() == 1 && !m_parts.front().ReadAhead()) {
        rows = std::move(m_parts.front());
    } else {
        // Not so for a reader's rows (only own ones): copied into one.
        rows.Restart(m_columns);
        for (const TKeptRows& part : m_parts)
            for (qsizetype row = 0; row < part.Size(); ++row)
                rows.CopyRow(part, row);
    }
    m_parts.clear();
    m_size = 0;
    return rows;
}

void TKeptParts::GiveMemory(TKeptRows&& rows)
{
    m_spare = std::move(rows);
    m_spare.Restart(m_columns);
}

template class TStatementAheadOf<TSQLCont>;

TPartsAhead::TPartsAhead() = default;

TPartsAhead::~TPartsAhead() = default;

void TPartsAhead::EndReaders()
{
    for (std::unique_ptr<TStatementAhead>& reader : m_readers)
        reader.reset();
}

void TPartsAhead::Forget()
{
    for (std::unique_ptr<TStatementAhead>& reader : m_readers)
        if (reader)
            reader->Take(QString());
    m_adopted = TKeptRows();
    m_adoptedIndex = -1;
    m_left.clear();
    m_spent.clear();
    m_onAdopted = false;
}

void TPartsAhead::Spend(TKeptRows&& rows)
{
    if (!rows.ReadAhead() || !rows.HasMemory())
        return;
    // Values callers copied out of a part (ValuesAhead, the texts of its
    // fields) live on a while after the container moved past it: a part goes
    // to the readers two parts later, when those copies are gone and the
    // reader's frees are the last.
    m_left.push_back(std::move(rows));
    while (m_left.size() > kPartsLeft) {
        m_spent.push_back(std::move(m_left.front()));
        m_left.pop_front();
    }
}

void TPartsAhead::StartFirst(const TSQLCont& cont)
{
    for (int part = 1; part <= kReaders; ++part)
        Start(part, cont);
}

void TPartsAhead::Resume(const TSQLCont& cont)
{
    const int index = cont.m_parts.Index();
    if (std::exchange(m_paused, false))
        Start(index + 1, cont);
    Start(index + kReaders, cont);
}

void TPartsAhead::Start(int part, const TSQLCont& cont)
{
    const TStatementParts& parts = cont.m_parts;
    if (!m_wanted || !cont.m_direct || part <= 0 || part >= parts.Count())
        return;
    std::unique_ptr<TStatementAhead>& reader = m_readers[part % kReaders];
    if (!reader) {
        reader = std::make_unique<TStatementAhead>(cont.m_param, cont.m_label);
        // A crowded part (month ends, working hours) runs here instead: the rows
        // waiting in memory stay within a few parts whatever the period holds.
        reader->SetRowLimit(kRowLimit);
    }
    // The same text with the part's range, read as a statement of its own. The
    // stand-in's driver describes a computed column by the rows of a statement's
    // first run: a container's statement first runs as this one first ran. The
    // rows done with go along and are let go on the reader's thread, which
    // keeps the memory of one of them for the rows it reads.
    auto spent = std::make_shared<std::vector<TKeptRows>>(std::move(m_spent));
    m_spent.clear();
    reader->Start(parts.Key(part),
                  [sql = cont.m_sql, first = parts.Params(0, cont.m_params), params = parts.Params(part, cont.m_params),
                   spent](TSQLCont& cont) {
                      for (TKeptRows& rows : *spent)
                          rows.Restart(0);
                      if (!spent->empty() && !cont.m_kept.HasMemory())
                          cont.m_kept.GiveMemory(std::move(spent->back()));
                      spent->clear();
                      // A reader serves the parts of every statement of the read: the
                      // first of each text runs as the container's first ran. The
                      // lines are the container's own list, shared: its joined text
                      // is joined once for all its parts.
                      cont.m_sql = sql;
                      cont.m_sqlLines = sql.size();
                      const bool ranBefore = cont.m_direct && cont.m_connection
                          && cont.m_preparedSQL == cont.m_connection->DriverText(cont.StatementText());
                      if (!ranBefore) {
                          cont.m_params = first;
                          cont.OpenWithoutMessage();
                          cont.Close();
                      }
                      cont.m_params = params;
                  });
}

TKeptRows TPartsAhead::HandOverAdopted()
{
    TKeptRows rows = std::move(m_adopted);
    rows.SetReadAhead(true);
    rows.SkipFront(qMax(m_adoptedIndex, qsizetype(0)));
    // m_adopted keeps its columns, without rows.
    // No next row here (NextAdopted): the part's next rows are the kept ones.
    m_adoptedIndex = -1;
    return rows;
}

bool TPartsAhead::Take(int part, const TSQLCont& cont, bool* crowded)
{
    std::unique_ptr<TStatementAhead>& reader = m_readers[part % kReaders];
    if (!reader)
        return false;
    TSQLCont* ahead = reader->Take(cont.m_parts.Key(part));
    *crowded = reader->LastTakeOverLimit();
    // Its values are those this statement gives only with the same column
    // description, which the parts keep once one had a row.
    if (!ahead || !cont.m_parts.HadRow() || !cont.m_direct || !ahead->m_direct
        || !cont.m_direct->SameColumns(*ahead->m_direct))
        return false;
    Spend(std::move(m_adopted));
    m_adopted = ahead->m_kept.TakeRows();
    m_adopted.SetReadAhead(true);
    m_adoptedIndex = -1;
    ahead->ForgetKeptRows();
    m_onAdopted = true;
    ++m_taken;
    return true;
}

// ---------------------------------------------------------------------------

ESQLContError::ESQLContError(const QString& className, const QString& message)
    : std::runtime_error((className + QStringLiteral(": ") + message).toStdString())
    , m_className(className)
    , m_message(message)
{
}

TSQLFailureGate::TSQLFailureGate()
    : m_previous(g_gate)
{
    g_gate = this;
}

TSQLFailureGate::~TSQLFailureGate()
{
    g_gate = m_previous;
}

TSQLFailureGate* TSQLFailureGate::Current()
{
    return g_gate;
}

void TSQLFailureGate::Record(const QString& label, const QString& database, const QString& error)
{
    if (m_failures++ > 0)
        return;
    m_label = label;
    m_database = database;
    m_error = error.trimmed().isEmpty() ? QStringLiteral("Unbekannter Fehler") : error.trimmed();
}

QString TSQLFailureGate::Text() const
{
    if (!Failed())
        return QString();
    QString text = ConnectionLost() ? QStringLiteral("Die Verbindung zur ERP-Datenbank ist abgebrochen.")
                                    : QStringLiteral("Eine Abfrage an die ERP-Datenbank ist fehlgeschlagen.");
    if (!m_database.isEmpty())
        text += QStringLiteral("\nDatenbank: ") + m_database;
    text += QStringLiteral("\nAbfrage: ") + m_label + QStringLiteral("\nFehler: ") + m_error;
    return text;
}

TScopedSQLRecorder::TScopedSQLRecorder()
    : m_previous(g_recorder)
{
    g_recorder = this;
}

TScopedSQLRecorder::~TScopedSQLRecorder()
{
    g_recorder = m_previous;
}

void TScopedSQLRecorder::RecordStatement(const QString& label, const QString& text, const QString& executed)
{
    if (g_recorder) {
        std::lock_guard<std::mutex> lock(g_recorderMutex);
        if (g_recorder)
            g_recorder->m_records.append({label, text, executed});
    }
}

void TScopedSQLRecorder::RecordExecution(const QString& label, const QString& executed,
                                         const QMap<QString, QVariant>& params)
{
    if (!g_recorder)
        return;
    std::lock_guard<std::mutex> lock(g_recorderMutex);
    if (g_recorder)
        g_recorder->m_executions.append({label, executed, params});
}

void TScopedSQLRecorder::CountFetchedRow()
{
    if (!g_recorder)
        return;
    std::lock_guard<std::mutex> lock(g_recorderMutex);
    if (g_recorder)
        ++g_recorder->m_rowsFetched;
}

// ---------------------------------------------------------------------------

TSQLConnector::TSQLConnector(const TMSSQLParam& param, const QString& label, bool shared, bool writable,
                             const QString& database)
    : m_param(param)
    , m_shared(shared)
    , m_serverType(param.ServerType)
    , m_label(label)
    , m_writable(writable)
    , m_database(database.isEmpty() ? param.Database : database)
{
    m_connectionString = ConnectionString(param, database);
    m_refusal = ODBCConnectionValueProblem(param);
    CreateConnection();
}

TSQLConnector::~TSQLConnector() = default;

void TSQLConnector::CreateConnection()
{
    m_hasQuery = true;
    if (m_serverType == TServerType::ODBC && m_shared)
        m_connection = TSQLConnection::SharedFor(m_connectionString, m_param.EffectiveLoginTimeout());
    else
        m_connection = std::make_shared<TSQLConnection>(m_connectionString, m_param.EffectiveLoginTimeout());
}

TDriverStatement::~TDriverStatement() = default;

void TDriverStatement::LetGoOfStatement()
{
    ReleaseStatement(true);
    FreeSpareStatement();
    // A new connection needs its session settings again.
    m_typedSession = false;
}

TSQLCont::TSQLCont(const TMSSQLParam& param, const QString& label, bool shared, bool writable,
                   const QString& database)
    : TDriverStatement(param, label, shared, writable, database)
{
}

TSQLCont::~TSQLCont()
{
    Disconnect();
}

void TSQLCont::Disconnect()
{
    Close();
    // The parts' readers and their connections go with the container's own.
    m_ahead.EndReaders();
    LetGoOfStatement();
    m_connection.reset();
    m_hasQuery = false;
}

void TSQLCont::ShareConnection(const TSQLCont& other)
{
    if (m_connection == other.m_connection)
        return;
    Close();
    m_ahead.EndReaders();
    LetGoOfStatement();
    m_connection = other.m_connection;
    m_connectionString = other.m_connectionString;
    m_refusal = other.m_refusal;
    m_shared = true;
    m_hasQuery = m_connection != nullptr;
}

void TSQLCont::ClearSQL()
{
    // The lines stay for AddSQL to find again (see m_sqlLines).
    m_sqlLines = 0;
    m_params.clear();
    m_parts.Forget();
    m_keyName.clear();
    m_keyValue = -1;
    m_ahead.SetWanted(false);
}

void TSQLCont::ReadInParts(const QString& fromName, const QString& toName, qint64 expectedRows)
{
    m_parts.ReadIn(fromName, toName, expectedRows);
}

void TSQLCont::SetPartRows(qint64 rows)
{
    TStatementParts::SetRows(rows);
}

void TSQLCont::CutPartsByRows(const QString& table, const QString& dateColumn)
{
    m_parts.CutByRows(table, dateColumn);
}

void TSQLCont::SetReadingInParts(bool on)
{
    TStatementParts::SetReadingInParts(on);
}

void TSQLCont::SetParamLargeInt(const QString& name, qint64 value)
{
    m_params.insert(name, value);
}

void TSQLCont::SetParamKey(const QString& name, qint64 value)
{
    m_keyName = name;
    m_keyValue = value;
}

void TSQLCont::AddSQL(const QString& line)
{
    if (!m_hasQuery) {
        const QString text = QStringLiteral("Interner Fehler beim Erstellen des SQL Statements");
        WriteLog(m_label + QStringLiteral(" - ") + text);
        AskUser(m_tell, {QString(), text, TMsgDlgType::Custom});
        return;
    }
    if (m_sqlLines < m_sql.size()) {
        // The line that stood here before comes again: kept as it stands.
        if (m_sql.at(m_sqlLines) == line) {
            ++m_sqlLines;
            return;
        }
        m_sql.resize(m_sqlLines);
    }
    m_sql.append(line);
    ++m_sqlLines;
}

void TSQLCont::SettleSQL()
{
    if (m_sql.size() > m_sqlLines)
        m_sql.resize(m_sqlLines);
}

const QString& TSQLCont::StatementText() const
{
    // Lists that share their lines compare equal at once.
    if (m_textLines != m_sql || m_text.isNull()) {
        m_text = m_sql.join(QLatin1Char('\n'));
        m_textLines = m_sql;
    }
    return m_text;
}

void TSQLCont::SetParamDateTime(const QString& name, const QDateTime& value)
{
    m_params.insert(name, value);
}

void TSQLCont::SetParamString(const QString& name, const QString& value)
{
    // A null text would be bound as NULL; an empty value stays an empty text.
    m_params.insert(name, value.isNull() ? QString(QLatin1String("")) : value);
}

void TSQLConnector::SetLabel(const QString& label)
{
    m_label = label;
}

bool TSQLConnector::IsSQLite() const
{
    return m_connection && m_connection->SQLite;
}

bool TDriverStatement::DriverResultOpen() const
{
    return m_direct && m_direct->IsOpen();
}

bool TSQLConnector::Connected() const
{
    return m_connection && m_connection->IsOpen();
}

int TSQLConnector::OpenConnectionCount()
{
    return TSQLConnection::OpenCount();
}

int TSQLConnector::ConnectionsOpened()
{
    return TSQLConnection::OpenedCount();
}

void TDriverStatement::SetDirectReading(bool on)
{
    g_directReading = on;
}

bool TDriverStatement::DirectReading()
{
    return g_directReading;
}

void TSQLConnector::SetLogging(bool connections, bool statements)
{
    g_logConnections = connections;
    g_logStatements = statements;
}

bool TSQLConnector::HasSharedConnection()
{
    return TSQLConnection::HasShared();
}

bool TSQLConnector::OpenConnection(QString* error)
{
    if (!m_connection) {
        *error = QStringLiteral("EODBCError: Interner Fehler: keine Verbindung");
        return false;
    }
    if (!m_refusal.isEmpty()) {
        *error = m_refusal;
        return false;
    }
    bool openedNow = false;
    if (!m_connection->Open(error, &openedNow))
        return false;
    if (openedNow && m_typed && m_connection->SQLite && !m_shared) {
        // The SQLite driver reads a whole result into memory before it hands out
        // the first row unless it is told to step through it: a typed statement
        // without end would grow the process until it is cancelled. The
        // connection is opened again with that option.
        m_connection = std::make_shared<TSQLConnection>(m_connectionString + QStringLiteral(";StepAPI=1"),
                                                        m_param.EffectiveLoginTimeout());
        if (!m_connection->Open(error, &openedNow))
            return false;
    }
    if (openedNow && DebugOn())
        WriteLog(QStringLiteral("DBConnect: ") + m_label + (m_connection->SQLite ? QStringLiteral(" (SQLite)") : QString())
                 + QStringLiteral(" - ") + MaskPassword(m_connectionString));
    return true;
}

void TSQLConnector::LogConnectionError(const QString& text) const
{
    if (!m_quiet)
        WriteLog(MaskPassword(text));
}

bool TSQLConnector::IsConnectionLoss(const QString& error)
{
    // ODBC's connection exceptions: 08S01 link failure, 08003 not open, 08007 lost in a transaction, ...
    static const QRegularExpression state(QStringLiteral("\\b08[0-9A-Z]{3}\\b"));
    return state.match(error).hasMatch();
}

void TSQLConnector::InjectFailure(const QString& error, const QString& label)
{
    std::lock_guard<std::mutex> lock(g_injectedMutex);
    g_injectedError = error;
    g_injectedLabel = label;
    g_injected = !error.isEmpty();
}

bool TSQLConnector::InjectedFailure(QString* error) const
{
    if (!g_injected)
        return false;
    std::lock_guard<std::mutex> lock(g_injectedMutex);
    if (g_injectedError.isEmpty() || (!g_injectedLabel.isEmpty() && g_injectedLabel != m_label))
        return false;
    *error = g_injectedError;
    return true;
}

QString TSQLConnector::DatabaseText() const
{
    return MaskPassword(m_database);
}

bool TSQLConnector::GateFailure(const QString& error) const
{
    // A quiet container's caller runs the statement again and learns the failure then.
    if (m_quiet)
        return true;
    if (!g_gate)
        return false;
    g_gate->Record(m_label, DatabaseText(), MaskPassword(error));
    return true;
}

void TSQLCont::RowFailed(const QString& error)
{
    m_eof = true;
    const QString text = QStringLiteral("Zeile nicht gelesen: ") + error;
    m_lastError = MaskPassword(text);
    LogConnectionError(m_label + QStringLiteral(" - ") + text);
    GateFailure(text);
}

bool TSQLConnector::Connect()
{
    m_lastError.clear();
    QString error;
    if (OpenConnection(&error))
        return true;
    m_lastError = MaskPassword(error);
    return false;
}

bool TSQLCont::RunStatement(bool select, QString* error)
{
    Close();
    m_reused = false;
    m_parts.Restart();
    m_ahead.Restart();
    if (!m_hasQuery) {
        *error = QStringLiteral("EDatabaseError: Interner Fehler beim Erstellen des SQL Statements");
        return false;
    }
    if (!OpenConnection(error) || InjectedFailure(error))
        return false;
    SettleSQL();
    const QString text = StatementText();
    QString keyed;
    bool ok;
    if (!m_keyName.isEmpty() && m_keyBinding && !m_params.contains(m_keyName)
        && KeyTemplate(text, m_keyValue, m_keyName, &keyed, &m_keyTemplate)) {
        QMap<QString, QVariant> params = m_params;
        params.insert(m_keyName, m_keyValue);
        ok = Execute(keyed, params, select, error);
        if (!ok) {
            // The server does not take the key as a parameter here: the text as it stands.
            m_keyBinding = false;
            ok = Execute(text, m_params, select, error);
        }
    } else if (select && m_parts.Requested() && m_connection->SQLite && UsesDirectReading(m_params, true)
               && m_parts.Wanted(m_params)) {
        // The first part; the others follow as the rows are read (NextPart).
        QVector<QDateTime> starts;
        const QString startsStatement = m_parts.StartsStatement();
        const bool byRows = !startsStatement.isEmpty()
            && PartStartsByRows(*m_connection, m_label, startsStatement, m_parts.RangeFrom(m_params),
                                m_parts.RangeTo(m_params), &starts);
        m_parts.Plan(m_params, byRows ? &starts : nullptr);
        ok = Execute(text, m_parts.Params(0, m_params), select, error);
        if (ok && !m_direct) {
            // Qt's driver took the statement: it runs once over the whole range.
            m_parts.Clear();
            ok = Execute(text, m_params, select, error);
        }
        if (ok)
            m_ahead.StartFirst(*this);
    } else {
        ok = Execute(text, m_params, select, error);
    }
    TScopedSQLRecorder::RecordStatement(m_label, text, m_executed);
    if (DebugFullOn())
        WriteLog(m_label + QStringLiteral(": ") + m_executed);
    if (!ok)
        return false;
    if (select) {
        m_active = true;
        m_row = 0;
        QString rowError;
        m_eof = !FetchRow(&rowError);
        if (!rowError.isEmpty())
            RowFailed(rowError);
        m_parts.SetHadRow(!m_eof);
    }
    return true;
}

bool TSQLCont::NextPart(QString* error)
{
    // Whether the part that ends, run here, was crowded.
    bool crowdedBefore = m_ahead.CrowdedHere();
    while (m_parts.Index() + 1 < m_parts.Count()) {
        m_parts.Advance();
        m_ahead.BeginPartHere();
        bool overLimit = false;
        if (m_ahead.Take(m_parts.Index(), *this, &overLimit)) {
            // Its reader takes the part after the one the other reader reads
            // (after crowded parts, the next one as well).
            m_ahead.Resume(*this);
            if (m_ahead.NextAdopted())
                return true;
            crowdedBefore = false;
            continue;
        }
        m_ahead.LeaveAdopted();
        // The statement stays prepared; the columns keep the description of the
        // first row of the whole range once a part had a row.
        const QMap<QString, QVariant> params = m_parts.Params(m_parts.Index(), m_params);
        if (!m_direct || !m_direct->Rebind(params, m_placeholderNames, m_placeholders)
            || !m_direct->Execute(error, m_parts.HadRow())) {
            if (error->isEmpty())
                *error = m_direct ? m_direct->Error() : QStringLiteral("EDatabaseError");
            m_parts.Clear();
            return false;
        }
        TScopedSQLRecorder::RecordExecution(m_label, m_executed, params);
        // The part after the next is read while this one's rows are (the other
        // reader has the next one); among crowded parts none is.
        if (crowdedBefore || overLimit)
            m_ahead.Pause();
        else
            m_ahead.Resume(*this);
        if (m_direct->Fetch()) {
            m_ahead.CountRowHere();
            return true;
        }
        crowdedBefore = false;
    }
    return false;
}

bool TDriverStatement::UsesDirectReading(const QMap<QString, QVariant>& params, bool select) const
{
    // The hot statements (run again and again with new values) are read through
    // the ODBC API directly; commands, scrolling queries and statements without
    // parameters go through Qt's driver.
    if (!g_directReading || m_qtDriverOnly || !select || m_writable || params.isEmpty() || !m_connection->Handle
        || !m_connection->DriverInfo.Valid || !m_connection->DriverInfo.Unicode)
        return false;
    for (const QVariant& value : params)
        if (!TODBCStatement::CanBind(value))
            return false;
    return true;
}

void TDriverStatement::SetTypedStatement(int timeoutSeconds, std::shared_ptr<TODBCCanceller> canceller)
{
    m_typed = true;
    m_typedTimeout = timeoutSeconds;
    m_canceller = std::move(canceller);
}

void TDriverStatement::FreeSpareStatement()
{
    if (!m_spare)
        return;
    if (m_canceller)
        m_canceller->SetSpare(nullptr);
    SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(m_spare));
    m_spare = nullptr;
}

namespace {
// The database the connection reads (its current catalogue); empty when the driver does not say.
QString CurrentCatalog(SQLHDBC handle)
{
    if (!handle)
        return QString();
    SQLCHAR buffer[512] = {0};
    SQLINTEGER length = 0;
    if (!SQL_SUCCEEDED(SQLGetConnectAttr(handle, SQL_ATTR_CURRENT_CATALOG, buffer, sizeof(buffer) - 1, &length)))
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char*>(buffer));
}
}

bool TDriverStatement::ExecuteTyped(QString* error)
{
    // A three-part name may name the database the connection reads, no other.
    const TSQLGuardVerdict verdict = TSQLGuard::Check(m_executed, CurrentCatalog(m_connection->Handle));
    if (!verdict.Allowed) {
        // Nothing of it reaches the driver.
        m_executed.clear();
        *error = QStringLiteral("EGuardError: Nicht erlaubt: ") + verdict.Cause;
        return false;
    }
    ReleaseStatement(false);
    if (!m_connection->Handle || !m_connection->DriverInfo.Valid) {
        *error = QStringLiteral("EDatabaseError: Der ODBC-Treiber gibt keinen Zugang zur Verbindung.");
        return false;
    }
    QString directError;
    if (!m_connection->SQLite && !m_typedSession) {
        // The session neither waits for the ERP's locks nor takes any for reading.
        TODBCStatement session(m_connection->Handle, m_connection->DriverInfo);
        if (!session.ExecuteText(QStringLiteral("SET LOCK_TIMEOUT 0; SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"),
                                 m_typedTimeout, m_canceller, &directError)) {
            *error = QStringLiteral("EDatabaseError: ") + directError;
            return false;
        }
        m_typedSession = true;
    }
    if (m_connection->SQLite && m_canceller && !m_spare) {
        SQLHSTMT spare = SQL_NULL_HSTMT;
        if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_connection->Handle, &spare))) {
            m_spare = spare;
            m_canceller->SetSpare(spare);
        }
    }
    m_direct = std::make_unique<TODBCStatement>(m_connection->Handle, m_connection->DriverInfo);
    m_direct->SetLabel(m_label);
    if (!m_direct->ExecuteText(m_executed, m_typedTimeout, m_canceller, &directError)) {
        *error = QStringLiteral("EDatabaseError: ") + directError;
        ReleaseStatement(false);
        return false;
    }
    ForgetFieldPositions();
    return true;
}

bool TDriverStatement::Execute(const QString& statement, const QMap<QString, QVariant>& params, bool select, QString* error)
{
    m_executed = m_connection->DriverText(statement);
    if (m_typed) {
        const bool ran = ExecuteTyped(error);
        if (ran)
            TScopedSQLRecorder::RecordExecution(m_label, m_executed, {});
        return ran;
    }
    // A statement with parameters is prepared once and kept: the next open of the
    // same text on the same connection only binds the new values. The names of
    // the parameters are those of the statement kept, mostly: their list is made
    // only when they differ.
    const QStringList names = SameNames(params, m_placeholderNames) ? m_placeholderNames : params.keys();
    const bool reuse = TakeStatement(names, UsesDirectReading(params, select), !params.isEmpty());
    bool ok;
    QString directError;
    QString refusal;
    if (m_query && !TODBCOpenResults::MayRun(m_connection->Handle, m_query.get(), &refusal)) {
        // Refused as the server refuses it: nothing reaches the driver.
        *error = QStringLiteral("EDatabaseError: ") + refusal;
        ReleaseStatement(false);
        return false;
    }
    if (params.isEmpty()) {
        TODBCExecutions::Note();
        ok = m_query->exec(m_executed);
    } else {
        ok = RunPrepared(params, names, reuse, &directError);
    }
    if (!ok && m_direct) {
        // Whatever failed on the direct path runs once more through Qt's driver,
        // which reports (or overcomes) it as it always did.
        ReleaseStatement(false);
        const bool was = m_qtDriverOnly;
        m_qtDriverOnly = true;
        ok = Execute(statement, params, select, error);
        m_qtDriverOnly = was;
        return ok;
    }
    if (!ok) {
        *error = QStringLiteral("EDatabaseError: ") + m_query->lastError().text().trimmed();
        ReleaseStatement(false);
        return false;
    }
    NoteRun(reuse, params);
    return true;
}

bool TDriverStatement::TakeStatement(const QStringList& names, bool direct, bool withParams)
{
    if (HasStatement() && (m_direct != nullptr) == direct && withParams && !m_preparedSQL.isEmpty()
        && m_preparedSQL == m_executed && m_preparedOn == m_connection.get() && m_placeholderNames == names)
        return true;
    ReleaseStatement(true);
    TKeptStatement kept;
    if (withParams && m_connection->Take(m_executed, !m_writable, direct, names, &kept)) {
        // Another container ran this statement before on the connection.
        m_query = std::move(kept.Query);
        m_direct = std::move(kept.Direct);
        m_preparedSQL = std::move(kept.SQL);
        m_preparedOn = m_connection.get();
        m_placeholderNames = std::move(kept.ParamNames);
        m_placeholders = std::move(kept.Placeholders);
        m_columns = std::move(kept.Columns);
        m_fieldIndex = std::move(kept.FieldIndex);
        m_literalIndex = std::move(kept.LiteralIndex);
        ++m_namesGeneration;
        return true;
    }
    if (direct) {
        m_direct = std::make_unique<TODBCStatement>(m_connection->Handle, m_connection->DriverInfo);
    } else {
        m_query = std::make_unique<QSqlQuery>(m_connection->Database());
        m_query->setForwardOnly(!m_writable);
    }
    return false;
}

bool TDriverStatement::RunPrepared(const QMap<QString, QVariant>& params, const QStringList& names, bool reuse,
                                   QString* directError)
{
    bool ok = reuse || (m_direct ? m_direct->Prepare(m_executed, directError) : m_query->prepare(m_executed));
    if (ok && !reuse) {
        m_preparedSQL = m_executed;
        m_preparedOn = m_connection.get();
        m_placeholderNames = names;
        m_placeholders.clear();
        for (auto it = params.cbegin(); it != params.cend(); ++it) {
            const QString placeholder = QLatin1Char(':') + it.key();
            if (m_executed.contains(placeholder, Qt::CaseInsensitive))
                m_placeholders.append(placeholder);
            else
                m_placeholders.append(QString());
        }
    }
    if (ok && m_direct) {
        m_direct->SetLabel(m_label);
        ok = m_direct->Rebind(params, m_placeholderNames, m_placeholders) && m_direct->Execute(directError);
    } else if (ok) {
        qsizetype n = 0;
        for (auto it = params.cbegin(); it != params.cend(); ++it, ++n)
            if (!m_placeholders.at(n).isEmpty())
                m_query->bindValue(m_placeholders.at(n), it.value());
        TODBCExecutions::Note();
        ok = m_query->exec();
    }
    return ok;
}

void TDriverStatement::NoteRun(bool reuse, const QMap<QString, QVariant>& params)
{
    m_reused = reuse;
    if (m_query && m_query->isSelect())
        TODBCOpenResults::Opened(m_connection->Handle, m_query.get(), m_label);
    if (m_direct) {
        if (!reuse)
            ForgetFieldPositions();
    } else if (!reuse || !m_columns) {
        // Before the first row the record holds the column names only (no values fetched).
        m_columns = std::make_unique<QSqlRecord>(m_query->record());
        ForgetFieldPositions();
    }
    TScopedSQLRecorder::RecordExecution(m_label, m_executed, params);
}

void TDriverStatement::EndQueryResult()
{
    if (m_query && m_connection)
        TODBCOpenResults::Ended(m_connection->Handle, m_query.get());
}

void TDriverStatement::ReleaseStatement(bool keep)
{
    EndQueryResult();
    if (keep && HasStatement() && !m_preparedSQL.isEmpty() && m_connection && m_preparedOn == m_connection.get()) {
        if (m_direct)
            m_direct->Close();
        else if (m_query->isActive())
            m_query->finish();
        TKeptStatement statement;
        statement.SQL = std::move(m_preparedSQL);
        statement.ForwardOnly = m_direct || m_query->isForwardOnly();
        statement.ParamNames = std::move(m_placeholderNames);
        statement.Placeholders = std::move(m_placeholders);
        statement.Query = std::move(m_query);
        statement.Direct = std::move(m_direct);
        statement.Columns = std::move(m_columns);
        statement.FieldIndex = std::move(m_fieldIndex);
        statement.LiteralIndex = std::move(m_literalIndex);
        ForgetFieldPositions();
        m_connection->Keep(std::move(statement));
    }
    m_query.reset();
    m_direct.reset();
    m_preparedSQL.clear();
    m_preparedOn = nullptr;
    m_placeholderNames.clear();
    m_placeholders.clear();
    m_columns.reset();
    ForgetFieldPositions();
}

bool TSQLCont::Open()
{
    m_lastError.clear();
    QString error;
    if (!Connected() && !OpenConnection(&error)) {
        // Without a connection the statement cannot run either: one message suffices.
        m_lastError = MaskPassword(error);
        const QString text = QStringLiteral("DBConnect: ") + m_label + QStringLiteral(" - ") + m_lastError;
        LogConnectionError(text);
        if (!GateFailure(QStringLiteral("DBConnect: ") + m_lastError))
            AskUser(m_tell, {QString(), text, TMsgDlgType::Custom});
        return false;
    }
    if (!RunStatement(true, &error)) {
        m_lastError = MaskPassword(error);
        LogConnectionError(m_label + QStringLiteral(" - ") + m_lastError);
        if (!GateFailure(m_lastError))
            AskUser(m_tell, {QString(), m_label + QStringLiteral(" - ") + m_lastError, TMsgDlgType::Custom});
        return false;
    }
    return true;
}

void TSQLCont::OpenWithoutMessage()
{
    m_lastError.clear();
    QString error;
    if (!RunStatement(true, &error)) {
        const qsizetype colon = error.indexOf(QStringLiteral(": "));
        throw ESQLContError(error.left(colon), MaskPassword(error.mid(colon + 2)));
    }
}

bool TSQLCont::ExecSQL()
{
    QString error;
    const bool ok = RunStatement(false, &error);
    Close();
    if (!ok) {
        LogConnectionError(m_label + QStringLiteral(" - ") + error);
        if (!GateFailure(error))
            AskUser(m_tell, {QString(), QStringLiteral("SQL-Fehler (") + m_label + QLatin1Char(')'), TMsgDlgType::Custom});
        return false;
    }
    // Statements run in auto-commit mode: the command is committed once it ran.
    return true;
}

bool TSQLCont::StartTransaction()
{
    m_lastError.clear();
    if (m_shared)
        return false;
    QString error;
    if (!Connected() && !OpenConnection(&error)) {
        m_lastError = MaskPassword(error);
        return false;
    }
    QSqlDatabase db = m_connection->Database();
    if (!db.transaction()) {
        m_lastError = db.lastError().text();
        return false;
    }
    return true;
}

void TSQLCont::Rollback()
{
    Close();
    ReleaseStatement(false);
    if (m_connection && m_connection->IsOpen())
        m_connection->Database().rollback();
}

QSqlRecord TSQLCont::Record() const
{
    if (m_direct) {
        QSqlRecord record;
        for (int c = 0; c < m_direct->ColumnCount(); ++c) {
            QSqlField field(m_direct->ColumnName(c));
            if (m_active && !m_eof) {
                qsizetype at = 0;
                const TKeptRows* rows = KeptOrAdoptedRow(&at);
                field.setValue(rows ? rows->Value(at, c) : m_direct->Value(c));
            }
            record.append(field);
        }
        return record;
    }
    if (!m_query || !m_active)
        return m_columns ? *m_columns : QSqlRecord();
    return m_query->record();
}

void TSQLCont::Close()
{
    if (HasStatement() && !m_preparedSQL.isEmpty()) {
        // kept for the next open of the same statement
        if (m_direct)
            m_direct->Close();
        else
            m_query->finish();
        EndQueryResult();
    }
    else
        ReleaseStatement(false);
    ForgetKeptRows();
    // A part read ahead is not wanted any more (waited for when one runs); the
    // readers keep their connections for the container's next statement.
    m_ahead.Forget();
    m_active = false;
    m_eof = true;
    m_row = -1;
}

void TSQLCont::First()
{
    if (!m_active || !HasStatement())
        return;
    if (m_direct || m_query->isForwardOnly()) {
        if (m_row <= 0)
            return;
        // A forward-only result cannot go back: the statement runs again.
        QString error;
        if (!RunStatement(true, &error))
            LogConnectionError(m_label + QStringLiteral(" - ") + error);
        return;
    }
    m_eof = !m_query->first();
    m_row = 0;
}

void TSQLCont::Last()
{
    if (!m_active || !HasStatement())
        return;
    if (m_direct || m_query->isForwardOnly())
        throw ESQLContError(QStringLiteral("EDatabaseError"),
                            m_label + QStringLiteral(": Operation not allowed on a unidirectional dataset"));
    const int count = RecordCount();
    if (count > 0 && m_query->seek(count - 1)) {
        m_row = count - 1;
        m_eof = false;
    } else {
        m_eof = true;
    }
}

void TSQLCont::Next()
{
    if (!m_active || !HasStatement() || m_eof)
        return;
    ++m_row;
    QString injected;
    if (InjectedFailure(&injected)) {
        RowFailed(injected);
        return;
    }
    if (m_onKept) {
        if (m_keptWhole) {
            if (++m_keptIndex >= m_keptEnd)
                m_eof = true;
            return;
        }
        if (TKeptRows done = m_kept.DropFront(); done.HasMemory())
            m_ahead.SpendKept(std::move(done));
        if (!m_kept.Empty())
            return;
        // The rows read ahead are used up: the statement's own rows follow.
        m_onKept = false;
        if (!m_aheadError.isEmpty()) {
            RowFailed(std::exchange(m_aheadError, QString()));
            return;
        }
        if (m_sourceDone) {
            m_eof = true;
            return;
        }
    }
    QString error;
    if (!FetchRow(&error)) {
        if (!error.isEmpty())
            RowFailed(error);
        m_eof = true;
    }
}

bool TSQLCont::FetchRow(QString* error)
{
    if (m_ahead.OnAdopted()) {
        // A part read ahead: its rows (counted where they were fetched), then the next part.
        if (m_ahead.NextAdopted())
            return true;
        return !m_parts.Empty() && NextPart(error);
    }
    if (m_direct ? m_direct->Fetch() : m_query->next()) {
        TScopedSQLRecorder::CountFetchedRow();
        m_ahead.CountRowHere();
        return true;
    }
    // A forward-only result read to its end lets go of the connection (a
    // scrolling one stays open until it is closed).
    if (!m_direct && m_query->isForwardOnly() && !m_query->lastError().isValid())
        EndQueryResult();
    *error = m_direct ? m_direct->Error() : QString();
    if (!m_direct && m_query->lastError().isValid())
        *error = m_query->lastError().text().trimmed();
    if (!error->isEmpty()) {
        m_parts.Clear();
        return false;
    }
    if (m_parts.Empty() || !NextPart(error))
        return false;
    if (!m_ahead.OnAdopted())
        TScopedSQLRecorder::CountFetchedRow();
    return true;
}

int TSQLCont::ResultColumns() const
{
    if (m_ahead.OnAdopted())
        return m_ahead.AdoptedRows().Columns();
    return m_direct ? m_direct->ColumnCount() : m_query->record().count();
}

bool TSQLCont::KeptStamp(int index, TODBCStamp* stamp) const
{
    if (m_eof)
        return false;
    qsizetype row = 0;
    const TKeptRows* rows = KeptOrAdoptedRow(&row);
    return rows && rows->StampAt(row, index, stamp);
}

bool TSQLCont::KeptDateTime(int index, QDateTime* dateTime) const
{
    TODBCStamp stamp;
    if (!KeptStamp(index, &stamp))
        return false;
    // As DateTimeOfValue reads the QDateTime or QDate At would give (a time of
    // day it reads the general way).
    switch (stamp.Kind) {
    case TODBCStamp::Date:
        *dateTime = stamp.MakeDate().startOfDay();
        return true;
    case TODBCStamp::DateTime:
        break;
    default:
        return false;
    }
    for (const TMadeStamp& made : m_recentStamps)
        if (made.Parts == stamp) {
            *dateTime = made.Made;
            return true;
        }
    *dateTime = stamp.MakeDateTime();
    m_recentStamps[size_t(m_nextStamp)] = {stamp, *dateTime};
    m_nextStamp = (m_nextStamp + 1) % kRecentStamps;
    return true;
}

bool TSQLCont::KeptPlainNumber(int index, double* value) const
{
    const char16_t* units = nullptr;
    qsizetype length = 0;
    return KeptUnits(index, &units, &length) && PlainDecimal(units, length, value);
}

QString TSQLCont::TextOfUnits(const char16_t* units, qsizetype length) const
{
    // An empty text (one in five the reader asks for) is the same each time:
    // made once, handed out without a reference to count.
    if (length == 0) {
        static const QString empty = TODBCStatement::WideText(u"", 0);
        return empty;
    }
    // Short texts are looked for among those made lately: one whose characters
    // are these units is what the units give (the text below is a function of
    // the units alone). A slot found by a hash of the length and the first
    // and last four units (a mark of three units put the texts that come
    // again, a country, a salutation, an article, into the slots of the names
    // and numbers met once, which pushed them out); a slot that holds another
    // text is only a miss.
    constexpr qsizetype kLongestShared = 64;
    TRecentText* recent = nullptr;
    quint64 head = 0;
    quint64 tail = 0;
    if (length <= kLongestShared) {
        if (!m_recentTexts)
            m_recentTexts = std::make_unique<std::array<TRecentText, kRecentTexts>>();
        // Units past the length are left 0 in `head`; for fewer than four, the
        // tail is 0 (the length tells them apart from units that are 0).
        if (length >= 4) {
            std::memcpy(&head, units, sizeof(head));
            std::memcpy(&tail, units + length - 4, sizeof(tail));
        } else {
            std::memcpy(&head, units, size_t(length) * sizeof(char16_t));
        }
        const quint64 hash = head * 0x9E3779B97F4A7C15ull ^ (tail + quint64(length)) * 0xC2B2AE3D27D4EB4Full;
        static_assert((kRecentTexts & (kRecentTexts - 1)) == 0);
        recent = &(*m_recentTexts)[(hash ^ (hash >> 29)) >> 32 & (kRecentTexts - 1)];
        // The first four and the last four units cover a text of up to eight
        // whole: only a longer one is compared unit by unit.
        if (recent->Head == head && recent->Tail == tail && recent->Text.size() == length
            && (length <= 8
                || std::memcmp(recent->Text.constData(), units, size_t(length) * sizeof(char16_t)) == 0)) {
            // Copied into the value returned (no assignment to an old text).
            return recent->Text;
        }
    }
    // As ValueText gives the text of the value.
    QString text = TrimmedText(TODBCStatement::WideText(units, length));
    // Kept only when it is the units themselves (not trimmed, no mark in front,
    // no closing 0): then the compare above finds exactly these units.
    if (recent && text.size() == length
        && std::memcmp(text.constData(), units, size_t(length) * sizeof(char16_t)) == 0)
        *recent = {text, head, tail};
    return text;
}

void TSQLCont::KeepCurrentRow()
{
    if (m_ahead.OnAdopted()) {
        // The adopted part's rows from here on are kept as they lie, not copied
        // row by row: the part goes whole to a reader to be freed there (whose
        // allocator made its values) once the kept rows have left it behind.
        m_kept.AppendPart(m_ahead.HandOverAdopted());
        return;
    }
    const int columns = m_kept.Columns();
    m_kept.BeginRow();
    // Filled anew for each column in what its kind reads.
    TODBCStatement::TBound bound;
    for (int i = 0; i < columns; ++i) {
        // A value the driver bound, found with one look at its column: a text
        // kept as its characters (no QString for it here), a number in its
        // cell (no QVariant made for it, as Append keeps one), a date or time
        // stamp as its parts (made a value when it is asked for).
        switch (m_direct ? m_direct->BoundValue(i, &bound) : TODBCStatement::TBound::None) {
        case TODBCStatement::TBound::Text:
            m_kept.AppendText(bound.Units, bound.Length);
            continue;
        case TODBCStatement::TBound::Number:
            m_kept.AppendNumber(bound.NumberKind, bound.Whole, bound.Real);
            continue;
        case TODBCStatement::TBound::Stamp:
            m_kept.AppendStamp(bound.StampParts);
            continue;
        case TODBCStatement::TBound::None:
            break;
        }
        QVariant value = m_direct ? m_direct->Value(i) : m_query->value(i);
        // A number the driver gave as NULL may hold a text its type could not take.
        if (HeldKind(value) == THeld::None && value.isValid()
            && (IsIntegralVariant(value) || IsFloatVariant(value))) {
            QString text;
            if (m_direct) {
                text = m_direct->TextOf(i);
            } else {
                const QVariant handle = m_query->result()->handle();
                if (handle.isValid() && handle.metaType() == QMetaType::fromType<void*>())
                    text = ODBCTextOf(*static_cast<void* const*>(handle.constData()), i);
            }
            if (!text.isNull())
                m_kept.SetSourceText(i, text);
        }
        m_kept.Append(std::move(value));
    }
}

void TSQLCont::ForgetKeptRows()
{
    m_kept.Restart(0);
    // The time stamps made lately serve the rows of one result (the time zone
    // they were made in may change between reads).
    m_recentStamps = {};
    m_nextStamp = 0;
    m_onKept = false;
    m_keptWhole = false;
    m_keptIndex = 0;
    m_keptEnd = 0;
    m_sourceDone = false;
    m_aheadError.clear();
}

QVector<QVariant> TSQLCont::ValuesAhead(const QString& column, int count)
{
    const TKeptColumn values = ColumnAhead(column, count);
    QVector<QVariant> copies;
    copies.reserve(values.size());
    for (qsizetype i = 0; i < values.size(); ++i)
        copies.append(values.at(i));
    return copies;
}

TKeptColumn TSQLCont::ColumnAhead(const QString& column, int count)
{
    const int index = ColumnIndex(column);
    if (m_eof || count <= 0)
        return TKeptColumn();
    if (!m_onKept) {
        m_kept.Restart(ResultColumns());
        KeepCurrentRow();
        m_onKept = true;
        m_keptWhole = false;
        m_keptIndex = 0;
    }
    if (!m_keptWhole)
        KeepRowsUpTo(count);
    const qsizetype first = m_keptWhole ? m_keptIndex : 0;
    const qsizetype end = m_keptWhole ? m_keptEnd : m_kept.Size();
    return TKeptColumn(&m_kept, first, qMin(qsizetype(count), end - first), index);
}

void TSQLCont::KeepRowsUpTo(qsizetype count)
{
    while (m_kept.Size() < count && !m_sourceDone && m_aheadError.isEmpty()) {
        QString error;
        if (FetchRow(&error))
            KeepCurrentRow();
        else if (!error.isEmpty())
            m_aheadError = error;
        else
            m_sourceDone = true;
    }
}

bool TSQLCont::KeepWhole(qsizetype limit)
{
    if (!m_onKept) {
        m_kept.Restart(ResultColumns());
        // A result of bounded rows (a part read ahead) gets the memory of a
        // usual part at once instead of growing to it row by row.
        if (limit < std::numeric_limits<qsizetype>::max())
            m_kept.Reserve(std::min(limit + 1, 2 * TStatementParts::kRows));
        if (!m_eof)
            KeepCurrentRow();
        else
            m_sourceDone = true;
    }
    KeepRowsUpTo(limit < std::numeric_limits<qsizetype>::max() ? limit + 1 : limit);
    if (m_kept.Size() > limit)
        return false;
    m_onKept = true;
    m_keptWhole = true;
    m_keptIndex = 0;
    m_keptEnd = m_kept.Size();
    m_eof = m_kept.Empty();
    // Every row is kept here: the driver's copy of them goes now.
    if (m_sourceDone && m_aheadError.isEmpty() && m_direct)
        m_direct->ReleaseResult();
    return true;
}

bool TSQLCont::KeepAllRows()
{
    if (!m_active || !HasStatement())
        return false;
    if (m_onKept && m_keptWhole)
        return true;
    KeepWhole(std::numeric_limits<qsizetype>::max());
    if (!m_aheadError.isEmpty()) {
        RowFailed(std::exchange(m_aheadError, QString()));
        return false;
    }
    return true;
}

bool TSQLCont::KeepAllRowsWithin(qsizetype limit)
{
    m_keptOverLimit = false;
    if (!m_active || !HasStatement())
        return false;
    if (m_onKept && m_keptWhole) {
        m_keptOverLimit = m_kept.Size() > limit;
        return !m_keptOverLimit;
    }
    const bool whole = KeepWhole(limit);
    m_keptOverLimit = !whole;
    if (!whole || !m_aheadError.isEmpty()) {
        // Nothing of it is read any more: neither the rows kept nor the driver's.
        ForgetKeptRows();
        if (m_direct) {
            m_direct->Close();
        } else if (m_query) {
            m_query->finish();
            EndQueryResult();
        }
        m_eof = true;
        return false;
    }
    return true;
}

int TSQLCont::KeptRowCount() const
{
    return m_keptWhole ? int(m_kept.Size()) : 0;
}

QVariant TSQLCont::KeptValue(int row, const QString& column) const
{
    const int index = ColumnIndex(column);
    if (!m_keptWhole || row < 0 || row >= m_kept.Size())
        return QVariant();
    return m_kept.Value(row, index);
}

void TSQLCont::ShowKeptRows(int first, int count)
{
    if (!m_keptWhole)
        return;
    const qsizetype size = m_kept.Size();
    m_keptIndex = qBound(qsizetype(0), qsizetype(first), size);
    m_keptEnd = qBound(m_keptIndex, qsizetype(first) + qsizetype(count), size);
    m_eof = m_keptIndex >= m_keptEnd;
    m_row = 0;
}

bool TSQLCont::Eof() const
{
    return !m_active || m_eof;
}

int TSQLCont::RecordCount()
{
    if (!m_active || !HasStatement())
        return 0;
    const int size = m_direct ? -1 : m_query->size();
    if (size >= 0)
        return size;
    if (!m_direct && !m_query->isForwardOnly()) {
        // Counted by walking the rows (drivers do not all report the row number
        // after a jump to the last row), then back to the current row.
        int count = 0;
        if (m_query->first()) {
            count = 1;
            while (m_query->next())
                ++count;
        }
        if (!m_eof)
            m_query->seek(m_row);
        return count;
    }
    // Forward-only: the rows fetched so far.
    return m_eof ? m_row : m_row + 1;
}

bool TSQLCont::Active() const
{
    return m_active;
}

const QVariant& TSQLCont::Value(const QString& name, QVariant& holder) const
{
    return ValueAt(ColumnIndex(name), holder);
}

const QVariant& TSQLCont::ValueAt(int index, QVariant& holder) const
{
    if (m_eof)
        return holder;
    // A kept row is read where it lies: no copy of a value kept as it came.
    if (m_onKept)
        return m_kept.At(m_keptIndex, index, holder);
    if (m_ahead.OnAdopted())
        return m_ahead.AdoptedRows().At(m_ahead.AdoptedIndex(), index, holder);
    holder = m_direct ? m_direct->Value(index) : m_query->value(index);
    return holder;
}

int TSQLCont::CheckedIndexElse(int index) const
{
    if (!m_active || !HasStatement())
        throw ESQLContError(QStringLiteral("EDatabaseError"),
                            m_label + QStringLiteral(": Operation cannot be performed on an inactive dataset"));
    const int columns = m_direct ? m_direct->ColumnCount() : m_columns ? m_columns->count() : m_query->record().count();
    if (index < 0 || index >= columns)
        throw ESQLContError(QStringLiteral("EDatabaseError"),
                            m_label + QStringLiteral(": Field not found : #") + QString::number(index));
    return index;
}

// Inlined into both getters: FieldAsStringAt is asked for most fields the reader takes.
Q_ALWAYS_INLINE QString TSQLCont::FieldText(int index) const
{
    const char16_t* units = nullptr;
    qsizetype length = 0;
    if (KeptUnits(index, &units, &length))
        return TextOfUnits(units, length);
    // As ValueText reads the int, qlonglong or double At would give (no QVariant made for it).
    TKeptRows::TNumber number;
    if (KeptNumber(index, &number))
        return number.Kind == TKeptRows::TNumber::Double ? GermanFloat(number.Real)
               : number.Kind == TKeptRows::TNumber::Int  ? WholeNumberText(int(number.Whole))
                                                         : WholeNumberText(number.Whole);
    QVariant holder;
    return ValueText(ValueAt(index, holder));
}

QString TSQLCont::FieldAsStringAt(int index) const
{
    return FieldText(CheckedIndex(index));
}

qint64 TSQLCont::FieldAsLargeIntAt(int index) const
{
    // As LargeIntOfValue reads the int, qlonglong or double At would give.
    TKeptRows::TNumber number;
    if (KeptNumber(CheckedIndex(index), &number))
        return number.Kind == TKeptRows::TNumber::Double ? qRound64(number.Real)
               : number.Kind == TKeptRows::TNumber::Int  ? qint64(int(number.Whole))
                                                         : number.Whole;
    QVariant holder;
    return LargeIntOfValue(ValueAt(CheckedIndex(index), holder));
}

double TSQLCont::FieldAsNumberAt(int index, bool* ok) const
{
    const int checked = CheckedIndex(index);
    // As NumberOfValue reads the int, qlonglong or double At would give.
    TKeptRows::TNumber number;
    if (KeptNumber(checked, &number)) {
        *ok = true;
        return number.Kind == TKeptRows::TNumber::Double ? number.Real
               : number.Kind == TKeptRows::TNumber::Int  ? double(int(number.Whole))
                                                         : double(number.Whole);
    }
    double value;
    if (KeptPlainNumber(checked, &value)) {
        *ok = true;
        return value;
    }
    QVariant holder;
    return NumberOfValue(ValueAt(CheckedIndex(index), holder), ok);
}

QDateTime TSQLCont::FieldAsDateTimeAt(int index) const
{
    QDateTime made;
    if (KeptDateTime(CheckedIndex(index), &made))
        return made;
    QVariant holder;
    return DateTimeOfValue(ValueAt(CheckedIndex(index), holder));
}

bool TSQLCont::FieldIsNullAt(int index) const
{
    const int column = CheckedIndex(index);
    // A number kept in its cell is no NULL (NULL is kept as its QVariant).
    TKeptRows::TNumber number;
    if (KeptNumber(column, &number))
        return false;
    // Nor are the parts of a date or a time stamp: their value need not be made.
    TODBCStamp stamp;
    if (KeptStamp(column, &stamp))
        return false;
    QVariant holder;
    return IsNullValue(ValueAt(column, holder));
}

int TDriverStatement::ColumnIndex(const QString& name) const
{
    if (!m_active || !HasStatement())
        throw ESQLContError(QStringLiteral("EDatabaseError"),
                            m_label + QStringLiteral(": Operation cannot be performed on an inactive dataset"));
    // A name met before is found by where its text lies. A literal (QStringLiteral)
    // has no allocated header: its text stays where it is, and is compared to be
    // sure (its characters alone: the sizes are equal). An allocated text is kept
    // referenced by its slot, so no other text can lie there while the slot is
    // kept (a change of the text would copy it first).
    const bool literal = !name.data_ptr().isMutable();
    const void* address = name.constData();
    const auto sameName = [&](const TSQLFieldSlot& slot) {
        return slot.Name.size() == name.size()
               && (!literal
                   || std::memcmp(slot.Name.constData(), name.constData(), size_t(name.size()) * sizeof(QChar)) == 0);
    };
    // The table in front first: the address picks the entry (its bits spread
    // by a multiplication, the top ones taken: neighbouring literals part).
    const quint64 spread = quint64(quintptr(address)) * 0x9E3779B97F4A7C15ull;
    TNameEntry& entry = m_nameEntries[(spread >> 58) % kNameEntries];
    int index;
    if (!name.isEmpty() && entry.Generation == m_namesGeneration && entry.Address == address && sameName(entry.Slot)) {
        index = entry.Slot.Index;
    } else {
        const auto byAddress = name.isEmpty() ? m_literalIndex.constEnd() : m_literalIndex.constFind(address);
        if (byAddress != m_literalIndex.constEnd() && sameName(*byAddress)) {
            index = byAddress->Index;
            entry = {address, m_namesGeneration, *byAddress};
        } else {
            auto it = m_fieldIndex.constFind(name);
            if (it == m_fieldIndex.constEnd())
                it = m_fieldIndex.insert(name, m_direct  ? m_direct->IndexOf(name)
                                             : m_columns ? m_columns->indexOf(name)
                                                         : m_query->record().indexOf(name));
            index = it.value();
            if (!name.isEmpty()) {
                // Names built anew for every row would fill the slots: they start again then.
                if (m_literalIndex.size() >= 4096)
                    m_literalIndex.clear();
                const TSQLFieldSlot slot{literal ? QString(name.constData(), name.size()) : name, index};
                m_literalIndex.insert(address, slot);
                entry = {address, m_namesGeneration, slot};
            }
        }
    }
    if (index < 0)
        throw ESQLContError(QStringLiteral("EDatabaseError"),
                            m_label + QStringLiteral(": Field not found : \"") + name + QLatin1Char('"'));
    return index;
}

QString TSQLValues::TextOfValue(const QVariant& value)
{
    return ValueText(value);
}

QString TSQLCont::FieldAsString(const QString& name) const
{
    return FieldText(ColumnIndex(name));
}

qint32 TSQLCont::FieldAsInteger(const QString& name) const
{
    QVariant holder;
    return IntegerOfValue(Value(name, holder), name);
}

qint32 TSQLCont::FieldAsIntegerAt(int index, const QString& name) const
{
    const int checked = CheckedIndex(index);
    // An int or a qlonglong in range as IntegerOfValue reads them; anything else the general way.
    TKeptRows::TNumber number;
    if (KeptNumber(checked, &number) && number.Kind != TKeptRows::TNumber::Double
        && number.Whole >= std::numeric_limits<qint32>::min() && number.Whole <= std::numeric_limits<qint32>::max())
        return qint32(number.Whole);
    QVariant holder;
    const QVariant& v = ValueAt(checked, holder);
    // The name is wanted only to log a value that is no number.
    return IntegerOfValue(v, name);
}

qint32 TSQLCont::IntegerOfValue(const QVariant& v, const QString& name) const
{
    switch (HeldKind(v)) {
    case THeld::None:
        return 0;
    case THeld::Int:
        return Held<int>(v);
    case THeld::LongLong:
        if (const qlonglong value = Held<qlonglong>(v);
            value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max())
            return static_cast<qint32>(value);
        break;
    default:
        break;
    }
    if (v.isNull() || !v.isValid())
        return 0;
    if (IsIntegralVariant(v)) {
        const qint64 value = v.toLongLong();
        if (value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max())
            return static_cast<qint32>(value);
    } else if (IsFloatVariant(v)) {
        const double value = std::nearbyint(v.toDouble());
        if (value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max())
            return static_cast<qint32>(value);
    } else if (v.typeId() == QMetaType::Bool) {
        return v.toBool() ? 1 : 0;
    }
    const QString text = ValueText(v);
    bool ok = false;
    const qint32 value = text.toInt(&ok);
    if (ok)
        return value;
    WriteLog(QStringLiteral("Ungültiger Wert im Feld ") + name + QStringLiteral(" <") + text + QLatin1Char('>'));
    return 0;
}

qint64 TSQLCont::FieldAsLargeInt(const QString& name) const
{
    QVariant holder;
    return LargeIntOfValue(Value(name, holder));
}

void TSQLValues::AppendWholeNumber(QString& text, qint64 value)
{
    char digits[24];
    char* const end = digits + sizeof(digits);
    char* p = end;
    // Counted as unsigned: the smallest qint64 has no positive counterpart.
    quint64 rest = value < 0 ? 0 - quint64(value) : quint64(value);
    do {
        *--p = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0)
        *--p = '-';
    text += QLatin1String(p, end - p);
}

bool TSQLValues::PlainDecimal(const char16_t* units, qsizetype length, double* value)
{
    // Only this form is read here: no blanks, sign "+", exponent, comma, leading
    // zero or bare point, which the general path reads (or refuses) on its own
    // terms. Within 32 characters no value overflows or underflows, and both
    // from_chars and QString::toDouble round correctly to the nearest double: the
    // same bits (also -0 for "-0").
    if (length <= 0 || length > 32)
        return false;
    char digits[32];
    qsizetype i = 0;
    const auto isDigit = [&](qsizetype at) { return at < length && units[at] >= u'0' && units[at] <= u'9'; };
    if (units[0] == u'-')
        ++i;
    if (!isDigit(i))
        return false;
    if (units[i] == u'0' && isDigit(i + 1))
        return false;
    while (isDigit(i))
        ++i;
    if (i < length) {
        if (units[i] != u'.' || !isDigit(i + 1))
            return false;
        ++i;
        while (isDigit(i))
            ++i;
        if (i < length)
            return false;
    }
    for (qsizetype k = 0; k < length; ++k)
        digits[k] = char(units[k]);
    const std::from_chars_result result = std::from_chars(digits, digits + length, *value);
    return result.ec == std::errc() && result.ptr == digits + length;
}

qint64 TSQLValues::LargeIntOfValue(const QVariant& v)
{
    switch (HeldKind(v)) {
    case THeld::None:
        return 0;
    case THeld::LongLong:
        return Held<qlonglong>(v);
    case THeld::Int:
        return Held<int>(v);
    case THeld::Double:
        return qRound64(Held<double>(v));
    case THeld::Text:
        return TrimmedText(Held<QString>(v)).toLongLong();
    case THeld::Other:
        break;
    }
    if (v.isNull() || !v.isValid())
        return 0;
    if (IsFloatVariant(v))
        return qRound64(v.toDouble());
    if (IsIntegralVariant(v) || v.typeId() == QMetaType::Bool)
        return v.toLongLong();
    return ValueText(v).toLongLong();
}

double TSQLCont::FieldAsFloat(const QString& name) const
{
    bool ok = false;
    return FieldAsNumber(name, &ok);
}

double TSQLCont::FieldAsNumber(const QString& name, bool* ok) const
{
    double value;
    const int index = ColumnIndex(name);
    if (KeptPlainNumber(index, &value)) {
        *ok = true;
        return value;
    }
    QVariant holder;
    return NumberOfValue(ValueAt(index, holder), ok);
}

QString TSQLCont::FieldSourceText(const QString& name) const
{
    QVariant holder;
    const QVariant& v = Value(name, holder);
    if (!v.isNull() && v.isValid())
        return ValueText(v);
    if (m_eof)
        return QString();
    if (m_onKept)
        return m_kept.SourceText(m_keptIndex, ColumnIndex(name));
    if (m_ahead.OnAdopted())
        return m_ahead.AdoptedRows().SourceText(m_ahead.AdoptedIndex(), ColumnIndex(name));
    if (m_direct)
        return m_direct->TextOf(m_direct->IndexOf(name));
    // Qt's driver hands out its statement handle: the same question to the driver.
    const QVariant handle = m_query->result()->handle();
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<void*>())
        return QString();
    return ODBCTextOf(*static_cast<void* const*>(handle.constData()), m_query->record().indexOf(name));
}

QDateTime TSQLCont::FieldAsDateTime(const QString& name) const
{
    QDateTime made;
    if (KeptDateTime(ColumnIndex(name), &made))
        return made;
    QVariant holder;
    return DateTimeOfValue(Value(name, holder));
}

QDateTime TSQLValues::DateTimeOfValue(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return QDateTime();
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return v.toDate().startOfDay();
    default:
        break;
    }
    if (IsIntegralVariant(v) || IsFloatVariant(v)) {
        // A day number counted from 30.12.1899; 0 means no date.
        const double days = v.toDouble();
        if (days == 0.0)
            return QDateTime();
        return DaysToDateTime(days);
    }
    const QString text = TrimBlanksAndControls(v.toString());
    if (text.isEmpty() || text == QLatin1String("0"))
        return QDateTime();
    static const char* const formats[] = {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss.zzz",
                                          "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd", "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy"};
    for (const char* format : formats) {
        const QDateTime dt = QDateTime::fromString(text, QLatin1String(format));
        if (dt.isValid())
            return dt;
    }
    return QDateTime();
}

bool TSQLCont::FieldIsNull(const QString& name) const
{
    QVariant holder;
    return IsNullValue(Value(name, holder));
}

void TSQLCont::AttachDataSource(QSqlQueryModel* model)
{
    if (!model)
        return;
    QString error;
    if (!OpenConnection(&error)) {
        model->clear();
        return;
    }
    SettleSQL();
    const QString text = StatementText();
    m_executed = m_connection->DriverText(text);
    QString refusal;
    if (!TODBCOpenResults::MayRun(m_connection->Handle, model, &refusal)) {
        LogConnectionError(m_label + QStringLiteral(" - EDatabaseError: ") + refusal);
        model->clear();
        return;
    }
    model->setQuery(m_executed, m_connection->Database());
}

QString TSQLValues::DateLiteral(const QDate& date)
{
    return QString::asprintf("%04d%02d%02d", date.year(), date.month(), date.day());
}

QString TSQLValues::DateTimeLiteral(const QDateTime& dateTime)
{
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    return QString::asprintf("%04d%02d%02d %02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                             t.second(), t.msec());
}

bool TSQLCont::TestConnection(QString& serverText)
{
    serverText = TSQLConnection::UnknownServerText();
    bool result = true;
    ClearSQL();
    AddSQL(QStringLiteral("select @@version as server"));
    try {
        OpenWithoutMessage();
        serverText = FieldAsString(QStringLiteral("server"));
        Close();
    } catch (const ESQLContError& e) {
        Close();
        m_lastError = MaskPassword(e.Text());
        LogConnectionError(m_label + QStringLiteral(" - ") + m_lastError);
        AskUser(m_tell, {cmsgdlgsetup, rserraccessdata, TMsgDlgType::Error});
        result = false;
    }
    return result;
}

void TSQLCont::ListDatabases(QStringList& list)
{
    if (!Connect()) {
        WriteLog(QStringLiteral("Fehler beim Verbinden der Datenbank:") + m_lastError);
        return;
    }
    ClearSQL();
    AddSQL(QStringLiteral("EXEC sp_databases"));
    list.clear();
    if (!Open())
        return;
    while (!Eof()) {
        const QString name = FieldAsString(QStringLiteral("DATABASE_NAME"));
        if (name != QLatin1String("master"))
            list.append(name);
        Next();
    }
    Close();
}

QString TSQLConnector::MaskPassword(const QString& text)
{
    // The value after "PWD=" up to a following ";Driver=" (a password may hold ";"),
    // then every other password key the log's rule knows ("Password=", ...).
    static const QRegularExpression pwd(QStringLiteral("(?:^|;)\\s*PWD\\s*="), QRegularExpression::CaseInsensitiveOption);
    QString result = text;
    qsizetype from = 0;
    while (true) {
        const QRegularExpressionMatch m = pwd.match(result, from);
        if (!m.hasMatch())
            break;
        const qsizetype valueStart = m.capturedEnd();
        qsizetype searchFrom = valueStart;
        if (valueStart < result.size() && result.at(valueStart) == QLatin1Char('{')) {
            // A braced value ends at its closing brace ("}}" stands for one brace).
            qsizetype i = valueStart + 1;
            while (i < result.size()) {
                if (result.at(i) == QLatin1Char('}')) {
                    if (i + 1 < result.size() && result.at(i + 1) == QLatin1Char('}')) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            searchFrom = std::min(i + 1, result.size());
        }
        const qsizetype driver = result.indexOf(QLatin1String(";Driver="), searchFrom, Qt::CaseInsensitive);
        const QString mask = QStringLiteral("xxxxx");
        if (driver < 0) {
            result = result.left(valueStart) + mask;
            break;
        }
        result = result.left(valueStart) + mask + result.mid(driver);
        from = valueStart + mask.size();
    }
    return MaskConnectionPasswords(result);
}

QString TSQLConnector::ConnectionString(const TMSSQLParam& param, const QString& database)
{
    const QString dbName = database.isEmpty() ? param.Database : database;
    QString result;
    switch (param.ServerType) {
    case TServerType::ODBC: {
        const QString dsn = param.Database.trimmed();
        if (dsn.contains(QLatin1Char('='))) {
            result = dsn;
            while (result.endsWith(QLatin1Char(';')))
                result.chop(1);
        } else {
            result = QStringLiteral("DSN=") + OdbcValue(dsn);
        }
        break;
    }
    case TServerType::FreeTDS: {
        // "host,port" reaches the driver as host and port; "host\instance" passes unchanged.
        const QString server = param.Server.trimmed();
        const qsizetype comma = server.indexOf(QLatin1Char(','));
        const QString host = comma < 0 ? server : server.left(comma).trimmed();
        const QString port = comma < 0 ? QString() : server.mid(comma + 1).trimmed();
        result = QStringLiteral("Driver=FreeTDS;Server=") + OdbcValue(host);
        if (!port.isEmpty())
            result += QStringLiteral(";Port=") + OdbcValue(port);
        result += QStringLiteral(";Database=") + OdbcValue(dbName) + QStringLiteral(";APP=BELLWYN");
        break;
    }
    case TServerType::ODBCString:
        result = QStringLiteral("Driver={SQL Server};Server=") + OdbcValue(param.Server.trimmed())
            + QStringLiteral(";Database=") + OdbcValue(dbName) + QStringLiteral(";Integrated Security=SSPI");
        break;
    default:
        return QString();
    }
    static const QRegularExpression hasUid(QStringLiteral("(?:^|;)\\s*UID\\s*="), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression hasPwd(QStringLiteral("(?:^|;)\\s*PWD\\s*="), QRegularExpression::CaseInsensitiveOption);
    if (!param.User.isEmpty() && !result.contains(hasUid))
        result += QStringLiteral(";UID=") + OdbcValue(param.User);
    if (!param.Password.isEmpty() && !result.contains(hasPwd))
        result += QStringLiteral(";PWD=") + OdbcValue(param.Password);
    return result;
}
