#pragma once
#include "settings/MSSQLParam.h"
#include "base/UserMessage.h"
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "erp/sql/ODBCStatement.h"
#include "erp/sql/SQLFieldSlot.h"
#include "erp/sql/StatementAhead.h"
#include "erp/sql/StatementParts.h"

#include <array>
#include <deque>
#include <vector>
#include <memory>
#include <stdexcept>

class QSqlQuery;
class QSqlRecord;
class QSqlQueryModel;
class TODBCCanceller;
class TODBCStatement;
class TSQLConnection;
class TSQLCont;
class TStatementAhead;


// A database error that the container lets pass to its caller (OpenWithoutMessage,
// a field that the result set does not have, a value read from a closed query).
class ESQLContError : public std::runtime_error
{
public:
    ESQLContError(const QString& className, const QString& message);
    QString ClassName() const { return m_className; }
    QString Message() const { return m_message; }
    // "ClassName: Message"
    QString Text() const { return m_className + QStringLiteral(": ") + m_message; }

private:
    QString m_className;
    QString m_message;
};

// The last text whose key went to the server as a parameter: the text with the
// placeholder, where it stands, and the text's other numbers.
struct TKeyTemplate
{
    QString Template;
    QString Name;
    qsizetype At = -1;
    QStringList Numbers;
};

// A value as the containers give it: field values of the drivers read as the
// container's FieldAs* read them, and dates written into statement texts.
class TSQLValues
{
public:
    // A value as FieldAsString / FieldAsLargeInt give it.
    static QString TextOfValue(const QVariant& value);
    static qint64 LargeIntOfValue(const QVariant& value);
    // Appends the decimal digits of a whole number as QString::number gives
    // them, without the locale's number code and without a text of their own.
    static void AppendWholeNumber(QString& text, qint64 value);
    // A text of the plain decimal form "-?(0|[1-9][0-9]*)(.[0-9]+)?" of at most
    // 32 characters: its value, true (the double QString::toDouble gives for
    // it, correctly rounded both). False for every other text, for the general
    // path to read.
    static bool PlainDecimal(const char16_t* units, qsizetype length, double* value);
    // A date-time from a value as the drivers give it (a day number, a text); invalid when none.
    static QDateTime DateTimeOfValue(const QVariant& value);
    // "yyyyMMdd": read alike by SQL Server under every language setting.
    static QString DateLiteral(const QDate& date);
    // "yyyyMMdd HH:mm:ss.zzz" with three digits of milliseconds.
    static QString DateTimeLiteral(const QDateTime& dateTime);
};

// The connection side of a query container: the connection it reads on (its
// own, or the process's shared one), the database and label it names, and how a
// failure is told (logged, kept by a failure gate, or shown in its message
// window). Also what the process's connections share.
class TSQLConnector
{
public:
    // Opens the connection; false with LastError() set (masked), nothing shown.
    bool Connect();
    // True while this container holds a connection that is open.
    bool Connected() const;
    // True when the connection runs on the SQLite stand-in (known once connected).
    bool IsSQLite() const;

    // The window that shows what the container has to tell (a statement that
    // failed outside any failure gate, the access-data message of
    // TestConnection); the container's owner passes its own in. Left empty,
    // such a failure is only logged.
    void SetMessageWindow(TAskUser window) { m_tell = std::move(window); }
    // A quiet container neither logs nor gates a failed statement or row: its
    // statement is read ahead, and its caller runs it again when it failed.
    void SetQuiet(bool quiet) { m_quiet = quiet; }
    void SetLabel(const QString& label);
    QString Label() const { return m_label; }
    // Why the last connect, open or row failed (masked).
    QString LastError() const { return m_lastError; }
    TServerType ServerType() const { return m_serverType; }
    bool Shared() const { return m_shared; }
    // The database the container reads, as the user may see it (password masked).
    QString DatabaseText() const;

    // Replaces the password of a connection text by "xxxxx": after "PWD=" up to a
    // following ";Driver=", or to the end when none follows; other password keys
    // as the log masks them (MaskConnectionPasswords).
    static QString MaskPassword(const QString& text);
    // The ODBC connection string of the parameters (password in clear: never show or log it).
    static QString ConnectionString(const TMSSQLParam& param, const QString& database = QString());
    // Number of ERP connections currently open in the process.
    static int OpenConnectionCount();
    // Number of ERP connections opened so far in the process.
    static int ConnectionsOpened();
    // What the containers of the process write to the log: each connection they
    // open (the start switch "-DEBUG"), and each statement they run as well
    // ("-DEBUGFULL"). The program sets it at its start; off by default.
    static void SetLogging(bool connections, bool statements);
    // True when the process holds a shared connection.
    static bool HasSharedConnection();
    // True when a database error says that the connection itself is gone (ODBC's
    // SQLSTATE class 08: link failure, connection closed or refused), not only the statement.
    static bool IsConnectionLoss(const QString& error);
    // For tests of failures that a stand-in cannot produce (a server that goes
    // away in the middle of a read): from now on every statement of that label
    // (of every label when empty) fails with `error` when it runs, and every
    // further row of an open statement of that label fails to arrive. An empty
    // error ends it.
    static void InjectFailure(const QString& error, const QString& label = QString());

protected:
    TSQLConnector(const TMSSQLParam& param, const QString& label, bool shared, bool writable,
                  const QString& database);
    ~TSQLConnector();
    TSQLConnector(const TSQLConnector&) = delete;
    TSQLConnector& operator=(const TSQLConnector&) = delete;

    // The connection the container reads on (the shared one for a shared ODBC container).
    void CreateConnection();
    bool OpenConnection(QString* error);
    void LogConnectionError(const QString& text) const;
    // A statement or a row that failed: logged, and kept by the running failure
    // gate; false when no gate runs (the caller tells the user itself).
    bool GateFailure(const QString& error) const;
    bool InjectedFailure(QString* error) const;

    TAskUser m_tell;
    TMSSQLParam m_param;
    bool m_quiet = false;
    bool m_shared = false;
    TServerType m_serverType = TServerType::ODBC;
    QString m_label;
    bool m_writable = false;
    bool m_hasQuery = false;
    QString m_database;
    QString m_lastError;
    QString m_connectionString;
    // Why the connection is refused before it is made (a value its driver cannot take).
    QString m_refusal;
    std::shared_ptr<TSQLConnection> m_connection;
    // The container runs statements a person typed (TSQLCont::SetTypedStatement).
    bool m_typed = false;
};

// The statement a container runs on its connection's driver: prepared once and
// reused for the next values, handed to the connection for the next container
// of the same text when let go of, read through the ODBC API directly (the hot
// statements) or through Qt's driver; a statement a person typed is checked by
// TSQLGuard first. Its columns are found by name here.
class TDriverStatement : public TSQLConnector
{
public:
    // From now on the container runs statements a person typed (the debug
    // window): the exact text that goes to the driver (after the dialect) is
    // checked by TSQLGuard, and a text it refuses never reaches the driver (the
    // error "EGuardError: Nicht erlaubt: <word>"); the text runs as it stands
    // (no placeholders, forward only) with the driver's query time-out
    // `timeoutSeconds` (0: none), and `canceller` (may be null) stops it from
    // another thread. On SQL Server the session first gets "SET LOCK_TIMEOUT 0"
    // and the isolation level READ UNCOMMITTED: it neither waits for the ERP's
    // locks nor takes any for reading.
    void SetTypedStatement(int timeoutSeconds, std::shared_ptr<TODBCCanceller> canceller);
    // The statement as last sent to the server (after the dialect).
    QString ExecutedSQL() const { return m_executed; }
    // True when the last open reused a prepared statement (of this container's
    // open before or one that another container let go of on the connection).
    bool ReusedStatement() const { return m_reused; }
    // True while the driver holds a result of this container read through the
    // ODBC API (rows may be left to fetch); a result kept whole has let go of it.
    bool DriverResultOpen() const;
    // Whether statements with parameters are read through the ODBC API directly
    // (the default) or through Qt's driver, for comparing the two.
    static void SetDirectReading(bool on);
    static bool DirectReading();

protected:
    using TSQLConnector::TSQLConnector;
    ~TDriverStatement();

    bool Execute(const QString& statement, const QMap<QString, QVariant>& params, bool select, QString* error);
    bool ExecuteTyped(QString* error);
    // Reuses this container's prepared statement, or one the connection keeps,
    // or makes a new one; true when the statement was prepared before.
    bool TakeStatement(const QStringList& names, bool direct, bool withParams);
    // Prepares a new statement (unless reused) and runs it with `params`.
    bool RunPrepared(const QMap<QString, QVariant>& params, const QStringList& names, bool reuse, QString* directError);
    // After a statement ran: its result is registered and its columns known.
    void NoteRun(bool reuse, const QMap<QString, QVariant>& params);
    // Lets go of the statement; a prepared one goes to the connection when `keep`.
    void ReleaseStatement(bool keep);
    // The statement and the typed session go with the connection (kept for the next container).
    void LetGoOfStatement();
    // The result of the statement read through Qt's driver no longer holds the connection.
    void EndQueryResult();
    void FreeSpareStatement();
    bool UsesDirectReading(const QMap<QString, QVariant>& params, bool select) const;
    bool HasStatement() const { return m_query || m_direct; }
    // The position of a column of the result; throws when the result is not open
    // or has no column of that name.
    int ColumnIndex(const QString& name) const;

    // The statement ran through Qt's driver (the direct reading failed for it).
    bool m_qtDriverOnly = false;
    std::unique_ptr<QSqlQuery> m_query;
    // The statement when it is read through the ODBC API directly (m_query is null then).
    std::unique_ptr<TODBCStatement> m_direct;
    QString m_executed;
    // The prepared statement kept in m_query for the next open (empty: m_query
    // ran a text directly and is not reused), the connection it belongs to and
    // its parameters. Disconnect hands it to the connection for the next container.
    QString m_preparedSQL;
    const TSQLConnection* m_preparedOn = nullptr;
    QStringList m_placeholderNames;
    QStringList m_placeholders; // by parameter, empty where the statement does not hold it
    bool m_reused = false;
    // The columns of the statement (names only) and their positions by the names
    // asked for; kept while the prepared statement is reused.
    std::unique_ptr<QSqlRecord> m_columns;
    mutable QHash<QString, int> m_fieldIndex;
    // The same by the address of the name's text: a literal's text never moves,
    // an allocated one is kept referenced by its slot, and a pointer hashes
    // cheaper than a text. The name is kept (a literal's as a copy to compare with).
    mutable QHash<const void*, TSQLFieldSlot> m_literalIndex;
    // A small table in front of m_literalIndex, by the name's address alone: the
    // names read for every row find their position there without a hash look-up.
    // Its entries hold their names as the slots of m_literalIndex do, and count
    // only while the positions they were made for hold (m_namesGeneration):
    // whatever changes the columns or their index moves that on.
    struct TNameEntry {
        const void* Address = nullptr;
        quint64 Generation = 0;
        TSQLFieldSlot Slot;
    };
    static constexpr int kNameEntries = 64;
    mutable std::array<TNameEntry, kNameEntries> m_nameEntries;
    quint64 m_namesGeneration = 1;
    // The positions found by name so far are forgotten.
    void ForgetFieldPositions()
    {
        m_fieldIndex.clear();
        m_literalIndex.clear();
        ++m_namesGeneration;
    }
    // A result is open.
    bool m_active = false;
    // Statements a person typed (SetTypedStatement): their time-out and
    // canceller, the spare statement handle the SQLite driver is cancelled
    // through, and whether the server session is set.
    int m_typedTimeout = 0;
    std::shared_ptr<TODBCCanceller> m_canceller;
    void* m_spare = nullptr;
    bool m_typedSession = false;
};

// Rows kept in memory, one after another in one buffer of cells (a row is
// Columns() cells long): a row costs no allocation of its own, and the buffers
// keep their memory for the rows of the next result. A text the driver bound
// is kept as its UTF-16 characters in one buffer of texts, and made a QString
// only when a field is asked for; whole and floating numbers lie in their cell,
// and so do the parts of a date, a time or a time stamp the driver bound (the
// QDate, QTime or local QDateTime made only when it is asked for: a local
// time asks the time zone); any other value is kept as its QVariant aside.
// So the rows of a part cost no allocation per value where they are read and
// nothing per value where they go. Every value reads as the driver's value would (see At). For NULL
// numbers the text the driver holds for them (TSQLCont::FieldSourceText) is
// kept aside, only for the rare rows that have one. Rows are added at the end
// and may be dropped from the front (rows read ahead and done with).
class TKeptRows
{
public:
    TKeptRows() = default;
    TKeptRows(TKeptRows&& other) noexcept { *this = std::move(other); }
    TKeptRows& operator=(TKeptRows&& other) noexcept;
    TKeptRows(const TKeptRows&) = delete;
    TKeptRows& operator=(const TKeptRows&) = delete;

    // No rows; rows of `columns` values from now on. The memory stays.
    void Restart(int columns);
    int Columns() const { return m_columns; }
    qsizetype Size() const { return m_rows - m_first; }
    bool Empty() const { return m_rows == m_first; }
    bool HasMemory() const { return m_cells.capacity() > 0; }
    // Memory for that many rows (of the columns Restart gave), unless there is.
    void Reserve(qsizetype rows) { m_cells.reserve(size_t(rows * m_columns)); }
    // A value of a row as the driver gave it: the value kept, or one made into
    // `holder` (also an invalid one for a column the rows lack).
    const QVariant& At(qsizetype row, int column, QVariant& holder) const;
    QVariant Value(qsizetype row, int column) const
    {
        QVariant holder;
        return At(row, column, holder);
    }
    // A text value kept as its characters: the characters, true; false for any other value.
    // (Here, as NumberAt, to be inlined: asked for every field the reader takes.)
    bool TextAt(qsizetype row, int column, const char16_t** units, qsizetype* length) const
    {
        if (column < 0 || column >= m_columns)
            return false;
        const TCell& cell = Cell(row, column);
        if (cell.Kind != TCell::Text)
            return false;
        *units = m_texts.data() + cell.Offset;
        *length = cell.Length;
        return true;
    }
    // A whole or floating number kept in its cell (the value At gives as an int,
    // a qlonglong or a double): true with it; false for any other value.
    struct TNumber {
        enum TKind : quint8 { Int, LongLong, Double } Kind;
        qint64 Whole;
        double Real;
    };
    bool NumberAt(qsizetype row, int column, TNumber* number) const
    {
        if (column < 0 || column >= m_columns)
            return false;
        const TCell& cell = Cell(row, column);
        switch (cell.Kind) {
        case TCell::Int:
            *number = {TNumber::Int, cell.Whole, 0.0};
            return true;
        case TCell::LongLong:
            *number = {TNumber::LongLong, cell.Whole, 0.0};
            return true;
        case TCell::Double:
            *number = {TNumber::Double, 0, cell.Real};
            return true;
        default:
            return false;
        }
    }
    // A date, time or time stamp kept as its parts: the parts, true (At gives
    // stamp->MakeValue()); false for any other value.
    bool StampAt(qsizetype row, int column, TODBCStamp* stamp) const;
    // The driver's text of a NULL number (null: none).
    QString SourceText(qsizetype row, int column) const;

    // Adds a row, its values following one by one (Columns() of them).
    void BeginRow() { ++m_rows; }
    void Append(QVariant&& value);
    // A text value as the driver bound it: `length` UTF-16 units, read as
    // TODBCStatement::WideText reads them (a text bound to a buffer: short).
    void AppendText(const char16_t* units, qsizetype length);
    // A number as the driver bound it (the value At gives as an int, a
    // qlonglong or a double).
    void AppendNumber(TODBCStatement::TNumberKind kind, qint64 whole, double real);
    // A date, time or time stamp as the driver bound it (its parts; its value
    // is stamp.MakeValue()).
    void AppendStamp(const TODBCStamp& stamp);
    // The driver's text of a NULL number of the row added last.
    void SetSourceText(int column, const QString& text);
    // Adds a copy of row `row` of `from` (of as many columns).
    void CopyRow(const TKeptRows& from, qsizetype row);

    // Drops the front row. Dropped rows stay in the buffer until they make up
    // half of it: then they go at once. Rows read ahead stay whole until the
    // rows go to the reader that frees them (see TKeptParts).
    void DropFront();
    // Drops the `count` front rows of rows read ahead (their values stay for the reader to free).
    void SkipFront(qsizetype count) { m_first = qMin(m_first + count, m_rows); }

    // The rows (some of them) were read by a reader ahead.
    bool ReadAhead() const { return m_readAhead; }
    void SetReadAhead(bool readAhead) { m_readAhead = readAhead; }

private:
    // A value: a text at Offset in m_texts (Length units), a number or the
    // parts of a date, time or time stamp in place (see PackStamp), or any
    // other value at Offset in m_others.
    struct TCell {
        enum TKind : quint8 { Other, Text, Int, LongLong, Double, Date, Time, DateTime };
        union {
            qint64 Whole;
            double Real;
            qsizetype Offset;
        };
        // A text bound to a buffer is short (a few thousand units at most).
        qint32 Length;
        TKind Kind;
    };
    static_assert(sizeof(TCell) == 16);
    const TCell& Cell(qsizetype row, int column) const { return m_cells[size_t((m_first + row) * m_columns + column)]; }
    void AppendOther(const QVariant& value);

    std::vector<TCell> m_cells;
    std::vector<char16_t> m_texts;
    QList<QVariant> m_others;
    // By the position of the value in m_cells.
    QHash<qsizetype, QString> m_sourceTexts;
    qsizetype m_first = 0;
    qsizetype m_rows = 0;
    int m_columns = 0;
    bool m_readAhead = false;
};

// The rows a container keeps (ValuesAhead, KeepAllRows), one part after another:
// its own rows, copied from the driver row by row, and the parts read ahead
// (TPartsAhead) taken whole, their rows read where the reader put them instead
// of copied. A part read ahead goes, once its last row is dropped, back to the
// readers to be freed there (where its values were made). Rows are added at
// the end and dropped from the front; a row is found by its place among all of
// them (the first part, which holds the current row, is looked at first).
class TKeptParts
{
public:
    // No rows; rows of `columns` values from now on. The memory of the own rows stays.
    void Restart(int columns);
    int Columns() const { return m_columns; }
    qsizetype Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    bool HasMemory() const;
    // Memory for that many own rows, unless there is.
    void Reserve(qsizetype rows);
    // A value of a row (see TKeptRows::At).
    const QVariant& At(qsizetype row, int column, QVariant& holder) const
    {
        const TKeptRows& part = Locate(&row);
        return part.At(row, column, holder);
    }
    QVariant Value(qsizetype row, int column) const
    {
        QVariant holder;
        return At(row, column, holder);
    }
    bool TextAt(qsizetype row, int column, const char16_t** units, qsizetype* length) const
    {
        const TKeptRows& part = Locate(&row);
        return part.TextAt(row, column, units, length);
    }
    bool StampAt(qsizetype row, int column, TODBCStamp* stamp) const
    {
        const TKeptRows& part = Locate(&row);
        return part.StampAt(row, column, stamp);
    }
    // The driver's text of a NULL number (null: none).
    QString SourceText(qsizetype row, int column) const;

    // Adds an own row, its values following one by one (Columns() of them).
    void BeginRow();
    void Append(QVariant&& value) { m_parts.back().Append(std::move(value)); }
    void AppendText(const char16_t* units, qsizetype length) { m_parts.back().AppendText(units, length); }
    void AppendStamp(const TODBCStamp& stamp) { m_parts.back().AppendStamp(stamp); }
    void AppendNumber(TODBCStatement::TNumberKind kind, qint64 whole, double real)
    {
        m_parts.back().AppendNumber(kind, whole, real);
    }
    // The driver's text of a NULL number of the row added last.
    void SetSourceText(int column, const QString& text) { m_parts.back().SetSourceText(column, text); }
    // Adds the rows of a part read ahead (of as many columns), as they lie.
    void AppendPart(TKeptRows&& part);
    // Drops the front row; the part read ahead it ends, to be freed by a reader
    // (else rows without memory).
    TKeptRows DropFront();

    // The rows as one TKeptRows (the rows a reader of parts ahead hands over),
    // and memory for the own rows to come (rows done with, of no values).
    TKeptRows TakeRows();
    void GiveMemory(TKeptRows&& rows);

    // The part that holds row *row, which becomes the row's place in it.
    const TKeptRows& Locate(qsizetype* row) const
    {
        for (const TKeptRows& part : m_parts) {
            const qsizetype size = part.Size();
            if (*row < size)
                return part;
            *row -= size;
        }
        Q_ASSERT(false);
        return m_spare;
    }

private:
    // The parts, in the order of their rows (no two own ones side by side).
    std::vector<TKeptRows> m_parts;
    // The memory of own rows done with, for the next own rows.
    TKeptRows m_spare;
    int m_columns = 0;
    qsizetype m_size = 0;
};

// One column of the rows a container keeps ahead (TSQLCont::ColumnAhead),
// read where the values lie: nothing is copied. The view reads the container's
// kept rows by position, so it stays right while more rows are kept (a further
// ColumnAhead of the same or fewer rows); it is void once the container moves
// on (Next, First, Close, ClearSQL, another open).
class TKeptColumn
{
public:
    TKeptColumn() = default;
    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // The value of the i-th row (0: the current row); an invalid one for a
    // column the kept rows lack.
    QVariant at(qsizetype i) const { return m_rows->Value(m_first + i, m_column); }

private:
    friend class TSQLCont;
    TKeptColumn(const TKeptParts* rows, qsizetype first, qsizetype count, int column)
        : m_rows(rows), m_first(first), m_count(count), m_column(column)
    {
    }
    const TKeptParts* m_rows = nullptr;
    qsizetype m_first = 0;
    qsizetype m_count = 0;
    int m_column = 0;
};

// The parts of a container's statement read ahead (TSQLCont::ReadPartsAhead):
// while a statement read in parts is read, its next parts are read on readers
// of their own (TStatementAhead, each with a connection of its own). A part's
// rows are adopted only when its columns came with the very description the
// parts before gave; otherwise, and when it failed, the part runs on the
// container's own connection as without.
class TPartsAhead
{
public:
    // A part read ahead keeps at most this many rows; a more crowded one runs on the
    // read's own thread (the rows waiting in memory stay within a few parts).
    static constexpr qint64 kRowLimit = 4 * TStatementParts::kRows;

    TPartsAhead();
    ~TPartsAhead();
    TPartsAhead(const TPartsAhead&) = delete;
    TPartsAhead& operator=(const TPartsAhead&) = delete;

    // Whether the parts are read ahead (until the container's next ClearSQL).
    void SetWanted(bool wanted) { m_wanted = wanted; }
    // The readers and their connections go (with the container's own connection).
    void EndReaders();
    // For a new open: no part taken, no rows fetched here, not paused.
    void Restart()
    {
        m_taken = 0;
        m_rowsHere = 0;
        m_paused = false;
    }
    // The container's result closes: a part read ahead is not wanted any more
    // (waited for when one runs); the readers keep their connections for the
    // container's next statement.
    void Forget();

    // Starts reading the parts after the container's first (one for each reader).
    void StartFirst(const TSQLCont& cont);
    // Starts reading that part of the container's statement ahead (when wanted
    // and there is one), on the reader of its turn.
    void Start(int part, const TSQLCont& cont);
    // After the part now begun: the readers go on with the parts after it (the
    // next one too when they were paused for crowded parts).
    void Resume(const TSQLCont& cont);
    // No part is read ahead for now (crowded parts run on the container's own connection).
    void Pause() { m_paused = true; }
    // The part read ahead, when it is the one and its columns match the
    // container's: its rows become the rows to come. False when the part must run
    // on the container's connection; *crowded then tells that its reader found
    // more rows in it than a reader keeps.
    bool Take(int part, const TSQLCont& cont, bool* crowded);
    // The parts of the last statement read in parts whose rows came read ahead.
    int Taken() const { return m_taken; }

    // While true, the container's rows come from an adopted part.
    bool OnAdopted() const { return m_onAdopted; }
    void LeaveAdopted() { m_onAdopted = false; }
    // The rows of the adopted part and the current one's place among them.
    const TKeptRows& AdoptedRows() const { return m_adopted; }
    qsizetype AdoptedIndex() const { return m_adoptedIndex; }
    // The adopted part's rows from the current one on, handed to the container's
    // kept rows (which read them where they lie); the part has no more rows then.
    TKeptRows HandOverAdopted();
    // Rows of an adopted part that the container kept and is done with.
    void SpendKept(TKeptRows&& rows) { Spend(std::move(rows)); }
    // The adopted part's next row becomes the current one; false when it has no more.
    bool NextAdopted()
    {
        if (m_adoptedIndex + 1 >= m_adopted.Size())
            return false;
        ++m_adoptedIndex;
        return true;
    }

    // The rows fetched on the container's connection of the current part (none
    // for a part read ahead): more than a reader keeps make the part crowded.
    void CountRowHere() { ++m_rowsHere; }
    void BeginPartHere() { m_rowsHere = 0; }
    bool CrowdedHere() const { return m_rowsHere > kRowLimit; }

private:
    // Two readers, each reading every other part: reading a part takes about as
    // long as working through one, so the two next parts are read side by side.
    static constexpr int kReaders = 2;

    bool m_wanted = false;
    std::unique_ptr<TStatementAhead> m_readers[kReaders];
    // Moves the rows of a part, done with, to m_spent.
    void Spend(TKeptRows&& rows);

    // While m_onAdopted the rows of the current part come from m_adopted, the
    // current one being m_adopted's row m_adoptedIndex.
    TKeptRows m_adopted;
    qsizetype m_adoptedIndex = -1;
    bool m_onAdopted = false;
    // Rows read ahead and done with: freed by the reader of the next part started,
    // off the read's own thread (whose allocator they would contend for); that
    // reader keeps the memory of one of them for the rows it reads next.
    std::vector<TKeptRows> m_spent;
    // Parts left lately, on their way to m_spent (see Spend).
    static constexpr std::size_t kPartsLeft = 2;
    std::deque<TKeptRows> m_left;
    int m_taken = 0;
    // Crowded parts (more rows than a reader keeps: the busy hours of a month's
    // end) run on the container's connection one after another, none read ahead
    // meanwhile, so that the readers' attempts at them do not pile up beside the
    // part that runs there. m_paused: no part is read ahead for now.
    qint64 m_rowsHere = 0;
    bool m_paused = false;
};

// One read query for one task against the ERP database.
//
// Server type 0 with the shared flag uses the process's one shared connection.
// The shared connection is reference-counted: FreeSharedConnections (and the
// destructor of an ERP reader) only drop the process's reference, so a container
// that is still reading keeps its connection until it disconnects; the next
// shared container then opens a new one.
class TSQLCont : public TDriverStatement, public TSQLValues
{
public:
    TSQLCont(const TMSSQLParam& param, const QString& label, bool shared, bool writable = false,
             const QString& database = QString());
    ~TSQLCont();
    TSQLCont(const TSQLCont&) = delete;
    TSQLCont& operator=(const TSQLCont&) = delete;

    // Releases the query and this container's hold on its connection.
    void Disconnect();
    // From now on the container runs its statements on the connection of
    // `other` (opened when either of them connects), whatever the server type:
    // a read keeps its look-ups on one connection. A connection holds one open
    // result at a time (see TODBCOpenResults): each container reads its result
    // to its end or closes it before another runs a statement there.
    void ShareConnection(const TSQLCont& other);

    void ClearSQL();
    void AddSQL(const QString& line);
    // ":orderfromdate" in the text is the parameter "orderfromdate".
    void SetParamDateTime(const QString& name, const QDateTime& value);
    // A text parameter (":custno" is the parameter "custno"): values from outside
    // the program reach the server bound, never inside the statement text.
    void SetParamString(const QString& name, const QString& value);
    // The statement text holds `value` as a number literal (a document's key built
    // into the text): the container sends it as the bound parameter `name`
    // instead, so that the statement is translated and prepared once and serves
    // the next key as well. The text (SQL(), the statement record) keeps the
    // number. Used only where the number stands once, right after "=", and no
    // other number of the text has the same digits; otherwise, and where the
    // server refuses the bound form, the text runs as it stands.
    void SetParamKey(const QString& name, qint64 value);
    // A whole-number parameter (":name" is the parameter "name").
    void SetParamLargeInt(const QString& name, qint64 value);
    // The statement may be read in parts of a week: its date-time parameters
    // `fromName` and `toName` bound a range [from, to) that the statement selects
    // and orders its rows by, and it holds no TOP. On the stand-in, whose ODBC
    // driver keeps the whole result of a statement with parameters in memory, the
    // parts run one after another with the same statement and read as one result
    // whose columns are described as by the first row of the whole range. Elsewhere
    // the statement runs as it stands. Until the next ClearSQL. A part is a week,
    // or shorter where `expectedRows` (the rows the caller expects over the whole
    // range, when known) would put more than a few thousand rows into a week.
    void ReadInParts(const QString& fromName, const QString& toName, qint64 expectedRows = 0);
    // The parts are cut by rows instead of by time: `table` (a table of the
    // statement's from-clause, with its alias) holds a row for each row the
    // statement gives, dated by `dateColumn`, the column the range selects on.
    // Each part then holds a few hundred of those rows, however they crowd into
    // hours and month ends. Where they cannot be counted, parts are cut by time.
    void CutPartsByRows(const QString& table, const QString& dateColumn);
    // For tests: the rows of a part cut by rows (0: the default of a few hundred).
    static void SetPartRows(qint64 rows);
    // While a statement read in parts is read, its next part is read on a thread
    // of its own with a connection of its own (until the next ClearSQL). Its rows
    // are taken only when its columns came with the very description the parts
    // before gave; otherwise, and when it failed, the part runs here as without.
    void ReadPartsAhead() { m_ahead.SetWanted(true); }
    // For tests: whether statements are read in parts on the stand-in (on by
    // default; off, the stand-in reads as a server does, each statement once).
    static void SetReadingInParts(bool on);
    // The parts of the last statement read in parts whose rows came read ahead.
    int PartsReadAhead() const { return m_ahead.Taken(); }
    // The parameters set since the last ClearSQL.
    QMap<QString, QVariant> Params() const { return m_params; }
    QStringList SQL() const { return m_sqlLines == m_sql.size() ? m_sql : m_sql.first(m_sqlLines); }

    // Connects when needed and opens the query; a failure is shown with the label
    // in the message window and logged (connection data masked). True when the
    // query is open.
    bool Open();
    // As Open, but a failure raises ESQLContError instead of showing anything.
    void OpenWithoutMessage();
    // Runs the statement as a command and commits; "SQL-Fehler (<label>)" on failure.
    bool ExecSQL();
    // Starts a transaction on the container's own connection (connecting when
    // needed); what runs until Rollback is undone then. Not for shared containers.
    bool StartTransaction();
    void Rollback();
    // The columns of the open statement with the current row's values.
    QSqlRecord Record() const;
    void Close();

    void First();
    void Last();
    void Next();
    bool Eof() const;
    int RecordCount();
    bool Active() const;

    // Field values of the current row; a field the result set does not have and a
    // closed query raise ESQLContError.
    QString FieldAsString(const QString& name) const;
    qint32 FieldAsInteger(const QString& name) const;
    qint64 FieldAsLargeInt(const QString& name) const;
    double FieldAsFloat(const QString& name) const;
    // As FieldAsFloat; `ok` false when the value is NULL or a text that is no number.
    double FieldAsNumber(const QString& name, bool* ok) const;
    // For a field that reads as NULL: what the database holds there all the same,
    // as text (a driver gives NULL for a text in a number column); a null text
    // for a real NULL.
    QString FieldSourceText(const QString& name) const;
    // An invalid QDateTime for "no date" (NULL, 0 or an empty text).
    QDateTime FieldAsDateTime(const QString& name) const;
    bool FieldIsNull(const QString& name) const;
    // The same by the field's position in the result, found once per statement
    // with FieldIndex, for fields read in every row: no look-up of the name for
    // each of them. A position stays right for every open of the same statement
    // text; a position outside the result and a closed query raise
    // ESQLContError as an unknown name does.
    int FieldIndex(const QString& name) const { return ColumnIndex(name); }
    QString FieldAsStringAt(int index) const;
    // As FieldAsInteger; `name` is the column's name as the caller asks for it,
    // for the log of a value that is no number.
    qint32 FieldAsIntegerAt(int index, const QString& name) const;
    qint64 FieldAsLargeIntAt(int index) const;
    double FieldAsNumberAt(int index, bool* ok) const;
    QDateTime FieldAsDateTimeAt(int index) const;
    bool FieldIsNullAt(int index) const;

    // Rows kept in memory, for statements whose rows are wanted before they are
    // reached (one statement serving many documents at once).
    //
    // The values of `column` in the current row and in up to count - 1 rows after
    // it (fewer at the end of the result). The rows read for it are kept and
    // served in turn by Next; a row that fails to arrive ends the result there,
    // when Next reaches it. A column the result lacks throws as FieldAs* do.
    QVector<QVariant> ValuesAhead(const QString& column, int count);
    // The same values as a view of the kept rows (see TKeptColumn): no copy of
    // each value, for callers that look ahead for every document.
    TKeptColumn ColumnAhead(const QString& column, int count);
    // Reads the whole open result into memory (from the current row on); then
    // the result is shown in ranges of its rows (ShowKeptRows). False when a row
    // could not be read (logged and gated like a row that fails in Next).
    bool KeepAllRows();
    // As KeepAllRows, but a result of more than `limit` rows is not kept: false
    // then, with nothing kept (and nothing logged or gated for that).
    bool KeepAllRowsWithin(qsizetype limit);
    // Of a result kept whole: its rows, a value of one of them, and the rows
    // [first, first + count) as the result, the first of them current.
    int KeptRowCount() const;
    QVariant KeptValue(int row, const QString& column) const;
    void ShowKeptRows(int first, int count);
    // The last KeepAllRowsWithin refused the result for having more rows than its limit.
    bool KeptOverLimit() const { return m_keptOverLimit; }

    // Shows the container's statement in a model of the user interface.
    void AttachDataSource(QSqlQueryModel* model);
    // Reads the server's version text; false (with the access-data dialog) when that fails.
    bool TestConnection(QString& serverText);
    // Database names of the server except "master".
    void ListDatabases(QStringList& list);

private:
    friend class TSQLReadTransaction;
    friend class TPartsAhead;
    bool RunStatement(bool select, QString* error);
    // The next part's first row; false when no part has one or (with *error set) a part failed.
    bool NextPart(QString* error);
    // The current row's value of a column: a reference into a kept row, else the
    // value read into `holder` (also left empty for no row).
    const QVariant& Value(const QString& name, QVariant& holder) const;
    // The rows that hold the current row when it is kept or adopted (null:
    // read from the driver), and its place among them.
    const TKeptRows* KeptOrAdoptedRow(qsizetype* row) const
    {
        if (m_onKept) {
            *row = m_keptIndex;
            return &m_kept.Locate(row);
        }
        if (m_ahead.OnAdopted()) {
            *row = m_ahead.AdoptedIndex();
            return &m_ahead.AdoptedRows();
        }
        return nullptr;
    }
    // The characters of the current row's field at `index` when a kept or
    // adopted row holds it as a bound text; false otherwise.
    // (Here, to be inlined: asked for every text field the reader takes.)
    bool KeptUnits(int index, const char16_t** units, qsizetype* length) const
    {
        if (m_eof)
            return false;
        qsizetype row = 0;
        const TKeptRows* rows = KeptOrAdoptedRow(&row);
        return rows && rows->TextAt(row, index, units, length);
    }
    // FieldAsString's text of a value kept as these characters (see KeptUnits).
    QString TextOfUnits(const char16_t* units, qsizetype length) const;
    // FieldAsString's text of the current row's value at `index` (a checked position).
    QString FieldText(int index) const;
    // FieldAsNumber's value of the column at `index` when a kept or adopted row
    // holds it as the characters of a plain decimal (see PlainDecimal): read
    // from the characters where they lie; false otherwise.
    bool KeptPlainNumber(int index, double* value) const;
    // The number at `index` when a kept or adopted row holds it in its cell
    // (see TKeptRows::NumberAt): read there, without a QVariant made for it.
    bool KeptNumber(int index, TKeptRows::TNumber* number) const
    {
        if (m_eof)
            return false;
        qsizetype row = 0;
        const TKeptRows* rows = KeptOrAdoptedRow(&row);
        return rows && rows->NumberAt(row, index, number);
    }
    // The date, time or time stamp at `index` when a kept or adopted row holds
    // it as its parts (see TKeptRows::StampAt).
    bool KeptStamp(int index, TODBCStamp* stamp) const;
    // FieldAsDateTime's value of the column at `index` when a kept or adopted
    // row holds it as the parts of a date or a time stamp: made of them, a time
    // stamp made lately handed out again; false otherwise.
    bool KeptDateTime(int index, QDateTime* dateTime) const;
    // The columns of the open result.
    int ResultColumns() const;
    // Adds the current row to m_kept (a row of an adopted part moves there).
    void KeepCurrentRow();
    // The current row's value of the column at `index` (see Value).
    const QVariant& ValueAt(int index, QVariant& holder) const;
    // The position of a column asked for by position: throws as ColumnIndex does.
    // Asked for every field of every row: the usual case checked here, the
    // rest (and the errors) in a function of its own, so that this one stays
    // small enough to cost no more than its compares.
    int CheckedIndex(int index) const
    {
        if (m_active && m_direct && index >= 0 && index < m_direct->ColumnCount())
            return index;
        return CheckedIndexElse(index);
    }
    // CheckedIndex for what it does not check itself (also raises its errors).
    Q_NEVER_INLINE int CheckedIndexElse(int index) const;
    // FieldAsInteger's value of `v`; a text that is no number is logged under `name`.
    qint32 IntegerOfValue(const QVariant& v, const QString& name) const;
    // The statement's next row (also of the next part); false at the end or,
    // with *error set, when the row failed to arrive.
    bool FetchRow(QString* error);
    void ForgetKeptRows();
    // Reads rows of the statement into m_kept until it holds `count` (or the rows end or fail).
    void KeepRowsUpTo(qsizetype count);
    // Reads rows into m_kept up to `limit` and shows them as a result kept whole;
    // false (nothing shown) when more rows came. A row that failed stays in m_aheadError.
    bool KeepWhole(qsizetype limit);
    // A row of the open statement that could not be fetched: logged and gated.
    void RowFailed(const QString& error);

    // The statement's lines are m_sql's first m_sqlLines. ClearSQL leaves the
    // lines in place and AddSQL keeps each that comes again as it stood: a
    // statement filled anew for every batch with the same lines keeps its list
    // and the text joined from it (m_text, of the lines m_textLines).
    QStringList m_sql;
    qsizetype m_sqlLines = 0;
    mutable QString m_text;
    mutable QStringList m_textLines;
    // Drops the lines after the statement's own (left by ClearSQL).
    void SettleSQL();
    // The statement's lines joined (after SettleSQL).
    const QString& StatementText() const;
    QMap<QString, QVariant> m_params;
    QString m_keyName;
    qint64 m_keyValue = -1;
    // False once the server refused a key sent as a parameter.
    bool m_keyBinding = true;
    TKeyTemplate m_keyTemplate;
    // Reading in parts: the parts of this open, and those read ahead.
    TStatementParts m_parts;
    TPartsAhead m_ahead;
    // Rows kept in memory (ValuesAhead, KeepAllRows): while m_onKept the current
    // row is m_kept[m_keptIndex]. Read ahead, the front row is the current one and
    // goes as the result moves on; kept whole, the rows stay and a range
    // [m_keptIndex, m_keptEnd) is shown. m_sourceDone: the statement has no rows
    // left; m_aheadError: a row ahead that failed, told when the result reaches it.
    TKeptParts m_kept;
    bool m_onKept = false;
    bool m_keptWhole = false;
    bool m_keptOverLimit = false;
    // Texts TextOfUnits made lately, by a hash of their characters: a text that
    // comes again (the same name in the invoice's, the delivery's and the
    // customer's address, the same country, currency or unit in row after
    // row) is handed out as a copy of the one made, without allocating and
    // copying its characters anew. Made on first use. Each slot keeps beside
    // its text the first and the last four units it was found by (see
    // TextOfUnits): a slot that holds another text is told by them without a
    // look at the text's own memory (on another cache line), and a text of at
    // most eight units is told by them whole.
    struct TRecentText {
        QString Text;
        quint64 Head = 0;
        quint64 Tail = 0;
    };
    static constexpr int kRecentTexts = 4096;
    mutable std::unique_ptr<std::array<TRecentText, kRecentTexts>> m_recentTexts;
    // Time stamps KeptDateTime made lately, with their parts: a row's columns
    // often hold the same time stamp (a document's date under two names, a
    // payment on the moment of the invoice), and a local time is dear to make.
    struct TMadeStamp {
        TODBCStamp Parts;
        QDateTime Made;
    };
    static constexpr int kRecentStamps = 4;
    mutable std::array<TMadeStamp, kRecentStamps> m_recentStamps;
    mutable int m_nextStamp = 0;
    qsizetype m_keptIndex = 0;
    qsizetype m_keptEnd = 0;
    bool m_sourceDone = false;
    QString m_aheadError;
    bool m_eof = true;
    int m_row = -1;
};

// Reads the next statement of a series with query containers (see TStatementAheadOf).
class TStatementAhead : public TStatementAheadOf<TSQLCont>
{
public:
    using TStatementAheadOf<TSQLCont>::TStatementAheadOf;
};
extern template class TStatementAheadOf<TSQLCont>;

// Keeps the connection of a container in one read transaction while it lives,
// for a read of many statements. On the stand-in (SQLite) a statement outside a
// transaction takes and drops the file's lock and looks at the file again every
// time; on SQL Server the statements read without locks (NOLOCK) and nothing is done.
class TSQLReadTransaction
{
public:
    explicit TSQLReadTransaction(TSQLCont& cont);
    ~TSQLReadTransaction();
    TSQLReadTransaction(const TSQLReadTransaction&) = delete;
    TSQLReadTransaction& operator=(const TSQLReadTransaction&) = delete;
    bool Active() const { return m_open; }

private:
    std::shared_ptr<TSQLConnection> m_connection;
    QString m_label;
    bool m_open = false;
};

// Drops the process's reference to the shared connection; containers still
// holding it keep it open until they disconnect.
void FreeSharedConnections();

// Records every statement that a container sends, for tests and diagnostics.
struct TSQLStatementRecord {
    QString Label;
    QString Text;     // as the container holds it (T-SQL)
    QString Executed; // as sent to the server
};

// One execution that ran on the driver, enough to send it once more: the text
// as the driver got it and the values bound for this execution, by parameter
// name (the order of the map is the order they are bound in; a parameter the
// text does not hold is not bound). Every part of a statement read in parts
// is an execution of its own, and so are the BEGIN and COMMIT of a read
// transaction (without values).
struct TSQLExecutionRecord {
    QString Label;
    QString Executed;
    QMap<QString, QVariant> Params;
};

// While one exists, a statement that fails (in Open, ExecSQL, or a row that
// cannot be fetched) shows no message of its own: every failure is logged and
// counted and the first is kept for the action that runs the statements, which
// stops and tells the user once. A long read that loses its database would
// otherwise show one message per document, or end its list of documents early
// without a word.
class TSQLFailureGate
{
public:
    TSQLFailureGate();
    ~TSQLFailureGate();
    TSQLFailureGate(const TSQLFailureGate&) = delete;
    TSQLFailureGate& operator=(const TSQLFailureGate&) = delete;

    // The gate of the running action; null when none.
    static TSQLFailureGate* Current();
    // Counts the failure and keeps it when it is the first.
    void Record(const QString& label, const QString& database, const QString& error);
    bool Failed() const { return m_failures > 0; }
    int Failures() const { return m_failures; }
    QString Label() const { return m_label; }
    QString Database() const { return m_database; }
    QString Error() const { return m_error; }
    // The first failure was the loss of the connection.
    bool ConnectionLost() const { return TSQLCont::IsConnectionLoss(m_error); }
    // The first failure in one text for the user: what was lost or failed, where, and the database's reason.
    QString Text() const;

private:
    QString m_label;
    QString m_database;
    QString m_error;
    int m_failures = 0;
    TSQLFailureGate* m_previous = nullptr;
};

class TScopedSQLRecorder
{
public:
    TScopedSQLRecorder();
    ~TScopedSQLRecorder();
    // What the running recorder keeps (also from a thread that reads ahead):
    // a container's open or command, an execution, a row fetched.
    static void RecordStatement(const QString& label, const QString& text, const QString& executed);
    static void RecordExecution(const QString& label, const QString& executed, const QMap<QString, QVariant>& params);
    static void CountFetchedRow();
    // One record per open or command of a container.
    const QVector<TSQLStatementRecord>& Records() const { return m_records; }
    // Every execution that ran, in the order they ran.
    const QVector<TSQLExecutionRecord>& Executions() const { return m_executions; }
    // The rows the containers fetched from their results.
    qint64 RowsFetched() const { return m_rowsFetched; }
    void Clear()
    {
        m_records.clear();
        m_executions.clear();
        m_rowsFetched = 0;
    }

private:
    QVector<TSQLStatementRecord> m_records;
    QVector<TSQLExecutionRecord> m_executions;
    qint64 m_rowsFetched = 0;
    TScopedSQLRecorder* m_previous = nullptr;
};
