#pragma once
#include "erp/store/TableFieldDefs.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlTableModel>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>
#include <functional>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include <stdexcept>

#include "base/UserMessage.h"
#include "erp/store/IssueLevel.h"
#include "erp/store/StoredDocument.h"

// The document store: the documents of one read (TORDER), their positions
// (TPRODUCT) and their addresses (TADRESS) in an SQLite database in a file of
// the temporary folder, one connection per store.

// The layouts the readers pass to PrepareTables, and the store's own address
// layout: made from the list of the store's columns (StoredDocument.cpp).
inline constexpr int OrderFieldHighIndex = 74;
inline constexpr int ProductFieldHighIndex = 37;
const TTableFieldDefs& OrderFieldDefs();    // TORDER, 75 columns
const TTableFieldDefs& ProductFieldDefs();  // TPRODUCT, 38 columns
const TTableFieldDefs& AddressFieldDefs();  // TADRESS, 23 columns
const TTableIndexDefs& OrderIndexDefs();    // one index, on the document key (OID)

// A text cut to a column's length (size 0: no limit) as the store keeps it; a
// character of two UTF-16 units is never split.
QStringView CutToColumn(QStringView text, int size);

// Statement builder. Column names are written upper-cased in double quotes;
// only the definitions 0 to highIndex take part (a highIndex beyond the
// array is read as its last entry).
QString BuildCreateTableSql(const QString& table, int highIndex, const TTableFieldDefs& defs);
QString BuildUpdateSql(const QString& table, int highIndex, const TTableFieldDefs& defs,
                       const QString& keyField, const QString& secondExcluded = QString());
bool IsNonKeyField(const QString& name, const QString& keyField, const QString& secondExcluded = QString());
QString BuildInsertSql(const QString& table, int highIndex, const TTableFieldDefs& defs);

// Raised by the store where a statement fails or a table or column is unknown.
class EOrderTablesError : public std::runtime_error
{
public:
    explicit EOrderTablesError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message), m_reason(message) {}
    // A statement that failed: the reason, and the statement for the log.
    EOrderTablesError(const QString& reason, const QString& statement)
        : EOrderTablesError(reason + QStringLiteral(" [") + statement + QLatin1Char(']'))
    {
        m_reason = reason;
    }
    // The reason with the statement (for the log).
    QString Message() const { return m_message; }
    // The reason alone (for the user).
    QString Reason() const { return m_reason; }

private:
    QString m_message;
    QString m_reason;
};

// A table model over the rows of one document in a detail table of a store
// (the positions and addresses the grids show, and CreateModel), in key order.
// Date-time columns come out as QDateTime and Boolean columns as bool; edits
// are written at once (on field change) with the store's rules (text cut to
// the column length, dates in one format).
class TOrderTableModel : public QSqlTableModel
{
public:
    TOrderTableModel(const QString& table, const QSqlDatabase& db, const TTableFieldDefs& fields,
                     QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

protected:
    QString orderByClause() const override;

private:
    const RTableFieldDef* FieldOf(int column) const;

    QHash<QString, RTableFieldDef> m_fields;
};

// One stored row: its key (SQLite's rowid; for TPRODUCT the same as ID) and its values.
struct TStoreRow
{
    qint64 Key = -1;
    QSqlRecord Values;
};

struct sqlite3;
struct sqlite3_stmt;

// The values of one row as a writer hands them to TOrderTables::AppendTyped, each
// by its column's place in the table (TOrderTables::Columns). They are stored as
// AppendRow stores the same values given as variants (a text as QString, a
// number as qlonglong or double, a Boolean as bool, a date and time as QDateTime).
class TTypedRow
{
public:
    // A null text is NULL.
    virtual void Text(int column, const QString& value) = 0;
    virtual void Integer(int column, qint64 value) = 0;
    virtual void Real(int column, double value) = 0;
    virtual void Boolean(int column, bool value) = 0;
    // A day and its time of day (a null time: midnight); an invalid day is NULL.
    virtual void DateTime(int column, const QDate& day, const QTime& time) = 0;

protected:
    ~TTypedRow() = default;
};

class QTemporaryFile;

// A text in UTF-8 where a parameter of an insert is bound to it: its bytes
// (room for Room of them) and how many of them the text takes.
struct TStoreText
{
    std::unique_ptr<char[]> Bytes;
    size_t Room = 0;
    size_t Size = 0;
};

// What the parameters of a table's insert hold from the row written last (see
// TRowBinder in OrderTables.cpp): a bit for each column whose parameter holds a
// value, a bit for each that holds the column's text kept here (in UTF-8); and
// where the next text is made (it changes places with the column's text when
// that text is bound, so that no text is copied).
struct TStoreBoundParameters
{
    std::vector<quint64> Set;
    std::vector<quint64> Texts;
    std::vector<TStoreText> Text;
    TStoreText Next;
    // Every parameter NULL (after sqlite3_clear_bindings).
    void Clear()
    {
        std::fill(Set.begin(), Set.end(), quint64(0));
        std::fill(Texts.begin(), Texts.end(), quint64(0));
    }
};

// The store proper: its file and connection, the tables and their statements,
// and the rows written and read by key. The current row of TORDER (the one
// appended last, or the one the list's cursor stands on) is kept here, as the
// write of a row makes the new document the current one.
class TOrderStore
{
public:
    TOrderStore();
    ~TOrderStore();
    TOrderStore(const TOrderStore&) = delete;
    TOrderStore& operator=(const TOrderStore&) = delete;

    // Removes the store files ("bellwyn-store-<process>-*.db" in the temporary
    // folder) whose program is gone: the process of the name no longer runs,
    // and nobody holds the lock (flock) a program keeps on its store while the
    // store is open (the system drops it with the process). Stores of older
    // versions (no process in the name) go when a day old and unlocked. Only
    // the user's own files. The number of files removed.
    static int RemoveStoresOfEndedPrograms();

    // The store's own connection (QSQLITE on a temporary file), for models and ad-hoc queries.
    QString ConnectionName() const { return m_connectionName; }
    QSqlDatabase Database() const { return m_db; }
    // The store's file in the temporary folder.
    QString FileName() const;
    // While a read fills the store its page cache is kept small, so that the
    // pages go to the file as the rows are written (on the writer's thread), not
    // all at the commit; afterwards the larger cache serves the reading again.
    //
    // Nothing looks rows up by a column while the store fills (a look-up would
    // still find its rows, reading the whole table), so its indexes are not
    // kept up to date row by row then: the fill drops them and its end makes
    // them again (SQLite sorts the keys once), with the same names and
    // statements, so that the store is indexed as before whenever it is read.
    // A failure to make them (a full disk) is not raised there, as the end of a
    // fill may be the unwinding of another failure: it is kept for
    // RaiseFillFailure (and Refresh), and what could not be made is made at the
    // end of the next fill.
    void SetFilling(bool filling);
    // Raises the failure of the last fill's end (EOrderTablesError): the file
    // may be broken then, as after a write the store refused. Once raised it is
    // forgotten; a new file (Renew) forgets it as well.
    void RaiseFillFailure();

    // Datasets: "TORDER", "TPRODUCT", "TADRESS", "TPAYMENT" (which never opens).
    bool IsOpen(const QString& table) const;
    // Opens a closed dataset whose table exists; false otherwise.
    bool OpenDataset(const QString& table);
    // The statements of a dataset as created (empty before its table exists).
    QString SelectSql(const QString& table) const;
    QString DeleteSql(const QString& table) const;
    QString UpdateSql(const QString& table) const;
    QString InsertSql(const QString& table) const;
    // The column layout a dataset was created with (names upper-cased).
    TTableFieldDefs Fields(const QString& table) const;
    // An empty row of a dataset: its columns, typed (empty before its table exists).
    QSqlRecord RowTemplate(const QString& table) const;

    // Rows. Column names are matched without regard to case; text is cut to
    // the column's length; QDate/QDateTime values of date columns are stored
    // as "yyyy-MM-ddTHH:mm:ss.zzz". Columns not given stay NULL (TPRODUCT's
    // ID is assigned). Returns the new row's key. A closed dataset is opened
    // first; an unknown table or column raises EOrderTablesError.
    qint64 AppendRow(const QString& table, const QVariantMap& values);
    // The same for a row whose values fill(row) hands over by column; the columns
    // not given stay NULL.
    qint64 AppendTyped(const QString& table, const std::function<void(TTypedRow&)>& fill);
    // The row of a record in the table of its fields (TORDER, TADRESS, TPRODUCT):
    // the fields that are not NULL, stored as AppendTyped stores the same values
    // handed to the columns of their names; a head's dates with their times of
    // day. A field the table lacks is refused when it holds a value
    // (EOrderTablesError, nothing written). Returns the new row's key.
    qint64 AppendRecord(const TStoredHead& head, const TStoredHeadTimes& times);
    qint64 AppendRecord(const TStoredAddress& address);
    qint64 AppendRecord(const TStoredPosition& position);
    // The places of named columns in a table (-1: the table has no such column),
    // found once for a list of names: the list must live as long as the store
    // (and stay where it lies) once it was asked for.
    const QVector<int>& Columns(const QString& table, const QVector<QString>& names);
    // Writes the given columns of one row (its key is the row's, not OID, so
    // the three address rows of a document stay apart); false when no row has that key.
    bool UpdateRow(const QString& table, qint64 key, const QVariantMap& values);
    // One row with typed values (QDateTime, bool, qlonglong, double, QString);
    // an empty record when the key is unknown.
    QSqlRecord ReadRow(const QString& table, qint64 key) const;
    // The values of the rows with these keys as ReadRow gives them (a NULL column
    // holds the empty record's value), in the keys' order, read with one
    // statement; a key the table does not hold gives no values.
    QVector<QVector<QVariant>> ReadRowValues(const QString& table, const QVector<qint64>& keys) const;
    // Every row of a table in key order (filter and sort do not apply).
    QVector<TStoreRow> Rows(const QString& table) const;
    QVector<qint64> RowKeys(const QString& table) const;
    int RowCount(const QString& table) const;
    // The documents (TORDER rows) whose issue level (FehlerTyp) is the one given.
    int IssueLevelCount(TIssueLevel level) const;
    // Gives the document with this key (OID) the issue level and appends the text
    // as a line of its issue text. False when the store holds no such document;
    // a failed write raises EOrderTablesError and leaves the document as it was.
    bool MarkIssueLevel(const QString& oid, TIssueLevel level, const QString& text);
    // The rows of TPRODUCT or TADRESS that belong to a document, in key order.
    QVector<TStoreRow> DetailRows(const QString& table, const QString& oid) const;

protected:
    struct TDataset
    {
        QString TableName;
        bool Active = false;
        bool Created = false;
        QString KeyField;
        TTableFieldDefs Fields;
        QHash<QString, int> Index;   // upper-cased column name -> position in Fields
        QSqlRecord Template;         // the typed, empty record of a row
        QString SelectSql, DeleteSql, UpdateSql, InsertSql;
        // The insert of a whole row (every column, in column order) through
        // SQLite's own interface, prepared on the first row; and the column of
        // each value name met so far (-1: the table has no such column).
        sqlite3_stmt* RowInsert = nullptr;
        // What the parameters of the insert hold from the row written last.
        TStoreBoundParameters BoundParameters;
        struct TNameColumn
        {
            QString Name;
            int Column = -1;
        };
        QHash<const void*, TNameColumn> NameColumns;
        // The column of each name of a list (-1: the table has none), by where the list lies.
        struct TNamedColumns
        {
            QVector<QString> Names;
            QVector<int> Columns;
        };
        QHash<const void*, TNamedColumns> NamedColumns;
        // The column of each field of the table's record (AppendRecord), found on
        // its first row: -1 where the table lacks it; Own where the column's type is
        // the field's own, so that the value is bound as it is (a text cut to Width).
        struct TRecordColumn
        {
            int Column = -1;
            bool Own = false;
            int Width = 0;
        };
        QVector<TRecordColumn> RecordColumns;
        // Prepared statements of the store's own reads and writes, by text.
        mutable QHash<QString, std::shared_ptr<QSqlQuery>> Queries;
    };

    // Starts over in a new file (see TOrderTables::Renew).
    void RenewFile();
    // The tables of TOrderTables::PrepareTables: created, or emptied and reopened.
    void CreateOrEmptyTables(int orderHighIndex, const TTableFieldDefs& orderDefs, int productHighIndex,
                             const TTableFieldDefs& productDefs, bool clear, QString* error);
    // Opens a new file and its connection (raises EOrderTablesError), and closes them.
    void OpenFile();
    void CloseFile();
    TDataset& CreateDataset(const QString& table);
    TDataset* FindDataset(const QString& table);
    const TDataset* FindDataset(const QString& table) const;
    TDataset& Dataset(const QString& table);
    const TDataset& Dataset(const QString& table) const;

    void CreateOrderTable(int highIndex, const TTableFieldDefs& defs);
    void CreateAddressTable();
    void CreateProductTable(int highIndex, const TTableFieldDefs& defs, QString* error);
    void CreateTable(TDataset& ds, int highIndex, const TTableFieldDefs& defs, const QString& indexSql);
    void EmptyAndReopen(TDataset& ds, bool clear);
    void CloseDataset(TDataset& ds);
    bool OpenDataset(TDataset& ds);
    void Exec(const QString& sql);
    // The indexes dropped while the store fills, and made again at its end (SetFilling).
    void DropIndexes();
    void MakeDroppedIndexes();
    int ColumnIndex(const TDataset& ds, const QString& name) const;
    static const RTableFieldDef* FindField(const TDataset& ds, const QString& name);
    QSqlQuery& Prepared(const TDataset& ds, const QString& sql) const;
    sqlite3_stmt* RowInsert(TDataset& ds);
    static void DropRowInsert(TDataset& ds);
    int ValueColumn(TDataset& ds, const QString& name) const;
    // Appends a row whose values gather(dataset, take) hands to take(column, value).
    template <typename TGather>
    qint64 Append(TDataset& ds, TGather&& gather);
    // Appends the row of a record (times: the time of day of each date, or null).
    template <typename TRecord>
    qint64 AppendRecordTo(TDataset& ds, const TRecord& record, const TStoredHeadTimes* times);
    // Writes the row bound to the table's insert (rc: the binding's result); the new row's key.
    qint64 StepRow(TDataset& ds, sqlite3_stmt* stmt, int rc);
    QSqlRecord Typed(const TDataset& ds, const QSqlQuery& q, int offset) const;
    QVector<TStoreRow> QueryRows(const TDataset& ds, const QString* oid) const;
    // The keys a statement selects (its first column), in their order.
    QVector<qint64> SelectKeys(const QString& sql) const;
    // The keys of every row of a table, in key order.
    QVector<qint64> AllKeys(const TDataset& ds) const;
    // The document list must be selected again.
    void InvalidateView() { m_viewDirty = true; }

    QString m_connectionName;
    std::unique_ptr<QTemporaryFile> m_file;
    QSqlDatabase m_db;
    // SQLite's handle of m_db, for the inserts of a read.
    sqlite3* m_handle = nullptr;
    // Whether the store fills, and the indexes it dropped that are to be made
    // again (their names and the statements that made them).
    bool m_filling = false;
    QVector<std::pair<QString, QString>> m_droppedIndexes;
    // The failure of the last fill's end (RaiseFillFailure); empty: none.
    QString m_fillFailure;
    QString m_fillFailureStatement;
    TDataset m_order, m_product, m_address, m_payment;

    // The current TORDER row (-1: none), whether the cursor stands past the end,
    // and whether the document list must be selected again.
    qint64 m_currentKey = -1;
    bool m_eof = true;
    mutable bool m_viewDirty = true;
};

// The document store as the program uses it: the store with the document
// list on top (sort order, issue filter, the cursor over TORDER, the data
// sources the grids attach to, and who is told that the list changed).
class TOrderTables : public TOrderStore
{
public:
    TOrderTables();
    ~TOrderTables();

    // The window that shows what the lists of the store have to tell (a
    // document that could not be read); the program passes its prompt.
    TAskUser Tell;

    // Starts over in a new file and drops the old one with all it held: after a
    // write the store refused (a full disk) its file may be broken. The tables
    // are made again by the next PrepareTables; sort order, issue filter and the
    // listeners stay. Raises EOrderTablesError when the new file cannot be made
    // (the store then has no file and refuses every statement until a Renew works).
    void Renew();

    // Creates the missing tables (with their key index and statements) and
    // empties (clear) and reopens the open ones. A second call keeps the
    // structure and statements of the first, whatever definitions it is given.
    // The index definitions are accepted and not used: each table gets its
    // fixed index on OID. Raises EOrderTablesError when TORDER or TADRESS
    // cannot be created; a failed TPRODUCT goes to the log, its text for the
    // user to *error (when given), and TPRODUCT stays closed until the next call.
    void PrepareTables(int orderHighIndex, const TTableFieldDefs& orderDefs, const TTableIndexDefs& indexDefs,
                       int productHighIndex, const TTableFieldDefs& productDefs, bool clear,
                       QString* error = nullptr);
    // The same with the standard layouts (74, TORDER, index, 37, TPRODUCT).
    void PrepareTables(bool clear = true, QString* error = nullptr);

    // Reopens closed datasets and shows the current content in the data
    // sources (which follow the tables again, also after a read that stopped
    // half-way); the current row stays where it is when it is still shown.
    // First raises the failure of the end of the last fill (RaiseFillFailure),
    // as the write the store refused it is.
    void Refresh();
    // Lets the data sources follow the tables again (after DisableControls),
    // shows the current content and moves TORDER to its first row.
    void LinkDataSources();
    // Called by the exports before they start; nothing to do.
    void BeginExport();
    // The read stops the data sources from following every insert.
    void DisableControls();
    bool ControlsDisabled() const { return m_controlsDisabled; }

    // Sort order of TORDER: one column or several joined by ";"; empty: key order.
    // An unknown column raises EOrderTablesError once TORDER exists.
    void SortBy(const QString& fieldNames);
    QString SortFields() const { return m_sortFields.join(QLatin1Char(';')); }

    // Issue-level filter of TORDER: with filtering on, only rows whose
    // FehlerTyp is a level switched on (2 errors, 1 warnings, 20) are shown.
    void SetErrorFilter(bool filterOn, bool showErrors, bool showWarnings, bool showLevel20);
    bool Filtered() const { return m_filtered; }
    bool ShowErrors() const { return m_showErrors; }
    bool ShowWarnings() const { return m_showWarnings; }
    bool ShowLevel20() const { return m_showLevel20; }
    // The record filter (applies only while filtering is on).
    bool OrderFilterRecord(const QSqlRecord& record) const;
    bool OrderFilterRecord(TIssueLevel level) const;
    // The WHERE condition of TORDER's view (empty without filter).
    QString OrderFilterClause() const;

    // Deletes a row by its key; a deleted current document moves the cursor on
    // to the row that followed it. False when no row has that key.
    bool DeleteRow(const QString& table, qint64 key);

    // TORDER as the document list shows it (filter and sort applied), with a
    // current row. Every move of the cursor reselects the detail data sources;
    // a long walk either disables them first (DisableControls ...
    // LinkDataSources, as the read does) or reads through OrderViewKeys(),
    // ReadRow and DetailRows, which leave the cursor alone.
    QVector<qint64> OrderViewKeys() const;
    int VisibleOrderCount() const { return OrderViewKeys().size(); }
    bool First();
    bool Next();
    bool Eof() const;
    bool LocateOrder(qint64 key);
    // The current TORDER row: after an append the new row, else the one the
    // cursor stands on; -1 when there is none.
    qint64 CurrentOrderKey() const { return m_currentKey; }
    QSqlRecord CurrentOrder() const;
    QString CurrentOID() const;
    bool UpdateCurrentOrder(const QVariantMap& values);
    QVector<TStoreRow> CurrentProducts() const { return DetailRows(QStringLiteral("TPRODUCT"), CurrentOID()); }
    QVector<TStoreRow> CurrentAddresses() const { return DetailRows(QStringLiteral("TADRESS"), CurrentOID()); }

    // The data sources the grids attach to (null until the table exists):
    // TPRODUCT and TADRESS with the current document's rows. TPAYMENT's source
    // stays empty. The document list itself is the windows' model, which takes
    // the list again when the store says that it changed.
    QSqlTableModel* ProductSource() const { return m_productSource.get(); }
    QSqlTableModel* AddressSource() const { return m_addressSource.get(); }
    QSqlQueryModel* PaymentSource() const { return m_paymentSource.get(); }
    // A new model over a detail table with the current document's rows
    // (TPRODUCT/TADRESS, a TOrderTableModel holding all of them). Null when the
    // table does not exist, and for TORDER. The caller owns it; it must not
    // outlive the store.
    std::unique_ptr<QAbstractTableModel> CreateModel(const QString& table, QObject* parent = nullptr);

    // Who is told that the document list changed: after the tables were prepared
    // or the controls were switched on again, and after a new filter or sort
    // order, never while the controls are off, and only while TORDER exists.
    // A listener must be removed before the store goes.
    int AddOrderListListener(std::function<void()> listChanged);
    void RemoveOrderListListener(int id);

private:
    QString OrderByClause() const;
    QStringList QuotedSortColumns() const;

    void EnsureView() const;
    void CreateSources();
    // Tells the listeners that the document list changed (see AddOrderListListener).
    void NotifyOrderListChanged();
    void SelectDetailSources();

    bool m_filtered = false;
    bool m_showErrors = true;
    bool m_showWarnings = true;
    bool m_showLevel20 = true;
    QStringList m_sortFields;
    bool m_controlsDisabled = false;

    mutable QVector<qint64> m_viewKeys;
    mutable int m_viewIndex = -1;

    QVector<std::pair<int, std::function<void()>>> m_orderListListeners;
    int m_nextListenerId = 1;
    std::unique_ptr<TOrderTableModel> m_productSource, m_addressSource;
    std::unique_ptr<QSqlQueryModel> m_paymentSource;
};
