/*
 * Reads the unixODBC driver manager's configuration to list data sources and to find the server or
 * driver a data source names. It also tells whether a connection's ODBC driver is installed,
 * loadable, FreeTDS or SQLite. Entries come through SQLGetPrivateProfileString from "ODBC.INI"
 * (data sources) and "ODBCINST.INI" (drivers). A driver text containing '/' is taken as a library
 * path; otherwise it is an odbcinst.ini section whose "Driver" key gives the library.
 * ODBCDriverProblem and ODBCConnectionValueProblem turn what they find into translated messages
 * that are empty when nothing stands in the way; the latter asks ODBCDriverIsSQLite, so a ';' only
 * blocks connections whose driver is SQLite.
 */
#include "erp/sql/ODBCDataSources.h"

#include "base/LibraryCheck.h"
#include "base/Log.h"
#include "settings/MSSQLParam.h"

#include <QCoreApplication>

#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>

QStringList ODBCDataSourceNames()
{
    QStringList names;
    SQLHENV env = SQL_NULL_HENV;
    // Without an environment handle nothing can be enumerated, and the list comes back empty.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return names;
    // ODBC 3 behaviour is declared on the environment before SQLDataSources uses it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    // User sources are enumerated first, then system ones. Each pass starts with its own FIRST
    // direction and continues with SQL_FETCH_NEXT until the call stops succeeding, normally with
    // SQL_NO_DATA at the end.
    for (SQLUSMALLINT first : {SQLUSMALLINT(SQL_FETCH_FIRST_USER), SQLUSMALLINT(SQL_FETCH_FIRST_SYSTEM)}) {
        SQLUSMALLINT direction = first;
        SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
        SQLCHAR description[512];
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT descriptionLength = 0;
        while (SQL_SUCCEEDED(SQLDataSources(env, direction, name, sizeof(name), &nameLength, description,
                                            sizeof(description), &descriptionLength))) {
            const QString dsn = QString::fromLocal8Bit(reinterpret_cast<const char*>(name));
            // A name defined both as a user and a system source is kept once, at its user
            // position; the comparison ignores case.
            if (!dsn.isEmpty() && !names.contains(dsn, Qt::CaseInsensitive))
                names << dsn;
            direction = SQL_FETCH_NEXT;
        }
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return names;
}

QString ODBCDataSourceServer(const QString& dataSource)
{
    if (dataSource.isEmpty())
        return QString();
    const QByteArray section = dataSource.toLocal8Bit();
    // The keys are tried in this order and the first non-empty trimmed value wins; an entry with
    // both "Host" and "Address" gives its Host.
    for (const char* key : {"Server", "Servername", "Host", "Address"}) {
        char value[1024] = {0};
        // Looks in the user's and the system's odbc.ini, as the driver manager does.
        SQLGetPrivateProfileString(section.constData(), key, "", value, sizeof(value), "ODBC.INI");
        const QString server = QString::fromLocal8Bit(value).trimmed();
        if (!server.isEmpty())
            return server;
    }
    return QString();
}

bool ODBCDataSourceIsFreeTDS(const QString& dataSource, bool* namesVersion)
{
    if (namesVersion)
        *namesVersion = false;
    if (dataSource.isEmpty())
        return false;
    const QByteArray section = dataSource.toLocal8Bit();
    const auto value = [](const char* sectionName, const char* key, const char* file) {
        char text[1024] = {0};
        SQLGetPrivateProfileString(sectionName, key, "", text, sizeof(text), file);
        return QString::fromLocal8Bit(text).trimmed();
    };
    const QString driver = value(section.constData(), "Driver", "ODBC.INI");
    if (driver.isEmpty())
        return false;
    // The driver is named by its entry in odbcinst.ini or given as its library.
    QString library = driver;
    // A driver text without '/' is a section name in odbcinst.ini, whose own "Driver" key holds
    // the library path.
    if (!driver.contains(QLatin1Char('/')))
        library = value(driver.toLocal8Bit().constData(), "Driver", "ODBCINST.INI");
    // A section named "FreeTDS" counts, and so does any section whose library path contains
    // "libtdsodbc", so a renamed section still counts.
    const bool freeTds = driver.compare(QLatin1String("FreeTDS"), Qt::CaseInsensitive) == 0
                         || library.contains(QLatin1String("libtdsodbc"), Qt::CaseInsensitive);
    // Both spellings of the version key are read; either one being set means the data source fixes
    // the TDS version itself.
    if (freeTds && namesVersion) {
        *namesVersion = !value(section.constData(), "TDS_Version", "ODBC.INI").isEmpty()
                        || !value(section.constData(), "TDS Version", "ODBC.INI").isEmpty();
    }
    return freeTds;
}

namespace {
QString ProfileValue(const QString& section, const char* key, const char* file)
{
    char value[1024] = {0};
    SQLGetPrivateProfileString(section.toLocal8Bit().constData(), key, "", value, sizeof(value), file);
    return QString::fromLocal8Bit(value).trimmed();
}
// The value of one key of an ODBC connection string ("Driver={SQLite3}" gives "SQLite3").
QString ConnectionStringValue(const QString& text, const QString& key)
{
    // The first part whose key matches, ignoring case and surrounding blanks, wins, and one pair
    // of enclosing braces is stripped. "DSN=x; Driver = {SQLite3}" asked for "Driver" gives
    // "SQLite3".
    for (const QString& part : text.split(QLatin1Char(';'))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0 || part.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QString value = part.mid(eq + 1).trimmed();
        if (value.startsWith(QLatin1Char('{')) && value.endsWith(QLatin1Char('}')))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return QString();
}
}

QString ODBCDriverProblem(qint32 serverType, const QString& dataSource)
{
    QString driver;
    // Server type 0 takes its driver from the connection string or the data source; type 8 always
    // uses the "FreeTDS" section; every other type uses the "SQL Server" section.
    switch (serverType) {
    case 0: {
        const QString source = dataSource.trimmed();
        if (source.isEmpty())
            return QString();
        // A connection string names its driver or its data source; it is never
        // shown with its password.
        QString dsn = source;
        // A text containing '=' is read as a connection string. "Driver=" takes precedence, and
        // "DSN=" is only read when no driver is named.
        if (source.contains(QLatin1Char('='))) {
            driver = ConnectionStringValue(source, QStringLiteral("Driver"));
            dsn = driver.isEmpty() ? ConnectionStringValue(source, QStringLiteral("DSN")) : QString();
            if (driver.isEmpty() && dsn.isEmpty())
                return QCoreApplication::translate("ODBCDataSources",
                                                   "Die ODBC-Verbindung <%1> nennt weder einen ODBC-Treiber "
                                                   "noch eine ODBC-Datenquelle.")
                    .arg(MaskConnectionPasswords(source));
        }
        // A data source name, whether given directly or through "DSN=", must have a "Driver" entry
        // in odbc.ini.
        if (!dsn.isEmpty()) {
            driver = ProfileValue(dsn, "Driver", "ODBC.INI");
            if (driver.isEmpty())
                return QCoreApplication::translate("ODBCDataSources", "Die ODBC-Datenquelle <%1> ist nicht eingerichtet.")
                    .arg(dsn);
        }
        break;
    }
    case 8:
        driver = QStringLiteral("FreeTDS");
        break;
    default:
        driver = QStringLiteral("SQL Server");
        break;
    }
    // The driver resolves to its library as in ODBCDataSourceIsFreeTDS; an empty result means
    // odbcinst.ini has no such section or the section has no library.
    const QString file = driver.contains(QLatin1Char('/')) ? driver : ProfileValue(driver, "Driver", "ODBCINST.INI");
    if (file.isEmpty())
        return QCoreApplication::translate("ODBCDataSources", "Der ODBC-Treiber <%1> ist nicht installiert.").arg(driver);
    // IsUsableOdbcDriver decides whether the library exists and loads; its message names both the
    // driver and the library.
    if (!IsUsableOdbcDriver(file))
        return QCoreApplication::translate("ODBCDataSources",
                                           "Der ODBC-Treiber <%1> (%2) fehlt oder kann nicht geladen werden.")
            .arg(driver, file);
    return QString();
}


bool ODBCDriverIsSQLite(qint32 serverType, const QString& dataSource)
{
    // Server types 8 and 9 name a SQL Server driver of their own.
    if (serverType != 0)
        return false;
    const QString source = dataSource.trimmed();
    QString driver;
    // Without '=' the whole trimmed text is taken as a data source name.
    if (source.contains(QLatin1Char('='))) {
        driver = ConnectionStringValue(source, QStringLiteral("Driver"));
        if (driver.isEmpty())
            driver = ProfileValue(ConnectionStringValue(source, QStringLiteral("DSN")), "Driver", "ODBC.INI");
    } else {
        driver = ProfileValue(source, "Driver", "ODBC.INI");
    }
    if (driver.isEmpty())
        return false;
    const QString file = driver.contains(QLatin1Char('/')) ? driver : ProfileValue(driver, "Driver", "ODBCINST.INI");
    // Either the driver name or its library path containing "sqlite", in any case, marks the
    // driver as SQLite.
    return driver.contains(QLatin1String("sqlite"), Qt::CaseInsensitive)
        || file.contains(QLatin1String("sqlite"), Qt::CaseInsensitive);
}

QString ODBCConnectionValueProblem(const TMSSQLParam& param)
{
    // When the Database field holds '=' it is a connection string whose ';' are separators, so
    // only a plain data source name is checked.
    const bool dsnName = !param.Database.contains(QLatin1Char('='));
    const QList<QPair<QString, QString>> values{
        {QCoreApplication::translate("ODBCDataSources", "Benutzer"), param.User},
        {QCoreApplication::translate("ODBCDataSources", "Kennwort"), param.Password},
        {QCoreApplication::translate("ODBCDataSources", "Datenquelle"), dsnName ? param.Database : QString()},
    };
    QString field;
    // The first field containing ';' in the order user, password, data source is the one named in
    // the message.
    for (const auto& v : values) {
        if (v.second.contains(QLatin1Char(';'))) {
            field = v.first;
            break;
        }
    }
    // The driver is only looked up once a ';' has been found, and drivers other than SQLite let
    // the values pass.
    if (field.isEmpty() || !ODBCDriverIsSQLite(qint32(param.ServerType), param.Database))
        return QString();
    return QCoreApplication::translate("ODBCDataSources",
                                       "Das Feld \"%1\" der ERP-Verbindung enthält ein \";\". Der SQLite-ODBC-Treiber "
                                       "kann diesen Wert nicht sicher übernehmen; die Verbindung wird nicht aufgebaut.\n"
                                       "Bitte ändern Sie den Wert in den Datenbank-Einstellungen.")
        .arg(field);
}
