/*
 * Lists the data sources the ODBC driver manager knows, and reads a data source's server from its
 * odbc.ini entry. Names come from one enumeration of user sources, then one of system sources,
 * kept once each without regard to case. The server lookup tries several keys in turn and returns
 * the first non-empty value.
 */
#include "erp/ODBCDataSources.h"

#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>

QStringList ODBCDataSourceNames()
{
    QStringList names;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return names;
    // The driver manager refuses other calls on an environment until its ODBC version is set.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    // Each pass restarts with its own first-fetch direction, so system sources are listed after
    // the user ones.
    for (SQLUSMALLINT first : {SQLUSMALLINT(SQL_FETCH_FIRST_USER), SQLUSMALLINT(SQL_FETCH_FIRST_SYSTEM)}) {
        SQLUSMALLINT direction = first;
        SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
        SQLCHAR description[512];
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT descriptionLength = 0;
        while (SQL_SUCCEEDED(SQLDataSources(env, direction, name, sizeof(name), &nameLength, description,
                                            sizeof(description), &descriptionLength))) {
            const QString dsn = QString::fromLocal8Bit(reinterpret_cast<const char*>(name));
            // A name that is both a user and a system source keeps the user place only.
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
    // The first key with a non-blank value wins: an entry with only "Host=db1" gives "db1".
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
