#pragma once
#include <QString>
#include <QtGlobal>

// How the ERP database is reached (the settings keep it as "ConnectionTyp" text).
enum class TServerType : qint32 {
    // ODBC data source by name (Database holds the data source name; a text
    // with "=" in it is taken as a complete ODBC connection string).
    ODBC = 0,
    // The older driver choice: no connection of its own.
    MSSQLOld = 7,
    // SQL Server through the FreeTDS ODBC driver ("host,port" or "host\instance").
    FreeTDS = 8,
    // ODBC connection string with the "SQL Server" driver and integrated security.
    ODBCString = 9,
};

// Connection parameters of the ERP database (kept in the ERP-side settings).
struct TMSSQLParam {
    QString Server = QStringLiteral("localhost");
    QString Database = QStringLiteral("eazy");
    QString User = QStringLiteral("sa");
    QString Password;
    TServerType ServerType = TServerType::ODBC;
    // The server's version text, stored after each connection test.
    QString ServerVersion;
    // Seconds a connection may take to be made and to sign in (a server that
    // takes the connection but never answers ends there); 0 or less is the default.
    qint32 LoginTimeout = kDefaultLoginTimeout;
    static constexpr qint32 kDefaultLoginTimeout = 15;
    // The time-out in force: the stored one, or the default where none is set.
    qint32 EffectiveLoginTimeout() const { return LoginTimeout > 0 ? LoginTimeout : kDefaultLoginTimeout; }
};
