/*
 * Runs SQL through the ODBC C API behind a Qt-style query layer. TODBCStatement prepares
 * statements, turning ":name" into "?", or executes text directly; it binds parameters from
 * QVariants, describes the result columns, binds fixed buffers where the driver allows, and hands
 * each fetched row back as QVariants or as raw bound parts. TODBCDriverInfo probes a connection,
 * once per digest of its connection string and driver, for Unicode support, timestamp size and
 * SQLGetData extensions; these decide how parameters and columns are bound. TODBCOpenResults
 * records per connection handle which statements hold an unread result, so that another statement
 * on a busy connection is refused before it runs. A statement registers after executing and leaves
 * when it has been fetched to its end, closed or freed; TODBCExecutions counts executions and
 * TODBCCanceller lets another thread cancel the running handle.
 */
#include "erp/sql/ODBCStatement.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

// A non-standard time type of SQL Server, read as a time.
#ifndef SQL_SS_TIME2
#define SQL_SS_TIME2 (-154)
#endif

namespace {

// Counts every execution that passes through TODBCExecutions::Note, over all statements and
// connections.
std::atomic<qint64> g_executions{0};
// Delay added to every execution in microseconds; 0 means none.
std::atomic<int> g_latencyMicroseconds{0};

}  // namespace

// ---------------------------------------------------------------------------

namespace {

// The open results by connection: their owners with the names a refusal gives.
std::mutex g_resultsMutex;
// Keyed by connection handle. Each vector lists the statements (owners) holding unread results
// with the label a refusal quotes, and is only touched under g_resultsMutex.
std::unordered_map<void*, std::vector<std::pair<const void*, QString>>> g_openResults;
// Total of refusals made by MayRun, read through Refusals.
std::atomic<qint64> g_refusals{0};

}  // namespace

void TODBCOpenResults::Opened(void* connection, const void* owner, const QString& label)
{
    // A null connection or owner records nothing, which keeps MayRun from ever seeing it.
    if (!connection || !owner)
        return;
    std::lock_guard<std::mutex> lock(g_resultsMutex);
    auto& open = g_openResults[connection];
    // An owner registered a second time only gets its label replaced, so each owner appears at
    // most once per connection.
    for (auto& entry : open)
        if (entry.first == owner) {
            entry.second = label;
            return;
        }
    open.emplace_back(owner, label);
}

void TODBCOpenResults::Ended(void* connection, const void* owner)
{
    if (!connection || !owner)
        return;
    std::lock_guard<std::mutex> lock(g_resultsMutex);
    const auto it = g_openResults.find(connection);
    if (it == g_openResults.end())
        return;
    auto& open = it->second;
    for (auto entry = open.begin(); entry != open.end(); ++entry)
        if (entry->first == owner) {
            open.erase(entry);
            break;
        }
    // The connection's entry is removed once it is empty, so Count returns 0 and MayRun returns
    // true without searching.
    if (open.empty())
        g_openResults.erase(it);
}

void TODBCOpenResults::Forget(void* connection)
{
    // Drops every owner of the connection at once, however many Hold calls are still unmatched.
    std::lock_guard<std::mutex> lock(g_resultsMutex);
    g_openResults.erase(connection);
}

bool TODBCOpenResults::MayRun(void* connection, const void* owner, QString* error)
{
    // Without a connection handle there is nothing to check, and the statement may run.
    if (!connection)
        return true;
    std::lock_guard<std::mutex> lock(g_resultsMutex);
    const auto it = g_openResults.find(connection);
    if (it == g_openResults.end())
        return true;
    for (const auto& entry : it->second) {
        // The caller's own open result never blocks it; the first other owner found makes the call
        // fail, and its label goes into the message.
        if (entry.first == owner)
            continue;
        // As SQL Server's driver refuses it (FreeTDS: 24000 "Invalid cursor state").
        *error = QStringLiteral("Connection is busy with results for another command (") + entry.second
            + QStringLiteral("), HY000");
        ++g_refusals;
        return false;
    }
    return true;
}

int TODBCOpenResults::Count(void* connection)
{
    std::lock_guard<std::mutex> lock(g_resultsMutex);
    const auto it = g_openResults.find(connection);
    return it == g_openResults.end() ? 0 : int(it->second.size());
}

qint64 TODBCOpenResults::Refusals()
{
    return g_refusals.load();
}

// ---------------------------------------------------------------------------

qint64 TODBCExecutions::Count()
{
    // Relaxed ordering is enough because the counter orders no other memory and is only read as a
    // number.
    return g_executions.load(std::memory_order_relaxed);
}

void TODBCExecutions::Note()
{
    g_executions.fetch_add(1, std::memory_order_relaxed);
    // The delay runs on the calling thread, after counting and just before the driver call of
    // Execute or ExecuteText.
    if (const int latency = g_latencyMicroseconds.load(std::memory_order_relaxed); latency > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(latency));
}

void TODBCExecutions::SetSimulatedLatency(int microseconds)
{
    // Negative values are stored as 0, which turns the delay off.
    g_latencyMicroseconds.store(qMax(0, microseconds), std::memory_order_relaxed);
}

namespace {

// ToWide, FromWide and the bound-text readers copy UTF-16 units one for one, which needs a
// two-byte SQLWCHAR; the build fails otherwise.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "texts are exchanged as UTF-16");

// The longest text column bound to a buffer (in characters); longer ones are read with SQLGetData.
constexpr SQLULEN kBoundTextLimit = 4000;

QString FromWide(const SQLWCHAR* text, qsizetype length)
{
    // Some drivers count a closing 0 into the length.
    if (length > 0 && text[length - 1] == 0)
        --length;
    // `length` is in UTF-16 units, not bytes, and the callers convert driver byte counts before
    // calling.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

// The copy ends in an extra 0 unit, and callers pass size() - 1 as the length so the terminator is
// not counted.
QVector<SQLWCHAR> ToWide(const QString& text)
{
    QVector<SQLWCHAR> result(text.size() + 1);
    std::memcpy(result.data(), text.utf16(), size_t(text.size()) * sizeof(SQLWCHAR));
    result[text.size()] = 0;
    return result;
}

// The value type of a column as Qt's ODBC driver decodes its description.
int DecodeType(SQLSMALLINT sqlType, bool isSigned)
{
    // SQL_BIT maps to Int or UInt and SQL_TINYINT to UInt whatever the sign flag says; unknown
    // types fall back to QByteArray and are read as bytes.
    switch (sqlType) {
    case SQL_DECIMAL:
    case SQL_NUMERIC:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return QMetaType::Double;
    case SQL_REAL:
        return QMetaType::Float;
    case SQL_SMALLINT:
        return isSigned ? QMetaType::Short : QMetaType::UShort;
    case SQL_INTEGER:
    case SQL_BIT:
        return isSigned ? QMetaType::Int : QMetaType::UInt;
    case SQL_TINYINT:
        return QMetaType::UInt;
    case SQL_BIGINT:
        return isSigned ? QMetaType::LongLong : QMetaType::ULongLong;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return QMetaType::QByteArray;
    case SQL_DATE:
    case SQL_TYPE_DATE:
        return QMetaType::QDate;
    case SQL_SS_TIME2:
    case SQL_TIME:
    case SQL_TYPE_TIME:
        return QMetaType::QTime;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        return QMetaType::QDateTime;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_GUID:
    case SQL_LONGVARCHAR:
        return QMetaType::QString;
    default:
        return QMetaType::QByteArray;
    }
}

// Collects every diagnostic record, numbered from 1, until SQLGetDiagRecW stops succeeding. Each
// record becomes "message, state", and the records are joined by spaces; a null handle gives an
// empty text.
QString DiagnosticsOf(SQLSMALLINT type, SQLHANDLE handle)
{
    QStringList texts;
    for (SQLSMALLINT i = 1; handle; ++i) {
        SQLWCHAR state[SQL_SQLSTATE_SIZE + 1] = {0};
        SQLWCHAR message[SQL_MAX_MESSAGE_LENGTH + 1] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRecW(type, handle, i, state, &native, message, SQL_MAX_MESSAGE_LENGTH, &length);
        if (!SQL_SUCCEEDED(r))
            break;
        // A cut message can report a length beyond the buffer, so the length is capped at the
        // buffer's size.
        texts << FromWide(message, qMin<qsizetype>(length, SQL_MAX_MESSAGE_LENGTH)) + QStringLiteral(", ")
                + FromWide(state, SQL_SQLSTATE_SIZE);
    }
    return texts.join(QLatin1Char(' '));
}

// Gives a null of the column's own type, so a NULL integer column still reads as a null int.
// Short, UShort and UInt share int's null; texts and other types give an invalid QVariant.
QVariant NullOf(int metaType)
{
    switch (metaType) {
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QVariant(QMetaType::fromType<qlonglong>());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::UShort:
        return QVariant(QMetaType::fromType<int>());
    case QMetaType::Double:
        return QVariant(QMetaType::fromType<double>());
    case QMetaType::QDate:
        return QVariant(QMetaType::fromType<QDate>());
    case QMetaType::QTime:
        return QVariant(QMetaType::fromType<QTime>());
    case QMetaType::QDateTime:
        return QVariant(QMetaType::fromType<QDateTime>());
    case QMetaType::QByteArray:
        return QVariant(QMetaType::fromType<QByteArray>());
    default:
        return QVariant();
    }
}

// The parts of the driver's date and time structures; their values are made
// by TODBCStamp, for a value read now and for one kept to be made later alike.
TODBCStamp StampOf(const TIMESTAMP_STRUCT& ts)
{
    TODBCStamp stamp;
    stamp.Kind = TODBCStamp::DateTime;
    stamp.Year = ts.year;
    stamp.Month = ts.month;
    stamp.Day = ts.day;
    stamp.Hour = ts.hour;
    stamp.Minute = ts.minute;
    stamp.Second = ts.second;
    // The ODBC fraction counts billionths of a second, and TODBCStamp keeps it unchanged.
    stamp.Fraction = ts.fraction;
    return stamp;
}

TODBCStamp StampOf(const DATE_STRUCT& date)
{
    TODBCStamp stamp;
    stamp.Kind = TODBCStamp::Date;
    stamp.Year = date.year;
    stamp.Month = date.month;
    stamp.Day = date.day;
    return stamp;
}

TODBCStamp StampOf(const TIME_STRUCT& time)
{
    TODBCStamp stamp;
    stamp.Kind = TODBCStamp::Time;
    stamp.Hour = time.hour;
    stamp.Minute = time.minute;
    stamp.Second = time.second;
    return stamp;
}

QDateTime DateTimeOf(const TIMESTAMP_STRUCT& ts)
{
    return StampOf(ts).MakeDateTime();
}

// Placeholder names consist of letters, digits and '_'; the first other character ends the name.
bool IsPlaceholderChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

// ---------------------------------------------------------------------------

struct TODBCStatement::TColumn
{
    QString Name;
    QString Table;
    SQLSMALLINT SqlType = SQL_UNKNOWN_TYPE;
    SQLULEN Size = 0;
    bool Unsigned = false;
    int MetaType = QMetaType::UnknownType;
    // MayBind records whether the driver's binding rules allow a buffer at this position; IsBound
    // records whether SQLBindCol actually succeeded.
    bool MayBind = false;
    bool IsBound = false;
    // For a bound column the driver writes SQL_NULL_DATA or the value's byte length here on each
    // fetch.
    SQLLEN Indicator = 0;
    // Fixed-size buffer for the bound value; the member that is read is chosen by MetaType.
    union {
        SQLINTEGER Int;
        SQLUINTEGER UInt;
        SQLBIGINT BigInt;
        SQLUBIGINT UBigInt;
        SQLDOUBLE Double;
        DATE_STRUCT Date;
        TIME_STRUCT Time;
        TIMESTAMP_STRUCT Stamp;
    } Fixed{};
    // Bound wide text buffer of Size + 1 units (the extra unit holds the driver's terminator);
    // empty when the column is not bound as text.
    std::vector<SQLWCHAR> Text;
};

struct TODBCStatement::TParam
{
    // Set by BindValue and passed to the driver only when Execute binds it.
    QVariant Value;
    // Storage the driver reads at execution.
    QByteArray Bytes;
    QVector<SQLWCHAR> Wide;
    TIMESTAMP_STRUCT Stamp{};
    DATE_STRUCT Date{};
    SQLBIGINT BigInt = 0;
    SQLINTEGER Int = 0;
    SQLDOUBLE Double = 0;
    // The byte length of a text value, or SQL_NULL_DATA for NULL.
    SQLLEN Indicator = 0;
};

namespace {

// Counts real probes made by Ask (cache hits in AskOnce do not count), read through Asked.
std::atomic<int> g_asked{0};

// What the driver manager and the driver tell of a connection without a round trip.
QString LocalInfo(SQLHDBC hdbc, SQLUSMALLINT kind)
{
    // One unit of the buffer is kept out of the size passed, so the text stays terminated; the
    // byte count is converted to units and capped at 255.
    SQLWCHAR buffer[256] = {0};
    SQLSMALLINT bytes = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(hdbc, kind, buffer, sizeof(buffer) - sizeof(SQLWCHAR), &bytes)))
        return QString();
    return FromWide(buffer, qMin<qsizetype>(bytes / qsizetype(sizeof(SQLWCHAR)), 255));
}

} // namespace

int TODBCDriverInfo::Asked()
{
    return g_asked.load();
}

TODBCDriverInfo TODBCDriverInfo::AskOnce(void* connection, const QString& connectionString)
{
    SQLHDBC hdbc = static_cast<SQLHDBC>(connection);
    if (!hdbc)
        return TODBCDriverInfo();
    // The answers follow from the driver, its options and the server: the same
    // connection string to the same driver and server version gives the same.
    // The string holds a password: only its digest is kept.
    QCryptographicHash key(QCryptographicHash::Sha256);
    key.addData(connectionString.toUtf8());
    for (SQLUSMALLINT kind : {SQLUSMALLINT(SQL_DRIVER_NAME), SQLUSMALLINT(SQL_DRIVER_VER),
                              SQLUSMALLINT(SQL_DBMS_NAME), SQLUSMALLINT(SQL_DBMS_VER)}) {
        // A fixed separator goes in front of each answer, so two answers cannot run together into
        // the same digest.
        key.addData(QByteArrayView("\x1f"));
        key.addData(LocalInfo(hdbc, kind).toUtf8());
    }
    const QByteArray digest = key.result();
    // This cache is shared by every connection for the life of the process and is only read or
    // written under the mutex.
    static QMutex mutex;
    static QHash<QByteArray, TODBCDriverInfo> known;
    {
        QMutexLocker lock(&mutex);
        const auto it = known.constFind(digest);
        if (it != known.constEnd())
            return it.value();
    }
    // The probe runs without the lock, so two threads may probe the same key at the same time;
    // both then insert under the lock.
    const TODBCDriverInfo info = Ask(connection);
    QMutexLocker lock(&mutex);
    // Only valid answers are cached, so a failed probe is repeated on the next call.
    if (info.Valid)
        known.insert(digest, info);
    return info;
}

TODBCDriverInfo TODBCDriverInfo::Ask(void* connection)
{
    TODBCDriverInfo info;
    // The counter counts every call, including one with a null handle.
    ++g_asked;
    SQLHDBC hdbc = static_cast<SQLHDBC>(connection);
    if (!hdbc)
        return info;
    info.Valid = true;

    // Texts as UTF-16 when the driver converts its texts to wide ones, or reads
    // a literal back as a wide text.
    for (SQLUSMALLINT kind : {SQLUSMALLINT(SQL_CONVERT_CHAR), SQLUSMALLINT(SQL_CONVERT_VARCHAR),
                              SQLUSMALLINT(SQL_CONVERT_LONGVARCHAR)}) {
        SQLUINTEGER conversions = 0;
        const SQLUINTEGER wide = kind == SQL_CONVERT_CHAR      ? SQL_CVT_WCHAR
            : kind == SQL_CONVERT_VARCHAR                      ? SQL_CVT_WVARCHAR
                                                               : SQL_CVT_WLONGVARCHAR;
        if (SQL_SUCCEEDED(SQLGetInfoW(hdbc, kind, &conversions, sizeof(conversions), nullptr)) && (conversions & wide)) {
            info.Unicode = true;
            break;
        }
    }
    // Fallback probe: a literal query is tried in three SQL dialects until one returns exactly
    // SQL_SUCCESS. Its first row is then read as SQL_C_WCHAR, and Unicode is set only when the
    // text comes back as "test".
    if (!info.Unicode) {
        SQLHSTMT probe = SQL_NULL_HSTMT;
        if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &probe))) {
            SQLRETURN r = SQL_ERROR;
            for (const char* text : {"select 'test'", "values('test')", "select 'test' from dual"}) {
                QVector<SQLWCHAR> wide = ToWide(QString::fromLatin1(text));
                r = SQLExecDirectW(probe, wide.data(), SQLINTEGER(wide.size() - 1));
                if (r == SQL_SUCCESS)
                    break;
            }
            if (r == SQL_SUCCESS && SQLFetch(probe) == SQL_SUCCESS) {
                // The zeroed buffer has one spare unit, so fromUtf16 without a length stops at the
                // terminator.
                SQLWCHAR buffer[10] = {0};
                if (SQLGetData(probe, 1, SQL_C_WCHAR, buffer, sizeof(buffer) - sizeof(SQLWCHAR), nullptr) == SQL_SUCCESS
                    && QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer)) == QLatin1String("test"))
                    info.Unicode = true;
            }
            SQLFreeHandle(SQL_HANDLE_STMT, probe);
        }
    }

    // The column size of time stamps, for their parameters.
    SQLHSTMT types = SQL_NULL_HSTMT;
    if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &types))) {
        // Column 3 of SQLGetTypeInfo is COLUMN_SIZE, the length of a timestamp's text. A value of
        // 23 leads BindParameter to send 3 fraction digits.
        if (SQL_SUCCEEDED(SQLGetTypeInfoW(types, SQL_TIMESTAMP)) && SQL_SUCCEEDED(SQLFetch(types))) {
            SQLINTEGER size = 0;
            if (SQLGetData(types, 3, SQL_INTEGER, &size, sizeof(size), nullptr) == SQL_SUCCESS)
                info.DateTimePrecision = int(size);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, types);
    }

    SQLUINTEGER extensions = 0;
    // AnyColumn allows unbound columns before bound ones, AnyOrder lets SQLGetData read columns in
    // any order, and Bound allows SQLGetData on a bound column.
    if (SQL_SUCCEEDED(SQLGetInfoW(hdbc, SQL_GETDATA_EXTENSIONS, &extensions, sizeof(extensions), nullptr))) {
        info.AnyColumn = extensions & SQL_GD_ANY_COLUMN;
        info.AnyOrder = extensions & SQL_GD_ANY_ORDER;
        info.Bound = extensions & SQL_GD_BOUND;
    }
    return info;
}

// ---------------------------------------------------------------------------

TODBCStatement::TODBCStatement(void* connection, const TODBCDriverInfo& info)
    : m_connection(connection)
    , m_info(info)
{
}

// Freeing the handle also takes the statement out of the open-results registry and out of its
// canceller.
TODBCStatement::~TODBCStatement()
{
    FreeStatement();
}

// Only a statement with result columns registers, so a statement without a result set never blocks
// its connection.
void TODBCStatement::Hold()
{
    if (m_columns.empty())
        return;
    m_holding = true;
    TODBCOpenResults::Opened(m_connection, this, m_label);
}

void TODBCStatement::LetGo()
{
    // std::exchange makes the call idempotent, so each Hold is matched by exactly one Ended.
    if (!std::exchange(m_holding, false))
        return;
    TODBCOpenResults::Ended(m_connection, this);
}

void TODBCStatement::FreeStatement()
{
    // The registry entry is removed first, so it never outlives the handle.
    LetGo();
    if (!m_statement)
        return;
    // No other thread cancels through the handle once it is let go.
    if (m_canceller)
        m_canceller->Leave(m_statement);
    m_canceller.reset();
    SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(m_statement));
    m_statement = nullptr;
}

// The flag is set even when nothing runs, so the next Enter fails. While a handle runs, SQLCancel
// goes to the spare handle when one is set, otherwise to the running handle.
void TODBCCanceller::Cancel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled = true;
    if (m_running)
        SQLCancel(static_cast<SQLHSTMT>(m_spare ? m_spare : m_running));
}

bool TODBCCanceller::Cancelled() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancelled;
}

// Once cancelled, the canceller refuses every later statement that enters it; nothing in this code
// clears the flag.
bool TODBCCanceller::Enter(void* statement)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_cancelled)
        return false;
    m_running = statement;
    return true;
}

// The running handle is only cleared when it is the one leaving, so a stale Leave does not clear a
// newer statement.
void TODBCCanceller::Leave(void* statement)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running == statement)
        m_running = nullptr;
}

void TODBCCanceller::SetSpare(void* statement)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_spare = statement;
}

// These are the types BindParameter handles one by one; every other value is sent as NULL.
bool TODBCStatement::CanBind(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

QString TODBCStatement::Diagnostics() const
{
    return DiagnosticsOf(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(m_statement));
}

// Resets all state of the previous statement (columns, placeholders, parameters, open flag), frees
// its handle, and sets a forward-only cursor on the new one.
void* TODBCStatement::NewStatement(QString* error)
{
    FreeStatement();
    m_columns.clear();
    m_placeholders.clear();
    m_params.clear();
    m_open = false;
    SQLHSTMT hstmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(m_connection), &hstmt))) {
        *error = QStringLiteral("Unable to allocate a statement: ")
            + DiagnosticsOf(SQL_HANDLE_DBC, static_cast<SQLHDBC>(m_connection));
        return nullptr;
    }
    m_statement = hstmt;
    SQLSetStmtAttr(hstmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), SQL_IS_UINTEGER);
    return hstmt;
}

bool TODBCStatement::Prepare(const QString& sql, QString* error)
{
    // Everything, including the placeholder map, is rebuilt from scratch, so a failed Prepare
    // leaves a statement with no parameters.
    const SQLHSTMT hstmt = NewStatement(error);
    if (!hstmt)
        return false;

    // ":name" becomes "?" outside quoted texts and names, as Qt's drivers without
    // named placeholders send it; a name used twice is two parameters.
    QString text;
    text.reserve(sql.size());
    // Holds the character that ends the current quoted text or bracketed name; it is null outside
    // one.
    QChar closing;
    int count = 0;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql.at(i);
        if (!closing.isNull()) {
            if (c == closing) {
                // Inside brackets, "]]" is an escaped bracket, so "[a]]b]" stays one name with no
                // placeholder in it.
                if (closing == QLatin1Char(']') && i + 1 < n && sql.at(i + 1) == closing) {
                    text += c;
                    ++i;
                } else {
                    closing = QChar();
                }
            }
            text += c;
            ++i;
        } else if (c == QLatin1Char(':') && (i == 0 || sql.at(i - 1) != QLatin1Char(':')) && i + 1 < n
                   && IsPlaceholderChar(sql.at(i + 1))) {
            qsizetype end = i + 2;
            while (end < n && IsPlaceholderChar(sql.at(end)))
                ++end;
            // The map key includes the colon, and the names given to BindValue must include it
            // too.
            m_placeholders[sql.mid(i, end - i)].append(count++);
            text += QLatin1Char('?');
            i = end;
        } else {
            if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`'))
                closing = c;
            else if (c == QLatin1Char('['))
                closing = QLatin1Char(']');
            text += c;
            ++i;
        }
    }
    // One TParam per '?', in text order; they start without values and so bind as NULL.
    m_params.resize(size_t(count));

    QVector<SQLWCHAR> wide = ToWide(text);
    // Only exactly SQL_SUCCESS counts; a prepare with warnings is treated as a failure.
    if (SQLPrepareW(hstmt, wide.data(), SQLINTEGER(wide.size() - 1)) != SQL_SUCCESS) {
        *error = Diagnostics();
        return false;
    }
    return true;
}

bool TODBCStatement::ExecuteText(const QString& sql, int timeoutSeconds,
                                 const std::shared_ptr<TODBCCanceller>& canceller, QString* error)
{
    m_error.clear();
    const SQLHSTMT hstmt = NewStatement(error);
    if (!hstmt)
        return false;
    // A timeout of 0 or less leaves the driver's default in place.
    if (timeoutSeconds > 0)
        SQLSetStmtAttr(hstmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(timeoutSeconds)),
                       SQL_IS_UINTEGER);
    if (canceller) {
        // The canceller learns the handle before the busy check, so a Cancel from another thread
        // can reach it from this point on.
        if (!canceller->Enter(hstmt)) {
            *error = QStringLiteral("Abgebrochen");
            return false;
        }
        m_canceller = canceller;
    }
    if (!TODBCOpenResults::MayRun(m_connection, this, error)) {
        *error = QStringLiteral("Unable to execute statement: ") + *error;
        return false;
    }
    QVector<SQLWCHAR> wide = ToWide(sql);
    TODBCExecutions::Note();
    const SQLRETURN r = SQLExecDirectW(hstmt, wide.data(), SQLINTEGER(wide.size() - 1));
    // SQL_NO_DATA, such as an update that touches no rows, counts as success; the result is then
    // described, possibly with no columns.
    if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) {
        *error = QStringLiteral("Unable to execute statement: ") + Diagnostics();
        return false;
    }
    m_open = true;
    // The columns were cleared by NewStatement, so they are always described afresh here.
    if (!Describe(error, false))
        return false;
    Hold();
    return true;
}

QString TODBCStatement::ColumnName(int column) const
{
    return column >= 0 && column < int(m_columns.size()) ? m_columns[size_t(column)]->Name : QString();
}

void TODBCStatement::BindValue(const QString& placeholder, const QVariant& value)
{
    const auto it = m_placeholders.constFind(placeholder);
    if (it == m_placeholders.constEnd())
        return;
    // Every position of a name used twice gets the value. An unknown placeholder is ignored
    // without an error.
    for (int position : *it)
        m_params[size_t(position)].Value = value;
}

bool TODBCStatement::Rebind(const QMap<QString, QVariant>& params, const QStringList& names,
                            const QStringList& placeholders)
{
    // Each list must have as many entries as the map. The placeholders are paired with the values
    // in the map's key order, and an empty placeholder skips its value.
    if (names.size() != params.size() || placeholders.size() != params.size())
        return false;
    qsizetype n = 0;
    for (auto it = params.cbegin(); it != params.cend(); ++it, ++n)
        if (!placeholders.at(n).isEmpty())
            BindValue(placeholders.at(n), it.value());
    return true;
}

// Binds the parameter at `i` with its value (NULL for none) in its own buffers;
// false when the driver does not take it.
bool TODBCStatement::BindParameter(size_t i)
{
    SQLHSTMT hstmt = static_cast<SQLHSTMT>(m_statement);
    TParam& p = m_params[i];
    const QVariant& v = p.Value;
    const SQLUSMALLINT position = SQLUSMALLINT(i + 1);
    // A null or invalid value sets SQL_NULL_DATA. Fixed-size types pass an indicator only for NULL
    // and bind a null pointer otherwise.
    const bool null = v.isNull() || !v.isValid();
    p.Indicator = null ? SQL_NULL_DATA : 0;
    SQLLEN* nullIndicator = null ? &p.Indicator : nullptr;
    SQLRETURN r;
    switch (v.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        const QDate d = dt.date();
        const QTime t = dt.time();
        p.Stamp = TIMESTAMP_STRUCT{};
        p.Stamp.year = SQLSMALLINT(d.year());
        p.Stamp.month = SQLUSMALLINT(d.month());
        p.Stamp.day = SQLUSMALLINT(d.day());
        p.Stamp.hour = SQLUSMALLINT(t.hour());
        p.Stamp.minute = SQLUSMALLINT(t.minute());
        p.Stamp.second = SQLUSMALLINT(t.second());
        // The precision the server keeps (20 counts the seconds and the point).
        const int precision = m_info.DateTimePrecision - 20;
        if (precision > 0) {
            // For example, DateTimePrecision 23 gives precision 3 and keep 10^6, so 123 ms stays
            // 123000000. With 22, keep is 10^7 and the fraction becomes 120000000.
            p.Stamp.fraction = SQLUINTEGER(t.msec()) * 1000000u;
            SQLUINTEGER keep = 1;
            for (int k = 0; k < 9 - qMin(9, precision); ++k)
                keep *= 10;
            p.Stamp.fraction = (p.Stamp.fraction / keep) * keep;
        }
        r = SQLBindParameter(hstmt, position, SQL_PARAM_INPUT, SQL_C_TIMESTAMP, SQL_TIMESTAMP,
                             SQLULEN(m_info.DateTimePrecision), SQLSMALLINT(precision), &p.Stamp, 0, nullIndicator);
        break;
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        p.Date = DATE_STRUCT{SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()), SQLUSMALLINT(d.day())};
        r = SQLBindParameter(hstmt, position, SQL_PARAM_INPUT, SQL_C_DATE, SQL_DATE, 0, 0, &p.Date, 0,
                             nullIndicator);
        break;
    }
    case QMetaType::Int:
        p.Int = v.toInt();
        r = SQLBindParameter(hstmt, position, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &p.Int, 0,
                             nullIndicator);
        break;
    case QMetaType::LongLong:
        p.BigInt = v.toLongLong();
        r = SQLBindParameter(hstmt, position, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &p.BigInt, 0,
                             nullIndicator);
        break;
    case QMetaType::Double:
        p.Double = v.toDouble();
        r = SQLBindParameter(hstmt, position, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &p.Double, 0,
                             nullIndicator);
        break;
    case QMetaType::QString:
        // Unicode drivers get UTF-16 text and all others UTF-8 bytes. A value longer than 254
        // bytes is declared as a long type, so 200 characters (400 bytes) go as SQL_WLONGVARCHAR.
        if (m_info.Unicode) {
            const QString s = v.toString();
            p.Wide = ToWide(s);
            const SQLLEN bytes = SQLLEN(s.size()) * SQLLEN(sizeof(SQLWCHAR));
            if (!null)
                p.Indicator = bytes;
            r = SQLBindParameter(hstmt, position, SQL_PARAM_INPUT, SQL_C_WCHAR,
                                 bytes > 254 ? SQL_WLONGVARCHAR : SQL_WVARCHAR, SQLULEN(bytes), 0, p.Wide.data(),
                                 bytes, &p.Indicator);
        } else {
            p.Bytes = v.toString().toUtf8();
            const SQLLEN bytes = p.Bytes.size();
            if (!null)
                p.Indicator = bytes;
            r = SQLBindParameter(hstmt, position, SQL_PARAM_INPUT, SQL_C_CHAR,
                                 bytes > 254 ? SQL_LONGVARCHAR : SQL_VARCHAR, SQLULEN(bytes), 0, p.Bytes.data(),
                                 bytes, &p.Indicator);
        }
        break;
    default:
        // A parameter without a value is sent as NULL.
        p.Bytes.clear();
        // Besides invalid values, every type CanBind rejects arrives here, so a bool or a
        // QByteArray value is also sent as NULL.
        p.Indicator = SQL_NULL_DATA;
        r = SQLBindParameter(hstmt, position, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 1, 0, p.Bytes.data(),
                             1, &p.Indicator);
        break;
    }
    // Only exactly SQL_SUCCESS counts; a bind with warnings makes Execute fail.
    return r == SQL_SUCCESS;
}

bool TODBCStatement::Execute(QString* error, bool keepTypes)
{
    SQLHSTMT hstmt = static_cast<SQLHSTMT>(m_statement);
    if (!hstmt) {
        *error = QStringLiteral("No statement");
        return false;
    }
    // The previous result is closed and deregistered before the busy check, so the statement's own
    // earlier rows never count against it.
    Close();
    m_error.clear();
    if (!TODBCOpenResults::MayRun(m_connection, this, error)) {
        *error = QStringLiteral("Unable to execute statement: ") + *error;
        return false;
    }
    // All parameters are bound again on every run, because their values may have changed; the
    // buffers live in TParam until the next bind.
    for (size_t i = 0; i < m_params.size(); ++i) {
        if (!BindParameter(i)) {
            *error = QStringLiteral("Unable to bind variable: ") + Diagnostics();
            return false;
        }
    }
    TODBCExecutions::Note();
    const SQLRETURN r = SQLExecute(hstmt);
    if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) {
        *error = QStringLiteral("Unable to execute statement: ") + Diagnostics();
        return false;
    }
    m_open = true;
    // Column types are only kept when a description already exists; otherwise Describe reads every
    // column.
    if (!Describe(error, keepTypes && !m_columns.empty()))
        return false;
    Hold();
    return true;
}

// The columns as the driver describes them after this execution. A driver may
// describe a computed column by the value of its first row, so the description
// is taken again every time; buffers are bound anew only for a column whose type changed.
bool TODBCStatement::Describe(QString* error, bool keepTypes)
{
    SQLHSTMT hstmt = static_cast<SQLHSTMT>(m_statement);
    SQLSMALLINT count = 0;
    SQLNumResultCols(hstmt, &count);
    // With keepTypes and an unchanged column count, the existing bindings are trusted and only the
    // row cache is reset.
    if (keepTypes && count == SQLSMALLINT(m_columns.size())) {
        m_cache.fill(QVariant(), count);
        m_cached.fill(false, count);
        m_cacheUpTo = 0;
        return true;
    }
    // A different column count drops all bindings and columns, so each new column is described and
    // bound from scratch.
    if (count != SQLSMALLINT(m_columns.size())) {
        SQLFreeStmt(hstmt, SQL_UNBIND);
        m_columns.clear();
        m_hasTableNames = false;
        for (SQLSMALLINT i = 0; i < count; ++i)
            m_columns.push_back(std::make_unique<TColumn>());
    }
    // Without "any column" only the columns before the first unbound one may be bound.
    bool boundSoFar = true;
    for (SQLSMALLINT i = 0; i < count; ++i) {
        TColumn& column = *m_columns[size_t(i)];
        SQLWCHAR name[256] = {0};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT sqlType = 0;
        SQLULEN size = 0;
        SQLSMALLINT scale = 0;
        SQLSMALLINT nullable = 0;
        const SQLRETURN r = SQLDescribeColW(hstmt, SQLUSMALLINT(i + 1), name, 256, &nameLength, &sqlType, &size,
                                            &scale, &nullable);
        if (r != SQL_SUCCESS) {
            *error = QStringLiteral("Unable to describe column %1: ").arg(i) + Diagnostics();
            return false;
        }
        // An unknown MetaType marks a column not described before; its name is read only then and
        // kept on later executions.
        const bool first = column.MetaType == QMetaType::UnknownType;
        if (first)
            column.Name = FromWide(name, qMin<qsizetype>(nameLength, 255));
        const bool changed = first || sqlType != column.SqlType || size != column.Size;
        if (changed) {
            SQLLEN unsignedFlag = SQL_FALSE;
            // The unsigned flag picks between the signed and unsigned Qt type, for example Int or
            // UInt for SQL_INTEGER.
            SQLColAttributeW(hstmt, SQLUSMALLINT(i + 1), SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &unsignedFlag);
            column.SqlType = sqlType;
            column.Size = size;
            column.Unsigned = unsignedFlag != SQL_FALSE;
            column.MetaType = DecodeType(sqlType, !column.Unsigned);
        }
        const bool mayBind = m_info.AnyColumn || boundSoFar;
        // A column is only bound again when its type or size changed or its permission flipped,
        // which keeps buffers of unchanged columns in place.
        if (changed || mayBind != column.MayBind) {
            column.MayBind = mayBind;
            Bind(column, i);
        }
        // After the first column that is not bound, later columns stay unbound unless the driver
        // has AnyColumn. With int, long text, int, the third column is then read through
        // SQLGetData.
        boundSoFar = boundSoFar && column.IsBound;
    }
    // The per-row cache of SQLGetData values is sized to the columns and emptied.
    m_cache.fill(QVariant(), count);
    m_cached.fill(false, count);
    m_cacheUpTo = 0;
    return true;
}

void TODBCStatement::Bind(TColumn& column, int index)
{
    SQLHSTMT hstmt = static_cast<SQLHSTMT>(m_statement);
    SQLSMALLINT cType = 0;
    SQLPOINTER target = &column.Fixed;
    SQLLEN length = 0;
    // A column that may not be bound is handled like an unknown type, which removes any earlier
    // binding.
    switch (column.MayBind ? column.MetaType : int(QMetaType::UnknownType)) {
    case QMetaType::Int:
    case QMetaType::Short:
        cType = SQL_C_SLONG;
        length = sizeof(SQLINTEGER);
        break;
    case QMetaType::UInt:
    case QMetaType::UShort:
        cType = SQL_C_ULONG;
        length = sizeof(SQLUINTEGER);
        break;
    case QMetaType::LongLong:
        cType = SQL_C_SBIGINT;
        length = sizeof(SQLBIGINT);
        break;
    case QMetaType::ULongLong:
        cType = SQL_C_UBIGINT;
        length = sizeof(SQLUBIGINT);
        break;
    case QMetaType::Double:
        cType = SQL_C_DOUBLE;
        length = sizeof(SQLDOUBLE);
        break;
    case QMetaType::QDate:
        cType = SQL_C_DATE;
        length = sizeof(DATE_STRUCT);
        break;
    case QMetaType::QTime:
        cType = SQL_C_TIME;
        length = sizeof(TIME_STRUCT);
        break;
    case QMetaType::QDateTime:
        cType = SQL_C_TIMESTAMP;
        length = sizeof(TIMESTAMP_STRUCT);
        break;
    case QMetaType::QString:
        // A text longer than the buffer is read again whole, which needs SQLGetData on a bound column.
        if (m_info.Unicode && m_info.Bound && column.Size > 0 && column.Size <= kBoundTextLimit) {
            cType = SQL_C_WCHAR;
            // Size + 1 units leave room for the terminator, and the length is given in bytes, as
            // SQLBindCol expects.
            column.Text.assign(size_t(column.Size) + 1, 0);
            target = column.Text.data();
            length = SQLLEN(column.Text.size() * sizeof(SQLWCHAR));
        }
        break;
    default:
        break;
    }
    // No C type means the column is read through SQLGetData; an earlier binding is removed with a
    // null buffer.
    if (cType == 0) {
        if (column.IsBound)
            SQLBindCol(hstmt, SQLUSMALLINT(index + 1), SQL_C_DEFAULT, nullptr, 0, nullptr);
        column.IsBound = false;
        return;
    }
    column.IsBound = SQL_SUCCEEDED(SQLBindCol(hstmt, SQLUSMALLINT(index + 1), cType, target, length, &column.Indicator));
}

bool TODBCStatement::Fetch()
{
    if (!m_open)
        return false;
    // The row cache belongs to one row, so it is emptied before each fetch.
    m_cacheUpTo = 0;
    m_cached.fill(false);
    const SQLRETURN r = SQLFetch(static_cast<SQLHSTMT>(m_statement));
    if (SQL_SUCCEEDED(r))
        return true;
    // On a fetch error the message goes to m_error and the result stays registered as open; only
    // SQL_NO_DATA frees the connection.
    if (r != SQL_NO_DATA)
        m_error = QStringLiteral("Unable to fetch next: ") + Diagnostics();
    else
        // Read to its end: the connection is free for the next statement.
        LetGo();
    return false;
}

void TODBCStatement::Close()
{
    // SQL_CLOSE keeps the prepared text and the column bindings, so Execute can run the statement
    // again.
    if (m_statement && m_open)
        SQLFreeStmt(static_cast<SQLHSTMT>(m_statement), SQL_CLOSE);
    m_open = false;
    LetGo();
}

void TODBCStatement::ReleaseResult()
{
    if (!m_open)
        return;
    // Base table names are read while the result is still open, because SQLColAttribute needs it;
    // IndexOf can then resolve "table.column" afterwards.
    LoadTableNames();
    Close();
}

void TODBCStatement::LoadTableNames()
{
    // Names are read once per column set; Describe clears the flag whenever it rebuilds the
    // columns.
    if (m_hasTableNames)
        return;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        SQLWCHAR table[128] = {0};
        SQLSMALLINT bytes = 0;
        // Only exactly SQL_SUCCESS fills a name, and the byte count is capped at 127 units.
        if (SQLColAttributeW(static_cast<SQLHSTMT>(m_statement), SQLUSMALLINT(i + 1), SQL_DESC_BASE_TABLE_NAME, table,
                             sizeof(table), &bytes, nullptr)
            == SQL_SUCCESS)
            m_columns[i]->Table = FromWide(table, qMin<qsizetype>(bytes / qsizetype(sizeof(SQLWCHAR)), 127));
    }
    m_hasTableNames = true;
}

bool TODBCStatement::SameColumns(const TODBCStatement& other) const
{
    if (m_columns.size() != other.m_columns.size())
        return false;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const TColumn& a = *m_columns[i];
        const TColumn& b = *other.m_columns[i];
        // Names are compared ignoring case; types, sizes and binding state must match exactly.
        if (a.MetaType != b.MetaType || a.SqlType != b.SqlType || a.Size != b.Size || a.Unsigned != b.Unsigned
            || a.MayBind != b.MayBind || a.IsBound != b.IsBound || a.Name.compare(b.Name, Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

int TODBCStatement::IndexOf(const QString& name)
{
    const int n = int(m_columns.size());
    // An exact column name, ignoring case, is found before any "table.column" reading.
    for (int i = 0; i < n; ++i)
        if (m_columns[size_t(i)]->Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    // "table.column": the column of that name from that base table.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return -1;
    // Base table names are only fetched on the first dotted look-up that finds no plain match.
    // "orders.id" matches the column "id" whose base table the driver reports as "orders".
    LoadTableNames();
    const QStringView table = QStringView(name).left(dot);
    const QStringView field = QStringView(name).mid(dot + 1);
    for (int i = 0; i < n; ++i)
        if (m_columns[size_t(i)]->Name.compare(field, Qt::CaseInsensitive) == 0
            && m_columns[size_t(i)]->Table.compare(table, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TODBCStatement::TextOf(int index)
{
    if (index < 0 || index >= int(m_columns.size()))
        return QString();
    // Reads through SQLGetData whether or not the column is bound, so it relies on the driver's
    // Bound extension for bound columns.
    return ODBCTextOf(m_statement, index);
}

QString ODBCTextOf(void* statement, int index)
{
    if (!statement || index < 0)
        return QString();
    // At most 511 units come back, because a longer value is cut to the buffer; NULL and errors
    // give a null QString.
    SQLWCHAR buffer[512];
    SQLLEN indicator = 0;
    const SQLRETURN r = SQLGetData(static_cast<SQLHSTMT>(statement), SQLUSMALLINT(index + 1), SQL_C_WCHAR, buffer,
                                   sizeof(buffer) - sizeof(SQLWCHAR), &indicator);
    if (!SQL_SUCCEEDED(r) || indicator == SQL_NULL_DATA || indicator < 0)
        return QString();
    const qsizetype bytes = qMin<qsizetype>(qsizetype(indicator), qsizetype(sizeof(buffer) - sizeof(SQLWCHAR)));
    return FromWide(buffer, bytes / qsizetype(sizeof(SQLWCHAR)));
}

QVariant TODBCStatement::Value(int index)
{
    if (index < 0 || index >= int(m_columns.size()))
        return QVariant();
    TColumn& column = *m_columns[size_t(index)];
    // Unbound columns are read with SQLGetData and kept for the row.
    if (!column.IsBound)
        return Unbound(index);
    if (column.Indicator == SQL_NULL_DATA)
        return NullOf(column.MetaType);
    switch (column.MetaType) {
    case QMetaType::Int:
    case QMetaType::Short:
        return int(column.Fixed.Int);
    case QMetaType::UInt:
    case QMetaType::UShort:
        return uint(column.Fixed.UInt);
    case QMetaType::LongLong:
        return qint64(column.Fixed.BigInt);
    case QMetaType::ULongLong:
        return quint64(column.Fixed.UBigInt);
    case QMetaType::Double:
        return double(column.Fixed.Double);
    case QMetaType::QDate:
        return StampOf(column.Fixed.Date).MakeDate();
    case QMetaType::QTime:
        return StampOf(column.Fixed.Time).MakeTime();
    case QMetaType::QDateTime:
        return DateTimeOf(column.Fixed.Stamp);
    case QMetaType::QString: {
        // The capacity leaves out the terminator unit: Size 50 gives 51 units and a capacity of
        // 100 bytes.
        const SQLLEN capacity = SQLLEN((column.Text.size() - 1) * sizeof(SQLWCHAR));
        if (column.Indicator == SQL_NO_TOTAL || column.Indicator > capacity)
            return Unbound(index); // longer than the buffer: read whole
        return FromWide(column.Text.data(), column.Indicator / qsizetype(sizeof(SQLWCHAR)));
    }
    default:
        return Unbound(index);
    }
}

TODBCStatement::TBound::TKind TODBCStatement::BoundValue(int index, TBound* value) const
{
    if (index < 0 || index >= int(m_columns.size()))
        return TBound::None;
    // UInt, UShort and ULongLong columns give None here, so callers fall back to Value for them.
    const TColumn& column = *m_columns[size_t(index)];
    // Exactly where Value reads the buffer: NULL and a column not bound it reads otherwise.
    if (!column.IsBound || column.Indicator == SQL_NULL_DATA)
        return TBound::None;
    switch (column.MetaType) {
    case QMetaType::QString: {
        // As text, unless the driver cut it to the buffer.
        const SQLLEN capacity = SQLLEN((column.Text.size() - 1) * sizeof(SQLWCHAR));
        // A negative indicator, SQL_NO_TOTAL among them, also means the text was cut.
        if (column.Indicator < 0 || column.Indicator > capacity)
            return TBound::None;
        static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));
        // The pointer points into the column's buffer and is valid only until the next fetch or
        // rebinding.
        value->Units = reinterpret_cast<const char16_t*>(column.Text.data());
        value->Length = column.Indicator / qsizetype(sizeof(SQLWCHAR));
        return TBound::Text;
    }
    case QMetaType::Int:
    case QMetaType::Short:
        value->NumberKind = TNumberKind::Int;
        value->Whole = int(column.Fixed.Int);
        return TBound::Number;
    case QMetaType::LongLong:
        value->NumberKind = TNumberKind::LongLong;
        value->Whole = qint64(column.Fixed.BigInt);
        return TBound::Number;
    case QMetaType::Double:
        value->NumberKind = TNumberKind::Double;
        value->Real = double(column.Fixed.Double);
        return TBound::Number;
    case QMetaType::QDate:
        value->StampParts = StampOf(column.Fixed.Date);
        return TBound::Stamp;
    case QMetaType::QTime:
        value->StampParts = StampOf(column.Fixed.Time);
        return TBound::Stamp;
    case QMetaType::QDateTime:
        value->StampParts = StampOf(column.Fixed.Stamp);
        return TBound::Stamp;
    default:
        return TBound::None;
    }
}

bool TODBCStatement::BoundText(int index, const char16_t** units, qsizetype* length) const
{
    TBound value;
    if (BoundValue(index, &value) != TBound::Text)
        return false;
    *units = value.Units;
    *length = value.Length;
    return true;
}

bool TODBCStatement::BoundStamp(int index, TODBCStamp* stamp) const
{
    TBound value;
    if (BoundValue(index, &value) != TBound::Stamp)
        return false;
    *stamp = value.StampParts;
    return true;
}

TODBCStatement::TNumberKind TODBCStatement::BoundNumber(int index, qint64* whole, double* real) const
{
    TBound value;
    if (BoundValue(index, &value) != TBound::Number)
        return TNumberKind::None;
    *whole = value.Whole;
    *real = value.Real;
    // NumberKind says which of `whole` and `real` carries the value; the other one is not
    // meaningful.
    return value.NumberKind;
}

QVariant TODBCStamp::MakeValue() const
{
    switch (Kind) {
    case Date:
        return MakeDate();
    case Time:
        return MakeTime();
    case DateTime:
        return MakeDateTime();
    case None:
        break;
    }
    // A stamp of kind None gives an invalid QVariant.
    return QVariant();
}

QString TODBCStatement::WideText(const char16_t* units, qsizetype length)
{
    // The text FromWide makes. QString::fromUtf16 reads a byte order mark in
    // front (takes it away, and swaps the bytes of a reversed one) and
    // otherwise takes the units as they are, which a plain copy does cheaper.
    // Some drivers count a closing 0 into the length (as FromWide).
    const qsizetype size = length > 0 && units[length - 1] == 0 ? length - 1 : length;
    // An empty text is empty, not null, as Value reads it from its buffer
    // (the characters of a kept empty text may lie nowhere).
    if (size == 0)
        return QString(reinterpret_cast<const QChar*>(u""), 0);
    if (units[0] != 0xFEFF && units[0] != 0xFFFE)
        return QString(reinterpret_cast<const QChar*>(units), size);
    // The full length goes on, so FromWide drops a counted closing 0 itself.
    return FromWide(reinterpret_cast<const SQLWCHAR*>(units), length);
}

// A value read with SQLGetData; drivers that read only in column order get the
// columns before it read (and kept) first.
QVariant TODBCStatement::Unbound(int index)
{
    // A value read with SQLGetData cannot be read again: it is kept for the row.
    if (m_cached.testBit(index))
        return m_cache.value(index);
    if (!m_info.AnyOrder) {
        // In column order: the unbound columns before this one are read first and kept.
        for (int i = m_cacheUpTo; i < index; ++i)
            if (!m_columns[size_t(i)]->IsBound) {
                m_cache[i] = Read(i);
                m_cached.setBit(i);
            }
        // m_cacheUpTo marks how far columns have been read in order. With columns 0 to 3 unbound,
        // Value(2) reads and keeps 0, 1 and 2, Value(1) then comes from the cache, and Value(3)
        // reads only column 3.
        m_cacheUpTo = qMax(m_cacheUpTo, index + 1);
    }
    // With AnyOrder only the asked column is read.
    m_cache[index] = Read(index);
    m_cached.setBit(index);
    return m_cache.value(index);
}

namespace {

// A binary value read with SQLGetData in pieces (the bytes read so far when a
// piece fails).
QVariant ReadBytes(SQLHSTMT hstmt, SQLUSMALLINT position, int metaType)
{
    SQLLEN indicator = 0;
    QByteArray bytes;
    char buffer[4096];
    while (true) {
        const SQLRETURN r = SQLGetData(hstmt, position, SQL_C_BINARY, buffer, sizeof(buffer), &indicator);
        // SQL_NO_DATA means the value was fully read by the previous piece.
        if (r == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(r))
            return bytes;
        if (indicator == SQL_NULL_DATA)
            return NullOf(metaType);
        // A piece that is not the last fills the whole buffer. 10000 bytes arrive as 4096, 4096
        // and 1808.
        const qsizetype got = (r == SQL_SUCCESS_WITH_INFO || indicator == SQL_NO_TOTAL
                               || indicator > SQLLEN(sizeof(buffer)))
            ? qsizetype(sizeof(buffer))
            : qsizetype(indicator);
        bytes.append(buffer, got);
        // Plain SQL_SUCCESS marks the last piece.
        if (r == SQL_SUCCESS)
            break;
    }
    return bytes;
}

// A text read with SQLGetData in pieces, as UTF-16 when `wide`, else as UTF-8;
// an invalid value for NULL or a piece that fails.
QVariant ReadText(SQLHSTMT hstmt, SQLUSMALLINT position, bool wide)
{
    SQLLEN indicator = 0;
    QString text;
    bool any = false;
    while (true) {
        SQLWCHAR wbuffer[2048];
        char nbuffer[4096];
        const SQLRETURN r = wide ? SQLGetData(hstmt, position, SQL_C_WCHAR, wbuffer, sizeof(wbuffer), &indicator)
                                 : SQLGetData(hstmt, position, SQL_C_CHAR, nbuffer, sizeof(nbuffer), &indicator);
        if (r == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(r))
            return QVariant();
        if (indicator == SQL_NULL_DATA)
            return QVariant();
        any = true;
        // The capacity leaves room for the driver's terminator. A wide piece holds 2047 units, so
        // 5000 units come as 2047, 2047 and 906.
        const qsizetype capacity = wide ? qsizetype(sizeof(wbuffer)) - qsizetype(sizeof(SQLWCHAR))
                                        : qsizetype(sizeof(nbuffer)) - 1;
        const bool more = r == SQL_SUCCESS_WITH_INFO || indicator == SQL_NO_TOTAL || indicator > capacity;
        const qsizetype bytes = more ? capacity : qsizetype(indicator);
        if (wide)
            text += FromWide(wbuffer, bytes / qsizetype(sizeof(SQLWCHAR)));
        else
            text += QString::fromUtf8(nbuffer, bytes > 0 && nbuffer[bytes - 1] == 0 ? bytes - 1 : bytes);
        if (!more)
            break;
    }
    // When the first call already returns SQL_NO_DATA, nothing was read and the value is invalid.
    if (!any)
        return QVariant();
    return text;
}

} // namespace

QVariant TODBCStatement::Read(int i)
{
    SQLHSTMT hstmt = static_cast<SQLHSTMT>(m_statement);
    {
        TColumn& column = *m_columns[size_t(i)];
        const SQLUSMALLINT position = SQLUSMALLINT(i + 1);
        SQLLEN indicator = 0;
        switch (column.MetaType) {
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::UInt:
        case QMetaType::UShort: {
            const bool isSigned = column.MetaType == QMetaType::Int || column.MetaType == QMetaType::Short;
            SQLINTEGER value = 0;
            // A failed integer read gives an invalid QVariant, while a failed date, time or
            // timestamp read gives the typed null of NullOf.
            if (!SQL_SUCCEEDED(SQLGetData(hstmt, position, isSigned ? SQL_C_SLONG : SQL_C_ULONG, &value, sizeof(value),
                                          &indicator)))
                return QVariant();
            if (indicator == SQL_NULL_DATA)
                return NullOf(column.MetaType);
            return isSigned ? QVariant(int(value)) : QVariant(uint(value));
        }
        case QMetaType::LongLong:
        case QMetaType::ULongLong: {
            const bool isSigned = column.MetaType == QMetaType::LongLong;
            SQLBIGINT value = 0;
            if (!SQL_SUCCEEDED(SQLGetData(hstmt, position, isSigned ? SQL_C_SBIGINT : SQL_C_UBIGINT, &value,
                                          sizeof(value), &indicator)))
                return QVariant();
            if (indicator == SQL_NULL_DATA)
                return NullOf(column.MetaType);
            return isSigned ? QVariant(qint64(value)) : QVariant(quint64(value));
        }
        case QMetaType::Double: {
            SQLDOUBLE value = 0;
            // For fixed-size C types the driver ignores the buffer length, so 0 is passed.
            if (!SQL_SUCCEEDED(SQLGetData(hstmt, position, SQL_C_DOUBLE, &value, 0, &indicator)))
                return QVariant();
            if (indicator == SQL_NULL_DATA)
                return NullOf(column.MetaType);
            return double(value);
        }
        case QMetaType::QDate: {
            DATE_STRUCT value{};
            const SQLRETURN r = SQLGetData(hstmt, position, SQL_C_DATE, &value, 0, &indicator);
            if (SQL_SUCCEEDED(r) && indicator != SQL_NULL_DATA)
                return StampOf(value).MakeDate();
            return NullOf(column.MetaType);
        }
        case QMetaType::QTime: {
            TIME_STRUCT value{};
            const SQLRETURN r = SQLGetData(hstmt, position, SQL_C_TIME, &value, 0, &indicator);
            if (SQL_SUCCEEDED(r) && indicator != SQL_NULL_DATA)
                return StampOf(value).MakeTime();
            return NullOf(column.MetaType);
        }
        case QMetaType::QDateTime: {
            TIMESTAMP_STRUCT value{};
            const SQLRETURN r = SQLGetData(hstmt, position, SQL_C_TIMESTAMP, &value, 0, &indicator);
            if (SQL_SUCCEEDED(r) && indicator != SQL_NULL_DATA)
                return DateTimeOf(value);
            return NullOf(column.MetaType);
        }
        case QMetaType::QByteArray:
            return ReadBytes(hstmt, position, column.MetaType);
        default:
            // Texts; a column of another type is read as (narrow) text, as Qt's driver does.
            return ReadText(hstmt, position, column.MetaType == QMetaType::QString && m_info.Unicode);
        }
    }
}
