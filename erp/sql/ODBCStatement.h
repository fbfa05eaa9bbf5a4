#pragma once
#include <QBitArray>
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QVector>

#include <memory>
#include <mutex>
#include <vector>

// A date, a time of day or a time stamp as the driver put it into a bound
// buffer: its parts, from which the value is made only when it is wanted
// (TODBCStatement::BoundStamp). A date has no time parts, a time no date parts.
struct TODBCStamp
{
    enum TKind : quint8 { None, Date, Time, DateTime };
    TKind Kind = None;
    qint16 Year = 0;
    quint16 Month = 0;
    quint16 Day = 0;
    quint16 Hour = 0;
    quint16 Minute = 0;
    quint16 Second = 0;
    quint32 Fraction = 0; // billionths of a second

    // The values TODBCStatement::Value gives for these parts: a QDate, a QTime
    // (whole seconds) or a local QDateTime (milliseconds), made the one way
    // Value makes them. Asking the time zone makes a local QDateTime dear.
    QDate MakeDate() const { return QDate(Year, Month, Day); }
    QTime MakeTime() const { return QTime(Hour, Minute, Second); }
    QDateTime MakeDateTime() const
    {
        return QDateTime(QDate(Year, Month, Day), QTime(Hour, Minute, Second, int(Fraction / 1000000)));
    }
    // The value of its kind (a QDate, QTime or QDateTime); invalid for None.
    QVariant MakeValue() const;
    friend bool operator==(const TODBCStamp&, const TODBCStamp&) = default;
};

// What the ODBC driver of a connection offers, asked once per connection. The
// answers are those Qt's ODBC driver asks for, so that a statement read here
// gives the values Qt's driver gives.
struct TODBCDriverInfo
{
    bool Valid = false;
    // Texts travel as UTF-16 (SQL_C_WCHAR); otherwise as UTF-8.
    bool Unicode = false;
    // Column size of the server's time stamp type (19: no fraction of a second).
    int DateTimePrecision = 19;
    // SQLGetData extensions: any column (also before a bound one), any order, bound columns.
    bool AnyColumn = false;
    bool AnyOrder = false;
    bool Bound = false;

    // `connection` is the SQLHDBC of an open connection.
    static TODBCDriverInfo Ask(void* connection);
    // As Ask, but asked once per process for the same connection string, driver
    // and server (its name and version, which the driver knows without a round
    // trip): the probes go to the server for the first connection only.
    static TODBCDriverInfo AskOnce(void* connection, const QString& connectionString);
    // The times the driver was asked (Ask) in this process.
    static int Asked();
};

// The results open on the ODBC connections of the process. SQL Server without
// MARS (and FreeTDS) runs a statement on a connection only while no other result
// on it is open; a result stays open until it is read to its end (SQL_NO_DATA)
// or closed, even when its last row was fetched. The stand-in's driver reads a
// result whole when it runs and would accept anything, so the layer keeps the
// rule itself, on every driver: a statement on a connection that holds an open
// result of another statement is refused with the error SQL Server's driver
// gives. An owner is the statement (or query) that holds the result.
class TODBCOpenResults
{
public:
    // `owner` holds an open result on `connection` from now on; `label` names it in a refusal.
    static void Opened(void* connection, const void* owner, const QString& label);
    // Its result is read to its end or closed.
    static void Ended(void* connection, const void* owner);
    // The connection is closed: none of its results is open any more.
    static void Forget(void* connection);
    // True when a statement of `owner` may run on the connection; otherwise false
    // with the refusal in *error (a null connection is not watched).
    static bool MayRun(void* connection, const void* owner, QString* error);
    // The results open on a connection.
    static int Count(void* connection);
    // The statements refused so far in the process.
    static qint64 Refusals();
};

// The statement executions sent to the ERP through the ODBC layer, counted
// for the benchmarks: every execution of a TODBCStatement counts once, and the
// container that runs a statement through Qt's driver instead notes it here.
// A benchmark may also switch on a simulated round trip, waited before each
// execution, to show what a server at a distance adds to a read. Off unless a
// benchmark sets it; counting is one atomic addition.
class TODBCExecutions
{
public:
    // Executions so far in this process.
    static qint64 Count();
    // One execution begins: counts it and waits the simulated round trip.
    static void Note();
    // The round trip waited before each execution, in microseconds (0: none).
    static void SetSimulatedLatency(int microseconds);
};

// Stops a statement that runs on another thread. The thread that runs it
// registers the statement handle while it is in use (Enter/Leave); Cancel, from
// any thread, marks the run as cancelled and calls SQLCancel on that handle or,
// where one is given, on a spare statement of the same connection (the SQLite
// driver's SQLCancel interrupts every statement of the connection and then
// closes the handle it was given, which must not be the one another thread is
// reading). A statement that has not started yet does not start.
class TODBCCanceller
{
public:
    void Cancel();
    bool Cancelled() const;
    // For the running thread: false (nothing registered) when already cancelled.
    bool Enter(void* statement);
    void Leave(void* statement);
    // A spare statement handle to cancel through instead (null: the running one).
    void SetSpare(void* statement);

private:
    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    void* m_running = nullptr;
    void* m_spare = nullptr;
};

// One prepared statement read through the ODBC API directly: the statement is
// prepared once, its parameters bound by name, its columns described once per
// execution (a driver may describe a computed column after its first row), and
// the values of a row fetched into bound buffers with one call.
//
// Each value comes out as Qt's ODBC driver (Qt 6) gives it: the same type for
// the same column description (integers as int, uint or qlonglong, floating
// point as double, time stamps as local QDateTime, text as QString, NULL text
// as an invalid QVariant, other NULLs as a null value of the column's type).
class TODBCStatement
{
public:
    TODBCStatement(void* connection, const TODBCDriverInfo& info);
    ~TODBCStatement();
    TODBCStatement(const TODBCStatement&) = delete;
    TODBCStatement& operator=(const TODBCStatement&) = delete;

    // The types of parameter value the statement binds (QDateTime, QDate, QString,
    // integers, double); for any other the caller uses Qt's driver.
    static bool CanBind(const QVariant& value);

    // The name a refusal gives for this statement's open result.
    void SetLabel(const QString& label) { m_label = label; }

    // Prepares a text whose parameters are written ":name" (each use a "?").
    bool Prepare(const QString& sql, QString* error);
    // Binds `value` to every use of ":name" (the placeholder given with its colon).
    void BindValue(const QString& placeholder, const QVariant& value);
    // Binds the values of `params` to the placeholders given by parameter name
    // (an empty placeholder: the statement does not hold that parameter).
    bool Rebind(const QMap<QString, QVariant>& params, const QStringList& names, const QStringList& placeholders);
    // Runs the statement with the bound values (a still open result is closed
    // first). With `keepTypes` the columns keep the types of the last execution
    // instead of taking the driver's new description.
    bool Execute(QString* error, bool keepTypes = false);
    // Runs `sql` as it stands, without placeholders, forward only: the text that
    // reaches the driver is exactly this one. `timeoutSeconds` is the driver's
    // query time-out (0: none); `canceller` (may be null) can stop the statement
    // from another thread until Close. False when it failed or was cancelled.
    bool ExecuteText(const QString& sql, int timeoutSeconds, const std::shared_ptr<TODBCCanceller>& canceller,
                     QString* error);
    // Moves to the next row; false after the last one or on an error (then Error() tells).
    bool Fetch();
    // Closes the result; the statement stays prepared.
    void Close();
    // For a result whose rows were all fetched: closes it, so that a driver that
    // reads the whole result at execution (the stand-in's) lets go of its copy of
    // the rows now, not at the next execution. The column description stays, with
    // the base tables of the columns, for values kept of it.
    void ReleaseResult();
    bool IsOpen() const { return m_open; }
    // True while the result holds the connection: open and not read to its end.
    bool HoldsConnection() const { return m_holding; }

    int ColumnCount() const { return int(m_columns.size()); }
    // True when `other` describes its columns as this one does (name, type, size,
    // sign): a row of the same statement then reads into the same values.
    bool SameColumns(const TODBCStatement& other) const;
    // The first column of that name, compared without regard to case; -1 when none.
    int IndexOf(const QString& name);
    QString ColumnName(int column) const;
    // A value of the current row.
    QVariant Value(int column);
    // The current row's text of a column bound to a buffer, as the driver put
    // it there (UTF-16, `*length` units): true where Value gives
    // WideText(*units, *length) for it; false for NULL, a text longer than the
    // buffer, a column not bound or of another type. The characters stay until the next Fetch.
    bool BoundText(int column, const char16_t** units, qsizetype* length) const;
    // The current row's date, time or time stamp of a column bound to a buffer,
    // as its parts: true where Value gives stamp->MakeValue() for it; false for
    // NULL, a column not bound or of another type.
    bool BoundStamp(int column, TODBCStamp* stamp) const;
    // The current row's whole or floating number of a column bound to a
    // buffer: Int, LongLong or Double where Value gives an int, a qlonglong or
    // a double for it (in *whole or *real); None for NULL, a column not bound
    // or of another type.
    enum class TNumberKind { None, Int, LongLong, Double };
    TNumberKind BoundNumber(int column, qint64* whole, double* real) const;
    // The three in one look at the column, for a row kept value by value: Text
    // where BoundText gives true (Units, Length), Number where BoundNumber
    // gives a kind (NumberKind, Whole or Real), Stamp where BoundStamp gives true
    // (StampParts); None where all of them give nothing.
    struct TBound {
        enum TKind : quint8 { None, Text, Number, Stamp };
        const char16_t* Units = nullptr;
        qsizetype Length = 0;
        TNumberKind NumberKind = TNumberKind::None;
        qint64 Whole = 0;
        double Real = 0;
        TODBCStamp StampParts;
    };
    TBound::TKind BoundValue(int column, TBound* value) const;
    // A text of the driver's UTF-16 characters, as Value makes it.
    static QString WideText(const char16_t* units, qsizetype length);
    // The current row's value of a column asked of the driver once more, as text:
    // what a column of a number type holds that its type could not take (a driver
    // that gives NULL for it). A null text for NULL or when the driver cannot tell.
    QString TextOf(int column);
    QString Error() const { return m_error; }

private:
    struct TColumn;
    struct TParam;

    // Binds the parameter at `i` with its value; false when the driver refuses it.
    bool BindParameter(size_t i);
    bool Describe(QString* error, bool keepTypes);
    void Bind(TColumn& column, int index);
    QVariant Unbound(int index);
    QVariant Read(int index);
    QString Diagnostics() const;
    // Asks the driver once for the base table of every column (IndexOf "table.column").
    void LoadTableNames();

    void FreeStatement();
    // The result holds the connection from now on (it has columns) / no more.
    void Hold();
    void LetGo();
    // Lets go of the old statement and its columns and parameters and allocates a
    // forward-only one; null (with the reason in *error) when the driver refuses.
    void* NewStatement(QString* error);

    void* m_connection = nullptr;
    void* m_statement = nullptr;
    std::shared_ptr<TODBCCanceller> m_canceller;
    TODBCDriverInfo m_info;
    std::vector<std::unique_ptr<TColumn>> m_columns;
    QHash<QString, QVector<int>> m_placeholders; // ":name" -> parameter positions (0-based)
    std::vector<TParam> m_params;
    QVector<QVariant> m_cache;  // values of columns read with SQLGetData in this row
    QBitArray m_cached;         // which of them are in m_cache
    int m_cacheUpTo = 0;        // columns before this one are in m_cache (drivers that read in order)
    bool m_open = false;
    bool m_holding = false;
    bool m_hasTableNames = false;
    QString m_error;
    QString m_label;
};

// The current row's value of a column (0-based) of an ODBC statement handle,
// asked of the driver once more as text; a null text for NULL or when the
// driver cannot tell (see TODBCStatement::TextOf).
QString ODBCTextOf(void* statement, int column);
