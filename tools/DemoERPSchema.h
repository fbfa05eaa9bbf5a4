#pragma once
// The stand-in of the ERP database: one SQLite file with the ERP's tables and
// columns as the reader's statements use them.
//
// Conventions of the file:
// - a table of a schema other than dbo is stored under its dotted name
//   ("Verkauf.tAuftrag"), dbo tables under their plain name;
// - date-time columns are declared TIMESTAMP and hold text
//   'YYYY-MM-DD HH:MM:SS.SSS' (the form in which the SQLite ODBC driver binds
//   date parameters, so day boundaries compare right);
// - text columns compare without letter case (COLLATE NOCASE);
// - amounts and quantities are REAL, flags 0/1;
// - tversion.cVersion holds the ERP version.
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The ERP version the demo database reports.
inline constexpr const char* StandInDefaultVersion = "1.6.32.0";

// One column of the stand-in: name and declared SQLite type.
struct TStandInColumn
{
    QString Name;
    QString Type;
};

// One table or view of the stand-in.
struct TStandInTable
{
    QString Name;            // as stored: "Rechnung.tRechnung", "tkunde"
    bool IsView = false;
    QList<TStandInColumn> Columns;
};

// Every table and view of the stand-in, in creation order.
const QList<TStandInTable>& StandInTables();

// Creates the stand-in's tables, views and indexes in a new or empty SQLite
// file. Fails when the file already holds tables.
bool CreateStandInSchema(const QString& file, QString* error);
// The same on an open QSQLITE connection.
bool CreateStandInSchema(QSqlDatabase& db, QString* error);

// The stored form of a date-time: 'YYYY-MM-DD HH:MM:SS.SSS'.
QString StandInDateTime(const QDateTime& moment);
// Opens a QSQLITE connection with a name of its own; the caller removes it
// with CloseStandInConnection.
QSqlDatabase OpenStandInConnection(const QString& file, QString* error);
void CloseStandInConnection(QSqlDatabase& db);
