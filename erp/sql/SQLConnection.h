#pragma once
#include "erp/sql/ODBCStatement.h"
#include "erp/sql/SQLFieldSlot.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <sql.h>

#include <deque>
#include <memory>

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
    TSQLConnection(const QString& connectionString, int loginTimeout);
    ~TSQLConnection();
    TSQLConnection(const TSQLConnection&) = delete;
    TSQLConnection& operator=(const TSQLConnection&) = delete;

    bool IsOpen() const;
    QSqlDatabase Database() const;

    // True when it was opened now; false with the error when it could not be opened.
    bool Open(QString* error, bool* openedNow);

    // Keeps a prepared statement for the next container (the most recent few).
    void Keep(TKeptStatement&& statement);
    // Hands out a kept statement of the same text, cursor kind, reading path and parameters.
    bool Take(const QString& sql, bool forwardOnly, bool direct, const QStringList& paramNames, TKeptStatement* out);

    // The text of a statement (T-SQL) as this connection's driver runs it: on the
    // stand-in in SQLite's dialect.
    QString DriverText(const QString& tsql) const;

    // The process's one shared connection for `connectionString`: a shared
    // connection to another data source is not redirected under the containers
    // still reading from it, a new one becomes the shared connection.
    static std::shared_ptr<TSQLConnection> SharedFor(const QString& connectionString, int loginTimeout);
    static bool HasShared();
    // Drops the process's reference to the shared connection.
    static void FreeShared();
    // ERP connections open now, and opened so far, in the process.
    static int OpenCount();
    static int OpenedCount();
    // "unbekannter Servertyp": a connection without a connection string.
    static QString UnknownServerText();

    const QString ConnectionString;
    bool SQLite = false;
    // The ODBC handle of the open connection and what its driver offers.
    SQLHDBC Handle = nullptr;
    TODBCDriverInfo DriverInfo;

private:
    QString m_name;
    std::deque<TKeptStatement> m_kept;
};
