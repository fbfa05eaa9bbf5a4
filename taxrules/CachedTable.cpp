/*
 * Keeps a SQL query's rows in memory and lets callers browse, edit, insert and delete them through
 * a cursor, then writes the changes back under one savepoint. Open runs the SQL with its named
 * parameters turned into positional ones, derives field definitions from the result when none were
 * added, and converts each value to its field type. Edits live in per-row states plus a list of
 * deleted rows until ApplyUpdates runs DeleteSQL, UpdateSQL and InsertSQL. A filtered list of
 * visible rows maps cursor positions to storage rows, and TCachedField reads or writes one field
 * of a row through the table. TCachedTableModel shows the visible rows to Qt views and resets
 * itself on TableReset.
 */
#include "taxrules/CachedTable.h"

#include "base/CommonFunc.h"

#include "base/DayNumbers.h"
#include "base/Formats.h"
#include "settings/GloLanguage.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

// ---------------------------------------------------------------------------
// Statements with bound values
// ---------------------------------------------------------------------------

namespace {
bool IsNameStart(QChar c)
{
    return c.isLetter() || c == '_';
}

bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == '_';
}

}  // namespace

// Uses the database's own text first and falls back to the general text; the driver text is added
// in parentheses only when it is not already part of it.
QString DbError(const QSqlError& e)
{
    QString text = e.databaseText();
    if (text.isEmpty())
        text = e.text();
    if (!e.driverText().isEmpty() && !text.contains(e.driverText()))
        text += QStringLiteral(" (") + e.driverText() + ')';
    return text.trimmed();
}

// Replaces each :name outside quotes and brackets with ? and records the names in order, so a name
// used twice is bound twice; "a = :x AND b = ':y' AND c = :x" gives "a = ? AND b = ':y' AND c = ?"
// with the names x, x.
QString ConvertNamedParams(const QString& sql, QStringList& names)
{
    names.clear();
    QString out;
    out.reserve(sql.size());
    QChar quote;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // Inside a quoted text or a bracketed identifier every character is copied until the
        // closing one; a doubled quote closes and reopens the quote, which gives the same output.
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        if (c == '[') {
            quote = QChar(']');
            out += c;
            continue;
        }
        // A colon right after a name character or another colon is not a placeholder, so x::int
        // and 12:30 pass through unchanged.
        const bool placeholder = c == ':' && i + 1 < sql.size() && IsNameStart(sql.at(i + 1))
            && (i == 0 || (!IsNameChar(sql.at(i - 1)) && sql.at(i - 1) != ':'));
        if (!placeholder) {
            out += c;
            continue;
        }
        int j = i + 1;
        while (j < sql.size() && IsNameChar(sql.at(j)))
            ++j;
        names << sql.mid(i + 1, j - i - 1);
        out += '?';
        // i moves to the last character of the name, and the loop's ++i continues after it.
        i = j - 1;
    }
    return out;
}

bool ExecBound(QSqlQuery& query, const QString& sql, const QVariantMap& params, QString* error)
{
    QStringList names;
    const QString converted = ConvertNamedParams(sql, names);
    if (!query.prepare(converted)) {
        if (error)
            *error = DbError(query.lastError());
        return false;
    }
    for (const QString& name : names) {
        // An exact key match wins; otherwise the first key, in map order, that matches ignoring
        // case is used.
        auto it = params.constFind(name);
        if (it == params.constEnd()) {
            for (auto p = params.constBegin(); p != params.constEnd(); ++p) {
                if (p.key().compare(name, Qt::CaseInsensitive) == 0) {
                    it = p;
                    break;
                }
            }
        }
        if (it == params.constEnd()) {
            if (error)
                *error = QStringLiteral("Parameter \"%1\" nicht gefunden").arg(name);
            return false;
        }
        // Values are bound positionally in the order the names appeared in the statement.
        query.addBindValue(it.value());
    }
    if (!query.exec()) {
        if (error)
            *error = DbError(query.lastError());
        return false;
    }
    return true;
}

QVariant SqlText(const QString& text)
{
    // A null QString is bound as an empty text, so string columns receive '' and not NULL.
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// ---------------------------------------------------------------------------
// Lookup table
// ---------------------------------------------------------------------------

QString TLookupTable::NameOf(const QVariant& id) const
{
    // A null or non-numeric id gives an empty name; the rows are searched in order and the first
    // matching key wins.
    if (!id.isValid() || id.isNull())
        return QString();
    bool ok = false;
    const int key = id.toInt(&ok);
    if (!ok)
        return QString();
    for (const auto& r : m_rows)
        if (r.first == key)
            return r.second;
    return QString();
}

QVariant TLookupTable::IdOf(const QString& name) const
{
    // Names compare case-sensitively; an unknown name gives an invalid QVariant.
    for (const auto& r : m_rows)
        if (r.second == name)
            return r.first;
    return QVariant();
}

TLookupModel::TLookupModel(const TLookupTable* table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table)
{
}

int TLookupModel::rowCount(const QModelIndex& parent) const
{
    // The model is flat: any valid parent has no rows, and so does a model without a table.
    return parent.isValid() || !m_table ? 0 : m_table->Count();
}

int TLookupModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant TLookupModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_table || index.row() >= m_table->Count())
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    // Column 0 is the name and column 1 the id.
    if (index.column() == 0)
        return m_table->NameAt(index.row());
    return m_table->IdAt(index.row());
}

QVariant TLookupModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();
    return section == 0 ? QStringLiteral("Name") : QStringLiteral("ID");
}

// ---------------------------------------------------------------------------
// Fields
// ---------------------------------------------------------------------------

QString FormatFloatPattern(double value, const QString& pattern)
{
    // The numeric part is the first run of '0', '#' and '.' characters, and its decimals are the
    // digit marks after the point; for "0.00 EUR" the run is "0.00" with 2 decimals, and " EUR" is
    // appended after FormatFloatDE's text.
    int start = -1;
    for (int i = 0; i < pattern.size(); ++i) {
        if (pattern.at(i) == '0' || pattern.at(i) == '#') {
            start = i;
            break;
        }
    }
    // A pattern without any digit marks falls back to two decimals, and the pattern text is
    // dropped.
    if (start < 0)
        return FormatFloatDE(value, 2, false);
    int end = start;
    int decimals = 0;
    bool afterPoint = false;
    while (end < pattern.size()) {
        const QChar c = pattern.at(end);
        if (c == '.') {
            afterPoint = true;
        } else if (c == '0' || c == '#') {
            if (afterPoint)
                ++decimals;
        } else {
            break;
        }
        ++end;
    }
    const QString number = FormatFloatDE(value, decimals, false);
    return pattern.left(start) + number + pattern.mid(end);
}

const TCachedFieldDef& TCachedField::Def() const
{
    return m_table->m_fields.at(m_field);
}

QVariant TCachedField::Value() const
{
    if (!IsValid())
        return QVariant();
    // m_row -1 means the table's current row, looked up on every call, so the field follows the
    // cursor.
    const int row = m_row >= 0 ? m_row : m_table->CurrentStorageRow();
    return m_table->FieldValue(m_field, row);
}

bool TCachedField::IsNull() const
{
    const QVariant v = Value();
    return !v.isValid() || v.isNull();
}

QString TCachedField::AsString() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return QString();
    switch (Def().Type) {
    case TCachedFieldType::Boolean:
        // Booleans give True or False, dates dd.MM.yyyy, and floats up to 15 significant digits
        // with a decimal comma, so 2.5 gives "2,5".
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TCachedFieldType::Date:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case TCachedFieldType::Float:
        return QString::number(v.toDouble(), 'g', 15).replace('.', ',');
    default:
        return v.toString();
    }
}

qint64 TCachedField::AsInteger() const
{
    const QVariant v = Value();
    // Float values are rounded to the nearest integer, halves away from zero, rather than
    // truncated.
    if (Def().Type == TCachedFieldType::Float)
        return static_cast<qint64>(std::llround(v.toDouble()));
    return v.toLongLong();
}

double TCachedField::AsFloat() const
{
    return Value().toDouble();
}

bool TCachedField::AsBoolean() const
{
    return Value().toBool();
}

QDate TCachedField::AsDate() const
{
    return Value().toDate();
}

QString TCachedField::DisplayText() const
{
    if (!IsValid())
        return QString();
    const TCachedFieldDef& def = Def();
    const QVariant v = Value();
    // A lookup's value is already the name, or invalid when the key has no name; toString turns
    // the invalid value into an empty text.
    if (def.Lookup)
        return v.toString();
    if (!v.isValid() || v.isNull())
        return QString();
    // A display format applies to floats only; other types use AsString.
    if (def.Type == TCachedFieldType::Float && !def.DisplayFormat.isEmpty())
        return FormatFloatPattern(v.toDouble(), def.DisplayFormat);
    return AsString();
}

void TCachedField::SetValue(const QVariant& value)
{
    if (!IsValid())
        return;
    const TCachedFieldDef& def = Def();
    if (def.Lookup) {
        // Setting a lookup field sets its key field to the key of the name given.
        const int key = m_table->FieldIndex(def.KeyField);
        if (key < 0 || !def.LookupTable)
            return;
        QVariant id = def.LookupTable->IdOf(value.toString());
        // A value that is not a name but is a known key is used as the key itself; with a row (7,
        // "X"), setting 7 stores key 7.
        if (!id.isValid() && !def.LookupTable->NameOf(value).isEmpty())
            id = value.toInt();
        if (!id.isValid())
            return;  // neither a name nor a key of the list: the key stays
        // The write goes through the key field of the same row, so the key field's own conversion
        // and edit rules apply.
        TCachedField(m_table, key, m_row).SetValue(id);
        return;
    }
    m_table->SetFieldValue(m_field, m_row, value);
}

// ---------------------------------------------------------------------------
// The cached table
// ---------------------------------------------------------------------------

TCachedTable::TCachedTable(const QString& name, QObject* parent)
    : QObject(parent)
{
    // The object name is the table name used in error messages and derived component names.
    setObjectName(name);
}

TCachedTable::~TCachedTable() = default;

bool TCachedTable::Fail(const QString& error)
{
    m_lastError = error;
    return false;
}

void TCachedTable::AddField(const TCachedFieldDef& def)
{
    m_fields.append(def);
    // Adding any field makes the field list persistent, so Open keeps it instead of deriving
    // fields from the result.
    m_persistent = true;
}

void TCachedTable::AddLookupField(const QString& componentName, const QString& fieldName, const QString& keyField,
                                  const TLookupTable* table)
{
    TCachedFieldDef def;
    def.ComponentName = componentName;
    def.FieldName = fieldName;
    def.Lookup = true;
    def.KeyField = keyField;
    def.LookupTable = table;
    AddField(def);
}

void TCachedTable::ClearFields()
{
    m_fields.clear();
    // After clearing, the next Open derives the fields from its result again.
    m_persistent = false;
}

int TCachedTable::FieldIndex(const QString& name) const
{
    // Names match ignoring case, and the first match wins; an unknown name gives -1.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TCachedTable::ToFieldValue(int field, const QVariant& raw) const
{
    // Converts a raw value from the database or from a caller into the field's stored type; null
    // stays an invalid QVariant.
    if (!raw.isValid() || raw.isNull())
        return QVariant();
    const TCachedFieldDef& def = m_fields.at(field);
    const bool isText = raw.typeId() == QMetaType::QString;
    // Blank text becomes null for every type but String, so "" in a number column reads as null
    // and not 0.
    if (isText && def.Type != TCachedFieldType::String && raw.toString().trimmed().isEmpty())
        return QVariant();
    switch (def.Type) {
    case TCachedFieldType::String:
        return raw.toString();
    case TCachedFieldType::Integer:
    case TCachedFieldType::AutoInc:
        // A double stored in an integer field is rounded, not truncated, so 2.5 becomes 3.
        if (raw.typeId() == QMetaType::Double)
            return static_cast<qint64>(std::llround(raw.toDouble()));
        return raw.toLongLong();
    case TCachedFieldType::Float:
        // Text floats accept a decimal comma, so " 3,25 " gives 3.25; text that does not parse
        // gives 0.
        if (isText)
            return raw.toString().trimmed().replace(',', '.').toDouble();
        return raw.toDouble();
    case TCachedFieldType::Boolean:
        if (isText) {
            const QString t = raw.toString().trimmed();
            // "true" in any letter case, or any nonzero integer text, is true; "yes" is false.
            return t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || t.toLongLong() != 0;
        }
        return raw.toLongLong() != 0 || raw.toBool();
    case TCachedFieldType::Date: {
        QDate d;
        // Text in dd.MM.yyyy form is tried first, then StoredDateToDate; a value neither way reads
        // as a date becomes null.
        if (isText)
            d = QDate::fromString(raw.toString().trimmed(), QStringLiteral("dd.MM.yyyy"));
        if (!d.isValid())
            d = StoredDateToDate(raw);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    }
    return raw;
}

namespace {
// The value a statement binds for a field's value: texts never as NULL, dates
// as day numbers, flags as 0 and 1.
QVariant ToSqlValue(TCachedFieldType type, const QVariant& value)
{
    // A null value stays an invalid QVariant, which binds as NULL.
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (type) {
    case TCachedFieldType::String:
        return SqlText(value.toString());
    case TCachedFieldType::Integer:
    case TCachedFieldType::AutoInc:
        return value.toLongLong();
    case TCachedFieldType::Float:
        return value.toDouble();
    case TCachedFieldType::Boolean:
        return value.toBool() ? 1 : 0;
    case TCachedFieldType::Date:
        // Dates are written as Julian day numbers.
        return DateToJulianDay(value.toDate());
    }
    return value;
}
}  // namespace

QVariantMap TCachedTable::RowParams(const TRow& row) const
{
    QVariantMap params;
    // Only data fields are bound, each under its field name, so statements refer to them as
    // :FieldName; ExecBound's fallback also accepts the same name in other letter case.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).IsData())
            params.insert(m_fields.at(i).FieldName, ToSqlValue(m_fields.at(i).Type, row.Values.value(i)));
    return params;
}

bool TCachedTable::Open()
{
    // An open table is not queried again; Refresh closes it and opens it anew.
    if (Active())
        return true;
    m_lastError.clear();
    QSqlDatabase db;
    if (!ConnectionDatabase(false, db))
        return false;
    QString error;
    QVector<TRow> rows;
    {
        QSqlQuery q(db);
        // Forward-only, since the rows are read once into memory.
        q.setForwardOnly(true);
        // The SQL lines are joined with newlines and run with Params.
        if (!ExecBound(q, SQL.join('\n'), Params, &error))
            return Fail(error);
        const QSqlRecord rec = q.record();
        // Without fields that were added, the field list is derived from the result's columns.
        if (!m_persistent) {
            m_fields.clear();
            for (int i = 0; i < rec.count(); ++i) {
                TCachedFieldDef def;
                def.FieldName = rec.fieldName(i);
                def.ComponentName = Name() + def.FieldName;
                switch (rec.field(i).metaType().id()) {
                case QMetaType::Int:
                case QMetaType::LongLong:
                case QMetaType::UInt:
                case QMetaType::ULongLong:
                    // An integer column named like KeyField becomes AutoInc, which the model keeps
                    // read-only.
                    def.Type = def.FieldName.compare(KeyField, Qt::CaseInsensitive) == 0 ? TCachedFieldType::AutoInc
                                                                                         : TCachedFieldType::Integer;
                    break;
                case QMetaType::Double:
                    def.Type = TCachedFieldType::Float;
                    break;
                case QMetaType::Bool:
                    def.Type = TCachedFieldType::Boolean;
                    break;
                // Every other column type, dates included, is read as a string.
                default:
                    def.Type = TCachedFieldType::String;
                    break;
                }
                m_fields.append(def);
            }
        }
        // columnOf maps each data field to its result column by name, ignoring case; a data field
        // missing from the result fails Open and keeps the new rows out.
        QVector<int> columnOf(m_fields.size(), -1);
        for (int f = 0; f < m_fields.size(); ++f) {
            if (!m_fields.at(f).IsData())
                continue;
            for (int c = 0; c < rec.count(); ++c) {
                if (rec.fieldName(c).compare(m_fields.at(f).FieldName, Qt::CaseInsensitive) == 0) {
                    columnOf[f] = c;
                    break;
                }
            }
            if (columnOf[f] < 0)
                return Fail(QStringLiteral("Tabelle %1: Feld \"%2\" nicht gefunden").arg(Name(), m_fields.at(f).FieldName));
        }
        // Each value is converted to its field's type as it is read.
        while (q.next()) {
            TRow row;
            row.Values.resize(m_fields.size());
            for (int f = 0; f < m_fields.size(); ++f)
                if (columnOf[f] >= 0)
                    row.Values[f] = ToFieldValue(f, q.value(columnOf[f]));
            rows.append(row);
        }
        // An error that surfaces while the rows are being read also fails Open.
        if (q.lastError().isValid())
            return Fail(DbError(q.lastError()));
    }
    // m_rows are replaced only after a complete read, along with a reset of pending deletes and
    // edit state.
    m_rows = rows;
    m_deleted.clear();
    m_editRow = -1;
    m_state = TState::Browse;
    // The filter applies from the start, and the cursor begins on the first visible row.
    RebuildVisible(-1);
    m_current = m_visible.isEmpty() ? -1 : 0;
    m_eof = m_visible.isEmpty();
    emit TableReset();
    return true;
}

void TCachedTable::Close()
{
    if (!Active())
        return;
    m_rows.clear();
    m_deleted.clear();
    m_visible.clear();
    m_current = -1;
    m_eof = true;
    m_editRow = -1;
    m_state = TState::Inactive;
    // Fields derived by Open are dropped again on Close.
    if (!m_persistent)
        m_fields.clear();
    emit TableReset();
}

bool TCachedTable::Refresh()
{
    if (!Active())
        return Open();
    if (!CheckBrowse())
        return false;
    // Pending changes are written first; if writing fails, the table stays open with its rows and
    // changes.
    if (HasPendingChanges() && !ApplyUpdates())
        return false;
    const int keyField = FieldIndex(KeyField);
    QVariant key;
    // The current key is remembered so the cursor can return to the same record after reloading.
    if (keyField >= 0 && CurrentStorageRow() >= 0)
        key = FieldValue(keyField, CurrentStorageRow());
    Close();
    if (!Open())
        return false;
    // When the record is gone, Locate fails and the cursor stays on the first visible row.
    if (key.isValid())
        Locate(KeyField, key);
    return true;
}

int TCachedTable::CurrentStorageRow() const
{
    // A cursor outside the visible list, -1 included, gives -1.
    return m_visible.value(m_current, -1);
}

QVariant TCachedTable::FieldValue(int field, int storageRow) const
{
    if (storageRow < 0 || storageRow >= m_rows.size() || field < 0 || field >= m_fields.size())
        return QVariant();
    const TCachedFieldDef& def = m_fields.at(field);
    if (def.Lookup) {
        // A lookup field shows the name of its key field's value.
        const int key = FieldIndex(def.KeyField);
        if (key < 0 || !def.LookupTable)
            return QVariant();
        const QString name = def.LookupTable->NameOf(m_rows.at(storageRow).Values.value(key));
        return name.isEmpty() ? QVariant() : QVariant(name);
    }
    return m_rows.at(storageRow).Values.value(field);
}

void TCachedTable::SetFieldValue(int field, int storageRow, const QVariant& value)
{
    if (field < 0 || field >= m_fields.size())
        return;
    const int current = CurrentStorageRow();
    // A storage row of -1 means the current row.
    if (storageRow < 0)
        storageRow = current;
    if (storageRow < 0 || storageRow >= m_rows.size())
        return;
    // In browse state, writing moves the cursor to the target row and starts an edit there.
    if (m_state == TState::Browse) {
        if (storageRow != current) {
            const int visible = m_visible.indexOf(storageRow);
            if (visible < 0 || !SetRecNo(visible))
                return;
        }
        if (!Edit())
            return;
    }
    // Only the row under edit can be written; a value for another row while an edit is open is
    // dropped.
    if (storageRow != m_editRow)
        return;
    // The value is converted to the field's type before it is stored.
    m_rows[storageRow].Values[field] = ToFieldValue(field, value);
    const int visible = m_visible.indexOf(storageRow);
    if (visible >= 0)
        emit RowChanged(visible);
}

bool TCachedTable::Accepts(int storageRow) const
{
    // The row being edited or inserted always stays visible, even if it fails the filter.
    if (storageRow == m_editRow && m_state != TState::Browse)
        return true;
    if (!m_filtered || !OnFilterRecord)
        return true;
    return OnFilterRecord(*this, storageRow);
}

void TCachedTable::RebuildVisible(int keepStorageRow)
{
    const int oldCurrent = m_current;
    m_visible.clear();
    for (int i = 0; i < m_rows.size(); ++i)
        if (Accepts(i))
            m_visible.append(i);
    // The kept row's new position is used when it is visible; otherwise the old cursor index is
    // clamped, so cursor 5 with 3 visible rows becomes 2.
    int idx = keepStorageRow >= 0 ? m_visible.indexOf(keepStorageRow) : -1;
    if (idx < 0)
        idx = qMin(qMax(oldCurrent, 0), m_visible.size() - 1);
    m_current = m_visible.isEmpty() ? -1 : idx;
    // m_eof is set only when nothing is visible; otherwise it keeps its earlier value.
    if (m_visible.isEmpty())
        m_eof = true;
}

bool TCachedTable::CheckBrowse()
{
    // An open edit or insert is posted before any move; a failed post stops the move.
    if (m_state == TState::Edit || m_state == TState::Insert)
        return Post();
    return Active() || Fail(QStringLiteral("Tabelle %1 ist nicht geöffnet").arg(Name()));
}

void TCachedTable::First()
{
    if (!CheckBrowse())
        return;
    m_current = m_visible.isEmpty() ? -1 : 0;
    m_eof = m_visible.isEmpty();
}

void TCachedTable::Next()
{
    if (!CheckBrowse())
        return;
    // At the last row, Next sets eof and leaves the cursor where it is.
    if (m_current + 1 < m_visible.size())
        ++m_current;
    else
        m_eof = true;
}

void TCachedTable::Prior()
{
    if (!CheckBrowse())
        return;
    if (m_current > 0)
        --m_current;
    // Prior clears eof whenever any row is visible, even when it cannot move back.
    m_eof = m_visible.isEmpty();
}

void TCachedTable::Last()
{
    if (!CheckBrowse())
        return;
    m_current = m_visible.size() - 1;
    m_eof = m_visible.isEmpty();
}

bool TCachedTable::SetRecNo(int visibleRow)
{
    // Staying on the current row in browse state returns at once without posting; with no current
    // row this gives false.
    if (visibleRow == m_current && m_state == TState::Browse)
        return visibleRow >= 0;
    if (!CheckBrowse())
        return false;
    if (visibleRow < 0 || visibleRow >= m_visible.size())
        return false;
    m_current = visibleRow;
    m_eof = false;
    return true;
}

bool TCachedTable::Locate(const QString& field, const QVariant& value)
{
    const int f = FieldIndex(field);
    if (f < 0 || !CheckBrowse())
        return false;
    // The wanted value is converted like a stored value, so "5" finds an integer 5, and null
    // matches only null.
    const QVariant wanted = ToFieldValue(f, value);
    for (int i = 0; i < m_visible.size(); ++i) {
        const QVariant v = FieldValue(f, m_visible.at(i));
        // Both values must be valid and equal, or both invalid.
        if (v.isValid() == wanted.isValid() && (!v.isValid() || v == wanted)) {
            m_current = i;
            m_eof = false;
            return true;
        }
    }
    return false;
}

TCachedField TCachedTable::FieldByName(const QString& name)
{
    // Row -1 makes the field follow the cursor, while FieldAt pins a storage row.
    return TCachedField(this, FieldIndex(name), -1);
}

TCachedField TCachedTable::FieldAt(int visibleRow, const QString& name)
{
    return TCachedField(this, FieldIndex(name), StorageRow(visibleRow));
}

QVariant TCachedTable::RowValue(int storageRow, const QString& name) const
{
    return FieldValue(FieldIndex(name), storageRow);
}

bool TCachedTable::StartNewRow(int position)
{
    if (!CheckBrowse())
        return false;
    TRow row;
    row.Values.resize(m_fields.size());
    row.State = TRowState::Inserted;
    // The position is clamped to the storage range, so Append's size inserts at the end.
    position = qBound(0, position, int(m_rows.size()));
    m_rows.insert(position, row);
    m_editRow = position;
    m_state = TState::Insert;
    // The new row is kept visible and made current.
    RebuildVisible(position);
    m_eof = false;
    emit TableReset();
    // Both hooks run in Insert state, so values they set go into the new row.
    if (OnNewRecord)
        OnNewRecord(*this);
    if (AfterInsert)
        AfterInsert(*this);
    return true;
}

bool TCachedTable::Append()
{
    // Append adds at the end of storage; Insert adds before the current row's storage position, or
    // at the end when no row is current.
    return StartNewRow(m_rows.size());
}

bool TCachedTable::Insert()
{
    const int row = CurrentStorageRow();
    return StartNewRow(row < 0 ? m_rows.size() : row);
}

bool TCachedTable::Edit()
{
    if (m_state == TState::Edit || m_state == TState::Insert)
        return true;
    if (!Active())
        return Fail(QStringLiteral("Tabelle %1 ist nicht geöffnet").arg(Name()));
    const int row = CurrentStorageRow();
    if (row < 0)
        return Fail(QStringLiteral("Tabelle %1 ist leer").arg(Name()));
    // The backup serves both Cancel and Post's check of whether anything changed.
    m_backup = m_rows.at(row);
    m_editRow = row;
    m_state = TState::Edit;
    return true;
}

bool TCachedTable::Post()
{
    // Without an open edit, Post only reports whether the table is open.
    if (m_state != TState::Edit && m_state != TState::Insert)
        return Active();
    // A veto from BeforePost keeps the edit open; a default message is set only when the hook left
    // none.
    if (BeforePost && !BeforePost(*this)) {
        if (m_lastError.isEmpty())
            m_lastError = QStringLiteral("Speichern abgebrochen");
        return false;
    }
    TRow& row = m_rows[m_editRow];
    // An edit that changed nothing leaves the row Unchanged; inserted rows and rows already
    // modified keep their state.
    if (m_state == TState::Edit && row.State == TRowState::Unchanged && row.Values != m_backup.Values)
        row.State = TRowState::Modified;
    const int posted = m_editRow;
    const QVector<int> before = m_visible;
    m_state = TState::Browse;
    m_editRow = -1;
    m_backup = TRow();
    // A posted row that now fails the filter drops out of the visible list.
    RebuildVisible(posted);
    // An unchanged visible list means a single row changed; anything else resets the views.
    if (m_visible == before) {
        const int visible = m_visible.indexOf(posted);
        if (visible >= 0)
            emit RowChanged(visible);
    } else {
        emit TableReset();
    }
    if (AfterPost)
        AfterPost(*this);
    return true;
}

void TCachedTable::Cancel()
{
    if (m_state == TState::Insert) {
        const int row = m_editRow;
        m_state = TState::Browse;
        m_editRow = -1;
        // Cancelling an insert removes the new row altogether.
        m_rows.removeAt(row);
        RebuildVisible(qMin(row, int(m_rows.size()) - 1));
        emit TableReset();
    } else if (m_state == TState::Edit) {
        const int row = m_editRow;
        // Cancelling an edit restores the row from the backup.
        m_rows[row] = m_backup;
        m_state = TState::Browse;
        m_editRow = -1;
        m_backup = TRow();
        RebuildVisible(row);
        emit TableReset();
    }
}

bool TCachedTable::Delete()
{
    if (m_state == TState::Insert) {
        Cancel();
        return true;
    }
    if (m_state == TState::Edit)
        Cancel();
    const int row = CurrentStorageRow();
    if (row < 0)
        return Fail(QStringLiteral("Tabelle %1 ist leer").arg(Name()));
    // Inserted rows never reached the database, so deleting them only removes them from memory;
    // other rows are queued for DeleteSQL.
    if (m_rows.at(row).State != TRowState::Inserted)
        m_deleted.append(m_rows.at(row));
    m_rows.removeAt(row);
    // The cursor lands on the row that took the deleted row's place, or the last row when the
    // deleted one was last.
    RebuildVisible(qMin(row, int(m_rows.size()) - 1));
    emit TableReset();
    if (AfterDelete)
        AfterDelete(*this);
    return true;
}

bool TCachedTable::HasPendingChanges() const
{
    // An open edit or insert, a queued delete or any row not Unchanged counts as pending.
    if (m_state == TState::Edit || m_state == TState::Insert || !m_deleted.isEmpty())
        return true;
    for (const TRow& r : m_rows)
        if (r.State != TRowState::Unchanged)
            return true;
    return false;
}

TCachedTable::TWriteNeed TCachedTable::WriteNeed()
{
    if (!Active())
        return TWriteNeed::Nothing;
    // An open edit is posted first; a failed post is reported on its own so that ApplyUpdates
    // returns false.
    if (!CheckBrowse())
        return TWriteNeed::PostFailed;
    if (!HasPendingChanges())
        return TWriteNeed::Nothing;
    // The last error is cleared only when there is something to write.
    m_lastError.clear();
    return TWriteNeed::Rows;
}

bool TCachedTable::ConnectionDatabase(bool write, QSqlDatabase& db)
{
    if (!m_connection)
        return Fail(QStringLiteral("Tabelle %1: keine Datenbankverbindung").arg(Name()));
    QString error;
    // Writing uses the connection's write database and reading its read database; an error from
    // the connection becomes the table's last error.
    db = write ? m_connection->WriteDatabase(&error) : m_connection->ReadDatabase(&error);
    if (!db.isValid() || !db.isOpen())
        return Fail(error);
    return true;
}

bool TCachedTable::ApplyUpdates()
{
    const TWriteNeed need = WriteNeed();
    if (need != TWriteNeed::Rows)
        return need == TWriteNeed::Nothing;
    QSqlDatabase db;
    if (!ConnectionDatabase(true, db))
        return false;
    {
        QSqlQuery sp(db);
        // All statements run under one savepoint, so a failure rolls back every statement of this
        // apply and leaves the row states in memory for another try.
        if (!sp.exec(QStringLiteral("SAVEPOINT cached_apply")))
            return Fail(DbError(sp.lastError()));
    }
    const bool ok = WriteUpdates(db);
    QSqlQuery end(db);
    if (!ok) {
        // After rolling back, the savepoint is still released so that it does not stay open.
        end.exec(QStringLiteral("ROLLBACK TO cached_apply"));
        end.exec(QStringLiteral("RELEASE cached_apply"));
        return false;
    }
    if (!end.exec(QStringLiteral("RELEASE cached_apply")))
        return Fail(DbError(end.lastError()));
    // Row states and new keys are accepted only after the release succeeded.
    AcceptUpdates();
    return true;
}

bool TCachedTable::WriteUpdates(QSqlDatabase db)
{
    // Keys from an earlier failed attempt are discarded.
    m_writtenKeys.clear();
    const TWriteNeed need = WriteNeed();
    if (need != TWriteNeed::Rows)
        return need == TWriteNeed::Nothing;
    QString error;
    auto run = [&](const QStringList& statement, const TRow& row, const QString& what, QSqlQuery& q) -> bool {
        if (statement.isEmpty()) {
            error = QStringLiteral("Tabelle %1: keine %2-Anweisung").arg(Name(), what);
            return false;
        }
        // Each statement binds the parameters of its own row.
        return ExecBound(q, statement.join('\n'), RowParams(row), &error);
    };
    const int keyField = FieldIndex(KeyField);
    // Deletes run first, then updates and inserts in storage order.
    for (const TRow& r : std::as_const(m_deleted)) {
        QSqlQuery q(db);
        if (!run(DeleteSQL, r, QStringLiteral("DELETE"), q))
            return Fail(error);
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        const TRow& r = m_rows.at(i);
        QSqlQuery q(db);
        if (r.State == TRowState::Modified) {
            if (!run(UpdateSQL, r, QStringLiteral("UPDATE"), q))
                return Fail(error);
        } else if (r.State == TRowState::Inserted) {
            if (!run(InsertSQL, r, QStringLiteral("INSERT"), q))
                return Fail(error);
            // Each insert's lastInsertId is kept under its storage index and copied into the key
            // field only after the savepoint is released.
            if (keyField >= 0)
                m_writtenKeys.append({i, q.lastInsertId()});
        }
    }
    return true;
}

void TCachedTable::AcceptUpdates()
{
    const int keyField = FieldIndex(KeyField);
    // Each new key is converted to the key field's type before it is stored.
    for (const auto& k : std::as_const(m_writtenKeys))
        if (keyField >= 0 && k.first < m_rows.size())
            m_rows[k.first].Values[keyField] = ToFieldValue(keyField, k.second);
    m_writtenKeys.clear();
    bool changed = !m_deleted.isEmpty();
    for (TRow& r : m_rows) {
        // Views are reset only when some row or delete was actually accepted.
        changed = changed || r.State != TRowState::Unchanged;
        r.State = TRowState::Unchanged;
    }
    m_deleted.clear();
    if (changed)
        emit TableReset();
}

void TCachedTable::SetFiltered(bool on)
{
    // Setting the same filter state again does nothing.
    if (m_filtered == on)
        return;
    m_filtered = on;
    RefilterRows();
}

void TCachedTable::RefilterRows()
{
    if (!Active())
        return;
    // The current row stays current when it still passes the filter.
    RebuildVisible(CurrentStorageRow());
    emit TableReset();
}

// ---------------------------------------------------------------------------
// Model adapter
// ---------------------------------------------------------------------------

TCachedTableModel::TCachedTableModel(TCachedTable* table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table)
{
    // The column list is built once when the model is created, and again on every reset.
    Rebuild();
    // Any structural change in the table resets the whole model.
    connect(table, &TCachedTable::TableReset, this, [this]() {
        beginResetModel();
        Rebuild();
        endResetModel();
    });
    // A single changed row refreshes every column of that row.
    connect(table, &TCachedTable::RowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount() && !m_columns.isEmpty())
            emit dataChanged(index(row, 0), index(row, m_columns.size() - 1));
    });
}

void TCachedTableModel::Rebuild()
{
    m_columns.clear();
    // Columns named explicitly are used in that order; an unknown name becomes column -1, which
    // shows nothing and cannot be edited.
    if (!m_columnFields.isEmpty()) {
        for (const QString& name : std::as_const(m_columnFields))
            m_columns.append(m_table->FieldIndex(name));
        return;
    }
    // Otherwise every visible field becomes a column, in field order.
    for (int i = 0; i < m_table->FieldCount(); ++i)
        if (m_table->FieldDef(i).Visible)
            m_columns.append(i);
}

int TCachedTableModel::ColumnOfField(const QString& field) const
{
    const int index = m_table->FieldIndex(field);
    // Gives -1 when the field is unknown or not shown as a column.
    return index < 0 ? -1 : int(m_columns.indexOf(index));
}

void TCachedTableModel::SetColumns(const QStringList& fields)
{
    beginResetModel();
    m_columnFields = fields;
    Rebuild();
    endResetModel();
}

void TCachedTableModel::SetTitle(int column, const QString& title)
{
    // Titles are kept by column index, also across SetColumns.
    m_titles.insert(column, title);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void TCachedTableModel::SetTranslatedFields(const QStringList& fields)
{
    m_translatedFields = fields;
    // Repaints the display text of every cell, so the new list takes effect at once.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

int TCachedTableModel::FieldOfColumn(int column) const
{
    return m_columns.value(column, -1);
}

int TCachedTableModel::rowCount(const QModelIndex& parent) const
{
    // A closed table shows no rows.
    return parent.isValid() || !m_table->Active() ? 0 : m_table->RecordCount();
}

int TCachedTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns.size();
}

QVariant TCachedTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= m_columns.size())
        return QVariant();
    const int field = m_columns.at(index.column());
    if (field < 0)
        return QVariant();
    const TCachedFieldDef& def = m_table->FieldDef(field);
    TCachedField f(m_table, field, m_table->StorageRow(index.row()));
    // Plain booleans appear as check boxes with no display text; a lookup field of boolean type is
    // shown as text.
    if (def.Type == TCachedFieldType::Boolean && !def.Lookup) {
        if (role == Qt::CheckStateRole)
            return f.AsBoolean() ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::EditRole)
            return f.AsBoolean();
        return QVariant();
    }
    switch (role) {
    // Fields in the translated list show their text through TranslateShown.
    case Qt::DisplayRole:
        if (m_translatedFields.contains(def.FieldName, Qt::CaseInsensitive))
            return TranslateShown(f.DisplayText(), this);
        return f.DisplayText();
    case Qt::EditRole:
        if (def.Lookup)
            return f.DisplayText();
        // A formatted float is edited as pattern text, not as a number.
        if (def.Type == TCachedFieldType::Float && !def.EditFormat.isEmpty() && !f.IsNull())
            return FormatFloatPattern(f.AsFloat(), def.EditFormat);
        return f.Value();
    case FieldValueRole:
        // The typed value for the exports (the edit value of a formatted float is its text).
        if (def.Lookup || f.IsNull())
            return QVariant();
        return f.Value();
    case Qt::TextAlignmentRole:
        // Numeric fields that are not lookups are right-aligned.
        if (!def.Lookup && (def.Type == TCachedFieldType::Integer || def.Type == TCachedFieldType::AutoInc
                            || def.Type == TCachedFieldType::Float))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    default:
        return QVariant();
    }
}

bool TCachedTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= m_columns.size())
        return false;
    const int field = m_columns.at(index.column());
    if (field < 0)
        return false;
    const TCachedFieldDef& def = m_table->FieldDef(field);
    // AutoInc fields are read-only in the model.
    if (def.Type == TCachedFieldType::AutoInc)
        return false;
    QVariant v = value;
    // From a check box, Qt::Checked becomes true and any other state false.
    if (role == Qt::CheckStateRole)
        v = value.toInt() == Qt::Checked;
    else if (role != Qt::EditRole)
        return false;
    // Each cell edit is its own edit and post; a veto from BeforePost makes setData return false
    // with the edit still open.
    if (!m_table->SetRecNo(index.row()) || !m_table->Edit())
        return false;
    // Row -1 means the current row, which SetRecNo has just set to this one.
    TCachedField(m_table, field, -1).SetValue(v);
    return m_table->Post();
}

Qt::ItemFlags TCachedTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int field = m_columns.value(index.column(), -1);
    if (field < 0)
        return f;
    const TCachedFieldDef& def = m_table->FieldDef(field);
    if (def.Type == TCachedFieldType::AutoInc)
        return f;
    if (def.Type == TCachedFieldType::Boolean && !def.Lookup)
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

QVariant TCachedTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Row headers count from 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    // A title set for the column, translated, takes the place of the field name.
    if (m_titles.contains(section))
        return TranslateShown(m_titles.value(section), this);
    const int field = m_columns.value(section, -1);
    return field < 0 ? QVariant() : QVariant(m_table->FieldDef(field).FieldName);
}
