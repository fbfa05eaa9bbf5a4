#pragma once
#include <QString>
#include <QtGlobal>

// Connection parameters of the ERP database (kept in the ERP-side settings).
// ServerType: 0 ODBC data source by name (Database holds the data source name;
// a text with "=" in it is taken as a complete ODBC connection string),
// 8 SQL Server through the FreeTDS ODBC driver ("host,port" or "host\instance"),
// 9 ODBC connection string with the "SQL Server" driver and integrated security.
struct TMSSQLParam {
    QString Server = QStringLiteral("localhost");
    QString Database = QStringLiteral("eazy");
    QString User = QStringLiteral("sa");
    QString Password;
    qint32 ServerType = 0;
    // The server's version text, stored after each connection test.
    QString ServerVersion;
};
