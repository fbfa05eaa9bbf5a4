#pragma once
#include <QSqlError>
#include <QAbstractTableModel>
#include <QHash>
#include <QDate>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>
#include <functional>

class QSqlQuery;

// ---------------------------------------------------------------------------
// Statements with bound values
// ---------------------------------------------------------------------------

// The text of a database error: the database's own message, with the driver's added.
QString DbError(const QSqlError& e);

// Turns the named placeholders (":NAME") of a statement into positional ones
// and returns the names in order. Text inside quotes ('..', "..", [..]) is left
// alone, so a colon in a literal is never taken for a placeholder.
QString ConvertNamedParams(const QString& sql, QStringList& names);

// Prepares the statement on the query, binds every placeholder from params
// (names compared without regard to letter case) and executes it. A placeholder
// without a value is an error; nothing is ever pasted into the statement text.
bool ExecBound(QSqlQuery& query, const QString& sql, const QVariantMap& params, QString* error);

// An empty text that the SQL layer binds as '' and not as NULL.
QVariant SqlText(const QString& text);

// ---------------------------------------------------------------------------
// Lookup table: a small key/name list for lookup columns and choice lists
// ---------------------------------------------------------------------------

class TLookupTable
{
public:
    explicit TLookupTable(const QString& name = QString()) : Name(name) {}
    QString Name;

    void Clear() { m_rows.clear(); }
    void Add(int id, const QString& name) { m_rows.append({id, name}); }
    int Count() const { return m_rows.size(); }
    int IdAt(int row) const { return m_rows.at(row).first; }
    QString NameAt(int row) const { return m_rows.at(row).second; }
    // The name of the row with that key; empty text when none has it.
    QString NameOf(const QVariant& id) const;
    // The key of the row with that name, invalid when none has it.
    QVariant IdOf(const QString& name) const;

private:
    QVector<QPair<int, QString>> m_rows;
};

// Model over a lookup table for choice lists: column 0 the name, column 1 the key.
class TLookupModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TLookupModel(const TLookupTable* table, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const TLookupTable* m_table;
};

// ---------------------------------------------------------------------------
// Fields
// ---------------------------------------------------------------------------

enum class TCachedFieldType { String, Integer, AutoInc, Float, Boolean, Date };

struct TCachedFieldDef
{
    QString ComponentName;   // e.g. "QUPosPID"
    QString FieldName;       // column name
    TCachedFieldType Type = TCachedFieldType::String;
    int Size = 0;            // characters of a string field (0: not given)
    QString DisplayFormat;   // "0.00", "0.0%" for float fields
    QString EditFormat;
    bool Visible = true;
    // Lookup fields: the display text of KeyField's value in LookupTable.
    bool Lookup = false;
    QString KeyField;
    const TLookupTable* LookupTable = nullptr;

    bool IsData() const { return !Lookup; }
};

// Formats a number by a display format of the kind "0", "0.00" or "0.0%":
// the decimals after the point (half away from zero), a German decimal comma,
// literal text around the digits kept as it stands.
QString FormatFloatPattern(double value, const QString& pattern);

class TCachedTable;

// Access to one field of one row of a cached table.
class TCachedField
{
public:
    TCachedField() = default;
    TCachedField(TCachedTable* table, int field, int row) : m_table(table), m_field(field), m_row(row) {}

    bool IsValid() const { return m_table && m_field >= 0; }
    const TCachedFieldDef& Def() const;
    QString FieldName() const { return Def().FieldName; }

    QVariant Value() const;
    bool IsNull() const;
    QString AsString() const;
    qint64 AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDate AsDate() const;
    // The text a grid shows: display formats, lookups, dates as dd.MM.yyyy.
    QString DisplayText() const;

    // Setting a value of the current row puts a browsing table into edit state.
    void SetValue(const QVariant& value);
    void Clear() { SetValue(QVariant()); }

private:
    TCachedTable* m_table = nullptr;
    int m_field = -1;
    int m_row = -1;  // storage row; -1: the current row
};

// ---------------------------------------------------------------------------
// The cached table
// ---------------------------------------------------------------------------

// Where a cached table reads and writes: a database connection that is opened
// on demand. WriteDatabase also makes sure a transaction is running.
class ICachedTableConnection
{
public:
    virtual ~ICachedTableConnection() = default;
    virtual QSqlDatabase ReadDatabase(QString* error) = 0;
    virtual QSqlDatabase WriteDatabase(QString* error) = 0;
};

// The rows of one select statement held in memory. Rows are edited, inserted
// and deleted in memory; ApplyUpdates writes the changes through the insert,
// update and delete statements (with named placeholders bound from the row's
// fields), all of them or none.
class TCachedTable : public QObject
{
    Q_OBJECT
public:
    enum class TState { Inactive, Browse, Edit, Insert };

    explicit TCachedTable(const QString& name, QObject* parent = nullptr);
    ~TCachedTable() override;

    QString Name() const { return objectName(); }

    void SetConnection(ICachedTableConnection* connection) { m_connection = connection; }
    ICachedTableConnection* Connection() const { return m_connection; }

    // Select statement (lines) and the values of its placeholders.
    QStringList SQL;
    QVariantMap Params;
    QStringList InsertSQL;
    QStringList UpdateSQL;
    QStringList DeleteSQL;
    // The key column; after an insert it receives the new row's key.
    QString KeyField;

    // Events, in the order of the dataset events they stand for.
    std::function<void(TCachedTable&)> OnNewRecord;
    std::function<bool(TCachedTable&)> BeforePost;   // false keeps the row in editing
    std::function<void(TCachedTable&)> AfterInsert;
    std::function<void(TCachedTable&)> AfterPost;
    std::function<void(TCachedTable&)> AfterDelete;
    // Filter: whether row (an index of Row*) is shown while Filtered() is on.
    std::function<bool(const TCachedTable&, int row)> OnFilterRecord;

    // Fields. Without persistent fields, Open takes them from the select.
    void AddField(const TCachedFieldDef& def);
    void AddLookupField(const QString& componentName, const QString& fieldName, const QString& keyField,
                        const TLookupTable* table);
    void ClearFields();
    int FieldCount() const { return m_fields.size(); }
    const TCachedFieldDef& FieldDef(int index) const { return m_fields.at(index); }
    int FieldIndex(const QString& name) const;
    bool HasPersistentFields() const { return m_persistent; }

    // Opening and closing; Close drops the rows with any unapplied changes.
    bool Open();
    void Close();
    bool Active() const { return m_state != TState::Inactive; }
    TState State() const { return m_state; }
    // Writes nothing: applies the pending changes first when there are any.
    bool Refresh();

    // Navigation over the visible (filtered) rows.
    int RecordCount() const { return m_visible.size(); }
    int RecNo() const { return m_current; }  // 0-based among the visible rows, -1 when empty
    bool IsEmpty() const { return m_visible.isEmpty(); }
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return m_eof; }
    bool SetRecNo(int visibleRow);
    bool Locate(const QString& field, const QVariant& value);

    // Fields of the current row, of a visible row, or of a row by its storage index.
    TCachedField FieldByName(const QString& name);
    TCachedField FieldAt(int visibleRow, const QString& name);
    QVariant RowValue(int storageRow, const QString& name) const;
    int StorageRow(int visibleRow) const { return m_visible.value(visibleRow, -1); }
    // Every row held, shown or not (a row in editing included).
    int StorageCount() const { return m_rows.size(); }

    // Editing.
    bool Append();
    bool Insert();
    bool Edit();
    bool Post();
    void Cancel();
    bool Delete();

    // Changes that ApplyUpdates would write (a row in editing counts).
    bool HasPendingChanges() const;
    // Posts a row in editing, then writes every change in one go: either all
    // statements succeed or none takes effect and the changes stay pending.
    bool ApplyUpdates();
    // The two halves of ApplyUpdates, for a caller that writes several tables
    // in one transaction of its own: WriteUpdates runs the statements on db and
    // leaves the changes pending; AcceptUpdates, called once the transaction is
    // committed, takes them as written (new keys included). When the
    // transaction is rolled back instead, the changes simply stay pending.
    bool WriteUpdates(QSqlDatabase db);
    void AcceptUpdates();

    // Filter switch; switching re-evaluates the rows.
    void SetFiltered(bool on);
    bool Filtered() const { return m_filtered; }
    void RefilterRows();

    QString LastError() const { return m_lastError; }

signals:
    // Rows added, removed or re-read, the filter changed, opened or closed.
    void TableReset();
    // Values of the row (visible index) changed.
    void RowChanged(int visibleRow);

private:
    friend class TCachedField;
    enum class TRowState { Unchanged, Modified, Inserted };
    struct TRow {
        QVector<QVariant> Values;
        TRowState State = TRowState::Unchanged;
    };

    QVariant ToFieldValue(int field, const QVariant& raw) const;
    QVariantMap RowParams(const TRow& row) const;
    QVariant FieldValue(int field, int storageRow) const;
    void SetFieldValue(int field, int storageRow, const QVariant& value);
    int CurrentStorageRow() const;
    bool Accepts(int storageRow) const;
    void RebuildVisible(int keepStorageRow);
    bool CheckBrowse();
    bool StartNewRow(int position);
    bool Fail(const QString& error);
    // What a write of the changes finds: nothing to write (closed or unchanged),
    // a pending edit that could not be posted, or rows to write.
    enum class TWriteNeed { Nothing, PostFailed, Rows };
    TWriteNeed WriteNeed();
    // The connection's database for reading or writing; false (the reason in
    // LastError) when there is none.
    bool ConnectionDatabase(bool write, QSqlDatabase& db);

    QString m_lastError;
    ICachedTableConnection* m_connection = nullptr;
    QVector<TCachedFieldDef> m_fields;
    bool m_persistent = false;
    QVector<TRow> m_rows;
    QVector<TRow> m_deleted;
    QVector<int> m_visible;
    int m_current = -1;
    bool m_eof = true;
    TState m_state = TState::Inactive;
    TRow m_backup;         // the row before Edit
    int m_editRow = -1;    // storage row being edited or inserted
    bool m_filtered = false;
    // Keys of rows inserted by WriteUpdates (storage row, new key) until AcceptUpdates.
    QVector<QPair<int, QVariant>> m_writtenKeys;
};

// Model adapter for grids: one row per visible row of the table, one column per
// visible field. Edits go through the table (edit, set value, post).
class TCachedTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TCachedTableModel(TCachedTable* table, QObject* parent = nullptr);
    TCachedTable* Table() const { return m_table; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The field index shown in a column.
    int FieldOfColumn(int column) const;
    // The column of a field, -1 when it is not shown.
    int ColumnOfField(const QString& field) const;
    // Shows these fields (lookup fields included) in this order; empty shows
    // every visible field in field order.
    void SetColumns(const QStringList& fields);
    // Column titles other than the field names.
    void SetTitle(int column, const QString& title);
    // Fields whose values are the program's own words ("egal", "Drittl.", the
    // names of a lookup table of the program): shown in the interface's language,
    // stored and edited as they are.
    void SetTranslatedFields(const QStringList& fields);

private:
    void Rebuild();
    TCachedTable* m_table;
    QVector<int> m_columns;
    QStringList m_columnFields;
    QHash<int, QString> m_titles;
    QStringList m_translatedFields;
};
