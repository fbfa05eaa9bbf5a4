#include "erp/SQLCont.h"

#include "erp/ODBCDataSources.h"
#include "erp/ODBCStatement.h"
#include "erp/SQLDialect.h"
#include "erp/SQLGuard.h"
#include "base/Variants.h"
#include "base/COMObj.h"
#include "base/DayNumbers.h"
#include "base/Log.h"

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
#include <sqlite3.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <cstring>
#include <mutex>
#include <deque>
#include <limits>

namespace {

// Days of one part of a statement read in parts.
constexpr int kPartDays = 7;
// A part holds about this many rows: the driver keeps a part's rows in memory.
// Parts cut by rows hold this many (more only where rows share one date). Parts
// cut by time are sized to hold it on average when the caller expects more in a
// week (at least an hour, at most a week); documents crowd into working hours and
// month ends, so that the fullest of those holds several times this number.
constexpr qint64 kPartRows = 500;
// A part read ahead keeps at most this many rows; a more crowded one runs on the
// read's own thread (the rows waiting in memory stay within a few parts).
constexpr qint64 kAheadRowLimit = 4 * kPartRows;

const QString rssqlunkownserver = QStringLiteral("unbekannter Servertyp");
const QString rserraccessdata = QStringLiteral(
    "Es konnte keinen Verbindung zur Datenbank aufgebaut werden.\n"
    "Wahrscheinlich sind die Zugangsdaten nicht korrekt.\n"
    "Bitte prüfen Sie diese!");
const QString cmsgdlgsetup = QStringLiteral("Einstellungen");

// The rows of a part cut by rows (tests make it smaller).
std::atomic<qint64> g_partRows{kPartRows};

// Connections may be opened on other threads (the debug window's statement runs on one).
std::atomic<int> g_openConnections{0};
std::atomic<int> g_connectionsOpened{0};
std::atomic<bool> g_directReading{true};
std::atomic<bool> g_readingInParts{true};
std::atomic<int> g_connectionCounter{0};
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

// The SQLite ODBC driver turns extension loading on for every connection it
// opens, so "SELECT load_extension('...')" would load native code into the
// program. Every SQLite connection of the process (the driver shares the
// library with the program) gets a load_extension() that refuses instead.
void RefuseExtension(sqlite3_context* context, int, sqlite3_value**)
{
    sqlite3_result_error(context, "not authorized", -1);
}

int LockExtensionLoading(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    for (int arguments : {1, 2})
        sqlite3_create_function(db, "load_extension", arguments, SQLITE_UTF8, nullptr, RefuseExtension, nullptr,
                                nullptr);
    return SQLITE_OK;
}

void TurnOffExtensionLoading()
{
    // Registered once; SQLite runs it for each connection opened afterwards.
    static const int registered = sqlite3_auto_extension(reinterpret_cast<void (*)()>(&LockExtensionLoading));
    Q_UNUSED(registered);
}

// The FreeTDS driver converts a decimal column (the ERP's amounts) to a double
// through its text and the C library's atof, which reads the decimal point of
// LC_NUMERIC: under a German locale, which Qt takes over from the environment at
// start, "19.99" reads as 19. The program formats and parses numbers with QLocale
// and Qt's own conversions only, so the C library keeps "C" numbers; set before
// the first connection opens, so before any reading thread converts a number.
void UseCNumbers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        if (!current || std::strcmp(current, "C") != 0)
            std::setlocale(LC_NUMERIC, "C");
    });
}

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

// Qt's ODBC driver passes a database name with "DRIVER=" or "SERVER=" unchanged and puts
// "DSN=" before any other; this gives the name that makes it send exactly our string.
// (A text holding ".dsn" is taken by Qt as a file data source and cannot be passed as is.)
// The name ends with ";": Qt's driver hands the driver manager the text's closing NUL
// as part of its length, so the last value (the password) would reach the driver with
// a NUL at its end, which a SQL Server refuses at login; after the ";" it stands alone.
QString QtDatabaseName(const QString& connectionString)
{
    QString name = connectionString;
    if (!connectionString.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive)
        && !connectionString.contains(QLatin1String("SERVER="), Qt::CaseInsensitive)
        && connectionString.startsWith(QLatin1String("DSN="), Qt::CaseInsensitive))
        name = connectionString.mid(4);
    if (!name.isEmpty() && !name.endsWith(QLatin1Char(';')))
        name += QLatin1Char(';');
    return name;
}

// FreeTDS honours the login time-out only with a fixed protocol version: with
// "auto" (its default) it tries the next version after the first login timed
// out, and then waits without end to part from a server that never answers.
// A string that names the FreeTDS driver, or a data source of it, and no version gets 7.4 (SQL Server
// 2008 and later answer it, the older ones with their own version).
QString WithFixedTdsVersion(const QString& connectionString)
{
    static const QRegularExpression freeTds(QStringLiteral("(?:^|;)\\s*Driver\\s*=\\s*\\{?\\s*FreeTDS\\s*\\}?\\s*(?:;|$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression version(QStringLiteral("(?:^|;)\\s*TDS_Version\\s*="),
                                            QRegularExpression::CaseInsensitiveOption);
    if (connectionString.contains(version))
        return connectionString;
    if (connectionString.contains(freeTds))
        return connectionString + QStringLiteral(";TDS_Version=7.4");
    // A data source of the FreeTDS driver that fixes no version of its own.
    static const QRegularExpression driverKey(QStringLiteral("(?:^|;)\\s*Driver\\s*="),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dsnKey(QStringLiteral("(?:^|;)\\s*DSN\\s*=\\s*\\{?([^;}]*)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch dsn = dsnKey.match(connectionString);
    bool namesVersion = false;
    if (!connectionString.contains(driverKey) && dsn.hasMatch()
        && ODBCDataSourceIsFreeTDS(dsn.captured(1).trimmed(), &namesVersion) && !namesVersion)
        return connectionString + QStringLiteral(";TDS_Version=7.4");
    return connectionString;
}

// The ODBC connection handle under Qt's driver; null when there is none.
SQLHDBC ConnectionHandle(const QSqlDatabase& db)
{
    if (!db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || !handle.data())
        return nullptr;
    if (qstrcmp(handle.typeName(), "SQLHANDLE") != 0 && qstrcmp(handle.typeName(), "void*") != 0)
        return nullptr;
    return *static_cast<const SQLHDBC*>(handle.data());
}

QString DbmsName(const QSqlDatabase& db)
{
    SQLHDBC hdbc = ConnectionHandle(db);
    if (!hdbc)
        return QString();
    SQLCHAR buffer[256] = {0};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(hdbc, SQL_DBMS_NAME, buffer, sizeof(buffer) - 1, &length)))
        return QString();
    return QString::fromLatin1(reinterpret_cast<const char*>(buffer));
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

// The text of a field value as the German program shows it.
QString ValueText(const QVariant& v)
{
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

// The SQLite text of a statement. The translation is a pure function of the
// text, so the texts that run again and again (per document) are translated once.
QString SQLiteText(const QString& tsql)
{
    constexpr qsizetype kCacheSize = 256;
    static QMutex mutex;
    static QHash<QString, QString> cache;
    {
        QMutexLocker lock(&mutex);
        const auto it = cache.constFind(tsql);
        if (it != cache.constEnd())
            return it.value();
    }
    const QString translated = TSQLDialect::ToSQLite(tsql);
    QMutexLocker lock(&mutex);
    if (cache.size() >= kCacheSize)
        cache.clear();
    cache.insert(tsql, translated);
    return translated;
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

} // namespace

// ---------------------------------------------------------------------------

// A prepared statement that a container let go of, with what the container
// knows about it, kept by the connection for the next container running the same text.
struct TKeptStatement {
    QString SQL;
    bool ForwardOnly = true;
    QStringList ParamNames;
    QStringList Placeholders;
    std::unique_ptr<QSqlQuery> Query;
    std::unique_ptr<TODBCStatement> Direct;
    std::unique_ptr<QSqlRecord> Columns;
    QHash<QString, int> FieldIndex;
    QHash<const void*, TSQLFieldSlot> LiteralIndex;
};

// One ODBC connection; containers hold it through shared pointers, so it is
// closed when the last holder lets go.
class TSQLConnection
{
public:
    // `loginTimeout`: seconds the driver may take to connect and sign in.
    TSQLConnection(const QString& connectionString, int loginTimeout)
        : ConnectionString(connectionString)
        , m_name(QStringLiteral("bellwyn_erp_%1").arg(++g_connectionCounter))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
        db.setDatabaseName(QtDatabaseName(WithFixedTdsVersion(connectionString)));
        // Set on the handle before SQLDriverConnect: a server that accepts the
        // connection and never answers the login would otherwise hold the
        // thread for good (no driver has a login time-out of its own).
        // SQL_ATTR_CONNECTION_TIMEOUT is left alone: it bounds every request on
        // the connection, the long reads too.
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(loginTimeout));
    }

    ~TSQLConnection()
    {
        m_kept.clear();
        TODBCOpenResults::Forget(Handle);
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen()) {
                db.close();
                --g_openConnections;
            }
        }
        QSqlDatabase::removeDatabase(m_name);
    }

    bool IsOpen() const { return QSqlDatabase::database(m_name, false).isOpen(); }

    QSqlDatabase Database() const { return QSqlDatabase::database(m_name, false); }

    // True when it was opened now; false with the error when it could not be opened.
    bool Open(QString* error, bool* openedNow)
    {
        *openedNow = false;
        QSqlDatabase db = Database();
        if (db.isOpen())
            return true;
        if (ConnectionString.isEmpty()) {
            *error = QStringLiteral("EODBCError: ") + rssqlunkownserver;
            return false;
        }
        TurnOffExtensionLoading();
        UseCNumbers();
        if (!db.open()) {
            *error = QStringLiteral("EODBCError: ") + db.lastError().text().trimmed();
            return false;
        }
        ++g_openConnections;
        ++g_connectionsOpened;
        *openedNow = true;
        SQLite = DbmsName(db).contains(QLatin1String("SQLite"), Qt::CaseInsensitive);
        Handle = ConnectionHandle(db);
        // A connection left by a handle of the same address has let go of its results.
        TODBCOpenResults::Forget(Handle);
        DriverInfo = TODBCDriverInfo::AskOnce(Handle, ConnectionString);
        return true;
    }

    // Keeps a prepared statement for the next container (the most recent few).
    void Keep(TKeptStatement&& statement)
    {
        constexpr size_t kKept = 16;
        m_kept.push_front(std::move(statement));
        if (m_kept.size() > kKept)
            m_kept.pop_back();
    }

    // Hands out a kept statement of the same text, cursor kind, reading path and parameters.
    bool Take(const QString& sql, bool forwardOnly, bool direct, const QStringList& paramNames, TKeptStatement* out)
    {
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
            if (it->ForwardOnly == forwardOnly && (it->Direct != nullptr) == direct && it->SQL == sql
                && it->ParamNames == paramNames) {
                *out = std::move(*it);
                m_kept.erase(it);
                return true;
            }
        }
        return false;
    }

    const QString ConnectionString;
    bool SQLite = false;
    // The ODBC handle of the open connection and what its driver offers.
    SQLHDBC Handle = nullptr;
    TODBCDriverInfo DriverInfo;

private:
    QString m_name;
    std::deque<TKeptStatement> m_kept;
};

namespace {
std::shared_ptr<TSQLConnection> g_shared;
}

void FreeSharedConnections()
{
    g_shared.reset();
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
    TSQLCont::RecordExecution(m_label, QStringLiteral("BEGIN"), {});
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
    TSQLCont::RecordExecution(m_label, committed ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"), {});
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

// ---------------------------------------------------------------------------

TSQLCont::TSQLCont(const TMSSQLParam& param, const QString& label, bool shared, bool writable,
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
    CreateComponents();
}

TSQLCont::~TSQLCont()
{
    Disconnect();
}

void TSQLCont::CreateComponents()
{
    m_hasQuery = true;
    if (m_serverType == TServerType::ODBC && m_shared) {
        // A shared connection to another data source is not redirected under the
        // containers still reading from it: a new one becomes the shared connection.
        if (!g_shared || g_shared->ConnectionString != m_connectionString)
            g_shared = std::make_shared<TSQLConnection>(m_connectionString, m_param.EffectiveLoginTimeout());
        m_connection = g_shared;
    } else {
        m_connection = std::make_shared<TSQLConnection>(m_connectionString, m_param.EffectiveLoginTimeout());
    }
}

void TSQLCont::Disconnect()
{
    Close();
    // The parts' readers and their connections go with the container's own.
    for (std::unique_ptr<TStatementAhead>& reader : m_partsAhead)
        reader.reset();
    ReleaseStatement(true);
    FreeSpareStatement();
    // A new connection needs its session settings again.
    m_typedSession = false;
    m_connection.reset();
    m_hasQuery = false;
}

void TSQLCont::ShareConnection(const TSQLCont& other)
{
    if (m_connection == other.m_connection)
        return;
    Close();
    for (std::unique_ptr<TStatementAhead>& reader : m_partsAhead)
        reader.reset();
    ReleaseStatement(true);
    FreeSpareStatement();
    m_typedSession = false;
    m_connection = other.m_connection;
    m_connectionString = other.m_connectionString;
    m_refusal = other.m_refusal;
    m_shared = true;
    m_hasQuery = m_connection != nullptr;
}

void TSQLCont::ClearSQL()
{
    m_sql.clear();
    m_params.clear();
    m_partFrom.clear();
    m_partTo.clear();
    m_partExpectedRows = 0;
    m_partTable.clear();
    m_partDateColumn.clear();
    m_keyName.clear();
    m_keyValue = -1;
    m_readPartsAhead = false;
}

void TSQLCont::ReadInParts(const QString& fromName, const QString& toName, qint64 expectedRows)
{
    m_partFrom = fromName;
    m_partTo = toName;
    m_partExpectedRows = expectedRows;
}

void TSQLCont::SetPartRows(qint64 rows)
{
    g_partRows = rows > 0 ? rows : kPartRows;
}

void TSQLCont::CutPartsByRows(const QString& table, const QString& dateColumn)
{
    m_partTable = table;
    m_partDateColumn = dateColumn;
}

bool TSQLCont::PartStartsByRows(const QDateTime& from, const QDateTime& to, QVector<QDateTime>* starts)
{
    // The date of every kPartRows-th row of the range, in date order: a part
    // starts at each (rows of one date stay in one part).
    const QString column = m_partDateColumn;
    const QString statement = QStringLiteral("select b.d from (select ") + column
        + QStringLiteral(" as d, row_number() over (order by ") + column + QStringLiteral(") as n from ")
        + m_partTable + QStringLiteral(" where (") + column + QStringLiteral(" >= :partfrom) and (") + column
        + QStringLiteral(" < :partto)) as b where ((b.n - 1) % ") + QString::number(g_partRows.load())
        + QStringLiteral(" = 0) order by b.d");
    const QString executed = m_connection->SQLite ? SQLiteText(statement) : statement;
    QSqlQuery query(m_connection->Database());
    // Read to its end right here: it holds the connection for no other statement.
    QString refusal;
    if (!TODBCOpenResults::MayRun(m_connection->Handle, &query, &refusal))
        return false;
    query.setForwardOnly(true);
    if (!query.prepare(executed))
        return false;
    query.bindValue(QStringLiteral(":partfrom"), from);
    query.bindValue(QStringLiteral(":partto"), to);
    TODBCExecutions::Note();
    if (!query.exec())
        return false;
    RecordExecution(m_label, executed, {{QStringLiteral("partfrom"), from}, {QStringLiteral("partto"), to}});
    QDateTime last = from;
    while (query.next()) {
        const QDateTime start = DateTimeOfValue(query.value(0));
        if (!start.isValid() || start < last)
            return false;
        if (start > last && start < to)
            starts->append(start);
        last = start;
    }
    return query.lastError().type() == QSqlError::NoError;
}

qint64 TSQLCont::PartSeconds(const QDateTime& from, const QDateTime& to) const
{
    const qint64 week = qint64(kPartDays) * 86400;
    if (m_partExpectedRows <= 0)
        return week;
    const qint64 span = from.secsTo(to);
    // Rows spread over the range: a part of about kPartRows of them.
    const double seconds = double(span) * double(kPartRows) / double(m_partExpectedRows);
    return qBound<qint64>(3600, qint64(seconds), week);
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
    m_sql.append(line);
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

void TSQLCont::SetLabel(const QString& label)
{
    m_label = label;
}

bool TSQLCont::IsSQLite() const
{
    return m_connection && m_connection->SQLite;
}

bool TSQLCont::DriverResultOpen() const
{
    return m_direct && m_direct->IsOpen();
}

bool TSQLCont::Connected() const
{
    return m_connection && m_connection->IsOpen();
}

int TSQLCont::OpenConnectionCount()
{
    return g_openConnections;
}

int TSQLCont::ConnectionsOpened()
{
    return g_connectionsOpened;
}

void TSQLCont::SetReadingInParts(bool on)
{
    g_readingInParts = on;
}

void TSQLCont::SetDirectReading(bool on)
{
    g_directReading = on;
}

bool TSQLCont::DirectReading()
{
    return g_directReading;
}

void TSQLCont::SetLogging(bool connections, bool statements)
{
    g_logConnections = connections;
    g_logStatements = statements;
}

bool TSQLCont::HasSharedConnection()
{
    return g_shared != nullptr;
}

bool TSQLCont::OpenConnection(QString* error)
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

void TSQLCont::LogConnectionError(const QString& text) const
{
    if (!m_quiet)
        WriteLog(MaskPassword(text));
}

bool TSQLCont::IsConnectionLoss(const QString& error)
{
    // ODBC's connection exceptions: 08S01 link failure, 08003 not open, 08007 lost in a transaction, ...
    static const QRegularExpression state(QStringLiteral("\\b08[0-9A-Z]{3}\\b"));
    return state.match(error).hasMatch();
}

void TSQLCont::InjectFailure(const QString& error, const QString& label)
{
    std::lock_guard<std::mutex> lock(g_injectedMutex);
    g_injectedError = error;
    g_injectedLabel = label;
    g_injected = !error.isEmpty();
}

bool TSQLCont::InjectedFailure(QString* error) const
{
    if (!g_injected)
        return false;
    std::lock_guard<std::mutex> lock(g_injectedMutex);
    if (g_injectedError.isEmpty() || (!g_injectedLabel.isEmpty() && g_injectedLabel != m_label))
        return false;
    *error = g_injectedError;
    return true;
}

QString TSQLCont::DatabaseText() const
{
    return MaskPassword(m_database);
}

bool TSQLCont::GateFailure(const QString& error) const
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

bool TSQLCont::Connect()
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
    m_parts.clear();
    m_partIndex = 0;
    m_partHadRow = false;
    m_partsTaken = 0;
    m_partRowsHere = 0;
    m_aheadPaused = false;
    if (!m_hasQuery) {
        *error = QStringLiteral("EDatabaseError: Interner Fehler beim Erstellen des SQL Statements");
        return false;
    }
    if (!OpenConnection(error) || InjectedFailure(error))
        return false;
    const QString text = m_sql.join(QLatin1Char('\n'));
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
    } else if (select && PartsWanted()) {
        // The first part; the others follow as the rows are read (NextPart).
        const QDateTime from = m_params.value(m_partFrom).toDateTime();
        const QDateTime to = m_params.value(m_partTo).toDateTime();
        QVector<QDateTime> starts;
        if (!m_partTable.isEmpty() && PartStartsByRows(from, to, &starts)) {
            // Parts of about kPartRows rows each, the first from the range's start.
            starts.prepend(from);
            starts.append(to);
            for (qsizetype i = 0; i + 1 < starts.size(); ++i)
                m_parts.append({starts.at(i), starts.at(i + 1)});
        } else {
            const qint64 seconds = PartSeconds(from, to);
            for (QDateTime start = from; start < to; start = start.addSecs(seconds))
                m_parts.append({start, qMin(start.addSecs(seconds), to)});
        }
        ok = Execute(text, PartParams(0), select, error);
        if (ok && !m_direct) {
            // Qt's driver took the statement: it runs once over the whole range.
            m_parts.clear();
            ok = Execute(text, m_params, select, error);
        }
        if (ok)
            for (int part = 1; part <= kPartReaders; ++part)
                StartPartAhead(part);
    } else {
        ok = Execute(text, m_params, select, error);
    }
    if (g_recorder) {
        std::lock_guard<std::mutex> lock(g_recorderMutex);
        if (g_recorder)
            g_recorder->m_records.append({m_label, text, m_executed});
    }
    if (DebugFullOn())
        WriteLog(m_label + QStringLiteral(": ") + m_executed);
    if (!ok)
        return false;
    if (select) {
        m_active = true;
        FetchFirst();
    }
    return true;
}

void TSQLCont::RecordExecution(const QString& label, const QString& executed, const QMap<QString, QVariant>& params)
{
    if (!g_recorder)
        return;
    std::lock_guard<std::mutex> lock(g_recorderMutex);
    if (g_recorder)
        g_recorder->m_executions.append({label, executed, params});
}

void TSQLCont::CountFetchedRow()
{
    if (!g_recorder)
        return;
    std::lock_guard<std::mutex> lock(g_recorderMutex);
    if (g_recorder)
        ++g_recorder->m_rowsFetched;
}

bool TSQLCont::PartsWanted() const
{
    if (m_partFrom.isEmpty() || !g_readingInParts || !m_connection->SQLite || !UsesDirectReading(m_params, true))
        return false;
    const QVariant from = m_params.value(m_partFrom);
    const QVariant to = m_params.value(m_partTo);
    return from.typeId() == QMetaType::QDateTime && to.typeId() == QMetaType::QDateTime && from.toDateTime().isValid()
        && to.toDateTime() > from.toDateTime().addSecs(PartSeconds(from.toDateTime(), to.toDateTime()));
}

QMap<QString, QVariant> TSQLCont::PartParams(int part) const
{
    QMap<QString, QVariant> params = m_params;
    params.insert(m_partFrom, m_parts.at(part).first);
    params.insert(m_partTo, m_parts.at(part).second);
    return params;
}

bool TSQLCont::NextPart(QString* error)
{
    // Whether the part that ends, run here, was crowded.
    bool crowdedBefore = m_partRowsHere > kAheadRowLimit;
    while (m_partIndex + 1 < m_parts.size()) {
        ++m_partIndex;
        m_partRowsHere = 0;
        bool overLimit = false;
        if (TakePartAhead(m_partIndex, &overLimit)) {
            // Its reader takes the part after the one the other reader reads
            // (after crowded parts, the next one as well).
            ResumePartsAhead();
            if (!m_adopted.empty()) {
                Spend(m_adoptedRow);
                m_adoptedRow = std::move(m_adopted.front());
                m_adopted.pop_front();
                return true;
            }
            crowdedBefore = false;
            continue;
        }
        m_onAdopted = false;
        // The statement stays prepared; the columns keep the description of the
        // first row of the whole range once a part had a row.
        const QMap<QString, QVariant> params = PartParams(m_partIndex);
        if (!m_direct || !m_direct->Rebind(params, m_placeholderNames, m_placeholders)
            || !m_direct->Execute(error, m_partHadRow)) {
            if (error->isEmpty())
                *error = m_direct ? m_direct->Error() : QStringLiteral("EDatabaseError");
            m_parts.clear();
            return false;
        }
        RecordExecution(m_label, m_executed, params);
        // The part after the next is read while this one's rows are (the other
        // reader has the next one); among crowded parts none is.
        if (crowdedBefore || overLimit)
            m_aheadPaused = true;
        else
            ResumePartsAhead();
        if (m_direct->Fetch()) {
            ++m_partRowsHere;
            return true;
        }
        crowdedBefore = false;
    }
    return false;
}

void TSQLCont::ResumePartsAhead()
{
    if (std::exchange(m_aheadPaused, false))
        StartPartAhead(m_partIndex + 1);
    StartPartAhead(m_partIndex + kPartReaders);
}

QString TSQLCont::PartKey(const QPair<QDateTime, QDateTime>& part)
{
    return part.first.toString(Qt::ISODateWithMs) + QLatin1Char('/') + part.second.toString(Qt::ISODateWithMs);
}

void TSQLCont::StartPartAhead(int part)
{
    if (!m_readPartsAhead || !m_direct || part <= 0 || part >= m_parts.size())
        return;
    std::unique_ptr<TStatementAhead>& reader = m_partsAhead[part % kPartReaders];
    if (!reader) {
        reader = std::make_unique<TStatementAhead>(m_param, m_label);
        // A crowded part (month ends, working hours) runs here instead: the rows
        // waiting in memory stay within a few parts whatever the period holds.
        reader->SetRowLimit(kAheadRowLimit);
    }
    // The same text with the part's range, read as a statement of its own. The
    // stand-in's driver describes a computed column by the rows of a statement's
    // first run: a container's statement first runs as this one first ran. The
    // rows done with go along and are let go on the reader's thread.
    auto spent = std::make_shared<std::deque<TKeptRow>>(std::move(m_spent));
    m_spent.clear();
    reader->Start(PartKey(m_parts.at(part)),
                  [sql = m_sql, first = PartParams(0), params = PartParams(part), spent](TSQLCont& cont) {
                      spent->clear();
                      // A reader serves the parts of every statement of the read: the
                      // first of each text runs as the container's first ran.
                      const QString text = sql.join(QLatin1Char('\n'));
                      const bool ranBefore = cont.m_direct && cont.m_connection
                          && cont.m_preparedSQL == (cont.m_connection->SQLite ? SQLiteText(text) : text);
                      if (!ranBefore) {
                          cont.m_sql = sql;
                          cont.m_params = first;
                          cont.OpenWithoutMessage();
                          cont.Close();
                      }
                      cont.m_sql = sql;
                      cont.m_params = params;
                  });
}

bool TSQLCont::TakePartAhead(int part, bool* crowded)
{
    std::unique_ptr<TStatementAhead>& reader = m_partsAhead[part % kPartReaders];
    if (!reader)
        return false;
    TSQLCont* ahead = reader->Take(PartKey(m_parts.at(part)));
    *crowded = reader->LastTakeOverLimit();
    // Its values are those this statement gives only with the same column
    // description, which the parts keep once one had a row.
    if (!ahead || !m_partHadRow || !m_direct || !ahead->m_direct || !m_direct->SameColumns(*ahead->m_direct))
        return false;
    m_adopted = std::move(ahead->m_kept);
    for (TKeptRow& row : m_adopted)
        row.ReadAhead = true;
    ahead->ForgetKeptRows();
    m_onAdopted = true;
    ++m_partsTaken;
    return true;
}

bool TSQLCont::UsesDirectReading(const QMap<QString, QVariant>& params, bool select) const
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

void TSQLCont::SetTypedStatement(int timeoutSeconds, std::shared_ptr<TODBCCanceller> canceller)
{
    m_typed = true;
    m_typedTimeout = timeoutSeconds;
    m_canceller = std::move(canceller);
}

void TSQLCont::FreeSpareStatement()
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

bool TSQLCont::ExecuteTyped(QString* error)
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
    m_fieldIndex.clear();
    m_literalIndex.clear();
    return true;
}

bool TSQLCont::Execute(const QString& statement, const QMap<QString, QVariant>& params, bool select, QString* error)
{
    m_executed = m_connection->SQLite ? SQLiteText(statement) : statement;
    if (m_typed) {
        const bool ran = ExecuteTyped(error);
        if (ran)
            RecordExecution(m_label, m_executed, {});
        return ran;
    }
    // A statement with parameters is prepared once and kept: the next open of the
    // same text on the same connection only binds the new values.
    const QStringList names = params.keys();
    const bool direct = UsesDirectReading(params, select);
    bool reuse = HasStatement() && (m_direct != nullptr) == direct && !params.isEmpty() && !m_preparedSQL.isEmpty()
        && m_preparedSQL == m_executed && m_preparedOn == m_connection.get() && m_placeholderNames == names;
    if (!reuse) {
        ReleaseStatement(true);
        TKeptStatement kept;
        if (!params.isEmpty() && m_connection->Take(m_executed, !m_writable, direct, names, &kept)) {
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
            reuse = true;
        } else if (direct) {
            m_direct = std::make_unique<TODBCStatement>(m_connection->Handle, m_connection->DriverInfo);
        } else {
            m_query = std::make_unique<QSqlQuery>(m_connection->Database());
            m_query->setForwardOnly(!m_writable);
        }
    }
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
        ok = reuse || (m_direct ? m_direct->Prepare(m_executed, &directError) : m_query->prepare(m_executed));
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
            ok = m_direct->Rebind(params, m_placeholderNames, m_placeholders) && m_direct->Execute(&directError);
        } else if (ok) {
            qsizetype n = 0;
            for (auto it = params.cbegin(); it != params.cend(); ++it, ++n)
                if (!m_placeholders.at(n).isEmpty())
                    m_query->bindValue(m_placeholders.at(n), it.value());
            TODBCExecutions::Note();
            ok = m_query->exec();
        }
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
    m_reused = reuse;
    if (m_query && m_query->isSelect())
        TODBCOpenResults::Opened(m_connection->Handle, m_query.get(), m_label);
    if (m_direct) {
        if (!reuse)
            m_fieldIndex.clear(), m_literalIndex.clear();
    } else if (!reuse || !m_columns) {
        // Before the first row the record holds the column names only (no values fetched).
        m_columns = std::make_unique<QSqlRecord>(m_query->record());
        m_fieldIndex.clear();
        m_literalIndex.clear();
    }
    RecordExecution(m_label, m_executed, params);
    return true;
}

void TSQLCont::EndQueryResult()
{
    if (m_query && m_connection)
        TODBCOpenResults::Ended(m_connection->Handle, m_query.get());
}

void TSQLCont::ReleaseStatement(bool keep)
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
        m_connection->Keep(std::move(statement));
    }
    m_query.reset();
    m_direct.reset();
    m_preparedSQL.clear();
    m_preparedOn = nullptr;
    m_placeholderNames.clear();
    m_placeholders.clear();
    m_columns.reset();
    m_fieldIndex.clear();
    m_literalIndex.clear();
}

void TSQLCont::FetchFirst()
{
    m_row = 0;
    QString error;
    m_eof = !FetchRow(&error);
    if (!error.isEmpty())
        RowFailed(error);
    m_partHadRow = !m_eof;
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
            if (m_active && !m_eof)
                field.setValue(m_onKept ? m_kept[m_keptIndex].Values.value(c)
                               : m_onAdopted ? m_adoptedRow.Values.value(c)
                                             : m_direct->Value(c));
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
    for (std::unique_ptr<TStatementAhead>& reader : m_partsAhead)
        if (reader)
            reader->Take(QString());
    m_adopted.clear();
    m_adoptedRow = TKeptRow();
    m_spent.clear();
    m_onAdopted = false;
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
        Spend(m_kept.front());
        m_kept.pop_front();
        if (!m_kept.empty())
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
    if (m_onAdopted) {
        // A part read ahead: its rows (counted where they were fetched), then the next part.
        if (!m_adopted.empty()) {
            Spend(m_adoptedRow);
            m_adoptedRow = std::move(m_adopted.front());
            m_adopted.pop_front();
            return true;
        }
        return !m_parts.isEmpty() && NextPart(error);
    }
    if (m_direct ? m_direct->Fetch() : m_query->next()) {
        CountFetchedRow();
        ++m_partRowsHere;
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
        m_parts.clear();
        return false;
    }
    if (m_parts.isEmpty() || !NextPart(error))
        return false;
    if (!m_onAdopted)
        CountFetchedRow();
    return true;
}

TSQLCont::TKeptRow TSQLCont::CurrentRow() const
{
    if (m_onAdopted)
        return m_adoptedRow;
    TKeptRow row;
    const int columns = m_direct ? m_direct->ColumnCount() : m_query->record().count();
    row.Values.reserve(columns);
    for (int i = 0; i < columns; ++i) {
        QVariant value = m_direct ? m_direct->Value(i) : m_query->value(i);
        // A number the driver gave as NULL may hold a text its type could not take.
        if (value.isValid() && value.isNull() && (IsIntegralVariant(value) || IsFloatVariant(value))) {
            QString text;
            if (m_direct) {
                text = m_direct->TextOf(i);
            } else {
                const QVariant handle = m_query->result()->handle();
                if (handle.isValid() && handle.metaType() == QMetaType::fromType<void*>())
                    text = ODBCTextOf(*static_cast<void* const*>(handle.constData()), i);
            }
            if (!text.isNull())
                row.SourceTexts.insert(i, text);
        }
        row.Values.append(std::move(value));
    }
    return row;
}

void TSQLCont::Spend(TKeptRow& row)
{
    if (row.ReadAhead)
        m_spent.push_back(std::move(row));
}

void TSQLCont::ForgetKeptRows()
{
    m_kept.clear();
    m_onKept = false;
    m_keptWhole = false;
    m_keptIndex = 0;
    m_keptEnd = 0;
    m_sourceDone = false;
    m_aheadError.clear();
}

QVector<QVariant> TSQLCont::ValuesAhead(const QString& column, int count)
{
    const int index = ColumnIndex(column);
    QVector<QVariant> values;
    if (m_eof || count <= 0)
        return values;
    if (!m_onKept) {
        m_kept.clear();
        m_kept.push_back(CurrentRow());
        m_onKept = true;
        m_keptWhole = false;
        m_keptIndex = 0;
    }
    if (!m_keptWhole)
        KeepRowsUpTo(count);
    const qsizetype first = m_keptWhole ? m_keptIndex : 0;
    const qsizetype end = m_keptWhole ? m_keptEnd : qsizetype(m_kept.size());
    values.reserve(qMin(qsizetype(count), end - first));
    for (qsizetype i = first; i < end && values.size() < count; ++i)
        values.append(m_kept[i].Values.value(index));
    return values;
}

void TSQLCont::KeepRowsUpTo(qsizetype count)
{
    while (qsizetype(m_kept.size()) < count && !m_sourceDone && m_aheadError.isEmpty()) {
        QString error;
        if (FetchRow(&error))
            m_kept.push_back(CurrentRow());
        else if (!error.isEmpty())
            m_aheadError = error;
        else
            m_sourceDone = true;
    }
}

bool TSQLCont::KeepWhole(qsizetype limit)
{
    if (!m_onKept) {
        m_kept.clear();
        if (!m_eof)
            m_kept.push_back(CurrentRow());
        else
            m_sourceDone = true;
    }
    KeepRowsUpTo(limit < std::numeric_limits<qsizetype>::max() ? limit + 1 : limit);
    if (qsizetype(m_kept.size()) > limit)
        return false;
    m_onKept = true;
    m_keptWhole = true;
    m_keptIndex = 0;
    m_keptEnd = qsizetype(m_kept.size());
    m_eof = m_kept.empty();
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
        m_keptOverLimit = qsizetype(m_kept.size()) > limit;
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
    return m_keptWhole ? int(m_kept.size()) : 0;
}

QVariant TSQLCont::KeptValue(int row, const QString& column) const
{
    const int index = ColumnIndex(column);
    if (!m_keptWhole || row < 0 || row >= int(m_kept.size()))
        return QVariant();
    return m_kept[row].Values.value(index);
}

void TSQLCont::ShowKeptRows(int first, int count)
{
    if (!m_keptWhole)
        return;
    const qsizetype size = qsizetype(m_kept.size());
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
    const int index = ColumnIndex(name);
    if (m_eof)
        return holder;
    if (m_onKept) {
        // A kept row is read where it lies: no copy of the value for each field asked.
        const QVector<QVariant>& values = m_kept[m_keptIndex].Values;
        return index < values.size() ? values.at(index) : holder;
    }
    if (m_onAdopted) {
        const QVector<QVariant>& values = m_adoptedRow.Values;
        return index < values.size() ? values.at(index) : holder;
    }
    holder = m_direct ? m_direct->Value(index) : m_query->value(index);
    return holder;
}

int TSQLCont::ColumnIndex(const QString& name) const
{
    if (!m_active || !HasStatement())
        throw ESQLContError(QStringLiteral("EDatabaseError"),
                            m_label + QStringLiteral(": Operation cannot be performed on an inactive dataset"));
    int index;
    // A name met before is found by where its text lies. A literal (QStringLiteral)
    // has no allocated header: its text stays where it is, and is compared to be
    // sure. An allocated text is kept referenced by its slot, so no other text can
    // lie there while the slot is kept (a change of the text would copy it first).
    const bool literal = !name.data_ptr().isMutable();
    const auto byAddress = name.isEmpty() ? m_literalIndex.constEnd() : m_literalIndex.constFind(name.constData());
    if (byAddress != m_literalIndex.constEnd() && byAddress->Name.size() == name.size()
        && (!literal || byAddress->Name == name)) {
        index = byAddress->Index;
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
            m_literalIndex.insert(name.constData(),
                                  {literal ? QString(name.constData(), name.size()) : name, index});
        }
    }
    if (index < 0)
        throw ESQLContError(QStringLiteral("EDatabaseError"),
                            m_label + QStringLiteral(": Field not found : \"") + name + QLatin1Char('"'));
    return index;
}

QString TSQLCont::TextOfValue(const QVariant& value)
{
    return ValueText(value);
}

QString TSQLCont::FieldAsString(const QString& name) const
{
    QVariant holder;
    return ValueText(Value(name, holder));
}

qint32 TSQLCont::FieldAsInteger(const QString& name) const
{
    QVariant holder;
    const QVariant& v = Value(name, holder);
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

qint64 TSQLCont::LargeIntOfValue(const QVariant& v)
{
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
    *ok = false;
    QVariant holder;
    const QVariant& v = Value(name, holder);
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

QString TSQLCont::FieldSourceText(const QString& name) const
{
    QVariant holder;
    const QVariant& v = Value(name, holder);
    if (!v.isNull() && v.isValid())
        return ValueText(v);
    if (m_eof)
        return QString();
    if (m_onKept)
        return m_kept[m_keptIndex].SourceTexts.value(ColumnIndex(name));
    if (m_onAdopted)
        return m_adoptedRow.SourceTexts.value(ColumnIndex(name));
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
    QVariant holder;
    return DateTimeOfValue(Value(name, holder));
}

QDateTime TSQLCont::DateTimeOfValue(const QVariant& v)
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
    const QVariant& v = Value(name, holder);
    return v.isNull() || !v.isValid();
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
    const QString text = m_sql.join(QLatin1Char('\n'));
    m_executed = m_connection->SQLite ? SQLiteText(text) : text;
    QString refusal;
    if (!TODBCOpenResults::MayRun(m_connection->Handle, model, &refusal)) {
        LogConnectionError(m_label + QStringLiteral(" - EDatabaseError: ") + refusal);
        model->clear();
        return;
    }
    model->setQuery(m_executed, m_connection->Database());
}

QString TSQLCont::DateLiteral(const QDate& date)
{
    return QString::asprintf("%04d%02d%02d", date.year(), date.month(), date.day());
}

QString TSQLCont::DateTimeLiteral(const QDateTime& dateTime)
{
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    return QString::asprintf("%04d%02d%02d %02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                             t.second(), t.msec());
}

bool TSQLCont::TestConnection(QString& serverText)
{
    serverText = rssqlunkownserver;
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

QString TSQLCont::MaskPassword(const QString& text)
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

QString TSQLCont::ConnectionString(const TMSSQLParam& param, const QString& database)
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

// ---------------------------------------------------------------------------

TStatementAhead::TStatementAhead(const TMSSQLParam& param, const QString& label)
    : m_param(param)
    , m_label(label)
{
}

TStatementAhead::~TStatementAhead()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            return;
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void TStatementAhead::Start(const QString& key, std::function<void(TSQLCont&)> fill)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_broken || m_pending || m_running || key.isEmpty())
            return;
        m_key = key;
        m_fill = std::move(fill);
        m_succeeded = false;
        m_overLimit = false;
        m_target = m_lent == 0 ? 1 : 0;
        m_pending = true;
        ++m_started;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_one();
}

TSQLCont* TStatementAhead::Take(const QString& key)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return !m_pending && !m_running; });
    // The container taken before goes back: the caller has done with its rows.
    if (m_lent >= 0) {
        m_conts[m_lent]->SetQuiet(true);
        m_lent = -1;
    }
    const bool fits = m_succeeded && !key.isEmpty() && key == m_key;
    m_lastOverLimit = m_overLimit && !key.isEmpty() && key == m_key;
    m_key.clear();
    m_succeeded = false;
    m_overLimit = false;
    if (!fits)
        return nullptr;
    m_lent = m_target;
    ++m_taken;
    TSQLCont* cont = m_conts[m_lent].get();
    // From now on a row that fails is the caller's failure, told as such.
    cont->SetQuiet(false);
    return cont;
}

void TStatementAhead::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_pending; });
        if (m_stop)
            break;
        m_pending = false;
        m_running = true;
        const int target = m_target;
        const std::function<void(TSQLCont&)> fill = std::move(m_fill);
        lock.unlock();
        bool ok = false;
        bool overLimit = false;
        bool broken = false;
        try {
            std::unique_ptr<TSQLCont>& cont = m_conts[target];
            if (!cont) {
                cont = std::make_unique<TSQLCont>(m_param, m_label, false);
                cont->SetQuiet(true);
                // Both containers on one connection.
                if (const std::unique_ptr<TSQLCont>& other = m_conts[1 - target])
                    cont->ShareConnection(*other);
            }
            cont->Close();
            cont->ClearSQL();
            fill(*cont);
            cont->OpenWithoutMessage();
            ok = m_rowLimit > 0 ? cont->KeepAllRowsWithin(m_rowLimit) : cont->KeepAllRows();
            overLimit = !ok && m_rowLimit > 0 && cont->KeptOverLimit();
            // A connection that cannot be made is not tried again for every batch.
            broken = !ok && !cont->Connected();
            // A result that failed half-way would hold the connection for the other container.
            if (!ok)
                cont->Close();
        } catch (...) {
            ok = false;
            broken = !m_conts[target] || !m_conts[target]->Connected();
            if (m_conts[target])
                m_conts[target]->Close();
        }
        lock.lock();
        m_running = false;
        m_succeeded = ok;
        m_overLimit = overLimit;
        m_broken = m_broken || broken;
        m_done.notify_all();
    }
    // The connections close on the thread that opened them.
    lock.unlock();
    for (std::unique_ptr<TSQLCont>& cont : m_conts)
        cont.reset();
}
