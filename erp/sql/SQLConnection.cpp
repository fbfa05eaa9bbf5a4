#include "erp/sql/SQLConnection.h"

#include "erp/sql/ODBCDataSources.h"
#include "erp/sql/SQLDialect.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>

#include <sqlext.h>
#include <sqlite3.h>

#include <atomic>
#include <clocale>
#include <cstring>
#include <mutex>

namespace {

const QString rssqlunkownserver = QStringLiteral("unbekannter Servertyp");

// Connections may be opened on other threads (the debug window's statement runs on one).
std::atomic<int> g_openConnections{0};
std::atomic<int> g_connectionsOpened{0};
std::atomic<int> g_connectionCounter{0};
std::shared_ptr<TSQLConnection> g_shared;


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

} // namespace

TSQLConnection::TSQLConnection(const QString& connectionString, int loginTimeout)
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

TSQLConnection::~TSQLConnection()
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

bool TSQLConnection::IsOpen() const
{
    return QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase TSQLConnection::Database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool TSQLConnection::Open(QString* error, bool* openedNow)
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

void TSQLConnection::Keep(TKeptStatement&& statement)
{
    constexpr size_t kKept = 16;
    m_kept.push_front(std::move(statement));
    if (m_kept.size() > kKept)
        m_kept.pop_back();
}

bool TSQLConnection::Take(const QString& sql, bool forwardOnly, bool direct, const QStringList& paramNames,
                          TKeptStatement* out)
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

QString TSQLConnection::DriverText(const QString& tsql) const
{
    return SQLite ? SQLiteText(tsql) : tsql;
}

std::shared_ptr<TSQLConnection> TSQLConnection::SharedFor(const QString& connectionString, int loginTimeout)
{
    if (!g_shared || g_shared->ConnectionString != connectionString)
        g_shared = std::make_shared<TSQLConnection>(connectionString, loginTimeout);
    return g_shared;
}

bool TSQLConnection::HasShared()
{
    return g_shared != nullptr;
}

void TSQLConnection::FreeShared()
{
    g_shared.reset();
}

int TSQLConnection::OpenCount()
{
    return g_openConnections;
}

int TSQLConnection::OpenedCount()
{
    return g_connectionsOpened;
}

QString TSQLConnection::UnknownServerText()
{
    return rssqlunkownserver;
}
