#pragma once
#include <QString>
#include <QStringList>

struct TMSSQLParam;

// The ODBC data sources that the driver manager (unixODBC) knows, user and
// system ones, and what their entries say.

// Names of every data source, user sources first, each name once, in the
// driver manager's order.
QStringList ODBCDataSourceNames();

// The server that a data source's entry names ("Server", "Servername", "Host"
// or "Address", the first one set); empty when the entry names none or the
// data source is unknown.
QString ODBCDataSourceServer(const QString& dataSource);
// True when the data source `dataSource` of odbc.ini is served by the FreeTDS
// driver (by its name in odbcinst.ini or by its library); `namesVersion` tells
// whether the data source fixes the TDS version itself.
bool ODBCDataSourceIsFreeTDS(const QString& dataSource, bool* namesVersion = nullptr);

// What keeps the ERP connection of a server type (0 data source, 7/9 SQL Server
// driver, 8 FreeTDS) from finding its ODBC driver: the data source or the driver
// that is not set up, or the driver's library that is missing or cannot be
// loaded. Empty when the driver is there.
QString ODBCDriverProblem(qint32 serverType, const QString& dataSource);

// Whether the ODBC driver that a connection of this server type and data source
// (a data source name or a connection string with "Driver=") loads is the
// SQLite ODBC driver.
bool ODBCDriverIsSQLite(qint32 serverType, const QString& dataSource);

// A connection value that the connection's driver cannot take safely: the
// SQLite ODBC driver ends every value at the next ";" and ignores the braces
// around it, so a ";" in the user, the password or the data source name would
// reach it as further keys (another database file, for one). The message names
// the field; empty when the values can be passed. SQL Server drivers take the
// braced form and are never refused.
QString ODBCConnectionValueProblem(const TMSSQLParam& param);
