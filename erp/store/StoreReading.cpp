/*
 * Reads the document store through SQLite. Helpers find which columns a table has and build select
 * lists that put NULL in place of absent columns. TDetailCursor steps a prepared statement
 * directly on the connection it takes from the Qt driver. A cursor is used through Exec, or
 * through Prepare, Bind and Run, and then Next while Valid holds. Each step replaces the current
 * row, so a value from Captured points into SQLite's memory only until the cursor moves. The
 * ReadStoreValue overloads turn such a value into a field: they use direct paths for matching
 * SQLite types and fall back to QVariant conversions, StoredDate or StoredBool otherwise.
 */
#include "erp/store/StoreReading.h"
#include "erp/store/StoredDocument.h"

#include <QSqlDriver>
#include <QSqlError>
#include <sqlite3.h>
#include <cmath>

#include "base/Formats.h"

QSet<QString> StoreColumns(const QSqlDatabase& db, const QString& table)
{
    QSet<QString> columns;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))
        while (q.next())
            columns.insert(q.value(1).toString().toUpper());
    return columns;
}

// The result has one item per wanted name in the same order, so result positions match the wanted
// list: alias "o", wanted {"Name","Rest"} and columns {"NAME"} give o."NAME",NULL.
QString StoreSelectItems(const QString& alias, const QStringList& wanted, const QSet<QString>& columns)
{
    QStringList items;
    for (const QString& name : wanted) {
        const QString upper = name.toUpper();
        items << (columns.contains(upper) ? QStringLiteral("%1.\"%2\"").arg(alias, upper) : QStringLiteral("NULL"));
    }
    return items.join(QLatin1Char(','));
}

void EnsureMonthIndex(const QSqlDatabase& db)
{
    const QString table = QString::fromLatin1(StoredTable(THeadField::MonthIndex));
    const QString month = StoredColumnName(THeadField::MonthIndex).toUpper();
    // CREATE INDEX on a column the table lacks would fail, so the column is checked first; IF NOT
    // EXISTS lets the call repeat without effect.
    if (!StoreColumns(db, table).contains(month))
        return;
    QSqlQuery q(db);
    // Without the index the readers are only slower: a failure changes nothing else.
    q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS \"ORDER_Month\" ON \"%1\"(\"%2\")").arg(table, month));
}

QDate StoredDate(const QVariant& value)
{
    if (value.isNull())
        return QDate();
    // Values that Qt already typed as dates are used as they are; a QDateTime gives its own date
    // part.
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate();
    case QMetaType::QDateTime: return value.toDateTime().date();
    default: break;
    }
    const QString text = value.toString();
    // Stored as "yyyy-MM-ddTHH:mm:ss.zzz" (or a plain ISO date).
    if (text.size() >= 10 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')) {
        bool y = false, m = false, d = false;
        const QDate date(QStringView(text).mid(0, 4).toInt(&y), QStringView(text).mid(5, 2).toInt(&m),
                         QStringView(text).mid(8, 2).toInt(&d));
        if (y && m && d)
            return date;
    }
    return QDate();
}

bool StoredBool(const QVariant& value)
{
    if (value.isNull())
        return false;
    // Text is judged by its content, so " 0 ", "FALSE" and "" are false while any other text, such
    // as "no", is true. Other types follow QVariant::toBool.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        return !(text.isEmpty() || text == QLatin1String("0") || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
    }
    return value.toBool();
}

bool NearWhole(double value, double* whole)
{
    // The comparison is negated so that NaN, which fails every comparison, is rejected along with
    // magnitudes of 1e12 or more.
    if (!(std::fabs(value) < 1e12))
        return false;
    *whole = std::nearbyint(value);
    return std::fabs(value - *whole) < 1e-6;
}

qint32 RateTenths(double percent)
{
    double whole = 0;
    // 19 percent gives 190.0, which NearWhole returns as 190. A product that is not near a whole
    // number, such as 72.5 for 7.25 percent, goes to RoundHalfToEven with zero places.
    if (NearWhole(percent * 10.0, &whole))
        return qint32(whole);
    return qint32(RoundHalfToEven(percent * 10.0, 0));
}

TDetailCursor::TDetailCursor(const QSqlDatabase& db)
{
    // The store is a SQLite database; its driver hands out the connection.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The handle is read as a sqlite3 pointer only when its type name says so; any other driver
    // leaves m_db null and the cursor in error.
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        m_db = *static_cast<sqlite3* const*>(handle.constData());
    if (!m_db)
        m_error = QStringLiteral("Der Belegspeicher ist keine SQLite-Datenbank.");
}

TDetailCursor::TDetailCursor(sqlite3* db) : m_db(db)
{
    if (!m_db)
        m_error = QStringLiteral("Der Belegspeicher ist keine SQLite-Datenbank.");
}

// sqlite3_finalize accepts a null statement, so a cursor that never prepared one is destroyed
// without effect.
TDetailCursor::~TDetailCursor()
{
    sqlite3_finalize(m_statement);
}

// Clearing m_valid ends any loop on Valid. The message comes from the connection, and the constant
// false lets callers return this result directly.
bool TDetailCursor::Fail()
{
    m_valid = false;
    if (m_db)
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
    return false;
}

bool TDetailCursor::Prepare(const QString& sql)
{
    // Any earlier statement is released first, so one cursor can be prepared again for another
    // query; its earlier rows are then gone.
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
    m_valid = false;
    if (!m_db)
        return false;
    m_error.clear();
    const QByteArray text = sql.toUtf8();
    // On failure SQLite may still leave a statement pointer, so it is finalized and cleared, and
    // later calls then see no statement.
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        return Fail();
    }
    return true;
}

void TDetailCursor::Bind(const char* name, qint64 value)
{
    if (!m_statement)
        return;
    // A statement that ran takes new values only once it is back at its start.
    sqlite3_reset(m_statement);
    // Binding ends the current row, so Run must follow before any column is read.
    m_valid = false;
    sqlite3_bind_int64(m_statement, sqlite3_bind_parameter_index(m_statement, name), value);
}

bool TDetailCursor::Exec(const QString& sql)
{
    return Prepare(sql) && Run();
}

bool TDetailCursor::Run()
{
    if (!m_statement)
        return false;
    m_error.clear();
    // The reset lets Run start again from the first row after Bind or after the rows were read.
    sqlite3_reset(m_statement);
    const int rc = sqlite3_step(m_statement);
    // SQLITE_DONE on the first step means the query has no rows: Run succeeds but Valid is false.
    m_valid = rc == SQLITE_ROW;
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? true : Fail();
}

void TDetailCursor::Next()
{
    // After the last row or a failure m_valid is false, so further calls do nothing and never step
    // a finished statement.
    if (!m_valid)
        return;
    const int rc = sqlite3_step(m_statement);
    m_valid = rc == SQLITE_ROW;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        Fail();
}

qint64 TDetailCursor::Key() const
{
    // Column 0 is the document's row key; AtDocument compares it to decide whether the current
    // detail row still belongs to a document.
    return sqlite3_column_int64(m_statement, 0);
}

QVariant TDetailCursor::Value(int i) const
{
    return StoreValueVariant(Captured(i));
}

QString TDetailCursor::Text(int i) const
{
    QString text;
    ReadStoreValue(Captured(i), text);
    return text;
}

bool TDetailCursor::IsNull(int i) const
{
    // A cursor without a current row reports every column as NULL.
    return !m_valid || sqlite3_column_type(m_statement, i) == SQLITE_NULL;
}

qint64 TDetailCursor::Integer(int i) const
{
    qint64 value = 0;
    ReadStoreValue(Captured(i), value);
    return value;
}

namespace {

bool IsAscii(const char* text, int size)
{
    for (int k = 0; k < size; ++k)
        if (static_cast<unsigned char>(text[k]) >= 0x80)
            return false;
    return true;
}

// "yyyy-MM-dd" at the start of a stored text, as StoredDate reads it; false
// when the text does not start with eight digits in that form.
bool StoredDayFromText(const unsigned char* text, int size, QDate& day)
{
    // Positions 4 and 7 are checked before any digit, so text that is shorter or shaped
    // differently goes to the slower StoredDate.
    if (size < 10 || text[4] != '-' || text[7] != '-')
        return false;
    int digits[8];
    const int at[8] = {0, 1, 2, 3, 5, 6, 8, 9};
    for (int k = 0; k < 8; ++k) {
        const unsigned char c = text[at[k]];
        if (c < '0' || c > '9')
            return false;
        digits[k] = c - '0';
    }
    day = QDate(digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3], digits[4] * 10 + digits[5],
                digits[6] * 10 + digits[7]);
    return true;
}

}  // namespace

TStoreValue TDetailCursor::Captured(int i) const
{
    TStoreValue v;
    if (!m_valid)
        return v;
    // Without a current row the default value, of type SQLITE_NULL, is returned and reads as NULL.
    v.Type = sqlite3_column_type(m_statement, i);
    switch (v.Type) {
    case SQLITE_INTEGER: v.Integer = sqlite3_column_int64(m_statement, i); break;
    case SQLITE_FLOAT: v.Real = sqlite3_column_double(m_statement, i); break;
    case SQLITE_TEXT:
        // The text pointer is fetched before its byte count, so the count is that of the text
        // form. Both stay valid only until the next step, reset or finalize.
        v.Text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, i));
        v.Size = sqlite3_column_bytes(m_statement, i);
        break;
    case SQLITE_BLOB:
        v.Text = static_cast<const char*>(sqlite3_column_blob(m_statement, i));
        v.Size = sqlite3_column_bytes(m_statement, i);
        break;
    default: break;
    }
    return v;
}

template <typename T>
static bool ReadColumn(const TDetailCursor& cursor, int i, T& value)
{
    return ReadStoreValue(cursor.Captured(i), value);
}

bool TDetailCursor::Read(int i, QString& value) const { return ReadColumn(*this, i, value); }
bool TDetailCursor::Read(int i, qint64& value) const { return ReadColumn(*this, i, value); }
bool TDetailCursor::Read(int i, double& value) const { return ReadColumn(*this, i, value); }
bool TDetailCursor::Read(int i, bool& value) const { return ReadColumn(*this, i, value); }
bool TDetailCursor::Read(int i, QDate& value) const { return ReadColumn(*this, i, value); }
bool TDetailCursor::Read(int i, TIssueLevel& value) const { return ReadColumn(*this, i, value); }

QVariant StoreValueVariant(const TStoreValue& v)
{
    switch (v.Type) {
    case SQLITE_INTEGER: return QVariant(qlonglong(v.Integer));
    case SQLITE_FLOAT: return QVariant(v.Real);
    case SQLITE_TEXT: return QVariant(QString::fromUtf8(v.Text, v.Size));
    case SQLITE_BLOB: return QVariant(QByteArray(v.Text, v.Size));
    default: return QVariant();
    }
}

bool ReadStoreValue(const TStoreValue& v, QString& value)
{
    switch (v.Type) {
    case SQLITE_NULL: value = QString(); return false;
    case SQLITE_TEXT:
        // A field read again takes the new text into its own memory where it can:
        // a walk over the store then does not allocate a text for every value.
        if (v.Size > 0 && value.isDetached() && value.capacity() >= v.Size && IsAscii(v.Text, v.Size)) {
            value.resize(v.Size);
            char16_t* out = reinterpret_cast<char16_t*>(value.data());
            for (int k = 0; k < v.Size; ++k)
                out[k] = char16_t(static_cast<unsigned char>(v.Text[k]));
        } else {
            value = QString::fromUtf8(v.Text, v.Size);
        }
        return true;
    // Integers, reals and blobs are turned into text through their QVariant.
    default: value = StoreValueVariant(v).toString(); return true;
    }
}

bool ReadStoreValue(const TStoreValue& v, qint64& value)
{
    // Text and reals go through QVariant::toLongLong, so text that is not a number reads as 0
    // while the result still reports a value.
    value = v.Type == SQLITE_NULL ? 0 : v.Type == SQLITE_INTEGER ? v.Integer : StoreValueVariant(v).toLongLong();
    return v.Type != SQLITE_NULL;
}

bool ReadStoreValue(const TStoreValue& v, TIssueLevel& value)
{
    qint64 number = 0;
    const bool read = ReadStoreValue(v, number);
    // The stored number is cast to TIssueLevel as it is; NULL gives level 0 and false.
    value = TIssueLevel(number);
    return read;
}

bool ReadStoreValue(const TStoreValue& v, double& value)
{
    switch (v.Type) {
    case SQLITE_NULL: value = 0.0; return false;
    case SQLITE_FLOAT: value = v.Real; return true;
    case SQLITE_INTEGER: value = double(v.Integer); return true;
    default: value = StoreValueVariant(v).toDouble(); return true;
    }
}

bool ReadStoreValue(const TStoreValue& v, bool& value)
{
    // Integers are tested for non-zero directly; text, reals and blobs go through StoredBool, so
    // the text "false" is false.
    value = v.Type == SQLITE_NULL      ? false
            : v.Type == SQLITE_INTEGER ? v.Integer != 0
                                       : StoredBool(StoreValueVariant(v));
    return v.Type != SQLITE_NULL;
}

bool ReadStoreValue(const TStoreValue& v, QDate& value)
{
    if (v.Type == SQLITE_NULL) {
        value = QDate();
        return false;
    }
    // Only text can take the fast parse. Other types, and text that fails it, fall back to
    // StoredDate, which gives a null date when it cannot read one while the result still reports a
    // non-NULL column.
    if (v.Type != SQLITE_TEXT
        || !StoredDayFromText(reinterpret_cast<const unsigned char*>(v.Text), v.Size, value))
        value = StoredDate(StoreValueVariant(v));
    return true;
}
