#pragma once
#include <QString>
#include <QStringList>

// The ODBC data sources that the driver manager (unixODBC) knows, user and
// system ones, and what their entries say.

// Names of every data source, user sources first, each name once, in the
// driver manager's order.
QStringList ODBCDataSourceNames();

// The server that a data source's entry names ("Server", "Servername", "Host"
// or "Address", the first one set); empty when the entry names none or the
// data source is unknown.
QString ODBCDataSourceServer(const QString& dataSource);
