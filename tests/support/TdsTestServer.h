#pragma once
// A small SQL Server for the tests: speaks TDS 7.4 to FreeTDS (the ODBC driver
// "FreeTDS") on 127.0.0.1 and answers from a stand-in's SQLite file, so that a
// road to the ERP can run as it runs against a real SQL Server.
//
// What it serves:
//  - PRELOGIN (encryption not supported: FreeTDS goes on unencrypted), LOGIN7
//    with the user and password the test gave (otherwise error 18456 and the
//    login fails), LOGINACK and the environment changes of a login (database,
//    collation, language, packet size);
//  - SQL batches; RPC requests: sp_executesql, sp_prepare, sp_execute,
//    sp_prepexec, sp_unprepare (by id or name), sp_datatype_info, sp_databases;
//    "SET ..." statements are accepted (SET FMTONLY ON gives the columns only);
//  - attention (cancel): the running result stops at a row's end and the
//    answer ends with DONE and the attention flag;
//  - transaction manager requests (begin, commit, rollback) and BEGIN TRAN /
//    COMMIT / ROLLBACK in batches, each with its environment change; they run
//    as SQLite transactions on the connection's own handle of the file.
//
// Statements are T-SQL: the server translates them with the program's own
// dialect layer (TSQLDialect::ToSQLite) and runs them with the sqlite3 C API,
// parameters (@P1.., named ones) bound. Columns come with SQL Server's types:
// datetime for columns declared TIMESTAMP/DATETIME/DATE, decimal(25,13) for
// REAL, money, bit, int/bigint, nvarchar (with collation) for texts; columns
// without a declared type (expressions) take theirs from the first values
// (integer: int or bigint, real: float, text: nvarchar(max)). A result is sent
// row by row in packets of the negotiated size, never held whole, so a client
// that reads slowly holds the server back. One request at a time per
// connection (no MARS): FreeTDS itself then refuses a second statement while a
// result is open.
//
// Every connection keeps a log of what arrived (Connections()), for the tests.
#include "settings/MSSQLParam.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One parameter of an RPC request as it arrived.
struct TTdsParam
{
    QString Name;
    // The TDS type's name ("int", "nvarchar", "datetime2", ...).
    QString Type;
    // Null for NULL; texts as QString, numbers as qint64/double, dates as QDateTime.
    QVariant Value;
    bool Output = false;
};

// One request of a connection, in the order they arrived.
struct TTdsRequest
{
    enum class TKind { Batch, Rpc, Begin, Commit, Rollback, Attention };
    TKind Kind = TKind::Batch;
    // The batch text as received; the procedure's name for an RPC (by id: its
    // name, e.g. "sp_prepexec"); the transaction's name for TM requests.
    QString Text;
    // For an RPC by id: the id (10 sp_executesql, 11 sp_prepare, ...); else 0.
    int ProcId = 0;
    QVector<TTdsParam> Params;
    // The first error the server answered the request with (empty: none).
    QString Error;
    // The statement text of an RPC (sp_executesql, sp_prepexec, sp_prepare, and
    // sp_execute's prepared text), as received.
    QString Statement() const;
};

struct TTdsConnectionLog
{
    int Id = 0;
    // The login's user and database (empty until a LOGIN7 arrived).
    QString User;
    QString Database;
    QString AppName;
    bool LoggedIn = false;
    bool LoginRefused = false;
    QVector<TTdsRequest> Requests;
};

class TTdsTestServer
{
public:
    // `file`: the stand-in's SQLite file; the login the server accepts; the
    // database name it reports (a login may name it or leave it out).
    TTdsTestServer(const QString& file, const QString& user, const QString& password,
                   const QString& database = QStringLiteral("eazybusiness"));
    ~TTdsTestServer();
    TTdsTestServer(const TTdsTestServer&) = delete;
    TTdsTestServer& operator=(const TTdsTestServer&) = delete;

    // Listens on 127.0.0.1 on a free port; false with *error when it cannot.
    bool Start(QString* error = nullptr);
    // Closes the port and every connection, waits for their threads.
    void Stop();
    bool Running() const { return m_listen >= 0; }
    quint16 Port() const { return m_port; }
    // "127.0.0.1,<port>": the server field of the program's FreeTDS connection.
    QString ServerText() const;
    // Connection parameters of the program for this server: type 8 (FreeTDS
    // with host and port) with the login and database of the server.
    TMSSQLParam Param() const;
    QString User() const { return m_user; }
    QString Password() const { return m_password; }
    QString Database() const { return m_database; }

    // Fault modes, for connections accepted from now on / requests from now on.
    // The login is received and never answered (the connection stays open).
    void SetNeverAnswerLogin(bool on) { m_neverAnswerLogin = on; }
    // Every answer waits this long before it is sent.
    void SetAnswerDelay(int milliseconds) { m_delayMs = milliseconds; }

    // The log of every connection so far (a copy), in the order they were accepted.
    QVector<TTdsConnectionLog> Connections() const;
    // Every request of every connection, in order of the connections.
    QVector<TTdsRequest> Requests() const;
    // The statement texts that arrived (batch texts and RPC statements), in order.
    QStringList StatementTexts() const;
    void ClearLog();
    // Connections accepted so far.
    int ConnectionCount() const;

    // The log's text of a request, one line ("batch: ...", "rpc sp_prepexec(...)", "tm begin"),
    // with " -> error: ..." when the server answered it with an error.
    static QString Describe(const TTdsRequest& request);

private:
    static QString DescribeRequest(const TTdsRequest& request);
    class TConnection;
    friend class TConnection;
    void AcceptLoop();
    // Log access for the connections.
    int Record(int connection, const TTdsRequest& request);
    void Update(int connection, int index, const TTdsRequest& request);
    void SetLogin(int connection, const QString& user, const QString& database, const QString& app, bool ok,
                  bool refused);

    QString m_file;
    QString m_user;
    QString m_password;
    QString m_database;
    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_neverAnswerLogin{false};
    std::atomic<int> m_delayMs{0};
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<TConnection>> m_connections;
    QVector<TTdsConnectionLog> m_logs;
};
