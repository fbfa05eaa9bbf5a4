#pragma once
#include <QAbstractTableModel>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

// The program's memory table: typed fields, rows held in memory, a cursor,
// edit/post/cancel, a change mark in Tag, a record filter and hooks after post
// and delete. Stored in the XML settings files by the functions of MemTableXML.h
// and shown in grids through TMemTableModel.

enum class TFieldType {
    String,   // text, Size = maximum length (0: unlimited)
    SmallInt, // 16-bit integer
    Integer,  // 32-bit integer
    LargeInt, // 64-bit integer
    Float,    // double
    Amount,   // fixed point: a 64-bit integer scaled by 10^Size (Size = decimals)
    Boolean,
    Date,     // date only
    DateTime
};

// Only data fields are stored; calculated and lookup fields are filled by
// their Calc function (or by the owner) and never written to a file.
enum class TFieldKind { Data, Calculated, Lookup };

enum class TDataSetState { Inactive, Browse, Edit, Insert };

class TMemTable;
class TMemRecord;

struct TFieldDef {
    QString Name;
    TFieldType DataType = TFieldType::String;
    int Size = 0;
    TFieldKind Kind = TFieldKind::Data;
    QString DisplayLabel; // column caption in grids; the name when empty
    bool Visible = true;  // shown as a grid column
    bool ReadOnly = false;
    // Value of a calculated or lookup field, computed from the record on every read.
    std::function<QVariant(const TMemRecord&)> Calc;

    bool IsDataField() const { return Kind == TFieldKind::Data; }
    QString Caption() const { return DisplayLabel.isEmpty() ? Name : DisplayLabel; }
};

// Text rules and conversions of a field type; a null value is an invalid QVariant.
namespace MemField {
// The field's value as text: dates "dd.MM.yyyy", date-times "dd.MM.yyyy hh:mm:ss"
// (the time left out at midnight), numbers with a decimal comma and no thousands
// separator, Booleans "True"/"False", null as empty text.
QString ValueToText(const TFieldDef& def, const QVariant& value);
// Reads text by the field's rules; empty text gives null. False when the text
// is no value of the field's type (out stays untouched).
bool TextToValue(const TFieldDef& def, const QString& text, QVariant& out);
// Brings any value into the field's storage type (text goes through TextToValue);
// doubles become amounts rounded half away from zero.
bool ConvertValue(const TFieldDef& def, const QVariant& in, QVariant& out);
}

// A read-only view of one row (a stored row or the edit buffer); valid only
// until the table changes.
class TMemRecord
{
public:
    TMemRecord() = default;
    TMemRecord(const TMemTable* table, const QList<QVariant>* values) : m_table(table), m_values(values) {}

    bool IsValid() const { return m_table && m_values; }
    QVariant Value(int field) const;
    QVariant Value(const QString& fieldName) const;
    bool IsNull(const QString& fieldName) const { return !Value(fieldName).isValid(); }
    QString AsString(const QString& fieldName) const;
    qint64 AsLargeInt(const QString& fieldName) const;
    int AsInteger(const QString& fieldName) const { return int(AsLargeInt(fieldName)); }
    double AsFloat(const QString& fieldName) const;
    bool AsBoolean(const QString& fieldName) const;
    QDate AsDate(const QString& fieldName) const;
    QDateTime AsDateTime(const QString& fieldName) const;

private:
    const TMemTable* m_table = nullptr;
    const QList<QVariant>* m_values = nullptr;
};

// Handle to one field of the current record (as returned by FieldByName).
// Setters put the table into edit mode when it browses; they return false when
// the value is rejected or there is no record, and leave the field unchanged.
class TField
{
public:
    TField() = default;
    TField(TMemTable* table, int index) : m_table(table), m_index(index) {}

    bool IsValid() const;
    int Index() const { return m_index; }
    const TFieldDef& Def() const;
    QString FieldName() const { return Def().Name; }
    TFieldType DataType() const { return Def().DataType; }
    bool IsDataField() const { return Def().IsDataField(); }

    QVariant Value() const;
    bool IsNull() const { return !Value().isValid(); }
    QString AsString() const;
    int AsInteger() const { return int(AsLargeInt()); }
    qint64 AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDate AsDate() const;
    QDateTime AsDateTime() const;
    // Fixed-point value in the field's own decimals (amount fields; other fields
    // DefaultPrecision) or in the given ones, rounded half away from zero.
    qint64 AsAmount() const;
    qint64 AsAmount(int decimals) const;

    bool SetValue(const QVariant& value);
    bool SetAsString(const QString& text);
    bool SetAsInteger(qint64 value) { return SetValue(QVariant(value)); }
    bool SetAsFloat(double value) { return SetValue(QVariant(value)); }
    bool SetAsBoolean(bool value) { return SetValue(QVariant(value)); }
    bool SetAsDate(const QDate& value) { return SetValue(value.isValid() ? QVariant(value) : QVariant()); }
    bool SetAsDateTime(const QDateTime& value) { return SetValue(value.isValid() ? QVariant(value) : QVariant()); }
    // Sets the scaled integer of an amount field.
    bool SetAsAmount(qint64 scaled);
    void Clear() { SetValue(QVariant()); }

private:
    TMemTable* m_table = nullptr;
    int m_index = -1;
};

class TMemTable : public QObject
{
    Q_OBJECT
public:
    using THook = std::function<void(TMemTable&)>;
    using TFilter = std::function<bool(const TMemRecord&)>;

    explicit TMemTable(const QString& name = QString(), QObject* parent = nullptr);
    ~TMemTable() override;

    // The component name: names the table's element in the XML files.
    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }

    // Change mark: 1 changed since the last write, 0 unchanged, -1 loading.
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

    // Field definitions. Adding a field to a table with rows gives them a null value.
    TFieldDef& AddField(const QString& name, TFieldType type, int size = 0, TFieldKind kind = TFieldKind::Data);
    TFieldDef& AddField(const TFieldDef& def);
    int FieldCount() const { return int(m_fields.size()); }
    const TFieldDef& FieldDef(int index) const { return m_fields[size_t(index)]; }
    TFieldDef& FieldDef(int index) { return m_fields[size_t(index)]; }
    // Index of the field (names compare without regard to letter case), -1 when none.
    int FindField(const QString& name) const;
    TField Field(int index) { return TField(this, index); }
    // An invalid handle when the table has no such field.
    TField FieldByName(const QString& name) { return TField(this, FindField(name)); }

    // Open keeps the rows the table holds; Close ends an edit (cancelled) and
    // hides the rows until the next Open.
    void Open();
    void Close();
    bool Active() const { return m_state != TDataSetState::Inactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    // Empties and opens the table.
    void CreateTable();
    // Removes every row without running the delete hook.
    void EmptyTable();
    TDataSetState State() const { return m_state; }

    // Cursor over the rows that pass the filter.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const { return RecordCount() == 0; }
    int RecordCount() const;
    // Position of the current record from 1; 0 when there is none.
    int RecNo() const;
    void SetRecNo(int recNo);

    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Posts a pending edit or insert.
    void CheckBrowseMode();

    // Finds the first row whose fields ("A;B") equal the values and makes it current.
    bool Locate(const QString& fieldNames, const QVariantList& values, bool caseInsensitive = false);

    void SetOnFilterRecord(TFilter filter);
    void SetFiltered(bool filtered);
    bool Filtered() const { return m_filtered; }

    // Views and values of rows without moving the cursor; position counts from 0
    // over the rows that pass the filter.
    TMemRecord CurrentRecord() const;
    TMemRecord RecordAt(int position) const;
    QVariant Value(int field) const;
    QVariant Value(const QString& fieldName) const { return Value(FindField(fieldName)); }
    bool SetValue(int field, const QVariant& value);
    bool SetValue(const QString& fieldName, const QVariant& value) { return SetValue(FindField(fieldName), value); }

    // Puts the rows at positions lo..lo+order.size()-1 into the order given by
    // their old positions (order[k] is the old position of the row that goes to
    // lo+k); each moved row counts as posted (the post hook runs for it).
    void ReorderRows(int lo, const std::vector<int>& order);

    // Grids follow the table through Changed; between DisableControls and
    // EnableControls they are not told, and EnableControls tells them once.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    THook OnAfterPost;
    THook OnAfterDelete;
    // A new record's buffer was made (Append): the hook may give it its first values.
    THook OnNewRecord;
    // Asked before a new record is made; false refuses it silently.
    std::function<bool(TMemTable&)> OnBeforeInsert;
    // Around a move of the cursor to another record (First, Last, Next, Prior,
    // MoveBy, SetRecNo); a move that stays on the current record runs neither.
    // When the hook before the move returns false, the cursor stays where it
    // is and the hook after it does not run.
    std::function<bool(TMemTable&)> OnBeforeScroll;
    THook OnAfterScroll;

signals:
    // Rows, fields, filter or state changed.
    void Changed();

private:
    friend class TField;
    int StorageIndex(int position) const;
    void RebuildView();
    bool Accepts(const QList<QVariant>& row) const;
    QList<QVariant> EmptyRow() const;
    void NotifyChanged();
    void ClampCursor();
    // Runs the before-scroll hook when the cursor is about to leave its record for
    // target; true when it did (the after-scroll hook then follows).
    // False when the hook refused the move; scrolls says whether the hooks run.
    bool BeginScroll(int target, bool& scrolls);
    void EndScroll(bool scrolled);

    std::vector<TFieldDef> m_fields;
    std::vector<QList<QVariant>> m_rows;
    std::vector<int> m_view; // storage indices of the rows that pass the filter (filtered only)
    QList<QVariant> m_buffer; // the record in edit or insert
    TDataSetState m_state = TDataSetState::Inactive;
    int m_pos = 0;
    bool m_eof = true;
    bool m_bof = true;
    int m_tag = 0;
    bool m_filtered = false;
    TFilter m_filter;
    int m_disableCount = 0;
};

// Grid model over a memory table: one column per visible field, one row per
// record that passes the filter. Edits go through Edit/SetValue/Post, so the
// table's post hook sets its change mark; changes made elsewhere reset the model.
class TMemTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TMemTableModel(TMemTable* table, QObject* parent = nullptr);

    TMemTable* Table() const { return m_table; }
    // Field index shown in a column, -1 when none.
    int FieldOfColumn(int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The translation context of the column captions a grid shows straight from
    // this model; empty: the captions as the fields give them.
    QByteArray CaptionContext;

private:
    void TableChanged();
    void RebuildColumns();

    QPointer<TMemTable> m_table;
    std::vector<int> m_columns;
    bool m_ownEdit = false;
};
